/*
 * Checks how StackLayouts places the children of stack containers on a UiCanvas: along a main axis
 * with gap, padding, margins, grow weights and min/max clamps, cross-axis align and main-axis
 * justify, in wrapped lines and grids, and in containers that fit their content. Scene pairs a
 * canvas with a StackLayouts table on one memory resource. Its builders register container
 * settings with setStack and child settings with setItem. Its layout runs apply, which writes the
 * children's anchors and offsets, and then canvas.updateLayout, which turns those into computed
 * rectangles. Table-driven cases go through checkPlacements, and FakeText supplies a
 * ContentMeasurer with predictable text sizes that counts its calls.
 */
#include <tarn_ui_layout_stack.hpp>
#include <tarn_ui_painter.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "test_resources.hpp"

namespace {

using tarn_ui::Anchors;
using tarn_ui::ContentMeasurer;
using tarn_ui::ElementId;
using tarn_ui::Insets;
using tarn_ui::ItemSizing;
using tarn_ui::LayoutTracker;
using tarn_ui::Offsets;
using tarn_ui::Rect;
using tarn_ui::StackAlign;
using tarn_ui::StackDirection;
using tarn_ui::StackFlow;
using tarn_ui::StackItem;
using tarn_ui::StackJustify;
using tarn_ui::StackLayout;
using tarn_ui::StackLayouts;
using tarn_ui::UiCanvas;
using tarn_ui::UiTransform2d;
using tarn_ui::Vec2;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;

// NaN and infinity feed the bad-settings test. Infinity is also the unbounded default maximum in
// grown and the no-limit width handed to measurers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both axes are fixed, so size gives the item's base on the main axis and its cross size, which
// stretch then leaves alone (the 50 x 20 case keeps its height of 20 in a 100-high row).
StackItem fixed(double w, double h) {
  StackItem item;
  item.width = item.height = ItemSizing::fixed;
  item.size = Vec2{w, h};
  return item;
}
// Only the width is fixed; the height keeps StackItem's default sizing, so the cross size comes
// from stretch or the measurer, as the cases below expect.
StackItem fixedWidth(double w) {
  StackItem item;
  item.width = ItemSizing::fixed;
  item.size = Vec2{w, 0};
  return item;
}
// Mirror of fixedWidth, for items in columns whose width should come from stretch or the measurer.
StackItem fixedHeight(double h) {
  StackItem item;
  item.height = ItemSizing::fixed;
  item.size = Vec2{0, h};
  return item;
}
// The defaults leave min at zero and max infinite on both axes, so a caller bounds only what it
// names: {kInf, 60} caps just the height.
StackItem grown(StackItem item, double grow, Vec2 min = {}, Vec2 max = {kInf, kInf}) {
  item.grow = grow;
  item.min_size = min;
  item.max_size = max;
  return item;
}

// The margins form the outer box that gaps, justify, wrapping and fitting all measure, as the
// margin cases below show.
StackItem margined(StackItem item, Insets margin) {
  item.margin = margin;
  return item;
}

// Fake text: 8 units per character on one line 16 high, wrapped at whole characters when the
// width is limited. Elements without text measure 0 x 0.
struct FakeText {
  // Character count per element. An element missing from the map measures 0 x 0, while one mapped
  // to 0 characters measures 0 x 16.
  std::map<ElementId, int> chars;
  // Counts every measure call, so the caching tests can tell when the stacks asked again.
  int calls = 0;

  // Trace with 20 characters: at max_width 100 the text is 160 wide, so per_line is floor(100 / 8)
  // = 12 and the result is 96 x 16 * ceil(20 / 12) = 96 x 32. With an infinite width the
  // comparison fails and the result is 160 x 16. fmax keeps at least one character per line when
  // the width is under 8.
  static Vec2 measure(void* context, ElementId element, double max_width) {
    auto& self = *static_cast<FakeText*>(context);
    ++self.calls;
    const auto it = self.chars.find(element);
    if (it == self.chars.end()) return {};
    const double width = 8.0 * it->second;
    if (!(max_width < width)) return {width, 16.0};
    const double per_line = std::fmax(1.0, std::floor(max_width / 8.0));
    return {per_line * 8.0, 16.0 * std::ceil(it->second / per_line)};
  }
  // A measurer with no revision function; the stacks ask it again on each apply, as
  // MeasuresStandWhileTheRevisionDoes shows.
  ContentMeasurer measurer() { return ContentMeasurer{&FakeText::measure, this}; }
  // The same, telling its revision: the host bumps `revision` whenever it changes `chars`.
  std::uint64_t revision = 0;
  // The third argument reads revision through the const context pointer. This lets the stacks keep
  // earlier answers while the number stays the same.
  ContentMeasurer revisioned() {
    return ContentMeasurer{&FakeText::measure, this,
                           [](const void* context) { return static_cast<const FakeText*>(context)->revision; }};
  }
};

// A canvas under a 1000 x 1000 viewport, its stacks, and builders.
struct Scene {
  // Canvas and stacks share one resource, so a FailingResource or CountingResource passed in sees
  // every allocation either of them makes. The viewport is the 1000 x 1000 root rectangle.
  explicit Scene(std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : canvas(UiCanvas::init(resource, Rect::fromSize(0, 0, 1000, 1000))), stacks(StackLayouts::init(resource)) {}

  // Creates the element with default anchors and the rectangle's edges as offsets. The placements
  // below read these as edges relative to the parent's top-left corner. The created id is
  // dereferenced without a check.
  ElementId add(ElementId parent, Rect at = {}) {
    const ElementId id = *canvas.createChild(parent, "e");
    canvas.findElement(id)->transform = UiTransform2d::init(Anchors{}, Offsets{at.left, at.top, at.right, at.bottom});
    return id;
  }
  // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions can only be used in
  // functions returning void.
  ElementId container(ElementId parent, Rect at, const StackLayout& layout) {
    const ElementId id = add(parent, at);
    EXPECT_TRUE(stacks.setStack(id, layout));
    return id;
  }
  ElementId child(ElementId parent, const StackItem& item) {
    const ElementId id = add(parent);
    EXPECT_TRUE(stacks.setItem(id, item));
    return id;
  }
  // The order matters: apply only writes anchors and offsets, and updateLayout derives
  // computed_rect from them. A failed apply returns from this helper before updateLayout runs.
  void layout(ContentMeasurer measurer = {}) {
    ASSERT_TRUE(stacks.apply(canvas, measurer));
    canvas.updateLayout();
  }
  // computed_rect reflects the last updateLayout, so reading it after apply alone gives the
  // previous pass's rectangle.
  Rect rect(ElementId id) const { return canvas.findElement(id)->computed_rect; }
  // The element's rectangle relative to the container's top-left corner.
  Rect local(ElementId id, ElementId container) const {
    const Rect r = rect(id);
    const Rect c = rect(container);
    return Rect{r.left - c.left, r.top - c.top, r.right - c.left, r.bottom - c.top};
  }

  UiCanvas canvas;
  StackLayouts stacks;
};

// Each edge gets half a unit of slack, to absorb rounding from free space divided into uneven
// shares.
void expectNear(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.left, want.left, 0.5);
  EXPECT_NEAR(got.top, want.top, 0.5);
  EXPECT_NEAR(got.right, want.right, 0.5);
  EXPECT_NEAR(got.bottom, want.bottom, 0.5);
}

// Defaults are stretch, start, no gap and no padding. Flow, line_gap, columns, cell_size and the
// fit flags keep StackLayout's own defaults.
StackLayout stack(StackDirection direction, StackAlign align = StackAlign::stretch,
                  StackJustify justify = StackJustify::start, double gap = 0, Insets padding = {}) {
  StackLayout layout;
  layout.direction = direction;
  layout.align = align;
  layout.justify = justify;
  layout.gap = gap;
  layout.padding = padding;
  return layout;
}

// A container of the given size at (10, 20) under a root, its items, and where they must land.
struct Case {
  const char* name;
  StackLayout layout;
  Vec2 container;
  std::vector<StackItem> items;
  // One expected rectangle per item, in item order, relative to the container's top-left corner.
  std::vector<Rect> want;
};

// Each case gets a fresh Scene, so no settings or kept state carry over between cases. The root
// fills the viewport, the container sits at (10, 20) with the case's size, and its children are
// created in item order.
void checkPlacements(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    const ElementId root = s.add(0, Rect::fromSize(0, 0, 1000, 1000));
    const ElementId box = s.container(root, Rect::fromSize(10, 20, c.container.x, c.container.y), c.layout);
    std::vector<ElementId> children;
    for (const StackItem& item : c.items) children.push_back(s.child(box, item));
    s.layout();
    // ASSERT rather than EXPECT, so a malformed table stops before want is indexed out of range.
    ASSERT_EQ(children.size(), c.want.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      SCOPED_TRACE(i);
      expectNear(s.local(children[i], box), c.want[i]);
    }
  }
}

constexpr auto kRow = StackDirection::row;
constexpr auto kColumn = StackDirection::column;

