/*
 * Binds a dropdown to a screen: one button element opens and closes a list element as an overlay,
 * and clicks on the item elements choose one of them. bind registers screen button callbacks that
 * lead back to onButton and onItem. setChosen and show reflect the choice in the items' selected
 * flags and, when a painter is given, in the button's text. open positions the list beside the
 * button before opening the overlay. unbind releases a binding only while the screen still carries
 * this dropdown's callback for it.
 */
#include "tarn_ui_control_dropdown.hpp"

#include "tarn_ui_control_common.hpp"

#include <algorithm>

namespace tarn_ui {

Result<void> Dropdown::bind(UiScreen& screen, ElementId button, ElementId list, std::span<const ElementId> items,
                            DropdownHook on_changed_hook, std::size_t chosen, UiPainter* painter) noexcept {
  // Any earlier binding is released first, so a bind that fails here leaves the dropdown unbound.
  unbind();
  if (button == 0 || list == 0 || items.empty()) return Error::invalid_element;
  if (std::find(items.begin(), items.end(), ElementId{0}) != items.end()) return Error::invalid_element;
  // More items than the fixed item array holds are reported as out_of_memory.
  if (items.size() > kMaxItems) return Error::out_of_memory;
  screen_ = &screen;
  painter_ = painter;
  button_ = button;
  list_ = list;
  count_ = 0;
  on_changed = on_changed_hook;
  if (!screen.bindButton(button, ActionCallback::to<&Dropdown::onButton>(*this))) {
    unbind();
    return Error::out_of_memory;
  }
  for (const ElementId item : items) {
    // The item is counted before it is bound, so the unbind after a failed bindButton still clears
    // this item's selection.
    items_[count_++] = item;
    if (!screen.bindButton(item, ActionCallback::to<&Dropdown::onItem>(*this))) {
      unbind();
      return Error::out_of_memory;
    }
  }
  // An index past the items, such as 5 with 3 items, leaves nothing chosen.
  setChosen(chosen);
  // The list shows only while open (opening shows it; closing hides it).
  if (!isOpen()) control_detail::writeVisible(screen, list, false);
  return {};
}

bool Dropdown::unbind() noexcept {
  if (screen_ == nullptr) return false;
  UiScreen& screen = *screen_;
  close();
  // Only what still carries this dropdown's buttons: a host may have rebound an element since.
  const ActionCallback button_hook = ActionCallback::to<&Dropdown::onButton>(*this);
  const ActionCallback item_hook = ActionCallback::to<&Dropdown::onItem>(*this);
  const auto ours = [&](ElementId element, const ActionCallback& hook) {
    const Button* b = screen.button(element);
    return b != nullptr && b->on_click == hook;
  };
  if (ours(button_, button_hook)) screen.unbind(button_);
  for (std::size_t i = 0; i < count_; ++i) {
    static_cast<void>(screen.setSelected(items_[i], false));
    if (ours(items_[i], item_hook)) screen.unbind(items_[i]);
  }
  screen_ = nullptr;
  painter_ = nullptr;
  button_ = list_ = 0;
  count_ = 0;
  chosen_ = kNone;
  return true;
}

void Dropdown::setChosen(std::size_t index) noexcept {
  chosen_ = index < count_ ? index : kNone;
  show();
}

void Dropdown::show() noexcept {
  if (screen_ == nullptr) return;
  for (std::size_t i = 0; i < count_; ++i) static_cast<void>(screen_->setSelected(items_[i], i == chosen_));
  if (painter_ != nullptr && chosen_ != kNone) {
    // The button shows the chosen item's text; with nothing chosen the button keeps its text.
    static_cast<void>(painter_->setOwnedText(button_, painter_->textOf(items_[chosen_])));
  }
}

bool Dropdown::isOpen() const noexcept { return screen_ != nullptr && screen_->isOverlayOpen(list_); }

void Dropdown::place() noexcept {
  UiCanvas& canvas = screen_->canvas();
  UiElement* list = canvas.findElement(list_);
  const UiElement* button = canvas.findElement(button_);
  if (list == nullptr || button == nullptr) return;
  const UiElement* parent = list->parent_id == 0 ? nullptr : canvas.findElement(list->parent_id);
  // Offsets are relative to the list's parent rectangle, or to the viewport when the list has no
  // parent or its parent is missing.
  const Rect origin = parent == nullptr ? canvas.viewport : parent->computed_rect;
  const Rect view = canvas.viewport;
  const Rect at = button->computed_rect;
  const double w = list->computed_rect.width();
  const double h = list->computed_rect.height();
  double top = at.bottom;
  // Flips above only when the list overflows the bottom and fits above; for example, with the
  // button at 550..580, h 100 and the viewport bottom at 600, 680 > 600 and 450 >= top, so top
  // becomes 450.
  if (top + h > view.bottom && at.top - h >= view.top) top = at.top - h;
  double left = at.left;
  if (left + w > view.right) left = view.right - w;
  // Applied after the right clamp, so a list wider than the viewport lines up with its left edge.
  if (left < view.left) left = view.left;
  // Zero anchors make the offsets a fixed rectangle within origin.
  list->transform.anchors = Anchors{0, 0, 0, 0};
  list->transform.offsets = Offsets{left - origin.left, top - origin.top, left - origin.left + w, top - origin.top + h};
  screen_->markChanged(list_);
}

void Dropdown::open() noexcept {
  if (screen_ == nullptr || isOpen()) return;
  place();
  OverlaySettings overlay;
  // items_[0] exists because bind refuses an empty item list.
  overlay.initial_focus = chosen_ == kNone ? items_[0] : items_[chosen_];
  static_cast<void>(screen_->openOverlay(list_, overlay));
}

void Dropdown::close() noexcept {
  if (screen_ != nullptr && isOpen()) screen_->closeOverlay(list_);
}

void Dropdown::onButton(ElementId, Vec2) noexcept {
  if (isOpen()) {
    close();
  } else {
    open();
  }
}

void Dropdown::onItem(ElementId element, Vec2) noexcept {
  const std::size_t index =
      static_cast<std::size_t>(std::find(items_.begin(), items_.begin() + count_, element) - items_.begin());
  if (index >= count_) return;
  close();
  // Choosing the item that is already chosen closes the list without calling the hook.
  if (index == chosen_) return;
  chosen_ = index;
  show();
  // The hook runs from a local copy, so reassigning on_changed inside it does not affect this
  // call.
  const DropdownHook hook = on_changed;
  hook(button_, index);
}

}  // namespace tarn_ui
