// Scroll views kept in step with their bars, time (coasting, fades, navigation repeat), and the
// layout: widget values into transforms, the canvas's pass, and what moved reported to readers.
#include "tarn_ui_screen.hpp"

#include "tarn_ui_screen_internal.hpp"

#include <algorithm>
#include <cmath>

namespace tarn_ui {

using screen_detail::sameBits;

namespace {

double clamp01(double v) noexcept { return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0); }  // NaN gives 0

}  // namespace

// ---- scroll boxes and their bars ----

void UiScreen::syncBarFromBox(ElementId box_element) noexcept {
  const ScrollBox* box = scrollBox(box_element);
  if (box == nullptr) return;
  for (const Orientation axis : {Orientation::vertical, Orientation::horizontal}) {
    ScrollBar* bar = scrollBar(axis == Orientation::vertical ? box->v_scroll_bar_entity : box->h_scroll_bar_entity);
    if (bar == nullptr) continue;
    bar->handle_size = box->scrollBarHandleSize(axis);
    if (bar->is_dragging) continue;  // the bar leads while its thumb is held
    const float value = box->scrollBarValue(axis);
    if (sameBits(value, bar->value)) continue;
    // Written directly: setValue's hook means the user moved the bar, and this is the box moving.
    bar->value = value;
    bar->show();
  }
}

void UiScreen::syncBoxFromBar(ElementId bar_element, float value_before) noexcept {
  const ScrollBar* bar = scrollBar(bar_element);
  if (bar == nullptr || sameBits(bar->value, value_before)) return;
  const float value = bar->value;
  const Orientation axis = bar->orientation;
  ScrollBox* box = scrollBox(bar->scrollable_entity);
  if (box == nullptr) return;
  box->setScrollOffset(box->scrollOffsetForBarValue(axis, value));
}

// ---- time and layout ----

void UiScreen::update(double dt) noexcept {
  ++depth_;
  const float step = static_cast<float>(dt);
  for (std::uint32_t i = 0; i < boxes_.used(); ++i) {
    const ElementId owner = boxes_.at(i).owner;
    if (owner == 0) continue;
    boxes_.at(i).value.box.update(step);
    syncBarFromBox(owner);
  }
  for (std::uint32_t i = 0; i < bars_.used(); ++i) {
    if (bars_.at(i).owner != 0) bars_.at(i).value.update(step);
  }
  for (std::uint32_t i = 0; i < faders_.used(); ++i) {
    if (faders_.at(i).owner != 0) faders_.at(i).value.update(step);
  }
  repeater_.settings = settings.navigation_repeat;
  if (const std::optional<NavDirection> repeat = repeater_.update(dt)) navigate(*repeat);
  leave();
  updateControls(dt);
}

// Writes `value` into a transform field of `element`, marking the element changed only when the
// stored bits differ, so the incremental layout recomputes what moved and nothing else.
bool UiScreen::writeField(ElementId element, double& field, double value) noexcept {
  if (sameBits(field, value)) return false;
  field = value;
  if (settings.incremental_layout) tracker_.markChanged(element);
  return true;
}

void UiScreen::writeSliderTransforms(screen_detail::SliderBinding& binding) noexcept {
  const Slider& s = binding.slider;
  const bool vertical = binding.orientation == Orientation::vertical;
  const double t = clamp01(static_cast<double>(s.getNormalizedValue()));
  if (UiElement* fill = elementAt(s.fill_entity, binding.fill_at)) {
    writeField(fill->id, vertical ? fill->transform.anchors.bottom : fill->transform.anchors.right, t);
  }
  if (UiElement* handle = elementAt(s.manipulator_entity, binding.handle_at)) {
    Anchors& a = handle->transform.anchors;
    writeField(handle->id, vertical ? a.top : a.left, t);
    writeField(handle->id, vertical ? a.bottom : a.right, t);
  }
}