// Rectangles worked out by hand from the CSS flexbox rules (flex-shrink: 0, min-width: 0 and
// align-content: flex-start, which is what this layout implements), relative to the container.
TEST(StackLayouts, FlexboxCases) {
  // h20 is a 50 x 20 fixed tile. Under justify center with a gap of 10, two of them span 110 of
  // the 300, which leaves 190 free. The first therefore starts at 95 and the second at 155.
  const StackItem h20 = fixed(50, 20);
  // Worked grow numbers from the max-violator case: 300 split three ways gives 100 each. The first
  // passes its max of 50, so it is frozen there, and the remaining 250 is shared again as 125 and
  // 125, putting the edges at 50 and 175. With weight 0.5 and base 50, the lone item takes half of
  // the 250 free, reaching 175.
  const Case cases[] = {
      {"row, gap and padding, stretch fills the inner height",
       stack(kRow, StackAlign::stretch, StackJustify::start, 10, Insets::all(5)),
       {300, 100},
       {fixedWidth(50), fixedWidth(50), fixedWidth(50)},
       {{5, 5, 55, 95}, {65, 5, 115, 95}, {125, 5, 175, 95}}},
      {"stretch leaves a fixed cross size alone", stack(kRow), {300, 100}, {h20}, {{0, 0, 50, 20}}},
      {"stretch stops at the cross max",
       stack(kRow),
       {300, 100},
       {grown(fixedWidth(40), 0, {}, {kInf, 60})},
       {{0, 0, 40, 60}}},
      {"column, align center",
       stack(kColumn, StackAlign::center),
       {300, 100},
       {fixed(100, 20), fixed(50, 30)},
       {{100, 0, 200, 20}, {125, 20, 175, 50}}},
      {"row, align end", stack(kRow, StackAlign::end), {300, 100}, {fixed(40, 30)}, {{0, 70, 40, 100}}},
      {"justify center",
       stack(kRow, StackAlign::start, StackJustify::center, 10),
       {300, 100},
       {h20, h20},
       {{95, 0, 145, 20}, {155, 0, 205, 20}}},
      {"justify end",
       stack(kRow, StackAlign::start, StackJustify::end, 10),
       {300, 100},
       {h20, h20},
       {{190, 0, 240, 20}, {250, 0, 300, 20}}},
      {"space-between",
       stack(kRow, StackAlign::start, StackJustify::space_between, 10),
       {300, 100},
       {h20, h20, h20},
       {{0, 0, 50, 20}, {125, 0, 175, 20}, {250, 0, 300, 20}}},
      {"space-between with one item is start",
       stack(kRow, StackAlign::start, StackJustify::space_between),
       {300, 100},
       {h20},
       {{0, 0, 50, 20}}},
      {"space-between when overflowing is start",
       stack(kRow, StackAlign::start, StackJustify::space_between),
       {300, 100},
       {fixed(200, 20), fixed(200, 20)},
       {{0, 0, 200, 20}, {200, 0, 400, 20}}},
      {"center overflows both ends",
       stack(kRow, StackAlign::start, StackJustify::center),
       {300, 100},
       {fixed(400, 20)},
       {{-50, 0, 350, 20}}},
      {"grow weights share the free space 1:2",
       stack(kRow),
       {300, 100},
       {grown(fixed(0, 10), 1), grown(fixed(0, 10), 2)},
       {{0, 0, 100, 10}, {100, 0, 300, 10}}},
      {"grow after a fixed sibling and gap",
       stack(kRow, StackAlign::stretch, StackJustify::start, 20),
       {300, 100},
       {fixed(80, 10), grown(fixed(0, 10), 1)},
       {{0, 0, 80, 10}, {100, 0, 300, 10}}},
      {"max violator frozen, the rest shared again",
       stack(kRow),
       {300, 100},
       {grown(fixed(0, 10), 1, {}, {50, kInf}), grown(fixed(0, 10), 1), grown(fixed(0, 10), 1)},
       {{0, 0, 50, 10}, {50, 0, 175, 10}, {175, 0, 300, 10}}},
      {"min violator frozen, the rest shared again",
       stack(kRow),
       {300, 100},
       {grown(fixed(0, 10), 1, {150, 0}), grown(fixed(0, 10), 1), grown(fixed(0, 10), 1)},
       {{0, 0, 150, 10}, {150, 0, 225, 10}, {225, 0, 300, 10}}},
      {"weights below 1 take that share of the free space",
       stack(kRow),
       {300, 100},
       {grown(fixed(50, 10), 0.5)},
       {{0, 0, 175, 10}}},
      {"a base above its max is inflexible",
       stack(kRow),
       {300, 100},
       {grown(fixed(100, 10), 1, {}, {60, kInf}), grown(fixed(0, 10), 1)},
       {{0, 0, 60, 10}, {60, 0, 300, 10}}},
      {"no shrinking: items overflow the end",
       stack(kRow),
       {300, 100},
       {fixed(150, 10), fixed(150, 10), fixed(150, 10)},
       {{0, 0, 150, 10}, {150, 0, 300, 10}, {300, 0, 450, 10}}},
      {"column grows on y and stretches on x",
       stack(kColumn),
       {100, 300},
       {grown(fixed(0, 0), 1), grown(StackItem{}, 1), grown(fixed(0, 0), 1)},
       {{0, 0, 0, 100}, {0, 100, 100, 200}, {0, 200, 0, 300}}},
      // Margins: the outer box is the item plus its margins; gaps lie between outer boxes.
      {"margins push the item in and its sibling along, gap between outer boxes",
       stack(kRow, StackAlign::start, StackJustify::start, 10),
       {300, 100},
       {margined(h20, Insets{5, 3, 7, 2}), h20},
       {{5, 3, 55, 23}, {72, 0, 122, 20}}},
      {"stretch fills the line less the cross margins",
       stack(kRow),
       {300, 100},
       {margined(fixedWidth(50), Insets::all(10))},
       {{10, 10, 60, 90}}},
      {"stretch of a column less the margins, clamped by the cross max",
       stack(kColumn),
       {100, 300},
       {margined(grown(fixedHeight(20), 0, {}, {70, kInf}), Insets{20, 0, 0, 0}),
        margined(fixedHeight(20), Insets{20, 0, 30, 0})},
       {{20, 0, 90, 20}, {20, 20, 70, 40}}},
      {"growth shares what the outer boxes leave",
       stack(kRow),
       {300, 100},
       {margined(grown(fixed(0, 10), 1), Insets{20, 0, 10, 0}), grown(fixed(0, 10), 1)},
       {{20, 0, 155, 10}, {165, 0, 300, 10}}},
      {"a max violator frozen with its margins counted",
       stack(kRow),
       {300, 100},
       {margined(grown(fixed(0, 10), 1, {}, {50, kInf}), Insets{10, 0, 10, 0}), grown(fixed(0, 10), 1)},
       {{10, 0, 60, 10}, {70, 0, 300, 10}}},
      {"justify end and align center place the outer box",
       stack(kRow, StackAlign::center, StackJustify::end),
       {300, 100},
       {margined(fixed(40, 20), Insets{0, 10, 20, 0})},
       {{240, 45, 280, 65}}},
      {"align end keeps the bottom margin",
       stack(kRow, StackAlign::end),
       {300, 100},
       {margined(fixed(40, 20), Insets{0, 0, 0, 15})},
       {{0, 65, 40, 85}}},
      {"column space-between over outer boxes",
       stack(kColumn, StackAlign::start, StackJustify::space_between),
       {100, 300},
       {margined(fixed(50, 40), Insets{5, 10, 0, 10}), margined(fixed(50, 40), Insets{5, 10, 0, 10})},
       {{5, 10, 55, 50}, {5, 250, 55, 290}}},
      {"justify center with margins and padding",
       stack(kRow, StackAlign::start, StackJustify::center, 0, Insets::all(10)),
       {300, 100},
       {margined(fixed(100, 20), Insets{30, 5, 10, 0})},
       {{110, 15, 210, 35}}},
      {"margins overflow as sizes do",
       stack(kRow),
       {300, 100},
       {margined(fixed(200, 10), Insets{0, 0, 50, 0}), fixed(100, 10)},
       {{0, 0, 200, 10}, {250, 0, 350, 10}}},
  };
  checkPlacements(cases);
}

