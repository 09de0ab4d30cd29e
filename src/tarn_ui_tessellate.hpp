// tarn_ui_tessellate: turns a sorted DrawQueue into textured, coloured triangles in a few batches,
// for a host that draws with its own renderer (one shader, one draw call per batch).
//
// Each frame the host:
//   1. sorts its DrawQueue as usual;
//   2. calls tessellator.tessellate(queue.commands());
//   3. uploads vertices() and indices(), then for each of batches(): binds the batch's texture,
//      sets its blend mode and its clip rectangle as the scissor, and draws index_count indices
//      from index_offset as a triangle list.
// Pixels as in the canvas (x right, y down), the same space as the commands. The glyphs of text
// commands come from a GlyphSource the host supplies (an atlas of its own, or the FreeType one of
// backends/freetype); nine-slices ask the host for their texture's size in pixels.
// Only tessellate allocates, through the allocator given at init, and only when a frame needs more
// vertices, indices or batches than any frame before: a steady frame allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

#include "tarn_ui_draw.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// One corner of a triangle: position in pixels, texture coordinates, and the command's colour as
// 8-bit straight (not premultiplied) RGBA, in that byte order: the four bytes read as one
// GL_UNSIGNED_BYTE x 4 normalized attribute. Colour components are clamped to 0..1 and rounded
// (v * 255, halves away from zero); a NaN component reads as 1.
struct Vertex {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
};

// A run of indices drawn with one texture, one blend mode and one scissor rectangle. Consecutive
// commands that share all three share a batch. texture_id 0 is "untextured": bind a texture whose
// every texel is opaque white. The clip rectangle is the commands' clip_rect, edges as given (kNoClip
// reaches far past any screen: intersect it with the target) except that a NaN edge reads as
// unbounded on its side. Triangles are not cut to it: the host must scissor.
struct DrawBatch {
  std::uint32_t texture_id = 0;
  BlendMode blend_mode = BlendMode::alpha;
  Rect clip_rect = kNoClip;
  std::uint32_t index_offset = 0;
  std::uint32_t index_count = 0;
};

// Where one glyph is, in an atlas, and how it sits on the line. Pixels, y down.
struct Glyph {
  // The atlas texture holding the bitmap, and its rectangle there in texture coordinates.
  std::uint32_t texture_id = 0;
  Vec2 uv_min{};
  Vec2 uv_max{};
  // The bitmap's top-left corner relative to the pen on the baseline (x right, y down: a glyph
  // standing on the baseline has a negative offset.y), and its size. An empty size draws nothing.
  Vec2 offset{};
  Vec2 size{};
  // How far the pen moves after the glyph.
  double advance = 0.0;
};

// The host's glyphs. Every function must not throw; `glyph` and `metrics` are required (a source
// missing either draws no text), `kerning` and `white_texel` may be null.
struct GlyphSource {
  // The glyph for `code_point` in `font` at `pixel_size` (the command's font_size, finite and
  // positive). False when the font has none (nothing drawn, the pen does not move). Called for
  // every glyph of every frame: keep it a lookup. The atlas texture and rectangles it reports must
  // stay valid until the host has drawn this frame (an atlas that moved glyphs while the frame was
  // tessellated, by growing, has the host tessellate again).
  bool (*glyph)(void* context, FontId font, double pixel_size, char32_t code_point, Glyph* out) = nullptr;
  // The distance from the top of the line box to the baseline, and between two baselines.
  void (*metrics)(void* context, FontId font, double pixel_size, double* ascent, double* line_height) = nullptr;
  // The pen adjustment between `left` and `right` set one after the other (negative: closer).
  double (*kerning)(void* context, FontId font, double pixel_size, char32_t left, char32_t right) = nullptr;
  // Whether `texture_id` holds an opaque white texel, and its coordinates. Untextured geometry that
  // follows a batch of such a texture is drawn from that texel into the same batch, so that text
  // and the fills around it need not alternate batches.
  bool (*white_texel)(void* context, std::uint32_t texture_id, Vec2* uv) = nullptr;
  void* context = nullptr;
};

// The size of a texture in pixels, which nine-slices cut their borders by. Must not throw. A size
// that is not finite and positive (or a null function) draws a nine-slice of that texture as nothing.
struct TextureSizeSource {
  Vec2 (*texture_size)(void* context, std::uint32_t texture_id) = nullptr;
  void* context = nullptr;
};

// The code point of the UTF-8 sequence starting at text[*index], advancing *index past it. A byte
// that starts no well-formed sequence (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short) gives U+FFFD and advances one byte. *index must be
// less than text.size().
char32_t decodeUtf8(std::string_view text, std::size_t* index) noexcept;

// The lines a nine-slice command is cut along, left to right and top to bottom: pixel edges xs, ys
// and their texture coordinates us, vs; a part whose edges coincide is empty. The region
// uv_min..uv_max is clamped to 0..1 and the borders (texture pixels, drawn at that size; negative
// ones count as 0) shrink proportionally to fit the region's texels, then the target; a negative
// size extends left or up from `position`. False, and nothing written, when the texture size is not
// finite and positive, a border is not finite or beyond 1e7, or a texture coordinate is not finite.
struct NineSliceGrid {
  double xs[4] = {0, 0, 0, 0};
  double ys[4] = {0, 0, 0, 0};
  double us[4] = {0, 0, 0, 0};
  double vs[4] = {0, 0, 0, 0};
};
bool nineSliceGrid(const DrawCommand& cmd, Vec2 texture_size, NineSliceGrid* out) noexcept;

