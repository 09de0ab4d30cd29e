/*
 * Tests the value types behind an interactable widget: the fixed-capacity StateActionList of
 * tagged StateAction variants, the Interactable record whose hover, press and enable flags produce
 * a display state, and the callback types that hosts attach to widgets. The Interactable tests use
 * watch to install recording hooks. watch stores the record's address in g_watched and clears
 * g_calls. The tests then drive operations through run and compare the flags, state, return value
 * and hook log against tables. kComputeStateTable is the one reference for turning the three flags
 * into a state, used both directly and by the transition table. The hook tests cover null,
 * plain-function, context and member-function callbacks on Interactable, Slider, ScrollBar and
 * ScrollBox.
 */
#include <tarn_ui_interactable.hpp>
#include <tarn_ui_scroll.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

using namespace tarn_ui;

namespace {

// Records are copied freely by hosts and widgets: a member that is not trivially copyable (a
// string that owns its bytes, a list on the heap) would break that.
static_assert(std::is_trivially_copyable_v<StateAction>);
// The list holds its actions inline, so copying it must copy the slots as bytes too.
static_assert(std::is_trivially_copyable_v<StateActionList>);
static_assert(std::is_trivially_copyable_v<Interactable>);

// Exact comparison of two actions: tag, target and every payload field.
bool sameAction(const StateAction& a, const StateAction& b) {
  // The index check must come first: std::get<T>(b) below throws std::bad_variant_access when b
  // holds another alternative.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if (x.target_id != y.target_id) return false;
        if constexpr (std::is_same_v<T, ColorAction>) {
          return x.color == y.color;
        } else if constexpr (std::is_same_v<T, AlphaAction>) {
          return x.alpha == y.alpha;
        } else if constexpr (std::is_same_v<T, SpriteAction>) {
          // Paths are compared by address and length, not by text, so two actions naming the same
          // file through different buffers compare unequal. This matches the list's rule of
          // keeping the caller's pointer, and copies of a list still compare equal because they
          // share those pointers.
          return x.sprite_path.data() == y.sprite_path.data() && x.sprite_path.size() == y.sprite_path.size() &&
                 x.cell_index == y.cell_index;
        } else if constexpr (std::is_same_v<T, FontAction>) {
          return x.font_path.data() == y.font_path.data() && x.font_path.size() == y.font_path.size() &&
                 x.effect_index == y.effect_index;
        } else if constexpr (std::is_same_v<T, VisibilityAction>) {
          return x.visible == y.visible;
        } else {
          // The only alternative left here is ProjectiveTransformAction, whose whole 3x3 m is
          // compared with ==.
          return x.m == y.m;
        }
      },
      a);
}

// A value-initialised StateAction holds its first alternative, ColorAction, with target 0 and an
// all-zero colour. This helper checks that pattern both for unused list slots and for a plain
// StateAction{}.
void expectZeroFilled(const StateAction& action) {
  EXPECT_EQ(tagOf(action), StateActionTag::color);
  EXPECT_EQ(targetOf(action), 0u);
  const auto* color = std::get_if<ColorAction>(&action);
  // A failed ASSERT returns from this helper only, so the next line never dereferences null, while
  // the calling test goes on.
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->color, (Color{0.0f, 0.0f, 0.0f, 0.0f}));
}

// One action of every variant, each with its own target so that slots can be told apart.
const char kSpritePath[] = "ui/buttons.png";
// These arrays have static storage, so string_views into them stay valid for every test, and their
// addresses can be compared with the data() a list hands back.
const char kFontPath[] = "fonts/title.ttf";

// Targets run 1 to 6 in tag order, so slot i of a list built from this array holds target i + 1,
// and tag i.
std::array<StateAction, 6> oneOfEachVariant() {
  return {StateAction{ColorAction{1, Color{0.25f, 0.5f, 0.75f, 1.0f}}},
          StateAction{AlphaAction{2, 0.5f}},
          StateAction{SpriteAction{3, std::string_view{kSpritePath}, 7}},
          StateAction{FontAction{4, std::string_view{kFontPath}, 2}},
          StateAction{VisibilityAction{5, true}},
          StateAction{ProjectiveTransformAction{6, {{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}}}}}};
}

}  // namespace

TEST(StateActionList, InitIsEmptyWithZeroFilledSlots) {
  const StateActionList list = StateActionList::init();
  EXPECT_EQ(list.count, 0u);
  EXPECT_TRUE(list.items().empty());
  for (const StateAction& slot : list.actions) expectZeroFilled(slot);
  // A default-constructed action matches the fill init gives each slot, so unused slots look
  // exactly like StateAction{}.
  expectZeroFilled(StateAction{});
}

TEST(StateActionList, AddKeepsOrderOfAddition) {
  StateActionList list = StateActionList::init();
  list.add(StateAction{ColorAction{1, Color::white()}});
  list.add(StateAction{AlphaAction{2, 0.5f}});

  EXPECT_EQ(list.count, 2u);
  // items() spans only the first count slots: after two adds it has size 2, while actions keeps
  // all its slots.
  const auto items = list.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(tagOf(items[0]), StateActionTag::color);
  EXPECT_EQ(targetOf(items[0]), 1u);
  EXPECT_EQ(std::get<ColorAction>(items[0]).color, Color::white());
  EXPECT_EQ(tagOf(items[1]), StateActionTag::alpha);
  EXPECT_EQ(targetOf(items[1]), 2u);
  EXPECT_EQ(std::get<AlphaAction>(items[1]).alpha, 0.5f);
  // A view of the list's own storage, not a copy.
  EXPECT_EQ(items.data(), list.actions.data());
  // The slots past count keep their zero fill.
  for (std::size_t i = 2; i < list.actions.size(); ++i) expectZeroFilled(list.actions[i]);
}

