// Motion of the scroll widgets over time: scroll box release, coasting, constraint and snapping;
// scroll bar gestures, handle geometry and auto-fade; the box-to-bar mapping. Sequences are tables
// of steps (press, move, release, update) with the expected state and hook counts after each step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tarn_ui_scroll.hpp>

namespace {

using tarn_ui::ElementId;
using tarn_ui::Orientation;
using tarn_ui::Rect;
using tarn_ui::ScrollBar;
using tarn_ui::ScrollBarVisibility;
using tarn_ui::ScrollBox;
using tarn_ui::SnapMode;
using tarn_ui::Vec2;

// Invalid inputs: NaN and infinity, in double for pointers and offsets and in float for time
// steps, values and settings.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
// Different ids for the box and the bar, so a hook that reports the wrong widget's id fails
// saw_id.
constexpr ElementId kBoxId = 7;
constexpr ElementId kBarId = 9;

// Hooks carry no context, so the recorders are file-level. Each hook also checks that the widget
// had already stored what the hook receives, and that it passed the interactable's element id.
struct HookLog {
  int changing = 0;
  int changed = 0;
  // Starts true and is only ever combined with and; one bad report keeps it false for the rest of
  // the case.
  bool saw_stored = true;
  bool saw_id = true;
};

// Reset at the start of each case, so counts are totals since the case began.
HookLog g_log;
// Points at the box under test during a case; when null, any hook call leaves saw_stored false.
const ScrollBox* g_box = nullptr;
const ScrollBar* g_bar = nullptr;

bool sameOffset(Vec2 a, Vec2 b) {
  // NaN compares unequal to itself, so two NaNs count as the same offset here.
  const auto same = [](double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); };
  return same(a.x, b.x) && same(a.y, b.y);
}

// Each hook checks that the box had already stored the offset it reports before calling out.
void noteOffset(ElementId id, Vec2 offset) {
  g_log.saw_id = g_log.saw_id && id == kBoxId;
  g_log.saw_stored = g_log.saw_stored && g_box != nullptr && sameOffset(g_box->scroll_offset, offset);
}
// Counted for the interim reports: each drag move and each coasting frame that does not end the
// coast.
void onOffsetChanging(ElementId id, Vec2 offset) {
  ++g_log.changing;
  noteOffset(id, offset);
}
// Counted for commits: a release at rest, the end of a coast, an update clamp, setScrollOffset.
void onOffsetChanged(ElementId id, Vec2 offset) {
  ++g_log.changed;
  noteOffset(id, offset);
}

void noteValue(ElementId id, float value) {
  g_log.saw_id = g_log.saw_id && id == kBarId;
  g_log.saw_stored = g_log.saw_stored && g_bar != nullptr &&
                     (g_bar->value == value || (std::isnan(g_bar->value) && std::isnan(value)));
}
void onValueChanging(ElementId id, float value) {
  ++g_log.changing;
  noteValue(id, value);
}
void onValueChanged(ElementId id, float value) {
  ++g_log.changed;
  noteValue(id, value);
}

// An infinite expectation needs exact equality: EXPECT_NEAR would compute infinity minus infinity,
// a NaN, and fail.
void expectNearOrNaN(double actual, double expected, double tolerance) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_NEAR(actual, expected, tolerance);
  }
}

// ---------------------------------------------------------------------------------------------
// ScrollBox sequences

enum class Op : std::uint8_t { press, move, release, update, resize_content };

// x, y: the pointer (press, move, release) or the new content size (resize_content); dt for update.
// The expectations hold after the step; hook counts are totals since the sequence started; result
// is checked for press and release only.
struct BoxStep {
  // Which call the step makes; update uses dt, resize_content uses x and y.
  Op op;
  double x;
  double y;
  float dt;
  // The expected scroll offset after the step, within 1e-4 per axis.
  Vec2 offset;
  // Expected drag state, also checked against is_active and the interactable's is_pressed.
  bool dragging;
  bool coasting;
  int changing;
  int changed;
  // Only press and release return a value; other steps leave it unchecked.
  bool result = true;
};

// A 100 x 100 view on 300 x 500 content: the offset's range is -200..0 by -400..0.
ScrollBox makeBox() {
  // Scrolling range is view minus content up to 0: -200..0 across and -400..0 down.
  ScrollBox box = ScrollBox::init(kBoxId);
  box.view_size = Vec2{100.0, 100.0};
  box.content_size = Vec2{300.0, 500.0};
  box.on_scroll_offset_changing = onOffsetChanging;
  box.on_scroll_offset_changed = onOffsetChanged;
  return box;
}

struct BoxCase {
  const char* name;
  // Runs before the hook counts are reset, so anything the setup triggers is not counted.
  void (*setup)(ScrollBox&);
  std::vector<BoxStep> steps;
};

void runBoxCase(const BoxCase& c) {
  SCOPED_TRACE(c.name);
  ScrollBox box = makeBox();
  c.setup(box);
  g_log = HookLog{};
  g_box = &box;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const BoxStep& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // Steps that return nothing keep true, which is never compared.
    bool result = true;
    switch (s.op) {
      case Op::press: result = box.handlePressed(Vec2{s.x, s.y}); break;
      case Op::move: box.inputPositionUpdate(Vec2{s.x, s.y}); break;
      case Op::release: result = box.handleReleased(Vec2{s.x, s.y}); break;
      case Op::update: box.update(s.dt); break;
      // Changes the content size without any call, as a host would between frames.
      case Op::resize_content: box.content_size = Vec2{s.x, s.y}; break;
    }
    if (s.op == Op::press || s.op == Op::release) {
      EXPECT_EQ(result, s.result);
    }
    expectNearOrNaN(box.scroll_offset.x, s.offset.x, 1e-4);
    expectNearOrNaN(box.scroll_offset.y, s.offset.y, 1e-4);
    EXPECT_EQ(box.is_dragging, s.dragging);
    // While dragging, the box counts as active.
    EXPECT_EQ(box.is_active, s.dragging);
    // A release that reaches the box also clears the interactable's pressed flag.
    EXPECT_EQ(box.interactable.is_pressed, s.dragging);  // the release reached the interactable
    EXPECT_EQ(box.momentum_is_active, s.coasting);
    EXPECT_EQ(g_log.changing, s.changing);
    EXPECT_EQ(g_log.changed, s.changed);
  }
  EXPECT_TRUE(g_log.saw_stored);
  EXPECT_TRUE(g_log.saw_id);
  // Cleared so no later hook call compares against a box that no longer exists.
  g_box = nullptr;
}

void noSetup(ScrollBox&) {}

