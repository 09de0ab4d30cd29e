// The SdlRenderer's state, shared by its drawing (tarn_ui_sdl2_renderer.cpp) and its text
// (tarn_ui_sdl2_text.cpp): fonts by size, the cache of text images, the triangle batch. Internal
// to the backend: not installed (the install takes the tarn_ui_sdl2_*.hpp headers).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn_ui_sdl2_renderer.hpp"

namespace tarn_ui::sdl2 {

namespace renderer_detail {

// Coordinates beyond this are refused: SDL converts vertex positions to int internally.
inline constexpr double kMaxCoordinate = 1e7;
inline constexpr int kMinFontPixels = 4;
inline constexpr int kMaxFontPixels = 256;
// Texture coordinates this close outside 0..1 (or outside a whole tile) are rounding, not tiling.
inline constexpr double kUvSnap = 1e-3;
// Texture coordinates beyond this many tiles from 0 are clamped instead: a double no longer
// counts single tiles reliably there, and no image repeats that often on screen.
inline constexpr double kMaxTileIndex = 1e6;
// Tiles drawn for one command at most; beyond this the coordinates are clamped instead.
inline constexpr double kMaxTiles = 4096.0;
// SDL's software rasterizer multiplies a triangle's area in its half-pixel fixed point (8 times the
// area in pixels) by a texel coordinate in a 32-bit int, so area x texture side must stay below
// 2^28. Geometry is cut into square cells that keep it below a quarter of that.
inline constexpr double kAreaTexelBudget = 67108864.0;  // 2^26
// A convex piece gains at most one vertex per cut: 4 corners, 4 clip edges, 4 tile edges, 4 cells.
inline constexpr std::size_t kMaxPolygon = 20;
inline constexpr std::size_t kTextScratchMin = 256;

// A vertex on its way to SDL: position in output pixels, texture coordinates, colour in 0..255.
struct Vert {
  double x = 0.0;
  double y = 0.0;
  double u = 0.0;
  double v = 0.0;
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// A convex polygon, outline order, either winding. Fewer than three vertices is empty.
struct Polygon {
  std::array<Vert, kMaxPolygon> v{};
  std::size_t n = 0;

