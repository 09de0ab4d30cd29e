// tarn_ui_draw: colours, draw commands and the queue that orders them for the host's renderer.
//
// The library draws nothing. Each frame the host:
//   1. clears its DrawQueue (the storage is kept);
//   2. pushes one DrawCommand per primitive, in any order (drawQuad and drawLine build the common
//      ones; text, triangle and nine-slice commands are filled in by hand);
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

// Both builders use this clip rectangle: large enough that nothing is clipped in practice.
inline constexpr Rect kNoClip{-1e10, -1e10, 1e10, 1e10};

// One primitive for the renderer. Every field has a defined value; `text_ptr` is the only
// reference a command holds and the caller keeps those bytes alive until the renderer is done.
struct DrawCommand {
  DrawPrimitiveType primitive_type = DrawPrimitiveType::quad;
  // The only sort key; negative values come first.
  std::int32_t draw_order = 0;
  BlendMode blend_mode = BlendMode::alpha;
  Rect clip_rect = kNoClip;
  Vec2 position{};
  Vec2 size{};
  Color color{};
  // The renderer's texture number; the library gives no value a meaning.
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
  [[nodiscard]] Allocator allocator() const noexcept { return Allocator{resource_}; }

 private:
  bool grow() noexcept;
  void release() noexcept;
  [[nodiscard]] std::uint64_t* rankNarrow(const std::size_t* low_byte_counts, std::uint32_t lowest) noexcept;
  [[nodiscard]] std::uint64_t* rankWide(std::size_t (*histogram)[256]) noexcept;
  void permute(std::uint64_t* sources) noexcept;

  DrawCommand* commands_ = nullptr;
  // Two words per slot of capacity, in the same block right after the commands: sort ranks
  // (key, index) pairs here, then moves each command once to its place.
  std::uint64_t* ranks_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
};

}  // namespace tarn_ui
