// tarn_ui_text: text measurement supplied by the host, and the text layout built on it.
//
// The library has no fonts. The host supplies a TextMeasurer (the SDL backend has one over
// SDL_ttf); layout asks it for the advance of runs of UTF-8 text and for the line height, in pixels
// at the requested size. A font is named by a FontId, the host's number; a text draw command
// carries it in its texture_id field.
//
// Layout breaks a label (UTF-8 bytes, font, size, box, alignment, wrap and ellipsis flags) into
// lines: byte ranges of the caller's text, placed in the box in pixels (x right, y down, relative
// to the box's top-left corner). A TextLayoutCache keeps the lines of recent labels, so an
// unchanged label costs a hash and a compare of its bytes, and no measuring. Each frame the painter:
//   1. calls cache.layout(label) for a label, which measures only on a miss;
//   2. calls pushText(queue, layout, ...) at once: the layout's views are invalidated by the next
//      layout call on the same cache.
// The cache allocates from the allocator given at init, only on a miss, and only while it grows
// towards its limits; a steady-state frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

#include "tarn_ui_draw.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// Both functions must not throw and must return a finite, non-negative value for any input,
// including empty or invalid UTF-8 (layout treats anything else as 0). They are called with the
// context given here. A run's advance need not be the sum of its parts' (kerning, overhangs), but
// it must be at least that of any run inside it: layout measures each candidate line as one run
// and finds a wrap by interpolating between the widths of longer and shorter runs, which gives the
// line that measuring every break in order would give only when advances grow with the run.
struct TextMeasurer {
  // The horizontal advance of `text` set in `font` at `font_size` pixels.
  double (*advance)(void* context, FontId font, double font_size, std::string_view text) = nullptr;
  // The distance between two baselines of `font` at `font_size` pixels.
  double (*line_height)(void* context, FontId font, double font_size) = nullptr;
  void* context = nullptr;
};

enum class HorizontalAlignment : std::uint8_t {
  left = 0,
  center = 1,
  right = 2,
};

enum class VerticalAlignment : std::uint8_t {
  top = 0,
  middle = 1,
  bottom = 2,
};

// What the painter lays out. Out-of-range values have a defined meaning: a font size that is not a
// finite positive number gives no lines; a box width or height that is negative or not finite
// counts as 0, and a left or top edge that is not finite as 0.
struct TextLabel {
  // The caller's bytes, UTF-8; an invalid byte counts as one character. Empty text gives no lines.
  std::string_view text{};
  FontId font = 0;
  double font_size = 16.0;
  Rect box{};
  HorizontalAlignment horizontal = HorizontalAlignment::left;
  VerticalAlignment vertical = VerticalAlignment::top;
  // Breaks lines at spaces to fit the box's width; a word wider than the box is broken between
  // characters, with at least one character per line. Off: only '\n' (or "\r\n") breaks a line.
  bool wrap = false;
  // Text that does not fit ends in the cache's ellipsis: the last line that fits the box's height
  // when lines are left over (at least one line is always kept), and, without wrap, every line
  // wider than the box. Off: lines overflow the box, aligned as if they fitted.
  bool ellipsis = false;
};

// One line of a layout. Its text is layout.text.substr(offset, length) (lineText), never split
// inside a character; a line ending at a wrap excludes the spaces there, in bytes and in width.
struct TextLine {
  std::size_t offset = 0;
  std::size_t length = 0;
  // Top-left of the line relative to the box's top-left corner.
  Vec2 position{};
  // Advance of the line's bytes alone, as measured.
  double width = 0.0;
  // The line is cut short: draw the layout's ellipsis right after it, at position.x + width.
  // Alignment counted the ellipsis's width in.
  bool ellipsis = false;
};

// A laid-out label, as views: `lines` into the cache's storage (invalidated by the next layout
// call on the cache, by clear and by deinit), `text` and `ellipsis` the bytes they index.
struct TextLayout {
  std::string_view text{};
  std::span<const TextLine> lines{};
  // The box's top-left corner: add it to a line's position for canvas coordinates.
  Vec2 origin{};
  FontId font = 0;
  double font_size = 0.0;
  double line_height = 0.0;
  std::string_view ellipsis{};
  // Measured only when a line is cut short; 0 otherwise.
  double ellipsis_width = 0.0;

  [[nodiscard]] std::string_view lineText(const TextLine& line) const noexcept {
    return line.offset > text.size() ? std::string_view{} : text.substr(line.offset, line.length);
  }
};

// Bounds of what a cache holds. Layouts that would exceed one on their own are still returned, just
// not kept.
struct TextCacheLimits {
  // Labels kept; 0 turns caching off, so every layout measures.
  std::uint32_t max_entries = 1024;
  // Lines kept, over all labels.
  std::size_t max_lines = 8192;
  // Bytes of text kept: each label's bytes are copied, so that a hit is verified byte for byte.
  std::size_t max_text_bytes = 64 * 1024;
};

// A hint for TextLayoutCache::layout that names no entry.
inline constexpr std::uint32_t kNoTextHint = 0xFFFFFFFFu;

// The default ellipsis: three ASCII dots, in every font. Pass "\u2026" to init for the single glyph.
inline constexpr std::string_view kDefaultEllipsis = "...";

