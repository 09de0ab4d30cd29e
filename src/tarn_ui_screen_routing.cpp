// Pointer routing: hit testing (clipped by scroll views), hover, press, release and click, the
// wheel, and a button press inside a scroll box turning into a drag of the box.
#include "tarn_ui_screen.hpp"

#include "tarn_ui_screen_internal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarn_ui {

using screen_detail::constrainedAxis;

namespace {

// Events whose position is the pointer's, in device pixels while device scaling is on.
bool carriesPointer(InputEventType type) noexcept {
  switch (type) {
    case InputEventType::mouse_move:
    case InputEventType::mouse_down:
    case InputEventType::mouse_up:
    case InputEventType::scroll:
    case InputEventType::touch:
    case InputEventType::touch_move:
    case InputEventType::touch_up: return true;
    default: return false;
  }
}
bool contains(Rect r, Vec2 p) noexcept { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

}  // namespace

// ---- hit testing ----

bool UiScreen::isClipped(const UiElement& element, Vec2 point) const noexcept {
  // Bounded by the store's size, so a host-made cycle of parents cannot loop forever.
  std::size_t steps = canvas_.size();
  for (ElementId id = element.parent_id; id != 0 && steps-- > 0;) {
    const UiElement* ancestor = canvas_.findElement(id);
    if (ancestor == nullptr) return false;
    if (kindOf(id) == WidgetKind::scroll_box && !contains(ancestor->computed_rect, point)) return true;
    id = ancestor->parent_id;
  }
  return false;
}

// The element under the point that the painter draws last: the highest paint order, ties to the
// later element in the store. Elements created since the last layout are compared by their orders
// now, one by one; the rest by the orders the last layout found, through its bounds (see
// computeHitOrder and hitTestBounded).
ElementId UiScreen::hitTest(Vec2 point) const noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  const bool layered_now = layered();
  newResolveEpoch();
  ElementId best = 0;
  std::int32_t best_order = 0;
  const std::size_t known = std::min(ordered_count_, elements.size());
  for (std::size_t i = elements.size(); i-- > known;) {
    if (!elements[i].hitTest(point)) continue;
    const screen_detail::Resolved r = resolve(i);
    if (!inputAllowed(r) || !contains(r.clip, point)) continue;
    const std::int32_t order = paintOrder(r.layer, elements[i].draw_order, layered_now);
    if (best == 0 || order > best_order) {
      best = elements[i].id;
      best_order = order;
    }
  }
  return known == 0 ? best : hitTestBounded(point, known, best, best_order);
}

// Depth first through the bounds, the later run of the store first, so that among equal paint
// orders the first element found is the later one and wins. A node is entered only when its box
// holds the point and its highest order beats the best found so far (ties lose: everything in it
// lies earlier in the store), so the walk costs what lies near the point, and ends at once when
// the orders never fall in store order and the topmost element takes the pointer.
ElementId UiScreen::hitTestBounded(Vec2 point, std::size_t known, ElementId best,
                                   std::int32_t best_order) const noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  struct Pending {
    std::uint32_t level;
    std::size_t node;  // within its level
  };
  // Each level entered adds at most kHitFanOut siblings to the stack.
  std::array<Pending, kHitFanOut * kMaxHitLevels + 1> stack{};
  std::size_t depth = 0;
  const std::size_t top = hit_levels_ - 1;
  const std::size_t top_count = hit_level_start_[top + 1] - hit_level_start_[top];
  for (std::size_t j = 0; j < top_count; ++j) stack[depth++] = Pending{static_cast<std::uint32_t>(top), j};
  while (depth > 0) {
    const Pending at = stack[--depth];
    const screen_detail::HitNode& node = hit_nodes_[hit_level_start_[at.level] + at.node];
    if (!contains(node.box, point) || (best != 0 && node.max_order <= best_order)) continue;
    const std::size_t first = at.node * kHitFanOut;
    if (at.level > 0) {
      const std::size_t below = hit_level_start_[at.level] - hit_level_start_[at.level - 1];
      const std::size_t last = std::min(first + kHitFanOut, below);
      for (std::size_t j = first; j < last; ++j) stack[depth++] = Pending{at.level - 1, j};
      continue;
    }
    for (std::size_t i = std::min(first + kHitFanOut, known); i-- > first;) {
      if (best != 0 && order_key_[i] <= best_order) continue;
      if (!elements[i].hitTest(point)) continue;
      const screen_detail::Resolved r = resolve(i);
      if (!inputAllowed(r) || !contains(r.clip, point)) continue;
      best = elements[i].id;
      best_order = order_key_[i];
    }
  }
  return best;
}