TEST(ScrollBox, ReleaseConstraintAndRestSequences) {
  // A drag sets the offset to the pointer's travel since the press, with one changing call per
  // move; a release at rest clamps into the range and commits once. So -500, 60 springs back to
  // -200, 0, a 50 x 80 content leaves only 0, a zero view gives -300..0 across, and content shrunk
  // to 200 x 100 clamps -150, -300 to -100, 0 on the next update only. A NaN x turns into the
  // range's upper end, 0, at the release.
  const BoxCase cases[] = {
      {"a release without momentum rests at once and commits once",
       noSetup,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -30, -40, 0, {-30, -40}, true, false, 1, 0},
        {Op::release, -30, -40, 0, {-30, -40}, false, false, 1, 1},
        {Op::update, 0, 0, 0.1f, {-30, -40}, false, false, 1, 1}}},
      {"a click without movement still commits",
       noSetup,
       {{Op::press, 5, 5, 0, {0, 0}, true, false, 0, 0}, {Op::release, 5, 5, 0, {0, 0}, false, false, 0, 1}}},
      {"the offset is unbounded during a drag, even across frames, and springs back on release",
       noSetup,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -500, 60, 0, {-500, 60}, true, false, 1, 0},
        {Op::update, 0, 0, 0.5f, {-500, 60}, true, false, 1, 0},
        {Op::release, -500, 60, 0, {-200, 0}, false, false, 1, 1}}},
      {"an unconstrained box keeps an overscrolled offset",
       [](ScrollBox& b) { b.is_scrolling_constrained = false; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 50, -900, 0, {50, -900}, true, false, 1, 0},
        {Op::release, 50, -900, 0, {50, -900}, false, false, 1, 1},
        {Op::update, 0, 0, 1.0f, {50, -900}, false, false, 1, 1}}},
      {"content smaller than the view rests at the view's top-left",
       [](ScrollBox& b) {
         // 50 x 80 content fits the 100 x 100 view, so the range is 0..0 on both axes.
         b.content_size = Vec2{50.0, 80.0};
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -30, 30, 0, {-30, 30}, true, false, 1, 0},
        {Op::release, -30, 30, 0, {0, 0}, false, false, 1, 1}}},
      {"a zero-size view scrolls the whole content",
       [](ScrollBox& b) { b.view_size = Vec2{}; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -400, -10, 0, {-400, -10}, true, false, 1, 0},
        {Op::release, -400, -10, 0, {-300, -10}, false, false, 1, 1}}},
      {"content that shrinks at rest is clamped by the next update, once",
       noSetup,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -150, -300, 0, {-150, -300}, true, false, 1, 0},
        {Op::release, -150, -300, 0, {-150, -300}, false, false, 1, 1},
        {Op::resize_content, 200, 100, 0, {-150, -300}, false, false, 1, 1},
        {Op::update, 0, 0, 0.016f, {-100, 0}, false, false, 1, 2},
        {Op::update, 0, 0, 0.016f, {-100, 0}, false, false, 1, 2}}},
      {"a release without a drag returns false and commits nothing",
       noSetup,
       {{Op::release, 0, 0, 0, {0, 0}, false, false, 0, 0, false},
        {Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::release, 0, 0, 0, {0, 0}, false, false, 0, 1},
        {Op::release, 0, 0, 0, {0, 0}, false, false, 0, 1, false}}},
      {"a NaN pointer poisons the drag but the constraint restores a number on release",
       noSetup,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, kNaN, -20, 0, {kNaN, -20}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {0, -20}, false, false, 1, 1}}},
      {"an infinite pointer is clamped to the range's end and does not coast",
       [](ScrollBox& b) { b.momentum_duration = 0.5f; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -kInf, 0, 0, {-kInf, 0}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-200, 0}, false, false, 1, 1}}},
  };
  // Each case builds its own box, so no state passes between cases.
  for (const BoxCase& c : cases) runBoxCase(c);
}

// A host that never sets view_size and content_size (both (0, 0)) only presses and drags: those
// axes must not spring back to 0 on every release and every update. Sizes set on an axis, even a
// view with no content, bound it again.
TEST(ScrollBox, UnsetSizesLeaveTheirAxisUnconstrained) {
  // Both sizes zero on an axis leave that axis with no bounds.
  const auto unset = [](ScrollBox& b) {
    b.view_size = Vec2{};
    b.content_size = Vec2{};
  };
  // As unset, plus a half-second coast.
  const auto unset_coasting = [](ScrollBox& b) {
    b.view_size = Vec2{};
    b.content_size = Vec2{};
    b.momentum_duration = 0.5f;
  };
  // An axis is free only when view and content are both zero: then releases and updates never pull
  // it back, and a +10, -10 flick coasts its full 156.25 to 166.25, -166.25. A set view with zero
  // content gives 0..0, and content set later is clamped into on the next update. A NaN on a free
  // axis stays NaN and, being no change, triggers no commit from the other axis's updates.
  const BoxCase cases[] = {
      {"unset sizes: a drag, its release and later updates keep the offset",
       unset,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -40, 40, 0, {-40, 40}, true, false, 1, 0},
        {Op::release, -40, 40, 0, {-40, 40}, false, false, 1, 1},
        {Op::update, 0, 0, 0.1f, {-40, 40}, false, false, 1, 1},
        {Op::update, 0, 0, 0.1f, {-40, 40}, false, false, 1, 1}}},
      {"unset sizes: a flick coasts its full distance past both ends",
       unset_coasting,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 10, -10, 0, {10, -10}, true, false, 1, 0},
        {Op::release, 10, -10, 0, {10, -10}, false, true, 1, 0},
        {Op::update, 0, 0, 0.25f, {127.1875, -127.1875}, false, true, 2, 0},
        {Op::update, 0, 0, 0.25f, {166.25, -166.25}, false, false, 2, 1},
        {Op::update, 0, 0, 0.25f, {166.25, -166.25}, false, false, 2, 1}}},
      {"set sizes: the same flick stops at the end of the range",
       [](ScrollBox& b) { b.momentum_duration = 0.5f; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 10, -10, 0, {10, -10}, true, false, 1, 0},
        {Op::release, 10, -10, 0, {10, -10}, false, true, 1, 0},
        {Op::update, 0, 0, 0.25f, {0, -127.1875}, false, true, 2, 0},
        {Op::update, 0, 0, 0.25f, {0, -166.25}, false, false, 2, 1}}},
      {"unset sizes, then content set: the next update clamps into the new range",
       unset,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -500, 60, 0, {-500, 60}, true, false, 1, 0},
        {Op::release, -500, 60, 0, {-500, 60}, false, false, 1, 1},
        {Op::resize_content, 300, 500, 0, {-500, 60}, false, false, 1, 1},
        {Op::update, 0, 0, 0.016f, {-300, 0}, false, false, 1, 2}}},
      {"only the axis whose sizes are unset is free",
       [](ScrollBox& b) {
         // x keeps zero sizes and stays free; y keeps the -400..0 range, so the 30 on y springs
         // back to 0.
         b.view_size = Vec2{0.0, 100.0};
         b.content_size = Vec2{0.0, 500.0};
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 30, 30, 0, {30, 30}, true, false, 1, 0},
        {Op::release, 30, 30, 0, {30, 0}, false, false, 1, 1}}},
      {"a view with no content pins its axis to zero",
       [](ScrollBox& b) { b.content_size = Vec2{}; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -40, 40, 0, {-40, 40}, true, false, 1, 0},
        {Op::release, -40, 40, 0, {0, 0}, false, false, 1, 1}}},
      {"a NaN on the free axis is no change for the constrained axis's updates",
       [](ScrollBox& b) {
         // x is free, so the NaN moved there by the pointer is kept.
         b.view_size = Vec2{0.0, 100.0};
         b.content_size = Vec2{0.0, 500.0};
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, kNaN, -20, 0, {kNaN, -20}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {kNaN, -20}, false, false, 1, 1},
        {Op::update, 0, 0, 0.1f, {kNaN, -20}, false, false, 1, 1},
        {Op::update, 0, 0, 0.1f, {kNaN, -20}, false, false, 1, 1}}},
      {"unset sizes keep a NaN pointer's offset NaN on release",
       unset,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, kNaN, -20, 0, {kNaN, -20}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {kNaN, -20}, false, false, 1, 1},
        {Op::update, 0, 0, 0.1f, {kNaN, -20}, false, false, 1, 1}}},
  };
  for (const BoxCase& c : cases) runBoxCase(c);

  // setScrollOffset stores what it is given on a free axis, and still clamps a sized one.
  ScrollBox box = ScrollBox::init(kBoxId);
  // Both axes are unset, so the offset is stored unclamped.
  box.setScrollOffset(Vec2{-70.0, 25.0});
  EXPECT_EQ(box.scroll_offset, (Vec2{-70.0, 25.0}));
  // x is now sized with a -50..0 range, so -70 clamps to -50 while y is still free.
  box.view_size = Vec2{100.0, 0.0};
  box.content_size = Vec2{150.0, 0.0};
  box.setScrollOffset(Vec2{-70.0, 25.0});
  EXPECT_EQ(box.scroll_offset, (Vec2{-50.0, 25.0}));
  // The range and the bar mapping of an unset axis stay as before: 0 .. 0, value 0.
  EXPECT_EQ(box.minScrollOffset(), (Vec2{-50.0, 0.0}));
  EXPECT_EQ(box.scrollBarValue(Orientation::vertical), 0.0f);
  // The vertical mapping writes y and keeps x at -50.
  EXPECT_EQ(box.scrollOffsetForBarValue(Orientation::vertical, 0.5f), (Vec2{-50.0, 0.0}));
}