// Lays out labels and keeps the results. A label is found again by its bytes, font, size, box
// size, alignment and flags, not by the address of its text: a label formatted into a new buffer
// each frame still hits, and text changed in place under the same address misses, because the
// bytes are compared with a copy. Moving the box keeps the lines (they are relative to it).
//
// Storage: a table of entries (allocated whole, at max_entries, on the first miss), a block of lines
// and a block of text copies (each grown by doubling up to its limit, compacted in place), and a
// scratch block of lines for the label being laid out (grown to the largest label seen). When a
// limit is reached, entries are evicted in clock order: an entry hit since the hand last passed
// gets a second chance, a new entry none, so labels laid out once go before labels drawn every frame. A refused
// allocation leaves every kept entry as it was: when the scratch block cannot grow, layout returns out_of_memory; when
// only the cache's storage cannot grow, the layout is returned uncached. One cache serves one thread.
class TextLayoutCache {
 public:
  // Allocates nothing and cannot fail. `allocator`'s resource, the measurer's context and the
  // ellipsis bytes must outlive the cache (and every cache it is moved into).
  static TextLayoutCache init(Allocator allocator, TextMeasurer measurer, TextCacheLimits limits = {},
                              std::string_view ellipsis = kDefaultEllipsis) noexcept;

  TextLayoutCache() noexcept = default;
  TextLayoutCache(const TextLayoutCache&) = delete;
  TextLayoutCache& operator=(const TextLayoutCache&) = delete;
  TextLayoutCache(TextLayoutCache&& other) noexcept;
  TextLayoutCache& operator=(TextLayoutCache&& other) noexcept;
  ~TextLayoutCache() { deinit(); }

  // Releases all storage and forgets every entry; the measurer, limits and ellipsis stay.
  void deinit() noexcept;

  // The lines of `label`, from the cache or measured now. Measures (on a miss) with advance calls
  // on runs of the text and one line_height call. Fails only when the scratch block for a miss
  // cannot grow; the cache is then unchanged.
  Result<TextLayout> layout(const TextLabel& label) noexcept;
  // The same, for a caller that lays the same label out again and again (a painter, once per element
  // and frame): `*hint` names the entry to try first, before hashing, and is set to the entry the
  // layout is kept in (kNoTextHint when it is not kept). Any value is safe: the entry is used only
  // when its key and bytes match the label, so a stale hint costs a compare, never a wrong layout.
  Result<TextLayout> layout(const TextLabel& label, std::uint32_t* hint) noexcept;

  // Forgets every entry and keeps the storage: the next layouts measure and allocate nothing.
  // Call it when the measurer's answers change (fonts reloaded, device scale changed).
  void clear() noexcept;

  // Labels currently kept.
  [[nodiscard]] std::uint32_t size() const noexcept { return entry_count_; }
  [[nodiscard]] const TextCacheLimits& limits() const noexcept { return limits_; }
  [[nodiscard]] const TextMeasurer& measurer() const noexcept { return measurer_; }
  [[nodiscard]] Allocator allocator() const noexcept { return Allocator{resource_}; }

 private:
  struct Entry;
  struct Key;
  // A block of `capacity` elements, the first `top` in use by entries (with holes left by
  // evictions) of which `live` are still referenced.
  struct Pool {
    void* data = nullptr;
    std::size_t capacity = 0;
    std::size_t top = 0;
    std::size_t live = 0;
  };

  bool allocateEntries() noexcept;
  [[nodiscard]] std::uint32_t find(const Key& key, std::string_view text) const noexcept;
  // The new entry's index, or none (all ones) when the layout is not kept.
  std::uint32_t insert(const Key& key, const TextLayout& layout) noexcept;
  bool reserve(std::size_t line_count, std::size_t byte_count) noexcept;
  bool growPool(Pool& pool, std::size_t element_size, std::size_t alignment, std::size_t needed, std::size_t limit,
                std::size_t Entry::*start, std::size_t Entry::*count) noexcept;
  void compactPool(Pool& pool, std::size_t element_size, std::size_t Entry::*start, std::size_t Entry::*count) noexcept;
  void evictOne() noexcept;
  void unlinkFromTable(std::uint32_t index) noexcept;
  void release() noexcept;
  void moveFrom(TextLayoutCache& other) noexcept;

  TextMeasurer measurer_{};
  TextCacheLimits limits_{};
  std::string_view ellipsis_ = kDefaultEllipsis;
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
  Entry* entries_ = nullptr;
  // Open addressing, linear probing: entry index + 1, 0 for an empty slot. Twice max_entries or more.
  std::uint32_t* table_ = nullptr;
  std::size_t table_size_ = 0;
  // Scratch for compaction: entry indices sorted by their start in a pool.
  std::uint32_t* order_ = nullptr;
  std::uint32_t entry_count_ = 0;
  std::uint32_t free_head_ = 0;
  std::uint32_t clock_hand_ = 0;
  Pool lines_{};
  Pool bytes_{};
  TextLine* scratch_ = nullptr;
  std::size_t scratch_capacity_ = 0;
};

// Pushes one text command per non-empty line of `layout`, at origin + position, with the layout's
// font (as texture_id) and size, `color`, `draw_order` and `clip_rect`; size is (width, line
// height). A line cut short is followed by a second command for the ellipsis, at x + width. The
// commands reference the text's and the ellipsis's bytes, which must live until the renderer is
// done. On out_of_memory the commands pushed before the refusal stay queued.
Result<void> pushText(DrawQueue& queue, const TextLayout& layout, Color color, std::int32_t draw_order,
                      Rect clip_rect = kNoClip) noexcept;

}  // namespace tarn_ui