ElementId UiScreen::widgetFor(ElementId element) const noexcept {
  std::size_t steps = canvas_.size() + 1;
  for (ElementId id = element; id != 0 && steps-- > 0;) {
    const Entry* entry = index_.find(id);
    if (entry != nullptr && entry->kind != WidgetKind::none) return id;
    const UiElement* e = canvas_.findElement(id);
    if (e == nullptr) return 0;
    id = e->parent_id;
  }
  return 0;
}

ElementId UiScreen::enclosingScrollBox(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  std::size_t steps = canvas_.size();
  for (ElementId id = e == nullptr ? 0 : e->parent_id; id != 0 && steps-- > 0;) {
    if (kindOf(id) == WidgetKind::scroll_box) return id;
    const UiElement* ancestor = canvas_.findElement(id);
    if (ancestor == nullptr) return 0;
    id = ancestor->parent_id;
  }
  return 0;
}

// ---- routing ----

bool UiScreen::handleInput(const InputEvent& device_event) noexcept {
  if (controlsTake(device_event)) return true;
  InputEvent event = device_event;
  if (device.enabled && carriesPointer(event.event_type)) {
    const MappedPoint at = deviceMapping().unmapPoint(event.position);
    if (!at.valid) return routeMissedPointer(event);
    event.position = at.point;
  }
  ++depth_;
  const auto isPressButton = [this](std::uint32_t button) {
    return button < 32 && ((settings.press_buttons >> button) & 1u) != 0;
  };
  bool taken = false;
  switch (event.event_type) {
    case InputEventType::mouse_move: taken = routeMove(event.position, true); break;
    case InputEventType::mouse_down:
      if (isPressButton(event.button)) taken = routePress(event.position, event.button);
      break;
    case InputEventType::mouse_up:
      if (releasesPress(event, isPressButton(event.button))) taken = routeRelease(event.position);
      break;
    case InputEventType::scroll: taken = routeWheel(event); break;
    case InputEventType::touch:
      // One finger at a time, routed like the primary button. A `touch` whose `button` carries a
      // move or lift phase (the older coding) routes as that phase.
      if (event.button == static_cast<std::uint32_t>(InputEventType::mouse_up)) {
        if (releasesPress(event, false)) taken = routeRelease(event.position);
      } else if (event.button == static_cast<std::uint32_t>(InputEventType::mouse_move)) {
        taken = routeMove(event.position, true);
      } else {
        taken = routePress(event.position, kTouchPress);
      }
      break;
    case InputEventType::touch_move: taken = routeMove(event.position, true); break;
    case InputEventType::touch_up:
      if (releasesPress(event, false)) taken = routeRelease(event.position);
      break;
    case InputEventType::key_down:
    case InputEventType::key_up: taken = routeKey(event); break;
    case InputEventType::gamepad_button_down:
    case InputEventType::gamepad_button_up:
    case InputEventType::gamepad_axis:
    case InputEventType::gamepad_disconnected: taken = routePad(event); break;
    default: break;
  }
  leave();
  return taken;
}

// Whether a mouse_up or a touch lift ends the press under way: only the release of the button (or
// the finger) that started it does. With no press held, every release routes as before.
bool UiScreen::releasesPress(const InputEvent& event, bool is_press_button) const noexcept {
  const bool held = captured_ != 0 || canvas_.pressed_id != 0;
  if (event.event_type == InputEventType::mouse_up) {
    return is_press_button && (!held || press_source_ == event.button);
  }
  return !held || press_source_ == kTouchPress;
}