  void push(const Vert& p) noexcept {
    if (n < kMaxPolygon) v[n++] = p;
  }
};

enum class Axis : std::uint8_t { x, y, u, v };

inline bool usable(double v) noexcept { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
inline bool usable(Vec2 v) noexcept { return usable(v.x) && usable(v.y); }

inline Uint8 toByte(float v) noexcept {
  const float clamped = std::fmax(std::fmin(v, 1.0f), 0.0f);  // NaN reads as 1 (fmin) then stays
  return static_cast<Uint8>(std::lround(clamped * 255.0f));
}

inline SDL_Color toSdl(Color c) noexcept { return SDL_Color{toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

inline int fontPixels(double font_size) noexcept {
  if (!std::isfinite(font_size)) return 16;
  const double r = std::round(std::fmax(std::fmin(font_size, double(kMaxFontPixels)), double(kMinFontPixels)));
  return static_cast<int>(r);
}

}  // namespace renderer_detail

struct SdlRenderer::State {
  struct TextureSlot {
    std::uint32_t id = 0;
    SDL_Texture* texture = nullptr;
  };
  struct FontSlot {
    FontId id = 0;
    int pixels = 0;  // 0: the slot is free
    TTF_Font* font = nullptr;
    std::uint64_t last_used = 0;
  };
  // A font file by id: slot 0 is the font given to init, the rest come from registerFont.
  struct FontFile {
    FontId id = 0;
    char* path = nullptr;  // SDL_strdup'd; null: the slot is free
  };
  struct TextEntry {
    std::uint64_t key = 0;
    FontId font = 0;
    int pixels = 0;
    std::size_t len = 0;
    char* bytes = nullptr;           // SDL_malloc'd copy of the text, the lookup key
    SDL_Texture* texture = nullptr;  // null: the slot is free
    int width = 0;
    int height = 0;
    std::size_t cost = 0;
    std::uint64_t last_used = 0;
  };
  // A text texture ready to draw; `owned` ones (not cached) are destroyed after use.
  struct TextImage {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    bool owned = false;
  };
  // What the current command samples: a registered texture, or the white texel for none.
  struct Source {
    SDL_Texture* texture = nullptr;
    double side = 1.0;  // the texture's larger side in texels
    bool textured = false;
  };

  static constexpr std::size_t kBatchTriangles = 256;

  SDL_Renderer* renderer = nullptr;
  // A 1 x 1 white texture that untextured geometry (turned quads, lines, triangles) is drawn with:
  // SDL's software renderer honours blend modes only for textured geometry.
  SDL_Texture* white = nullptr;
  // Copies of the font paths (sizes are opened as they are first drawn).
  std::array<FontFile, kMaxFonts + 1> font_files{};
  bool owns_ttf = false;
  bool native_premultiplied = false;
  bool native_multiply = false;
  SDL_BlendMode premultiplied_mode = SDL_BLENDMODE_BLEND;
  int output_w = 0;
  int output_h = 0;
  // The current command's clip rectangle in whole pixels, within the output.
  double clip_left = 0.0;
  double clip_top = 0.0;
  double clip_right = 0.0;
  double clip_bottom = 0.0;
  std::array<TextureSlot, kMaxTextures> textures{};
  std::array<FontSlot, kMaxFontSizes> fonts{};
  std::array<TextEntry, kTextCacheEntries> text_cache{};
  std::size_t text_cache_bytes = 0;
  std::uint64_t text_renders = 0;
  std::uint64_t text_clock = 0;
  std::uint64_t font_clock = 0;
  // A terminated copy of the text being rendered or measured; grows to the longest text seen.
  char* scratch = nullptr;
  std::size_t scratch_size = 0;
  // Triangles of the current command not yet handed to SDL.
  std::array<SDL_Vertex, kBatchTriangles * 3> batch{};
  std::size_t batch_len = 0;
  SDL_Texture* batch_texture = nullptr;

  void release() noexcept;
  SDL_Texture* findTexture(std::uint32_t id) const noexcept;
  TTF_Font* font(FontId id, int pixels) noexcept;
  void forgetFont(FontId id) noexcept;
  const char* terminated(std::string_view text) noexcept;
  TextImage renderText(std::string_view text, TTF_Font* f) noexcept;
  TextImage textImage(std::string_view text, FontId id, int pixels) noexcept;
  void dropText(TextEntry* e) noexcept;
  bool applyClip(const Rect& clip) noexcept;
  SDL_BlendMode blendFor(BlendMode mode, bool textured, SDL_Color* color) const noexcept;
  bool source(std::uint32_t texture_id, Source* out) const noexcept;
  SDL_Color begin(const Source& src, BlendMode mode, Color color) noexcept;
  void flush() noexcept;
  void emitTriangle(const renderer_detail::Vert& a, const renderer_detail::Vert& b,
                    const renderer_detail::Vert& c) noexcept;
  void emitPiece(const renderer_detail::Polygon& piece) noexcept;
  void cutCells(const renderer_detail::Polygon& piece, const Source& src) noexcept;
  void cutTiles(const renderer_detail::Polygon& piece, const Source& src) noexcept;
  void drawPolygon(const renderer_detail::Polygon& shape, const Source& src) noexcept;
  void drawCorners(const std::array<Vec2, 4>& p, const std::array<Vec2, 4>& uv, const Source& src,
                   SDL_Color color) noexcept;
  bool fillRect(Vec2 position, Vec2 size, BlendMode mode, Color color) noexcept;
  void drawQuad(const DrawCommand& cmd) noexcept;
  void drawTriangle(const DrawCommand& cmd) noexcept;
  void drawLine(const DrawCommand& cmd) noexcept;
  void drawText(const DrawCommand& cmd) noexcept;
  void drawNineSlice(const DrawCommand& cmd) noexcept;

  static double measureAdvance(void* context, FontId font, double font_size, std::string_view text) noexcept;
  static double measureLineHeight(void* context, FontId font, double font_size) noexcept;
};

}  // namespace tarn_ui::sdl2
