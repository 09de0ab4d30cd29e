// tarn_ui_interactable: the interaction state machine every widget embeds, its state actions and
// the hook signatures of the widget family.
//
// An Interactable keeps three flags (hovered, pressed, handling events) and derives its state from
// them. Every operation that changes it works in one order: flags, then `state`, then
// applyStateActions(state), then the hook; so a hook always sees the new state already stored.
// Hooks are small values (a function and an optional context pointer, see Hook): the element_id
// argument tells the receiver where the call comes from, and the context tells it whose call it is.
// A plain function assigns as before; a null function acts as a no-op. Hooks run inside noexcept
// operations: a hook that throws ends the program. Nothing here allocates; all records are
// fixed-size values.
//
// The host forwards hover start/end from the canvas's hovered_id and applies the actions that
// actionsFor(state) selects to its elements, and toElementState(state) to the widget's element.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_draw.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// The variants of a StateAction; the enumerator value is the variant's index.
enum class StateActionTag : std::uint8_t {
  color = 0,
  alpha = 1,
  sprite = 2,
  font = 3,
  visibility = 4,
  projective_transform = 5,
};

// Each variant names the element it changes. Paths are the caller's bytes, never copied: they must
// stay valid while the action is held in a list.
struct ColorAction {
  ElementId target_id = 0;
  Color color{};
};
struct AlphaAction {
  ElementId target_id = 0;
  float alpha = 0.0f;
};
struct SpriteAction {
  ElementId target_id = 0;
  std::string_view sprite_path{};
  std::uint32_t cell_index = 0;
};
struct FontAction {
  ElementId target_id = 0;
  std::string_view font_path{};
  std::uint32_t effect_index = 0;
};
struct VisibilityAction {
  ElementId target_id = 0;
  bool visible = false;
};
// m[group][i]: three groups of three. Whether the host multiplies points as rows or columns is its
// own choice; the library never reads it.
struct ProjectiveTransformAction {
  ElementId target_id = 0;
  std::array<std::array<float, 3>, 3> m{};
};

// A default-constructed action reads as tag color, target 0, colour all zero.
// Build one as StateAction{ColorAction{id, Color::white()}}; read it with std::get_if or std::visit.
using StateAction =
    std::variant<ColorAction, AlphaAction, SpriteAction, FontAction, VisibilityAction, ProjectiveTransformAction>;

[[nodiscard]] constexpr StateActionTag tagOf(const StateAction& action) noexcept {
  return static_cast<StateActionTag>(action.index());
}
[[nodiscard]] constexpr ElementId targetOf(const StateAction& action) noexcept {
  return std::visit([](const auto& a) { return a.target_id; }, action);
}

// At most eight actions; further additions are dropped without a report.
struct StateActionList {
  static constexpr std::uint32_t kCapacity = 8;

  std::array<StateAction, kCapacity> actions{};
  std::uint32_t count = 0;

  static constexpr StateActionList init() noexcept { return StateActionList{}; }
  constexpr void add(const StateAction& action) noexcept {
    if (count >= kCapacity) return;
    actions[count] = action;
    ++count;
  }
  // A view of the list's own slots: valid while the list is neither changed nor moved.
  [[nodiscard]] constexpr std::span<const StateAction> items() const noexcept {
    return {actions.data(), count < kCapacity ? count : kCapacity};
  }
};

enum class InteractableState : std::uint8_t {
  normal = 0,
  hover = 1,
  pressed = 2,
  disabled = 3,
  // Not entered by any operation of the library: left for drag, drop and expand behaviour.
  drag_normal = 4,
  drag_valid = 5,
  drag_invalid = 6,
  expanded = 7,
  drop_valid = 8,
  drop_invalid = 9,
};

// normal, hover, pressed and disabled map to the element state of the same name; every other
// state maps to normal. ElementState::active is never produced.
[[nodiscard]] constexpr ElementState toElementState(InteractableState state) noexcept {
  switch (state) {
    case InteractableState::hover: return ElementState::hover;
    case InteractableState::pressed: return ElementState::pressed;
    case InteractableState::disabled: return ElementState::disabled;
    default: return ElementState::normal;
  }
}

// A hook: a plain function, or a function with a context pointer the host gives and gets back on
// every call. Two pointers, trivially copyable, never allocates. Assign a plain function
// (`hook = &f;`, a captureless lambda, nullptr), or give a context:
//   hook = Hook<...>(&onChanged, &screen);     // void onChanged(void* context, Args...)
//   hook = Hook<...>::to<&Screen::onChanged>(screen);  // calls screen.onChanged(Args...)
// A null function is a no-op. Two hooks compare equal when they call the same function with the
// same context; a hook compares equal to a plain function it was assigned from.
template <typename... Args>
class Hook {
 public:
  using Function = void (*)(Args...);
  using ContextFunction = void (*)(void* context, Args...);

