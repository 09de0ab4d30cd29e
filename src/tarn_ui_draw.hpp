// tarn_ui_draw: colours, draw commands and the queue that orders them for the host's renderer.
//
// The library draws nothing. Each frame the host:
//   1. clears its DrawQueue (the storage is kept);
//   2. pushes one DrawCommand per primitive, in any order (one builder per primitive: drawQuad,
//      drawQuadCorners, drawLine, drawText, drawTriangle, drawNineSlice);
//   3. calls sort: ascending draw_order, ties in push order;
//   4. hands commands() to its renderer, which draws them in index order: a later command covers
//      the ones before it.
// Coordinates are pixels as doubles (the canvas's space); colours are four floats, nominally 0..1
// and never clamped. Only push allocates, through the caller's allocator, and only when the queue
// outgrows every earlier frame: a steady-state frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tarn_ui_result.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  static constexpr Color white() noexcept { return Color{1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color black() noexcept { return Color{0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color transparent() noexcept { return Color{0.0f, 0.0f, 0.0f, 0.0f}; }
  // Per component a + (b - a) * t as three rounded 32-bit steps, never fused into a multiply-add
  // whatever the host's flags (it is compiled out of line for that). t is not clamped.
  static Color lerp(Color a, Color b, float t) noexcept;

  friend constexpr bool operator==(const Color& x, const Color& y) noexcept = default;
};

// The host's font number, carried by text commands in texture_id; 0 is the host's default font.
// Text is measured and laid out in tarn_ui_text.
using FontId = std::uint32_t;

enum class DrawPrimitiveType : std::uint8_t {
  quad = 0,
  line = 1,
  text = 2,
  triangle = 3,
  nine_slice = 4,
};

enum class BlendMode : std::uint8_t {
  alpha = 0,
  additive = 1,
  multiply = 2,
  premultiplied = 3,
};

// Where a quad or triangle command keeps its corners. Zero (a zero-filled record) is `rect`.
//   rect:    a quad is the axis-aligned rectangle from `position` (one corner) extending by `size`.
//   corners: the corners are points, in outline order: `position`, `line_start`, `line_end`, then
//            (quads only) `size`. A quad from drawQuadCorners is top-left, top-right, bottom-right,
//            bottom-left; its texture coordinates follow the same corners: uv_min,
//            (uv_max.x, uv_min.y), uv_max, (uv_min.x, uv_max.y). A triangle's three corners take
//            the first three of those. A quad that is not a parallelogram is drawn as the two
//            triangles (first, second, third) and (first, third, fourth).
// Triangles always read corners. Lines, text and nine-slices ignore the field.
enum class DrawGeometry : std::uint8_t {
  rect = 0,
  corners = 1,
};

// Every builder uses this clip rectangle: large enough that nothing is clipped in practice.
inline constexpr Rect kNoClip{-1e10, -1e10, 1e10, 1e10};

// One primitive for the renderer. Every field has a defined value; `text_ptr` is the only
// reference a command holds and the caller keeps those bytes alive until the renderer is done.
struct DrawCommand {
  DrawPrimitiveType primitive_type = DrawPrimitiveType::quad;
  // The only sort key; negative values come first.
  std::int32_t draw_order = 0;
  BlendMode blend_mode = BlendMode::alpha;
  // Sits in what was padding after blend_mode: the record's size and layout of the other fields
  // are unchanged.
  DrawGeometry geometry = DrawGeometry::rect;
  Rect clip_rect = kNoClip;
  Vec2 position{};
  Vec2 size{};
  Color color{};
  // The renderer's texture number; the library gives no value a meaning. A text command carries
  // its FontId here instead (see tarn_ui_text.hpp).
  std::uint32_t texture_id = 0;
  Vec2 uv_min{0.0, 0.0};
  Vec2 uv_max{1.0, 1.0};
  Vec2 line_start{};
  Vec2 line_end{};
  double line_width = 1.0;
  const char* text_ptr = nullptr;
  std::uint64_t text_len = 0;
  double font_size = 16.0;
  double slice_left = 0.0;
  double slice_top = 0.0;
  double slice_right = 0.0;
  double slice_bottom = 0.0;

