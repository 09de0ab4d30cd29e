/*
 * Checks the slider, scroll bar, scroll box and fader widgets: their defaults, the clamping of
 * values, the mapping from a pointer position to a value or offset, when each change hook fires,
 * and how a press can be cancelled from inside its own hook. The recording hooks installed by
 * watch append each call to global logs. Each entry includes the widget's stored value, read back
 * through a global pointer, so a test can prove the store happened before the notification. Most
 * tests run a table of cases in a loop under SCOPED_TRACE, and each case builds a fresh widget.
 * The write-back tests link hooks that store into the same widget or a paired one, and count the
 * calls under a depth limit to show that the chain ends, including on NaN.
 */
#include <tarn_ui_scroll.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

using namespace tarn_ui;

// Widgets and faders are plain values the host copies freely.
static_assert(std::is_trivially_copyable_v<Slider> && std::is_trivially_copyable_v<ScrollBar>);
static_assert(std::is_trivially_copyable_v<ScrollBox> && std::is_trivially_copyable_v<Fader>);

namespace {

// The element id given to most widgets under test. expectCallsSawStoredValue and
// expectCallsSawStoredOffset check every logged call against it, so a hook that reports another id
// fails.
constexpr ElementId kId = 42;
// Float infinities and NaNs feed the slider and fader fields. The double versions below feed Vec2
// and Rect coordinates, and the case tables mix both.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInfD = std::numeric_limits<double>::infinity();
constexpr double kNaND = std::numeric_limits<double>::quiet_NaN();

// Equal, or both NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
// Compares per axis. An offset of NaN, -21 matches only another offset with a NaN x and a y of
// exactly -21. Because the check uses ==, +0 and -0 count as equal.
bool same(Vec2 a, Vec2 b) { return same(a.x, b.x) && same(a.y, b.y); }

// One value-hook call, with the widget's stored value as the hook read it back.
struct ValueCall {
  ElementId element_id;
  float value;
  float stored;
};
// The scroll-offset counterpart of ValueCall: the offset passed to the hook and the box's
// scroll_offset read at the moment of the call.
struct OffsetCall {
  ElementId element_id;
  Vec2 offset;
  Vec2 stored;
};

// Hooks carry no context: they read the widget under test back through these pointers.
const float* g_value = nullptr;
const Vec2* g_offset = nullptr;
// One log per hook kind. Only resetLog clears them, so everything a test checks was recorded after
// its last call to watch or resetLog.
std::vector<ValueCall> g_changed;
std::vector<ValueCall> g_changing;
std::vector<OffsetCall> g_offset_changed;
std::vector<OffsetCall> g_offset_changing;
// Counts of the interactable's own pressed and released hooks. These fire separately from the
// value and offset hooks.
int g_interactable_pressed = 0;
int g_interactable_released = 0;

// Each recorder dereferences g_value or g_offset. watch, or the manual assignment in the scroll
// bar test, must therefore point it at the live widget before any hook can run.
void recordChanged(ElementId id, float value) { g_changed.push_back({id, value, *g_value}); }
void recordChanging(ElementId id, float value) { g_changing.push_back({id, value, *g_value}); }
void recordOffsetChanged(ElementId id, Vec2 offset) { g_offset_changed.push_back({id, offset, *g_offset}); }
void recordOffsetChanging(ElementId id, Vec2 offset) { g_offset_changing.push_back({id, offset, *g_offset}); }
void countPressed(ElementId, Vec2) { ++g_interactable_pressed; }
void countReleased(ElementId, Vec2) { ++g_interactable_released; }

void resetLog() {
  // Also clears the offset logs and counters, so one call serves slider, scroll bar and scroll box
  // tests alike.
  g_changed.clear();
  g_changing.clear();
  g_offset_changed.clear();
  g_offset_changing.clear();
  g_interactable_pressed = 0;
  g_interactable_released = 0;
}

void watchInteractable(Interactable& interactable) {
  // Plain functions are assigned straight to the callback fields here and in watch; no context
  // pointer is needed.
  interactable.pressed_callback = countPressed;
  interactable.released_callback = countReleased;
}

// Installs recording hooks; the widget must stay where it is while it is watched.
void watch(Slider& slider) {
  slider.on_value_changed = recordChanged;
  slider.on_value_changing = recordChanging;
  watchInteractable(slider.interactable);
  // g_value is set before the log is cleared, and resetLog runs last. Any hook call made while
  // installing hooks, or earlier in the test, is therefore never counted.
  g_value = &slider.value;
  resetLog();
}

void watch(ScrollBox& box) {
  box.on_scroll_offset_changed = recordOffsetChanged;
  box.on_scroll_offset_changing = recordOffsetChanging;
  watchInteractable(box.interactable);
  // The box's scroll_offset field is what the offset hooks read back, so hook order relative to
  // the store is visible.
  g_offset = &box.scroll_offset;
  resetLog();
}

// Every value call carried the widget's identity and the value already stored.
void expectCallsSawStoredValue(const std::vector<ValueCall>& calls) {
  for (const ValueCall& call : calls) {
    EXPECT_EQ(call.element_id, kId);
    // Uses same rather than ==, so a NaN handed to the hook still matches a NaN that was stored.
    EXPECT_TRUE(same(call.value, call.stored)) << call.value << " vs stored " << call.stored;
  }
}

void expectCallsSawStoredOffset(const std::vector<OffsetCall>& calls) {
  for (const OffsetCall& call : calls) {
    EXPECT_EQ(call.element_id, kId);
    // Both axes must match. A NaN axis passes only if the stored axis is NaN too.
    EXPECT_TRUE(same(call.offset, call.stored));
  }
}

// The cases treat a Rect as two corners, x0, y0, x1, y1 (the inverted track {100, 0, 50, 20}
// depends on this). This one is a horizontal track from x 0 to 200, so a pointer at x 150 is three
// quarters along.
constexpr Rect kTrack{0.0, 0.0, 200.0, 20.0};

}  // namespace

TEST(Slider, InitDefaults) {
  // Slider::init takes only the id. The other fields checked here start at fixed values, with both
  // hooks on the shared no-op and both actions empty.
  const Slider slider = Slider::init(1);
  EXPECT_EQ(slider.interactable.element_id, 1u);
  EXPECT_EQ(slider.interactable.state, InteractableState::normal);
  EXPECT_TRUE(slider.interactable.is_handling_events);
  EXPECT_EQ(slider.value, 0.0f);
  EXPECT_EQ(slider.min_value, 0.0f);
  EXPECT_EQ(slider.max_value, 1.0f);
  EXPECT_EQ(slider.step_value, 0.01f);
  EXPECT_FALSE(slider.is_dragging);
  EXPECT_FALSE(slider.is_active);
  EXPECT_EQ(slider.track_entity, 0u);
  EXPECT_EQ(slider.fill_entity, 0u);
  EXPECT_EQ(slider.manipulator_entity, 0u);
  EXPECT_EQ(slider.on_value_changed, &noopValueChangeCallback);
  EXPECT_EQ(slider.on_value_changing, &noopValueChangeCallback);
  EXPECT_TRUE(slider.value_changed_action.empty());
  EXPECT_TRUE(slider.value_changing_action.empty());
}

// Both setters clamp as fmax(fmin(v, max_value), min_value). Rows with unordered or NaN bounds
// check the values the header documents for them.
TEST(Slider, SettersClampToBounds) {
  struct Case {
    const char* name;
    float min_value;
    float max_value;
    float input;
    float expected;
  };
  // Traced with the documented clamp: reversed bounds 5..2 with 3 give fmin(3, 2) = 2, then
  // fmax(2, 5) = 5. A NaN value in 0..1 gives fmin(NaN, 1) = 1, then fmax(1, 0) = 1. With a NaN
  // upper bound, fmin(7, NaN) = 7 and fmax(7, 0) = 7.
  constexpr Case cases[] = {
      {"inside", 0.0f, 1.0f, 0.5f, 0.5f},
      {"above the upper bound", 0.0f, 1.0f, 2.0f, 1.0f},
      {"below the lower bound", 0.0f, 1.0f, -1.0f, 0.0f},
      {"NaN takes the upper bound", 0.0f, 1.0f, kNaN, 1.0f},
      {"plus infinity", 0.0f, 1.0f, kInf, 1.0f},
      {"minus infinity", 0.0f, 1.0f, -kInf, 0.0f},
      {"other bounds", -10.0f, 20.0f, 15.0f, 15.0f},
      {"reversed bounds give min_value", 5.0f, 2.0f, 3.0f, 5.0f},
      {"reversed bounds, value below both", 5.0f, 2.0f, 0.0f, 5.0f},
      {"reversed bounds, NaN value", 5.0f, 2.0f, kNaN, 5.0f},
      {"NaN upper bound: only the lower applies", 0.0f, kNaN, 7.0f, 7.0f},
      {"NaN upper bound, value below the lower", 0.0f, kNaN, -3.0f, 0.0f},
      {"NaN upper bound, NaN value", 0.0f, kNaN, kNaN, 0.0f},
      {"NaN lower bound: only the upper applies", kNaN, 1.0f, -3.0f, -3.0f},
      {"NaN lower bound, value above the upper", kNaN, 1.0f, 7.0f, 1.0f},
      {"NaN lower bound, NaN value", kNaN, 1.0f, kNaN, 1.0f},
      {"both bounds NaN: stored as given", kNaN, kNaN, 7.0f, 7.0f},
      {"both bounds NaN, NaN value", kNaN, kNaN, kNaN, kNaN},
      {"infinite bounds", -kInf, kInf, 1e30f, 1e30f},
      {"infinite bounds, NaN value takes plus infinity", -kInf, kInf, kNaN, kInf},
  };
  for (const Case& c : cases) {
    // Each row is run through both setters, which share the clamp. Only the hook that matches the
    // setter may fire.
    for (const bool changing : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (changing ? " (setValueChanging)" : " (setValue)"));
      Slider slider = Slider::init(kId);
      slider.min_value = c.min_value;
      slider.max_value = c.max_value;
      slider.value = 0.125f;  // differs from every expected value, so setValue must store and notify
      watch(slider);
      if (changing) {
        slider.setValueChanging(c.input);
      } else {
        slider.setValue(c.input);
      }
      EXPECT_TRUE(same(slider.value, c.expected)) << slider.value;
      // Exactly one notification of the setter's own kind. The other log must stay empty.
      EXPECT_EQ((changing ? g_changing : g_changed).size(), 1u);
      EXPECT_TRUE((changing ? g_changed : g_changing).empty());
      expectCallsSawStoredValue(g_changed);
      expectCallsSawStoredValue(g_changing);
    }
  }
}

