// The screen's keyboard and gamepad half: focus, navigation, activation and scrolling into view.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>

#include "tarn_ui_screen.hpp"
#include "tarn_ui_screen_internal.hpp"

namespace tarn_ui {

using screen_detail::constrainedAxis;
using screen_detail::sameBits;

// ---- focus ----

namespace {

// The offset change that brings [lo, hi] inside [view_lo, view_hi]: none when it already fits,
// its start at the view's start when it is longer than the view.
double deltaIntoView(double view_lo, double view_hi, double lo, double hi) noexcept {
  if (!std::isfinite(view_lo) || !std::isfinite(view_hi) || !std::isfinite(lo) || !std::isfinite(hi)) return 0.0;
  if (hi - lo > view_hi - view_lo || lo < view_lo) return view_lo - lo;
  if (hi > view_hi) return view_hi - hi;
  return 0.0;
}

bool coastingDuration(float duration) noexcept { return std::isfinite(duration) && duration > 0.0f; }

// Where the offset comes to rest when the coasting under way ends (the offset itself when still).
Vec2 restingOffset(const ScrollBox& box) noexcept {
  if (!box.momentum_is_active || !coastingDuration(box.momentum_duration)) return box.scroll_offset;
  const double duration = static_cast<double>(box.momentum_duration);
  const double t = std::fmin(std::fmax(static_cast<double>(box.momentum_time_accumulator), 0.0), duration);
  const double left = duration / 2.0 - (t - t * t / (2.0 * duration));
  const Vec2 rest{box.scroll_offset.x + box.momentum_velocity.x * left,
                  box.scroll_offset.y + box.momentum_velocity.y * left};
  return std::isfinite(rest.x) && std::isfinite(rest.y) ? rest : box.scroll_offset;
}

// The offset clamped into the box's range on its constrained axes, as the box would hold it.
Vec2 constrainedOffset(const ScrollBox& box, Vec2 offset) noexcept {
  const Vec2 lowest = box.minScrollOffset();
  if (constrainedAxis(box, false)) offset.x = std::fmax(std::fmin(offset.x, 0.0), lowest.x);
  if (constrainedAxis(box, true)) offset.y = std::fmax(std::fmin(offset.y, 0.0), lowest.y);
  return offset;
}

Vec2 centreOf(Rect r) noexcept {
  const Vec2 c{r.left * 0.5 + r.right * 0.5, r.top * 0.5 + r.bottom * 0.5};
  return std::isfinite(c.x) && std::isfinite(c.y) ? c : Vec2{};
}

bool isArrow(std::uint32_t key) noexcept {
  return key == static_cast<std::uint32_t>(Key::left) || key == static_cast<std::uint32_t>(Key::right) ||
         key == static_cast<std::uint32_t>(Key::up) || key == static_cast<std::uint32_t>(Key::down);
}

}  // namespace

bool UiScreen::focusableEntry(const Entry& entry) const noexcept {
  if (entry.kind == WidgetKind::none) return false;
  const bool by_kind = entry.kind != WidgetKind::hoverable;
  if (entry.focusable < 0 ? !by_kind : entry.focusable == 0) return false;
  return const_cast<UiScreen*>(this)->interactableOf(entry)->is_handling_events;
}

namespace screen_detail {

// What focus may do at an element and below it, from the element and its ancestors.
// collectCandidates fills one per store index, parents first, in the focus scratch block;
// focusAbove folds the same nodes up a walk.
struct FocusNode {
  ElementId open = 0;     // the innermost group of any kind, 0 for none
  ElementId contain = 0;  // the innermost contain group, 0 for none
  bool allowed = true;    // focus may rest here and below: every element on the way lets it in
  bool in_scope = false;  // the collection's scope is on the way (always, for scope 0)
};

}  // namespace screen_detail

namespace {

using screen_detail::FocusNode;

// What one element contributes to its own node and its descendants'. The one place that says which
// elements keep focus off themselves and out of their subtree: a hidden one and a disabled one.
FocusNode ownNode(const UiElement& element, const screen_detail::IndexEntry* entry, ElementId scope) noexcept {
  const FocusGroup group = entry == nullptr ? FocusGroup::none : entry->focus_group;
  FocusNode node{};
  node.open = group != FocusGroup::none ? element.id : 0;
  node.contain = group == FocusGroup::contain ? element.id : 0;
  node.allowed = element.visible && element.enabled;
  node.in_scope = scope != 0 && element.id == scope;
  return node;
}

// `near` with everything above it in `far`: groups from the nearest, the flags from both.
FocusNode below(const FocusNode& near, const FocusNode& far) noexcept {
  return FocusNode{near.open != 0 ? near.open : far.open, near.contain != 0 ? near.contain : far.contain,
                   near.allowed && far.allowed, near.in_scope || far.in_scope};
}

// The node above every root-level element (no parent, or a parent that does not exist).
FocusNode topNode(ElementId scope) noexcept { return FocusNode{0, 0, true, scope == 0}; }

// The focus scratch block: `units` FocusCandidate-sized units holding n candidates, then the n
// nodes (the screen keeps one pointer and one capacity for both).
constexpr std::size_t kNodeBytes = sizeof(FocusNode);
constexpr std::size_t kUnitBytes = sizeof(FocusCandidate);
static_assert(kUnitBytes % alignof(FocusNode) == 0);

std::size_t elementsIn(std::size_t units) noexcept { return units * kUnitBytes / (kUnitBytes + kNodeBytes); }

std::size_t unitsFor(std::size_t elements) noexcept {
  return elements + (elements * kNodeBytes + kUnitBytes - 1) / kUnitBytes;
}

}  // namespace

// The node above `element`: a walk up its ancestors, folding in each one's own node, that stops
// at the first ancestor whose node stands resolved in `resolved` (the store indices below
// resolved_count). At most one step per element of the canvas, so a loop of parents ends.
FocusNode UiScreen::focusAbove(const UiElement& element, ElementId scope, const FocusNode* resolved,
                               std::size_t resolved_count) const noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  FocusNode node{};
  std::size_t steps = elements.size();
  for (ElementId id = element.parent_id; id != 0 && steps-- > 0;) {
    const UiElement* ancestor = canvas_.findElement(id);
    if (ancestor == nullptr) break;
    const auto at = static_cast<std::size_t>(ancestor - elements.data());
    if (at < resolved_count) return below(node, resolved[at]);
    node = below(node, ownNode(*ancestor, index_.find(id), scope));
    id = ancestor->parent_id;
  }
  return below(node, topNode(scope));
}