// The list holds at most eight actions; the ninth and tenth adds neither report an error nor grow
// count.
TEST(StateActionList, AdditionsPastEightAreDroppedSilently) {
  StateActionList list = StateActionList::init();
  for (int i = 0; i < 10; ++i) list.add(StateAction{VisibilityAction{0, true}});
  EXPECT_EQ(list.count, 8u);
  EXPECT_EQ(list.items().size(), 8u);

  // A full list of distinct actions: further additions change neither the slots nor count.
  StateActionList full = StateActionList::init();
  // The six variants fill slots 0 to 5 with targets 1 to 6, and the next two adds put targets 7
  // and 8 into slots 6 and 7, so the list is full with every target distinct.
  for (const StateAction& action : oneOfEachVariant()) full.add(action);
  full.add(StateAction{AlphaAction{7, 0.125f}});
  full.add(StateAction{ColorAction{8, Color::black()}});
  ASSERT_EQ(full.count, 8u);
  // A byte copy taken while full; the adds that follow must leave full identical to it.
  const StateActionList before = full;
  full.add(StateAction{VisibilityAction{9, false}});
  full.add(StateAction{ColorAction{10, Color::white()}});
  EXPECT_EQ(full.count, 8u);
  for (std::size_t i = 0; i < full.actions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(sameAction(full.actions[i], before.actions[i]));
    // Slot 7 still holds target 8, so neither target 9 nor target 10 overwrote a slot.
    EXPECT_EQ(targetOf(full.actions[i]), i + 1);
  }
}

TEST(StateActionList, CopyIsIndependentValue) {
  StateActionList list = StateActionList::init();
  list.add(StateAction{AlphaAction{2, 0.5f}});
  // Copying the list must give independent slots. Writing through copy below leaves list's count
  // at 1 and its alpha at 0.5.
  StateActionList copy = list;
  copy.add(StateAction{VisibilityAction{3, true}});
  std::get<AlphaAction>(copy.actions[0]).alpha = 0.25f;

  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(std::get<AlphaAction>(list.actions[0]).alpha, 0.5f);
  EXPECT_EQ(copy.count, 2u);
}