// A flick of -10 px in the last update is -10 / 0.016 = -625 px/s; over 0.5 s decaying linearly it
// travels 625 * 0.5 / 2 = 156.25 px. After 0.25 s it has travelled 625 * (0.25 - 0.0625) = 117.1875.
TEST(ScrollBox, CoastingSequences) {
  const auto half_second = [](ScrollBox& b) { b.momentum_duration = 0.5f; };
  // A -10 flick starts at 625 px/s and coasts 156.25 px in 0.5 s, ending at -166.25. A 0.1-second
  // step into the end stops at -200 at once. A flick back from 50 passes -67.1875 to -106.25; from
  // 200 it is clamped at 0 and then coasts the remaining 156.25 - 117.1875 = 39.0625. Stillness of
  // 0.18 s before the release cancels the flick; 0.09 s and 0.11 s do not. A new press stops a
  // coast with no commit, and a disabled axis or an infinite duration does not coast.
  const BoxCase cases[] = {
      {"a flick coasts with linearly decaying speed and commits when it stops",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::release, -10, 0, 0, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, 0.25f, {-127.1875, 0}, false, true, 2, 0},
        {Op::update, 0, 0, 0.25f, {-166.25, 0}, false, false, 2, 1},
        {Op::update, 0, 0, 0.25f, {-166.25, 0}, false, false, 2, 1}}},
      {"NaN, zero and negative steps change nothing; an infinite step finishes the coasting",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::release, -10, 0, 0, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, kNaNf, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, 0.0f, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, -1.0f, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, kInff, {-166.25, 0}, false, false, 1, 1}}},
      {"coasting into the end of the range stops there at once",
       [](ScrollBox& b) { b.momentum_duration = 1.0f; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -150, 0, 0, {-150, 0}, true, false, 1, 0},
        {Op::release, -150, 0, 0, {-150, 0}, false, true, 1, 0},
        {Op::update, 0, 0, 0.1f, {-200, 0}, false, false, 1, 1}}},
      {"a flick back into range from an overscroll keeps coasting",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, 60, 0, {0, 60}, true, false, 1, 0},
        {Op::move, 0, 50, 0, {0, 50}, true, false, 2, 0},
        {Op::release, 0, 50, 0, {0, 50}, false, true, 2, 0},
        // Raw 50 - 117.1875 lies inside the range, so the y axis is not stopped by the clamp.
        {Op::update, 0, 0, 0.25f, {0, -67.1875}, false, true, 3, 0},
        {Op::update, 0, 0, 0.25f, {0, -106.25}, false, false, 3, 1}}},
      {"a flick inward from far past the start keeps coasting after the clamp",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, 210, 0, {0, 210}, true, false, 1, 0},
        {Op::move, 0, 200, 0, {0, 200}, true, false, 2, 0},
        {Op::release, 0, 200, 0, {0, 200}, false, true, 2, 0},
        // Raw 200 - 117.1875 is still past the start: clamped to 0, but moving inward it goes on.
        {Op::update, 0, 0, 0.25f, {0, 0}, false, true, 3, 0},
        {Op::update, 0, 0, 0.25f, {0, -39.0625}, false, false, 3, 1}}},
      {"a NaN offset held still still cancels the flick",
       [](ScrollBox& b) {
         b.momentum_duration = 0.5f;
         b.is_scrolling_constrained = false;
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, kNaN, -10, 0, {kNaN, -10}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {kNaN, -10}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {kNaN, -10}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {kNaN, -10}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {kNaN, -10}, false, false, 1, 1}}},
      {"holding still before the release cancels the flick",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {-10, 0}, true, false, 1, 0},
        {Op::release, -10, 0, 0, {-10, 0}, false, false, 1, 1}}},
      {"a brief pause shorter than the hold limit keeps the flick",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.03f, {-10, 0}, true, false, 1, 0},
        {Op::release, -10, 0, 0, {-10, 0}, false, true, 1, 0}}},
      {"moving again restarts the stillness clock",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {-10, 0}, true, false, 1, 0},
        {Op::update, 0, 0, 0.06f, {-10, 0}, true, false, 1, 0},
        {Op::move, -20, 0, 0, {-20, 0}, true, false, 2, 0},
        {Op::update, 0, 0, 0.06f, {-20, 0}, true, false, 2, 0},
        {Op::update, 0, 0, 0.05f, {-20, 0}, true, false, 2, 0},
        {Op::release, -20, 0, 0, {-20, 0}, false, true, 2, 0}}},
      {"a press stops the coasting where it is, silently",
       half_second,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::release, -10, 0, 0, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, 0.25f, {-127.1875, 0}, false, true, 2, 0},
        {Op::press, 0, 0, 0, {-127.1875, 0}, true, false, 2, 0},
        {Op::update, 0, 0, 0.25f, {-127.1875, 0}, true, false, 2, 0},
        {Op::release, 0, 0, 0, {-127.1875, 0}, false, false, 2, 1}}},
      {"a disabled axis does not coast",
       [](ScrollBox& b) {
         b.momentum_duration = 0.5f;
         b.is_vertical_scrolling_enabled = false;
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, -10, 0, {0, 0}, true, false, 1, 0},
        {Op::release, 0, -10, 0, {0, 0}, false, false, 1, 1}}},
      {"an infinite duration does not coast",
       [](ScrollBox& b) { b.momentum_duration = kInff; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::release, -10, 0, 0, {-10, 0}, false, false, 1, 1}}},
  };
  // Each case runs on a fresh box with its own hook counts.
  for (const BoxCase& c : cases) runBoxCase(c);
}

