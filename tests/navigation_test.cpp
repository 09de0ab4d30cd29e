// Focus navigation: directional choice over laid-out candidates, tab order, the direction
// repeater, and the canvas passing navigation events through untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tarn_ui_canvas.hpp>
#include <tarn_ui_navigation.hpp>

namespace {

using tarn_ui::ElementId;
using tarn_ui::FocusCandidate;
using tarn_ui::GamepadAxis;
using tarn_ui::GamepadButton;
using tarn_ui::InputEvent;
using tarn_ui::InputEventType;
using tarn_ui::Key;
using tarn_ui::NavDirection;
using tarn_ui::NavigationOptions;
using tarn_ui::Rect;

// Short names for the four directions keep the case tables below readable.
constexpr NavDirection kLeft = NavDirection::left;
constexpr NavDirection kRight = NavDirection::right;
constexpr NavDirection kUp = NavDirection::up;
constexpr NavDirection kDown = NavDirection::down;
// NaN and infinity are fed in as geometry, time steps, axis values and settings to check that the
// code under test treats them as unusable or as a stated fallback.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Tree index follows the id unless given: id 1 is tree index 0.
FocusCandidate box(ElementId id, double x, double y, double w, double h, ElementId group = 0) {
  // Fields not set below keep their value-initialised defaults, so each test sets tab_index or
  // tree_index itself where it matters.
  FocusCandidate c{};
  c.id = id;
  c.rect = Rect::fromSize(x, y, w, h);
  // Tree index is id minus one, so tree order matches id order and a tie in the tables goes to the
  // lower id.
  c.tree_index = static_cast<std::uint32_t>(id - 1);
  c.group_id = group;
  return c;
}

// 3 x 3 cells of 100 x 40, 10 apart, ids 1..9 row by row:
//   1 2 3
//   4 5 6
//   7 8 9
std::vector<FocusCandidate> grid() {
  std::vector<FocusCandidate> cells;
  for (ElementId id = 1; id <= 9; ++id) {
    const auto i = static_cast<double>(id - 1);
    // Integer division of id - 1 by 3 gives the row, and subtracting three rows from the index
    // leaves the column. For id 6: index 5, row 1, column 2.
    const double col = i - 3.0 * static_cast<double>((id - 1) / 3);
    // Cells are 100 wide on a 110 stride and 40 high on a 50 stride, leaving 10-unit gaps. Id 6
    // lands at x 220, y 50.
    cells.push_back(box(id, col * 110.0, static_cast<double>((id - 1) / 3) * 50.0, 100, 40));
  }
  return cells;
}

// The grid without its last cell: a ragged bottom row 7 8.
std::vector<FocusCandidate> raggedGrid() {
  std::vector<FocusCandidate> cells = grid();
  // grid() pushes ids in order, so pop_back removes id 9 and leaves column three one cell short.
  cells.pop_back();
  return cells;
}

// A centred column of buttons of different widths, and one side button far down on the right.
std::vector<FocusCandidate> column() {
  // Buttons 1 to 3 all centre on x 200 (100..300, 150..250, 50..350). Button 4 spans 450..550 at y
  // 300..340, below and to the right of every other button.
  return {box(1, 100, 0, 200, 40), box(2, 150, 50, 100, 40), box(3, 50, 100, 300, 40), box(4, 450, 300, 100, 40)};
}

// Brick rows, the second shifted by half a button:
//   1   2
//     3   4
std::vector<FocusCandidate> bricks() {
  // Brick 3 spans x 55..155, overlapping brick 1 (0..100) and brick 2 (110..210) by 45 each. Brick
  // 4 spans 165..265, overlapping only brick 2.
  return {box(1, 0, 0, 100, 40), box(2, 110, 0, 100, 40), box(3, 55, 50, 100, 40), box(4, 165, 50, 100, 40)};
}

// A list whose middle row is nudged right by less than half a button.
std::vector<FocusCandidate> staggeredList() {
  // Row 2 spans x 30..130, so its left edge lies inside row 1's span of 0..100 rather than past
  // its right edge of 100.
  return {box(1, 0, 0, 100, 40), box(2, 30, 50, 100, 40), box(3, 0, 100, 100, 40)};
}

// A left panel (group 10) with two items and an inner panel (group 11) below them; a right panel
// (group 20) holding one row of two items.
//   1 (10)           4 (20)  5 (20)
//   2 (10)
//     3 (11)
std::vector<FocusCandidate> panels() {
  // Item 3 spans x 20..100 inside the left panel's column but carries its own group id, so
  // containment in group 10 excludes it.
  return {box(1, 0, 0, 100, 40, 10), box(2, 0, 50, 100, 40, 10), box(3, 20, 100, 80, 40, 11),
          box(4, 200, 0, 100, 40, 20), box(5, 310, 0, 100, 40, 20)};
}

// Linear search by id. It finds the current element inside the same vector instance the case
// searches, so the two always agree.
const FocusCandidate& byId(const std::vector<FocusCandidate>& layout, ElementId id) {
  for (const FocusCandidate& c : layout) {
    if (c.id == id) return c;
  }
  // On a miss the test is marked failed but carries on, and a reference to a function-local static
  // empty candidate is returned. That static outlives the call, so the reference stays valid.
  static const FocusCandidate none{};
  ADD_FAILURE() << "no candidate " << id;
  return none;
}

TEST(FindFocusInDirection, LayoutTable) {
  // The case names show that NavigationOptions takes containment first and wrap second, so {false,
  // true} wraps without containing.
  const NavigationOptions plain{};
  const NavigationOptions wrap{false, true};
  const NavigationOptions contain{true, false};
  const NavigationOptions contain_wrap{true, true};
  struct Case {
    const char* name;
    // A factory rather than a vector, so every case builds its own layout and no case sees
    // another's data.
    std::vector<FocusCandidate> (*layout)();
    ElementId from;
    NavDirection direction;
    NavigationOptions options;
    ElementId expected;
  };
  // An expected id of 0 means no target. Worked wrap case: from cell 3 (x 220..320), nothing lies
  // further right in its row, so wrapping yields the row start, cell 1. From cell 1, cell 2 lies
  // to the right, so wrap never triggers and the answer stays 2.
  const Case cases[] = {
      {"grid: right to the neighbour in the row", grid, 5, kRight, plain, 6},
      {"grid: left", grid, 5, kLeft, plain, 4},
      {"grid: up", grid, 5, kUp, plain, 2},
      {"grid: down", grid, 5, kDown, plain, 8},
      {"grid: the row neighbour beats the nearer diagonal", grid, 1, kRight, plain, 2},
      {"grid: the column neighbour beats the diagonal", grid, 1, kDown, plain, 4},
      {"grid: nothing to the left of the first column", grid, 4, kLeft, plain, 0},
      {"grid: nothing above the first row", grid, 2, kUp, plain, 0},
      {"grid: wrap only when nothing lies in the direction", grid, 1, kRight, wrap, 2},
      {"grid: wrap right goes to the start of the row", grid, 3, kRight, wrap, 1},
      {"grid: wrap left goes to the end of the row", grid, 7, kLeft, wrap, 9},
      {"grid: wrap down goes to the top of the column", grid, 8, kDown, wrap, 2},
      {"grid: wrap up goes to the bottom of the column", grid, 3, kUp, wrap, 9},
      {"ragged grid: down to the nearest cell of the short row", raggedGrid, 6, kDown, plain, 8},
      {"ragged grid: wrap up with an empty column end stays in the column", raggedGrid, 3, kUp, wrap, 6},
      {"column: down to the narrower button", column, 1, kDown, plain, 2},
      {"column: down to the wider button", column, 2, kDown, plain, 3},
      {"column: up from the wide button", column, 3, kUp, plain, 2},
      {"column: the only button to the right is chosen however far down", column, 1, kRight, plain, 4},
      {"column: nothing to the left", column, 2, kLeft, plain, 0},
      {"bricks: right stays in the row", bricks, 1, kRight, plain, 2},
      {"bricks: up from a shifted brick, tie goes to tree order", bricks, 3, kUp, plain, 1},
      {"bricks: up picks the brick overlapping the column band", bricks, 4, kUp, plain, 2},
      {"bricks: down from the second brick, tie goes to tree order", bricks, 2, kDown, plain, 3},
      {"bricks: left in the second row beats the overlapping brick above", bricks, 4, kLeft, plain, 3},
      {"bricks: right from the row's end takes the brick below that sticks out", bricks, 2, kRight, plain, 4},
      {"staggered list: a row nudged right is not to the right", staggeredList, 1, kRight, plain, 0},
      {"staggered list: nor is a row nudged left to the left", staggeredList, 2, kLeft, plain, 0},
      {"staggered list: down to the nudged row", staggeredList, 1, kDown, plain, 2},
      {"staggered list: down past it", staggeredList, 2, kDown, plain, 3},
      {"panels: right leaves the group", panels, 1, kRight, plain, 4},
      {"panels: contained, right stops at the group edge", panels, 1, kRight, contain, 0},
      {"panels: contained, down within the group", panels, 1, kDown, contain, 2},
      {"panels: contained, the inner panel is another group", panels, 2, kDown, contain, 0},
      {"panels: uncontained, down into the inner panel", panels, 2, kDown, plain, 3},
      {"panels: contained in the inner panel, up stops", panels, 3, kUp, contain, 0},
      {"panels: wrap inside the group", panels, 5, kRight, contain_wrap, 4},
      {"panels: wrap across groups reaches the far left", panels, 5, kRight, wrap, 1},
      {"panels: wrap with nobody else in the band", panels, 3, kLeft, contain_wrap, 0},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE attaches the case name to any failure inside the loop body, so a failing row of
    // the table is identifiable.
    SCOPED_TRACE(c.name);
    const std::vector<FocusCandidate> layout = c.layout();
    EXPECT_EQ(tarn_ui::findFocusInDirection(layout, byId(layout, c.from), c.direction, c.options), c.expected);
  }
}

// Equal scores: the lower tree index wins wherever it stands in the span, then the earlier entry.
TEST(FindFocusInDirection, TiesGoToTreeOrder) {
  // The current box spans x 55..155 at y 50..90. The two boxes above overlap it by 45 each, which
  // makes their scores equal.
  const FocusCandidate from = box(1, 55, 50, 100, 40);
  FocusCandidate left = box(2, 0, 0, 100, 40);
  FocusCandidate right = box(3, 110, 0, 100, 40);
  // The later span entry gets the lower tree index, 4 against 7, so tree order rather than span
  // position must decide, giving 3.
  left.tree_index = 7;
  right.tree_index = 4;
  const FocusCandidate later_first[] = {left, right};
  EXPECT_EQ(tarn_ui::findFocusInDirection(later_first, from, kUp), 3u);
  // With both tree indices at 7, the earlier span entry wins. The span now lists right first, so
  // the answer is still 3.
  right.tree_index = 7;
  const FocusCandidate same_index[] = {right, left};
  EXPECT_EQ(tarn_ui::findFocusInDirection(same_index, from, kUp), 3u);
}

TEST(FindFocusInDirection, UnusableCandidatesAreSkipped) {
  const FocusCandidate from = box(1, 0, 0, 100, 40);
  // A twin with the current id sits right next to it and must not be picked.
  FocusCandidate twin = from;  // another entry with the current id, directly right
  twin.rect = Rect::fromSize(110, 0, 100, 40);
  FocusCandidate no_id = box(9, 110, 0, 100, 40);
  // Id 0 is the "no target" value in these tests, so a candidate with it cannot be chosen.
  no_id.id = 0;
  // Aggregate order is id, rect, tree_index. The rect here is written as left, top, right, bottom,
  // matching fromSize(110, 0, 100, 40) apart from the NaN top.
  const FocusCandidate nan_edge{5, Rect{110, kNaN, 210, 40}, 0};
  const FocusCandidate infinite{6, Rect{110, 0, kInf, 40}, 1};
  // The test expects this reversed rectangle to count as spanning 330..430 and to beat far at
  // 600..700.
  const FocusCandidate inverted{7, Rect{430, 40, 330, 0}, 2};  // edges given right to left
  const FocusCandidate far{8, Rect::fromSize(600, 0, 100, 40), 3};
  const FocusCandidate candidates[] = {twin, no_id, nan_edge, infinite, far, inverted};
  // With the twin, the zero id, the NaN edge and the infinite edge all skipped, only far and
  // inverted remain, and the nearer one, 7, is expected.
  EXPECT_EQ(tarn_ui::findFocusInDirection(candidates, from, kRight), 7u);

  FocusCandidate lost = from;
  // A current rectangle with a NaN edge must give no target, even with wrap on.
  lost.rect.left = kNaN;
  EXPECT_EQ(tarn_ui::findFocusInDirection(candidates, lost, kRight, {false, true}), 0u);
  // A value outside the four directions gives no target rather than being mapped onto one.
  EXPECT_EQ(tarn_ui::findFocusInDirection(candidates, from, static_cast<NavDirection>(9)), 0u);
  // An empty span gives no target, whatever the options are.
  EXPECT_EQ(tarn_ui::findFocusInDirection({}, from, kRight, {true, true}), 0u);
}

// Edges of any finite size must not overflow into a wrong choice.
TEST(FindFocusInDirection, HugeCoordinatesStayOrdered) {
  // The current box spans -max..-max/2. Near starts max/2 to its right, while far's right edge is
  // max - (-max) from the current left edge, which would overflow to infinity.
  const double big = std::numeric_limits<double>::max();
  const FocusCandidate from{1, Rect{-big, 0, -big / 2, 10}, 0};
  const FocusCandidate near{2, Rect{0, 0, 10, 10}, 1};
  // Far has tree index 0 and near has 1. If both distances collapsed to infinity, a tie would go
  // to far, so expecting 2 requires a real distance comparison.
  const FocusCandidate far{3, Rect{big / 2, 0, big, 10}, 0};
  const FocusCandidate candidates[] = {far, near};
  EXPECT_EQ(tarn_ui::findFocusInDirection(candidates, from, kRight), 2u);
}

// Tree order 1..6; tab indices  1:0  2:2  3:-1  4:0  5:1  6:2. Tab order: 5, 2, 6, 1, 4.
std::vector<FocusCandidate> tabLayout() {
  std::vector<FocusCandidate> c;
  // Tab indices in tree order. 5 comes first with index 1, then 2 and 6 with index 2 in tree
  // order, then 1 and 4 with index 0, while 3 with -1 is left out.
  const std::int32_t tab[] = {0, 2, -1, 0, 1, 2};
  for (ElementId id = 1; id <= 6; ++id) {
    // Boxes stack down at a 50-unit stride; ids 1 to 3 are group 1 and ids 4 to 6 are group 2.
    c.push_back(box(id, 0, static_cast<double>(id) * 50.0, 100, 40, id <= 3 ? 1 : 2));
    c.back().tab_index = tab[id - 1];
  }
  return c;
}

TEST(FindFocusInTabOrder, OrderTable) {
  // Default options wrap, as the cases show. group_two sets both flags and names group 2 as the
  // container.
  const tarn_ui::TabOptions wrap{};
  const tarn_ui::TabOptions no_wrap{false, false, 0};
  const tarn_ui::TabOptions group_two{true, true, 2};
  struct Case {
    const char* name;
    ElementId from;
    bool backward;
    tarn_ui::TabOptions options;
    ElementId expected;
  };
  // From 0 or the unknown id 99, Tab starts at 5 and Shift+Tab at 4. Element 3, though skipped,
  // still resumes from its tree position: forward to 4, backward to 1. Contained in group 2 the
  // cycle is 5, 6, 4. From 2, which is outside that group, the next in the full order is 6, which
  // is inside it.
  const Case cases[] = {
      {"no focus: Tab starts at the first", 0, false, wrap, 5},
      {"no focus: Shift+Tab starts at the last", 0, true, wrap, 4},
      {"unknown id counts as no focus", 99, false, wrap, 5},
      {"positive indices first, ascending", 5, false, wrap, 2},
      {"equal indices in tree order", 2, false, wrap, 6},
      {"then index 0 in tree order", 6, false, wrap, 1},
      {"index 0 to index 0", 1, false, wrap, 4},
      {"Tab wraps by default", 4, false, wrap, 5},
      {"Shift+Tab wraps by default", 5, true, wrap, 4},
      {"no wrap stops at the end", 4, false, no_wrap, 0},
      {"no wrap stops at the start", 5, true, no_wrap, 0},
      {"backward through equal indices", 6, true, wrap, 2},
      {"backward from index 0 into the positive ones", 1, true, wrap, 6},
      {"a negative index continues from its tree position", 3, false, wrap, 4},
      {"a negative index continues backward from its tree position", 3, true, wrap, 1},
      {"contained: only group 2 (4, 5, 6 in the order 5, 6, 4)", 5, false, group_two, 6},
      {"contained: wraps inside the group", 4, false, group_two, 5},
      {"contained: current outside the group still gives its position", 2, false, group_two, 6},
  };
  // One layout is shared by every case, since findFocusInTabOrder only reads it.
  const std::vector<FocusCandidate> layout = tabLayout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tarn_ui::findFocusInTabOrder(layout, c.from, c.backward, c.options), c.expected);
  }
}