bool UiScreen::canFocus(ElementId element) const noexcept {
  const Entry* entry = index_.find(element);
  if (entry == nullptr || !focusableEntry(*entry)) return false;
  const UiElement* e = canvas_.findElement(element);
  return e != nullptr && below(ownNode(*e, entry, 0), focusAbove(*e, 0, nullptr, 0)).allowed && takesInput(element);
}

// The overlay focus moves inside: the topmost one holding `current`, else the topmost modal, else
// with nothing focused the topmost popup (0: none). Groups outside it give way to it.
ElementId UiScreen::overlayScope(ElementId current) const noexcept {
  for (std::size_t i = overlay_count_; i-- > 0;) {
    if (current != 0 && isInSubtree(current, overlays_[i].root)) return overlays_[i].root;
    if (overlays_[i].modal) return overlays_[i].root;
  }
  return current == 0 ? topOverlay() : 0;
}

void UiScreen::scopeGroups(ElementId current, ElementId& open, ElementId& contained) const noexcept {
  const ElementId overlay = overlayScope(current);
  if (overlay == 0) return;
  if (contained == 0 || !isInSubtree(contained, overlay)) contained = overlay;
  if (open == 0 || !isInSubtree(open, overlay)) open = contained;
}

bool UiScreen::reserveFocusScratch(std::size_t elements) noexcept {
  if (elementsIn(candidate_capacity_) >= elements) return true;
  const std::size_t units = unitsFor(elements);
  FocusCandidate* grown = nullptr;
  try {
    grown = static_cast<FocusCandidate*>(resource_->allocate(kUnitBytes * units, alignof(FocusCandidate)));
  } catch (...) {
    return false;
  }
  if (candidates_ != nullptr) {
    resource_->deallocate(candidates_, kUnitBytes * candidate_capacity_, alignof(FocusCandidate));
  }
  candidates_ = grown;
  candidate_capacity_ = units;
  return true;
}