TEST(StackLayouts, WrapAndGridCases) {
  // A wrapping row with gap 10 and line gap 5. Two 80-wide tiles take 170 of the 200. A third
  // would end at 260, so it breaks to a new line, which starts at 30 + 5 = 35.
  StackLayout wrap = stack(kRow, StackAlign::stretch, StackJustify::start, 10);
  wrap.flow = StackFlow::wrap;
  wrap.line_gap = 5;
  // Same as wrap but centred: a line holding items 20 and 40 high is 40 high, so the short item
  // sits 10 down.
  StackLayout wrap_center = wrap;
  wrap_center.align = StackAlign::center;
  // A grid of three columns: 320 less two gaps of 10 leaves 300, so each cell is 100 wide. The
  // cell height of 50 plus the line gap of 10 puts the second row at 60.
  StackLayout columns = stack(kRow, StackAlign::stretch, StackJustify::start, 10);
  columns.flow = StackFlow::grid;
  columns.columns = 3;
  columns.line_gap = 10;
  columns.cell_size = Vec2{0, 50};
  // A grid with no column count and 90 x 40 cells. Three cells take 90 + 10 + 90 + 10 + 90 = 290
  // of the 300, and a fourth would not fit, so three go to a row; the expected rows touch at 40
  // and 80.
  StackLayout cells = stack(kRow, StackAlign::stretch, StackJustify::start, 10);
  cells.flow = StackFlow::grid;
  cells.cell_size = Vec2{90, 40};
  // Centred in a 90 x 40 cell, a 50 x 20 item keeps its size and lands at (20, 10).
  StackLayout cells_centered = cells;
  cells_centered.align = StackAlign::center;
  // An 80 x 30 tile used by the wrap cases, so the break points follow from 80 plus the gap.
  const StackItem tile = fixed(80, 30);
  const Case cases[] = {
      {"wrap breaks before the item that would pass the width",
       wrap,
       {200, 200},
       {tile, tile, tile, tile, tile},
       {{0, 0, 80, 30}, {90, 0, 170, 30}, {0, 35, 80, 65}, {90, 35, 170, 65}, {0, 70, 80, 100}}},
      {"an exact fit stays on the line",
       wrap,
       {250, 200},
       {tile, tile, fixed(60, 30)},
       {{0, 0, 80, 30}, {90, 0, 170, 30}, {180, 0, 240, 30}}},
      {"a line is as tall as its tallest item",
       wrap_center,
       {200, 200},
       {fixed(80, 20), fixed(80, 40), tile},
       {{0, 10, 80, 30}, {90, 0, 170, 40}, {0, 45, 80, 75}}},
      {"grid by column count: equal cells fill the width",
       columns,
       {320, 400},
       {StackItem{}, StackItem{}, StackItem{}, StackItem{}},
       {{0, 0, 100, 50}, {110, 0, 210, 50}, {220, 0, 320, 50}, {0, 60, 100, 110}}},
      {"grid by cell size: as many as fit",
       cells,
       {300, 400},
       {StackItem{}, StackItem{}, StackItem{}, StackItem{}, StackItem{}},
       {{0, 0, 90, 40}, {100, 0, 190, 40}, {200, 0, 290, 40}, {0, 40, 90, 80}, {100, 40, 190, 80}}},
      {"grid: aligned items keep their size in the cell",
       cells_centered,
       {300, 400},
       {fixed(50, 20)},
       {{20, 10, 70, 30}}},
      {"wrap breaks on outer boxes",
       wrap,
       {200, 200},
       {margined(tile, Insets{0, 0, 20, 0}), margined(tile, Insets{0, 0, 20, 0}), tile},
       {{0, 0, 80, 30}, {0, 35, 80, 65}, {110, 35, 190, 65}}},
      {"a wrapped line is as tall as its tallest outer box",
       wrap_center,
       {200, 200},
       {margined(fixed(80, 20), Insets{0, 0, 0, 30}), fixed(80, 40), tile},
       {{0, 0, 80, 20}, {90, 5, 170, 45}, {0, 55, 80, 85}}},
      {"grid: a stretched item fills its cell less its margins",
       cells,
       {300, 400},
       {margined(StackItem{}, Insets::all(5)), margined(StackItem{}, Insets{10, 0, 0, 20})},
       {{5, 5, 85, 35}, {110, 0, 190, 20}}},
      {"grid: an aligned item centres its outer box in the cell",
       cells_centered,
       {300, 400},
       {margined(fixed(50, 20), Insets{20, 10, 0, 0})},
       {{30, 15, 80, 35}}},
  };
  checkPlacements(cases);
}

// The inventory: 24 slots, 6 to a row, in a panel that fits them.
TEST(StackLayouts, GridFitsItsContent) {
  Scene s;
  // Six columns with gap and line gap 4 and padding 8, fitting both axes. The panel starts 0 x 0
  // at (100, 100), and the stack gives it its size.
  StackLayout grid = stack(kRow, StackAlign::stretch, StackJustify::start, 4, Insets::all(8));
  grid.flow = StackFlow::grid;
  grid.columns = 6;
  grid.line_gap = 4;
  grid.fit_width = grid.fit_height = true;
  const ElementId panel = s.container(0, Rect::fromSize(100, 100, 0, 0), grid);
  std::vector<ElementId> slots;
  for (int i = 0; i < 24; ++i) slots.push_back(s.child(panel, fixed(64, 64)));
  s.layout();
  // 6 * 64 + 5 * 4 + 16 = 420 wide, 4 * 64 + 3 * 4 + 16 = 284 high.
  expectNear(s.rect(panel), Rect::fromSize(100, 100, 420, 284));
  // slots[7] is row 1, column 1. Each step is 64 plus the gap of 4, which is 68, after the padding
  // of 8.
  expectNear(s.local(slots[7], panel), Rect::fromSize(8 + 68, 8 + 68, 64, 64));
  // slots[23] is the last slot: row 3, column 5.
  expectNear(s.local(slots[23], panel), Rect::fromSize(8 + 5 * 68, 8 + 3 * 68, 64, 64));
}

// A fitting container sums the outer boxes of its items, nested ones included.
TEST(StackLayouts, FitToContentCountsMargins) {
  Scene s;
  StackLayout panel_layout = stack(kColumn, StackAlign::stretch, StackJustify::start, 5);
  panel_layout.fit_width = panel_layout.fit_height = true;
  // The panel starts as a zero-size rectangle at (100, 100). Fitting gives it a width and height
  // while its top-left corner stays put.
  const ElementId panel = s.container(0, Rect{100, 100, 100, 100}, panel_layout);
  const ElementId first = s.child(panel, margined(fixed(50, 20), Insets{5, 10, 15, 0}));
  // The row is a container and also, through setItem, an item of the panel, with a margin of 4 on
  // every side.
  const ElementId row = s.container(panel, {}, stack(kRow));
  ASSERT_TRUE(s.stacks.setItem(row, margined(StackItem{}, Insets::all(4))));
  const ElementId a = s.child(row, margined(fixed(30, 10), Insets{0, 0, 6, 0}));
  const ElementId b = s.child(row, margined(fixed(30, 10), Insets{0, 0, 6, 0}));
  s.layout();
  // Outer boxes: 70 x 30 and (2 * 36 + 8) x (10 + 8); the column is 80 wide, 30 + 5 + 18 high.
  expectNear(s.rect(panel), Rect{100, 100, 180, 153});
  expectNear(s.local(first, panel), Rect{5, 10, 55, 30});
  // The row is stretched to the panel's 80 less its margins, which makes it 72 wide. It starts
  // below the first outer box and the gap: 30 + 5 + 4 = 39.
  expectNear(s.local(row, panel), Rect{4, 39, 76, 49});
  expectNear(s.local(a, row), Rect{0, 0, 30, 10});
  // b starts after a's outer box, which is 30 plus a's right margin of 6.
  expectNear(s.local(b, row), Rect{36, 0, 66, 10});
}

TEST(StackLayouts, FitToContent) {
  Scene s;
  FakeText text;
  // A tooltip anchored at a point grows right and down around its text.
  StackLayout tooltip = stack(kColumn, StackAlign::stretch, StackJustify::start, 0, Insets::all(4));
  tooltip.fit_width = tooltip.fit_height = true;
  // A zero-size tooltip at (300, 200); fitting grows it from there.
  const ElementId tip = s.container(0, Rect{300, 200, 300, 200}, tooltip);
  // Added with s.add, so the label has no StackItem; its size comes from FakeText alone.
  const ElementId tip_label = s.add(tip);
  text.chars[tip_label] = 10;
  // A dialog centred in the viewport, around a title and a row of two buttons.
  StackLayout dialog = stack(kColumn, StackAlign::center, StackJustify::start, 10, Insets::all(20));
  dialog.fit_width = dialog.fit_height = true;
  dialog.fit_origin = Vec2{0.5, 0.5};
  const ElementId box = s.add(0);
  // Centre anchors with zero offsets pin the dialog to the viewport centre at (500, 500).
  s.canvas.findElement(box)->transform = UiTransform2d::init(Anchors::center(), Offsets::zero());
  ASSERT_TRUE(s.stacks.setStack(box, dialog));
  const ElementId title = s.add(box);
  text.chars[title] = 5;
  // The buttons row has no fit flags and an empty rectangle. Its expected 190-wide box comes from
  // its two fixed children and the gap between them.
  const ElementId buttons = s.container(box, {}, stack(kRow, StackAlign::stretch, StackJustify::start, 10));
  const ElementId ok = s.child(buttons, fixed(80, 30));
  const ElementId cancel = s.child(buttons, fixed(100, 30));
  s.layout(text.measurer());

  // Ten characters measure 80 x 16, and padding of 4 on each side adds 8 per axis. The top-left
  // corner stays at (300, 200).
  expectNear(s.rect(tip), Rect{300, 200, 300 + 80 + 8, 200 + 16 + 8});
  expectNear(s.local(tip_label, tip), Rect{4, 4, 84, 20});
  // Buttons row: 80 + 10 + 100 = 190 x 30; dialog: 190 + 40 wide, 16 + 10 + 30 + 40 high.
  expectNear(s.rect(box), Rect{500 - 115, 500 - 48, 500 + 115, 500 + 48});
  // The title is 40 wide, centred in an inner width of 230 - 40 = 190, so it starts at 20 + 75 =
  // 95.
  expectNear(s.local(title, box), Rect{115 - 20, 20, 115 + 20, 36});
  expectNear(s.local(buttons, box), Rect{20, 46, 210, 76});
  expectNear(s.local(cancel, buttons), Rect{90, 0, 190, 30});
  (void)ok;

  // Longer text: the tooltip grows from its corner, the dialog about its centre.
  text.chars[tip_label] = 20;
  text.chars[title] = 40;  // 320 wide
  s.stacks.markDirty();
  s.layout(text.measurer());
  // Twenty characters are 160 wide, so the tooltip reaches 300 + 168. The title's 320 is now the
  // widest child, which makes the dialog 360 wide, 180 each side of centre, while its height stays
  // 96.
  expectNear(s.rect(tip), Rect{300, 200, 300 + 160 + 8, 224});
  expectNear(s.rect(box), Rect{500 - 180, 500 - 48, 500 + 180, 500 + 48});

  // The host moves the dialog: the layout keeps the new place.
  s.canvas.findElement(box)->transform.offsets.left += 30;
  s.canvas.findElement(box)->transform.offsets.right += 30;
  s.layout(text.measurer());
  expectNear(s.rect(box), Rect{530 - 180, 500 - 48, 530 + 180, 500 + 48});
}