bool UiScreen::routeMissedPointer(const InputEvent& event) noexcept {
  constexpr double kNowhere = std::numeric_limits<double>::quiet_NaN();  // hits nothing
  const bool press_button = event.button < 32 && ((settings.press_buttons >> event.button) & 1u) != 0;
  const bool lift = event.event_type == InputEventType::touch_up ||
                    (event.event_type == InputEventType::touch &&
                     event.button == static_cast<std::uint32_t>(InputEventType::mouse_up));
  const bool release = (event.event_type == InputEventType::mouse_up || lift) && releasesPress(event, press_button);
  ++depth_;
  bool taken = false;
  if (release) {
    taken = routeRelease(Vec2{kNowhere, kNowhere});
  } else if (event.event_type != InputEventType::scroll) {
    taken = routeMove(Vec2{kNowhere, kNowhere}, false);
  }
  leave();
  return taken;
}

DeviceMapping UiScreen::deviceMapping() const noexcept {
  if (!device.enabled) return DeviceMapping{};
  DeviceScaling scaling = device.scaling;
  if (!device.mode_wins) {
    scaling.mode = ScaleToDeviceMode::none;
    for (const UiElement& e : canvas_.elements()) {
      if (e.parent_id != 0) continue;
      scaling.mode = e.transform.scale_to_device;
      break;
    }
  }
  return scaling.computeMapping();
}

void UiScreen::moveHover(ElementId widget_element) noexcept {
  if (widget_element == hover_widget_) return;
  const ElementId previous = hover_widget_;
  hover_widget_ = widget_element;
  if (Interactable* it = interactable(previous)) {
    it->handleHoverEnd();
    syncState(previous);
  }
  if (hover_widget_ != widget_element) return;  // a hook moved it already
  if (Interactable* it = interactable(widget_element)) {
    it->handleHoverStart();
    syncState(widget_element);
  }
}

bool UiScreen::routeMove(Vec2 point, bool forward_to_capture) noexcept {
  pointer_ = point;
  pointer_known_ = true;
  if (forward_to_capture && captured_ != 0) {
    const ElementId widget = captured_;
    const Entry* entry = index_.find(widget);
    const WidgetKind kind = entry == nullptr ? WidgetKind::none : entry->kind;
    switch (kind) {
      case WidgetKind::slider: {
        screen_detail::SliderBinding& b = sliders_.at(entry->widget).value;
        if (b.slider.is_dragging) b.slider.inputPositionUpdate(point, rectOf(widget), b.orientation);
        break;
      }
      case WidgetKind::scroll_bar: {
        ScrollBar& bar = bars_.at(entry->widget).value;
        const float before = bar.value;
        if (bar.is_dragging) bar.inputPositionUpdate(point, rectOf(widget));
        syncBoxFromBar(widget, before);
        break;
      }
      case WidgetKind::scroll_box: {
        ScrollBox& box = boxes_.at(entry->widget).value.box;
        if (box.is_dragging) box.inputPositionUpdate(point);
        syncBarFromBox(widget);
        break;
      }
      case WidgetKind::hoverable:
      case WidgetKind::button:
        if (takeover_box_ != 0 &&
            std::hypot(point.x - press_point_.x, point.y - press_point_.y) > settings.drag_threshold) {
          startBoxTakeover(point);
        }
        break;
      case WidgetKind::none: captured_ = 0; break;
    }
    syncState(widget);
  }

  const ElementId hit = hitTest(point);
  hit_serial_ = changes_.serial();
  hit_pointer_ = point;
  // Unbound elements follow the canvas's hover rules; a pressed one keeps its pressed state.
  const ElementId previous = canvas_.hovered_id;
  if (previous != 0 && previous != hit && followsCanvasRules(previous)) {
    UiElement* e = canvas_.findElement(previous);
    if (e != nullptr && e->state == ElementState::hover) setElementState(*e, ElementState::normal);
  }
  if (hit != 0 && followsCanvasRules(hit) && hit != canvas_.pressed_id) {
    if (UiElement* e = canvas_.findElement(hit)) setElementState(*e, ElementState::hover);
  }
  canvas_.hovered_id = hit;
  // While a press is held the pressed widget keeps the pointer: no other widget gets hover.
  if (captured_ == 0) moveHover(widgetFor(hit));
  return hit != 0 || captured_ != 0;
}