// One pass in store order: each element's node from its parent's (resolved before it, or found by
// a walk when the parent stands later in the store), then the element itself if it can take focus.
// While the store so far carries the identifiers first, first + 1, ... (as the canvas issues them),
// a parent among them is one subtraction away, and the first with its identifier; otherwise the
// parent is looked up, once for a run of siblings.
std::span<const FocusCandidate> UiScreen::collectCandidates(ElementId scope) noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  if (!reserveFocusScratch(elements.size())) return {};
  if (index_.size() == 0 || elements.empty()) return {};
  auto* const nodes = reinterpret_cast<FocusNode*>(reinterpret_cast<std::byte*>(candidates_) +
                                                   kUnitBytes * elementsIn(candidate_capacity_));
  constexpr std::size_t kMissing = static_cast<std::size_t>(-1);
  const FocusNode top = topNode(scope);
  const ElementId first = elements[0].id;
  bool dense = first != 0;
  ElementId last_parent = 0;
  std::size_t last_at = kMissing;  // the store index of last_parent (kMissing: none, or 0)
  std::size_t count = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const UiElement& e = elements[i];
    dense = dense && e.id != 0 && e.id == first + i;
    std::size_t at = kMissing;
    if (dense && e.parent_id - first < i) {  // 0 wraps past every index
      at = static_cast<std::size_t>(e.parent_id - first);
    } else if (e.parent_id == last_parent) {
      at = last_at;
    } else {
      const UiElement* parent = canvas_.findElement(e.parent_id);
      at = parent == nullptr ? kMissing : static_cast<std::size_t>(parent - elements.data());
      last_parent = e.parent_id;
      last_at = at;
    }
    const FocusNode above = at == kMissing ? top : at < i ? nodes[at] : focusAbove(e, scope, nodes, i);
    const Entry* entry = index_.find(e.id);
    const FocusNode* node = new (nodes + i) FocusNode(below(ownNode(e, entry, scope), above));
    // The element lets focus in itself, and lies inside the scope (the scope itself does not count).
    if (!node->allowed || !above.in_scope) continue;
    if (entry == nullptr || !focusableEntry(*entry)) continue;
    if (!dense && canvas_.findElement(e.id) != &e) continue;  // a repeated identifier: the first is the element
    new (candidates_ + count) FocusCandidate{e.id, e.computed_rect, static_cast<std::uint32_t>(i), 0, entry->tab_index};
    ++count;
  }
  return {candidates_, count};
}

UiScreen::Entry* UiScreen::settingsEntry(ElementId element) noexcept {
  if (Entry* entry = index_.find(element)) return entry;
  if (!index_.reserve(1, resource_)) return nullptr;
  return &index_.insert(element);
}

Result<void> UiScreen::setFocusable(ElementId element, bool focusable) noexcept {
  if (element == 0) return Error::invalid_element;
  Entry* entry = settingsEntry(element);
  if (entry == nullptr) return Error::out_of_memory;
  entry->focusable = focusable ? 1 : 0;
  return {};
}

Result<void> UiScreen::setTabIndex(ElementId element, std::int32_t tab_index) noexcept {
  if (element == 0) return Error::invalid_element;
  Entry* entry = settingsEntry(element);
  if (entry == nullptr) return Error::out_of_memory;
  entry->tab_index = tab_index;
  return {};
}

Result<void> UiScreen::setFocusGroup(ElementId element, FocusGroup group) noexcept {
  if (element == 0) return Error::invalid_element;
  Entry* entry = settingsEntry(element);
  if (entry == nullptr) return Error::out_of_memory;
  entry->focus_group = group;
  return {};
}

void UiScreen::changeFocus(ElementId next, bool scroll) noexcept {
  if (next != focus_) endKeyPress();  // a held key press ends without a click when focus leaves
  const ElementId previous = focus_;
  focus_ = next;
  if (previous != next) {
    if (previous != 0) changes_.element(previous);
    if (next != 0) changes_.element(next);
  }
  if (scroll && next != 0) scrollIntoView(next);
  if (previous == next) return;
  const Hook<ElementId, ElementId> hook = on_focus_changed;
  hook(previous, next);
}