TEST(StackLayouts, TextWrapsAtFixedWidthOrMax) {
  Scene s;
  FakeText text;
  // Aligned start, so items keep their own widths rather than stretching to 500.
  const ElementId column = s.container(0, Rect::fromSize(0, 0, 500, 500), stack(kColumn, StackAlign::start));
  const ElementId fixed_width = s.child(column, fixedWidth(100));          // 12 chars per line
  const ElementId capped = s.child(column, grown({}, 0, {}, {64, kInf}));  // 8 per line
  // No fixed size and no max, so the measurer gets no width limit.
  const ElementId free = s.child(column, StackItem{});
  text.chars[fixed_width] = text.chars[capped] = text.chars[free] = 20;
  s.layout(text.measurer());
  // Twenty characters at 12 per line make 2 lines, 32 high. The width stays at the fixed 100
  // although FakeText reports 96.
  expectNear(s.local(fixed_width, column), Rect{0, 0, 100, 32});
  // At 8 per line, 20 characters need 3 lines, 48 high, which runs from 32 to 80.
  expectNear(s.local(capped, column), Rect{0, 32, 64, 80});
  // Unbounded, so the text is 160 x 16 on one line.
  expectNear(s.local(free, column), Rect{0, 80, 160, 96});
}

// A scroll box's content fits its rows: adding rows makes it taller.
TEST(StackLayouts, ContentGrowsWithItsRows) {
  Scene s;
  StackLayout list = stack(kColumn, StackAlign::stretch, StackJustify::start, 2);
  list.fit_height = true;
  // The view is 200 x 100, and the content is placed inside it.
  const ElementId view = s.add(0, Rect::fromSize(0, 0, 200, 100));
  const ElementId content = s.add(view);
  // The anchors span the view's width at its top edge, and the top and bottom offsets of -40 put
  // the content 40 above the view with no height until the stack fits it.
  s.canvas.findElement(content)->transform = UiTransform2d::init(Anchors{0, 0, 1, 0}, Offsets{0, -40, 0, -40});
  ASSERT_TRUE(s.stacks.setStack(content, list));
  for (int i = 0; i < 3; ++i) s.child(content, fixed(0, 30));
  s.layout();
  // Three rows of 30 and two gaps of 2 make 94.
  expectNear(s.rect(content), Rect{0, -40, 200, -40 + 94});
  // Added after a layout; a weight of 0 keeps it at 30, so the height becomes 4 * 30 + 3 * 2 =
  // 126.
  s.child(content, grown(fixed(0, 30), 0));
  s.layout();
  expectNear(s.rect(content), Rect{0, -40, 200, -40 + 126});
}

TEST(StackLayouts, HiddenChildrenTakeNoSpaceAndKeepTheirTransform) {
  Scene s;
  const ElementId row = s.container(0, Rect::fromSize(0, 0, 300, 50), stack(kRow));
  const ElementId a = s.child(row, fixed(50, 50));
  const ElementId hidden = s.child(row, fixed(50, 50));
  const ElementId b = s.child(row, fixed(50, 50));
  // A transform the host owns, different from anything the stack would write, so it can be
  // compared after the layout.
  const UiTransform2d mine = UiTransform2d::init(Anchors::center(), Offsets::fromSize(10, 10));
  s.canvas.findElement(hidden)->transform = mine;
  s.canvas.findElement(hidden)->visible = false;
  s.layout();
  // b lands at 50, right after a, as if the hidden child were absent.
  expectNear(s.local(b, row), Rect{50, 0, 100, 50});
  EXPECT_EQ(s.canvas.findElement(hidden)->transform, mine);
  (void)a;
}

// Nested containers follow their parents in the same apply, and an anchored ancestor moved this
// frame is followed too (not its rectangle from the last pass).
TEST(StackLayouts, NestedContainersFollowTheirAncestorsAtOnce) {
  Scene s;
  const ElementId panel = s.add(0, Rect::fromSize(0, 0, 400, 300));
  const ElementId column = s.add(panel);
  // Stretched into the 400 x 300 panel with insets of 10, the column is 380 x 280 at (10, 10).
  s.canvas.findElement(column)->transform = UiTransform2d::init(Anchors::stretch(), Offsets{10, 10, -10, -10});
  ASSERT_TRUE(s.stacks.setStack(column, stack(kColumn, StackAlign::stretch, StackJustify::start, 10)));
  const ElementId header = s.child(column, fixedHeight(40));
  // The row grows into what is left: 280 - 40 - 10 = 230, running from 60 to 290.
  const ElementId row = s.child(column, grown(fixedHeight(0), 1));
  ASSERT_TRUE(s.stacks.setStack(row, stack(kRow)));
  const ElementId left = s.child(row, grown(fixedWidth(0), 1));
  // The 1:3 split of 380 gives 95 and 285, so the right item begins at 10 + 95 = 105.
  const ElementId right = s.child(row, grown(fixedWidth(0), 3));
  s.layout();
  expectNear(s.rect(row), Rect{10, 60, 390, 290});
  expectNear(s.rect(right), Rect{105, 60, 390, 290});
  // Only the offsets change. No updateLayout runs before the next apply, so the panel's
  // computed_rect still says 400 wide.
  s.canvas.findElement(panel)->transform.offsets.right = 800;  // wider, this frame
  ASSERT_TRUE(s.stacks.apply(s.canvas, {}));
  s.canvas.updateLayout();
  // The column is now 780 wide and splits into 195 and 585, so the right item starts at 205.
  expectNear(s.rect(right), Rect{205, 60, 790, 290});
  (void)header;
  (void)left;
}

// Rotation, scale and pivot stay the host's; anchors and offsets are the layout's.
TEST(StackLayouts, WritesOnlyAnchorsAndOffsets) {
  Scene s;
  const ElementId row = s.container(0, Rect::fromSize(0, 0, 300, 50), stack(kRow));
  const ElementId a = s.child(row, fixed(50, 50));
  UiTransform2d& t = s.canvas.findElement(a)->transform;
  // The anchors, rotation, scale and pivot are set to non-default values, so the layout's writes
  // can be told from what it keeps.
  t.anchors = Anchors::center();
  t.rotation = 0.5;
  t.scale = Vec2{2, 2};
  t.pivot = {0.5, 0.5};
  s.layout();
  const UiTransform2d& after = s.canvas.findElement(a)->transform;
  // The anchors go back to the default, and the offsets put the item at the container's top-left
  // corner, 50 x 50.
  EXPECT_EQ(after.anchors, Anchors{});
  EXPECT_EQ(after.offsets, (Offsets{0, 0, 50, 50}));
  EXPECT_EQ(after.rotation, 0.5);
  EXPECT_EQ(after.scale, (Vec2{2, 2}));
  EXPECT_EQ(after.pivot.x, 0.5);
}

// Rejects NaN and both infinities on any edge.
bool finite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