// Tab follows tree_index, not the order of the span, and equal tree indices keep span order.
TEST(FindFocusInTabOrder, TreeIndexNotSpanOrder) {
  // All four boxes overlap, so only tree_index and span position can order them.
  FocusCandidate a = box(1, 0, 0, 10, 10);
  FocusCandidate b = box(2, 0, 0, 10, 10);
  FocusCandidate c = box(3, 0, 0, 10, 10);
  FocusCandidate d = box(4, 0, 0, 10, 10);
  a.tree_index = 2;
  b.tree_index = 0;
  c.tree_index = 1;
  d.tree_index = 1;
  // Worked order: b (tree index 0), then d and c at index 1 in span order (d is listed first),
  // then a (2), then wrap back to b, giving 2, 4, 3, 1, 2.
  const FocusCandidate shuffled[] = {a, d, b, c};
  std::vector<ElementId> order;
  // Starting from 0 means no current focus, so the first call returns the first element in tab
  // order.
  ElementId at = 0;
  // Five steps for four elements, so the last step shows the wrap.
  for (int i = 0; i < 5; ++i) {
    at = tarn_ui::findFocusInTabOrder(shuffled, at, false);
    order.push_back(at);
  }
  EXPECT_EQ(order, (std::vector<ElementId>{2, 4, 3, 1, 2}));
  FocusCandidate only = a;
  only.tab_index = -1;
  // A lone candidate with a negative tab index leaves nothing to focus.
  EXPECT_EQ(tarn_ui::findFocusInTabOrder(std::span<const FocusCandidate>(&only, 1), 0, false), 0u);
  // A lone focusable candidate that is already current wraps back to itself.
  EXPECT_EQ(tarn_ui::findFocusInTabOrder(std::span<const FocusCandidate>(&a, 1), 1, false), 1u);
}