bool UiScreen::setFocus(ElementId element) noexcept {
  if (element != 0 && !canFocus(element)) return false;
  ++depth_;
  changeFocus(element, true);
  leave();
  return true;
}

bool UiScreen::focusFirst(bool backward) noexcept {
  TabOptions options;
  options.wrap = settings.wrap_tab;
  const ElementId next = findFocusInTabOrder(collectCandidates(overlayScope(0)), 0, backward, options);
  if (next == 0) return false;
  changeFocus(next, true);
  return true;
}

bool UiScreen::moveFocus(NavDirection direction) noexcept {
  ++depth_;
  showFocus(true);
  bool moved = false;
  const ElementId current = canFocus(focus_) ? focus_ : 0;
  if (current == 0) {
    moved = focusFirst(false);
  } else {
    const FocusNode groups = focusAbove(*canvas_.findElement(current), 0, nullptr, 0);
    ElementId open = groups.open;
    ElementId contained = groups.contain;
    scopeGroups(current, open, contained);
    FocusCandidate from{};
    from.id = current;
    from.rect = rectOf(current);
    ElementId next = 0;
    if (open != contained) next = findFocusInDirection(collectCandidates(open), from, direction);
    if (next == 0) {
      NavigationOptions options;
      options.wrap = settings.wrap_focus;
      next = findFocusInDirection(collectCandidates(contained), from, direction, options);
    }
    if (next != 0) {
      changeFocus(next, true);
      moved = true;
    }
  }
  leave();
  return moved;
}

bool UiScreen::moveFocusInTabOrder(bool backward) noexcept {
  ++depth_;
  showFocus(true);
  bool moved = false;
  const ElementId current = canFocus(focus_) ? focus_ : 0;
  if (current == 0) {
    moved = focusFirst(backward);
  } else {
    ElementId open = 0;
    ElementId contained = focusAbove(*canvas_.findElement(current), 0, nullptr, 0).contain;
    scopeGroups(current, open, contained);
    TabOptions options;
    options.wrap = settings.wrap_tab;
    const ElementId next = findFocusInTabOrder(collectCandidates(contained), current, backward, options);
    if (next != 0 && next != current) {
      changeFocus(next, true);
      moved = true;
    }
  }
  leave();
  return moved;
}

// Every enclosing scroll view, innermost first, scrolls by what the element still needs once the
// views inside it (and the offsets not laid out yet, coasting included) have moved it.
void UiScreen::scrollIntoView(ElementId element) noexcept {
  const UiElement* e = canvas_.findElement(element);
  if (e == nullptr) return;
  Rect r = e->computed_rect;
  std::size_t steps = canvas_.size();
  for (ElementId box_id = enclosingScrollBox(element); box_id != 0 && steps-- > 0;
       box_id = enclosingScrollBox(box_id)) {
    const Entry* entry = index_.find(box_id);
    screen_detail::BoxBinding& binding = boxes_.at(entry->widget).value;
    ScrollBox& box = binding.box;
    const Vec2 rest = restingOffset(box);
    const Vec2 pending{rest.x - binding.applied_offset.x, rest.y - binding.applied_offset.y};
    if (std::isfinite(pending.x) && std::isfinite(pending.y))
      r = Rect{r.left + pending.x, r.top + pending.y, r.right + pending.x, r.bottom + pending.y};
    if (box.is_dragging) continue;
    const Rect view = rectOf(box_id);
    Vec2 target = rest;
    if (box.is_horizontal_scrolling_enabled) target.x += deltaIntoView(view.left, view.right, r.left, r.right);
    if (box.is_vertical_scrolling_enabled) target.y += deltaIntoView(view.top, view.bottom, r.top, r.bottom);
    target = constrainedOffset(box, target);
    const Vec2 moved{target.x - rest.x, target.y - rest.y};
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || (moved.x == 0.0 && moved.y == 0.0)) continue;
    r = Rect{r.left + moved.x, r.top + moved.y, r.right + moved.x, r.bottom + moved.y};
    if (settings.animate_scroll_into_view && coastingDuration(box.momentum_duration)) {
      // Coasting travels v * T / 2: the speed that ends exactly on the target.
      const double duration = static_cast<double>(box.momentum_duration);
      box.momentum_velocity =
          Vec2{2.0 * (target.x - box.scroll_offset.x) / duration, 2.0 * (target.y - box.scroll_offset.y) / duration};
      box.momentum_is_active = true;
      box.momentum_time_accumulator = 0.0f;
      box.offset_change_accumulator = Vec2{};
    } else {
      box.setScrollOffset(target);
      if (scrollBox(box_id) == nullptr) return;  // its hook unbound it
    }
    const ScrollBox& now = *scrollBox(box_id);
    for (const ElementId bar_element : {now.v_scroll_bar_entity, now.h_scroll_bar_entity}) {
      if (ScrollBar* bar = scrollBar(bar_element)) bar->show();
    }
    syncBarFromBox(box_id);
    if (canvas_.findElement(box_id) == nullptr) return;
  }
}