TEST(StackLayouts, BadSettingsNeverYieldNaN) {
  struct Bad {
    const char* name;
    double value;
  };
  // Each bad value is put into every numeric setting at once, under each of the three flows.
  const Bad cases[] = {{"NaN", kNaN}, {"inf", kInf}, {"-inf", -kInf}, {"negative", -50}, {"huge", 1e300}};
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    for (const StackFlow flow : {StackFlow::line, StackFlow::wrap, StackFlow::grid}) {
      Scene s;
      StackLayout layout = stack(kRow, StackAlign::center, StackJustify::space_between, c.value,
                                 Insets{c.value, c.value, c.value, c.value});
      layout.flow = flow;
      layout.line_gap = c.value;
      layout.cell_size = Vec2{c.value, c.value};
      layout.fit_width = true;
      layout.fit_origin = Vec2{c.value, c.value};
      // The container's own rectangle takes the bad value on its left and bottom edges, so the
      // loop below skips it.
      const ElementId box = s.container(0, Rect{c.value, 0, 100, c.value}, layout);
      StackItem item = grown(fixed(c.value, c.value), c.value, {c.value, c.value}, {c.value, c.value});
      item.margin = Insets{c.value, c.value, c.value, c.value};
      s.child(box, item);
      // An item with nothing set but the bad grow weight, next to a nested container that uses the
      // same bad layout.
      s.child(box, grown(StackItem{}, c.value));
      const ElementId nested = s.child(box, grown(fixedWidth(c.value), 1));
      ASSERT_TRUE(s.stacks.setStack(nested, layout));
      s.child(nested, item);
      // The measurer returns the bad value on both axes. Its context points at c.value, with const
      // cast away to fit the void pointer, and is only read.
      const ContentMeasurer bad{[](void* context, ElementId, double) {
                                  const double v = *static_cast<const double*>(context);
                                  return Vec2{v, v};
                                },
                                const_cast<double*>(&c.value)};
      // Apply still reports success; bad numbers are absorbed rather than refused.
      ASSERT_TRUE(s.stacks.apply(s.canvas, bad));
      for (const auto& e : s.canvas.elements()) {
        if (e.id == box) continue;  // its own anchors and offsets are the host's NaN
        const Offsets& o = e.transform.offsets;
        EXPECT_TRUE(finite(Rect{o.left, o.top, o.right, o.bottom})) << e.id;
      }
    }
  }
}

TEST(StackLayouts, SettingsGrowThroughTheAllocatorAndSurviveRefusal) {
  FailingResource resource;
  Scene s(&resource);
  const ElementId box = s.container(0, Rect::fromSize(0, 0, 100, 100), stack(kRow));
  std::vector<ElementId> children;
  // The table grows from 16 slots, doubling, and is kept at most half full: with the box these
  // are 64 entries, and the 65th needs a larger table.
  for (int i = 0; i < 63; ++i) children.push_back(s.child(box, fixed(10, 10)));
  // From here every allocation fails until allowAll.
  resource.failAlways();
  const ElementId extra = s.add(box);
  const auto refused = s.stacks.setItem(extra, fixed(99, 99));
  resource.allowAll();
  // The refusal leaves no entry for extra and leaves the existing entries intact.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), tarn_ui::Error::out_of_memory);
  EXPECT_EQ(s.stacks.item(extra), nullptr);
  EXPECT_EQ(s.stacks.item(children[62])->size.x, 10);
  ASSERT_TRUE(s.stacks.setItem(extra, fixed(5, 5)));  // grows once memory is back
  EXPECT_EQ(s.stacks.item(children[62])->size.x, 10);
  EXPECT_EQ(s.stacks.item(extra)->size.x, 5);
  // Scratch arrays: a refused first apply writes nothing.
  const UiTransform2d before = s.canvas.findElement(children[5])->transform;
  resource.failAlways();
  const auto applied = s.stacks.apply(s.canvas, {});
  resource.allowAll();
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), tarn_ui::Error::out_of_memory);
  EXPECT_EQ(s.canvas.findElement(children[5])->transform, before);
  s.layout();
  // After the failure a normal layout places child 5 at 5 * 10 = 50.
  expectNear(s.local(children[5], box), Rect{50, 0, 60, 10});
  // Id 0, the parent used for top-level elements throughout this file, is refused with
  // invalid_element.
  EXPECT_EQ(s.stacks.setStack(0, StackLayout{}).error(), tarn_ui::Error::invalid_element);
}

TEST(StackLayouts, TableKeepsEntriesThroughErasure) {
  Scene s;
  // These ids have no canvas elements, yet setItem accepts them. A width equal to the id lets each
  // lookup prove it found its own entry.
  for (ElementId id = 1; id <= 200; ++id) ASSERT_TRUE(s.stacks.setItem(id, fixed(static_cast<double>(id), 0)));
  // Clearing every odd id leaves erased and live entries interleaved through the table.
  for (ElementId id = 1; id <= 200; id += 2) s.stacks.clearItem(id);
  for (ElementId id = 1; id <= 200; ++id) {
    const StackItem* item = s.stacks.item(id);
    if (id % 2 == 1) {
      EXPECT_EQ(item, nullptr) << id;
    } else {
      ASSERT_NE(item, nullptr) << id;
      EXPECT_EQ(item->size.x, static_cast<double>(id));
    }
  }
}

TEST(StackLayouts, SecondIdenticalApplyAllocatesAndWritesNothing) {
  CountingResource resource;
  Scene s(&resource);
  FakeText text;
  StackLayout outer = stack(kColumn, StackAlign::stretch, StackJustify::start, 4);
  const ElementId box = s.container(0, Rect::fromSize(0, 0, 400, 4000), outer);
  for (int i = 0; i < 50; ++i) {
    const ElementId row = s.child(box, fixed(0, 30));
    ASSERT_TRUE(s.stacks.setStack(row, stack(kRow)));
    // Each row holds a label of i characters, 0 to 49, beside a grow filler.
    text.chars[s.child(row, StackItem{})] = i;
    s.child(row, grown(fixed(0, 0), 1));
  }
  // The tracker uses the counting resource too, so its allocations are counted as well.
  LayoutTracker tracker = LayoutTracker::init(&resource);
  // The tracker takes its baseline before the first apply, and the update after the apply takes in
  // what that apply changed.
  ASSERT_TRUE(tracker.update(s.canvas));
  ASSERT_TRUE(s.stacks.apply(s.canvas, text.measurer(), &tracker));
  ASSERT_TRUE(tracker.update(s.canvas));
  EXPECT_GT(s.stacks.lastWritten(), 0u);
  const std::size_t allocations = resource.allocations;
  // The same settings, text and measurer. The measurer has no revision, so it is asked again, yet
  // nothing is written, allocated or recomputed.
  ASSERT_TRUE(s.stacks.apply(s.canvas, text.measurer(), &tracker));
  ASSERT_TRUE(tracker.update(s.canvas));
  EXPECT_EQ(resource.allocations, allocations);
  EXPECT_EQ(s.stacks.lastWritten(), 0u);
  EXPECT_EQ(tracker.lastUpdate().recomputed, 0u);
  EXPECT_FALSE(s.stacks.needsApply(s.canvas));
}

// A placement stands while the container's extents and its children's sizes do: a centred column
// grows wider without writing its children (anchored at its centre, they follow in the anchored
// pass), a taller one places them again. A child moved by hand comes back after markDirty.
TEST(StackLayouts, PlacementsStandWhileTheirSizesDo) {
  Scene s;
  const ElementId row = s.container(0, Rect::fromSize(0, 0, 600, 100), stack(kRow));
  struct Placement {
    StackAlign align;
    StackJustify justify;
  };
  const Placement cases[] = {
      {StackAlign::center, StackJustify::space_between},
      {StackAlign::end, StackJustify::center},
      {StackAlign::start, StackJustify::end},
  };
  std::vector<ElementId> columns;
  std::vector<ElementId> items;
  for (const Placement& c : cases) {
    // Padding is 4 left, 6 top, 8 right and 10 bottom, with a gap of 3 between the 20-high and
    // 10-high children.
    StackLayout layout = stack(kColumn, c.align, c.justify, 3, Insets{4, 6, 8, 10});
    columns.push_back(s.container(row, {}, layout));
    // Each column grows with weight 1 across the 600-wide row, so each is 200 wide and stretched
    // to 100 high.
    ASSERT_TRUE(s.stacks.setItem(columns.back(), grown(fixedWidth(0), 1)));
    items.push_back(s.child(columns.back(), fixed(30, 20)));
    items.push_back(s.child(columns.back(), fixed(50, 10)));
  }
  s.layout();
  // For a 200 x 100 column, inner is 188 and free is 100 - 16 - 30 - 3 = 51. A centred column
  // therefore puts its first child's top at 6 + 25.5.
  const auto expectPlaced = [&] {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(i);
      const Rect c = s.rect(columns[i]);
      const double inner = c.width() - 4 - 8;
      const double free = c.height() - 6 - 10 - 20 - 3 - 10;
      const double top = cases[i].justify == StackJustify::center ? free / 2
                         : cases[i].justify == StackJustify::end  ? free
                                                                  : 0;
      for (std::size_t k = 0; k < 2; ++k) {
        const double w = k == 0 ? 30 : 50;
        const double h = k == 0 ? 20 : 10;
        double x = 4;
        if (cases[i].align == StackAlign::center) x += (inner - w) / 2;
        if (cases[i].align == StackAlign::end) x += inner - w;
        // The top padding plus the justify offset. The second child follows the first's 20 and the
        // gap of 3, and under space-between it also takes all the free space.
        double y = 6 + top + (k == 0 ? 0 : 20 + 3 + (cases[i].justify == StackJustify::space_between ? free : 0));
        expectNear(s.local(items[2 * i + k], columns[i]), Rect{x, y, x + w, y + h});
      }
    }
  };
  expectPlaced();
  // Wider: only the columns move; their children keep their transforms.
  tarn_ui::UiElement& r = *s.canvas.findElement(row);
  // At 900 wide each column becomes 300 wide.
  r.transform.offsets.right = 900;
  s.layout();
  // Three writes: one per column.
  EXPECT_EQ(s.stacks.lastWritten(), std::size(cases));
  expectPlaced();
  // Taller: the columns' main axis changed, so they place their children again: the three columns
  // and the five children whose justified position moved (not the first of space-between).
  r.transform.offsets.bottom = 160;
  s.layout();
  // The three columns plus five children make 8.
  EXPECT_EQ(s.stacks.lastWritten(), 8u);
  expectPlaced();
  // Moved by hand: kept until the host says so.
  s.canvas.findElement(items[0])->transform.offsets.left += 7;
  s.canvas.findElement(items[0])->transform.offsets.right += 7;
  s.layout();
  // The hand move stands, and nothing is written.
  EXPECT_EQ(s.stacks.lastWritten(), 0u);
  s.stacks.markDirty();
  s.layout();
  // After markDirty only item 0 differs from its placement, so exactly one write puts it back.
  EXPECT_EQ(s.stacks.lastWritten(), 1u);
  expectPlaced();
}