InputEvent keyEvent(InputEventType type, Key key) {
  InputEvent e{};
  e.event_type = type;
  e.key = static_cast<std::uint32_t>(key);
  return e;
}

InputEvent padEvent(InputEventType type, GamepadButton button) {
  InputEvent e{};
  e.event_type = type;
  e.button = static_cast<std::uint32_t>(button);
  return e;
}

InputEvent axisEvent(GamepadAxis axis, double value) {
  InputEvent e{};
  e.event_type = InputEventType::gamepad_axis;
  // Axis events carry the axis id in the button field and the deflection in delta.
  e.button = static_cast<std::uint32_t>(axis);
  e.delta = value;
  return e;
}

// One step of a repeater script: feed an event, or advance the clock when `event` is empty.
struct Step {
  const char* name;
  // No event means this step calls update with dt instead of feed.
  std::optional<InputEvent> event;
  double dt;
  // nullopt means the call must report no move.
  std::optional<NavDirection> expected;
};

Step feed(const char* name, InputEvent e, std::optional<NavDirection> expected = std::nullopt) {
  return Step{name, e, 0.0, expected};
}
Step tick(const char* name, double dt, std::optional<NavDirection> expected = std::nullopt) {
  return Step{name, std::nullopt, dt, expected};
}

void run(tarn_ui::DirectionRepeater& repeater, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Each step makes exactly one call, and its return value is compared with the expected
    // direction.
    const std::optional<NavDirection> got = s.event ? repeater.feed(*s.event) : repeater.update(s.dt);
    EXPECT_EQ(got, s.expected);
  }
}