// ---- keys and gamepad ----

// Every directional move, fresh or repeated, from the arrows, a d-pad or a stick: attached
// controls first (a radio group moves its choice), then a focused slider or scroll box, then focus.
bool UiScreen::navigate(NavDirection direction) noexcept {
  showFocus(true);
  if (controlsNavigate(direction)) return true;
  const ElementId current = canFocus(focus_) ? focus_ : 0;
  if (current != 0) {
    if (kindOf(current) == WidgetKind::slider && adjustSlider(current, direction)) return true;
    if (scrollFocusedBox(scrollTargetOf(current, direction), direction, settings.wheel_step)) return true;
  }
  moveFocus(direction);
  return true;
}

// The scroll box the keys scroll: the focused box itself, or the box of a focused bar (for moves
// along the bar's axis only, with `direction`; any axis without).
ElementId UiScreen::scrollTargetOf(ElementId element, std::optional<NavDirection> direction) const noexcept {
  if (kindOf(element) == WidgetKind::scroll_box) return element;
  const ScrollBar* bar = scrollBar(element);
  if (bar == nullptr) return 0;
  if (direction) {
    const bool vertical = *direction == NavDirection::up || *direction == NavDirection::down;
    if (vertical != (bar->orientation == Orientation::vertical)) return 0;
  }
  return bar->scrollable_entity;
}

bool UiScreen::adjustSlider(ElementId element, NavDirection direction) noexcept {
  const Entry* entry = index_.find(element);
  const screen_detail::SliderBinding& b = sliders_.at(entry->widget).value;
  const bool vertical = b.orientation == Orientation::vertical;
  const bool along = vertical ? (direction == NavDirection::up || direction == NavDirection::down)
                              : (direction == NavDirection::left || direction == NavDirection::right);
  if (!along) return false;
  // The handle goes the way the arrow points: towards max_value rightwards and downwards.
  const double sign = direction == NavDirection::right || direction == NavDirection::down ? 1.0 : -1.0;
  const Slider& s = b.slider;
  const double step = std::isfinite(s.step_value) && s.step_value > 0.0f
                          ? static_cast<double>(s.step_value)
                          : (static_cast<double>(s.max_value) - static_cast<double>(s.min_value)) / 20.0;
  return setSliderValue(element, static_cast<double>(s.value) + sign * step);
}

// As a drag would: on_value_changing with the new value, then the commit's on_value_changed.
bool UiScreen::setSliderValue(ElementId element, double target) noexcept {
  Slider* s = slider(element);
  if (s == nullptr || s->is_dragging) return true;  // a pointer drag leads
  const float wanted = std::isfinite(target) ? static_cast<float>(std::fmax(std::fmin(target, 3.0e38), -3.0e38))
                                             : static_cast<float>(target);
  const float clamped = std::fmax(std::fmin(wanted, s->max_value), s->min_value);
  if (clamped == s->value || sameBits(clamped, s->value)) return true;
  if (settings.incremental_layout) touched_.add(element);  // the next layout writes the new value back
  s->setValueChanging(wanted);
  s = slider(element);
  if (s == nullptr) return true;
  const ValueChangeCallback commit = s->on_value_changed;
  commit(element, s->value);
  return true;
}

