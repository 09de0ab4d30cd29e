// The radio group: buttons of which one is chosen, shown as selected.
#include "tarn_ui_control_radio.hpp"

#include "tarn_ui_control_common.hpp"

namespace tarn_ui {

namespace {

// -1 towards the first option (left and up), +1 towards the last.
int stepOf(NavDirection direction) noexcept {
  // Only left and up step back; every other direction steps forward.
  return direction == NavDirection::left || direction == NavDirection::up ? -1 : 1;
}

// True while any pad's stick still points somewhere; handleInput uses it to release a taken push
// once every stick has let go.
bool anyStickPushed(const DirectionRepeater& sticks) noexcept {
  for (const DirectionRepeater::PadState& pad : sticks.pads) {
    if (pad.stick_direction) return true;
  }
  return false;
}

}  // namespace

Result<void> RadioGroup::bind(UiScreen& screen, std::span<const ElementId> options, RadioHook hook,
                              std::size_t chosen) noexcept {
  // All checks run before unbind, so a call that fails them leaves the previous binding as it was.
  if (options.empty()) return Error::invalid_element;
  for (const ElementId option : options) {
    if (option == 0) return Error::invalid_element;
  }
  if (options.size() > kMaxOptions) return Error::out_of_memory;
  unbind();
  screen_ = &screen;
  for (const ElementId option : options) {
    // count_ grows before bindButton, so the unbind on refusal also checks this option; unbind
    // only touches options whose on_click is still the group's.
    options_[count_++] = option;
    if (!screen.bindButton(option, ActionCallback::to<&RadioGroup::onClick>(*this))) {
      unbind();
      return Error::out_of_memory;
    }
  }
  on_chosen = hook;
  // A chosen index out of range, kNone included, leaves nothing chosen, and show then clears every
  // selected flag.
  chosen_ = chosen < count_ ? chosen : kNone;
  show();
  return {};
}

bool RadioGroup::unbind() noexcept {
  if (screen_ == nullptr) return false;
  // Options whose on_click no longer points at this group, because they were bound elsewhere
  // since, are left bound.
  const ActionCallback mine = ActionCallback::to<&RadioGroup::onClick>(*this);
  for (std::size_t i = 0; i < count_; ++i) {
    const Button* button = screen_->button(options_[i]);
    if (button != nullptr && button->on_click == mine) screen_->unbind(options_[i]);
  }
  screen_ = nullptr;
  count_ = 0;
  chosen_ = kNone;
  return true;
}

std::size_t RadioGroup::indexOf(ElementId element) const noexcept {
  const std::size_t index = control_detail::indexOf(options(), element);
  return index == control_detail::kNoIndex ? kNone : index;
}

void RadioGroup::setChosen(std::size_t index) noexcept {
  // Every out-of-range index becomes kNone, so the comparison below treats them all as one value.
  if (index >= count_) index = kNone;
  if (chosen_ == index) return;
  chosen_ = index;
  show();
}

void RadioGroup::choose(std::size_t index) noexcept {
  if (index >= count_ || chosen_ == index) return;
  setChosen(index);
  // The hook is copied before the call because it may rebind or unbind the group, replacing
  // on_chosen while it runs.
  const RadioHook hook = on_chosen;
  hook(options_[index], index);
}

void RadioGroup::onClick(ElementId element, Vec2) noexcept { choose(indexOf(element)); }

std::size_t RadioGroup::nextTakingInput(std::size_t from, int step, bool wrap) const noexcept {
  if (screen_ == nullptr || from >= count_) return kNone;
  std::size_t i = from;
  // At most count_ - 1 steps, so `from` itself is never returned. For example, with 3 options,
  // from 2 and step +1 with wrap, it tries 0 and then 1.
  for (std::size_t tried = 1; tried < count_; ++tried) {
    if (step < 0) {
      if (i == 0 && !wrap) return kNone;
      i = i == 0 ? count_ - 1 : i - 1;
    } else {
      if (i + 1 == count_ && !wrap) return kNone;
      i = i + 1 == count_ ? 0 : i + 1;
    }
    if (screen_->takesInput(options_[i])) return i;
  }
  return kNone;
}

bool RadioGroup::navigate(NavDirection direction) noexcept {
  if (screen_ == nullptr || !settings.arrows_choose) return false;
  // Focus on no element, or on an element outside the group, gives kNone.
  const std::size_t from = indexOf(screen_->focusedElement());
  if (from == kNone) return false;
  const std::size_t next = nextTakingInput(from, stepOf(direction), settings.wrap);
  // At an end without wrapping the screen gets the move: focus may leave the group by it.
  if (next == kNone) return false;
  UiScreen& screen = *screen_;
  const ElementId element = options_[next];
  screen.setFocusVisible(true);
  static_cast<void>(screen.setFocus(element));
  // The hook is called after the focus has moved, so on_chosen runs with the focus already on the
  // new option.
  choose(next);
  return true;
}

bool RadioGroup::handleInput(const InputEvent& event) noexcept {
  if (screen_ == nullptr) return false;
  // A disconnect is fed to the repeater and never taken; the held push stays only while some stick
  // is still pushed.
  if (event.event_type == InputEventType::gamepad_disconnected) {
    static_cast<void>(sticks_.feed(event));
    stick_taken_ = stick_taken_ && anyStickPushed(sticks_);
    return false;
  }
  if (event.event_type != InputEventType::gamepad_axis) {
    const std::optional<NavDirection> pressed = pressedDirection(event);
    return pressed && navigate(*pressed);
  }
  if (!carriesDirection(event)) return false;
  // The sticks are followed whatever holds the focus, so a push is told from a drift after it.
  sticks_.settings = screen_->settings.navigation_repeat;
  const std::optional<NavDirection> pushed = sticks_.feed(event);
  const bool was_taken = stick_taken_;
  if (pushed) {
    stick_taken_ = navigate(*pushed);
    return stick_taken_;
  }
  stick_taken_ = stick_taken_ && anyStickPushed(sticks_);
  // was_taken is read before clearing. Every event after a taken push, up to and including the one
  // that releases the stick, returns true, so the screen never sees that push's drift.
  return was_taken;
}

void RadioGroup::show() noexcept {
  if (screen_ == nullptr) return;
  // Every option is written, so only the chosen one shows as selected, and none does when chosen_
  // is kNone.
  for (std::size_t i = 0; i < count_; ++i) static_cast<void>(screen_->setSelected(options_[i], i == chosen_));
}

}  // namespace tarn_ui
