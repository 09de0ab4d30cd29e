// tarn_ui_layout_stack_settings: the settings of automatic layout (StackLayout for a container,
// StackItem for a child of one) and the table that keeps them by ElementId. The layout itself is
// StackLayouts (tarn_ui_layout_stack.hpp), which owns one table; its pass reads the table and
// nothing else of it. The table grows through the allocator it is given and never shrinks; an
// entry is erased once it holds neither setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// The main axis: x for a row, y for a column (flex-direction row / column).
enum class StackDirection : std::uint8_t {
  row = 0,
  column = 1,
};

// line: one line, never wrapping (flex-wrap: nowrap; items that do not fit overflow the end).
// wrap: a new line starts when the next item would pass the container's inner main size (an item
//       alone on a line may still overflow); lines are packed at the cross start with line_gap
//       between them (flex-wrap: wrap with align-content: flex-start).
// grid: `columns` cells per line (or as many cells of cell_size as fit), lines as in wrap.
enum class StackFlow : std::uint8_t {
  line = 0,
  wrap = 1,
  grid = 2,
};

// Cross-axis alignment (align-items). stretch gives an item whose cross size fits its content the
// line's cross size (clamped by its min and max); an item with a fixed cross size is placed at the
// start, as CSS does for an item with a definite cross size. In a grid it applies within the cell
// on both axes.
enum class StackAlign : std::uint8_t {
  start = 0,
  center = 1,
  end = 2,
  stretch = 3,
};

// Main-axis distribution of the space left after growing (justify-content). With no space left
// (or negative: overflow) space_between acts as start; center and end overflow both ends or the
// start, as CSS does. A grid ignores it.
enum class StackJustify : std::uint8_t {
  start = 0,
  center = 1,
  end = 2,
  space_between = 3,
};

// An item's size on one axis before growing: the size given, or its content's (a container's
// children, else the ContentMeasurer's answer for the element).
enum class ItemSizing : std::uint8_t {
  fit = 0,
  fixed = 1,
};

struct Insets {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  static constexpr Insets all(double v) noexcept { return Insets{v, v, v, v}; }
};

// Lengths below 0, NaN or infinite read as 0 everywhere in these records (but max_size, where
// infinity means no limit), and every length is capped at kMaxLayoutLength, so that no sum of
// them overflows: nothing this module writes is NaN or infinite.
inline constexpr double kMaxLayoutLength = 1.0e9;
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// Settings of a container. The defaults are CSS's: a row, stretch, start, no gaps.
struct StackLayout {
  StackDirection direction = StackDirection::row;
  StackFlow flow = StackFlow::line;
  StackAlign align = StackAlign::stretch;
  StackJustify justify = StackJustify::start;
  // Between items on the main axis (column-gap of a row), and between lines (row-gap of a row).
  double gap = 0.0;
  double line_gap = 0.0;
  Insets padding{};
  // A container not placed by another container (its parent is no container, or it is hidden)
  // takes its size on these axes from its content plus padding, clamped by its own StackItem's
  // min and max if it has one. The point at fit_origin (fractions of its rectangle: (0, 0) the
  // top-left corner, (0.5, 0.5) the centre) stays where the host's offsets put it, so a tooltip
  // grows right and down and a centred dialog around its centre; the layout then writes the
  // container's offsets on those axes (and takes any offsets the host writes since as the new
  // place). A container placed by another one fits when its StackItem says ItemSizing::fit.
  bool fit_width = false;
  bool fit_height = false;
  Vec2 fit_origin{};
  // Grid: cells per line along the main axis (columns of a row grid, rows of a column grid). 0:
  // as many cells of cell_size as fit the inner main size (at least 1), or 1 without a cell size.
  std::uint32_t columns = 0;
  // Grid: a cell's size (x, y). 0 on an axis: the main axis divides the inner size evenly among
  // the cells (a fitting grid takes the widest item); the cross axis takes each line's tallest item.
  Vec2 cell_size{};
};