TEST(ScrollBox, CoastingDistanceDoesNotDependOnFrameSteps) {
  // Uneven time steps, with 0.5 s, 0.3 s and 0.07 s not dividing the duration into equal parts.
  const float steps[] = {0.5f, 0.1f, 0.01f, 0.3f, 0.07f};
  for (const float dt : steps) {
    SCOPED_TRACE(dt);
    ScrollBox box = makeBox();
    box.momentum_duration = 0.5f;
    g_log = HookLog{};
    g_box = &box;
    ASSERT_TRUE(box.handlePressed(Vec2{0.0, 0.0}));
    box.inputPositionUpdate(Vec2{-4.0, -8.0});
    ASSERT_TRUE(box.handleReleased(Vec2{-4.0, -8.0}));
    int frames = 0;
    // The cap stops the loop if the coast never ends.
    while (box.momentum_is_active && frames < 1000) {
      box.update(dt);
      ++frames;
    }
    // Coasting distance is the flick's speed, travel over kDragUpdateSeconds, times half the
    // 0.5-second duration; with the 0.016 s in the figures above this is 15.625 times the last
    // move.
    const double flick = 0.5 / 2.0 / static_cast<double>(ScrollBox::kDragUpdateSeconds);
    EXPECT_NEAR(box.scroll_offset.x, -4.0 - 4.0 * flick, 1e-6);
    EXPECT_NEAR(box.scroll_offset.y, -8.0 - 8.0 * flick, 1e-6);
    // Float time steps may need one frame more than 0.5 / dt to add up to the duration.
    EXPECT_GE(frames, static_cast<int>(std::ceil(0.5 / static_cast<double>(dt) - 1e-3)));
    EXPECT_LE(frames, static_cast<int>(std::ceil(0.5 / static_cast<double>(dt))) + 1);
    // One changing call per frame except the last, which commits instead.
    EXPECT_EQ(g_log.changing, 1 + frames - 1);
    EXPECT_EQ(g_log.changed, 1);
    EXPECT_TRUE(g_log.saw_stored);
  }
  g_box = nullptr;
}

// momentum_duration is a public setting: clearing it mid-flight must end the coasting, not divide
// by zero.
TEST(ScrollBox, CoastingEndsWhenTheDurationIsCleared) {
  // Zero, negative, NaN and infinite durations each must end a coast already in flight.
  const float durations[] = {0.0f, -1.0f, kNaNf, kInff};
  for (const float duration : durations) {
    SCOPED_TRACE(duration);
    ScrollBox box = makeBox();
    box.momentum_duration = 0.5f;
    g_log = HookLog{};
    g_box = &box;
    ASSERT_TRUE(box.handlePressed(Vec2{0.0, 0.0}));
    box.inputPositionUpdate(Vec2{-10.0, 0.0});
    ASSERT_TRUE(box.handleReleased(Vec2{-10.0, 0.0}));
    // A quarter second into the coast the offset is -127.1875, as traced in the coasting cases.
    box.update(0.25f);
    ASSERT_TRUE(box.momentum_is_active);
    box.momentum_duration = duration;
    box.update(0.25f);
    // The coast ends where it stands, without the second quarter second of travel.
    EXPECT_FALSE(box.momentum_is_active);
    EXPECT_NEAR(box.scroll_offset.x, -127.1875, 1e-4);
    EXPECT_EQ(g_log.changed, 1);
  }
  g_box = nullptr;
}

TEST(ScrollBox, SnappingWhenMotionEnds) {
  // Snap positions one row of 120 pixels apart, including 0.
  static const Vec2 kRows[] = {{0.0, 0.0}, {0.0, -120.0}, {0.0, -240.0}};
  // A NaN position first, then one real position.
  static const Vec2 kWithNaN[] = {{kNaN, kNaN}, {0.0, -120.0}};
  // Nearer to the second by y alone, to the first when x counted as well.
  static const Vec2 kAxisTrap[] = {{-100.0, -50.0}, {0.0, -150.0}};
  // Every 50 pixels on both axes.
  const auto grid50 = [](ScrollBox& b) {
    b.snap_mode = SnapMode::grid;
    b.snap_grid = Vec2{50.0, 50.0};
  };
  // to_element snaps among kRows.
  const auto rows = [](ScrollBox& b) {
    b.snap_mode = SnapMode::to_element;
    b.snap_positions = kRows;
  };
  // Snapping applies after a release or at the end of a coast. The grid takes each enabled axis to
  // its nearest multiple: -74, -76 gives -50, -100, and ties go away from zero, so -75, -25 gives
  // -100, -50. A 50 grid leaves -127.1875 alone during the coast and snaps -166.25 to -150 at its
  // end. to_element picks the nearest listed position: -170 goes to -120, and the tie at -180, 60
  // from both -120 and -240, goes to the earlier one.
  const BoxCase cases[] = {
      {"grid snaps each axis to the nearest multiple",
       grid50,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -74, -76, 0, {-74, -76}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-50, -100}, false, false, 1, 1}}},
      {"grid ties round away from zero",
       grid50,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -75, -25, 0, {-75, -25}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-100, -50}, false, false, 1, 1}}},
      {"a grid point beyond the range is clamped back into it",
       [](ScrollBox& b) {
         // -190 lies nearest the multiple -225, outside the -200..0 range, so the snap is clamped
         // to -200.
         b.snap_mode = SnapMode::grid;
         b.snap_grid = Vec2{75.0, 75.0};
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -190, 0, 0, {-190, 0}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-200, 0}, false, false, 1, 1}}},
      {"grid snapping leaves a disabled axis alone",
       [](ScrollBox& b) {
         // x stays at -33 during the whole drag and is neither moved nor snapped.
         b.snap_mode = SnapMode::grid;
         b.snap_grid = Vec2{50.0, 50.0};
         b.is_horizontal_scrolling_enabled = false;
         b.scroll_offset = Vec2{-33.0, 0.0};
       },
       {{Op::press, 0, 0, 0, {-33, 0}, true, false, 0, 0},
        {Op::move, 0, -74, 0, {-33, -74}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-33, -50}, false, false, 1, 1}}},
      {"a zero, negative or NaN grid cell leaves its axis alone",
       [](ScrollBox& b) {
         // A zero cell on x and a NaN cell on y: neither axis snaps, so -33, -47 is kept.
         b.snap_mode = SnapMode::grid;
         b.snap_grid = Vec2{0.0, kNaN};
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -33, -47, 0, {-33, -47}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-33, -47}, false, false, 1, 1}}},
      {"grid snapping waits for the coasting to end",
       [](ScrollBox& b) {
         // A grid snap and a coast on the same box: the snap waits for the coast to end.
         b.snap_mode = SnapMode::grid;
         b.snap_grid = Vec2{50.0, 50.0};
         b.momentum_duration = 0.5f;
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -10, 0, 0, {-10, 0}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-10, 0}, false, true, 1, 0},
        {Op::update, 0, 0, 0.25f, {-127.1875, 0}, false, true, 2, 0},
        {Op::update, 0, 0, 0.25f, {-150, 0}, false, false, 2, 1}}},
      {"to_element snaps to the nearest position",
       rows,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, -170, 0, {0, -170}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {0, -120}, false, false, 1, 1}}},
      {"to_element ties go to the earlier position",
       rows,
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, -180, 0, {0, -180}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {0, -120}, false, false, 1, 1}}},
      {"a NaN snap position is never the nearest",
       [](ScrollBox& b) {
         // The NaN position is skipped; -10 goes to -120, the only real position.
         b.snap_mode = SnapMode::to_element;
         b.snap_positions = kWithNaN;
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, -10, 0, {0, -10}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {0, -120}, false, false, 1, 1}}},
      {"an empty list of positions does not snap",
       [](ScrollBox& b) { b.snap_mode = SnapMode::to_element; },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, -13, -17, 0, {-13, -17}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {-13, -17}, false, false, 1, 1}}},
      {"to_element measures and moves only the enabled axes",
       [](ScrollBox& b) {
         // Only y counts: from -60 the expected -50 is 10 away, while the other position's y of
         // -150 is 90 away.
         b.snap_mode = SnapMode::to_element;
         b.snap_positions = kAxisTrap;
         b.is_horizontal_scrolling_enabled = false;
       },
       {{Op::press, 0, 0, 0, {0, 0}, true, false, 0, 0},
        {Op::move, 0, -60, 0, {0, -60}, true, false, 1, 0},
        {Op::release, 0, 0, 0, {0, -50}, false, false, 1, 1}}},
  };
  // Same runner as the other sequences: each case builds its own box.
  for (const BoxCase& c : cases) runBoxCase(c);
}