// How each command becomes triangles. Every triangle is clockwise on screen (y down): for corners
// a, b, c, (b - a) x (c - a) >= 0; a mirrored or reversed command has its indices reversed.
// - quad, geometry rect: four vertices, top-left, top-right, bottom-right, bottom-left of the
//   rectangle from `position` extending by `size`, with uv_min, (uv_max.x, uv_min.y), uv_max,
//   (uv_min.x, uv_max.y); two triangles (0,1,2) and (0,2,3).
// - quad, geometry corners: the same from the four corner points, outline order (a quad that is
//   not a parallelogram is the same two triangles, as DrawGeometry describes).
// - triangle: three vertices with uv_min, (uv_max.x, uv_min.y), uv_max.
// - line: the quad |line_width| across centred on the segment; zero length or width draws nothing.
// - text: one quad per glyph along the line (see tessellate).
// - nine_slice: up to nine quads cut along nineSliceGrid (the SDL renderer cuts the same way), the
//   texture's size from `textures`; empty parts are left out. Texture 0 draws a plain quad.
// Texture coordinates outside 0..1 are passed on (sample with repeat to tile); beyond +/-1e6 they
// are clamped there. A command with a non-finite coordinate, size, width or texture coordinate, or
// a coordinate beyond +/-1e7 pixels, draws nothing, so no vertex is ever NaN or infinite.
class Tessellator {
 public:
  // Allocates nothing and cannot fail. The allocator's resource must outlive the tessellator.
  static Tessellator init(Allocator allocator, GlyphSource glyphs = {}, TextureSizeSource textures = {}) noexcept;

  Tessellator() noexcept = default;
  Tessellator(const Tessellator&) = delete;
  Tessellator& operator=(const Tessellator&) = delete;
  Tessellator(Tessellator&& other) noexcept;
  Tessellator& operator=(Tessellator&& other) noexcept;
  ~Tessellator() { deinit(); }

  // Releases the buffers and leaves an empty tessellator (its sources kept).
  void deinit() noexcept;

  // Replaces the buffers' contents with the triangles of `commands`, drawn in order. Text: the
  // command is one line; its glyphs are placed from `position` (the line box's top-left, the
  // baseline `ascent` below), or centred in the box `size` when both of its sides are positive
  // (the line's advance by the source's line height), kerned when the source kerns. The pen starts
  // on a whole pixel and each glyph's bitmap is placed on whole pixels, so that texels map one to
  // one. A font_size that is not finite and positive draws nothing.
  // Out of memory (a buffer could not grow, or more than 2^32 - 1 vertices or indices): returns
  // out_of_memory with the buffers holding the triangles of the commands before the one that did
  // not fit, batches covering them exactly.
  Result<void> tessellate(std::span<const DrawCommand> commands) noexcept;

  // Valid until the next tessellate or deinit. Every index is less than vertices().size(); the
  // batches cover indices() in order, each index exactly once.
  [[nodiscard]] std::span<const Vertex> vertices() const noexcept { return {vertices_, vertex_count_}; }
  [[nodiscard]] std::span<const std::uint32_t> indices() const noexcept { return {indices_, index_count_}; }
  [[nodiscard]] std::span<const DrawBatch> batches() const noexcept { return {batches_, batch_count_}; }

  GlyphSource glyphs{};
  TextureSizeSource textures{};

 private:
  struct Corner;
  bool reserve(std::size_t vertices, std::size_t indices) noexcept;
  bool beginBatch(std::uint32_t texture_id, BlendMode blend, const Rect& clip) noexcept;
  bool untextured(const DrawCommand& cmd, Vec2* uv) noexcept;
  void pushTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) noexcept;
  void emit(const Corner* corners, std::size_t count) noexcept;
  bool drawCorners(const DrawCommand& cmd, const std::array<Vec2, 4>& points, std::size_t count) noexcept;
  void emitGlyph(double x0, double y0, const Glyph& g) noexcept;
  bool drawQuad(const DrawCommand& cmd) noexcept;
  bool drawTriangle(const DrawCommand& cmd) noexcept;
  bool drawLine(const DrawCommand& cmd) noexcept;
  bool drawText(const DrawCommand& cmd) noexcept;
  bool drawNineSlice(const DrawCommand& cmd) noexcept;
  void release() noexcept;

  Vertex* vertices_ = nullptr;
  std::uint32_t* indices_ = nullptr;
  DrawBatch* batches_ = nullptr;
  std::size_t vertex_count_ = 0;
  std::size_t index_count_ = 0;
  std::size_t batch_count_ = 0;
  std::size_t vertex_capacity_ = 0;
  std::size_t index_capacity_ = 0;
  std::size_t batch_capacity_ = 0;
  // The current command's colour, converted once.
  std::uint8_t color_[4] = {0, 0, 0, 0};
  // The last texture asked about its white texel, and the answer.
  std::uint32_t white_texture_ = 0;
  bool white_known_ = false;
  bool white_found_ = false;
  Vec2 white_uv_{};
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
};

}  // namespace tarn_ui