// With `every_widget` false only the touched sliders are written: their values are the only ones
// that may have moved (the screen touches what it changes, the host marks what it changes).
void UiScreen::writeTransforms(bool every_widget) noexcept {
  if (every_widget) {
    for (std::uint32_t i = 0; i < sliders_.used(); ++i) {
      if (sliders_.at(i).owner != 0) writeSliderTransforms(sliders_.at(i).value);
    }
  } else {
    for (const ElementId id : touched_.ids()) {
      const Entry* entry = index_.find(id);
      if (entry != nullptr && entry->kind == WidgetKind::slider)
        writeSliderTransforms(sliders_.at(entry->widget).value);
    }
  }
  for (std::uint32_t i = 0; i < boxes_.used(); ++i) {
    auto& slot = boxes_.at(i);
    if (slot.owner == 0) continue;
    screen_detail::BoxBinding& b = slot.value;
    UiElement* content = canvas_.findElement(b.box.content_entity);
    const Vec2 offset = b.box.scroll_offset;
    if (content == nullptr || !std::isfinite(offset.x) || !std::isfinite(offset.y)) continue;
    Offsets& o = content->transform.offsets;
    if (!b.has_placed || !sameBits(o, b.written)) {
      b.placed = o;
      b.placed_at = b.applied_offset;
      b.has_placed = true;
    } else if (offset.x == b.applied_offset.x && offset.y == b.applied_offset.y) {
      continue;
    }
    // Back where the host placed it (no shift), the host's own values stand, -0.0 included.
    const auto shifted = [](double placed, double shift) { return shift == 0.0 ? placed : placed + shift; };
    const double dx = offset.x - b.placed_at.x;
    const double dy = offset.y - b.placed_at.y;
    const ElementId id = content->id;
    writeField(id, o.left, shifted(b.placed.left, dx));
    writeField(id, o.top, shifted(b.placed.top, dy));
    writeField(id, o.right, shifted(b.placed.right, dx));
    writeField(id, o.bottom, shifted(b.placed.bottom, dy));
    b.written = o;
    b.applied_offset = offset;
  }
  static_cast<void>(writeBarHandles());
  for (std::uint32_t i = 0; i < faders_.used(); ++i) {
    const auto& slot = faders_.at(i);
    if (slot.owner == 0) continue;
    if (UiElement* e = canvas_.findElement(slot.owner)) writeVisible(*e, slot.value.fade_value > 0.0f);
  }
}

// Anchors each bar's thumb element over the bar's handle rectangle; whether any anchor moved.
bool UiScreen::writeBarHandles() noexcept {
  bool moved = false;
  for (std::uint32_t i = 0; i < bars_.used(); ++i) {
    const auto& slot = bars_.at(i);
    if (slot.owner == 0) continue;
    const ScrollBar& bar = slot.value;
    UiElement* handle = canvas_.findElement(bar.handle_entity);
    if (handle == nullptr) continue;
    const Rect track = rectOf(slot.owner);
    const Rect thumb = bar.handleRect(track);
    const bool vertical = bar.orientation == Orientation::vertical;
    const double length = vertical ? track.height() : track.width();
    if (!(length > 0.0) || !std::isfinite(length)) continue;
    const Anchors a = vertical
                          ? Anchors{0.0, (thumb.top - track.top) / length, 1.0, (thumb.bottom - track.top) / length}
                          : Anchors{(thumb.left - track.left) / length, 0.0, (thumb.right - track.left) / length, 1.0};
    Anchors& stored = handle->transform.anchors;
    moved |= writeField(handle->id, stored.left, a.left);
    moved |= writeField(handle->id, stored.top, a.top);
    moved |= writeField(handle->id, stored.right, a.right);
    moved |= writeField(handle->id, stored.bottom, a.bottom);
  }
  return moved;
}

// A fade that moved since the last layout (by time, by the screen showing a bar, or by the host)
// changes what is painted under it, though no rectangle moved: the next layout walks the faded
// subtree, which lists it for painters.
bool UiScreen::markFadedSubtrees() noexcept {
  bool marked = false;
  for (std::uint32_t i = 0; i < bars_.used(); ++i) {
    auto& slot = bars_.at(i);
    if (slot.owner == 0 || sameBits(slot.seen_level, slot.value.current_fade)) continue;
    slot.seen_level = slot.value.current_fade;
    tracker_.markChanged(slot.owner);
    marked = true;
  }
  for (std::uint32_t i = 0; i < faders_.used(); ++i) {
    auto& slot = faders_.at(i);
    if (slot.owner == 0 || sameBits(slot.seen_level, slot.value.fade_value)) continue;
    slot.seen_level = slot.value.fade_value;
    tracker_.markChanged(slot.owner);
    marked = true;
  }
  return marked;
}