void UiScreen::startBoxTakeover(Vec2 point) noexcept {
  const ElementId box_element = takeover_box_;
  const ElementId pressed = captured_;
  takeover_box_ = 0;
  const ScrollBox* box = scrollBox(box_element);
  if (box == nullptr || !box->interactable.is_handling_events) return;
  captured_ = 0;
  if (Interactable* it = interactable(pressed)) {
    static_cast<void>(it->handleReleased(point));  // released, and no click
    syncState(pressed);
  }
  // Taken over: the button is neither pressed nor hovered while the box drags.
  if (hover_widget_ == pressed) moveHover(0);
  ScrollBox* target = scrollBox(box_element);
  if (target == nullptr || !target->handlePressed(press_point_)) return;
  target = scrollBox(box_element);  // the press hook may have unbound it
  if (target == nullptr || !target->is_dragging) return;
  captured_ = box_element;
  target->inputPositionUpdate(point);
  syncBarFromBox(box_element);
  syncState(box_element);
}

bool UiScreen::routePress(Vec2 point, std::uint32_t source) noexcept {
  if (captured_ != 0 || canvas_.pressed_id != 0) {
    routeMove(point, false);
    return true;  // a second press while one is held changes nothing
  }
  // A press outside the open popups closes them and goes no further.
  if (overlay_count_ > 0 && closePopupsOutside(point)) {
    routeMove(point, false);
    showFocus(false);
    return true;
  }
  // A press hit-tests where it lands, so a tap with no move before it presses what it touches.
  routeMove(point, false);
  showFocus(false);
  if (captured_ != 0) return true;  // a hook pressed meanwhile
  endKeyPress();
  press_source_ = source;
  const ElementId hit = canvas_.hovered_id;
  if (hit == 0) return false;
  canvas_.pressed_id = hit;
  if (followsCanvasRules(hit)) {
    if (UiElement* e = canvas_.findElement(hit)) setElementState(*e, ElementState::pressed);
  }
  const ElementId widget = widgetFor(hit);
  if (widget == 0) return true;
  // Never press a widget that is disabled or hidden at this moment, itself or an ancestor.
  if (!takesInput(widget)) return true;
  if (widget != focus_ && canFocus(widget)) {
    changeFocus(widget, false);
    if (kindOf(widget) == WidgetKind::none || captured_ != 0) return true;  // the focus hook unbound it or pressed
  }

  press_element_ = hit;
  press_point_ = point;
  takeover_box_ = 0;
  const Entry entry = *index_.find(widget);
  const auto stillBound = [&] {
    const Entry* now = index_.find(widget);
    return now != nullptr && now->kind == entry.kind && now->widget == entry.widget;
  };
  bool accepted = false;
  switch (entry.kind) {
    case WidgetKind::hoverable:
    case WidgetKind::button: {
      Interactable& it = buttons_.at(entry.widget).value.interactable;
      accepted = it.handlePressed(point) && stillBound() && it.is_pressed && it.is_handling_events;
      if (accepted) takeover_box_ = enclosingScrollBox(widget);
      break;
    }
    case WidgetKind::slider: {
      screen_detail::SliderBinding& b = sliders_.at(entry.widget).value;
      accepted = b.slider.handlePressed(point) && stillBound() && b.slider.is_dragging;
      // The value jumps to the press, then follows the drag.
      if (accepted) b.slider.inputPositionUpdate(point, rectOf(widget), b.orientation);
      accepted = accepted && stillBound() && b.slider.is_dragging;
      break;
    }
    case WidgetKind::scroll_bar: {
      ScrollBar& bar = bars_.at(entry.widget).value;
      const float before = bar.value;
      accepted = bar.handlePressed(point, rectOf(widget)) && stillBound() && bar.interactable.is_pressed;
      syncBoxFromBar(widget, before);
      break;
    }
    case WidgetKind::scroll_box: {
      ScrollBox& box = boxes_.at(entry.widget).value.box;
      accepted = box.handlePressed(point) && stillBound() && box.is_dragging;
      break;
    }
    case WidgetKind::none: break;
  }
  if (accepted && stillBound()) captured_ = widget;
  syncState(widget);
  return true;
}

bool UiScreen::routeRelease(Vec2 point) noexcept {
  pointer_ = point;
  pointer_known_ = true;
  const bool taken = canvas_.pressed_id != 0 || (captured_ != 0 && index_.find(captured_) != nullptr);
  endPress(point, true);
  // The pointer is free again: hover goes to whatever lies under it now.
  routeMove(point, false);
  return taken;
}