// Default settings: dead zone 0.5 (lets go at 0.4), delay 0.4 s, 10 repeats per second.
TEST(DirectionRepeater, StickScript) {
  tarn_ui::DirectionRepeater repeater{};
  // Let-go threshold is 0.8 × 0.5 = 0.4, so 0.45 keeps holding and 0.39 lets go. Timing: 0.2 +
  // 0.19 = 0.39 stays under the 0.4 delay, and +0.02 reaches 0.41 and repeats; then every 0.1.
  // After the 5.05 frame, 5.05 − 0.4 = 4.65 leaves 0.05 into an interval, so 0.02 gives nothing
  // and a further 0.04 (0.06 in total) repeats. NaN and infinite steps must not disturb that
  // phase.
  const std::vector<Step> steps = {
      feed("inside the dead zone", axisEvent(GamepadAxis::left_x, 0.3)),
      feed("leaving the dead zone moves at once", axisEvent(GamepadAxis::left_x, 0.6), kRight),
      feed("pushing further is no new move", axisEvent(GamepadAxis::left_x, 1.0)),
      tick("before the delay", 0.2),
      tick("still before the delay", 0.19),
      tick("first repeat after the delay", 0.02, kRight),
      tick("between repeats", 0.05),
      tick("second repeat one interval later", 0.05, kRight),
      feed("easing back into the edge band keeps holding", axisEvent(GamepadAxis::left_x, 0.45)),
      tick("still repeating", 0.1, kRight),
      feed("the right stick is not navigation", axisEvent(GamepadAxis::right_y, 1.0)),
      feed("letting go below 0.8 of the dead zone", axisEvent(GamepadAxis::left_x, 0.39)),
      tick("no repeats once let go", 1.0),
      feed("back into the edge band is not a push", axisEvent(GamepadAxis::left_x, 0.45)),
      feed("the larger axis decides: up", axisEvent(GamepadAxis::left_y, -0.7), kUp),
      feed("turning to the right is a fresh move", axisEvent(GamepadAxis::left_x, 0.9), kRight),
      feed("NaN counts as a centred axis", axisEvent(GamepadAxis::left_y, kNaN)),
      feed("straight through the centre to the left", axisEvent(GamepadAxis::left_x, -0.9), kLeft),
      tick("a long frame gives one repeat", 5.05, kLeft),
      tick("and queues none", 0.0),
      tick("the phase is kept", 0.02),
      tick("NaN step counts as 0", kNaN),
      tick("infinite step counts as 0", kInf),
      tick("next repeat on time", 0.04, kLeft),
      feed("a diagonal on a tie counts as horizontal", axisEvent(GamepadAxis::left_y, 0.9)),
      feed("the horizontal axis let go: the vertical takes over", axisEvent(GamepadAxis::left_x, 0.0), kDown),
      feed("pushing further down is no new move", axisEvent(GamepadAxis::left_y, 0.95)),
  };
  run(repeater, steps);
}

