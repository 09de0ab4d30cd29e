#include "tarn_ui_scroll.hpp"

#include <cmath>

namespace tarn_ui {

namespace {

// max(min(v, upper), lower): a NaN operand of fmin or fmax yields the other operand.
float clampUpperFirst(float v, float lower, float upper) noexcept {
  return std::fmax(std::fmin(v, upper), lower);
}

// The track fraction narrowed to float. Values far outside 0..1 all clamp to a bound afterwards,
// so they are limited first: a double beyond float's range has no float to narrow to.
float narrowFraction(double t) noexcept {
  return static_cast<float>(std::fmax(std::fmin(t, 2.0), -1.0));
}

}  // namespace

Slider Slider::init(ElementId element_id) noexcept {
  Slider slider{};
  slider.interactable = Interactable::init(element_id);
  return slider;
}

void Slider::setValue(float new_value) noexcept {
  const float clamped = clampUpperFirst(new_value, min_value, max_value);
  if (clamped == value) return;
  value = clamped;
  on_value_changed(interactable.element_id, value);
}

void Slider::setValueChanging(float new_value) noexcept {
  value = clampUpperFirst(new_value, min_value, max_value);
  on_value_changing(interactable.element_id, value);
}

float Slider::getNormalizedValue() const noexcept {
  const float range = max_value - min_value;
  if (range <= 0.0f) return 0.0f;
  return (value - min_value) / range;
}

bool Slider::handlePressed(Vec2 point) noexcept {
  if (!interactable.is_handling_events) return false;
  static_cast<void>(interactable.handlePressed(point));
  is_dragging = true;
  is_active = true;
  return true;
}

void Slider::inputPositionUpdate(Vec2 point, Rect track_rect, Orientation orientation) noexcept {
  if (!is_dragging) return;
  const bool horizontal = orientation == Orientation::horizontal;
  const double along = horizontal ? point.x - track_rect.left : point.y - track_rect.top;
  const double length = horizontal ? track_rect.width() : track_rect.height();
  const double t64 = along / std::fmax(length, 0.001);
  const float t = clampUpperFirst(narrowFraction(t64), 0.0f, 1.0f);
  const float range = max_value - min_value;
  const float offset = t * range;
  setValueChanging(min_value + offset);
}

bool Slider::handleReleased(Vec2 point) noexcept {
  if (!is_dragging) return false;
  is_dragging = false;
  is_active = false;
  static_cast<void>(interactable.handleReleased(point));
  on_value_changed(interactable.element_id, value);
  return true;
}

ScrollBar ScrollBar::init(ElementId element_id) noexcept {
  ScrollBar bar{};
  bar.interactable = Interactable::init(element_id);
  return bar;
}

ScrollBox ScrollBox::init(ElementId element_id) noexcept {
  ScrollBox box{};
  box.interactable = Interactable::init(element_id);
  return box;
}

bool ScrollBox::handlePressed(Vec2 point) noexcept {
  if (!interactable.is_handling_events) return false;
  static_cast<void>(interactable.handlePressed(point));
  is_dragging = true;
  is_active = true;
  pressed_scroll_offset = scroll_offset;
  last_drag_point = point;
  dragging_time_accumulator = 0.0f;
  stopping_time_accumulator = 0.0f;
  last_offset_change = Vec2::zero();
  offset_change_accumulator = Vec2::zero();
  momentum_is_active = false;
  return true;
}

void ScrollBox::inputPositionUpdate(Vec2 point) noexcept {
  if (!is_dragging) return;
  Vec2 delta = Vec2::sub(point, last_drag_point);
  delta.x *= scroll_sensitivity.x;
  delta.y *= scroll_sensitivity.y;
  if (!is_horizontal_scrolling_enabled) delta.x = 0.0;
  if (!is_vertical_scrolling_enabled) delta.y = 0.0;
  scroll_offset = Vec2::add(scroll_offset, delta);
  last_drag_point = point;
  dragging_time_accumulator += 0.016f;
  last_offset_change = delta;
  on_scroll_offset_changing(interactable.element_id, scroll_offset);
}

void Fader::fade(float target, float speed) noexcept {
  fade_target = std::fmax(std::fmin(target, 1.0f), 0.0f);
  fade_speed = std::fmax(speed, 0.001f);
  is_fading = true;
}

void Fader::update(float dt) noexcept {
  if (!is_fading) return;
  const float delta = dt * fade_speed;
  if (fade_value < fade_target) {
    fade_value += delta;
    if (fade_value >= fade_target) {
      fade_value = fade_target;
      is_fading = false;
    }
  } else if (fade_value > fade_target) {
    fade_value -= delta;
    if (fade_value <= fade_target) {
      fade_value = fade_target;
      is_fading = false;
    }
  } else {
    is_fading = false;
  }
}

}  // namespace tarn_ui