// Ends the press under way at `point`: the pressed element settles, the captured widget is
// released and, when allowed, a button released over itself clicks.
void UiScreen::endPress(Vec2 point, bool allow_click) noexcept {
  const ElementId released_on = allow_click ? hitTest(point) : 0;
  const ElementId pressed = canvas_.pressed_id;
  canvas_.pressed_id = 0;
  if (pressed != 0 && followsCanvasRules(pressed)) {
    if (UiElement* e = canvas_.findElement(pressed)) {
      setElementState(
          *e, allow_click && e->hitTest(point) && !isClipped(*e, point) ? ElementState::hover : ElementState::normal);
    }
  }
  const ElementId widget = captured_;
  captured_ = 0;
  takeover_box_ = 0;
  press_element_ = 0;
  const Entry* found = index_.find(widget);
  if (widget == 0 || found == nullptr) return;
  const Entry entry = *found;
  bool click = false;
  switch (entry.kind) {
    case WidgetKind::hoverable:
    case WidgetKind::button: {
      Interactable& it = buttons_.at(entry.widget).value.interactable;
      const bool ended = it.handleReleased(point);
      click = allow_click && entry.kind == WidgetKind::button && ended && widgetFor(released_on) == widget;
      break;
    }
    case WidgetKind::slider: static_cast<void>(sliders_.at(entry.widget).value.slider.handleReleased(point)); break;
    case WidgetKind::scroll_bar: {
      ScrollBar& bar = bars_.at(entry.widget).value;
      const float before = bar.value;
      static_cast<void>(bar.handleReleased(point));
      syncBoxFromBar(widget, before);
      break;
    }
    case WidgetKind::scroll_box:
      static_cast<void>(boxes_.at(entry.widget).value.box.handleReleased(point));
      syncBarFromBox(widget);
      break;
    case WidgetKind::none: break;
  }
  // The click needs the button still bound and taking input after its released hook.
  if (click) {
    const Button* b = button(widget);
    if (b != nullptr && takesInput(widget) && b->interactable.is_handling_events) {
      const ActionCallback on_click = b->on_click;
      on_click(widget, point);
    }
  }
  syncState(widget);
}

// A press whose widget (or pressed element) was hidden, disabled or put below a modal since ends
// without a click, released where the pointer no longer counts.
void UiScreen::endBlockedPress() noexcept {
  const ElementId held = captured_ != 0 ? captured_ : canvas_.pressed_id;
  if (held == 0 || takesInput(held)) return;
  constexpr double kNowhere = std::numeric_limits<double>::quiet_NaN();
  endPress(Vec2{kNowhere, kNowhere}, false);
  if (hover_widget_ == held) moveHover(0);
}

bool UiScreen::routeWheel(const InputEvent& event) noexcept {
  const double step = event.delta * settings.wheel_step;
  if (!std::isfinite(step) || step == 0.0) return false;
  std::size_t steps = canvas_.size() + 1;
  for (ElementId id = hitTest(event.position); id != 0 && steps-- > 0;) {
    ElementId candidate = 0;
    if (kindOf(id) == WidgetKind::scroll_box) candidate = id;
    if (const ScrollBar* bar = scrollBar(id)) candidate = bar->scrollable_entity;
    if (ScrollBox* box = scrollBox(candidate)) {
      const bool vertical = box->is_vertical_scrolling_enabled;
      const bool usable = (vertical || box->is_horizontal_scrolling_enabled) && !box->is_dragging &&
                          box->interactable.is_handling_events;
      const double current = vertical ? box->scroll_offset.y : box->scroll_offset.x;
      const Vec2 lowest = box->minScrollOffset();
      const double floor = vertical ? lowest.y : lowest.x;
      const bool room = !constrainedAxis(*box, vertical) || (step > 0.0 ? current < 0.0 : current > floor);
      if (usable && room) {
        Vec2 offset = box->scroll_offset;
        (vertical ? offset.y : offset.x) += step;
        box->setScrollOffset(offset);
        for (const ElementId bar_element : {box->v_scroll_bar_entity, box->h_scroll_bar_entity}) {
          if (ScrollBar* bar = scrollBar(bar_element)) bar->show();
        }
        syncBarFromBox(candidate);
        return true;
      }
    }
    const UiElement* e = canvas_.findElement(id);
    if (e == nullptr) break;
    id = e->parent_id;
  }
  return false;
}

}  // namespace tarn_ui
