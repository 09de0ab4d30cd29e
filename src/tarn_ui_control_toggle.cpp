// The toggle: a button whose clicks flip a checked state shown as selected.
#include "tarn_ui_control_toggle.hpp"

#include "tarn_ui_control_common.hpp"

namespace tarn_ui {

Result<void> Toggle::bind(UiScreen& screen, ElementId element, ToggleHook hook, ElementId mark) noexcept {
  if (element == 0) return Error::invalid_element;
  // The selected flag's entry is made by the button's binding, so showing the state cannot fail.
  const Result<Button*> button = screen.bindButton(element, ActionCallback::to<&Toggle::onClick>(*this));
  if (!button) return button.error();
  if (screen_ != nullptr && (screen_ != &screen || element_ != element)) unbind();
  screen_ = &screen;
  element_ = element;
  mark_ = mark;
  on_toggled = hook;
  show();
  return {};
}

bool Toggle::unbind() noexcept {
  if (screen_ == nullptr) return false;
  UiScreen* screen = screen_;
  screen_ = nullptr;
  // Only the toggle's own button: the element may have been bound to something else since.
  const Button* button = screen->button(element_);
  if (button == nullptr || !(button->on_click == ActionCallback::to<&Toggle::onClick>(*this))) return false;
  return screen->unbind(element_);
}

void Toggle::setChecked(bool checked) noexcept {
  if (checked_ == checked) return;
  checked_ = checked;
  show();
}

void Toggle::onClick(ElementId, Vec2) noexcept {
  checked_ = !checked_;
  show();
  const ToggleHook hook = on_toggled;
  hook(element_, checked_);
}

void Toggle::show() noexcept {
  if (screen_ == nullptr) return;
  static_cast<void>(screen_->setSelected(element_, checked_));
  if (mark_ != 0) control_detail::writeVisible(*screen_, mark_, checked_);
}

}  // namespace tarn_ui
