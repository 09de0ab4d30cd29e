// tarn_ui_control_radio: radio buttons, one of a few elements chosen at a time.
//
// A RadioGroup binds a button on each of its options (UiScreen::bindButton) and hooks their
// on_click: a click, Enter or Space on a focused option, or the gamepad's confirm chooses that
// option, shows it selected (UiScreen::setSelected) and every other option not, and calls
// on_chosen. With settings.arrows_choose, the arrow keys, the d-pad and the left stick also move
// the choice (and the focus) to the previous or next option that takes input, while focus is on an
// option. Attached to the screen (UiScreen::attach), the group takes the screen's directional
// moves (navigate), so the three sources choose alike and repeat while held as the screen repeats
// them (ScreenSettings::navigation_repeat). By hand, the host passes each event to handleInput
// before the screen and skips the screen when it returns true: each press of an arrow or a d-pad
// button, and each push of the stick past its dead zone, moves the choice once.
//
// Fields the group writes (one writer each): its options' selected flags and their buttons'
// on_click. Disabled or hidden options take no clicks and are skipped by the arrows.
//
// Storage: at most kMaxOptions options, held in the group; it allocates nothing itself, binding
// allocates through the screen. The screen's hooks point at the group, so it neither copies nor
// moves, and must outlive its bindings: unbind it (or deinit the screen) before destroying it. It
// keeps a pointer to the screen: rebind it after moving the screen.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_navigation.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"

namespace tarn_ui {

// Called with the chosen option's element and its index in the group.
using RadioHook = Hook<ElementId, std::size_t>;

struct RadioSettings {
  // Arrows and the d-pad move the choice while focus is on an option (see handleInput).
  bool arrows_choose = true;
  // Past the last option the arrows go round to the first, and back.
  bool wrap = true;
};

class RadioGroup {
 public:
  static constexpr std::size_t kMaxOptions = 32;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  RadioGroup() noexcept = default;
  RadioGroup(const RadioGroup&) = delete;
  RadioGroup& operator=(const RadioGroup&) = delete;

  // Binds a button on every option (replacing their widgets) and chooses `chosen` (kNone: none)
  // without calling on_chosen. A bound group is unbound first. Errors: invalid_element (no options,
  // or one is 0), out_of_memory (more than kMaxOptions, or the screen refused: the group is then
  // unbound and the options bound before the refusal are unbound again).
  Result<void> bind(UiScreen& screen, std::span<const ElementId> options, RadioHook on_chosen = {},
                    std::size_t chosen = kNone) noexcept;
  // Unbinds the options that still carry the group's buttons. False when the group was not bound.
  bool unbind() noexcept;

  // Chooses an option (kNone or out of range: none) without calling on_chosen.
  void setChosen(std::size_t index) noexcept;
  // Chooses it as a click would: calls on_chosen when the choice changed.
  void choose(std::size_t index) noexcept;
  // One move of the arrows, the d-pad or the stick: the choice moves to the next option that takes
  // input that way (left and up towards the first). False, with nothing changed, when arrows_choose
  // is off, focus is not on an option, or the move would leave the group (an end without wrap).
  bool navigate(NavDirection direction) noexcept;
  // The same from the host's events (see the top of this file); true when the event was taken. A
  // stick push it takes is its own until the stick lets go: the events between are taken too.
  bool handleInput(const InputEvent& event) noexcept;

  [[nodiscard]] std::size_t chosen() const noexcept { return chosen_; }
  [[nodiscard]] std::span<const ElementId> options() const noexcept { return {options_.data(), count_}; }
  // The option's index, or kNone.
  [[nodiscard]] std::size_t indexOf(ElementId element) const noexcept;
  // The next option from `from`, `step` (+1 or -1) at a time, that takes input; kNone when none.
  [[nodiscard]] std::size_t nextTakingInput(std::size_t from, int step, bool wrap) const noexcept;

  RadioSettings settings{};
  // Called after the choice changed by a click, an arrow or choose. The hook may rebind or unbind.
  RadioHook on_chosen{};

 private:
  void onClick(ElementId element, Vec2 point) noexcept;
  void show() noexcept;

  UiScreen* screen_ = nullptr;
  std::array<ElementId, kMaxOptions> options_{};
  std::size_t count_ = 0;
  std::size_t chosen_ = kNone;
  // The left sticks, for handleInput: a push is a move only when it passes the dead zone.
  DirectionRepeater sticks_{};
  bool stick_taken_ = false;  // handleInput took the stick's current push
};

}  // namespace tarn_ui