TEST(Slider, SetValueNotifiesOnlyWhenStoredValueChanges) {
  struct Case {
    const char* name;
    float start;
    float input;
    float expected;
    std::size_t calls;
  };
  // The comparison is made after clamping. For example, 1.5 clamps to the stored 1 and gives no
  // call. -0 equals 0, so there is no call. A stored NaN differs from every clamped result, but a
  // NaN clamped to a NaN is treated as unchanged (see the write-back tests).
  constexpr Case cases[] = {
      {"new value", 0.0f, 0.5f, 0.5f, 1},
      {"above the bounds stores the upper", 0.5f, 2.0f, 1.0f, 1},
      {"below the bounds stores the lower", 1.0f, -1.0f, 0.0f, 1},
      {"the stored value", 0.5f, 0.5f, 0.5f, 0},
      {"clamps to the stored value", 1.0f, 1.5f, 1.0f, 0},
      {"NaN clamps to the stored upper bound", 1.0f, kNaN, 1.0f, 0},
      {"minus zero equals zero", 0.0f, -0.0f, 0.0f, 0},
      {"a stored NaN is always replaced", kNaN, 0.5f, 0.5f, 1},
      {"a stored NaN is replaced by the NaN clamp", kNaN, kNaN, 1.0f, 1},
      {"a stored value outside the bounds", 3.0f, 3.0f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slider slider = Slider::init(kId);
    slider.value = c.start;
    watch(slider);
    slider.setValue(c.input);
    EXPECT_TRUE(same(slider.value, c.expected)) << slider.value;
    EXPECT_EQ(g_changed.size(), c.calls);
    // setValue never fires the changing hook, not even when it notifies.
    EXPECT_TRUE(g_changing.empty());
    expectCallsSawStoredValue(g_changed);
  }
}

TEST(Slider, SetValueChangingAlwaysNotifies) {
  Slider slider = Slider::init(kId);
  watch(slider);
  // Repeating 0.5 still notifies. 1.5 clamps to 1, and the following explicit 1.0 notifies again,
  // which is four calls in all.
  slider.setValueChanging(0.5f);
  slider.setValueChanging(0.5f);
  slider.setValueChanging(1.5f);
  slider.setValueChanging(1.0f);
  ASSERT_EQ(g_changing.size(), 4u);
  EXPECT_EQ(g_changing[1].value, 0.5f);
  EXPECT_EQ(g_changing[3].value, 1.0f);
  EXPECT_TRUE(g_changed.empty());
  expectCallsSawStoredValue(g_changing);
}

TEST(Slider, NormalizedValue) {
  struct Case {
    const char* name;
    float min_value;
    float max_value;
    float value;
    float expected;
  };
  // The expected values follow (value - min) / (max - min) without a clamp: (15 - 10) / 10 = 0.5
  // and -1 / 2 = -0.5. When max_value is not above min_value the result is 0, even though the
  // plain formula would give 0.5 for 15 in 20..10.
  constexpr Case cases[] = {
      {"middle", 10.0f, 20.0f, 15.0f, 0.5f},
      {"lower bound", 10.0f, 20.0f, 10.0f, 0.0f},
      {"upper bound", 10.0f, 20.0f, 20.0f, 1.0f},
      {"equal bounds", 5.0f, 5.0f, 5.0f, 0.0f},
      {"reversed bounds", 20.0f, 10.0f, 15.0f, 0.0f},
      {"above the range is not clamped", 0.0f, 1.0f, 1.5f, 1.5f},
      {"below the range is not clamped", 0.0f, 2.0f, -1.0f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slider slider = Slider::init(kId);
    slider.min_value = c.min_value;
    slider.max_value = c.max_value;
    slider.value = c.value;
    // FLOAT_EQ allows a few units in the last place, so the divisions need not be exact.
    EXPECT_FLOAT_EQ(slider.getNormalizedValue(), c.expected);
  }
}

// A drag maps the pointer onto the track: the fraction in double, narrowed to float, clamped to
// 0..1 (NaN gives 1), then min + t * (max - min).
TEST(Slider, DragMapsPointerOntoTrack) {
  struct Case {
    const char* name;
    Orientation orientation;
    Rect track;
    Vec2 point;
    float min_value;
    float max_value;
    float expected;
    float tolerance;
  };
  using O = Orientation;
  // For a zero, inverted or NaN length the track counts as 0.001 long. A pointer 0.0005 past x0
  // gives 0.5, and one a pixel past gives 1000, which clamps to 1. An infinite track gives
  // infinity over infinity, which is NaN and therefore max. A length of 0 with a pointer at 1e300
  // gives 1e303, which becomes infinity in float and clamps to 1.
  const Case cases[] = {
      {"horizontal three quarters", O::horizontal, kTrack, {150.0, 10.0}, 0.0f, 1.0f, 0.75f, 1e-6f},
      {"left of the track gives min", O::horizontal, kTrack, {-50.0, 10.0}, 0.0f, 1.0f, 0.0f, 0.0f},
      {"right of the track gives max", O::horizontal, kTrack, {400.0, 10.0}, 0.0f, 1.0f, 1.0f, 0.0f},
      {"horizontal ignores y", O::horizontal, kTrack, {50.0, 1e9}, 0.0f, 1.0f, 0.25f, 1e-6f},
      {"other bounds", O::horizontal, kTrack, {150.0, 10.0}, 10.0f, 20.0f, 17.5f, 1e-5f},
      {"vertical quarter, top is min", O::vertical, {0.0, 0.0, 20.0, 100.0}, {10.0, 25.0}, 0.0f, 1.0f, 0.25f, 1e-6f},
      {"vertical top edge gives min", O::vertical, {0.0, 0.0, 20.0, 100.0}, {10.0, 0.0}, 2.0f, 4.0f, 2.0f, 0.0f},
      {"vertical ignores x", O::vertical, {0.0, 0.0, 20.0, 100.0}, {-1000.0, 75.0}, 0.0f, 1.0f, 0.75f, 1e-6f},
      {"empty track, left edge", O::horizontal, {50.0, 0.0, 50.0, 20.0}, {50.0, 10.0}, 0.0f, 1.0f, 0.0f, 0.0f},
      {"empty track, one pixel right", O::horizontal, {50.0, 0.0, 50.0, 20.0}, {51.0, 10.0}, 0.0f, 1.0f, 1.0f, 0.0f},
      {"empty track is 0.001 pixels long",
       O::horizontal,
       {50.0, 0.0, 50.0, 20.0},
       {50.0005, 10.0},
       0.0f,
       1.0f,
       0.5f,
       1e-6f},
      {"inverted track, left edge", O::horizontal, {100.0, 0.0, 50.0, 20.0}, {100.0, 10.0}, 0.0f, 1.0f, 0.0f, 0.0f},
      {"inverted track, one pixel right",
       O::horizontal,
       {100.0, 0.0, 50.0, 20.0},
       {101.0, 10.0},
       0.0f,
       1.0f,
       1.0f,
       0.0f},
      {"NaN track length is 0.001 pixels",
       O::horizontal,
       {0.0, 0.0, kNaND, 20.0},
       {0.0005, 10.0},
       0.0f,
       1.0f,
       0.5f,
       1e-6f},
      {"NaN pointer gives max", O::horizontal, kTrack, {kNaND, 10.0}, 0.0f, 1.0f, 1.0f, 0.0f},
      {"plus infinite pointer gives max", O::horizontal, kTrack, {kInfD, 10.0}, 0.0f, 1.0f, 1.0f, 0.0f},
      {"minus infinite pointer gives min", O::horizontal, kTrack, {-kInfD, 10.0}, 0.0f, 1.0f, 0.0f, 0.0f},
      {"infinite track: infinity over infinity is NaN, max",
       O::horizontal,
       {-kInfD, 0.0, kInfD, 20.0},
       {0.0, 10.0},
       0.0f,
       1.0f,
       1.0f,
       0.0f},
      {"fraction beyond float's range gives max",
       O::horizontal,
       {0.0, 0.0, 0.0, 20.0},
       {1e300, 10.0},
       0.0f,
       1.0f,
       1.0f,
       0.0f},
      {"fraction below float's range gives min",
       O::horizontal,
       {0.0, 0.0, 0.0, 20.0},
       {-1e300, 10.0},
       0.0f,
       1.0f,
       0.0f,
       0.0f},
      // In float the edges and the point would round to 16777216 and 16777218 and give 0.5.
      {"fraction computed in double",
       O::horizontal,
       {16777217.0, 0.0, 16777221.0, 20.0},
       {16777218.0, 10.0},
       0.0f,
       1.0f,
       0.25f,
       0.0f},
      // Narrowed before the clamp: a fraction just below 1 rounds to 1 in float and gives max exactly.
      {"fraction rounds to one in float",
       O::horizontal,
       {0.0, 0.0, 1.0, 20.0},
       {1.0 - 1e-12, 10.0},
       3.0f,
       5.0f,
       5.0f,
       0.0f},
      {"reversed bounds give min", O::horizontal, kTrack, {150.0, 10.0}, 5.0f, 2.0f, 5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slider slider = Slider::init(kId);
    slider.min_value = c.min_value;
    slider.max_value = c.max_value;
    watch(slider);
    // handlePressed does no hit test, so this far-away point still starts the drag. Only
    // inputPositionUpdate moves the value, and it fires on_value_changing once per update.
    ASSERT_TRUE(slider.handlePressed(Vec2{-999.0, -999.0}));
    slider.inputPositionUpdate(c.point, c.track, c.orientation);
    // Many rows use a tolerance of 0, which makes EXPECT_NEAR an exact check.
    EXPECT_NEAR(slider.value, c.expected, c.tolerance);
    ASSERT_EQ(g_changing.size(), 1u);
    EXPECT_TRUE(g_changed.empty());
    expectCallsSawStoredValue(g_changing);
  }
}

// min + t * (max - min) as three rounded float steps. Each row is chosen so that a fused
// multiply-add, or the same formula evaluated in double, rounds to a different float.
TEST(Slider, DragValueIsRoundedAfterEachStep) {
  struct Case {
    float min_value;
    float max_value;
    float t;
  };
  // Each row pairs bounds and a fraction t. The ASSERT_NE checks below prove that the row
  // separates the three rounded steps from both alternatives.
  constexpr Case cases[] = {
      {0.1f, 0.7f, 0.031f},   {0.1f, 0.7f, 0.06f},   {10.0f, 20.0f, 0.106f},
      {10.0f, 20.0f, 0.119f}, {-3.7f, 5.1f, 0.045f}, {-3.7f, 5.1f, 0.061f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min_value << ".." << c.max_value << " at " << c.t);
    // volatile keeps the test's own arithmetic from being contracted.
    volatile float range = c.max_value - c.min_value;
    volatile float product = c.t * range;
    volatile float unfused = c.min_value + product;
    // std::fma rounds once at the end. in_double rounds once when narrowed. unfused rounds after
    // the subtraction, the multiply and the add. If both asserts pass, the bitwise check below can
    // only succeed with per-step rounding.
    const float fused = std::fma(c.t, range, c.min_value);
    const auto in_double =
        static_cast<float>(static_cast<double>(c.min_value) + static_cast<double>(c.t) * static_cast<double>(range));
    ASSERT_NE(std::bit_cast<std::uint32_t>(fused), std::bit_cast<std::uint32_t>(static_cast<float>(unfused)));
    ASSERT_NE(std::bit_cast<std::uint32_t>(in_double), std::bit_cast<std::uint32_t>(static_cast<float>(unfused)));

    Slider slider = Slider::init(kId);
    slider.min_value = c.min_value;
    slider.max_value = c.max_value;
    ASSERT_TRUE(slider.handlePressed(Vec2{}));
    // On a track from 0 to 1 the fraction is exactly t.
    slider.inputPositionUpdate(Vec2{static_cast<double>(c.t), 0.0}, Rect{0.0, 0.0, 1.0, 1.0}, Orientation::horizontal);
    // Bitwise comparison, so even a one-ulp difference or a changed sign of zero fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(slider.value), std::bit_cast<std::uint32_t>(static_cast<float>(unfused)));
  }
}

// The track's ends give the bounds exactly, whatever min + t * (max - min) rounds to: at the right
// edge -0.7 + 1 * 0.9 is one float below 0.2, so value == max_value would never hold. When
// max - min overflows float, every position used to store max_value, the left edge included.
TEST(Slider, TrackEndsGiveTheBoundsExactly) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    float min_value;
    float max_value;
    double x;  // on kTrack, 0 .. 200
    float expected;
  };
  // The range -2e38..2e38 has a difference of 4e38, above float's largest finite value of about
  // 3.4e38, so max - min is infinite there. The rows still require 0 at the middle (t 0.5) and
  // -1e38 at a quarter (x 50 of 200), which a product with that infinite difference could not
  // give.
  const Case cases[] = {
      {"right edge of -0.7..0.2", -0.7f, 0.2f, 200.0, 0.2f},
      {"right edge of -3..0.1", -3.0f, 0.1f, 200.0, 0.1f},
      {"beyond the right edge of -3..0.1", -3.0f, 0.1f, 900.0, 0.1f},
      {"left edge of -0.7..0.2", -0.7f, 0.2f, 0.0, -0.7f},
      {"left edge of an overflowing range", -2e38f, 2e38f, 0.0, -2e38f},
      {"beyond the left edge of an overflowing range", -2e38f, 2e38f, -50.0, -2e38f},
      {"right edge of an overflowing range", -2e38f, 2e38f, 200.0, 2e38f},
      {"middle of an overflowing range", -2e38f, 2e38f, 100.0, 0.0f},
      {"quarter of an overflowing range", -2e38f, 2e38f, 50.0, -2e38f / 2.0f},
      {"quarter of the widest range", -kMax, kMax, 50.0, -kMax / 2.0f},
      {"three quarters of the widest range", -kMax, kMax, 150.0, kMax / 2.0f},
      {"left edge of infinite bounds", -kInf, kInf, 0.0, -kInf},
      {"right edge of infinite bounds", -kInf, kInf, 200.0, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row runs on both axes. The vertical track spans y 0..200, and the row's x becomes the
    // pointer's y, so 50 is a quarter either way.
    for (const Orientation orientation : {Orientation::horizontal, Orientation::vertical}) {
      Slider slider = Slider::init(kId);
      slider.min_value = c.min_value;
      slider.max_value = c.max_value;
      ASSERT_TRUE(slider.handlePressed(Vec2{}));
      const Rect track = orientation == Orientation::horizontal ? kTrack : Rect{0.0, 0.0, 20.0, 200.0};
      const Vec2 point = orientation == Orientation::horizontal ? Vec2{c.x, 10.0} : Vec2{10.0, c.x};
      slider.inputPositionUpdate(point, track, orientation);
      // Exact equality: at the ends the bounds themselves are expected, not a rounded
      // interpolation.
      EXPECT_EQ(slider.value, c.expected) << slider.value;
    }
  }
}

TEST(Slider, PressStartsDragWithoutMovingValue) {
  Slider slider = Slider::init(kId);
  slider.value = 0.3f;
  watch(slider);

  // Far outside any track: the slider does no hit test.
  EXPECT_TRUE(slider.handlePressed(Vec2{100.0, 100.0}));
  EXPECT_TRUE(slider.is_dragging);
  EXPECT_TRUE(slider.is_active);
  EXPECT_EQ(slider.value, 0.3f);
  EXPECT_EQ(slider.interactable.state, InteractableState::pressed);
  // The accepted press point is stored on the interactable even though the value does not move.
  EXPECT_EQ(slider.interactable.pressed_point, (Vec2{100.0, 100.0}));
  EXPECT_EQ(g_interactable_pressed, 1);
  EXPECT_TRUE(g_changed.empty());
  EXPECT_TRUE(g_changing.empty());

  // A press during a drag is forwarded again and the drag goes on.
  EXPECT_TRUE(slider.handlePressed(Vec2{5.0, 5.0}));
  EXPECT_TRUE(slider.is_dragging);
  EXPECT_EQ(g_interactable_pressed, 2);
  EXPECT_EQ(slider.interactable.pressed_point, (Vec2{5.0, 5.0}));
}

TEST(Slider, RefusedPressCallsNothing) {
  Slider slider = Slider::init(kId);
  slider.value = 0.3f;
  slider.interactable.setEnabled(false);
  watch(slider);

  // Disabled, the press is refused and returns false. The later update leaves the value at 0.3,
  // and the release also returns false, because no drag began.
  EXPECT_FALSE(slider.handlePressed(Vec2{100.0, 100.0}));
  EXPECT_FALSE(slider.is_dragging);
  EXPECT_FALSE(slider.is_active);
  EXPECT_FALSE(slider.interactable.is_pressed);
  EXPECT_EQ(slider.interactable.pressed_point, Vec2::zero());
  slider.inputPositionUpdate(Vec2{150.0, 10.0}, kTrack, Orientation::horizontal);
  EXPECT_EQ(slider.value, 0.3f);
  EXPECT_FALSE(slider.handleReleased(Vec2{150.0, 10.0}));

  EXPECT_EQ(g_interactable_pressed, 0);
  EXPECT_EQ(g_interactable_released, 0);
  EXPECT_TRUE(g_changed.empty());
  EXPECT_TRUE(g_changing.empty());

  // Refused during a drag: the drag goes on and the press point is not taken.
  slider.interactable.setEnabled(true);
  ASSERT_TRUE(slider.handlePressed(Vec2{1.0, 1.0}));
  slider.interactable.setEnabled(false);
  EXPECT_FALSE(slider.handlePressed(Vec2{2.0, 2.0}));
  EXPECT_TRUE(slider.is_dragging);
  EXPECT_TRUE(slider.is_active);
  EXPECT_EQ(slider.interactable.pressed_point, (Vec2{1.0, 1.0}));
  EXPECT_EQ(g_interactable_pressed, 1);
}

TEST(Slider, UpdateAndReleaseWithoutDragDoNothing) {
  Slider slider = Slider::init(kId);
  // Puts the interactable in the hover state, so the test can check that a release without a drag
  // leaves that state alone.
  slider.interactable.handleHoverStart();
  watch(slider);
  slider.inputPositionUpdate(Vec2{150.0, 10.0}, kTrack, Orientation::horizontal);
  EXPECT_EQ(slider.value, 0.0f);
  EXPECT_FALSE(slider.handleReleased(Vec2{150.0, 10.0}));
  // The interactable is not called either: it would otherwise call its release hook.
  EXPECT_EQ(g_interactable_released, 0);
  EXPECT_EQ(slider.interactable.state, InteractableState::hover);
  EXPECT_TRUE(g_changed.empty());
  EXPECT_TRUE(g_changing.empty());
}

TEST(Slider, ReleaseAfterDragAlwaysCommits) {
  struct Case {
    const char* name;
    std::vector<double> xs;  // position updates along the horizontal track
    bool disable_during_drag;
    float written_during_drag;  // NaN: none
    float expected;
  };
  // Moved and back: 150 gives 0.75, then 0 gives 0, which is committed. Disabled mid-drag: 50 then
  // 100 gives 0.5, so updates still apply. Never moved still commits the unchanged 0: unlike
  // setValue, the release notifies without comparing.
  const Case cases[] = {
      {"moved", {150.0}, false, kNaN, 0.75f},
      {"never moved", {}, false, kNaN, 0.0f},
      {"moved and back", {150.0, 0.0}, false, kNaN, 0.0f},
      {"disabling does not end the drag", {50.0, 100.0}, true, kNaN, 0.5f},
      // The release does not clamp again: it commits what is stored.
      {"value written outside the bounds", {150.0}, false, 5.0f, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slider slider = Slider::init(kId);
    watch(slider);
    ASSERT_TRUE(slider.handlePressed(Vec2{100.0, 100.0}));
    if (c.disable_during_drag) slider.interactable.setEnabled(false);
    for (double x : c.xs) slider.inputPositionUpdate(Vec2{x, 10.0}, kTrack, Orientation::horizontal);
    // Written straight into the field, bypassing both setters, so no hook runs and nothing is
    // clamped before the release.
    if (!std::isnan(c.written_during_drag)) slider.value = c.written_during_drag;
    EXPECT_EQ(g_changing.size(), c.xs.size());
    EXPECT_TRUE(g_changed.empty());

    EXPECT_TRUE(slider.handleReleased(Vec2{150.0, 10.0}));
    EXPECT_FALSE(slider.is_dragging);
    EXPECT_FALSE(slider.is_active);
    EXPECT_FALSE(slider.interactable.is_pressed);
    // The release is forwarded to the interactable exactly once, and its hook runs.
    EXPECT_EQ(g_interactable_released, 1);
    ASSERT_EQ(g_changed.size(), 1u);
    EXPECT_NEAR(g_changed[0].value, c.expected, 1e-6f);
    expectCallsSawStoredValue(g_changed);
    expectCallsSawStoredValue(g_changing);

    // The drag is over: a second release ends nothing.
    EXPECT_FALSE(slider.handleReleased(Vec2{150.0, 10.0}));
    EXPECT_EQ(g_changed.size(), 1u);
    EXPECT_EQ(g_interactable_released, 1);
  }
}

TEST(ScrollBar, InitDefaults) {
  // The scroll bar defaults to vertical, with handle_size 0.1 and a 20 px minimum handle. The
  // cancel test below relies on these.
  const ScrollBar bar = ScrollBar::init(1);
  EXPECT_EQ(bar.interactable.element_id, 1u);
  EXPECT_EQ(bar.interactable.state, InteractableState::normal);
  EXPECT_EQ(bar.value, 0.0f);
  EXPECT_EQ(bar.handle_size, 0.1f);
  EXPECT_EQ(bar.min_handle_pixel_size, 20.0f);
  EXPECT_EQ(bar.orientation, Orientation::vertical);
  EXPECT_FALSE(bar.is_dragging);
  EXPECT_FALSE(bar.is_active);
  EXPECT_EQ(bar.pressed_value, 0.0f);
  EXPECT_EQ(bar.pressed_pos_along_axis, 0.0f);
  EXPECT_FALSE(bar.pressed_on_handle);
  EXPECT_FALSE(bar.is_auto_fade_enabled);
  EXPECT_FALSE(bar.is_fading);
  // All six fade fields start at 1.
  for (float fade_value : {bar.auto_fade_delay, bar.auto_fade_speed, bar.seconds_remaining_before_fade,
                           bar.initial_scroll_bar_alpha, bar.initial_handle_alpha, bar.current_fade}) {
    EXPECT_EQ(fade_value, 1.0f);
  }
  EXPECT_EQ(bar.handle_entity, 0u);
  EXPECT_EQ(bar.scrollable_entity, 0u);
  EXPECT_EQ(bar.on_value_changed, &noopValueChangeCallback);
  EXPECT_EQ(bar.on_value_changing, &noopValueChangeCallback);
  EXPECT_TRUE(bar.value_changed_action.empty());
  EXPECT_TRUE(bar.value_changing_action.empty());
}

TEST(ScrollBox, InitDefaults) {
  // The scroll box starts unmoved, with both axes enabled, constrained, unit sensitivity and snap
  // grid, and auto-hiding bars.
  const ScrollBox box = ScrollBox::init(1);
  EXPECT_EQ(box.interactable.element_id, 1u);
  EXPECT_EQ(box.scroll_offset, Vec2::zero());
  EXPECT_TRUE(box.is_horizontal_scrolling_enabled);
  EXPECT_TRUE(box.is_vertical_scrolling_enabled);
  EXPECT_TRUE(box.is_scrolling_constrained);
  EXPECT_EQ(box.snap_mode, SnapMode::none);
  EXPECT_EQ(box.snap_grid, (Vec2{1.0, 1.0}));
  EXPECT_EQ(box.scroll_sensitivity, (Vec2{1.0, 1.0}));
  EXPECT_EQ(box.momentum_duration, 0.0f);
  EXPECT_FALSE(box.momentum_is_active);
  EXPECT_EQ(box.momentum_time_accumulator, 0.0f);
  EXPECT_EQ(box.dragging_time_accumulator, 0.0f);
  EXPECT_EQ(box.stopping_time_accumulator, 0.0f);
  EXPECT_EQ(box.last_offset_change, Vec2::zero());
  EXPECT_EQ(box.offset_change_accumulator, Vec2::zero());
  EXPECT_EQ(box.h_scroll_bar_visibility, ScrollBarVisibility::auto_hide);
  EXPECT_EQ(box.v_scroll_bar_visibility, ScrollBarVisibility::auto_hide);
  EXPECT_FALSE(box.is_dragging);
  EXPECT_FALSE(box.is_active);
  EXPECT_EQ(box.pressed_scroll_offset, Vec2::zero());
  EXPECT_EQ(box.last_drag_point, Vec2::zero());
  EXPECT_EQ(box.content_entity, 0u);
  EXPECT_EQ(box.h_scroll_bar_entity, 0u);
  EXPECT_EQ(box.v_scroll_bar_entity, 0u);
  EXPECT_EQ(box.on_scroll_offset_changed, &noopScrollOffsetCallback);
  EXPECT_EQ(box.on_scroll_offset_changing, &noopScrollOffsetCallback);
  EXPECT_TRUE(box.scroll_offset_changed_action.empty());
  EXPECT_TRUE(box.scroll_offset_changing_action.empty());
}

// A press after earlier drags: keeps the offset, remembers it, and zeroes the drag bookkeeping.
TEST(ScrollBox, PressRestartsDragBookkeeping) {
  ScrollBox box = ScrollBox::init(kId);
  box.scroll_offset = Vec2{-30.0, -40.0};
  box.dragging_time_accumulator = 2.0f;
  box.stopping_time_accumulator = 3.0f;
  box.last_offset_change = Vec2{4.0, 5.0};
  box.offset_change_accumulator = Vec2{6.0, 7.0};
  box.momentum_is_active = true;
  box.momentum_duration = 0.5f;
  box.momentum_time_accumulator = 0.25f;
  watch(box);

  // The press is accepted away from any content, and the box keeps its offset while recording it
  // as pressed_scroll_offset.
  EXPECT_TRUE(box.handlePressed(Vec2{100.0, 100.0}));

  EXPECT_TRUE(box.is_dragging);
  EXPECT_TRUE(box.is_active);
  EXPECT_EQ(box.scroll_offset, (Vec2{-30.0, -40.0}));
  EXPECT_EQ(box.pressed_scroll_offset, (Vec2{-30.0, -40.0}));
  EXPECT_EQ(box.last_drag_point, (Vec2{100.0, 100.0}));
  EXPECT_EQ(box.dragging_time_accumulator, 0.0f);
  EXPECT_EQ(box.stopping_time_accumulator, 0.0f);
  EXPECT_EQ(box.last_offset_change, Vec2::zero());
  EXPECT_EQ(box.offset_change_accumulator, Vec2::zero());
  // Only the momentum flag is cleared. momentum_duration and momentum_time_accumulator keep their
  // earlier values.
  EXPECT_FALSE(box.momentum_is_active);
  EXPECT_EQ(box.momentum_duration, 0.5f);
  EXPECT_EQ(box.momentum_time_accumulator, 0.25f);
  EXPECT_EQ(box.interactable.state, InteractableState::pressed);
  EXPECT_EQ(g_interactable_pressed, 1);
  EXPECT_TRUE(g_offset_changed.empty());
  EXPECT_TRUE(g_offset_changing.empty());

  // A press during the drag restarts it from the new point.
  box.inputPositionUpdate(Vec2{110.0, 100.0});
  EXPECT_TRUE(box.handlePressed(Vec2{50.0, 50.0}));
  // The update to x 110 moved the offset by 10, from -30 to -20. The new press records -20, -40
  // and restarts from 50, 50, so moving to 55 adds 5 and gives -15.
  EXPECT_EQ(box.pressed_scroll_offset, (Vec2{-20.0, -40.0}));
  box.inputPositionUpdate(Vec2{55.0, 50.0});
  EXPECT_EQ(box.scroll_offset, (Vec2{-15.0, -40.0}));
}

TEST(ScrollBox, RefusedPressChangesNothing) {
  ScrollBox box = ScrollBox::init(kId);
  box.interactable.setEnabled(false);
  box.pressed_scroll_offset = Vec2{1.0, 2.0};
  box.last_drag_point = Vec2{3.0, 4.0};
  box.dragging_time_accumulator = 0.5f;
  box.momentum_is_active = true;
  watch(box);

  // With the interactable disabled, the press is refused and every drag field set above keeps its
  // value.
  EXPECT_FALSE(box.handlePressed(Vec2{100.0, 100.0}));
  EXPECT_FALSE(box.is_dragging);
  EXPECT_FALSE(box.is_active);
  EXPECT_EQ(box.pressed_scroll_offset, (Vec2{1.0, 2.0}));
  EXPECT_EQ(box.last_drag_point, (Vec2{3.0, 4.0}));
  EXPECT_EQ(box.dragging_time_accumulator, 0.5f);
  EXPECT_TRUE(box.momentum_is_active);
  EXPECT_FALSE(box.interactable.is_pressed);

  // Without an accepted press, the update neither moves the offset nor records the pointer, and no
  // hook runs.
  box.inputPositionUpdate(Vec2{110.0, 120.0});
  EXPECT_EQ(box.scroll_offset, Vec2::zero());
  EXPECT_EQ(box.last_drag_point, (Vec2{3.0, 4.0}));
  EXPECT_EQ(g_interactable_pressed, 0);
  EXPECT_TRUE(g_offset_changing.empty());
  EXPECT_TRUE(g_offset_changed.empty());
}

TEST(ScrollBox, UpdateWithoutPressDoesNothing) {
  ScrollBox box = ScrollBox::init(kId);
  watch(box);
  box.inputPositionUpdate(Vec2{110.0, 120.0});
  // A fresh box that was never pressed also ignores the update, and the drag time does not
  // advance.
  EXPECT_EQ(box.scroll_offset, Vec2::zero());
  EXPECT_EQ(box.last_drag_point, Vec2::zero());
  EXPECT_EQ(box.dragging_time_accumulator, 0.0f);
  EXPECT_TRUE(g_offset_changing.empty());
}

// Each update moves the offset by the pointer's movement since the previous point, scaled per
// axis, with disabled axes zeroed, and notifies every time, also when nothing moved.
TEST(ScrollBox, PositionUpdateMovesOffset) {
  // point is the pointer passed in. offset is the expected scroll_offset afterwards, and change is
  // the expected last_offset_change.
  struct Update {
    Vec2 point;
    Vec2 offset;
    Vec2 change;
  };
  struct Case {
    const char* name;
    Vec2 sensitivity;
    bool horizontal;
    bool vertical;
    Vec2 press;
    std::vector<Update> updates;
  };
  // Sensitivity 2, 0.5 with a move of 10, 20 gives 20, 10. With horizontal disabled, a NaN x or an
  // infinite x sensitivity still leaves x at 0, so the disabled axis cannot produce NaN from 0
  // times infinity or NaN times 0. An enabled axis passes NaN and infinity through unchanged.
  const Case cases[] = {
      {"follows the pointer, zero delta still notifies",
       {1.0, 1.0},
       true,
       true,
       {100.0, 100.0},
       {{{110.0, 120.0}, {10.0, 20.0}, {10.0, 20.0}}, {{110.0, 120.0}, {10.0, 20.0}, {0.0, 0.0}}}},
      {"sensitivity per axis", {2.0, 0.5}, true, true, {100.0, 100.0}, {{{110.0, 120.0}, {20.0, 10.0}, {20.0, 10.0}}}},
      {"horizontal disabled", {1.0, 1.0}, false, true, {100.0, 100.0}, {{{110.0, 120.0}, {0.0, 20.0}, {0.0, 20.0}}}},
      {"vertical disabled", {1.0, 1.0}, true, false, {100.0, 100.0}, {{{110.0, 120.0}, {10.0, 0.0}, {10.0, 0.0}}}},
      {"both disabled", {1.0, 1.0}, false, false, {100.0, 100.0}, {{{110.0, 120.0}, {0.0, 0.0}, {0.0, 0.0}}}},
      {"measures from the previous point, not the press",
       {1.0, 1.0},
       true,
       true,
       {100.0, 100.0},
       {{{105.0, 100.0}, {5.0, 0.0}, {5.0, 0.0}}, {{115.0, 100.0}, {15.0, 0.0}, {10.0, 0.0}}}},
      {"not bounded", {1.0, 1.0}, true, true, {0.0, 0.0}, {{{-500.0, 0.0}, {-500.0, 0.0}, {-500.0, 0.0}}}},
      {"infinite pointer", {1.0, 1.0}, true, true, {0.0, 0.0}, {{{kInfD, 0.0}, {kInfD, 0.0}, {kInfD, 0.0}}}},
      {"NaN pointer", {1.0, 1.0}, true, true, {0.0, 0.0}, {{{kNaND, 5.0}, {kNaND, 5.0}, {kNaND, 5.0}}}},
      {"disabled axis ignores a NaN pointer",
       {1.0, 1.0},
       false,
       true,
       {0.0, 0.0},
       {{{kNaND, 5.0}, {0.0, 5.0}, {0.0, 5.0}}}},
      {"disabled axis ignores an infinite sensitivity",
       {kInfD, 1.0},
       false,
       true,
       {0.0, 0.0},
       {{{10.0, 5.0}, {0.0, 5.0}, {0.0, 5.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollBox box = ScrollBox::init(kId);
    box.scroll_sensitivity = c.sensitivity;
    box.is_horizontal_scrolling_enabled = c.horizontal;
    box.is_vertical_scrolling_enabled = c.vertical;
    watch(box);
    ASSERT_TRUE(box.handlePressed(c.press));
    // The test expects each update to add 0.016 to dragging_time_accumulator. Summing in float in
    // the same order allows exact per-step equality, while the final check allows 1e-6 against a
    // product.
    float accumulated = 0.0f;
    for (std::size_t i = 0; i < c.updates.size(); ++i) {
      SCOPED_TRACE(i);
      const Update& u = c.updates[i];
      box.inputPositionUpdate(u.point);
      accumulated += 0.016f;
      EXPECT_TRUE(same(box.scroll_offset, u.offset)) << box.scroll_offset.x << ", " << box.scroll_offset.y;
      EXPECT_TRUE(same(box.last_offset_change, u.change));
      // The unscaled pointer position, also on a disabled axis.
      EXPECT_TRUE(same(box.last_drag_point, u.point));
      EXPECT_EQ(box.dragging_time_accumulator, accumulated);
      ASSERT_EQ(g_offset_changing.size(), i + 1);
      EXPECT_TRUE(same(g_offset_changing.back().offset, u.offset));
    }
    EXPECT_NEAR(box.dragging_time_accumulator, 0.016f * static_cast<float>(c.updates.size()), 1e-6f);
    // Updates leave pressed_scroll_offset at the offset recorded at the press, which is zero here.
    EXPECT_EQ(box.pressed_scroll_offset, Vec2::zero());
    EXPECT_TRUE(g_offset_changed.empty());
    expectCallsSawStoredOffset(g_offset_changing);
  }
}

// ---------------------------------------------------------------------------------------------
// Write-back hooks: a value or offset hook that stores into its own widget or into a widget it
// keeps in step. Each ends as soon as the stored value stops changing, also when it is NaN. The
// depth guard turns runaway recursion into a failed expectation instead of a stack overflow.

namespace {

// Deep enough for any chain that settles in a few steps, and shallow enough to stop a loop long
// before the stack runs out.
constexpr int kWriteBackDepthLimit = 64;

// Two boxes that copy each other's committed offset. a_changed and b_changed count how often each
// changed hook ran before the chain stopped.
struct PairedBoxes {
  ScrollBox a = ScrollBox::init(1);
  ScrollBox b = ScrollBox::init(2);
  int a_changed = 0;
  int b_changed = 0;
  int depth = 0;
  bool ran_away = false;

  // Guards a hook's write-back; false once the recursion has gone too deep.
  bool enter() {
    if (depth >= kWriteBackDepthLimit) {
      // ran_away stays set after the stack unwinds, so the test can report a runaway even though
      // every hook returned.
      ran_away = true;
      return false;
    }
    ++depth;
    return true;
  }

  // A static function taking a void* context, bound in link with ScrollOffsetCallback(&aChanged,
  // this). depth is only decremented after a write-back that was entered.
  static void aChanged(void* context, ElementId, Vec2 offset) {
    auto& pair = *static_cast<PairedBoxes*>(context);
    ++pair.a_changed;
    if (!pair.enter()) return;
    // b notifies only if this offset differs from what b already stores. That comparison is what
    // ends the chain.
    pair.b.setScrollOffset(offset);
    --pair.depth;
  }
  static void bChanged(void* context, ElementId, Vec2 offset) {
    auto& pair = *static_cast<PairedBoxes*>(context);
    ++pair.b_changed;
    if (!pair.enter()) return;
    pair.a.setScrollOffset(offset);
    --pair.depth;
  }

  // Both unconstrained; each one's committed offset is written into the other.
  void link() {
    a.is_scrolling_constrained = false;
    b.is_scrolling_constrained = false;
    // this is captured as the context, so a PairedBoxes must stay where it is after link. Each
    // test keeps it in a local.
    a.on_scroll_offset_changed = ScrollOffsetCallback(&aChanged, this);
    b.on_scroll_offset_changed = ScrollOffsetCallback(&bChanged, this);
  }
};

// A box that rounds its committed offset to whole pixels by writing it back. Its sizes are left
// unset, so the constraint does not hold it either.
struct RoundingBox {
  // Uses id 3, distinct from the pair's 1 and 2.
  ScrollBox box = ScrollBox::init(3);
  int changed = 0;
  int depth = 0;
  bool ran_away = false;

  void onChanged(ElementId, Vec2 offset) {
    ++changed;
    if (depth >= kWriteBackDepthLimit) {
      ran_away = true;
      return;
    }
    ++depth;
    // std::round sends halves away from zero, so -20.5 becomes -21, while a NaN axis stays NaN.
    box.setScrollOffset(Vec2{std::round(offset.x), std::round(offset.y)});
    --depth;
  }
};

}  // namespace

TEST(ScrollBox, WriteBackHooksSettleOnANaNOffset) {
  struct Case {
    const char* name;
    bool drag;  // a drag with a NaN pointer and its release; else setScrollOffset
    Vec2 written;
    int a_changed;
    int b_changed;
  };
  // a stores and notifies once. b takes the copy and notifies once. b's hook writes the same
  // offset back into a, which stores nothing new and calls nothing, giving 1 and 1. With NaN the
  // chain stops only if an equal NaN counts as unchanged.
  const Case cases[] = {
      {"a NaN from a drag's release", true, {}, 1, 1},
      {"a NaN written by the host", false, {kNaND, 5.0}, 1, 1},
      {"a NaN on both axes", false, {kNaND, kNaND}, 1, 1},
      {"numbers settle as before", false, {-3.0, 5.0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PairedBoxes pair;
    pair.link();
    if (c.drag) {
      ASSERT_TRUE(pair.a.handlePressed(Vec2{0.0, 0.0}));
      // A NaN x during the drag makes the offset NaN, -20. Only the changing hook fires here, and
      // the release then commits it to the paired box.
      pair.a.inputPositionUpdate(Vec2{kNaND, -20.0});
      ASSERT_TRUE(pair.a.handleReleased(Vec2{0.0, 0.0}));
    } else {
      pair.a.setScrollOffset(c.written);
    }
    EXPECT_FALSE(pair.ran_away);
    EXPECT_EQ(pair.a_changed, c.a_changed);
    EXPECT_EQ(pair.b_changed, c.b_changed);
    EXPECT_TRUE(same(pair.a.scroll_offset, pair.b.scroll_offset));
    // Nothing is left to settle: writing the stored offset again calls no hook.
    pair.b.setScrollOffset(pair.b.scroll_offset);
    EXPECT_EQ(pair.b_changed, c.b_changed);
  }

  struct RoundCase {
    const char* name;
    Vec2 written;
    Vec2 expected;
    int changed;
  };
  // -3.4, NaN: the first store calls the hook, which writes -3, NaN. x differs, so the box stores
  // and calls again. That call writes -3, NaN once more, which is unchanged, giving 2 calls.
  const RoundCase round_cases[] = {
      {"a NaN axis stays NaN", {-3.4, kNaND}, {-3.0, kNaND}, 2},
      {"NaN on both axes", {kNaND, kNaND}, {kNaND, kNaND}, 1},
      {"a whole offset is stored once", {-3.0, 4.0}, {-3.0, 4.0}, 1},
  };
  for (const RoundCase& c : round_cases) {
    SCOPED_TRACE(c.name);
    RoundingBox r;
    r.box.on_scroll_offset_changed = ScrollOffsetCallback::to<&RoundingBox::onChanged>(r);
    r.box.setScrollOffset(c.written);
    EXPECT_FALSE(r.ran_away);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_TRUE(same(r.box.scroll_offset, c.expected));
  }

  // The rounding box dragged with a NaN pointer comes to rest once and rounds the other axis once.
  RoundingBox r;
  r.box.on_scroll_offset_changed = ScrollOffsetCallback::to<&RoundingBox::onChanged>(r);
  ASSERT_TRUE(r.box.handlePressed(Vec2{0.0, 0.0}));
  // The release commits NaN, -20.5. The hook rewrites it as NaN, -21, which differs on y and calls
  // the hook a second time, and that write-back matches what is stored.
  r.box.inputPositionUpdate(Vec2{kNaND, -20.5});
  ASSERT_TRUE(r.box.handleReleased(Vec2{0.0, 0.0}));
  EXPECT_FALSE(r.ran_away);
  EXPECT_EQ(r.changed, 2);
  EXPECT_TRUE(same(r.box.scroll_offset, Vec2{kNaND, -21.0}));
}

// A slider whose bounds are both NaN stores a NaN as given; a hook that writes the value back (or
// into a slider kept in step) must still end.
TEST(Slider, WriteBackHookSettlesOnANaNValue) {
  // Local helper: write counts every attempt, even one refused by the depth guard, and the member
  // hooks are bound with ValueChangeCallback::to.
  struct Pair {
    Slider a = Slider::init(1);
    Slider b = Slider::init(2);
    int calls = 0;
    int depth = 0;
    bool ran_away = false;
    void write(Slider& target, float value) {
      ++calls;
      if (depth >= kWriteBackDepthLimit) {
        ran_away = true;
        return;
      }
      ++depth;
      target.setValue(value);
      --depth;
    }
    void aChanged(ElementId, float value) { write(b, value); }
    void bChanged(ElementId, float value) { write(a, value); }
    void selfChanged(ElementId, float value) { write(a, value); }
  };
  for (const bool paired : {true, false}) {
    SCOPED_TRACE(paired ? "paired sliders" : "a slider writing its own value");
    Pair p;
    // With both bounds NaN, fmin and fmax return the other argument, so setValue stores a NaN as
    // given.
    for (Slider* s : {&p.a, &p.b}) {
      s->min_value = kNaN;
      s->max_value = kNaN;
    }
    p.a.on_value_changed =
        paired ? ValueChangeCallback::to<&Pair::aChanged>(p) : ValueChangeCallback::to<&Pair::selfChanged>(p);
    p.b.on_value_changed = ValueChangeCallback::to<&Pair::bChanged>(p);
    // Paired: a goes from 0 to NaN and notifies, b goes from 0 to NaN and notifies, then b's hook
    // writes NaN into a, which already holds NaN, giving 2 calls. Alone: a's hook writes NaN into
    // a itself, giving 1 call.
    p.a.setValue(kNaN);
    EXPECT_FALSE(p.ran_away);
    EXPECT_EQ(p.calls, paired ? 2 : 1);
    EXPECT_TRUE(std::isnan(p.a.value));
  }
}

// ---------------------------------------------------------------------------------------------
// A pressed hook that ends the press it was called for: it releases the widget (or its
// interactable), or disables it because the press opened a modal dialog. The widget then starts
// nothing, ends a drag that was under way without committing it, and still returns true: the
// press was accepted and its hook ran.

namespace {

// How the pressed hook ends the press. none leaves it alone and is used by the control runs.
enum class Cancel : std::uint8_t { none, release_widget, release_interactable, disable };

const char* cancelName(Cancel how) {
  switch (how) {
    case Cancel::none: return "the hook lets the press be";
    case Cancel::release_widget: return "the hook releases the widget";
    case Cancel::release_interactable: return "the hook releases the interactable";
    case Cancel::disable: return "the hook disables the interactable";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

// The three cancelling variants every cancel test loops over. none is left out.
constexpr Cancel kCancels[] = {Cancel::release_widget, Cancel::release_interactable, Cancel::disable};

template <typename Widget>
struct CancellingPress {
  // Set by install; onPressed uses it to reach the widget whose press is under way.
  Widget* widget = nullptr;
  Cancel how = Cancel::none;
  int calls = 0;

  static void onPressed(void* context, ElementId, Vec2 point) {
    auto& self = *static_cast<CancellingPress*>(context);
    ++self.calls;
    switch (self.how) {
      case Cancel::none: break;
      // The result of the widget's handleReleased is discarded. During a drag this release
      // commits, as the commit counts in the tests show.
      case Cancel::release_widget: static_cast<void>(self.widget->handleReleased(point)); break;
      // Releases only the interactable: the widget's drag ends without any value or offset commit.
      case Cancel::release_interactable: static_cast<void>(self.widget->interactable.handleReleased(point)); break;
      case Cancel::disable: self.widget->interactable.setEnabled(false); break;
    }
  }
  void install(Widget& w) {
    widget = &w;
    // The context is this, so the hook object must outlive and stay beside the widget. Every test
    // keeps both as locals.
    w.interactable.pressed_callback = ActionCallback(&onPressed, this);
  }
};

template <typename Widget>
void expectPressCancelled(const Widget& w, Cancel how) {
  EXPECT_FALSE(w.is_dragging);
  EXPECT_FALSE(w.is_active);
  EXPECT_FALSE(w.interactable.is_pressed);
  // Only disabling clears is_handling_events. Both kinds of release leave the widget enabled.
  EXPECT_EQ(w.interactable.is_handling_events, how != Cancel::disable);
}

}  // namespace

TEST(Slider, PressedHookCanCancelThePress) {
  for (const bool during_drag : {false, true}) {
    for (const Cancel how : kCancels) {
      SCOPED_TRACE(during_drag ? "a second press during a drag" : "a first press");
      SCOPED_TRACE(cancelName(how));
      Slider slider = Slider::init(kId);
      watch(slider);
      CancellingPress<Slider> hook;
      hook.install(slider);
      if (during_drag) {
        ASSERT_TRUE(slider.handlePressed(Vec2{50.0, 10.0}));
        // At x 50 on the 200 track, the drag sets the value to 0.25. resetLog then drops that
        // notification, so only the cancelled press is counted.
        slider.inputPositionUpdate(Vec2{50.0, 10.0}, kTrack, Orientation::horizontal);
        resetLog();
      }
      const float before = slider.value;
      hook.how = how;
      // Still true: the press was accepted and its hook ran, even though the hook ended it.
      EXPECT_TRUE(slider.handlePressed(Vec2{100.0, 10.0}));
      // During a drag the hook has already run once for the first press.
      EXPECT_EQ(hook.calls, during_drag ? 2 : 1);
      expectPressCancelled(slider, how);
      // Only a release of the drag under way commits it, from inside the hook.
      const std::size_t commits = during_drag && how == Cancel::release_widget ? 1 : 0;
      EXPECT_EQ(g_changed.size(), commits);

      // After the cancelled press, the update moves nothing and the release returns false.
      slider.inputPositionUpdate(Vec2{180.0, 10.0}, kTrack, Orientation::horizontal);
      EXPECT_EQ(slider.value, before);
      EXPECT_TRUE(g_changing.empty());
      EXPECT_FALSE(slider.handleReleased(Vec2{180.0, 10.0}));
      EXPECT_EQ(g_changed.size(), commits);
    }
  }
  // The control: a hook that lets the press be starts the drag as before.
  Slider slider = Slider::init(kId);
  CancellingPress<Slider> hook;
  hook.install(slider);
  EXPECT_TRUE(slider.handlePressed(Vec2{100.0, 10.0}));
  EXPECT_TRUE(slider.is_dragging);
  slider.inputPositionUpdate(Vec2{180.0, 10.0}, kTrack, Orientation::horizontal);
  // The pointer at 180 of a 0..200 track is 0.9 along.
  EXPECT_FLOAT_EQ(slider.value, 0.9f);
}

// A vertical bar 200 px long with a 20 px handle at the top: 180 px of travel, a page of 1/9.
TEST(ScrollBar, PressedHookCanCancelThePress) {
  // Two corners: a bar 12 wide and 200 long on the vertical axis.
  constexpr Rect kBar{0.0, 0.0, 12.0, 200.0};
  struct Case {
    const char* name;
    bool during_drag;
    double press_y;  // 10: on the handle; 150: on the track below it
  };
  const Case cases[] = {
      {"a press on the handle starts no drag", false, 10.0},
      {"a press on the track moves no page", false, 150.0},
      {"a press on the track during a drag", true, 150.0},
      {"a press on the handle during a drag", true, 10.0},
  };
  for (const Case& c : cases) {
    for (const Cancel how : kCancels) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(cancelName(how));
      ScrollBar bar = ScrollBar::init(kId);
      bar.on_value_changed = recordChanged;
      bar.on_value_changing = recordChanging;
      g_value = &bar.value;
      resetLog();
      CancellingPress<ScrollBar> hook;
      hook.install(bar);
      if (c.during_drag) {
        // y 5 lies on the handle, which spans 0..20 at value 0, so the press starts a handle drag.
        ASSERT_TRUE(bar.handlePressed(Vec2{6.0, 5.0}, kBar));
        ASSERT_TRUE(bar.is_dragging);
        resetLog();
      }
      hook.how = how;
      EXPECT_TRUE(bar.handlePressed(Vec2{6.0, c.press_y}, kBar));
      expectPressCancelled(bar, how);
      EXPECT_EQ(bar.value, 0.0f);
      const std::size_t commits = c.during_drag && how == Cancel::release_widget ? 1 : 0;
      EXPECT_EQ(g_changed.size(), commits);

      // With a live drag from y 10 this would give 0.725. The expected 0 proves the cancelled
      // press left nothing running.
      bar.inputPositionUpdate(Vec2{6.0, 140.5}, kBar);
      EXPECT_EQ(bar.value, 0.0f);
      EXPECT_TRUE(g_changing.empty());
      EXPECT_FALSE(bar.handleReleased(Vec2{6.0, 140.5}));
      EXPECT_EQ(g_changed.size(), commits);
    }
  }
  // The controls: the handle follows the pointer, and the track press pages.
  ScrollBar bar = ScrollBar::init(kId);
  CancellingPress<ScrollBar> hook;
  hook.install(bar);
  EXPECT_TRUE(bar.handlePressed(Vec2{6.0, 10.0}, kBar));
  // From y 10 to 140.5 is 130.5 px of the 180 px of travel, which is 0.725.
  bar.inputPositionUpdate(Vec2{6.0, 140.5}, kBar);
  EXPECT_FLOAT_EQ(bar.value, 0.725f);
  EXPECT_TRUE(bar.handleReleased(Vec2{6.0, 140.5}));
  // The value is reset so the page is measured from the top. y 150 lies below the handle, and one
  // page is 20 / 180 = 1/9.
  bar.value = 0.0f;
  EXPECT_TRUE(bar.handlePressed(Vec2{6.0, 150.0}, kBar));
  EXPECT_FLOAT_EQ(bar.value, 1.0f / 9.0f);
}

TEST(ScrollBox, PressedHookCanCancelThePress) {
  for (const bool during_drag : {false, true}) {
    for (const Cancel how : kCancels) {
      SCOPED_TRACE(during_drag ? "a second press during a drag" : "a first press");
      SCOPED_TRACE(cancelName(how));
      ScrollBox box = ScrollBox::init(kId);
      box.view_size = Vec2{100.0, 100.0};
      // Gives the constrained box content sizes. The checks compare only against the offset held
      // before the cancelled press.
      box.content_size = Vec2{300.0, 500.0};
      watch(box);
      CancellingPress<ScrollBox> hook;
      hook.install(box);
      if (during_drag) {
        ASSERT_TRUE(box.handlePressed(Vec2{0.0, 0.0}));
        box.inputPositionUpdate(Vec2{-10.0, -20.0});
        resetLog();
      }
      const Vec2 before = box.scroll_offset;
      hook.how = how;
      EXPECT_TRUE(box.handlePressed(Vec2{0.0, 0.0}));
      expectPressCancelled(box, how);
      EXPECT_EQ(box.scroll_offset, before);
      // Only a widget release during a drag brings the offset to rest, and it does so from inside
      // the hook.
      const std::size_t rests = during_drag && how == Cancel::release_widget ? 1 : 0;
      EXPECT_EQ(g_offset_changed.size(), rests);

      box.inputPositionUpdate(Vec2{-30.0, -40.0});
      EXPECT_EQ(box.scroll_offset, before);
      EXPECT_TRUE(g_offset_changing.empty());
      EXPECT_FALSE(box.handleReleased(Vec2{-30.0, -40.0}));
      EXPECT_EQ(g_offset_changed.size(), rests);
    }
  }
  // The control: the drag starts and follows the pointer.
  ScrollBox box = ScrollBox::init(kId);
  CancellingPress<ScrollBox> hook;
  hook.install(box);
  EXPECT_TRUE(box.handlePressed(Vec2{0.0, 0.0}));
  box.inputPositionUpdate(Vec2{-30.0, -40.0});
  // The box starts unsized and unmoved at 0, 0, so the offset follows the pointer exactly.
  EXPECT_EQ(box.scroll_offset, (Vec2{-30.0, -40.0}));
}

TEST(Fader, InitDefaults) {
  // A fader starts fully shown and idle, with no render target.
  const Fader fader = Fader::init();
  EXPECT_EQ(fader.fade_value, 1.0f);
  EXPECT_EQ(fader.fade_target, 1.0f);
  EXPECT_EQ(fader.fade_speed, 1.0f);
  EXPECT_FALSE(fader.is_fading);
  EXPECT_FALSE(fader.use_render_to_texture);
  EXPECT_EQ(fader.render_target_width, 0);
  EXPECT_EQ(fader.render_target_height, 0);
}

TEST(Fader, FadeClampsTargetAndSpeed) {
  struct Case {
    const char* name;
    float target;
    float speed;
    float expected_target;
    float expected_speed;
  };
  // The target clamps to 0..1 like the slider, with NaN taking 1. Zero, negative, NaN and minus
  // infinite speeds all become 0.001, while a positive infinite speed is kept.
  constexpr Case cases[] = {
      {"inside", 0.3f, 2.0f, 0.3f, 2.0f},
      {"target above one", 1.5f, 1.0f, 1.0f, 1.0f},
      {"target below zero", -0.5f, 1.0f, 0.0f, 1.0f},
      {"NaN target takes the upper bound", kNaN, 1.0f, 1.0f, 1.0f},
      {"infinite targets", kInf, 1.0f, 1.0f, 1.0f},
      {"minus infinite target", -kInf, 1.0f, 0.0f, 1.0f},
      {"zero speed", 0.5f, 0.0f, 0.5f, 0.001f},
      {"negative speed", 0.5f, -3.0f, 0.5f, 0.001f},
      {"NaN speed", 0.5f, kNaN, 0.5f, 0.001f},
      {"minus infinite speed", 0.5f, -kInf, 0.5f, 0.001f},
      {"infinite speed is kept", 0.5f, kInf, 0.5f, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fader fader = Fader::init();
    fader.fade_value = 0.25f;
    fader.fade(c.target, c.speed);
    EXPECT_EQ(fader.fade_target, c.expected_target);
    EXPECT_EQ(fader.fade_speed, c.expected_speed);
    EXPECT_TRUE(fader.is_fading);
    EXPECT_EQ(fader.fade_value, 0.25f);  // a fade starts from where the level stands
  }
  Fader fader = Fader::init();
  fader.fade_value = 0.0f;
  // fadeIn targets 1 at the given speed and, like fade, starts from the current level.
  fader.fadeIn(2.0f);
  EXPECT_EQ(fader.fade_target, 1.0f);
  EXPECT_EQ(fader.fade_speed, 2.0f);
  EXPECT_TRUE(fader.is_fading);
  EXPECT_EQ(fader.fade_value, 0.0f);
}

TEST(Fader, UpdateSteps) {
  struct Step {
    float dt;
    float value;
    bool fading;
  };
  struct Case {
    const char* name;
    float start;
    float target;
    float speed;
    bool start_fade;  // false: is_fading stays false
    std::vector<Step> steps;
  };
  // Each update moves fade_value by speed * dt towards the target: from 0 at speed 2, 0.25 s gives
  // 0.5. From 0.9, a step of 0.5 would reach 1.4 but lands on 1 and ends the fade. Fading out, 0.5
  // - 2 * 0.5 would be -0.5 and lands on 0.
  const Case cases[] = {
      {"fade in half way", 0.0f, 1.0f, 2.0f, true, {{0.25f, 0.5f, true}}},
      {"fade in reaches the target", 0.0f, 1.0f, 1.0f, true, {{1.0f, 1.0f, false}}},
      {"fade in lands on the target, not past it", 0.9f, 1.0f, 1.0f, true, {{0.5f, 1.0f, false}}},
      {"fade out", 1.0f, 0.0f, 2.0f, true, {{0.25f, 0.5f, true}, {0.5f, 0.0f, false}}},
      {"already at the target", 0.4f, 0.4f, 1.0f, true, {{0.5f, 0.4f, false}}},
      {"zero step", 0.0f, 1.0f, 1.0f, true, {{0.0f, 0.0f, true}, {0.25f, 0.25f, true}}},
      {"not fading", 0.2f, 1.0f, 1.0f, false, {{0.5f, 0.2f, false}}},
      {"after the end", 0.9f, 1.0f, 1.0f, true, {{0.5f, 1.0f, false}, {0.5f, 1.0f, false}}},
      {"infinite step lands on the target", 0.3f, 0.0f, 1.0f, true, {{kInf, 0.0f, false}}},
      {"NaN level ends the fade unchanged", kNaN, 1.0f, 1.0f, true, {{0.5f, kNaN, false}}},
      // 0 * infinity has no direction: the level must not turn into NaN.
      {"zero step at infinite speed moves nothing",
       0.25f,
       1.0f,
       kInf,
       true,
       {{0.0f, 0.25f, true}, {0.5f, 1.0f, false}}},
      {"NaN step moves nothing", 0.25f, 0.0f, 1.0f, true, {{kNaN, 0.25f, true}, {0.125f, 0.125f, true}}},
      {"NaN step still ends a fade that is at its target", 0.5f, 0.5f, 1.0f, true, {{kNaN, 0.5f, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fader fader = Fader::init();
    fader.fade_value = c.start;
    if (c.start_fade) {
      fader.fade(c.target, c.speed);
    } else {
      // Setting the target directly leaves is_fading false, so update changes nothing.
      fader.fade_target = c.target;
    }
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      fader.update(c.steps[i].dt);
      EXPECT_TRUE(same(fader.fade_value, c.steps[i].value)) << fader.fade_value;
      EXPECT_EQ(fader.is_fading, c.steps[i].fading);
    }
  }
}

// Frame after frame the level moves monotonically towards the target, never past it, and ends
// exactly on it.
TEST(Fader, NeverOvershootsAndLandsExactly) {
  struct Case {
    const char* name;
    float start;
    float target;
    float speed;
    float dt;
  };
  constexpr Case cases[] = {
      {"fade in", 0.0f, 1.0f, 0.37f, 1.0f / 60.0f},     {"fade to a middle level", 0.1f, 0.7f, 1.3f, 1.0f / 144.0f},
      {"fade out", 0.95f, 0.0f, 2.9f, 0.0166f},         {"fade down to a middle level", 1.0f, 0.3f, 0.77f, 0.033f},
      {"a few coarse steps", 0.0f, 0.999f, 3.3f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fader fader = Fader::init();
    fader.fade_value = c.start;
    fader.fade(c.target, c.speed);
    // The direction is fixed from the start. Every frame must keep moving that way without passing
    // the target.
    const bool rising = c.start < c.target;
    float previous = fader.fade_value;
    int frames = 0;
    // The frame cap keeps a fade that never ends from looping forever. EXPECT_FALSE then reports
    // it.
    while (fader.is_fading && frames < 100000) {
      fader.update(c.dt);
      ++frames;
      if (rising) {
        EXPECT_GE(fader.fade_value, previous);
        EXPECT_LE(fader.fade_value, c.target);
      } else {
        EXPECT_LE(fader.fade_value, previous);
        EXPECT_GE(fader.fade_value, c.target);
      }
      previous = fader.fade_value;
    }
    EXPECT_FALSE(fader.is_fading);
    // Bitwise, so a fade down to 0 must end on +0 and not -0, and no fade may stop one ulp short
    // of its target.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fader.fade_value), std::bit_cast<std::uint32_t>(c.target));
  }
}