bool UiScreen::scrollFocusedBox(ElementId element, NavDirection direction, double amount) noexcept {
  ScrollBox* box = scrollBox(element);
  const bool vertical = direction == NavDirection::up || direction == NavDirection::down;
  if (box == nullptr || !(vertical ? box->is_vertical_scrolling_enabled : box->is_horizontal_scrolling_enabled)) {
    return false;
  }
  if (box->is_dragging) return true;
  // Up or left shows what lies above or to the left: the content moves down or right.
  const double step = (direction == NavDirection::up || direction == NavDirection::left ? 1.0 : -1.0) * amount;
  if (!std::isfinite(step) || step == 0.0) return false;
  const double current = vertical ? box->scroll_offset.y : box->scroll_offset.x;
  const Vec2 lowest = box->minScrollOffset();
  const double floor = vertical ? lowest.y : lowest.x;
  const bool room = !constrainedAxis(*box, vertical) || (step > 0.0 ? current < 0.0 : current > floor);
  if (!room) return false;
  Vec2 offset = box->scroll_offset;
  (vertical ? offset.y : offset.x) += step;
  box->setScrollOffset(offset);
  box = scrollBox(element);
  if (box == nullptr) return true;
  for (const ElementId bar_element : {box->v_scroll_bar_entity, box->h_scroll_bar_entity}) {
    if (ScrollBar* bar = scrollBar(bar_element)) bar->show();
  }
  syncBarFromBox(element);
  return true;
}

bool UiScreen::scrollFocusedBoxTo(ElementId element, bool to_end) noexcept {
  ScrollBox* box = scrollBox(element);
  if (box == nullptr || box->is_dragging) return false;
  const bool vertical = box->is_vertical_scrolling_enabled;
  if (!vertical && !box->is_horizontal_scrolling_enabled) return false;
  Vec2 offset = box->scroll_offset;
  const Vec2 lowest = box->minScrollOffset();
  (vertical ? offset.y : offset.x) = to_end ? (vertical ? lowest.y : lowest.x) : 0.0;
  box->setScrollOffset(offset);
  box = scrollBox(element);
  if (box == nullptr) return true;
  for (const ElementId bar_element : {box->v_scroll_bar_entity, box->h_scroll_bar_entity}) {
    if (ScrollBar* bar = scrollBar(bar_element)) bar->show();
  }
  syncBarFromBox(element);
  return true;
}

// `pad`: the controller of a gamepad press, none for a key. Only the key or pad button that holds
// the press repeats it or releases it: another pad's confirm neither presses again nor clicks.
bool UiScreen::pressFocused(std::uint32_t code, std::optional<std::uint32_t> pad) noexcept {
  if (key_pressed_ != 0) return key_press_code_ == code && key_press_from_pad_ == pad;  // held: a repeat
  if (captured_ != 0) return false;                                                     // the pointer holds a press
  const ElementId element = focus_;
  if (!canFocus(element)) return false;
  Button* b = button(element);
  if (b == nullptr) return false;
  const Vec2 point = centreOf(rectOf(element));
  if (!b->interactable.handlePressed(point)) return false;
  if (button(element) == b && b->interactable.is_pressed && b->interactable.is_handling_events) {
    key_pressed_ = element;
    key_press_code_ = code;
    key_press_from_pad_ = pad;
  }
  syncState(element);
  return true;
}

bool UiScreen::releaseKeyPress(std::uint32_t code, std::optional<std::uint32_t> pad, bool click) noexcept {
  if (key_pressed_ == 0 || key_press_code_ != code || key_press_from_pad_ != pad) return false;
  const ElementId element = std::exchange(key_pressed_, 0);
  Button* b = button(element);
  if (b == nullptr) return true;
  const Vec2 point = centreOf(rectOf(element));
  const bool ended = b->interactable.handleReleased(point);
  // The click needs the button still bound and enabled after its released hook.
  const UiElement* e = canvas_.findElement(element);
  if (click && ended && button(element) == b && e != nullptr && e->enabled && b->interactable.is_handling_events) {
    const ActionCallback on_click = b->on_click;
    on_click(element, point);
  }
  syncState(element);
  return true;
}