// A child's new size moves its later siblings; the tracker is told of exactly those, and the
// incremental update then equals the full pass.
TEST(StackLayouts, ChangesAreMarkedForTheTracker) {
  Scene s;
  FakeText text;
  const ElementId column = s.container(0, Rect::fromSize(0, 0, 300, 1000), stack(kColumn));
  std::vector<ElementId> labels;
  for (int i = 0; i < 10; ++i) {
    labels.push_back(s.child(column, StackItem{}));
    // Each label is 3 characters, 24 x 16, stretched to the column's 300.
    text.chars[labels.back()] = 3;
  }
  LayoutTracker tracker = LayoutTracker::init(std::pmr::new_delete_resource());
  ASSERT_TRUE(s.stacks.apply(s.canvas, text.measurer(), &tracker));
  ASSERT_TRUE(tracker.update(s.canvas));
  text.chars[labels[6]] = 100;  // 800 wide: wraps? no limit, so one line, wider
  s.stacks.markDirty();
  ASSERT_TRUE(s.stacks.needsApply(s.canvas));
  ASSERT_TRUE(s.stacks.apply(s.canvas, text.measurer(), &tracker));
  EXPECT_EQ(s.stacks.lastWritten(), 0u);  // stretched: same rectangles
  // Width fixed at 0 and height at 50. Stretch leaves a fixed cross size alone, so the label's
  // rectangle changes on both axes and labels 7 to 9 move down by 34.
  ASSERT_TRUE(s.stacks.setItem(labels[6], fixed(0, 50)));
  ASSERT_TRUE(s.stacks.apply(s.canvas, text.measurer(), &tracker));
  EXPECT_EQ(s.stacks.lastWritten(), 4u);  // the label and the three below it
  ASSERT_TRUE(tracker.update(s.canvas));
  // Expects the tracker to report zero changes that apply wrote without marking.
  EXPECT_EQ(*tracker.findUnmarkedChange(s.canvas), 0u);
  // Six labels of 16, the 50-high label, then two more of 16: 96 + 50 + 32 = 178.
  EXPECT_NEAR(s.rect(labels[9]).top, 6 * 16 + 50 + 2 * 16, 1e-9);
}

// The painter's measurer lays the label out with its text cache: width of the widest line and
// the lines' height, plus the label's padding; wrapped at the width given only when the look wraps.
TEST(StackLayouts, PainterMeasuresLabels) {
  const tarn_ui::TextMeasurer fixed_advance{
      [](void*, tarn_ui::FontId, double, std::string_view text) { return 10.0 * static_cast<double>(text.size()); },
      [](void*, tarn_ui::FontId, double) { return 20.0; }, nullptr};
  tarn_ui::UiPainter painter = tarn_ui::UiPainter::init(std::pmr::new_delete_resource(), fixed_advance);
  tarn_ui::Look look;
  look.label.text = "Resume";
  // Padding adds 10 to the width and 6 to the height.
  look.label.padding = Offsets{5, 3, 5, 3};
  // The two styles differ only in wrap. Element 1 shows the style's own text, while elements 2 and
  // 3 get text of their own.
  const tarn_ui::StyleId plain = *painter.addStyle(tarn_ui::Style::of(look));
  look.label.wrap = true;
  const tarn_ui::StyleId wrapping = *painter.addStyle(tarn_ui::Style::of(look));
  ASSERT_TRUE(painter.setStyle(1, plain));
  ASSERT_TRUE(painter.setStyle(2, wrapping));
  ASSERT_TRUE(painter.setText(2, "aa bb cc"));
  ASSERT_TRUE(painter.setStyle(3, plain));
  ASSERT_TRUE(painter.setText(3, "aa bb cc"));
  const ContentMeasurer m = painter.contentMeasurer();
  struct Row {
    const char* name;
    ElementId element;
    double max_width;
    Vec2 want;
  };
  // "Resume" is 60 + 10 = 70 wide and 20 + 6 = 26 high. At width 45 the text gets 45 less 10 of
  // padding, 35, which holds one two-letter word, so there are three lines: 20 + 10 = 30 wide and
  // 60 + 6 = 66 high. Unwrapped, 8 characters give 80 + 10 = 90.
  const Row rows[] = {
      {"the style's text on one line", 1, kInf, {70, 26}},
      {"the element's text wrapped at the width less padding", 2, 45, {30, 66}},
      {"a look that does not wrap ignores the width", 3, 45, {90, 26}},
      {"no style: nothing to measure", 4, kInf, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Calls through the function pointer with the measurer's own context, as the stacks would.
    const Vec2 got = m.measure(m.context, r.element, r.max_width);
    EXPECT_DOUBLE_EQ(got.x, r.want.x);
    EXPECT_DOUBLE_EQ(got.y, r.want.y);
  }
}

// A measurer with a revision is asked again only once its revision moves, the host marks the stacks
// dirty, or the tree changes; its earlier answers stand meanwhile.
TEST(StackLayouts, MeasuresStandWhileTheRevisionDoes) {
  Scene s;
  FakeText text;
  const ElementId box = s.container(0, Rect::fromSize(0, 0, 500, 500), stack(kColumn, StackAlign::start));
  const ElementId label = s.add(box);
  const ElementId other = s.add(box);
  text.chars[label] = 4;
  text.chars[other] = 2;
  // Two elements with text, so two calls. other sits below the 16-high label.
  s.layout(text.revisioned());
  EXPECT_EQ(text.calls, 2);
  expectNear(s.local(other, box), Rect{0, 16, 16, 32});
  struct Step {
    const char* name;
    void (*change)(Scene&, FakeText&, ElementId);
    int calls;
    Rect other;
  };
  // When the revision moves, the label drops to 1 character, 8 wide but still 16 high, so other
  // does not move. Once the label is hidden, only other is measured (one call), and other rises to
  // the top.
  const Step steps[] = {
      {"nothing changed", [](Scene&, FakeText&, ElementId) {}, 0, {0, 16, 16, 32}},
      {"the revision moved",
       [](Scene&, FakeText& t, ElementId l) { t.chars[l] = 1, ++t.revision; },
       2,
       {0, 16, 16, 32}},
      {"marked dirty", [](Scene& sc, FakeText&, ElementId) { sc.stacks.markDirty(); }, 2, {0, 16, 16, 32}},
      {"a new element", [](Scene& sc, FakeText&, ElementId) { sc.add(0); }, 2, {0, 16, 16, 32}},
      {"a hidden child",
       [](Scene& sc, FakeText&, ElementId l) { sc.canvas.findElement(l)->visible = false; },
       1,
       {0, 0, 16, 16}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The change is applied before calls is reset, so only the layout's own calls are counted.
    step.change(s, text, label);
    text.calls = 0;
    s.layout(text.revisioned());
    EXPECT_EQ(text.calls, step.calls);
    expectNear(s.local(other, box), step.other);
  }
  // Another measurer (here the same one without a revision) is always asked.
  text.calls = 0;
  s.layout(text.measurer());
  s.layout(text.measurer());
  // The label is still hidden, so each of the two layouts asks once.
  EXPECT_EQ(text.calls, 2);
}

// When the revision moves, only the containers above a label whose size changed are measured
// again: a change must still reach every container above it (here two levels up), and one that
// leaves a container's fit size alone must not disturb the rest.
TEST(StackLayouts, NewTextRefitsEveryContainerAbove) {
  Scene s;
  FakeText text;
  // Every container is aligned start, so no child is stretched and each width comes from the text.
  const ElementId outer = s.container(0, Rect::fromSize(0, 0, 900, 100), stack(kRow, StackAlign::start));
  const ElementId middle = s.container(outer, {}, stack(kRow, StackAlign::start));
  const ElementId inner = s.container(middle, {}, stack(kColumn, StackAlign::start));
  const ElementId label = s.add(inner);
  const ElementId wide = s.add(inner);
  const ElementId after = s.add(outer);
  text.chars[label] = 4;
  text.chars[wide] = 6;
  text.chars[after] = 1;
  s.layout(text.revisioned());
  // The inner column is as wide as its widest label, 6 characters or 48. That width carries up
  // through the middle row, so after starts at 48.
  EXPECT_DOUBLE_EQ(s.local(after, outer).left, 48.0);
  struct Edit {
    const char* name;
    int chars;
    double after_left;  // the sibling of the middle row follows the label's column
    double label_bottom;
  };
  // Ten characters make the label 80 wide and after moves to 80. Back at 4 or at 2 characters, the
  // 48-wide neighbour sets the column, so after stays at 48.
  const Edit edits[] = {
      {"wider than its neighbour: every container above refits", 10, 80.0, 16.0},
      {"narrower again", 4, 48.0, 16.0},
      {"the neighbour keeps the column's width", 2, 48.0, 16.0},
      {"the same text", 2, 48.0, 16.0},
  };
  for (const Edit& c : edits) {
    SCOPED_TRACE(c.name);
    text.chars[label] = c.chars;
    // The revision is bumped on every edit, including the one that repeats the same text.
    ++text.revision;
    s.layout(text.revisioned());
    EXPECT_DOUBLE_EQ(s.local(after, outer).left, c.after_left);
    EXPECT_DOUBLE_EQ(s.local(label, inner).right, 8.0 * c.chars);
    EXPECT_DOUBLE_EQ(s.local(label, inner).bottom, c.label_bottom);
  }
}

// The screen runs the stacks right before its anchored pass; with incremental_layout a still frame
// does not run them at all, and a marked label change does.
TEST(StackLayouts, ScreenRunsThemBeforeTheAnchoredPass) {
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    tarn_ui::UiScreen screen = tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), Rect::fromSize(0, 0, 800, 600));
    screen.settings.incremental_layout = incremental;
    FakeText text;
    screen.setContentMeasurer(text.measurer());
    UiCanvas& canvas = screen.canvas();
    const ElementId root = *canvas.createElement("root");
    // The root stretches over the 800 x 600 screen, and the menu is centred on it at (400, 300)
    // with zero offsets.
    canvas.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    const ElementId menu = *canvas.createChild(root, "menu");
    canvas.findElement(menu)->transform = UiTransform2d::init(Anchors::center(), Offsets::zero());
    StackLayout column = stack(kColumn, StackAlign::stretch, StackJustify::start, 10, Insets::all(20));
    column.fit_width = column.fit_height = true;
    column.fit_origin = Vec2{0.5, 0.5};
    ASSERT_TRUE(screen.setStack(menu, column));
    std::vector<ElementId> buttons;
    for (int i = 0; i < 3; ++i) {
      buttons.push_back(*canvas.createChild(menu, "button"));
      // The labels are 10, 15 and 20 characters: 80, 120 and 160 wide.
      text.chars[buttons.back()] = 10 + 5 * i;
      ASSERT_TRUE(screen.bindButton(buttons.back()));
    }
    screen.layout();
    // The widest label (20 characters, 160) plus padding; three lines of 16, two gaps, padding.
    expectNear(canvas.findElement(menu)->computed_rect, Rect{400 - 100, 300 - 54, 400 + 100, 300 + 54});
    // Button 0 is stretched to the inner 160, centred at 400. Its top is 300 - 54 + 20 = 266.
    expectNear(canvas.findElement(buttons[0])->computed_rect, Rect{320, 266, 480, 282});
    text.calls = 0;
    screen.layout();
    // An incremental still frame asks nothing. A full frame measures all three labels.
    EXPECT_EQ(text.calls, incremental ? 0 : 3);
    // Forty characters are 320 wide. markChanged tells the screen which element changed.
    text.chars[buttons[0]] = 40;
    screen.markChanged(buttons[0]);
    screen.layout();
    // The menu is now 320 + 40 = 360 wide, from 220 to 580. buttons[2] starts at 246 + 20 + 2 *
    // (16 + 10) = 318 and is stretched to 240..560.
    expectNear(canvas.findElement(buttons[2])->computed_rect, Rect{240, 318, 560, 334});
  }
}