void UiScreen::writeVisible(UiElement& element, bool visible) noexcept {
  if (element.visible == visible) return;
  element.visible = visible;
  changes_.everything();
  stacks_.markDirty();  // a hidden child takes no space
}

void UiScreen::readScrollSizes() noexcept {
  for (std::uint32_t i = 0; i < boxes_.used(); ++i) {
    auto& slot = boxes_.at(i);
    if (slot.owner == 0) continue;
    ScrollBox& box = slot.value.box;
    const Rect view = rectOf(slot.owner);
    box.view_size = Vec2{view.width(), view.height()};
    if (const UiElement* content = canvas_.findElement(box.content_entity)) {
      box.content_size = Vec2{content->computed_rect.width(), content->computed_rect.height()};
    }
    syncBarFromBox(slot.owner);
    if (UiElement* bar = canvas_.findElement(box.v_scroll_bar_entity)) {
      writeVisible(*bar, box.isScrollBarVisible(Orientation::vertical));
    }
    if (UiElement* bar = canvas_.findElement(box.h_scroll_bar_entity)) {
      writeVisible(*bar, box.isScrollBarVisible(Orientation::horizontal));
    }
  }
}

// The canvas laid out, in full or through the tracker, and what moved reported to readers.
void UiScreen::layoutPass(bool incremental) noexcept {
  if (!incremental) {
    canvas_.updateLayout();
    last_layout_count_ = canvas_.size();
    changes_.everything();
    return;
  }
  // A refused allocation already fell back to the canvas's own pass: the rectangles are right.
  static_cast<void>(tracker_.update(canvas_));
  const LayoutUpdateStats stats = tracker_.lastUpdate();
  if (stats.full_pass && stats.subtrees_only && incremental_last_) {
    // A scrolled list's content moved with everything under it, and nothing else did: readers
    // follow those subtrees rather than every element.
    last_layout_count_ = canvas_.size();
    const std::span<const UiElement> elements = canvas_.elements();
    // In a parent-first store everything under a root lies after it: the bounds are refreshed
    // from the first root on.
    newResolveEpoch();
    for (const std::uint32_t i : tracker_.lastMovedSubtrees()) {
      changes_.subtree(elements[i].id);
      noteBoundsMoved(i, elements.size());
    }
    geometry_serial_ = changes_.serial();
  } else if (stats.full_pass || !incremental_last_) {
    last_layout_count_ = canvas_.size();
    changes_.everything();
  } else if (stats.recomputed > 0) {
    last_layout_count_ = std::min(canvas_.size(), last_layout_count_ + stats.recomputed);
    // Readers paint the moved elements again: each one listed, the list grown once to hold a
    // walk's largest share of the store.
    static_cast<void>(changes_.reserveRoom(stats.recomputed, resource_));
    const std::span<const UiElement> elements = canvas_.elements();
    newResolveEpoch();
    for (const std::uint32_t i : tracker_.lastRecomputedIndices()) {
      changes_.element(elements[i].id);
      noteBoundsMoved(i, std::size_t{i} + 1);
    }
    geometry_serial_ = changes_.serial();
  }
}