void UiScreen::endKeyPress() noexcept {
  if (key_pressed_ != 0) releaseKeyPress(key_press_code_, key_press_from_pad_, false);
}

bool UiScreen::cancel() noexcept {
  // The topmost overlay closes first; on_cancel hears only what no overlay took.
  if (overlay_count_ > 0) {
    closeOverlaysFrom(overlay_count_ - 1, OverlayClose::cancelled);
    return true;
  }
  const Hook<ElementId> hook = on_cancel;
  if (!hook.isSet()) return false;
  hook(focus_);
  return true;
}

bool UiScreen::routeKey(const InputEvent& event) noexcept {
  repeater_.settings = settings.navigation_repeat;
  const std::optional<NavDirection> move = repeater_.feed(event);
  const std::uint32_t key = event.key;
  if (event.event_type == InputEventType::key_up) {
    return releaseKeyPress(key, std::nullopt, true) || isArrow(key);
  }
  if (isArrow(key)) {
    if (move) navigate(*move);
    return true;
  }
  const bool shift = hasModifier(event.modifiers, KeyModifier::shift);
  const bool command = hasModifier(event.modifiers, KeyModifier::ctrl) ||
                       hasModifier(event.modifiers, KeyModifier::alt) ||
                       hasModifier(event.modifiers, KeyModifier::super);
  const ElementId current = canFocus(focus_) ? focus_ : 0;
  switch (static_cast<Key>(key)) {
    case Key::tab: return !command && moveFocusInTabOrder(shift);
    case Key::enter:
    case Key::space: return pressFocused(key, std::nullopt);
    case Key::escape: return cancel();
    case Key::home:
    case Key::end: {
      const bool to_end = static_cast<Key>(key) == Key::end;
      bool acted = false;
      if (const Slider* s = slider(current)) {
        acted = setSliderValue(current, static_cast<double>(to_end ? s->max_value : s->min_value));
      } else {
        acted = scrollFocusedBoxTo(scrollTargetOf(current, std::nullopt), to_end);
      }
      if (acted) showFocus(true);
      return acted;
    }
    case Key::page_up:
    case Key::page_down: {
      const ElementId target = scrollTargetOf(current, std::nullopt);
      const ScrollBox* box = scrollBox(target);
      if (box == nullptr) return false;
      const bool down = static_cast<Key>(key) == Key::page_down;
      const bool vertical = box->is_vertical_scrolling_enabled;
      const NavDirection direction =
          vertical ? (down ? NavDirection::down : NavDirection::up) : (down ? NavDirection::right : NavDirection::left);
      const bool acted = scrollFocusedBox(target, direction, vertical ? box->view_size.y : box->view_size.x);
      if (acted) showFocus(true);
      return acted;
    }
    default: return false;
  }
}

bool UiScreen::routePad(const InputEvent& event) noexcept {
  repeater_.settings = settings.navigation_repeat;
  const std::optional<NavDirection> move = repeater_.feed(event);
  if (move) {
    navigate(*move);
    return true;
  }
  const auto button = static_cast<GamepadButton>(event.button);
  switch (event.event_type) {
    case InputEventType::gamepad_button_down:
      if (button == GamepadButton::confirm) return pressFocused(event.button, event.key);
      if (button == GamepadButton::back) return cancel();
      return button >= GamepadButton::dpad_up && button <= GamepadButton::dpad_right;
    case InputEventType::gamepad_button_up:
      if (button == GamepadButton::confirm) return releaseKeyPress(event.button, event.key, true);
      return button >= GamepadButton::dpad_up && button <= GamepadButton::dpad_right;
    case InputEventType::gamepad_axis:
      return event.button == static_cast<std::uint32_t>(GamepadAxis::left_x) ||
             event.button == static_cast<std::uint32_t>(GamepadAxis::left_y);
    case InputEventType::gamepad_disconnected:
      if (key_pressed_ != 0 && key_press_from_pad_ == event.key) endKeyPress();  // that pad's press only
      return false;
    default: return false;
  }
}

}  // namespace tarn_ui