TEST(DirectionRepeater, KeysAndPadScript) {
  tarn_ui::DirectionRepeater repeater{};
  // A second source pressing the same direction counts as a fresh press and restarts the delay:
  // 0.3 gives nothing, and 0.45 in total repeats. Releasing the latest key while an older one is
  // held yields no direction. Disconnecting the pad clears its d-pad and stick, so the stick's
  // next push is fresh.
  const std::vector<Step> steps = {
      feed("arrow key down moves", keyEvent(InputEventType::key_down, Key::right), kRight),
      feed("the host's own key repeat is not a press", keyEvent(InputEventType::key_down, Key::right)),
      tick("repeat after the delay", 0.45, kRight),
      feed("other keys are not navigation", keyEvent(InputEventType::key_down, Key::tab)),
      feed("key up stops", keyEvent(InputEventType::key_up, Key::right)),
      tick("nothing while released", 1.0),
      feed("arrow left", keyEvent(InputEventType::key_down, Key::left), kLeft),
      feed("d-pad left as well is a fresh press",
           padEvent(InputEventType::gamepad_button_down, GamepadButton::dpad_left), kLeft),
      tick("the fresh press restarted the delay", 0.3),
      feed("key up while the d-pad holds on", keyEvent(InputEventType::key_up, Key::left)),
      tick("still repeating for the d-pad", 0.15, kLeft),
      feed("d-pad up", padEvent(InputEventType::gamepad_button_up, GamepadButton::dpad_left)),
      tick("stopped", 1.0),
      feed("down key", keyEvent(InputEventType::key_down, Key::down), kDown),
      feed("up key: the latest press wins", keyEvent(InputEventType::key_down, Key::up), kUp),
      tick("up repeats", 0.45, kUp),
      feed("up released while down is still held", keyEvent(InputEventType::key_up, Key::up)),
      tick("down does not start on its own", 1.0),
      feed("release down", keyEvent(InputEventType::key_up, Key::down)),
      feed("confirm is not a direction", padEvent(InputEventType::gamepad_button_down, GamepadButton::confirm)),
      feed("d-pad down", padEvent(InputEventType::gamepad_button_down, GamepadButton::dpad_down), kDown),
      feed("stick down too", axisEvent(GamepadAxis::left_y, 1.0), kDown),
      feed("the pad goes away", InputEvent{InputEventType::gamepad_disconnected, {}}),
      tick("no repeats from a pad that is gone", 1.0),
      feed("the stick starts from the centre again", axisEvent(GamepadAxis::left_y, 1.0), kDown),
  };
  run(repeater, steps);
}