TEST(ScrollBox, SetScrollOffsetClampsStopsCoastingAndCommitsOnlyChanges) {
  ScrollBox box = makeBox();
  box.momentum_duration = 0.5f;
  g_log = HookLog{};
  g_box = &box;
  ASSERT_TRUE(box.handlePressed(Vec2{0.0, 0.0}));
  box.inputPositionUpdate(Vec2{-10.0, 0.0});
  ASSERT_TRUE(box.handleReleased(Vec2{-10.0, 0.0}));
  ASSERT_TRUE(box.momentum_is_active);

  // Stops the coast and clamps -1000, 20 to -200, 0, committing once.
  box.setScrollOffset(Vec2{-1000.0, 20.0});
  EXPECT_FALSE(box.momentum_is_active);
  EXPECT_EQ(box.scroll_offset, (Vec2{-200.0, 0.0}));
  EXPECT_EQ(g_log.changed, 1);
  // An update after setScrollOffset has no coast to advance.
  box.update(0.25f);  // no coasting left to advance
  EXPECT_EQ(box.scroll_offset, (Vec2{-200.0, 0.0}));

  // -300 clamps to -200, the offset already stored, so nothing changes and nothing commits.
  box.setScrollOffset(Vec2{-300.0, 0.0});  // clamps to the stored offset: no change, no call
  EXPECT_EQ(g_log.changed, 1);
  // NaN on both axes clamps to 0, the range's upper end, and commits because that is a change.
  box.setScrollOffset(Vec2{kNaN, kNaN});  // NaN clamps to the range's upper end
  EXPECT_EQ(box.scroll_offset, (Vec2{0.0, 0.0}));
  EXPECT_EQ(g_log.changed, 2);
  EXPECT_TRUE(g_log.saw_stored);
  g_box = nullptr;
}

