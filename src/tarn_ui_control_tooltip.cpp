// The tooltip: a tip element shown near the pointer after it rests on a target.
#include "tarn_ui_control_tooltip.hpp"

#include <cmath>

#include "tarn_ui_control_common.hpp"

namespace tarn_ui {

Result<void> Tooltip::bind(UiScreen& screen, ElementId target, ElementId tip) noexcept {
  if (target == 0 || tip == 0 || target == tip) return Error::invalid_element;
  if (screen.kindOf(target) == WidgetKind::none) {
    const Result<Interactable*> bound = screen.bindHoverable(target);
    if (!bound) return bound.error();
  }
  const Result<void> layered = screen.setLayer(tip, settings.layer);
  if (!layered) return layered;
  screen_ = &screen;
  target_ = target;
  tip_ = tip;
  hovered_for_ = 0.0;
  suppressed_ = false;
  shown_ = true;  // so that setShown writes the flag whatever it was
  setShown(false);
  return {};
}

bool Tooltip::hovered() const noexcept {
  const ElementId hovered = screen_->hoveredWidget();
  return hovered != 0 && control_detail::isInside(screen_->canvas(), hovered, target_);
}

void Tooltip::update(double dt) noexcept {
  if (screen_ == nullptr) return;
  if (!hovered()) {
    suppressed_ = false;
    hovered_for_ = 0.0;
    setShown(false);
    return;
  }
  // A press on the target, or on anything while hovering it, hides the tip until the pointer leaves.
  if (screen_->capturedWidget() != 0) {
    suppressed_ = true;
    setShown(false);
  }
  if (suppressed_ || shown_) return;
  if (dt > 0.0 && std::isfinite(dt)) hovered_for_ += dt;
  if (hovered_for_ >= settings.delay) show();
}

bool Tooltip::handleInput(const InputEvent& event) noexcept {
  if (screen_ == nullptr) return false;
  const bool press = event.event_type == InputEventType::mouse_down || event.event_type == InputEventType::key_down ||
                     event.event_type == InputEventType::gamepad_button_down ||
                     (event.event_type == InputEventType::touch &&
                      event.button == static_cast<std::uint32_t>(InputEventType::mouse_down));
  if (press && (shown_ || hovered())) hide();
  return false;
}

void Tooltip::hide() noexcept {
  if (screen_ == nullptr) return;
  suppressed_ = true;
  setShown(false);
}

// Places the tip at the pointer, inside the viewport where it fits (its top-left wins where not).
void Tooltip::show() noexcept {
  UiCanvas& canvas = screen_->canvas();
  UiElement* tip = canvas.findElement(tip_);
  if (tip == nullptr) return;
  const Offsets own = tip->transform.offsets;
  const double width = std::fmax(0.0, own.right - own.left);
  const double height = std::fmax(0.0, own.bottom - own.top);
  const Rect view = canvas.viewport;
  const Vec2 pointer = screen_->pointer();
  double x = pointer.x + settings.offset.x;
  double y = pointer.y + settings.offset.y;
  x = std::fmax(std::fmin(x, view.right - width), view.left);
  y = std::fmax(std::fmin(y, view.bottom - height), view.top);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // Offsets count from the parent's top-left corner (the viewport's without a parent).
  Vec2 origin{view.left, view.top};
  if (const UiElement* parent = canvas.findElement(tip->parent_id)) {
    origin = Vec2{parent->computed_rect.left, parent->computed_rect.top};
  }
  tip->transform.anchors = Anchors::default_();
  tip->transform.offsets = Offsets{x - origin.x, y - origin.y, x - origin.x + width, y - origin.y + height};
  screen_->markChanged(tip_);
  setShown(true);
}

void Tooltip::setShown(bool shown) noexcept {
  if (shown_ == shown) return;
  shown_ = shown;
  control_detail::writeVisible(*screen_, tip_, shown);
}

}  // namespace tarn_ui