// Each controller's d-pad and stick are sources of their own (InputEvent::key names the pad).
TEST(DirectionRepeater, EachControllerHoldsItsOwn) {
  const auto dpad = [](std::uint32_t pad, bool down, GamepadButton button) {
    // Here the helpers fill in the pad number, so events differ by controller as well as by
    // control.
    return down ? InputEvent::padDown(pad, button) : InputEvent::padUp(pad, button);
  };
  const auto stickX = [](std::uint32_t pad, double value) {
    return InputEvent::padAxis(pad, GamepadAxis::left_x, value);
  };
  tarn_ui::DirectionRepeater repeater{};
  // Pad 1's small y value of 0.1 must not clear the held x push, and pad 4 releasing something it
  // never pressed must leave pad 3's hold intact.
  std::vector<Step> steps = {
      feed("pad 1 pushes right", stickX(1, 0.9), kRight),
      feed("pad 2's stick at rest", stickX(2, 0.02)),
      tick("pad 1 still repeats", 0.45, kRight),
      feed("pad 2's d-pad right is a fresh press", dpad(2, true, GamepadButton::dpad_right), kRight),
      feed("pad 2 lets go", dpad(2, false, GamepadButton::dpad_right)),
      tick("pad 1's stick still holds", 0.45, kRight),
      feed("pad 2 unplugged", InputEvent::padDisconnected(2)),
      tick("pad 1's stick still holds after that", 0.1, kRight),
      feed("pad 1's other axis moves a little", InputEvent::padAxis(1, GamepadAxis::left_y, 0.1)),
      tick("its stick still points right", 0.1, kRight),
      feed("pad 3 holds the d-pad down", dpad(3, true, GamepadButton::dpad_down), kDown),
      feed("pad 1 unplugged", InputEvent::padDisconnected(1)),
      tick("pad 3 repeats", 0.45, kDown),
      feed("pad 4 releases a d-pad it never pressed", dpad(4, false, GamepadButton::dpad_down)),
      tick("pad 3 still repeats", 0.1, kDown),
      feed("pad 3 lets go", dpad(3, false, GamepadButton::dpad_down)),
      tick("nothing holds", 1.0),
      feed("pad 1's stick starts centred again", InputEvent::padAxis(1, GamepadAxis::left_y, -0.9), kUp),
      feed("pad 1 lets go", InputEvent::padAxis(1, GamepadAxis::left_y, 0.0)),
  };
  // As many pads as there are slots hold a direction; one more is ignored until a slot lets go.
  for (std::uint32_t pad = 10; pad < 10 + tarn_ui::DirectionRepeater::kPads; ++pad) {
    steps.push_back(feed("one more pad holds up", dpad(pad, true, GamepadButton::dpad_up), kUp));
  }
  // With every slot taken, a press from an unseen pad is ignored.
  steps.push_back(feed("every slot holds: ignored", dpad(99, true, GamepadButton::dpad_left)));
  steps.push_back(feed("the first of them lets go", dpad(10, false, GamepadButton::dpad_up)));
  // Pad 10's release freed a slot, so the same press from pad 99 now moves.
  steps.push_back(feed("now the press is taken", dpad(99, true, GamepadButton::dpad_left), kLeft));
  run(repeater, steps);
}