TEST(ScrollBox, ScrollBarVisibility) {
  struct Case {
    const char* name;
    ScrollBarVisibility visibility;
    Vec2 view;
    Vec2 content;
    bool horizontal;
    bool vertical;
  };
  // auto_hide shows a bar when content exceeds the view on its axis; 300 > 100 shows the
  // horizontal bar, a zero view shows any content, and a NaN size never counts as larger. always
  // and never ignore the sizes.
  const Case cases[] = {
      {"auto_hide shows only the overflowing axis",
       ScrollBarVisibility::auto_hide,
       {100, 100},
       {300, 100},
       true,
       false},
      {"auto_hide hides content that fits", ScrollBarVisibility::auto_hide, {100, 100}, {50, 99}, false, false},
      {"auto_hide with a zero-size view shows any content",
       ScrollBarVisibility::auto_hide,
       {0, 0},
       {1, 0},
       true,
       false},
      {"auto_hide with NaN sizes hides", ScrollBarVisibility::auto_hide, {kNaN, 100}, {300, kNaN}, false, false},
      {"always shows without overflow", ScrollBarVisibility::always, {100, 100}, {10, 10}, true, true},
      {"never hides with overflow", ScrollBarVisibility::never, {100, 100}, {300, 300}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollBox box = ScrollBox::init(1);
    box.h_scroll_bar_visibility = c.visibility;
    box.v_scroll_bar_visibility = c.visibility;
    box.view_size = c.view;
    box.content_size = c.content;
    EXPECT_EQ(box.isScrollBarVisible(Orientation::horizontal), c.horizontal);
    EXPECT_EQ(box.isScrollBarVisible(Orientation::vertical), c.vertical);
  }
  // Each axis follows its own visibility setting.
  ScrollBox mixed = ScrollBox::init(1);
  mixed.h_scroll_bar_visibility = ScrollBarVisibility::never;
  mixed.v_scroll_bar_visibility = ScrollBarVisibility::always;
  EXPECT_FALSE(mixed.isScrollBarVisible(Orientation::horizontal));
  EXPECT_TRUE(mixed.isScrollBarVisible(Orientation::vertical));
}

TEST(ScrollBox, OffsetToBarValueMapping) {
  struct Case {
    const char* name;
    double view;
    double content;
    double offset;
    float value;        // scrollBarValue for `offset`
    float set_value;    // fed to scrollOffsetForBarValue
    double set_offset;  // its result on the axis
    float handle_size;
  };
  // Value is offset over view minus content, clamped to 0..1: -100 / -400 = 0.25, and NaN gives
  // the far end. Handle size is view over content: 100 / 500 = 0.2. Content that fits gives value
  // 0 and a full handle, and infinite content a zero handle at value 0. The inverse maps 0..1 back
  // onto the range and clamps values outside it.
  const Case cases[] = {
      {"start of the content", 100, 500, 0, 0.0f, 0.0f, 0.0, 0.2f},
      {"end of the content", 100, 500, -400, 1.0f, 1.0f, -400.0, 0.2f},
      {"a quarter of the way", 100, 500, -100, 0.25f, 0.25f, -100.0, 0.2f},
      {"an overscroll clamps to the ends", 100, 500, 50, 0.0f, 1.5f, -400.0, 0.2f},
      {"beyond the far end", 100, 500, -450, 1.0f, -0.5f, 0.0, 0.2f},
      {"a NaN offset or value takes the far end", 100, 500, kNaN, 1.0f, kNaNf, -400.0, 0.2f},
      {"content that fits maps to zero", 100, 80, -30, 0.0f, 0.7f, 0.0, 1.0f},
      {"a zero-size view shows a zero handle", 0, 500, -250, 0.5f, 0.5f, -250.0, 0.0f},
      {"empty content has a full handle", 0, 0, 0, 0.0f, 0.5f, 0.0, 1.0f},
      {"infinite content at value 0 stays at 0", 100, kInf, 0, 0.0f, 0.0f, 0.0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollBox box = ScrollBox::init(1);
    // x uses other sizes and an offset of -1, to show the vertical calls never read or change it.
    box.view_size = Vec2{7.0, c.view};
    box.content_size = Vec2{9.0, c.content};
    box.scroll_offset = Vec2{-1.0, c.offset};
    EXPECT_NEAR(box.scrollBarValue(Orientation::vertical), c.value, 1e-6);
    EXPECT_NEAR(box.scrollBarHandleSize(Orientation::vertical), c.handle_size, 1e-6);
    const Vec2 set = box.scrollOffsetForBarValue(Orientation::vertical, c.set_value);
    EXPECT_EQ(set.x, -1.0);  // the other axis is kept
    EXPECT_NEAR(set.y, c.set_offset, 1e-9);
  }
  // The horizontal axis reads x only, and a round trip returns the offset.
  ScrollBox box = ScrollBox::init(1);
  // A 350-pixel content across a 100-pixel view: a range of -250, so -75 gives 0.3.
  box.view_size = Vec2{100.0, 100.0};
  box.content_size = Vec2{350.0, 100.0};
  box.scroll_offset = Vec2{-75.0, 0.0};
  const float value = box.scrollBarValue(Orientation::horizontal);
  EXPECT_NEAR(value, 0.3f, 1e-6);
  EXPECT_NEAR(box.scrollOffsetForBarValue(Orientation::horizontal, value).x, -75.0, 1e-4);
  // The vertical axis has content that fits, so its value is 0.
  EXPECT_EQ(box.scrollBarValue(Orientation::vertical), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// ScrollBar

TEST(ScrollBar, HandleLengthAndRect) {
  // Handle length is handle_size times the track length, at least min_pixels, at most the track
  // length, with the track taking precedence; the handle then sits at value times the remaining
  // travel. Over a track at y 100..300, a 50-pixel handle at 0.5 starts at 100 + 0.5 * 150 = 175.
  struct Case {
    const char* name;
    Orientation orientation;
    Rect bar;
    float handle_size;
    // Sets min_handle_pixel_size.
    float min_pixels;
    float value;
    double length;
    // Expected handle rectangle, within 1e-4 on each edge.
    Rect handle;
  };
  // A 0.01 handle on 200 pixels rises to 20, a track of 12 caps the length at 12, an inverted
  // track and negative settings give length 0, a NaN size gives the minimum 20, and a value of -3
  // is drawn at 0 while NaN is drawn at the end.
  const Case cases[] = {
      {"a quarter of a vertical track at the start",
       Orientation::vertical,
       {0, 0, 10, 200},
       0.25f,
       20.0f,
       0.0f,
       50.0,
       {0, 0, 10, 50}},
      {"the value places the handle along the travel",
       Orientation::vertical,
       {0, 100, 10, 300},
       0.25f,
       20.0f,
       0.5f,
       50.0,
       {0, 175, 10, 225}},
      {"horizontal uses the width and x",
       Orientation::horizontal,
       {100, 5, 300, 15},
       0.25f,
       20.0f,
       1.0f,
       50.0,
       {250, 5, 300, 15}},
      {"never below the minimum", Orientation::vertical, {0, 0, 10, 200}, 0.01f, 20.0f, 1.0f, 20.0, {0, 180, 10, 200}},
      {"never above the track", Orientation::vertical, {0, 0, 10, 200}, 2.0f, 20.0f, 0.5f, 200.0, {0, 0, 10, 200}},
      {"a track shorter than the minimum wins",
       Orientation::vertical,
       {0, 0, 10, 12},
       0.1f,
       20.0f,
       0.0f,
       12.0,
       {0, 0, 10, 12}},
      {"an inverted track has no handle",
       Orientation::vertical,
       {0, 50, 10, 0},
       0.25f,
       20.0f,
       0.0f,
       0.0,
       {0, 50, 10, 50}},
      {"negative settings give no handle, not a negative one",
       Orientation::vertical,
       {0, 0, 10, 200},
       -7.8f,
       -0.125f,
       0.5f,
       0.0,
       {0, 100, 10, 100}},
      {"a NaN handle size gives the minimum",
       Orientation::vertical,
       {0, 0, 10, 200},
       kNaNf,
       20.0f,
       0.0f,
       20.0,
       {0, 0, 10, 20}},
      {"a value outside 0..1 is drawn clamped",
       Orientation::vertical,
       {0, 0, 10, 200},
       0.25f,
       20.0f,
       -3.0f,
       50.0,
       {0, 0, 10, 50}},
      {"a NaN value is drawn at the end",
       Orientation::vertical,
       {0, 0, 10, 200},
       0.25f,
       20.0f,
       kNaNf,
       50.0,
       {0, 150, 10, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollBar bar = ScrollBar::init(1);
    bar.orientation = c.orientation;
    bar.handle_size = c.handle_size;
    bar.min_handle_pixel_size = c.min_pixels;
    bar.value = c.value;
    EXPECT_NEAR(bar.handleLength(c.bar), c.length, 1e-4);
    const Rect r = bar.handleRect(c.bar);
    EXPECT_NEAR(r.left, c.handle.left, 1e-4);
    EXPECT_NEAR(r.top, c.handle.top, 1e-4);
    EXPECT_NEAR(r.right, c.handle.right, 1e-4);
    EXPECT_NEAR(r.bottom, c.handle.bottom, 1e-4);
  }
  ScrollBar bar = ScrollBar::init(1);
  // A NaN track length gives a zero-length handle.
  EXPECT_EQ(bar.handleLength(Rect{0, 0, 10, kNaN}), 0.0);
}

// Bar steps: pointer input, update time, setValue, and hover changes on the bar's interactable.
enum class BarOp : std::uint8_t { press, move, release, update, set_value, hover_start, hover_end };

// x, y: the pointer; amount: dt for update, the value for set_value. Counts are totals.
struct BarStep {
  BarOp op;
  double x;
  double y;
  // dt for update or the value for set_value.
  float amount;
  float value;
  bool dragging;
  int changing;
  int changed;
  // Expected current_fade after the step, within 1e-5.
  float fade;
  // Checked only for press and release.
  bool result = true;
};

struct BarCase {
  const char* name;
  void (*setup)(ScrollBar&);
  std::vector<BarStep> steps;
};

// A vertical bar 200 px long with a 50 px handle: 150 px of travel, a page of 1/3.
constexpr Rect kBarRect{0.0, 0.0, 10.0, 200.0};

void runBarCase(const BarCase& c) {
  SCOPED_TRACE(c.name);
  ScrollBar bar = ScrollBar::init(kBarId);
  // Set before the setup, which may replace it.
  bar.handle_size = 0.25f;
  bar.on_value_changing = onValueChanging;
  bar.on_value_changed = onValueChanged;
  // Hooks are installed first, but counting starts after the setup, so setup calls are not
  // counted.
  c.setup(bar);
  g_log = HookLog{};
  g_bar = &bar;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const BarStep& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    bool result = true;
    switch (s.op) {
      case BarOp::press: result = bar.handlePressed(Vec2{s.x, s.y}, kBarRect); break;
      case BarOp::move: bar.inputPositionUpdate(Vec2{s.x, s.y}, kBarRect); break;
      case BarOp::release: result = bar.handleReleased(Vec2{s.x, s.y}); break;
      case BarOp::update: bar.update(s.amount); break;
      case BarOp::set_value: bar.setValue(s.amount); break;
      case BarOp::hover_start: bar.interactable.handleHoverStart(); break;
      case BarOp::hover_end: bar.interactable.handleHoverEnd(); break;
    }
    if (s.op == BarOp::press || s.op == BarOp::release) {
      EXPECT_EQ(result, s.result);
    }
    EXPECT_NEAR(bar.value, s.value, 1e-5);
    EXPECT_EQ(bar.is_dragging, s.dragging);
    EXPECT_EQ(bar.is_active, s.dragging);
    EXPECT_EQ(g_log.changing, s.changing);
    EXPECT_EQ(g_log.changed, s.changed);
    EXPECT_NEAR(bar.current_fade, s.fade, 1e-5);
  }
  EXPECT_TRUE(g_log.saw_stored);
  EXPECT_TRUE(g_log.saw_id);
  g_bar = nullptr;
}

void noBarSetup(ScrollBar&) {}

TEST(ScrollBar, PressDragAndReleaseSequences) {
  // The vertical 200-pixel track with a 50-pixel handle leaves 150 pixels of travel. A handle drag
  // adds travel over 150 to the value at the press: from y 20 to 95 gives 0.5, from 120 to 135 at
  // 0.5 gives 0.6. A track press moves the value one page of 1/3 towards the pointer and commits
  // at once with no drag. Near the handle the page stops with the handle centred on the pointer,
  // so a press at 60 sets (60 - 25) / 150. A full-track handle leaves no travel, so drags keep 0
  // while still reporting changes.
  const BarCase cases[] = {
      {"dragging the handle follows the pointer's travel and clamps",
       noBarSetup,
       {{BarOp::press, 5, 20, 0, 0.0f, true, 0, 0, 1},
        {BarOp::move, 5, 95, 0, 0.5f, true, 1, 0, 1},
        {BarOp::move, 5, 900, 0, 1.0f, true, 2, 0, 1},
        {BarOp::move, 5, -100, 0, 0.0f, true, 3, 0, 1},
        {BarOp::move, 5, 50, 0, 0.2f, true, 4, 0, 1},
        {BarOp::release, 5, 50, 0, 0.2f, false, 4, 1, 1},
        {BarOp::move, 5, 150, 0, 0.2f, false, 4, 1, 1}}},
      {"a drag measures from the press, not from the handle's start",
       noBarSetup,
       {{BarOp::set_value, 0, 0, 0.5f, 0.5f, false, 0, 1, 1},
        {BarOp::press, 5, 120, 0, 0.5f, true, 0, 1, 1},
        {BarOp::move, 5, 135, 0, 0.6f, true, 1, 1, 1},
        {BarOp::release, 5, 135, 0, 0.6f, false, 1, 2, 1}}},
      {"the handle's edges count as the handle",
       noBarSetup,
       {{BarOp::press, 5, 50, 0, 0.0f, true, 0, 0, 1}, {BarOp::release, 5, 50, 0, 0.0f, false, 0, 1, 1}}},
      {"a track press pages towards the pointer and starts no drag",
       noBarSetup,
       {{BarOp::press, 5, 190, 0, 1.0f / 3.0f, false, 0, 1, 1},
        {BarOp::move, 5, 10, 0, 1.0f / 3.0f, false, 0, 1, 1},
        {BarOp::release, 5, 10, 0, 1.0f / 3.0f, false, 0, 1, 1},
        {BarOp::press, 5, 190, 0, 2.0f / 3.0f, false, 0, 2, 1},
        {BarOp::release, 5, 190, 0, 2.0f / 3.0f, false, 0, 2, 1}}},
      {"a track press during a drag ends the drag without the drag's commit",
       noBarSetup,
       {{BarOp::press, 5, 20, 0, 0.0f, true, 0, 0, 1},
        {BarOp::move, 5, 35, 0, 0.1f, true, 1, 0, 1},
        {BarOp::press, 5, 190, 0, 0.1f + 1.0f / 3.0f, false, 1, 1, 1},
        {BarOp::release, 5, 190, 0, 0.1f + 1.0f / 3.0f, false, 1, 1, 1}}},
      {"a track press near the handle stops with the handle centred on the pointer",
       noBarSetup,
       {{BarOp::press, 5, 60, 0, 35.0f / 150.0f, false, 0, 1, 1}}},
      {"a track press before the handle pages back",
       [](ScrollBar& b) { b.value = 1.0f; },
       {{BarOp::press, 5, 10, 0, 2.0f / 3.0f, false, 0, 1, 1}}},
      {"a press on a handle that fills the track drags without moving the value",
       [](ScrollBar& b) { b.handle_size = 1.0f; },
       {{BarOp::press, 5, 150, 0, 0.0f, true, 0, 0, 1},
        {BarOp::move, 5, 10, 0, 0.0f, true, 1, 0, 1},
        {BarOp::release, 5, 10, 0, 0.0f, false, 1, 1, 1}}},
      {"a NaN press lands nowhere; a NaN move keeps the value",
       noBarSetup,
       {{BarOp::press, 5, kNaN, 0, 0.0f, false, 0, 0, 1},
        {BarOp::release, 5, kNaN, 0, 0.0f, false, 0, 0, 1},
        {BarOp::press, 5, 20, 0, 0.0f, true, 0, 0, 1},
        {BarOp::move, 5, 95, 0, 0.5f, true, 1, 0, 1},
        {BarOp::move, kNaN, kNaN, 0, 0.5f, true, 2, 0, 1},
        {BarOp::move, 5, kInf, 0, 1.0f, true, 3, 0, 1}}},
      {"a release without a press returns false and commits nothing",
       noBarSetup,
       {{BarOp::release, 5, 5, 0, 0.0f, false, 0, 0, 1, false}}},
      {"a disabled bar refuses the press",
       [](ScrollBar& b) { b.interactable.setEnabled(false); },
       {{BarOp::press, 5, 20, 0, 0.0f, false, 0, 0, 1, false},
        {BarOp::press, 5, 190, 0, 0.0f, false, 0, 0, 1, false},
        {BarOp::move, 5, 95, 0, 0.0f, false, 0, 0, 1},
        {BarOp::release, 5, 95, 0, 0.0f, false, 0, 0, 1, false}}},
      {"setValue clamps and commits only changes",
       noBarSetup,
       {{BarOp::set_value, 0, 0, 2.0f, 1.0f, false, 0, 1, 1},
        {BarOp::set_value, 0, 0, 1.5f, 1.0f, false, 0, 1, 1},
        {BarOp::set_value, 0, 0, kNaNf, 1.0f, false, 0, 1, 1},
        {BarOp::set_value, 0, 0, -1.0f, 0.0f, false, 0, 2, 1}}},
  };
  // Each case runs on a fresh bar with its own hook counts.
  for (const BarCase& c : cases) runBarCase(c);
}

TEST(ScrollBar, PressRecordsWhereAndWhatItPressed) {
  ScrollBar bar = ScrollBar::init(1);
  bar.handle_size = 0.25f;
  // Value 0.5 with 150 pixels of travel puts the handle at 75..125.
  bar.value = 0.5f;  // handle at 75..125
  ASSERT_TRUE(bar.handlePressed(Vec2{3.0, 100.0}, kBarRect));
  EXPECT_TRUE(bar.pressed_on_handle);
  // For a vertical bar the position along the axis is the pointer's y.
  EXPECT_EQ(bar.pressed_pos_along_axis, 100.0f);
  EXPECT_EQ(bar.pressed_value, 0.5f);
  EXPECT_TRUE(bar.interactable.is_pressed);
  ASSERT_TRUE(bar.handleReleased(Vec2{3.0, 100.0}));
  EXPECT_FALSE(bar.interactable.is_pressed);

  // A track press records the value before its page.
  ASSERT_TRUE(bar.handlePressed(Vec2{3.0, 10.0}, kBarRect));
  EXPECT_FALSE(bar.pressed_on_handle);
  EXPECT_EQ(bar.pressed_value, 0.5f);
  EXPECT_NEAR(bar.value, 1.0f / 6.0f, 1e-6);

  // A coordinate beyond float's range is stored as an infinity, not converted out of range.
  ASSERT_TRUE(bar.handlePressed(Vec2{3.0, 1e300}, kBarRect));
  EXPECT_EQ(bar.pressed_pos_along_axis, std::numeric_limits<float>::infinity());
}

// Auto-fade: delay 1 s, speed 2 per second.
TEST(ScrollBar, AutoFadeSequences) {
  // Auto-fade on at twice the speed used in the alpha test.
  const auto fading = [](ScrollBar& b) {
    b.is_auto_fade_enabled = true;
    b.auto_fade_speed = 2.0f;
  };
  // Idle time counts down the 1-second delay, then fade drops by speed times the time left over:
  // 0.5 s idle keeps 1, a further 0.75 s gives 1 - 2 * 0.25 = 0.5. A changed value, a drag or
  // hover shows the bar at 1 and restarts the countdown; an unchanged value does not. A NaN speed
  // fades at 0.001 per second, so 0.5 s past the delay gives 0.9995.
  const BarCase cases[] = {
      {"idle time counts down, then the fade runs to zero and stays",
       fading,
       {{BarOp::update, 0, 0, 0.5f, 0.0f, false, 0, 0, 1.0f},
        {BarOp::update, 0, 0, 0.75f, 0.0f, false, 0, 0, 0.5f},
        {BarOp::update, 0, 0, 0.1f, 0.0f, false, 0, 0, 0.3f},
        {BarOp::update, 0, 0, 1.0f, 0.0f, false, 0, 0, 0.0f},
        {BarOp::update, 0, 0, 1.0f, 0.0f, false, 0, 0, 0.0f}}},
      {"a value change shows the bar and restarts the countdown",
       fading,
       {{BarOp::update, 0, 0, 5.0f, 0.0f, false, 0, 0, 0.0f},
        {BarOp::set_value, 0, 0, 0.5f, 0.5f, false, 0, 1, 1.0f},
        {BarOp::update, 0, 0, 0.9f, 0.5f, false, 0, 1, 1.0f},
        {BarOp::update, 0, 0, 0.2f, 0.5f, false, 0, 1, 0.8f}}},
      {"an unchanged value does not show the bar",
       fading,
       {{BarOp::update, 0, 0, 1.25f, 0.0f, false, 0, 0, 0.5f},
        {BarOp::set_value, 0, 0, 0.0f, 0.0f, false, 0, 0, 0.5f}}},
      {"a drag keeps the bar shown; the countdown restarts at the release",
       fading,
       {{BarOp::update, 0, 0, 1.25f, 0.0f, false, 0, 0, 0.5f},
        {BarOp::press, 5, 20, 0, 0.0f, true, 0, 0, 1.0f},
        {BarOp::update, 0, 0, 5.0f, 0.0f, true, 0, 0, 1.0f},
        {BarOp::release, 5, 20, 0, 0.0f, false, 0, 1, 1.0f},
        {BarOp::update, 0, 0, 0.5f, 0.0f, false, 0, 1, 1.0f},
        {BarOp::update, 0, 0, 0.75f, 0.0f, false, 0, 1, 0.5f}}},
      {"hovering keeps the bar shown",
       fading,
       {{BarOp::hover_start, 0, 0, 0, 0.0f, false, 0, 0, 1.0f},
        {BarOp::update, 0, 0, 5.0f, 0.0f, false, 0, 0, 1.0f},
        {BarOp::hover_end, 0, 0, 0, 0.0f, false, 0, 0, 1.0f},
        {BarOp::update, 0, 0, 1.25f, 0.0f, false, 0, 0, 0.5f}}},
      {"NaN, zero and negative steps do nothing; an infinite one fades out",
       fading,
       {{BarOp::update, 0, 0, kNaNf, 0.0f, false, 0, 0, 1.0f},
        {BarOp::update, 0, 0, -1.0f, 0.0f, false, 0, 0, 1.0f},
        {BarOp::update, 0, 0, 0.0f, 0.0f, false, 0, 0, 1.0f},
        {BarOp::update, 0, 0, kInff, 0.0f, false, 0, 0, 0.0f}}},
      {"a zero, negative or NaN speed fades at 0.001 per second",
       [](ScrollBar& b) {
         b.is_auto_fade_enabled = true;
         b.auto_fade_speed = kNaNf;
       },
       {{BarOp::update, 0, 0, 1.5f, 0.0f, false, 0, 0, 0.9995f}}},
      {"a negative delay fades no more than the step's own time",
       [](ScrollBar& b) {
         // With a negative delay and countdown, a 0.25-second step at the default speed fades
         // 0.25, to 0.75.
         b.is_auto_fade_enabled = true;
         b.auto_fade_delay = -10.0f;
         b.seconds_remaining_before_fade = -10.0f;
       },
       {{BarOp::update, 0, 0, 0.25f, 0.0f, false, 0, 0, 0.75f}}},
      {"with auto-fade off the bar never fades and is shown again",
       [](ScrollBar& b) { b.current_fade = 0.25f; },
       {{BarOp::update, 0, 0, 10.0f, 0.0f, false, 0, 0, 1.0f}}},
  };
  // Each case runs on a fresh bar with its own hook counts.
  for (const BarCase& c : cases) runBarCase(c);
}

TEST(ScrollBar, AlphasFollowTheFade) {
  ScrollBar bar = ScrollBar::init(1);
  bar.is_auto_fade_enabled = true;
  bar.initial_scroll_bar_alpha = 0.8f;
  bar.initial_handle_alpha = 0.5f;
  // One second of countdown, then 0.5 s at speed 1 leaves the fade at 0.5.
  bar.update(1.5f);  // countdown done, half a second of fading at speed 1
  EXPECT_TRUE(bar.is_fading);
  // Each alpha is its initial alpha times the fade: 0.8 * 0.5 and 0.5 * 0.5.
  EXPECT_NEAR(bar.scrollBarAlpha(), 0.4f, 1e-6);
  EXPECT_NEAR(bar.handleAlpha(), 0.25f, 1e-6);
  EXPECT_EQ(bar.seconds_remaining_before_fade, 0.0f);
  // Another second drives the fade to 0 and ends the fading.
  bar.update(1.0f);
  EXPECT_FALSE(bar.is_fading);
  EXPECT_EQ(bar.scrollBarAlpha(), 0.0f);
  // show() restores full alpha and restarts the countdown from auto_fade_delay.
  bar.show();
  EXPECT_EQ(bar.scrollBarAlpha(), 0.8f);
  EXPECT_EQ(bar.seconds_remaining_before_fade, bar.auto_fade_delay);
}

}  // namespace