void UiScreen::layout() noexcept {
  ++depth_;
  reserveResolveScratch();
  if (device.enabled) {
    const Vec2 reference = deviceMapping().reference_size;
    canvas_.viewport = Rect::fromSize(0.0, 0.0, reference.x, reference.y);
  }
  const bool incremental = settings.incremental_layout;
  // Readers that painted after the previous layout started still find every change since.
  changes_.forgetBefore(layout_start_serial_ + 1);
  layout_start_serial_ = changes_.serial();
  // Incrementally, only the widgets touched since the last layout can have a new value or state,
  // unless the bindings changed or the list overflowed.
  const bool every_widget =
      !incremental || !incremental_last_ || touched_.overflowed() || synced_generation_ != generation_;
  writeTransforms(every_widget);
  if (incremental) {
    // Room for the state changes of a screen with nothing bound (allocated once).
    static_cast<void>(changes_.reserve(64, resource_));
    static_cast<void>(markFadedSubtrees());
    // Turned on after full passes: nothing was marked meanwhile, so everything is laid out once.
    if (!incremental_last_) tracker_.markAll();
  }
  // Automatic layout writes its containers' children before the anchored pass reads them.
  const std::uint64_t revision = measurer_.revision == nullptr ? 0 : measurer_.revision(measurer_.context);
  const bool content_changed = revision != measured_revision_ && stacks_.containerCount() > 0;
  if (!incremental || !incremental_last_ || content_changed || stacks_.needsApply(canvas_)) {
    if (stacks_.apply(canvas_, measurer_, incremental ? &tracker_ : nullptr)) measured_revision_ = revision;
  }
  last_layout_count_ = 0;
  // New elements may lie under a disabled one, or be bound already.
  if (canvas_.size() != laid_out_size_) sync_subtrees_ = true;
  laid_out_size_ = canvas_.size();
  layoutPass(incremental);
  // The widgets laid out again under an element the host enabled, disabled or marked show what
  // their ancestors now say (all of them after a full pass, below).
  const bool sync_all = sync_subtrees_ && (!incremental || tracker_.lastUpdate().full_pass);
  if (sync_subtrees_ && !sync_all) {
    newResolveEpoch();
    const std::span<const UiElement> elements = canvas_.elements();
    for (const std::uint32_t i : tracker_.lastRecomputedIndices()) writeState(elements[i].id);
  }
  incremental_last_ = incremental;
  readScrollSizes();
  // A bar's thumb follows the bar's new rectangle and its box's new sizes in the same layout
  // (anchored before the pass, it could only use the last ones), and a bar the new sizes showed
  // is painted again in this frame.
  bool again = writeBarHandles();
  if (incremental) again = markFadedSubtrees() || again;
  if (again) layoutPass(incremental);
  // Hit testing follows the paint orders of this layout, refreshed when more than states changed.
  if (changes_.everythingSerial() > bounds_serial_ || geometry_serial_ > bounds_serial_ ||
      ordered_count_ != canvas_.size()) {
    refreshHitBounds();
  }
  newResolveEpoch();
  if (every_widget || sync_all) {
    // Each widget's element found where the last layout found it (one comparison), not by identifier.
    screen_detail::StoreHint no_part = screen_detail::kNoHint;
    for (std::uint32_t i = 0; i < buttons_.used(); ++i) {
      auto& slot = buttons_.at(i);
      writeState(slot.owner, slot.owner_at, slot.parent_at, no_part);
    }
    for (std::uint32_t i = 0; i < sliders_.used(); ++i) {
      auto& slot = sliders_.at(i);
      writeState(slot.owner, slot.owner_at, slot.parent_at, slot.value.handle_at);
    }
    for (std::uint32_t i = 0; i < bars_.used(); ++i) writeState(bars_.at(i).owner);
    for (std::uint32_t i = 0; i < boxes_.used(); ++i) writeState(boxes_.at(i).owner);
  } else {
    for (const ElementId id : touched_.ids()) writeState(id);
    // Bars and boxes change without being touched (coasting, fading); they are few.
    for (std::uint32_t i = 0; i < bars_.used(); ++i) writeState(bars_.at(i).owner);
    for (std::uint32_t i = 0; i < boxes_.used(); ++i) writeState(boxes_.at(i).owner);
  }
  touched_.clear();
  sync_subtrees_ = false;
  synced_generation_ = generation_;
  endBlockedPress();
  // Hover never rests on what takes no input (hidden, disabled or below a modal since), even while
  // a press elsewhere holds the pointer.
  if (hover_widget_ != 0 && hover_widget_ != captured_ && !takesInput(hover_widget_)) moveHover(0);
  // Content may have moved under a still pointer: hover follows what is under it now. Incrementally
  // that can only happen when the pointer moved or more than element states changed since.
  const bool pointer_stale = !incremental || changes_.everythingSerial() > hit_serial_ ||
                             geometry_serial_ > hit_serial_ || !sameBits(pointer_, hit_pointer_);
  last_layout_hit_tested_ = pointer_known_ && pointer_stale;
  if (last_layout_hit_tested_) routeMove(pointer_, false);
  // Focus never rests on an element that cannot take it (unbound, disabled, hidden since).
  if (focus_ != 0 && !canFocus(focus_)) changeFocus(0, false);
  leave();
}

}  // namespace tarn_ui
