// tarn_ui_sdl2_renderer: draws a sorted DrawQueue through an SDL_Renderer, in queue order: a
// command drawn later covers the ones before it (back to front).
//
//   init:     SdlRenderer::init(sdl_renderer, font_path) once the SDL_Renderer exists (a window's
//             accelerated renderer, or SDL_CreateSoftwareRenderer on a surface with no display).
//             Allocates its state (the text cache) and a copy of the font path, and probes which
//             blend modes the renderer supports.
//             registerTexture(id, texture) for every texture the commands name, and
//             registerFont(id, path) for every font beyond init's that text commands name.
//   use:      each frame, after DrawQueue::sort, render(queue.commands()). The caller clears the
//             target and presents it; render only draws, and leaves the clip rectangle unset and
//             the draw blend mode at SDL_BLENDMODE_BLEND. It sets the blend mode, colour and alpha
//             modulation of registered textures as each command needs.
//   shutdown: shutdown() (or the destructor) before the SDL_Renderer is destroyed: it releases the
//             cached text textures, the fonts and the state. Registered textures stay the caller's.
// Several renderers may live at once (one per window); each is bound to its SDL_Renderer.
//
// What allocates: init; a text drawn or measured that is longer than any before (one scratch
// buffer, kept); each text string, font and size drawn for the first time (one SDL_ttf render and
// one texture, then cached); the first use of a font size (the font is opened once, and again when it
// was closed for kMaxFontSizes sizes used since). A frame whose
// texts were all drawn before, and still fit the cache, renders and allocates nothing, here or (on
// the software renderer, where this is tested) inside SDL.
// Text cache ceiling: at most kTextCacheEntries texts and kTextCacheBytes bytes (4 per pixel of
// each cached image, plus the text's bytes); the least recently drawn text is dropped to make
// room. A single text image is at most kMaxTextWidth pixels wide: longer text is cut at the last
// whole character that fits. A frame that needs more text than the cache holds renders the
// overflow again every frame.
//
// How the commands read (pixels in the renderer's output, colours 0..1, clamped when converted):
// - quad, geometry rect: the rectangle from `position` extending by `size` (negative sizes extend
//   left or up), over the texture's uv_min..uv_max; texture 0 is untextured.
// - quad, geometry corners: four corners in outline order (see DrawGeometry in tarn_ui_draw.hpp;
//   build it with DrawCommand::drawQuadCorners); a non-convex outline is drawn as two triangles.
// - triangle: the corners `position`, `line_start`, `line_end` (any winding), with texture
//   coordinates uv_min, (uv_max.x, uv_min.y), uv_max when textured (drawTriangle gives texture 0).
// - line: a quad of |line_width| across, centred on the segment; zero length or width draws nothing.
// - text: UTF-8 bytes in font `texture_id` (a FontId: 0 is the font given to init, others are
//   given by registerFont; an unknown id draws nothing and measures 0) at round(font_size) pixels
//   (clamped to 4..256), top-left at `position`, or centred in the box `size` when both of its
//   sides are positive; the position is rounded to whole pixels and the glyphs are copied
//   unscaled. Bytes after an embedded NUL are ignored.
// - nine_slice: the texture's uv_min..uv_max region cut by the four border widths, given in texture
//   pixels and drawn at the same pixel size; the corners keep their size, the edges and centre
//   stretch. Texture 0 draws a plain quad.
// Texture coordinates: quads, lines and triangles repeat the texture where uv_min..uv_max reaches
// outside 0..1 (the geometry is split at every whole coordinate); coordinates within 1e-3 outside
// 0..1 or a tile are rounding and are clamped to it; beyond 4096 tiles on screen, or 1e6 tiles from
// 0, coordinates are clamped to 0..1 instead of repeating. A nine-slice's region is clamped to
// 0..1, and its borders shrink proportionally to fit the region and then the target. A non-finite
// texture coordinate draws nothing.
// Geometry of any size is drawn: it is cut to the clip rectangle and the output before SDL sees it,
// and into cells small enough for SDL's software rasterizer, whose 32-bit arithmetic otherwise
// overflows on triangles whose area times the texture's side is large.
// A non-zero texture_id that is not registered draws nothing. Anything with a non-finite
// coordinate or one beyond +/-1e7 pixels draws nothing. Nothing is drawn outside clip_rect: a
// pixel is drawn only when it lies wholly inside (edges are rounded inwards).
// Blend modes: alpha (straight alpha), additive, multiply (dst * src for an opaque colour, through
// SDL_BLENDMODE_MUL; SDL_BLENDMODE_MOD, which ignores alpha, where a renderer refuses MUL) and
// premultiplied (src + dst * (1 - src alpha), through SDL_ComposeCustomBlendMode). Where the
// renderer lacks the custom mode (SDL's software renderer), untextured premultiplied colours are
// converted to straight alpha with the same result, and textured ones are drawn as alpha.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <tarn_ui_draw.hpp>
#include <tarn_ui_text.hpp>
#include <tarn_ui_transform.hpp>

