/*
 * Every event handler follows the same sequence on one record. It sets the hover and press flags,
 * stores the state that computeState ranks from them, passes that state to applyStateActions, and
 * then calls the matching hook with element_id. lostActiveStatus and setEnabled store a state
 * directly and call no hook.
 */
#include "tarn_ui_interactable.hpp"

namespace tarn_ui {

// These are the default targets of the four Interactable hooks; they ignore both of their
// arguments.
void noopActionCallback(ElementId, Vec2) noexcept {}
void noopValueChangeCallback(ElementId, float) noexcept {}
void noopScrollOffsetCallback(ElementId, Vec2) noexcept {}

// Value-initializes the record, so every other field keeps its default: handling events, both
// flags clear, empty action lists and the no-op hooks.
Interactable Interactable::init(ElementId element_id) noexcept {
  Interactable interactable{};
  interactable.element_id = element_id;
  return interactable;
}

// The checks run in priority order, so a record that is pressed while not handling events reports
// disabled.
InteractableState Interactable::computeState() const noexcept {
  if (!is_handling_events) return InteractableState::disabled;
  if (is_pressed) return InteractableState::pressed;
  if (is_hover) return InteractableState::hover;
  return InteractableState::normal;
}

std::span<const StateAction> Interactable::actionsFor(InteractableState which) const noexcept {
  switch (which) {
    case InteractableState::hover: return hover_state_actions.items();
    case InteractableState::pressed: return pressed_state_actions.items();
    case InteractableState::disabled: return disabled_state_actions.items();
    // normal and every drag, drop and expanded state select an empty span.
    default: return {};
  }
}

void Interactable::applyStateActions(InteractableState new_state) const noexcept {
  // The selection is the whole of the operation; the host applies actionsFor(state) itself.
  static_cast<void>(actionsFor(new_state));
}

void Interactable::handleHoverStart() noexcept {
  is_hover = true;
  state = computeState();
  applyStateActions(state);
  hover_start_callback(element_id, pressed_point);
}

void Interactable::handleHoverEnd() noexcept {
  is_hover = false;
  state = computeState();
  applyStateActions(state);
  hover_end_callback(element_id, pressed_point);
}

bool Interactable::handlePressed(Vec2 point) noexcept {
  if (!is_handling_events) return false;
  is_pressed = true;
  pressed_point = point;
  state = computeState();
  applyStateActions(state);
  pressed_callback(element_id, point);
  return true;
}

bool Interactable::handleReleased(Vec2 point) noexcept {
  // Captured before the flag is cleared, so the result reports the press that this call ended.
  const bool was_pressed = is_pressed;
  is_pressed = false;
  state = computeState();
  applyStateActions(state);
  released_callback(element_id, point);
  return was_pressed;
}

void Interactable::lostActiveStatus() noexcept {
  is_pressed = false;
  is_hover = false;
  // Assigned without computeState, so a record that is not handling events reads normal here until
  // its state is next recomputed or setEnabled runs.
  state = InteractableState::normal;
  applyStateActions(state);
}

void Interactable::setEnabled(bool enabled) noexcept {
  is_handling_events = enabled;
  if (!enabled) {
    is_pressed = false;
    is_hover = false;
    state = InteractableState::disabled;
  } else {
    state = InteractableState::normal;
  }
  applyStateActions(state);
}

}  // namespace tarn_ui
