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
  return hovered != 0 && screen_->isInSubtree(hovered, target_);
}

// The focused element when keys or the gamepad put the focus on the target (or inside it), else 0.
ElementId Tooltip::focusedInside() const noexcept {
  const ElementId focused = screen_->focusedElement();
  if (!screen_->focusVisible() || focused == 0) return 0;
  return screen_->isInSubtree(focused, target_) ? focused : 0;
}

void Tooltip::update(double dt) noexcept {
  if (screen_ == nullptr) return;
  // Focus arriving by keys or the gamepad shows the tip at once, under the target; a key press
  // hides it (handleInput) until the focus moves again.
  if (const ElementId focused = focusedInside(); focused != 0) {
    if (focused != focus_seen_) {
      focus_seen_ = focused;
      suppressed_ = false;
    }
    if (!suppressed_ && !shown_) {
      const UiElement* target = screen_->canvas().findElement(target_);
      if (target != nullptr) show(Vec2{target->computed_rect.left, target->computed_rect.bottom + settings.offset.y});
    }
    return;
  }
  if (focus_seen_ != 0) {
    focus_seen_ = 0;
    suppressed_ = false;
    hovered_for_ = 0.0;
    setShown(false);
  }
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
  if (hovered_for_ >= settings.delay) show(screen_->pointer() + settings.offset);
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

// Places the tip's top-left corner at `at`, moved inside the viewport where it fits (its top-left
// wins where not).
void Tooltip::show(Vec2 at) noexcept {
  UiCanvas& canvas = screen_->canvas();
  UiElement* tip = canvas.findElement(tip_);
  if (tip == nullptr) return;
  const Offsets own = tip->transform.offsets;
  const double width = std::fmax(0.0, own.right - own.left);
  const double height = std::fmax(0.0, own.bottom - own.top);
  const Rect view = canvas.viewport;
  double x = at.x;
  double y = at.y;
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