// Settings of a child of a container; a child without one uses these defaults (fits its content
// on both axes, does not grow). Weights: an item with width fixed at 0 and grow 1 shares the free
// space with its siblings in proportion to grow, as flex: 1 does.
// Growth follows CSS's resolution of flexible lengths: targets are clamped to min and max, the
// violators frozen and the rest shared again, which loops at most once per item (so a line of k
// items costs up to k * k in the worst case; one or two rounds in practice). Differences from CSS:
// no flex-shrink (items never shrink below their clamped size: they overflow, as flex-shrink: 0),
// min_size defaults to 0 (min-width: 0, not auto), and a max below the min yields the min.
struct StackItem {
  ItemSizing width = ItemSizing::fit;
  ItemSizing height = ItemSizing::fit;
  Vec2 size{};
  // flex-grow: the share of the main axis's free space. A sum of weights below 1 takes only that
  // fraction of the free space, as CSS does.
  double grow = 0.0;
  Vec2 min_size{};
  Vec2 max_size{kNoLimit, kNoLimit};
  // CSS's margin on a flex item: the item's outer box is its size plus these on each side. Gaps
  // lie between outer boxes, growth shares what the outer boxes leave, justify, align, wrapping and
  // a grid's cells place outer boxes, stretch fills the line less the cross margins, and a fitting
  // container sums outer boxes; the rectangle written is the outer box less the margin. Unlike CSS:
  // no `auto` margins, no negative ones (they read as 0, as every length here), and margins never
  // collapse. Ignored on a container no container places.
  Insets margin{};
};

// Measures an element's content (its label), in the canvas's units, wrapped to max_width when
// that is finite. Called only for items that fit their content and are not containers; the
// width passed is the item's fixed width, else its max_size.x (so a label wraps at the width its
// box has, or at its max). Results below 0 or not finite read as 0. A null `measure` measures
// every content as 0 x 0. UiPainter::contentMeasurer() gives one that lays labels out. It must
// not create elements or change the canvas; each element is measured at most once per apply.
//
// `revision`, when given, tells what was measured apart from what changed since: UiScreen::layout
// lays its stacks out again whenever it returns another value than at the last layout (the
// painter's counts every text and style change), so a label given new text refits without the
// host marking anything. Null: the host marks such changes (UiScreen::markChanged). With a revision,
// StackLayouts::apply also keeps the sizes it measured while the revision, the measurer and the tree
// stand and nothing was marked dirty: an element is then measured only when one of them moved.
// When only the answers can have moved (the tree and settings stand), every label is asked again
// but only the containers above one whose answer changed are measured again.
struct ContentMeasurer {
  Vec2 (*measure)(void* context, ElementId element, double max_width) = nullptr;
  void* context = nullptr;
  std::uint64_t (*revision)(const void* context) = nullptr;
};

// Per element: the settings and, for a fitting container outside containers, where it was put.
struct StackEntry {
  ElementId id = 0;  // 0: empty slot
  bool has_stack = false;
  bool has_item = false;
  bool has_written = false;
  StackLayout stack{};
  StackItem item{};
  Offsets written{};    // the offsets last written on a fitting container
  Vec2 anchor_point{};  // fit_origin's point, relative to the anchors at fit_origin
};

// Open addressing with linear probing, at most half full, backward-shift erasure (no tombstones).
// Pointers to entries are invalidated by the next insertion or erasure.
class StackSettingsTable {
 public:
  explicit StackSettingsTable(std::pmr::memory_resource* resource = std::pmr::get_default_resource()) noexcept
      : resource_(resource) {}
  StackSettingsTable(const StackSettingsTable&) = delete;
  StackSettingsTable& operator=(const StackSettingsTable&) = delete;
  StackSettingsTable(StackSettingsTable&& other) noexcept;
  StackSettingsTable& operator=(StackSettingsTable&& other) noexcept;
  ~StackSettingsTable() { deinit(); }
  void deinit() noexcept;

  [[nodiscard]] StackEntry* find(ElementId id) noexcept;
  [[nodiscard]] const StackEntry* find(ElementId id) const noexcept;
  // Null when the table could not grow (nothing changed) or id is 0.
  StackEntry* findOrInsert(ElementId id) noexcept;
  void eraseIfEmpty(StackEntry* entry) noexcept;

  // Every slot, empty ones (id 0) included; a slot's index stays valid until the next insertion
  // or erasure.
  [[nodiscard]] StackEntry* slots() noexcept { return table_; }
  [[nodiscard]] std::size_t slotCount() const noexcept { return capacity_; }

 private:
  bool reserve(std::size_t count) noexcept;

  StackEntry* table_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t count_ = 0;
  std::pmr::memory_resource* resource_ = nullptr;
};

}  // namespace tarn_ui