TEST(StateAction, EachVariantReadsBackWithItsTag) {
  StateActionList list = StateActionList::init();
  for (const StateAction& action : oneOfEachVariant()) list.add(action);
  const auto items = list.items();
  ASSERT_EQ(items.size(), 6u);

  // The tag is the variant's index, in the order color, alpha, sprite, font, visibility, transform.
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    // The tag's numeric value equals the variant index, so StateActionTag and the alternative
    // order of StateAction must stay in step.
    EXPECT_EQ(static_cast<std::size_t>(tagOf(items[i])), i);
    EXPECT_EQ(targetOf(items[i]), i + 1);
  }
  EXPECT_EQ(std::get<ColorAction>(items[0]).color, (Color{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(std::get<AlphaAction>(items[1]).alpha, 0.5f);

  // Paths are the caller's bytes: the list holds the same pointer, never a copy.
  const auto& sprite = std::get<SpriteAction>(items[2]);
  EXPECT_EQ(sprite.sprite_path.data(), kSpritePath);
  // A string_view comparison is by content, so this checks the text, while the line above checks
  // the address.
  EXPECT_EQ(sprite.sprite_path, "ui/buttons.png");
  EXPECT_EQ(sprite.cell_index, 7u);
  const auto& font = std::get<FontAction>(items[3]);
  EXPECT_EQ(font.font_path.data(), kFontPath);
  EXPECT_EQ(font.effect_index, 2u);

  EXPECT_TRUE(std::get<VisibilityAction>(items[4]).visible);
  // Three groups of three, the first index selecting the group.
  const auto& m = std::get<ProjectiveTransformAction>(items[5]).m;
  // Indexed m[group][position]: m[0][2] is the last value of the first group (3), m[1][0] the
  // first of the second (4), m[2][1] the middle of the third (8).
  EXPECT_EQ(m[0][2], 3.0f);
  EXPECT_EQ(m[1][0], 4.0f);
  EXPECT_EQ(m[2][1], 8.0f);
}

namespace {

// Every record in the hook and transition tests uses this id, and each logged hook call is checked
// to carry it back.
constexpr ElementId kId = 42;

// One value per hook field of Interactable, so the log tells which hook fired.
enum class HookKind : std::uint8_t { hover_start, hover_end, pressed, released };

// One hook call with the record as the hook found it.
struct HookCall {
  HookKind kind;
  ElementId element_id;
  Vec2 point;
  // state and the flags as the hook saw them, which lets tests prove each hook runs after the
  // record has been updated.
  InteractableState state;
  bool is_hover;
  bool is_pressed;
  bool is_handling_events;
  Vec2 pressed_point;
};

// Hooks carry no context: they read the record under test back through this pointer.
const Interactable* g_watched = nullptr;
// A log in call order. Tests index into it from 0, so each scenario must call watch before its
// first operation.
std::vector<HookCall> g_calls;

// One instantiation per kind gives four distinct plain functions that fit the hook fields without
// needing a context to know which hook fired.
template <HookKind kind>
void recordHook(ElementId element_id, Vec2 point) {
  // g_watched must point at the live record being driven. A hook firing on an unwatched record
  // would log another record's fields.
  const Interactable& r = *g_watched;
  g_calls.push_back(
      HookCall{kind, element_id, point, r.state, r.is_hover, r.is_pressed, r.is_handling_events, r.pressed_point});
}

// Installs recording hooks on `record`, points the hooks at it and clears the log. The record
// must stay where it is while it is watched.
void watch(Interactable& record) {
  record.hover_start_callback = recordHook<HookKind::hover_start>;
  record.hover_end_callback = recordHook<HookKind::hover_end>;
  record.pressed_callback = recordHook<HookKind::pressed>;
  record.released_callback = recordHook<HookKind::released>;
  // Only the address is kept. If record is copied or moved after this, the hooks keep reading the
  // old object.
  g_watched = &record;
  g_calls.clear();
}

enum class Op : std::uint8_t { hover_start, hover_end, press, release, lost_active_status, disable, enable };

// Runs one operation; the result of the operations that have one.
std::optional<bool> run(Interactable& record, Op op, Vec2 point) {
  switch (op) {
    case Op::hover_start: record.handleHoverStart(); return std::nullopt;
    case Op::hover_end: record.handleHoverEnd(); return std::nullopt;
    // Press and release return their bool. The other operations yield nullopt, so a test can tell
    // "no result" apart from false.
    case Op::press: return record.handlePressed(point);
    case Op::release: return record.handleReleased(point);
    case Op::lost_active_status: record.lostActiveStatus(); return std::nullopt;
    case Op::disable: record.setEnabled(false); return std::nullopt;
    case Op::enable: record.setEnabled(true); return std::nullopt;
  }
  // Reached only for a value outside the enumerators; it keeps every path returning.
  return std::nullopt;
}

// The derivation of the state from the flags, all eight combinations.
struct ComputeStateRow {
  bool is_handling_events;
  bool is_pressed;
  bool is_hover;
  InteractableState expected;
};
// The rules the rows encode: without event handling the state is disabled whatever the other
// flags; with handling, pressed outranks hover, hover applies only when not pressed, and normal
// needs both false.
constexpr std::array<ComputeStateRow, 8> kComputeStateTable{{
    {false, false, false, InteractableState::disabled},
    {false, false, true, InteractableState::disabled},
    {false, true, false, InteractableState::disabled},
    {false, true, true, InteractableState::disabled},
    {true, true, false, InteractableState::pressed},
    {true, true, true, InteractableState::pressed},
    {true, false, true, InteractableState::hover},
    {true, false, false, InteractableState::normal},
}};

// Linear search over all eight combinations. Since every combination is present, ADD_FAILURE fires
// only if a row is removed or duplicated wrongly.
InteractableState computedFromTable(bool handling, bool pressed, bool hover) {
  for (const ComputeStateRow& row : kComputeStateTable) {
    if (row.is_handling_events == handling && row.is_pressed == pressed && row.is_hover == hover) return row.expected;
  }
  ADD_FAILURE() << "flag combination missing from the table";
  return InteractableState::normal;
}

}  // namespace

TEST(Interactable, InitDefaults) {
  const Interactable record = Interactable::init(1);
  EXPECT_EQ(record.element_id, 1u);
  EXPECT_EQ(record.state, InteractableState::normal);
  EXPECT_FALSE(record.is_hover);
  EXPECT_FALSE(record.is_pressed);
  EXPECT_TRUE(record.is_handling_events);
  EXPECT_FALSE(record.is_handling_multi_touch);
  EXPECT_TRUE(record.is_auto_activation_enabled);
  EXPECT_EQ(record.pressed_point, Vec2::zero());
  EXPECT_EQ(record.pressed_multi_touch_index, -1);
  // All three state lists start empty with zero-filled slots.
  for (const StateActionList* list :
       {&record.hover_state_actions, &record.pressed_state_actions, &record.disabled_state_actions}) {
    EXPECT_EQ(list->count, 0u);
    for (const StateAction& slot : list->actions) expectZeroFilled(slot);
  }
  // The default hooks are the noop function, not null; the two compare unequal.
  EXPECT_EQ(record.hover_start_callback, &noopActionCallback);
  EXPECT_EQ(record.hover_end_callback, &noopActionCallback);
  EXPECT_EQ(record.pressed_callback, &noopActionCallback);
  EXPECT_EQ(record.released_callback, &noopActionCallback);
  for (std::string_view name : {record.hover_start_action, record.hover_end_action, record.pressed_action,
                                record.released_action, record.outside_released_action}) {
    EXPECT_TRUE(name.empty());
  }
}

TEST(Interactable, ComputeStateFromFlags) {
  for (const ComputeStateRow& row : kComputeStateTable) {
    SCOPED_TRACE(::testing::Message() << "handling " << row.is_handling_events << " pressed " << row.is_pressed
                                      << " hover " << row.is_hover);
    Interactable record = Interactable::init(1);
    record.is_handling_events = row.is_handling_events;
    record.is_pressed = row.is_pressed;
    record.is_hover = row.is_hover;
    // No row of the table yields expanded, so if computeState wrote the field the next check would
    // see the change.
    record.state = InteractableState::expanded;
    EXPECT_EQ(record.computeState(), row.expected);
    // Read only: the stored state is not touched.
    EXPECT_EQ(record.state, InteractableState::expanded);
  }
}

// Every row of the transition table, run from every combination of the three flags. The stored
// state starts at a value no operation produces, so a kept state and a written one differ.
TEST(Interactable, TransitionTable) {
  // Guard limits which start flags a row runs from. The accepted press runs only from handling
  // true and the refused press only from handling false, so together they cover all eight starts
  // once.
  enum class Guard : std::uint8_t { none, handling, not_handling };
  // kept means the flag keeps its start value; set_true and set_false mean the operation forces
  // it.
  enum class After : std::uint8_t { kept, set_true, set_false };
  // computed means the state comes from kComputeStateTable applied to the flags after the call;
  // unchanged means the preset expanded must survive.
  enum class NewState : std::uint8_t { computed, unchanged, normal, pressed, disabled };
  // pressed_point means the hook gets the record's stored pressed_point, which stays earlier_press
  // in the hover rows since they store none; p means the hook gets the call's own argument.
  enum class HookPoint : std::uint8_t { pressed_point, p };
  // previous_pressed means handleReleased returns is_pressed as it was before the call.
  enum class Result : std::uint8_t { none, true_, false_, previous_pressed };
  struct Case {
    const char* name;
    Op op;
    Guard guard;
    After is_hover;
    After is_pressed;
    After is_handling_events;
    bool stores_pressed_point;
    NewState state;
    std::optional<HookKind> hook;
    HookPoint hook_point;
    Result result;
  };
  // For example, handleReleased from hover, pressed and handling gives hover true, pressed false
  // and handling true. The computed state is then hover, the result is true, and the released hook
  // gets p. lostActiveStatus writes normal directly and keeps is_handling_events.
  const Case cases[] = {
      {"handleHoverStart", Op::hover_start, Guard::none, After::set_true, After::kept, After::kept, false,
       NewState::computed, HookKind::hover_start, HookPoint::pressed_point, Result::none},
      {"handleHoverEnd", Op::hover_end, Guard::none, After::set_false, After::kept, After::kept, false,
       NewState::computed, HookKind::hover_end, HookPoint::pressed_point, Result::none},
      {"handlePressed accepted", Op::press, Guard::handling, After::kept, After::set_true, After::kept, true,
       NewState::pressed, HookKind::pressed, HookPoint::p, Result::true_},
      {"handlePressed refused", Op::press, Guard::not_handling, After::kept, After::kept, After::kept, false,
       NewState::unchanged, std::nullopt, HookPoint::p, Result::false_},
      {"handleReleased", Op::release, Guard::none, After::kept, After::set_false, After::kept, false,
       NewState::computed, HookKind::released, HookPoint::p, Result::previous_pressed},
      {"lostActiveStatus", Op::lost_active_status, Guard::none, After::set_false, After::set_false, After::kept, false,
       NewState::normal, std::nullopt, HookPoint::p, Result::none},
      {"setEnabled(false)", Op::disable, Guard::none, After::set_false, After::set_false, After::set_false, false,
       NewState::disabled, std::nullopt, HookPoint::p, Result::none},
      {"setEnabled(true)", Op::enable, Guard::none, After::kept, After::kept, After::set_true, false, NewState::normal,
       std::nullopt, HookPoint::p, Result::none},
  };
  // kept returns the start value; any other rule yields whether it is set_true.
  const auto apply = [](After rule, bool before) { return rule == After::kept ? before : rule == After::set_true; };
  // p and earlier_press differ, so each hook point and the stored pressed_point show which source
  // they came from.
  const Vec2 p{100.0, 200.0};
  const Vec2 earlier_press{3.0, 4.0};

  for (const Case& c : cases) {
    // Bit 0 is hover, bit 1 pressed and bit 2 handling. For example, flags 6 starts with pressed
    // and handling but no hover.
    for (int flags = 0; flags < 8; ++flags) {
      const bool hover = (flags & 1) != 0;
      const bool pressed = (flags & 2) != 0;
      const bool handling = (flags & 4) != 0;
      if (c.guard == Guard::handling && !handling) continue;
      if (c.guard == Guard::not_handling && handling) continue;
      SCOPED_TRACE(::testing::Message() << c.name << " from hover " << hover << " pressed " << pressed << " handling "
                                        << handling);

      Interactable record = Interactable::init(kId);
      record.is_hover = hover;
      record.is_pressed = pressed;
      record.is_handling_events = handling;
      record.state = InteractableState::expanded;
      // Seeds pressed_point so that a row which does not store a press point leaves a value that
      // differs from p.
      record.pressed_point = earlier_press;
      // Fields kept for the host must pass through every operation untouched.
      record.is_handling_multi_touch = true;
      record.is_auto_activation_enabled = false;
      record.pressed_multi_touch_index = 5;
      // watch comes after every field is set. The record is not moved for the rest of the
      // iteration, so g_watched stays valid.
      watch(record);

      const std::optional<bool> result = run(record, c.op, p);

      const bool hover_after = apply(c.is_hover, hover);
      const bool pressed_after = apply(c.is_pressed, pressed);
      const bool handling_after = apply(c.is_handling_events, handling);
      EXPECT_EQ(record.is_hover, hover_after);
      EXPECT_EQ(record.is_pressed, pressed_after);
      EXPECT_EQ(record.is_handling_events, handling_after);
      // Only an accepted press stores its point; every other row, the refused press included, must
      // keep earlier_press.
      EXPECT_EQ(record.pressed_point, c.stores_pressed_point ? p : earlier_press);

      // expanded is the start value, so unchanged rows need no assignment in the switch.
      InteractableState expected_state = InteractableState::expanded;
      switch (c.state) {
        case NewState::computed: expected_state = computedFromTable(handling_after, pressed_after, hover_after); break;
        case NewState::unchanged: break;
        case NewState::normal: expected_state = InteractableState::normal; break;
        case NewState::pressed: expected_state = InteractableState::pressed; break;
        case NewState::disabled: expected_state = InteractableState::disabled; break;
      }
      EXPECT_EQ(record.state, expected_state);

      switch (c.result) {
        case Result::none: EXPECT_FALSE(result.has_value()); break;
        case Result::true_: EXPECT_EQ(result, std::optional<bool>{true}); break;
        case Result::false_: EXPECT_EQ(result, std::optional<bool>{false}); break;
        case Result::previous_pressed: EXPECT_EQ(result, std::optional<bool>{pressed}); break;
      }

      EXPECT_EQ(record.element_id, kId);
      EXPECT_TRUE(record.is_handling_multi_touch);
      EXPECT_FALSE(record.is_auto_activation_enabled);
      EXPECT_EQ(record.pressed_multi_touch_index, 5);

      // Rows without a hook must leave the log empty; a refused press, lostActiveStatus and both
      // setEnabled calls call no hook.
      if (!c.hook) {
        EXPECT_TRUE(g_calls.empty());
        continue;
      }
      ASSERT_EQ(g_calls.size(), 1u);
      const HookCall& call = g_calls[0];
      EXPECT_EQ(call.kind, *c.hook);
      EXPECT_EQ(call.element_id, kId);
      // In the hover rows record.pressed_point is still earlier_press after the call, so this
      // checks that the hook got the stored point, not p.
      EXPECT_EQ(call.point, c.hook_point == HookPoint::p ? p : record.pressed_point);
      // The hook runs last: flags and state were already stored when it read the record.
      EXPECT_EQ(call.state, record.state);
      EXPECT_EQ(call.is_hover, record.is_hover);
      EXPECT_EQ(call.is_pressed, record.is_pressed);
      EXPECT_EQ(call.is_handling_events, record.is_handling_events);
      EXPECT_EQ(call.pressed_point, record.pressed_point);
    }
  }
}

TEST(Interactable, TypicalSequences) {
  struct Step {
    Op op;
    InteractableState expected;
    // true only for a press the record is expected to turn down; such a press must return false.
    bool refused = false;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The expected return of every release step in the case.
    bool release_result;
  };
  using S = InteractableState;
  // In the third case the hover end comes while pressed, and pressed outranks hover, so the state
  // stays pressed. The release then clears is_pressed with is_hover already false, giving normal
  // and returning true.
  const Case cases[] = {
      {"hover start, press, release, hover end",
       {{Op::hover_start, S::hover}, {Op::press, S::pressed}, {Op::release, S::hover}, {Op::hover_end, S::normal}},
       true},
      {"press, release (never hovered)", {{Op::press, S::pressed}, {Op::release, S::normal}}, true},
      {"hover start, press, hover end, release",
       {{Op::hover_start, S::hover}, {Op::press, S::pressed}, {Op::hover_end, S::pressed}, {Op::release, S::normal}},
       true},
      {"release without press", {{Op::release, S::normal}}, false},
      {"release without press while hovered", {{Op::hover_start, S::hover}, {Op::release, S::hover}}, false},
      {"disable, hover start, press, release",
       {{Op::disable, S::disabled},
        {Op::hover_start, S::disabled},
        {Op::press, S::disabled, true},
        {Op::release, S::disabled}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interactable record = Interactable::init(kId);
    watch(record);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      // The same point at every step; the point never affects the state.
      const std::optional<bool> result = run(record, step.op, Vec2{100.0, 200.0});
      EXPECT_EQ(record.state, step.expected);
      if (step.op == Op::press) {
        EXPECT_EQ(result, std::optional<bool>{!step.refused});
      }
      if (step.op == Op::release) {
        EXPECT_EQ(result, std::optional<bool>{c.release_result});
      }
    }
  }
}

TEST(Interactable, RefusedPressLeavesRecordUntouched) {
  Interactable record = Interactable::init(kId);
  // Disable first, since setEnabled(false) clears is_hover. The hover flag and drop_valid are then
  // set by hand, drop_valid being a state no operation writes, so any change would show.
  record.setEnabled(false);
  record.is_hover = true;
  record.state = InteractableState::drop_valid;
  record.pressed_point = Vec2{5.0, 6.0};
  record.pressed_state_actions.add(StateAction{AlphaAction{3, 0.5f}});
  watch(record);
  // A byte copy of the whole record, taken after watch so both share the recording hooks.
  const Interactable before = record;

  EXPECT_FALSE(record.handlePressed(Vec2{100.0, 200.0}));

  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(record.state, before.state);
  EXPECT_EQ(record.is_hover, before.is_hover);
  EXPECT_EQ(record.is_pressed, before.is_pressed);
  EXPECT_EQ(record.is_handling_events, before.is_handling_events);
  EXPECT_EQ(record.pressed_point, before.pressed_point);
  // The state action lists are not touched by a refused press either.
  EXPECT_EQ(record.pressed_state_actions.count, 1u);
}

TEST(Interactable, HookPointsFollowLastAcceptedPress) {
  // The hover hooks report the stored pressed_point, which only accepted presses update. The
  // release hook reports its own argument and stores nothing.
  Interactable record = Interactable::init(kId);
  watch(record);

  record.handleHoverStart();                  // before any press: (0, 0)
  record.handlePressed(Vec2{5.0, 6.0});       // the press point
  record.handlePressed(Vec2{7.0, 8.0});       // a second press without release overwrites it
  record.handleReleased(Vec2{900.0, 900.0});  // the release point, not stored
  record.handleHoverEnd();                    // the last accepted press
  record.setEnabled(false);
  EXPECT_FALSE(record.handlePressed(Vec2{1.0, 1.0}));  // refused: not stored, no hook
  record.setEnabled(true);
  record.handleHoverStart();

  // Six entries for eight calls: the refused press and setEnabled call no hook at all.
  const std::vector<std::pair<HookKind, Vec2>> expected{
      {HookKind::hover_start, Vec2{0.0, 0.0}}, {HookKind::pressed, Vec2{5.0, 6.0}},
      {HookKind::pressed, Vec2{7.0, 8.0}},     {HookKind::released, Vec2{900.0, 900.0}},
      {HookKind::hover_end, Vec2{7.0, 8.0}},   {HookKind::hover_start, Vec2{7.0, 8.0}},
  };
  ASSERT_EQ(g_calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_calls[i].kind, expected[i].first);
    EXPECT_EQ(g_calls[i].point, expected[i].second);
    EXPECT_EQ(g_calls[i].element_id, kId);
  }
  EXPECT_EQ(record.pressed_point, (Vec2{7.0, 8.0}));
}

TEST(Interactable, ReleaseWithoutPressStillNotifies) {
  Interactable record = Interactable::init(kId);
  watch(record);
  EXPECT_FALSE(record.handleReleased(Vec2{3.0, 4.0}));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, HookKind::released);
  EXPECT_EQ(g_calls[0].point, (Vec2{3.0, 4.0}));

  // After a click the press is over: a second release ends nothing.
  ASSERT_TRUE(record.handlePressed(Vec2{100.0, 200.0}));
  EXPECT_TRUE(record.handleReleased(Vec2{100.0, 200.0}));
  EXPECT_FALSE(record.handleReleased(Vec2{100.0, 200.0}));
  // Four calls: the first release, the press, and two releases. Each release calls its hook even
  // when it returns false.
  EXPECT_EQ(g_calls.size(), 4u);

  // Also when events are not handled.
  record.setEnabled(false);
  // A release is reported even without event handling, and its recompute gives disabled because
  // handling is false.
  EXPECT_FALSE(record.handleReleased(Vec2{1.0, 2.0}));
  EXPECT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(record.state, InteractableState::disabled);
}

TEST(Interactable, DirectStatesHoldUntilRecomputed) {
  struct Case {
    const char* name;
    std::vector<Op> setup;
    InteractableState after_setup;
    Op next;
    InteractableState after_next;
  };
  using S = InteractableState;
  // Each case ends its setup with an operation that writes a state directly, then runs one that
  // recomputes from the flags it kept. In the last case the press sets is_pressed, enable writes
  // normal but keeps that flag, and the hover end recomputes pressed.
  const Case cases[] = {
      // lostActiveStatus sets normal directly, even while disabled.
      {"lostActiveStatus while disabled, then hover start",
       {Op::disable, Op::lost_active_status},
       S::normal,
       Op::hover_start,
       S::disabled},
      // setEnabled(true) sets normal directly and keeps the hover flag.
      {"enable while hovered, then hover start", {Op::hover_start, Op::enable}, S::normal, Op::hover_start, S::hover},
      {"enable while hovered, then release", {Op::hover_start, Op::enable}, S::normal, Op::release, S::hover},
      {"enable while pressed, then hover end", {Op::press, Op::enable}, S::normal, Op::hover_end, S::pressed},
  };
  // No watch here: the default noop hooks stay in place, and only the state is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interactable record = Interactable::init(kId);
    for (Op op : c.setup) run(record, op, Vec2{100.0, 200.0});
    EXPECT_EQ(record.state, c.after_setup);
    run(record, c.next, Vec2{100.0, 200.0});
    EXPECT_EQ(record.state, c.after_next);
  }
}