// With the painter's measurer, a label given new text refits at the next layout with nothing
// marked (the painter counts its text changes), and incremental frames still equal full ones.
TEST(StackLayouts, PainterTextChangesRefitWithoutMarks) {
  const tarn_ui::TextMeasurer fixed_advance{
      [](void*, tarn_ui::FontId, double, std::string_view text) { return 10.0 * static_cast<double>(text.size()); },
      [](void*, tarn_ui::FontId, double) { return 20.0; }, nullptr};
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    tarn_ui::UiScreen screen = tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), Rect::fromSize(0, 0, 800, 600));
    tarn_ui::UiPainter painter = tarn_ui::UiPainter::init(std::pmr::new_delete_resource(), fixed_advance);
    screen.settings.incremental_layout = incremental;
    screen.setContentMeasurer(painter.contentMeasurer());
    // A style from a default Look. The expected sizes below need no label padding beyond the
    // column's padding of 4.
    const tarn_ui::StyleId plain = *painter.addStyle(tarn_ui::Style::of(tarn_ui::Look{}));
    // A zero-size tip at (100, 100) under the top level, created through the painter so it can
    // carry text.
    const ElementId tip = *painter.createChild(screen, 0, "tip", UiTransform2d::init({}, Offsets{100, 100, 100, 100}));
    StackLayout column = stack(kColumn, StackAlign::start, StackJustify::start, 0, Insets::all(4));
    column.fit_width = column.fit_height = true;
    ASSERT_TRUE(screen.setStack(tip, column));
    const ElementId label = *painter.createChild(screen, tip, "label", UiTransform2d::init({}, {}), plain, "short");
    screen.layout();
    // "short" is 50 wide plus 8 of column padding, 58; its height is 20 + 8 = 28.
    expectNear(screen.canvas().findElement(tip)->computed_rect, Rect{100, 100, 158, 128});
    // The text changes through the painter alone, with no markChanged or markDirty.
    ASSERT_TRUE(painter.setText(label, "a longer text"));
    screen.layout();
    // Thirteen characters make 130 + 8 = 138.
    expectNear(screen.canvas().findElement(tip)->computed_rect, Rect{100, 100, 238, 128});
  }
}

// Under device scaling a wrapping label is measured at the device size the painter draws it at:
// advances that do not scale in proportion (rounded up to whole pixels here) must not make the
// painted label wrap in the box the stack gave it.
TEST(StackLayouts, ScaledLabelsFitTheBoxTheyArePaintedIn) {
  // Each character's advance is half the font size rounded up: 5 at size 10. At the device scale
  // of 1.375 the size is 13.75, which rounds up to 7 instead of 6.875.
  const tarn_ui::TextMeasurer whole_pixels{[](void*, tarn_ui::FontId, double size, std::string_view text) {
                                             return std::ceil(size * 0.5) * static_cast<double>(text.size());
                                           },
                                           [](void*, tarn_ui::FontId, double size) { return size; }, nullptr};
  tarn_ui::UiScreen screen = tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), Rect::fromSize(0, 0, 800, 600));
  tarn_ui::UiPainter painter = tarn_ui::UiPainter::init(std::pmr::new_delete_resource(), whole_pixels);
  screen.settings.incremental_layout = true;
  screen.device.enabled = true;
  screen.device.scaling.reference_size = Vec2{800, 600};
  screen.device.scaling.device_size = Vec2{1100, 825};  // 1.375 device pixels per unit
  screen.setContentMeasurer(painter.contentMeasurer());
  tarn_ui::Look look;
  look.label.font_size = 10;
  look.label.wrap = true;
  look.label.horizontal = tarn_ui::HorizontalAlignment::left;
  const tarn_ui::StyleId wrapping = *painter.addStyle(tarn_ui::Style::of(look));
  const ElementId box = *painter.createChild(screen, 0, "box", UiTransform2d::init({}, Offsets{10, 10, 10, 10}));
  StackLayout column = stack(kColumn, StackAlign::start, StackJustify::start, 0, {});
  column.fit_width = column.fit_height = true;
  ASSERT_TRUE(screen.setStack(box, column));
  // The box scales uniformly to the device.
  screen.canvas().findElement(box)->transform.scale_to_device = tarn_ui::ScaleToDeviceMode::uniform_scale_to_fit;
  // "Quality" is 7 characters, 35 units at the reference size, which is 48.125 device pixels. At
  // the device size its advances add up to 49.
  ASSERT_TRUE(painter.createChild(screen, box, "label", UiTransform2d::init({}, {}), wrapping, "Quality"));
  tarn_ui::DrawQueue queue = tarn_ui::DrawQueue::init(std::pmr::new_delete_resource());
  // Three frames, so the incremental passes after the first are exercised too.
  for (int frame = 0; frame < 3; ++frame) {
    screen.layout();
    ASSERT_TRUE(painter.paintFrame(screen, queue));
  }
  std::size_t lines = 0;
  // Counts text draw commands, one per painted line.
  for (const tarn_ui::DrawCommand& c : queue.commands()) lines += c.primitive_type == tarn_ui::DrawPrimitiveType::text;
  EXPECT_EQ(lines, 1u) << "one line, as measured";
}

