// tarn_ui_control_toggle: a checkbox or switch, a button on the screen whose clicks flip a state.
//
// A Toggle binds a button on one element (UiScreen::bindButton) and hooks its on_click: a click,
// Enter or Space on the focused toggle, or the gamepad's confirm (each a click through the
// screen) flips `checked` and calls on_toggled. The checked state shows through the screen's
// selected flag (UiScreen::setSelected), so the element's style wears its selected look while
// checked; an optional check-mark element (a child, usually) is shown only while checked.
//
// Fields the toggle writes (one writer each): its element's selected flag, the button's on_click
// and the mark's `visible` flag (marked changed for incremental layout). A disabled or hidden
// toggle takes no clicks (the screen's rule), so it does not flip.
//
// Storage: the toggle allocates nothing itself; binding allocates through the screen. The screen's
// hook points at the Toggle, so it neither copies nor moves, and must outlive its binding: unbind
// it (or deinit the screen) before destroying it. It keeps a pointer to the screen: rebind it after
// moving the screen.
#pragma once

#include "tarn_ui_interactable.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"

namespace tarn_ui {

// Called with the toggle's element and its new checked state.
using ToggleHook = Hook<ElementId, bool>;

class Toggle {
 public:
  Toggle() noexcept = default;
  Toggle(const Toggle&) = delete;
  Toggle& operator=(const Toggle&) = delete;

  // Binds a button on `element` (replacing its widget, as bindButton does) and shows the checked
  // state set so far. `mark`, when not 0, is shown while checked and hidden otherwise. Binding a
  // bound toggle again unbinds its old element first. Errors: invalid_element (0),
  // out_of_memory (nothing changed; an old binding stays).
  Result<void> bind(UiScreen& screen, ElementId element, ToggleHook on_toggled = {}, ElementId mark = 0) noexcept;
  // Unbinds the element from the screen (forgetting its selected flag). False when not bound.
  bool unbind() noexcept;

  // Sets the state without calling on_toggled; before bind, the state bind shows.
  void setChecked(bool checked) noexcept;
  [[nodiscard]] bool checked() const noexcept { return checked_; }
  [[nodiscard]] ElementId element() const noexcept { return element_; }

  // Called after a click flipped the state. The hook may call setChecked or unbind.
  ToggleHook on_toggled{};

 private:
  void onClick(ElementId element, Vec2 point) noexcept;
  void show() noexcept;

  UiScreen* screen_ = nullptr;
  ElementId element_ = 0;
  ElementId mark_ = 0;
  bool checked_ = false;
};

}  // namespace tarn_ui