TEST(DirectionRepeater, Settings) {
  struct Case {
    const char* name;
    tarn_ui::RepeatSettings settings;
    std::vector<Step> steps;
  };
  const InputEvent right = keyEvent(InputEventType::key_down, Key::right);
  // RepeatSettings order here is dead zone, repeat delay, repeats per second. For the NaN delay,
  // the delay counts as 0: the first update at dt 0 repeats, 0.05 is short of the 0.1 interval,
  // and 0.06 more (0.11 in total) repeats.
  const std::vector<Case> cases = {
      {"rate 0: only the press moves", {0.5, 0.4, 0.0}, {feed("press", right, kRight), tick("held", 10.0)}},
      {"NaN rate: only the press moves", {0.5, 0.4, kNaN}, {feed("press", right, kRight), tick("held", 10.0)}},
      {"NaN delay counts as 0",
       {0.5, kNaN, 10.0},
       {feed("press", right, kRight), tick("first update", 0.0, kRight), tick("then the rate", 0.05),
        tick("interval", 0.06, kRight)}},
      {"infinite delay never repeats", {0.5, kInf, 10.0}, {feed("press", right, kRight), tick("held", 1e9)}},
      {"infinite rate repeats every update",
       {0.5, 0.0, kInf},
       {feed("press", right, kRight), tick("one", 0.0, kRight), tick("two", 0.0, kRight)}},
      {"dead zone 0: any push counts",
       {0.0, 0.4, 10.0},
       {feed("tiny push", axisEvent(GamepadAxis::left_x, -0.01), kLeft),
        feed("centred again", axisEvent(GamepadAxis::left_x, 0.0)), tick("released", 1.0)}},
      {"negative dead zone counts as 0",
       {-1.0, 0.4, 10.0},
       {feed("centred is at rest", axisEvent(GamepadAxis::left_x, 0.0)),
        feed("tiny push", axisEvent(GamepadAxis::left_y, 0.01), kDown)}},
      {"NaN dead zone takes the default",
       {kNaN, 0.4, 10.0},
       {feed("below 0.5", axisEvent(GamepadAxis::left_x, 0.45)),
        feed("above", axisEvent(GamepadAxis::left_x, 0.55), kRight)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repeater per case, so no held state carries over from the previous script.
    tarn_ui::DirectionRepeater repeater{};
    // Settings are set before any input, since the scripts expect them from the first event.
    repeater.settings = c.settings;
    run(repeater, c.steps);
  }
}

TEST(DirectionRepeater, ResetReleasesEverythingButKeepsSettings) {
  tarn_ui::DirectionRepeater repeater{};
  // A changed delay that reset must keep.
  repeater.settings.repeat_delay = 0.1;
  // pressKey and setStick are the direct entry points beneath feed, and each returns the direction
  // of a fresh press.
  ASSERT_EQ(repeater.pressKey(kUp), kUp);
  ASSERT_EQ(repeater.setStick(0.0, 1.0), kDown);
  repeater.reset();
  // After reset nothing is held, so even a long update gives no repeat.
  EXPECT_EQ(repeater.update(1.0), std::nullopt);
  EXPECT_EQ(repeater.settings.repeat_delay, 0.1);
  // Nothing is held any more: the same key and stick are fresh presses.
  EXPECT_EQ(repeater.pressKey(kUp), kUp);
  EXPECT_EQ(repeater.setStick(0.0, 1.0), kDown);
  // Out-of-range directions are refused, not shifted into the bit masks.
  EXPECT_EQ(repeater.pressPad(static_cast<NavDirection>(200)), std::nullopt);
  repeater.releaseKey(static_cast<NavDirection>(200));
  // The refused release leaves the direction from the last setStick in place.
  EXPECT_EQ(repeater.active_direction, kDown);
}

// Navigation events reach the canvas in the same stream as pointer events and must leave hover,
// press and every element state as they were.
TEST(UiCanvas, NavigationEventsChangeNothing) {
  // A 400 × 300 canvas with two children, each made interactable, so both can take hover and
  // press.
  tarn_ui::UiCanvas canvas = tarn_ui::UiCanvas::init(tarn_ui::Allocator{}, Rect::fromSize(0, 0, 400, 300));
  const auto a = canvas.createChild(0, "a");
  const auto b = canvas.createChild(0, "b");
  ASSERT_TRUE(a && b);
  for (const auto& [id, offsets] :
       {std::pair{*a, tarn_ui::Offsets{0, 0, 100, 40}}, std::pair{*b, tarn_ui::Offsets{200, 0, 300, 40}}}) {
    tarn_ui::UiElement* e = canvas.findElement(id);
    e->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(), offsets);
    e->interactable = true;
  }
  // Layout runs before any input, so hit testing uses the new rectangles.
  canvas.updateLayout();
  // Pressing at (50, 20) and then moving to (250, 20) leaves a hover and a press for the
  // navigation events to disturb.
  ASSERT_TRUE(canvas.handleInput(InputEvent{InputEventType::mouse_move, {50, 20}}));
  ASSERT_TRUE(canvas.handleInput(InputEvent{InputEventType::mouse_down, {50, 20}}));
  ASSERT_TRUE(canvas.handleInput(InputEvent{InputEventType::mouse_move, {250, 20}}));
  // These values are captured once; every navigation event below is compared against them.
  const auto state_a = canvas.findElement(*a)->state;
  const auto state_b = canvas.findElement(*b)->state;
  const ElementId hovered = canvas.hovered_id;
  const ElementId pressed = canvas.pressed_id;

  // Touch-move and touch-up are in this list too, so the test expects the canvas to ignore them
  // the same way.
  const InputEventType types[] = {InputEventType::touch_move,          InputEventType::touch_up,
                                  InputEventType::gamepad_button_down, InputEventType::gamepad_button_up,
                                  InputEventType::gamepad_axis,        InputEventType::gamepad_connected,
                                  InputEventType::gamepad_disconnected};
  // Over the first child, over the second, the far corner and NaN, so neither hit testing nor a
  // bad position may change state.
  const tarn_ui::Vec2 positions[] = {{50, 20}, {250, 20}, {390, 290}, {kNaN, kNaN}};
  for (const InputEventType type : types) {
    for (const tarn_ui::Vec2 position : positions) {
      SCOPED_TRACE(std::to_string(static_cast<int>(type)) + " at " + std::to_string(position.x));
      // Every field filled, the way a pointer event would fill them.
      const InputEvent e{type, position, 1, static_cast<std::uint32_t>(Key::enter), 1.0, 1};
      // False means the canvas did not take the event, unlike the mouse events above, which all
      // returned true.
      EXPECT_FALSE(canvas.handleInput(e));
      EXPECT_EQ(canvas.hovered_id, hovered);
      EXPECT_EQ(canvas.pressed_id, pressed);
      EXPECT_EQ(canvas.findElement(*a)->state, state_a);
      EXPECT_EQ(canvas.findElement(*b)->state, state_b);
    }
  }
}

}  // namespace