// Settings may name an element before it exists; the apply after its creation lays it out, and
// one after a child joins an existing container places the child (the kept lists are not stale).
TEST(StackLayouts, ContainersCreatedOrFilledLaterAreFound) {
  Scene s;
  const ElementId root = s.add(0, Rect::fromSize(0, 0, 400, 400));
  // next_id is the id the canvas will hand out next, so the stack is set for an element that does
  // not exist yet.
  const ElementId next = s.canvas.next_id;
  ASSERT_TRUE(s.stacks.setStack(next, stack(kColumn)));
  // A layout whose settings name a missing element still succeeds.
  s.layout();
  const ElementId box = s.add(root, Rect::fromSize(10, 10, 100, 100));
  ASSERT_EQ(box, next);
  const ElementId a = s.child(box, fixed(20, 20));
  // Two layouts, so kept state exists before b joins.
  s.layout();
  s.layout();
  const ElementId b = s.add(root);  // made elsewhere, then moved into the container
  ASSERT_TRUE(s.stacks.setItem(b, fixed(30, 30)));
  s.layout();
  // The host rewrites parent_id directly, then calls markDirty before the layout that must place b
  // in the box.
  s.canvas.findElement(b)->parent_id = box;
  s.stacks.markDirty();
  s.layout();
  expectNear(s.local(a, box), Rect{0, 0, 20, 20});
  // b is stacked under a, starting at 20.
  expectNear(s.local(b, box), Rect{0, 20, 30, 50});
}

// Parent cycles and containers nested in themselves neither hang nor crash.
// An apply that keeps the last linkage and the measured contents writes what a fresh StackLayouts
// with the same settings writes, whatever the host changed in between: visibility, parents (cycles
// too), new elements, text (with the measurer's revision moved).
TEST(StackLayouts, KeptLinkageMatchesAFreshLayout) {
  // A fixed seed, so every run takes the same random steps.
  std::uint64_t seed = 12345;
  const auto next = [&seed](std::uint64_t n) {
    // A 64-bit linear congruential step. The result is the bits above bit 33, reduced modulo n.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((seed >> 33) % n);
  };
  Scene s;
  FakeText text;
  std::vector<ElementId> ids;
  const auto grow = [&] {
    // The first element and roughly one in eight of the rest are top level; the others go under a
    // random existing element.
    const ElementId parent = ids.empty() || next(8) == 0 ? 0 : ids[next(ids.size())];
    ids.push_back(s.add(parent, Rect::fromSize(next(50), next(50), next(300), next(300))));
    text.chars[ids.back()] = static_cast<int>(next(12));
    if (next(3) == 0) {
      // Random direction, align, justify, gap from 0 to 7 and padding from 0 to 5, then a random
      // flow and a column count from 0 to 2.
      StackLayout layout = stack(next(2) == 0 ? kRow : kColumn, static_cast<StackAlign>(next(4)),
                                 static_cast<StackJustify>(next(4)), next(8), Insets::all(next(6)));
      layout.flow = static_cast<StackFlow>(next(3));
      layout.columns = next(3);
      layout.fit_height = next(4) == 0;
      EXPECT_TRUE(s.stacks.setStack(ids.back(), layout));
    }
    if (next(2) == 0) {
      // Half of the items get a random fixed size and the other half the defaults. The grow weight
      // runs from 0 to 2 and each margin from 0 to 4.
      StackItem item = next(2) == 0 ? fixed(next(80), next(40)) : StackItem{};
      item.grow = next(3);
      item.margin = Insets{double(next(5)), double(next(5)), double(next(5)), double(next(5))};
      EXPECT_TRUE(s.stacks.setItem(ids.back(), item));
    }
  };
  for (int i = 0; i < 60; ++i) grow();
  s.layout(text.revisioned());
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    tarn_ui::UiElement& target = *s.canvas.findElement(ids[next(ids.size())]);
    switch (next(6)) {
      case 0: target.visible = !target.visible; break;
      // Random reparenting, which can make cycles and elements that are their own parent.
      case 1: target.parent_id = ids[next(ids.size())]; break;
      case 2: grow(); break;
      // A text change bumps the revision, so the kept measures may be asked again.
      case 3: text.chars[target.id] = static_cast<int>(next(12)), ++text.revision; break;
      case 4: {
        // The host resizes the nearest element at or above the target that no container places
        // (parents may form cycles: the walk is bounded).
        tarn_ui::UiElement* e = &target;
        // The walk is capped at 64 steps, so a parent cycle cannot loop forever.
        for (int up = 0; e != nullptr && up < 64; ++up) {
          // It stops at an element that is hidden, top level, or under a parent with no stack,
          // because that element's offsets belong to the host.
          if (!e->visible || e->parent_id == 0 || s.stacks.stack(e->parent_id) == nullptr) {
            e->transform.offsets.right += static_cast<double>(next(61)) - 30.0;
            e->transform.offsets.bottom += static_cast<double>(next(61)) - 30.0;
            break;
          }
          e = s.canvas.findElement(e->parent_id);
        }
        break;
      }
      default: break;
    }
    ASSERT_TRUE(s.stacks.apply(s.canvas, text.revisioned()));
    // A snapshot of every transform as the kept-state apply left it.
    std::vector<UiTransform2d> kept;
    for (const auto& e : s.canvas.elements()) kept.push_back(e.transform);
    // A fresh table with the same settings, applied over the same canvas. Its measurer has no
    // revision, so everything is measured anew.
    StackLayouts fresh = StackLayouts::init(std::pmr::new_delete_resource());
    for (const ElementId id : ids) {
      if (const StackLayout* layout = s.stacks.stack(id)) {
        ASSERT_TRUE(fresh.setStack(id, *layout));
      }
      if (const StackItem* item = s.stacks.item(id)) {
        ASSERT_TRUE(fresh.setItem(id, *item));
      }
    }
    ASSERT_TRUE(fresh.apply(s.canvas, text.measurer()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const UiTransform2d& t = s.canvas.elements()[i].transform;
      // memcmp compares bits, so a NaN or signed-zero difference counts as a mismatch, while
      // bit-identical NaNs match.
      EXPECT_EQ(std::memcmp(&t.anchors, &kept[i].anchors, sizeof(Anchors)), 0) << i;
      EXPECT_EQ(std::memcmp(&t.offsets, &kept[i].offsets, sizeof(Offsets)), 0) << i;
    }
  }
}

TEST(StackLayouts, ParentCyclesTerminate) {
  Scene s;
  const ElementId a = s.container(0, Rect::fromSize(0, 0, 100, 100), stack(kRow));
  const ElementId b = s.container(a, {}, stack(kColumn));
  const ElementId c = s.child(b, fixed(10, 10));
  // a and b become each other's parent.
  s.canvas.findElement(a)->parent_id = b;  // a -> b -> a
  s.canvas.findElement(c)->parent_id = c;  // its own parent
  // Apply reports success on the cyclic tree, and the offsets checked below stay finite.
  ASSERT_TRUE(s.stacks.apply(s.canvas, {}));
  s.canvas.updateLayout();
  for (const auto& e : s.canvas.elements()) {
    const Offsets& o = e.transform.offsets;
    EXPECT_TRUE(finite(Rect{o.left, o.top, o.right, o.bottom}));
  }
}

// A leaf its container places after the leaf was laid out as the end of a parent cycle: what lies
// under it is laid out against the rectangle the container gave it, not the one it had before.
TEST(StackLayouts, CycleLeafPlacedLaterLaysOutItsChildren) {
  Scene s;
  // A column aligned start, so the leaf keeps its fixed 50 x 20 instead of stretching.
  const ElementId box = s.container(0, Rect::fromSize(0, 0, 400, 400), stack(kColumn, StackAlign::start));
  // The leaf starts with a 300 x 300 rectangle of its own, but box places it as 50 x 20.
  const ElementId leaf = s.add(box, Rect::fromSize(0, 0, 300, 300));
  ASSERT_TRUE(s.stacks.setItem(leaf, fixed(50, 20)));
  const ElementId inner = s.add(leaf);
  // Stretched over the leaf, with justify end, so the 10-wide item sits at the inner row's right
  // edge.
  s.canvas.findElement(inner)->transform = UiTransform2d::init(Anchors::stretch(), {});
  ASSERT_TRUE(s.stacks.setStack(inner, stack(kRow, StackAlign::start, StackJustify::end)));
  const ElementId item = s.child(inner, fixed(10, 10));
  // box now hangs under leaf, which closes the cycle box -> leaf -> box.
  s.canvas.findElement(box)->parent_id = leaf;  // box -> leaf -> box
  ASSERT_TRUE(s.stacks.apply(s.canvas, {}));
  const tarn_ui::Offsets& o = s.canvas.findElement(item)->transform.offsets;
  EXPECT_DOUBLE_EQ(o.left, 40.0) << "the row is as wide as the leaf's placed box (50), not its own (300)";
  EXPECT_DOUBLE_EQ(o.right, 50.0);
}

}  // namespace