  // Copies each argument into its field; nothing is validated or computed.
  static constexpr DrawCommand drawQuad(Vec2 pos, Vec2 sz, Color clr, std::uint32_t tex_id, Vec2 uv_min_val,
                                        Vec2 uv_max_val, std::int32_t order, BlendMode blend) noexcept {
    DrawCommand c{};
    c.primitive_type = DrawPrimitiveType::quad;
    c.draw_order = order;
    c.blend_mode = blend;
    c.position = pos;
    c.size = sz;
    c.color = clr;
    c.texture_id = tex_id;
    c.uv_min = uv_min_val;
    c.uv_max = uv_max_val;
    return c;
  }

  // A segment described by its end points and width alone: `position` is `start`, `size` is
  // (0, 0), the blend mode is alpha and the texture 0. No bounding box is computed.
  static constexpr DrawCommand drawLine(Vec2 start, Vec2 end, double width, Color clr, std::int32_t order) noexcept {
    DrawCommand c{};
    c.primitive_type = DrawPrimitiveType::line;
    c.draw_order = order;
    c.position = start;
    c.color = clr;
    c.line_start = start;
    c.line_end = end;
    c.line_width = width;
    return c;
  }

  // A quad from four corner points, such as UiTransform2d::computeTransformedPoints gives: geometry
  // `corners`, with top_left in `position`, top_right in `line_start`, bottom_right in `line_end`
  // and bottom_left in `size` (an outline walk). The rest as drawQuad leaves it.
  static constexpr DrawCommand drawQuadCorners(const RectPoints& points, Color clr, std::uint32_t tex_id,
                                               Vec2 uv_min_val, Vec2 uv_max_val, std::int32_t order,
                                               BlendMode blend) noexcept {
    DrawCommand c = drawQuad(points.top_left, points.bottom_left, clr, tex_id, uv_min_val, uv_max_val, order, blend);
    c.geometry = DrawGeometry::corners;
    c.line_start = points.top_right;
    c.line_end = points.bottom_right;
    return c;
  }

  // A filled triangle with corners `a`, `b`, `c` in `position`, `line_start` and `line_end`
  // (geometry `corners`, either winding); untextured, alpha blended, `size` (0, 0).
  static constexpr DrawCommand drawTriangle(Vec2 a, Vec2 b, Vec2 c, Color clr, std::int32_t order) noexcept {
    DrawCommand t{};
    t.primitive_type = DrawPrimitiveType::triangle;
    t.geometry = DrawGeometry::corners;
    t.draw_order = order;
    t.position = a;
    t.line_start = b;
    t.line_end = c;
    t.color = clr;
    return t;
  }

  // UTF-8 `text` (referenced, not copied: the bytes must outlive the render) with its top-left at
  // `pos`, in `font` (kept in `texture_id`) at `font_sz` pixels, alpha blended. `size` is (0, 0);
  // a host that sets it to a box with both sides positive gets the text centred in that box.
  static constexpr DrawCommand drawText(Vec2 pos, std::string_view text, FontId font, double font_sz, Color clr,
                                        std::int32_t order) noexcept {
    DrawCommand t{};
    t.primitive_type = DrawPrimitiveType::text;
    t.draw_order = order;
    t.position = pos;
    t.color = clr;
    t.texture_id = font;
    t.text_ptr = text.data();
    t.text_len = text.size();
    t.font_size = font_sz;
    return t;
  }