TEST(Interactable, ActionsForSelectsListOfState) {
  Interactable record = Interactable::init(kId);
  // The three lists hold 1, 2 and 3 actions, so the size check below also tells which list was
  // returned.
  record.hover_state_actions.add(StateAction{AlphaAction{11, 0.5f}});
  record.pressed_state_actions.add(StateAction{ColorAction{21, Color::black()}});
  record.pressed_state_actions.add(StateAction{VisibilityAction{22, true}});
  record.disabled_state_actions.add(StateAction{AlphaAction{31, 0.25f}});
  record.disabled_state_actions.add(StateAction{AlphaAction{32, 0.25f}});
  record.disabled_state_actions.add(StateAction{AlphaAction{33, 0.25f}});

  struct Case {
    InteractableState state;
    const StateActionList* expected;  // null: no actions
  };
  using S = InteractableState;
  const Case cases[] = {
      {S::normal, nullptr},
      {S::hover, &record.hover_state_actions},
      {S::pressed, &record.pressed_state_actions},
      {S::disabled, &record.disabled_state_actions},
      {S::drag_normal, nullptr},
      {S::drag_valid, nullptr},
      {S::drag_invalid, nullptr},
      {S::expanded, nullptr},
      {S::drop_valid, nullptr},
      {S::drop_invalid, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    // Only hover, pressed and disabled have a list of their own. Every other state gets an empty
    // span.
    const auto actions = record.actionsFor(c.state);
    if (c.expected == nullptr) {
      EXPECT_TRUE(actions.empty());
    } else {
      // The list's own storage, every action it holds.
      EXPECT_EQ(actions.data(), c.expected->actions.data());
      EXPECT_EQ(actions.size(), c.expected->count);
    }
    // Selecting changes nothing.
    record.applyStateActions(c.state);
    EXPECT_EQ(record.state, S::normal);
    EXPECT_EQ(record.hover_state_actions.count, 1u);
    EXPECT_EQ(record.pressed_state_actions.count, 2u);
    EXPECT_EQ(record.disabled_state_actions.count, 3u);
  }
}

TEST(Interactable, ToElementStateMapping) {
  struct Case {
    InteractableState state;
    ElementState expected;
  };
  using S = InteractableState;
  using E = ElementState;
  // The drag, drop and expanded states have no element state of their own and map to normal.
  constexpr Case cases[] = {
      {S::normal, E::normal},       {S::hover, E::hover},        {S::pressed, E::pressed},
      {S::disabled, E::disabled},   {S::drag_normal, E::normal}, {S::drag_valid, E::normal},
      {S::drag_invalid, E::normal}, {S::expanded, E::normal},    {S::drop_valid, E::normal},
      {S::drop_invalid, E::normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(toElementState(c.state), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Hook: a plain function, or a function with the host's context; null is a no-op.

// Widgets and interactables are copied as plain bytes, and a hook must not make them bigger than
// a function and a context.
static_assert(std::is_trivially_copyable_v<ActionCallback> && std::is_trivially_copyable_v<ValueChangeCallback> &&
              std::is_trivially_copyable_v<ScrollOffsetCallback>);
// A hook may hold at most a function pointer and a context pointer.
static_assert(sizeof(ActionCallback) <= 2 * sizeof(void*) && sizeof(ValueChangeCallback) <= 2 * sizeof(void*) &&
              sizeof(ScrollOffsetCallback) <= 2 * sizeof(void*));
// Hooks are usable in constant expressions, a null context function included.
static_assert(!ValueChangeCallback(nullptr, nullptr).isSet() && ActionCallback{} == ActionCallback{nullptr});
// A hook built from a plain function compares equal to that function pointer, even in a constant
// expression.
static_assert(ActionCallback(&noopActionCallback) == &noopActionCallback);

namespace {

// Counts calls per function and keeps the arguments of the last firstPlain call.
struct PlainLog {
  int first = 0;
  int second = 0;
  ElementId id = 0;
  Vec2 point{};
};
PlainLog g_plain;

// firstPlain records its arguments, while secondPlain only counts, so the log shows which function
// a hook called.
void firstPlain(ElementId id, Vec2 point) {
  ++g_plain.first;
  g_plain.id = id;
  g_plain.point = point;
}
void secondPlain(ElementId, Vec2) { ++g_plain.second; }

struct Counter {
  int calls = 0;
  ElementId id = 0;
  float value = 0.0f;
};

// The context must be a Counter; the cast is not checked, so a hook must be built with a Counter's
// address.
void countWithContext(void* context, ElementId id, float value) {
  auto& counter = *static_cast<Counter*>(context);
  ++counter.calls;
  counter.id = id;
  counter.value = value;
}

}  // namespace

TEST(Hook, PlainFunctionAssignsAndComparesEqual) {
  g_plain = PlainLog{};
  ActionCallback hook = firstPlain;
  // A hook can be compared directly with a plain function pointer.
  EXPECT_EQ(hook, &firstPlain);
  EXPECT_NE(hook, &secondPlain);
  // A plain function carries a null context.
  EXPECT_EQ(hook.context(), nullptr);
  EXPECT_TRUE(hook.isSet());
  hook(7, Vec2{1.0, 2.0});
  EXPECT_EQ(g_plain.first, 1);
  EXPECT_EQ(g_plain.id, 7u);
  EXPECT_EQ(g_plain.point, (Vec2{1.0, 2.0}));

  const ActionCallback copy = hook;
  EXPECT_EQ(copy, hook);
  hook = &secondPlain;
  EXPECT_NE(copy, hook);
  // After reassignment only secondPlain runs: first stays at 1 while second reaches 1.
  hook(7, Vec2{});
  EXPECT_EQ(g_plain.first, 1);
  EXPECT_EQ(g_plain.second, 1);

  // The interactable's field takes a plain function as before.
  Interactable record = Interactable::init(kId);
  // The record's field takes a plain function through the same implicit conversion.
  record.pressed_callback = firstPlain;
  EXPECT_EQ(record.pressed_callback, &firstPlain);
  // handlePressed calls the pressed hook with the record's own element id, raising first to 2.
  EXPECT_TRUE(record.handlePressed(Vec2{3.0, 4.0}));
  EXPECT_EQ(g_plain.first, 2);
  EXPECT_EQ(g_plain.id, kId);
}

TEST(Hook, DefaultsEqualTheNoopFunctions) {
  const Interactable record = Interactable::init(kId);
  for (const ActionCallback& hook :
       {record.hover_start_callback, record.hover_end_callback, record.pressed_callback, record.released_callback}) {
    EXPECT_EQ(hook, &noopActionCallback);
    EXPECT_EQ(hook.context(), nullptr);
  }
  const Slider slider = Slider::init(kId);
  const ScrollBar bar = ScrollBar::init(kId);
  for (const ValueChangeCallback& hook :
       {slider.on_value_changed, slider.on_value_changing, bar.on_value_changed, bar.on_value_changing}) {
    EXPECT_EQ(hook, &noopValueChangeCallback);
  }
  const ScrollBox box = ScrollBox::init(kId);
  EXPECT_EQ(box.on_scroll_offset_changed, &noopScrollOffsetCallback);
  EXPECT_EQ(box.on_scroll_offset_changing, &noopScrollOffsetCallback);
  // A default record and a default-initialised field agree with init.
  EXPECT_EQ(Interactable{}.pressed_callback, &noopActionCallback);
  EXPECT_EQ(ScrollBox{}.on_scroll_offset_changed, &noopScrollOffsetCallback);
}

TEST(Hook, NullIsANoOpForEveryWidgetOperation) {
  EXPECT_FALSE(ActionCallback{}.isSet());
  EXPECT_EQ(ActionCallback{}, ActionCallback{nullptr});
  // Null and noop are distinct values: the noop hook is set, a null one is not.
  EXPECT_NE(ActionCallback{}, &noopActionCallback);
  // A null context function is null too, whatever the context.
  int context = 0;
  // A null function with a non-null context still counts as unset, and calling it does nothing.
  const ValueChangeCallback null_with_context(nullptr, &context);
  EXPECT_FALSE(null_with_context.isSet());
  null_with_context(kId, 1.0f);
  ActionCallback{}(kId, Vec2{});

  // Runs once with hooks built from nullptr and once with hooks built from {}, so both forms of
  // null are covered.
  for (const bool assigned_nullptr : {true, false}) {
    SCOPED_TRACE(assigned_nullptr ? "hook = nullptr" : "hook = {}");
    const ActionCallback null_action = assigned_nullptr ? ActionCallback{nullptr} : ActionCallback{};
    const ValueChangeCallback null_value = assigned_nullptr ? ValueChangeCallback{nullptr} : ValueChangeCallback{};
    const ScrollOffsetCallback null_offset = assigned_nullptr ? ScrollOffsetCallback{nullptr} : ScrollOffsetCallback{};
    const auto silence = [&](Interactable& i) {
      i.hover_start_callback = null_action;
      i.hover_end_callback = null_action;
      i.pressed_callback = null_action;
      // released_callback is assigned the literal forms directly, covering assignment from nullptr
      // and from {}, not only from another hook.
      if (assigned_nullptr) {
        i.released_callback = nullptr;
      } else {
        i.released_callback = {};
      }
    };

    Interactable record = Interactable::init(kId);
    silence(record);
    record.handleHoverStart();
    EXPECT_TRUE(record.handlePressed(Vec2{1.0, 1.0}));
    EXPECT_TRUE(record.handleReleased(Vec2{1.0, 1.0}));
    record.handleHoverEnd();
    EXPECT_EQ(record.state, InteractableState::normal);

    Slider slider = Slider::init(kId);
    silence(slider.interactable);
    slider.on_value_changed = null_value;
    slider.on_value_changing = null_value;
    // The drag ends at x 150 of a 200-wide rect, so the value becomes 150 / 200 = 0.75 with both
    // value hooks null.
    slider.setValue(0.5f);
    EXPECT_TRUE(slider.handlePressed(Vec2{}));
    slider.inputPositionUpdate(Vec2{150.0, 0.0}, Rect{0.0, 0.0, 200.0, 20.0}, Orientation::horizontal);
    EXPECT_TRUE(slider.handleReleased(Vec2{}));
    EXPECT_FLOAT_EQ(slider.value, 0.75f);

    ScrollBar bar = ScrollBar::init(kId);
    silence(bar.interactable);
    bar.on_value_changed = null_value;
    bar.on_value_changing = null_value;
    const Rect bar_rect{0.0, 0.0, 12.0, 200.0};
    // The bar is 200 tall and 12 wide. A press at y 150 pages, per the comment, so the value must
    // rise above 0.
    EXPECT_TRUE(bar.handlePressed(Vec2{6.0, 150.0}, bar_rect));  // a page
    EXPECT_GT(bar.value, 0.0f);
    EXPECT_TRUE(bar.handleReleased(Vec2{}));
    const Rect handle = bar.handleRect(bar_rect);
    // A press at the vertical middle of the handle starts a drag instead of a page.
    EXPECT_TRUE(bar.handlePressed(Vec2{6.0, (handle.top + handle.bottom) / 2.0}, bar_rect));  // a drag
    EXPECT_TRUE(bar.is_dragging);
    // Moves past the bar's far end while dragging.
    bar.inputPositionUpdate(Vec2{6.0, 400.0}, bar_rect);
    EXPECT_TRUE(bar.handleReleased(Vec2{}));
    bar.setValue(0.25f);
    // An update after setValue leaves the value at 0.25.
    bar.update(0.5f);
    EXPECT_EQ(bar.value, 0.25f);

    ScrollBox box = ScrollBox::init(kId);
    silence(box.interactable);
    box.on_scroll_offset_changed = null_offset;
    box.on_scroll_offset_changing = null_offset;
    // Content three times the view size leaves room to scroll on both axes.
    box.view_size = Vec2{100.0, 100.0};
    box.content_size = Vec2{300.0, 300.0};
    // With a duration of 0.5, update(0.25) falls mid-coast and update(1.0) runs past its end.
    box.momentum_duration = 0.5f;
    EXPECT_TRUE(box.handlePressed(Vec2{}));
    box.inputPositionUpdate(Vec2{-10.0, 0.0});
    EXPECT_TRUE(box.handleReleased(Vec2{-10.0, 0.0}));
    EXPECT_TRUE(box.momentum_is_active);
    box.update(0.25f);  // coasting: the changing hook
    box.update(1.0f);   // rest: the changed hook
    EXPECT_FALSE(box.momentum_is_active);
    box.setScrollOffset(Vec2{-20.0, -30.0});
    // The offset reads back exactly as set.
    EXPECT_EQ(box.scroll_offset, (Vec2{-20.0, -30.0}));
  }
}

TEST(Hook, ContextHookGetsItsContextBack) {
  Counter a;
  Counter b;
  const ValueChangeCallback to_a(&countWithContext, &a);
  const ValueChangeCallback to_b(&countWithContext, &b);
  EXPECT_EQ(to_a.context(), &a);
  EXPECT_TRUE(to_a.isSet());
  EXPECT_EQ(to_a, ValueChangeCallback(&countWithContext, &a));
  // Equality compares both function and context, so the same function with another context is a
  // different hook.
  EXPECT_NE(to_a, to_b);  // same function, other context
  EXPECT_NE(to_a, &noopValueChangeCallback);

  Slider slider = Slider::init(kId);
  slider.on_value_changed = to_a;
  slider.on_value_changing = to_b;
  // setValue reaches on_value_changed and setValueChanging reaches on_value_changing; each counter
  // gets one call with its own value.
  slider.setValue(0.25f);
  slider.setValueChanging(0.5f);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.id, kId);
  EXPECT_EQ(a.value, 0.25f);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(b.value, 0.5f);
}

TEST(Hook, ToCallsTheMethodOfItsObject) {
  struct Screen {
    int pressed = 0;
    Vec2 point{};
    void onPressed(ElementId, Vec2 p) {
      ++pressed;
      point = p;
    }
  };
  Screen one;
  Screen two;
  // to<> binds a member function with the object's address as context. The object must outlive the
  // hook and stay in place.
  const ActionCallback hook = ActionCallback::to<&Screen::onPressed>(one);
  EXPECT_EQ(hook.context(), &one);
  EXPECT_EQ(hook, ActionCallback::to<&Screen::onPressed>(one));
  // The same method bound to another object compares unequal.
  EXPECT_NE(hook, ActionCallback::to<&Screen::onPressed>(two));

  Interactable record = Interactable::init(kId);
  record.pressed_callback = hook;
  EXPECT_TRUE(record.handlePressed(Vec2{5.0, 6.0}));
  EXPECT_EQ(one.pressed, 1);
  EXPECT_EQ(one.point, (Vec2{5.0, 6.0}));
  EXPECT_EQ(two.pressed, 0);
}

TEST(Hook, CapturelessLambdasAssign) {
  // static, so a captureless lambda can reach it; a capture would stop the lambda converting to a
  // plain function.
  static int calls = 0;
  calls = 0;
  ScrollOffsetCallback hook = [](ElementId, Vec2 offset) { calls += static_cast<int>(offset.x); };
  EXPECT_EQ(hook.context(), nullptr);
  // offset.x is 2, so calls becomes 2.
  hook(kId, Vec2{2.0, 0.0});
  EXPECT_EQ(calls, 2);

  ScrollBox box = ScrollBox::init(kId);
  box.on_scroll_offset_changed = [](ElementId, Vec2) { ++calls; };
  // setScrollOffset calls the changed hook, so calls goes from 2 to 3.
  box.setScrollOffset(Vec2{5.0, 5.0});
  EXPECT_EQ(calls, 3);
}

// Two screens of the same kind, each with its own widgets whose hooks carry the screen's address:
// working one must never reach the other's state (no hook finds its owner through a global).
TEST(Hook, TwoScreensStayIndependent) {
  // Members are built with ids 1 and 2 by default initialisers, so each Screen owns its own
  // widgets.
  struct Screen {
    Slider volume = Slider::init(1);
    ScrollBar list_bar = ScrollBar::init(2);
    float volume_seen = -1.0f;
    float list_seen = -1.0f;
    int commits = 0;

    void onVolume(ElementId, float value) {
      volume_seen = value;
      ++commits;
    }
    void onList(ElementId, float value) {
      list_seen = value;
      ++commits;
    }
    // The screen must stay where it is once wired.
    void wire() {
      // Each hook carries this Screen's address as its context.
      volume.on_value_changed = ValueChangeCallback::to<&Screen::onVolume>(*this);
      list_bar.on_value_changed = ValueChangeCallback::to<&Screen::onList>(*this);
    }
  };
  const Rect bar_rect{0.0, 0.0, 12.0, 200.0};
  // a and b are never copied or moved after wire, so their hooks keep pointing at them.
  Screen a;
  Screen b;
  a.wire();
  b.wire();

  // Page A's bar: only A hears of it.
  EXPECT_TRUE(a.list_bar.handlePressed(Vec2{6.0, 150.0}, bar_rect));
  EXPECT_GT(a.list_bar.value, 0.0f);
  // The hook received the bar's committed value, and commits counts that one call.
  EXPECT_EQ(a.list_seen, a.list_bar.value);
  EXPECT_EQ(a.commits, 1);
  EXPECT_EQ(b.list_bar.value, 0.0f);
  EXPECT_EQ(b.list_seen, -1.0f);
  EXPECT_EQ(b.commits, 0);

  // Drag B's slider: only B hears of it.
  EXPECT_TRUE(b.volume.handlePressed(Vec2{}));
  // x 50 across the 200-wide rect gives 50 / 200 = 0.25, committed on release.
  b.volume.inputPositionUpdate(Vec2{50.0, 0.0}, Rect{0.0, 0.0, 200.0, 20.0}, Orientation::horizontal);
  EXPECT_TRUE(b.volume.handleReleased(Vec2{}));
  EXPECT_EQ(b.volume_seen, 0.25f);
  EXPECT_EQ(b.commits, 1);
  EXPECT_EQ(a.volume.value, 0.0f);
  EXPECT_EQ(a.volume_seen, -1.0f);
  // A still has its single commit from the page above.
  EXPECT_EQ(a.commits, 1);
}