  constexpr Hook() noexcept = default;
  constexpr Hook(Function function) noexcept : function_(function) {}  // NOLINT: implicit on purpose
  // Captureless lambdas and other values that convert to a plain function.
  template <typename F>
    requires(!std::is_pointer_v<F> && std::is_convertible_v<F, Function>)
  constexpr Hook(F function) noexcept : function_(static_cast<Function>(function)) {}  // NOLINT
  // A null function makes a null hook; the context is then dropped, not mistaken for a function.
  constexpr Hook(ContextFunction function, void* context) noexcept : call_(function) {
    if (function != nullptr) context_ = context;
  }

  // A hook that calls object.*method(args...); the object must outlive the hook's use.
  template <auto Method, typename T>
  [[nodiscard]] static constexpr Hook to(T& object) noexcept {
    return Hook([](void* context, Args... args) { (static_cast<T*>(context)->*Method)(args...); },
                static_cast<void*>(&object));
  }

  void operator()(Args... args) const noexcept {
    if (call_ != nullptr) {
      call_(context_, args...);
    } else if (function_ != nullptr) {
      function_(args...);
    }
  }

  // The context given with a context function; nullptr for a plain function.
  [[nodiscard]] constexpr void* context() const noexcept { return call_ != nullptr ? context_ : nullptr; }
  // Whether a call does anything.
  [[nodiscard]] constexpr bool isSet() const noexcept { return call_ != nullptr || function_ != nullptr; }

  friend constexpr bool operator==(const Hook& x, const Hook& y) noexcept {
    if (x.call_ != y.call_) return false;
    return x.call_ != nullptr ? x.context_ == y.context_ : x.function_ == y.function_;
  }

 private:
  // call_ null: a plain function in function_ (null for none); otherwise call_ with context_.
  ContextFunction call_ = nullptr;
  union {
    Function function_ = nullptr;
    void* context_;
  };
};

using ActionCallback = Hook<ElementId, Vec2>;
using ValueChangeCallback = Hook<ElementId, float>;
using ScrollOffsetCallback = Hook<ElementId, Vec2>;

void noopActionCallback(ElementId element_id, Vec2 point) noexcept;
void noopValueChangeCallback(ElementId element_id, float value) noexcept;
void noopScrollOffsetCallback(ElementId element_id, Vec2 offset) noexcept;

struct Interactable {
  // First argument of every hook call.
  ElementId element_id = 0;
  InteractableState state = InteractableState::normal;
  bool is_hover = false;
  bool is_pressed = false;
  // When false, presses are refused and the state is disabled.
  bool is_handling_events = true;
  // Stored for the host; no operation reads it.
  bool is_handling_multi_touch = false;
  // Stored for the host; no operation reads it.
  bool is_auto_activation_enabled = true;
  // Position of the last accepted press; the hover hooks receive it, (0, 0) before any press.
  Vec2 pressed_point{};
  // Stored for the host; no operation reads it.
  std::int32_t pressed_multi_touch_index = -1;
  StateActionList hover_state_actions{};
  StateActionList pressed_state_actions{};
  StateActionList disabled_state_actions{};
  ActionCallback hover_start_callback = noopActionCallback;
  ActionCallback hover_end_callback = noopActionCallback;
  ActionCallback pressed_callback = noopActionCallback;
  ActionCallback released_callback = noopActionCallback;
  // Action names for the host, not copied and never read by the library.
  std::string_view hover_start_action{};
  std::string_view hover_end_action{};
  std::string_view pressed_action{};
  std::string_view released_action{};
  std::string_view outside_released_action{};

  static Interactable init(ElementId element_id) noexcept;

  // disabled if not handling events, else pressed if pressed, else hover if hovered, else normal.
  [[nodiscard]] InteractableState computeState() const noexcept;
  // The actions of `state`: the hover, pressed or disabled list; none for every other state. A view
  // of this record's own list, valid while that list is neither changed nor moved.
  [[nodiscard]] std::span<const StateAction> actionsFor(InteractableState state) const noexcept;
  // Selects the actions of `new_state` and changes nothing: applying them to elements is the
  // host's work, through actionsFor. Every operation below except a refused press calls it with
  // the newly stored state, changed or not.
  void applyStateActions(InteractableState new_state) const noexcept;

  // Runs in full every time, also when already hovered or when disabled (the state stays
  // disabled). The hook receives pressed_point.
  void handleHoverStart() noexcept;
  void handleHoverEnd() noexcept;
  // Refused (false, nothing changes, no hook) when not handling events. Otherwise always
  // accepted: no hit test, and a second press overwrites pressed_point and calls the hook again.
  bool handlePressed(Vec2 point) noexcept;
  // Always ends any press and calls released_callback, also when nothing was pressed or events are
  // not handled. Returns whether a press was ended. Inside or outside the element counts the same.
  bool handleReleased(Vec2 point) noexcept;
  // Clears hover and press and sets normal directly, even when disabled. Calls no hook.
  void lostActiveStatus() noexcept;
  // false: clears hover and press, state disabled. true: state normal directly, hover and press
  // kept as they were, so a hovered interactable shows normal until its state is next recomputed.
  // Calls no hook.
  void setEnabled(bool enabled) noexcept;
};

}  // namespace tarn_ui