  // `rect` drawn from the texture region uv_min..uv_max cut into nine parts by the border widths
  // (pixels of the texture, drawn at the same size): the corners keep their size, the edges
  // stretch along one axis and the centre along both. `position` and `size` come from the rect's
  // left/top edges and width/height (negative for an inverted rect); alpha blended.
  static constexpr DrawCommand drawNineSlice(Rect rect, std::uint32_t tex_id, Vec2 uv_min_val, Vec2 uv_max_val,
                                             double left, double top, double right, double bottom, Color clr,
                                             std::int32_t order) noexcept {
    DrawCommand n = drawQuad(Vec2{rect.left, rect.top}, Vec2{rect.width(), rect.height()}, clr, tex_id, uv_min_val,
                             uv_max_val, order, BlendMode::alpha);
    n.primitive_type = DrawPrimitiveType::nine_slice;
    n.slice_left = left;
    n.slice_top = top;
    n.slice_right = right;
    n.slice_bottom = bottom;
    return n;
  }

  // The text of a text command as a view (empty when text_ptr is null).
  [[nodiscard]] std::string_view text() const noexcept {
    return text_ptr == nullptr ? std::string_view{} : std::string_view{text_ptr, static_cast<std::size_t>(text_len)};
  }

  // Field by field; text is compared by pointer and length, never by its bytes.
  friend constexpr bool operator==(const DrawCommand& x, const DrawCommand& y) noexcept = default;
};

// `coord` snapped to the grid of `scale` device pixels per pixel, halves away from zero
// (2.5 -> 3, -2.5 -> -3). A negative scale acts as its absolute value; a scale of 0 gives NaN.
double roundToPixel(double coord, double scale) noexcept;

class DrawQueue {
 public:
  // Allocates nothing and cannot fail. The storage is later taken from allocator's memory
  // resource, which must outlive the queue (and every queue it is moved into).
  static DrawQueue init(Allocator allocator) noexcept;

  DrawQueue() noexcept = default;
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;
  DrawQueue(DrawQueue&& other) noexcept;
  DrawQueue& operator=(DrawQueue&& other) noexcept;
  ~DrawQueue() { deinit(); }

  // Releases the storage (nothing if none was allocated) and leaves an empty queue.
  void deinit() noexcept;

  // Appends a copy of `cmd`. When full, the storage grows by about half first (16 commands the
  // first time), in one allocation: a block holding the commands and, behind them, 16 bytes per
  // command that sort ranks them in, so the queue holds capacity() * (sizeof(DrawCommand) + 16)
  // bytes. A refused allocation returns out_of_memory and leaves the queue exactly as it was, as
  // does a push past 2^32 commands. `cmd` may be a queued command.
  Result<void> push(const DrawCommand& cmd) noexcept;

  // Stable sort by ascending draw_order (signed; no secondary key, so ties keep their push order).
  // The commands are reordered where they stand: commands().data() is unchanged and a span taken
  // before the sort reads the sorted order after it. Allocates nothing and cannot fail; linear in
  // len(), each command copied about once. An already sorted queue is detected in one pass and
  // left untouched.
  void sort() noexcept;

  // Constant time; keeps the storage and its capacity.
  void clear() noexcept { count_ = 0; }

  [[nodiscard]] std::uint64_t len() const noexcept { return count_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  // The queued commands, contiguous, in queue order. Invalidated by a push that grows the storage
  // (len() == capacity() before it) and by deinit; sort and clear keep the block.
  [[nodiscard]] std::span<const DrawCommand> commands() const noexcept { return {commands_, count_}; }
  // The same commands to rewrite in place (a painter refreshing some of last frame's); their
  // number and order stay the queue's.
  [[nodiscard]] std::span<DrawCommand> mutableCommands() noexcept { return {commands_, count_}; }
  [[nodiscard]] Allocator allocator() const noexcept { return Allocator{resource_}; }

 private:
  bool grow() noexcept;
  void release() noexcept;

  DrawCommand* commands_ = nullptr;
  // Two words per slot of capacity, in the same block right after the commands: sort ranks
  // (key, index) pairs here, then moves each command once to its place.
  std::uint64_t* ranks_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
};

}  // namespace tarn_ui
