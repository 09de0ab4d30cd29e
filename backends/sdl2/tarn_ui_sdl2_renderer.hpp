// tarn_ui_sdl2_renderer: draws a sorted DrawQueue through an SDL_Renderer, in queue order: a
// command drawn later covers the ones before it (back to front).
//
//   init:     SdlRenderer::init(sdl_renderer, font_path) once the SDL_Renderer exists (a window's
//             accelerated renderer, or SDL_CreateSoftwareRenderer on a surface with no display).
//             Allocates its state (the text cache) and a copy of the font path, and probes which
//             blend modes the renderer supports.
//             registerTexture(id, texture) for every texture the commands name.
//   use:      each frame, after DrawQueue::sort, render(queue.commands()). The caller clears the
//             target and presents it; render only draws, and leaves the clip rectangle unset and
//             the draw blend mode at SDL_BLENDMODE_BLEND. It sets the blend mode, colour and alpha
//             modulation of registered textures as each command needs.
//   shutdown: shutdown() (or the destructor) before the SDL_Renderer is destroyed: it releases the
//             cached text textures, the fonts and the state. Registered textures stay the caller's.
// Several renderers may live at once (one per window); each is bound to its SDL_Renderer.
//
// What allocates: init; the first time a text string and font size are drawn (one SDL_ttf render
// and one texture, cached); the first use of a font size (the font is opened once); every draw of a
// text longer than kMaxCachedTextBytes. A frame whose texts were all drawn before allocates
// nothing, here or (on the software renderer, where this is tested) inside SDL.
//
// How the commands read (pixels in the renderer's output, colours 0..1, clamped when converted):
// - quad: the rectangle from `position` (top-left) extending by `size`, over the texture's
//   uv_min..uv_max; texture 0 is untextured. A quad with `size` exactly (0, 0) is instead drawn
//   from corners: `position` top-left, `line_start` top-right, `line_end` bottom-left, the fourth
//   completing the parallelogram (the images of a rectangle under rotation and scale): build it
//   with quadFromPoints.
// - line: a quad of |line_width| across, centred on the segment; zero length or width draws nothing.
// - text: UTF-8 bytes in the font given to init at round(font_size) pixels (clamped to 4..256),
//   top-left at `position`, or centred in the box `size` when both of its sides are positive; the
//   position is rounded to whole pixels and the glyphs are copied unscaled.
// - nine_slice: the texture's uv_min..uv_max region cut by the four border widths, given in texture
//   pixels and drawn at the same pixel size; the corners keep their size, the edges and centre
//   stretch. Borders larger than the target shrink proportionally. Texture 0 draws a plain quad.
// - triangle: not drawn (the command carries no corners).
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
#include <tarn_ui_transform.hpp>

namespace tarn_ui::sdl2 {

// A quad drawn from the corners that UiTransform2d::computeTransformedPoints gives.
[[nodiscard]] DrawCommand quadFromPoints(const RectPoints& points, Color color, std::uint32_t texture_id, Vec2 uv_min,
                                         Vec2 uv_max, std::int32_t order, BlendMode blend) noexcept;

// A text command; `text` must stay alive and unchanged until render has consumed the command.
// `box` (0, 0) places the text's top-left at `position`; a positive box centres the text in it.
[[nodiscard]] DrawCommand textCommand(std::string_view text, Vec2 position, Vec2 box, double font_size, Color color,
                                      std::int32_t order) noexcept;

// A nine-slice command over the whole texture; the borders are in texture pixels.
[[nodiscard]] DrawCommand nineSliceCommand(Rect target, std::uint32_t texture_id, double border_left, double border_top,
                                           double border_right, double border_bottom, Color color,
                                           std::int32_t order) noexcept;

class SdlRenderer {
 public:
  // Registered textures at once; registerTexture refuses more.
  static constexpr std::size_t kMaxTextures = 64;
  // Cached text textures; the least recently drawn one is dropped to make room.
  static constexpr std::size_t kTextCacheSize = 256;
  // Texts longer than this are rendered each time they are drawn (and freed again), not cached.
  static constexpr std::size_t kMaxCachedTextBytes = 120;
  // Distinct font sizes open at once; text at a further size is not drawn.
  static constexpr std::size_t kMaxFontSizes = 8;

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

  // Draws the commands in the order given: pass a sorted queue's commands().
  void render(std::span<const DrawCommand> commands) noexcept;

  // The pixel size `text` takes at `font_size`, rendering it into the cache. False without a font.
  bool measureText(std::string_view text, double font_size, Vec2* size) noexcept;

  [[nodiscard]] bool isReady() const noexcept { return state_ != nullptr; }
  [[nodiscard]] bool hasFont() const noexcept;
  // Whether premultiplied blending runs through the renderer's own custom blend mode.
  [[nodiscard]] bool hasNativePremultiplied() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarn_ui::sdl2