namespace tarn_ui::sdl2 {

class SdlRenderer {
 public:
  // Registered textures at once; registerTexture refuses more.
  static constexpr std::size_t kMaxTextures = 64;
  // The text cache's ceiling in entries and in bytes (see above); the least recently drawn text
  // is dropped to make room.
  static constexpr std::size_t kTextCacheEntries = 512;
  static constexpr std::size_t kTextCacheBytes = std::size_t(32) << 20;
  // The widest text image; text beyond it is cut at a whole character.
  static constexpr std::size_t kMaxTextWidth = 8192;
  // Fonts registerFont accepts besides the font given to init.
  static constexpr std::size_t kMaxFonts = 8;
  // Distinct (font, size) pairs open at once; a further one closes the least recently used
  // (drawn or measured) and takes its place.
  static constexpr std::size_t kMaxFontSizes = 16;

  // A renderer that draws nothing when `renderer` is null or the cache cannot be allocated.
  // Without a readable font at `font_path` (null or empty for none) text commands draw nothing.
  // The path is copied: the caller's string may go at once. Calls TTF_Init, and the matching
  // TTF_Quit in shutdown (SDL_ttf counts them), so the host need not initialise SDL_ttf.
  static SdlRenderer init(SDL_Renderer* renderer, const char* font_path) noexcept;

  SdlRenderer() noexcept;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;
  SdlRenderer(SdlRenderer&& other) noexcept;
  SdlRenderer& operator=(SdlRenderer&& other) noexcept;
  ~SdlRenderer();

  void shutdown() noexcept;

  // Maps texture_id to `texture` (not owned; it must outlive its registration). A null texture
  // removes the mapping. Refused for id 0 and when kMaxTextures ids are registered.
  bool registerTexture(std::uint32_t id, SDL_Texture* texture) noexcept;

  // Maps FontId `id` to the TrueType file at `path` (copied) for text commands and the measurer.
  // Re-registering an id, or a null or empty path (which removes it), closes its open sizes and
  // drops its cached texts. Refused for id 0 (the font given to init) and when kMaxFonts ids are
  // registered. A file that cannot be opened draws nothing, as with init's font.
  bool registerFont(FontId id, const char* path) noexcept;

  // Draws the commands in the order given: pass a sorted queue's commands().
  void render(std::span<const DrawCommand> commands) noexcept;

  // The pixel size `text` takes at `font_size` in font 0 (width as measurer() gives it, height of
  // the rendered image). Renders nothing. False without a font.
  bool measureText(std::string_view text, double font_size, Vec2* size) noexcept;

  // A TextMeasurer over the fonts this renderer draws with: advance is the width of the image text
  // renders to (TTF_SizeUTF8, before the kMaxTextWidth cut), line_height the font's line skip.
  // Invalid UTF-8 measures as SDL_ttf draws it (each bad byte a replacement glyph). An unknown
  // font id, an empty text or a renderer without a font measure 0. Its context is this renderer's
  // state: valid until shutdown, and unchanged by moving the renderer. Measuring opens a font
  // size as drawing does, and may grow the scratch buffer; it never renders.
  [[nodiscard]] TextMeasurer measurer() const noexcept;

  struct TextCacheStats {
    // Texts rendered by SDL_ttf since init: every cache miss.
    std::uint64_t renders = 0;
    // Bytes the cache holds, as counted against kTextCacheBytes, and its number of texts.
    std::size_t bytes = 0;
    std::size_t entries = 0;
  };
  [[nodiscard]] TextCacheStats textCacheStats() const noexcept;

  [[nodiscard]] bool isReady() const noexcept { return state_ != nullptr; }
  [[nodiscard]] bool hasFont() const noexcept;
  // Whether premultiplied blending runs through the renderer's own custom blend mode.
  [[nodiscard]] bool hasNativePremultiplied() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarn_ui::sdl2
