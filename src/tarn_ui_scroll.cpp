#include "tarn_ui_scroll.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarn_ui {

namespace {

// max(min(v, upper), lower): a NaN operand of fmin or fmax yields the other operand.
float clampUpperFirst(float v, float lower, float upper) noexcept { return std::fmax(std::fmin(v, upper), lower); }

// The track fraction narrowed to float. Values far outside 0..1 all clamp to a bound afterwards,
// so they are limited first: a double beyond float's range has no float to narrow to.
float narrowFraction(double t) noexcept { return static_cast<float>(std::fmax(std::fmin(t, 2.0), -1.0)); }

// The slider's value at track fraction t (0..1). The ends give the bounds themselves: the rounded
// min + 1 * (max - min) can land a float away from max. In between it is min + t * (max - min) in
// three rounded float steps, except that when max - min overflows float (finite bounds of opposite
// signs near float's limit) the line is taken without forming the difference, in double, and
// rounded once; its magnitude stays within the bounds', so it narrows without leaving float's range.
float valueAtFraction(float min, float max, float t) noexcept {
  if (t == 0.0f) return min;
  if (t == 1.0f) return max;
  const float range = max - min;
  if (std::isinf(range) && std::isfinite(min) && std::isfinite(max)) {
    const double u = static_cast<double>(t);
    return static_cast<float>(static_cast<double>(min) * (1.0 - u) + static_cast<double>(max) * u);
  }
  const float offset = t * range;
  return min + offset;
}

// The test behind every "unchanged" of this module: equal numbers (0 and -0 alike) or the same
// bits. A NaN is unequal to itself, so by == alone a NaN written back exactly as it was stored
// would count as a change on every call, and a hook that writes back (into its own widget or one
// it keeps in step) would never stop.
bool isUnchanged(float a, float b) noexcept {
  return a == b || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool isUnchanged(double a, double b) noexcept {
  return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool isUnchanged(Vec2 a, Vec2 b) noexcept { return isUnchanged(a.x, b.x) && isUnchanged(a.y, b.y); }

// Whether the press just forwarded to `interactable` still stands once its pressed hook has run:
// the hook may have ended it (released it, or disabled the interactable, say for a modal dialog
// the press opened). A widget starts its gesture only on a press that still stands.
// A release that finds the interactable pressed but no drag of the widget: a pressed hook
// releasing the press it was called for, before the widget started its drag. It ends the press;
// nothing is committed. Returns whether there was a press to end.
bool releaseUndraggedPress(Interactable& interactable, Vec2 point) noexcept {
  if (!interactable.is_pressed) return false;
  static_cast<void>(interactable.handleReleased(point));
  return true;
}

bool isPressStanding(const Interactable& interactable) noexcept {
  return interactable.is_pressed && interactable.is_handling_events;
}

}  // namespace

Slider Slider::init(ElementId element_id) noexcept {
  Slider slider{};
  slider.interactable = Interactable::init(element_id);
  return slider;
}

void Slider::setValue(float new_value) noexcept {
  const float clamped = clampUpperFirst(new_value, min_value, max_value);
  if (isUnchanged(clamped, value)) return;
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
  const bool standing = isPressStanding(interactable);
  is_dragging = standing;
  is_active = standing;
  return true;
}

void Slider::inputPositionUpdate(Vec2 point, Rect track_rect, Orientation orientation) noexcept {
  if (!is_dragging) return;
  const bool horizontal = orientation == Orientation::horizontal;
  const double along = horizontal ? point.x - track_rect.left : point.y - track_rect.top;
  const double length = horizontal ? track_rect.width() : track_rect.height();
  const double t64 = along / std::fmax(length, 0.001);
  const float t = clampUpperFirst(narrowFraction(t64), 0.0f, 1.0f);
  setValueChanging(valueAtFraction(min_value, max_value, t));
}

bool Slider::handleReleased(Vec2 point) noexcept {
  if (!is_dragging) return releaseUndraggedPress(interactable, point);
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
  if (!isPressStanding(interactable)) {
    is_dragging = false;
    is_active = false;
    return true;
  }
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

// ---------------------------------------------------------------------------------------------
// Scroll bar and scroll box motion: gestures on the bar, coasting, constraint, snapping, mapping.

namespace {

// max(min(v, 1), 0) in double: NaN gives 1, like every clamp of this module.
double unitClamp(double v) noexcept { return std::fmax(std::fmin(v, 1.0), 0.0); }

// Narrows a pointer coordinate; finite values beyond float's range become infinities instead of
// leaving the range (which has no defined float conversion). NaN stays NaN.
float narrowCoordinate(double v) noexcept {
  if (v > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (v < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

double axisOf(Vec2 v, Orientation axis) noexcept { return axis == Orientation::horizontal ? v.x : v.y; }

void setAxis(Vec2& v, Orientation axis, double component) noexcept {
  if (axis == Orientation::horizontal) {
    v.x = component;
  } else {
    v.y = component;
  }
}

// How far the content reaches past the view: content - view, 0 when negative or NaN.
double overflowOf(double content, double view) noexcept { return std::fmax(content - view, 0.0); }

// Where a bar's track starts, its length (empty, inverted or NaN as 0), its handle's length and
// the room the handle has to travel (0 when none, or when the lengths give no number).
struct BarGeometry {
  double start = 0.0;
  double handle = 0.0;
  double travel = 0.0;
};

BarGeometry barGeometry(const ScrollBar& bar, Rect bar_rect) noexcept {
  const bool horizontal = bar.orientation == Orientation::horizontal;
  const double track = std::fmax(horizontal ? bar_rect.width() : bar_rect.height(), 0.0);
  BarGeometry g{};
  g.start = horizontal ? bar_rect.left : bar_rect.top;
  g.handle = bar.handleLength(bar_rect);
  const double travel = track - g.handle;
  g.travel = travel > 0.0 ? travel : 0.0;
  return g;
}

double handleStart(const ScrollBar& bar, const BarGeometry& g) noexcept {
  return g.start + unitClamp(static_cast<double>(bar.value)) * g.travel;
}

// Rounds to the nearest multiple of `cell`, halves away from zero. A cell that is not a finite
// positive size, or a quotient that is not finite, leaves the value as it is.
double snapToGrid(double v, double cell) noexcept {
  if (!(cell > 0.0) || !std::isfinite(cell)) return v;
  const double q = v / cell;
  if (!std::isfinite(q)) return v;
  return std::round(q) * cell;
}

Vec2 snapped(const ScrollBox& box, Vec2 offset) noexcept {
  const bool h = box.is_horizontal_scrolling_enabled;
  const bool v = box.is_vertical_scrolling_enabled;
  if (box.snap_mode == SnapMode::grid) {
    if (h) offset.x = snapToGrid(offset.x, box.snap_grid.x);
    if (v) offset.y = snapToGrid(offset.y, box.snap_grid.y);
    return offset;
  }
  if (box.snap_mode != SnapMode::to_element) return offset;
  const Vec2* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Vec2& p : box.snap_positions) {
    const double dx = h ? p.x - offset.x : 0.0;
    const double dy = v ? p.y - offset.y : 0.0;
    const double distance = dx * dx + dy * dy;
    // Strictly nearer only: ties keep the earlier position; NaN distances never win.
    if (distance < best_distance) {
      best_distance = distance;
      best = &p;
    }
  }
  if (best == nullptr) return offset;
  if (h) offset.x = best->x;
  if (v) offset.y = best->y;
  return offset;
}

// Whether the constraint holds an axis: it does once the host has set the axis's sizes; view and
// content both still 0 mean never set, and such an axis moves freely.
bool isAxisConstrained(const ScrollBox& box, Orientation axis) noexcept {
  if (!box.is_scrolling_constrained) return false;
  return !(axisOf(box.view_size, axis) == 0.0 && axisOf(box.content_size, axis) == 0.0);
}

// Clamps each constrained axis into minScrollOffset() .. 0; NaN takes the upper end, 0. Axes the
// constraint does not hold are returned as they are.
Vec2 constrained(const ScrollBox& box, Vec2 offset) noexcept {
  const Vec2 lo = box.minScrollOffset();
  if (isAxisConstrained(box, Orientation::horizontal)) offset.x = std::fmax(std::fmin(offset.x, 0.0), lo.x);
  if (isAxisConstrained(box, Orientation::vertical)) offset.y = std::fmax(std::fmin(offset.y, 0.0), lo.y);
  return offset;
}

bool isCoastingDuration(float duration) noexcept { return duration > 0.0f && std::isfinite(duration); }

double finiteOrZero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

// The flick velocity of the drag that is ending, in pixels per second; zero after a hold.
Vec2 releaseVelocity(const ScrollBox& box) noexcept {
  if (!(box.stopping_time_accumulator < ScrollBox::kMomentumHoldLimit)) return Vec2::zero();
  const double step = static_cast<double>(ScrollBox::kDragUpdateSeconds);
  return Vec2{finiteOrZero(box.last_offset_change.x / step), finiteOrZero(box.last_offset_change.y / step)};
}

// Snap, constrain, store, notify once; ends any coasting.
void comeToRest(ScrollBox& box) noexcept {
  box.scroll_offset = constrained(box, snapped(box, box.scroll_offset));
  box.momentum_is_active = false;
  box.on_scroll_offset_changed(box.interactable.element_id, box.scroll_offset);
}

// During a drag: restarts the stillness clock whenever the offset moved since the previous frame.
void trackStillness(ScrollBox& box, float dt) noexcept {
  const Vec2 moved = Vec2::sub(box.scroll_offset, box.pressed_scroll_offset);
  if (isUnchanged(moved, box.offset_change_accumulator)) {
    box.stopping_time_accumulator += dt;
    return;
  }
  box.offset_change_accumulator = moved;
  box.stopping_time_accumulator = 0.0f;
}

// Distance factor coasted after t seconds of a linear decay over `duration`: t - t^2 / (2 duration).
double coastedFactor(double t, double duration) noexcept { return t - t * t / (2.0 * duration); }

// One axis of a coasting step: moves, then (when constrained) clamps and stops an axis that was
// pushed past the end of its range in its direction of travel.
void coastAxis(double& offset, double& velocity, double& coasted, double factor, double lo, bool constrain) noexcept {
  const double step = velocity * factor;
  coasted += step;
  const double raw = offset + step;
  if (!constrain) {
    offset = raw;
    return;
  }
  if ((velocity > 0.0 && raw > 0.0) || (velocity < 0.0 && raw < lo)) velocity = 0.0;
  offset = std::fmax(std::fmin(raw, 0.0), lo);
}

void coast(ScrollBox& box, float dt) noexcept {
  if (!isCoastingDuration(box.momentum_duration)) {
    comeToRest(box);
    return;
  }
  const double duration = static_cast<double>(box.momentum_duration);
  const double t0 = std::fmin(std::fmax(static_cast<double>(box.momentum_time_accumulator), 0.0), duration);
  // The time is stored as a float: each step starts from the stored value and ends on the value it
  // stores, so the steps add up to the closed form whatever their sizes. t1 lies within
  // 0 .. momentum_duration, a float, so it narrows without leaving float's range.
  const float stored_t1 = static_cast<float>(std::fmin(t0 + static_cast<double>(dt), duration));
  const double t1 = static_cast<double>(stored_t1);
  const double factor = coastedFactor(t1, duration) - coastedFactor(t0, duration);
  const Vec2 lo = box.minScrollOffset();
  coastAxis(box.scroll_offset.x, box.momentum_velocity.x, box.offset_change_accumulator.x, factor, lo.x,
            isAxisConstrained(box, Orientation::horizontal));
  coastAxis(box.scroll_offset.y, box.momentum_velocity.y, box.offset_change_accumulator.y, factor, lo.y,
            isAxisConstrained(box, Orientation::vertical));
  box.momentum_time_accumulator = stored_t1;
  const bool stopped = box.momentum_velocity.x == 0.0 && box.momentum_velocity.y == 0.0;
  if (t1 >= duration || stopped) {
    comeToRest(box);
    return;
  }
  box.on_scroll_offset_changing(box.interactable.element_id, box.scroll_offset);
}

}  // namespace

double ScrollBar::handleLength(Rect bar_rect) const noexcept {
  const bool horizontal = orientation == Orientation::horizontal;
  const double track = std::fmax(horizontal ? bar_rect.width() : bar_rect.height(), 0.0);
  const double wanted = std::fmax(static_cast<double>(handle_size) * track, static_cast<double>(min_handle_pixel_size));
  // Negative sizes and minimums give an empty handle, never one that runs backwards off the track.
  return std::fmax(std::fmin(wanted, track), 0.0);
}

Rect ScrollBar::handleRect(Rect bar_rect) const noexcept {
  const BarGeometry g = barGeometry(*this, bar_rect);
  const double lo = handleStart(*this, g);
  const double hi = lo + g.handle;
  if (orientation == Orientation::horizontal) return Rect{lo, bar_rect.top, hi, bar_rect.bottom};
  return Rect{bar_rect.left, lo, bar_rect.right, hi};
}

void ScrollBar::setValue(float new_value) noexcept {
  const float clamped = clampUpperFirst(new_value, 0.0f, 1.0f);
  if (isUnchanged(clamped, value)) return;
  value = clamped;
  show();
  on_value_changed(interactable.element_id, value);
}

void ScrollBar::show() noexcept {
  current_fade = 1.0f;
  is_fading = false;
  seconds_remaining_before_fade = auto_fade_delay;
}

bool ScrollBar::handlePressed(Vec2 point, Rect bar_rect) noexcept {
  if (!interactable.is_handling_events) return false;
  static_cast<void>(interactable.handlePressed(point));
  if (!isPressStanding(interactable)) {
    is_dragging = false;
    is_active = false;
    return true;
  }
  show();
  const BarGeometry g = barGeometry(*this, bar_rect);
  const double along = axisOf(point, orientation);
  const double handle_lo = handleStart(*this, g);
  pressed_value = value;
  pressed_pos_along_axis = narrowCoordinate(along);
  pressed_on_handle = along >= handle_lo && along <= handle_lo + g.handle;
  is_dragging = pressed_on_handle;
  is_active = pressed_on_handle;
  if (pressed_on_handle || !(g.travel > 0.0) || std::isnan(along)) return true;
  // A page towards the value that centres the handle on the press, not past it.
  const double page = g.handle / g.travel;
  const double target = unitClamp((along - g.start - g.handle / 2.0) / g.travel);
  const double current = unitClamp(static_cast<double>(value));
  const double paged = current < target ? std::fmin(current + page, target) : std::fmax(current - page, target);
  setValue(static_cast<float>(paged));
  return true;
}

void ScrollBar::inputPositionUpdate(Vec2 point, Rect bar_rect) noexcept {
  if (!is_dragging) return;
  const BarGeometry g = barGeometry(*this, bar_rect);
  if (g.travel > 0.0) {
    const double moved = (axisOf(point, orientation) - static_cast<double>(pressed_pos_along_axis)) / g.travel;
    const double next = static_cast<double>(pressed_value) + moved;
    if (!std::isnan(next)) value = static_cast<float>(unitClamp(next));
  }
  show();
  on_value_changing(interactable.element_id, value);
}

bool ScrollBar::handleReleased(Vec2 point) noexcept {
  if (!is_dragging && !interactable.is_pressed) return false;
  const bool was_dragging = is_dragging;
  is_dragging = false;
  is_active = false;
  static_cast<void>(interactable.handleReleased(point));
  show();
  if (was_dragging) on_value_changed(interactable.element_id, value);
  return true;
}

void ScrollBar::update(float dt) noexcept {
  if (!(dt > 0.0f)) return;
  const bool busy = is_dragging || interactable.is_pressed || interactable.is_hover;
  if (!is_auto_fade_enabled || busy) {
    show();
    return;
  }
  if (!(current_fade > 0.0f)) {
    current_fade = 0.0f;
    is_fading = false;
    return;
  }
  float fade_time = dt;
  if (!is_fading) {
    seconds_remaining_before_fade -= dt;
    if (seconds_remaining_before_fade > 0.0f) return;
    // Only the part of this step past the end of the countdown fades (never more than dt).
    fade_time = std::fmin(std::fmax(-seconds_remaining_before_fade, 0.0f), dt);
    seconds_remaining_before_fade = 0.0f;
    is_fading = true;
  }
  const float speed = std::fmax(auto_fade_speed, 0.001f);
  current_fade = std::fmax(current_fade - fade_time * speed, 0.0f);
  if (!(current_fade > 0.0f)) is_fading = false;
}

bool ScrollBox::handleReleased(Vec2 point) noexcept {
  if (!is_dragging) return releaseUndraggedPress(interactable, point);
  is_dragging = false;
  is_active = false;
  static_cast<void>(interactable.handleReleased(point));
  const Vec2 velocity = releaseVelocity(*this);
  const bool moving = velocity.x != 0.0 || velocity.y != 0.0;
  if (moving && isCoastingDuration(momentum_duration)) {
    momentum_velocity = velocity;
    momentum_is_active = true;
    momentum_time_accumulator = 0.0f;
    offset_change_accumulator = Vec2::zero();
    return true;
  }
  comeToRest(*this);
  return true;
}

void ScrollBox::update(float dt) noexcept {
  if (!(dt > 0.0f)) return;
  if (is_dragging) {
    trackStillness(*this, dt);
    return;
  }
  if (momentum_is_active) {
    coast(*this, dt);
    return;
  }
  if (!isAxisConstrained(*this, Orientation::horizontal) && !isAxisConstrained(*this, Orientation::vertical)) return;
  const Vec2 inside = constrained(*this, scroll_offset);
  if (isUnchanged(inside, scroll_offset)) return;
  scroll_offset = inside;
  on_scroll_offset_changed(interactable.element_id, scroll_offset);
}

void ScrollBox::setScrollOffset(Vec2 offset) noexcept {
  const Vec2 stored = constrained(*this, offset);
  momentum_is_active = false;
  if (isUnchanged(stored, scroll_offset)) return;
  scroll_offset = stored;
  on_scroll_offset_changed(interactable.element_id, scroll_offset);
}

Vec2 ScrollBox::minScrollOffset() const noexcept {
  return Vec2{0.0 - overflowOf(content_size.x, view_size.x), 0.0 - overflowOf(content_size.y, view_size.y)};
}

bool ScrollBox::isScrollBarVisible(Orientation axis) const noexcept {
  const ScrollBarVisibility visibility =
      axis == Orientation::horizontal ? h_scroll_bar_visibility : v_scroll_bar_visibility;
  if (visibility == ScrollBarVisibility::always) return true;
  if (visibility == ScrollBarVisibility::never) return false;
  return axisOf(content_size, axis) > axisOf(view_size, axis);
}

float ScrollBox::scrollBarHandleSize(Orientation axis) const noexcept {
  const double content = axisOf(content_size, axis);
  if (!(content > 0.0)) return 1.0f;
  return static_cast<float>(unitClamp(axisOf(view_size, axis) / content));
}

float ScrollBox::scrollBarValue(Orientation axis) const noexcept {
  const double overflow = overflowOf(axisOf(content_size, axis), axisOf(view_size, axis));
  if (!(overflow > 0.0)) return 0.0f;
  return static_cast<float>(unitClamp(-axisOf(scroll_offset, axis) / overflow));
}

Vec2 ScrollBox::scrollOffsetForBarValue(Orientation axis, float value) const noexcept {
  const double overflow = overflowOf(axisOf(content_size, axis), axisOf(view_size, axis));
  const double unit = unitClamp(static_cast<double>(value));
  Vec2 result = scroll_offset;
  // Checked so that an infinite overflow at value 0 gives 0, not infinity times zero.
  setAxis(result, axis, unit > 0.0 && overflow > 0.0 ? 0.0 - unit * overflow : 0.0);
  return result;
}

void Fader::fade(float target, float speed) noexcept {
  fade_target = std::fmax(std::fmin(target, 1.0f), 0.0f);
  fade_speed = std::fmax(speed, 0.001f);
  is_fading = true;
}

void Fader::update(float dt) noexcept {
  if (!is_fading) return;
  const bool rising = fade_value < fade_target;
  const bool falling = fade_value > fade_target;
  if (!rising && !falling) {  // at the target, or the level or target is NaN
    is_fading = false;
    return;
  }
  const float delta = dt * fade_speed;
  // 0 * infinity (an infinite speed with a zero step, or a NaN step) has no direction: the level
  // stays where it is and the fade goes on, rather than turning the level into NaN.
  if (std::isnan(delta)) return;
  if (rising) {
    fade_value += delta;
    if (fade_value >= fade_target) {
      fade_value = fade_target;
      is_fading = false;
    }
  } else {
    fade_value -= delta;
    if (fade_value <= fade_target) {
      fade_value = fade_target;
      is_fading = false;
    }
  }
}

}  // namespace tarn_ui
