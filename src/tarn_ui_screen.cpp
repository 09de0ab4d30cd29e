#include "tarn_ui_screen.hpp"

#include "tarn_ui_screen_internal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace tarn_ui {

using screen_detail::constrainedAxis;
using screen_detail::sameBits;

namespace screen_detail {

template <class T>
bool StablePool<T>::reserve(std::uint32_t count, std::pmr::memory_resource* resource) noexcept {
  while (free_count_ + (chunk_count_ * kChunk - used_) < count) {
    if (!addChunk(resource)) return false;
  }
  return true;
}

template <class T>
bool StablePool<T>::addChunk(std::pmr::memory_resource* resource) noexcept {
  try {
    if (chunk_count_ == chunk_capacity_) {
      const std::uint32_t grown_capacity = chunk_capacity_ == 0 ? 4 : chunk_capacity_ * 2;
      auto** grown = static_cast<Slot**>(resource->allocate(sizeof(Slot*) * grown_capacity, alignof(Slot*)));
      for (std::uint32_t i = 0; i < chunk_count_; ++i) grown[i] = chunks_[i];
      if (chunks_ != nullptr) resource->deallocate(chunks_, sizeof(Slot*) * chunk_capacity_, alignof(Slot*));
      chunks_ = grown;
      chunk_capacity_ = grown_capacity;
    }
    auto* chunk = static_cast<Slot*>(resource->allocate(sizeof(Slot) * kChunk, alignof(Slot)));
    for (std::uint32_t i = 0; i < kChunk; ++i) new (chunk + i) Slot{};
    chunks_[chunk_count_++] = chunk;
  } catch (...) {
    return false;
  }
  return true;
}

template <class T>
std::uint32_t StablePool<T>::acquire(ElementId owner) noexcept {
  std::uint32_t index = free_head_;
  if (index != kNone) {
    free_head_ = at(index).next_free;
    --free_count_;
  } else {
    index = used_++;
  }
  Slot& slot = at(index);
  slot.value = T{};
  slot.owner = owner;
  slot.next_free = kNone;
  ++live_;
  return index;
}

template <class T>
void StablePool<T>::release(std::uint32_t index) noexcept {
  Slot& slot = at(index);
  if (slot.owner == 0) return;
  slot.owner = 0;
  slot.next_free = released_head_;
  released_head_ = index;
  --live_;
}

template <class T>
void StablePool<T>::recycle() noexcept {
  while (released_head_ != kNone) {
    const std::uint32_t index = released_head_;
    Slot& slot = at(index);
    released_head_ = slot.next_free;
    slot.next_free = free_head_;
    free_head_ = index;
    ++free_count_;
  }
}

template <class T>
void StablePool<T>::deinit(std::pmr::memory_resource* resource) noexcept {
  for (std::uint32_t i = 0; i < chunk_count_; ++i)
    resource->deallocate(chunks_[i], sizeof(Slot) * kChunk, alignof(Slot));
  if (chunks_ != nullptr) resource->deallocate(chunks_, sizeof(Slot*) * chunk_capacity_, alignof(Slot*));
  *this = StablePool{};
}

bool BindingIndex::reserve(std::size_t count, std::pmr::memory_resource* resource) noexcept {
  if ((count_ + count) * 2 <= capacity_) return true;
  std::size_t grown_capacity = capacity_ == 0 ? 16 : capacity_ * 2;
  while ((count_ + count) * 2 > grown_capacity) grown_capacity *= 2;
  IndexEntry* grown = nullptr;
  try {
    grown = static_cast<IndexEntry*>(resource->allocate(sizeof(IndexEntry) * grown_capacity, alignof(IndexEntry)));
  } catch (...) {
    return false;
  }
  for (std::size_t i = 0; i < grown_capacity; ++i) new (grown + i) IndexEntry{};
  IndexEntry* old = slots_;
  const std::size_t old_capacity = capacity_;
  slots_ = grown;
  capacity_ = grown_capacity;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].id == 0) continue;
    std::size_t j = home(old[i].id);
    while (slots_[j].id != 0) j = (j + 1) & (capacity_ - 1);
    slots_[j] = old[i];
  }
  if (old != nullptr) resource->deallocate(old, sizeof(IndexEntry) * old_capacity, alignof(IndexEntry));
  return true;
}

IndexEntry& BindingIndex::insert(ElementId id) noexcept {
  std::size_t i = home(id);
  while (slots_[i].id != 0) i = (i + 1) & (capacity_ - 1);
  slots_[i] = IndexEntry{};
  slots_[i].id = id;
  ++count_;
  return slots_[i];
}

// Backward-shift deletion: later entries of the same probe run move up, so no tombstones build up.
void BindingIndex::erase(ElementId id) noexcept {
  IndexEntry* found = find(id);
  if (found == nullptr) return;
  const std::size_t mask = capacity_ - 1;
  std::size_t hole = static_cast<std::size_t>(found - slots_);
  for (std::size_t j = (hole + 1) & mask; slots_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t k = home(slots_[j].id);
    // The entry at j stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = IndexEntry{};
  --count_;
}

void BindingIndex::deinit(std::pmr::memory_resource* resource) noexcept {
  if (slots_ != nullptr) resource->deallocate(slots_, sizeof(IndexEntry) * capacity_, alignof(IndexEntry));
  *this = BindingIndex{};
}

template class StablePool<Button>;
template class StablePool<SliderBinding>;
template class StablePool<ScrollBar>;
template class StablePool<BoxBinding>;
template class StablePool<Fader>;

}  // namespace screen_detail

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

constexpr std::uint32_t kNoSlot = screen_detail::StablePool<int>::kNone;

bool contains(Rect r, Vec2 p) noexcept { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

double clamp01(double v) noexcept { return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0); }  // NaN gives 0

}  // namespace

UiScreen UiScreen::init(Allocator allocator, Rect viewport) noexcept {
  UiScreen screen;
  screen.canvas_ = UiCanvas::init(allocator, viewport);
  screen.tracker_ = LayoutTracker::init(allocator);
  screen.resource_ = allocator.resource();
  return screen;
}

UiScreen::UiScreen(UiScreen&& other) noexcept { *this = std::move(other); }

UiScreen& UiScreen::operator=(UiScreen&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  canvas_ = std::move(other.canvas_);
  tracker_ = std::move(other.tracker_);
  tracker_.markAll();
  last_layout_count_ = other.last_layout_count_;
  index_ = std::exchange(other.index_, {});
  buttons_ = std::exchange(other.buttons_, {});
  sliders_ = std::exchange(other.sliders_, {});
  bars_ = std::exchange(other.bars_, {});
  boxes_ = std::exchange(other.boxes_, {});
  faders_ = std::exchange(other.faders_, {});
  settings = other.settings;
  device = other.device;
  pointer_ = other.pointer_;
  pointer_known_ = other.pointer_known_;
  generation_ = other.generation_ + 1;
  incremental_last_ = false;
  ++other.generation_;
  // Serials keep rising on both sides, so no reader of either screen takes the other's log for its own.
  const std::uint64_t serial = std::max(changes_.serial(), other.changes_.serial());
  changes_ = std::exchange(other.changes_, {});
  touched_ = std::exchange(other.touched_, {});
  changes_.skipTo(serial);
  other.changes_.skipTo(serial);
  touched_.all();
  hover_widget_ = std::exchange(other.hover_widget_, 0);
  captured_ = std::exchange(other.captured_, 0);
  press_element_ = std::exchange(other.press_element_, 0);
  press_point_ = other.press_point_;
  takeover_box_ = std::exchange(other.takeover_box_, 0);
  depth_ = 0;
  resource_ = other.resource_;
  focus_ = std::exchange(other.focus_, 0);
  focus_visible_ = std::exchange(other.focus_visible_, false);
  key_pressed_ = std::exchange(other.key_pressed_, 0);
  key_press_code_ = other.key_press_code_;
  key_press_from_pad_ = other.key_press_from_pad_;
  repeater_ = std::exchange(other.repeater_, {});
  on_focus_changed = other.on_focus_changed;
  on_cancel = other.on_cancel;
  candidates_ = std::exchange(other.candidates_, nullptr);
  candidate_capacity_ = std::exchange(other.candidate_capacity_, 0);
  return *this;
}

void UiScreen::deinit() noexcept {
  canvas_.deinit();
  tracker_.deinit();
  index_.deinit(resource_);
  buttons_.deinit(resource_);
  sliders_.deinit(resource_);
  bars_.deinit(resource_);
  boxes_.deinit(resource_);
  faders_.deinit(resource_);
  changes_.deinit(resource_);
  touched_.deinit(resource_);
  changes_.everything();
  pointer_known_ = false;
  hover_widget_ = 0;
  captured_ = 0;
  press_element_ = 0;
  takeover_box_ = 0;
  focus_ = 0;
  focus_visible_ = false;
  key_pressed_ = 0;
  repeater_.reset();
  if (candidates_ != nullptr) {
    resource_->deallocate(candidates_, sizeof(FocusCandidate) * candidate_capacity_, alignof(FocusCandidate));
  }
  candidates_ = nullptr;
  candidate_capacity_ = 0;
}

// ---- binding ----

namespace {

template <class Pool>
bool reserveFor(Pool& pool, screen_detail::BindingIndex& index, ElementId element,
                std::pmr::memory_resource* resource) noexcept {
  if (!pool.reserve(1, resource)) return false;
  return index.find(element) != nullptr || index.reserve(1, resource);
}

}  // namespace

Result<Interactable*> UiScreen::bindHoverable(ElementId element) noexcept {
  Result<Button*> bound = bindButton(element);
  if (!bound) return bound.error();
  Entry* entry = index_.find(element);
  entry->kind = WidgetKind::hoverable;
  bindingsChanged();
  return &(*bound)->interactable;
}

Result<Button*> UiScreen::bindButton(ElementId element, ActionCallback on_click) noexcept {
  if (element == 0) return Error::invalid_element;
  if (!reserveFor(buttons_, index_, element, resource_) || !reserveChangeLists(1)) return Error::out_of_memory;
  Entry* entry = index_.find(element);
  if (entry == nullptr) entry = &index_.insert(element);
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  entry->kind = WidgetKind::button;
  entry->widget = buttons_.acquire(element);
  bindingsChanged();
  Button& button = buttons_.at(entry->widget).value;
  button.interactable = Interactable::init(element);
  button.on_click = on_click;
  if (UiElement* e = canvas_.findElement(element)) e->interactable = true;
  syncState(element);
  return &button;
}

Result<Slider*> UiScreen::bindSlider(ElementId track, Orientation orientation, ElementId fill,
                                     ElementId handle) noexcept {
  if (track == 0) return Error::invalid_element;
  if (!reserveFor(sliders_, index_, track, resource_) || !reserveChangeLists(1)) return Error::out_of_memory;
  Entry* entry = index_.find(track);
  if (entry == nullptr) entry = &index_.insert(track);
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  entry->kind = WidgetKind::slider;
  entry->widget = sliders_.acquire(track);
  bindingsChanged();
  screen_detail::SliderBinding& binding = sliders_.at(entry->widget).value;
  binding.orientation = orientation;
  binding.slider = Slider::init(track);
  binding.slider.track_entity = track;
  binding.slider.fill_entity = fill;
  binding.slider.manipulator_entity = handle;
  if (UiElement* e = canvas_.findElement(track)) e->interactable = true;
  if (UiElement* e = canvas_.findElement(handle)) e->interactable = true;
  syncState(track);
  return &binding.slider;
}

Result<ScrollBar*> UiScreen::bindScrollBar(ElementId bar, Orientation orientation, ElementId handle) noexcept {
  if (bar == 0) return Error::invalid_element;
  if (!reserveFor(bars_, index_, bar, resource_) || !reserveChangeLists(1)) return Error::out_of_memory;
  Entry* entry = index_.find(bar);
  if (entry == nullptr) entry = &index_.insert(bar);
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  entry->kind = WidgetKind::scroll_bar;
  entry->widget = bars_.acquire(bar);
  bindingsChanged();
  ScrollBar& widget = bars_.at(entry->widget).value;
  widget = ScrollBar::init(bar);
  widget.orientation = orientation;
  widget.handle_entity = handle;
  if (UiElement* e = canvas_.findElement(bar)) e->interactable = true;
  syncState(bar);
  return &widget;
}

Result<ScrollBox*> UiScreen::bindScrollBox(ElementId view, ElementId content, ElementId vertical_bar,
                                           ElementId horizontal_bar) noexcept {
  if (view == 0) return Error::invalid_element;
  // Everything this call may take is reserved first, so a refusal leaves the screen as it was.
  const ElementId bars[2] = {vertical_bar, horizontal_bar};
  std::size_t new_entries = index_.find(view) == nullptr ? 1 : 0;
  std::size_t new_bars = 0;
  for (const ElementId bar : bars) {
    if (bar == 0 || bar == view || kindOf(bar) == WidgetKind::scroll_bar) continue;
    ++new_bars;
    if (index_.find(bar) == nullptr) ++new_entries;
  }
  if (!boxes_.reserve(1, resource_) || !bars_.reserve(static_cast<std::uint32_t>(new_bars), resource_) ||
      !index_.reserve(new_entries, resource_) || !reserveChangeLists(1 + new_bars)) {
    return Error::out_of_memory;
  }

  Entry* entry = index_.find(view);
  if (entry == nullptr) entry = &index_.insert(view);
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  entry->kind = WidgetKind::scroll_box;
  entry->widget = boxes_.acquire(view);
  bindingsChanged();
  screen_detail::BoxBinding& binding = boxes_.at(entry->widget).value;
  binding.box = ScrollBox::init(view);
  binding.box.content_entity = content;
  binding.box.v_scroll_bar_entity = vertical_bar;
  binding.box.h_scroll_bar_entity = horizontal_bar;
  if (UiElement* e = canvas_.findElement(view)) e->interactable = true;

  for (std::size_t i = 0; i < 2; ++i) {
    const ElementId bar = bars[i];
    if (bar == 0 || bar == view) continue;
    if (kindOf(bar) != WidgetKind::scroll_bar) {
      const Orientation axis = i == 0 ? Orientation::vertical : Orientation::horizontal;
      if (!bindScrollBar(bar, axis)) continue;  // reserved above: cannot fail
    }
    if (ScrollBar* widget = scrollBar(bar)) widget->scrollable_entity = view;
  }
  syncState(view);
  return &boxes_.at(index_.find(view)->widget).value.box;
}

Result<Fader*> UiScreen::bindFader(ElementId element) noexcept {
  if (element == 0) return Error::invalid_element;
  if (!reserveFor(faders_, index_, element, resource_) || !reserveChangeLists(1)) return Error::out_of_memory;
  Entry* entry = index_.find(element);
  if (entry == nullptr) entry = &index_.insert(element);
  if (entry->fader != kNoSlot) faders_.release(entry->fader);
  entry->fader = faders_.acquire(element);
  bindingsChanged();
  Fader& fader = faders_.at(entry->fader).value;
  fader = Fader::init();
  return &fader;
}

void UiScreen::cancelInteraction(const Entry& entry) noexcept {
  if (captured_ == entry.id) {
    captured_ = 0;
    press_element_ = 0;
    takeover_box_ = 0;
  }
  if (takeover_box_ == entry.id) takeover_box_ = 0;
  if (key_pressed_ == entry.id) key_pressed_ = 0;
  switch (entry.kind) {
    case WidgetKind::slider: {
      Slider& s = sliders_.at(entry.widget).value.slider;
      s.is_dragging = false;
      s.is_active = false;
      break;
    }
    case WidgetKind::scroll_bar: {
      ScrollBar& b = bars_.at(entry.widget).value;
      b.is_dragging = false;
      b.is_active = false;
      break;
    }
    case WidgetKind::scroll_box: {
      ScrollBox& b = boxes_.at(entry.widget).value.box;
      b.is_dragging = false;
      b.is_active = false;
      break;
    }
    default: break;
  }
}

void UiScreen::freeWidget(Entry& entry) noexcept {
  cancelInteraction(entry);
  if (hover_widget_ == entry.id) hover_widget_ = 0;
  switch (entry.kind) {
    case WidgetKind::hoverable:
    case WidgetKind::button: buttons_.release(entry.widget); break;
    case WidgetKind::slider: sliders_.release(entry.widget); break;
    case WidgetKind::scroll_bar: bars_.release(entry.widget); break;
    case WidgetKind::scroll_box: boxes_.release(entry.widget); break;
    case WidgetKind::none: break;
  }
  entry.kind = WidgetKind::none;
  entry.widget = kNoSlot;
  bindingsChanged();
  recycleIfIdle();
}

bool UiScreen::unbind(ElementId element) noexcept {
  Entry* entry = index_.find(element);
  if (entry == nullptr) return false;
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  if (entry->fader != kNoSlot) faders_.release(entry->fader);
  index_.erase(element);
  bindingsChanged();
  recycleIfIdle();
  return true;
}

void UiScreen::leave() noexcept {
  --depth_;
  recycleIfIdle();
}

void UiScreen::recycleIfIdle() noexcept {
  if (depth_ != 0) return;
  buttons_.recycle();
  sliders_.recycle();
  bars_.recycle();
  boxes_.recycle();
  faders_.recycle();
}

// ---- lookups ----

WidgetKind UiScreen::kindOf(ElementId element) const noexcept {
  const Entry* entry = index_.find(element);
  return entry == nullptr ? WidgetKind::none : entry->kind;
}

Interactable* UiScreen::interactableOf(const Entry& entry) noexcept {
  switch (entry.kind) {
    case WidgetKind::hoverable:
    case WidgetKind::button: return &buttons_.at(entry.widget).value.interactable;
    case WidgetKind::slider: return &sliders_.at(entry.widget).value.slider.interactable;
    case WidgetKind::scroll_bar: return &bars_.at(entry.widget).value.interactable;
    case WidgetKind::scroll_box: return &boxes_.at(entry.widget).value.box.interactable;
    case WidgetKind::none: break;
  }
  return nullptr;
}

Interactable* UiScreen::interactable(ElementId element) noexcept {
  const Entry* entry = index_.find(element);
  return entry == nullptr ? nullptr : interactableOf(*entry);
}

const Interactable* UiScreen::interactable(ElementId element) const noexcept {
  return const_cast<UiScreen*>(this)->interactable(element);
}

Button* UiScreen::button(ElementId element) noexcept {
  const Entry* entry = index_.find(element);
  if (entry == nullptr || entry->kind != WidgetKind::button) return nullptr;
  return &buttons_.at(entry->widget).value;
}

Slider* UiScreen::slider(ElementId element) noexcept {
  const Entry* entry = index_.find(element);
  if (entry == nullptr || entry->kind != WidgetKind::slider) return nullptr;
  return &sliders_.at(entry->widget).value.slider;
}

ScrollBar* UiScreen::scrollBar(ElementId element) noexcept {
  const Entry* entry = index_.find(element);
  if (entry == nullptr || entry->kind != WidgetKind::scroll_bar) return nullptr;
  return &bars_.at(entry->widget).value;
}

ScrollBox* UiScreen::scrollBox(ElementId element) noexcept {
  const Entry* entry = index_.find(element);
  if (entry == nullptr || entry->kind != WidgetKind::scroll_box) return nullptr;
  return &boxes_.at(entry->widget).value.box;
}

Fader* UiScreen::fader(ElementId element) noexcept {
  const Entry* entry = index_.find(element);
  if (entry == nullptr || entry->fader == kNoSlot) return nullptr;
  return &faders_.at(entry->fader).value;
}

const Slider* UiScreen::slider(ElementId element) const noexcept {
  return const_cast<UiScreen*>(this)->slider(element);
}
const ScrollBar* UiScreen::scrollBar(ElementId element) const noexcept {
  return const_cast<UiScreen*>(this)->scrollBar(element);
}
const ScrollBox* UiScreen::scrollBox(ElementId element) const noexcept {
  return const_cast<UiScreen*>(this)->scrollBox(element);
}
const Fader* UiScreen::fader(ElementId element) const noexcept { return const_cast<UiScreen*>(this)->fader(element); }

ScreenBinding UiScreen::binding(ElementId element) const noexcept {
  ScreenBinding b;
  const Entry* entry = index_.find(element);
  if (entry == nullptr) return b;
  b.kind = entry->kind;
  switch (entry->kind) {
    case WidgetKind::hoverable:
    case WidgetKind::button: b.interactable = &buttons_.at(entry->widget).value.interactable; break;
    case WidgetKind::slider:
      b.slider = &sliders_.at(entry->widget).value.slider;
      b.interactable = &b.slider->interactable;
      break;
    case WidgetKind::scroll_bar:
      b.scroll_bar = &bars_.at(entry->widget).value;
      b.interactable = &b.scroll_bar->interactable;
      break;
    case WidgetKind::scroll_box:
      b.scroll_box = &boxes_.at(entry->widget).value.box;
      b.interactable = &b.scroll_box->interactable;
      break;
    case WidgetKind::none: break;
  }
  if (entry->fader != kNoSlot) b.fader = &faders_.at(entry->fader).value;
  return b;
}

Rect UiScreen::rectOf(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  return e == nullptr ? Rect{} : e->computed_rect;
}

void UiScreen::syncState(ElementId widget_element) noexcept {
  writeState(widget_element);
  // The next layout writes the widget's value into the transforms it drives.
  if (settings.incremental_layout) touched_.add(widget_element);
}

void UiScreen::writeState(ElementId widget_element) noexcept {
  const Entry* entry = index_.find(widget_element);
  if (entry == nullptr || entry->kind == WidgetKind::none) return;
  const Interactable* it = interactableOf(*entry);
  if (UiElement* e = canvas_.findElement(widget_element)) setElementState(*e, toElementState(it->state));
}

bool UiScreen::setEnabled(ElementId element, bool enabled) noexcept {
  UiElement* e = canvas_.findElement(element);
  if (e == nullptr) return false;
  e->enabled = enabled;
  if (settings.incremental_layout) {
    tracker_.markChanged(element);  // what is hit and drawn under it may change
  } else {
    changes_.everything();
  }
  Entry* entry = index_.find(element);
  if (entry == nullptr || entry->kind == WidgetKind::none) return true;
  if (!enabled) {
    cancelInteraction(*entry);
    if (hover_widget_ == element) hover_widget_ = 0;
  }
  interactableOf(*entry)->setEnabled(enabled);
  syncState(element);
  return true;
}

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

ElementId UiScreen::hitTest(Vec2 point) const noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  const bool clips = boxes_.live() > 0;
  for (std::size_t i = elements.size(); i-- > 0;) {
    const UiElement& e = elements[i];
    if (!e.hitTest(point)) continue;
    if (clips && isClipped(e, point)) continue;
    return e.id;
  }
  return 0;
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

// ---- routing ----

bool UiScreen::handleInput(const InputEvent& device_event) noexcept {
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
      if (isPressButton(event.button)) taken = routePress(event.position);
      break;
    case InputEventType::mouse_up:
      if (isPressButton(event.button)) taken = routeRelease(event.position);
      break;
    case InputEventType::scroll: taken = routeWheel(event); break;
    case InputEventType::touch:
      // One finger at a time, routed like the primary button. A `touch` whose `button` carries a
      // move or lift phase (the older coding) routes as that phase.
      if (event.button == static_cast<std::uint32_t>(InputEventType::mouse_up)) {
        taken = routeRelease(event.position);
      } else if (event.button == static_cast<std::uint32_t>(InputEventType::mouse_move)) {
        taken = routeMove(event.position, true);
      } else {
        taken = routePress(event.position);
      }
      break;
    case InputEventType::touch_move: taken = routeMove(event.position, true); break;
    case InputEventType::touch_up: taken = routeRelease(event.position); break;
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

bool UiScreen::routeMissedPointer(const InputEvent& event) noexcept {
  constexpr double kNowhere = std::numeric_limits<double>::quiet_NaN();  // hits nothing
  const bool release = (event.event_type == InputEventType::mouse_up && event.button < 32 &&
                        ((settings.press_buttons >> event.button) & 1u) != 0) ||
                       event.event_type == InputEventType::touch_up ||
                       (event.event_type == InputEventType::touch &&
                        event.button == static_cast<std::uint32_t>(InputEventType::mouse_up));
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
  if (previous != 0 && previous != hit && kindOf(previous) == WidgetKind::none) {
    UiElement* e = canvas_.findElement(previous);
    if (e != nullptr && e->state == ElementState::hover) setElementState(*e, ElementState::normal);
  }
  if (hit != 0 && kindOf(hit) == WidgetKind::none && hit != canvas_.pressed_id) {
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
  ScrollBox* target = scrollBox(box_element);
  if (target == nullptr || !target->handlePressed(press_point_)) return;
  target = scrollBox(box_element);  // the press hook may have unbound it
  if (target == nullptr || !target->is_dragging) return;
  captured_ = box_element;
  target->inputPositionUpdate(point);
  syncBarFromBox(box_element);
  syncState(box_element);
}

bool UiScreen::routePress(Vec2 point) noexcept {
  // A press hit-tests where it lands, so a tap with no move before it presses what it touches.
  routeMove(point, false);
  showFocus(false);
  if (captured_ != 0) return true;  // a second press while one is held changes nothing
  endKeyPress();
  const ElementId hit = canvas_.hovered_id;
  if (hit == 0) return false;
  canvas_.pressed_id = hit;
  if (kindOf(hit) == WidgetKind::none) {
    if (UiElement* e = canvas_.findElement(hit)) setElementState(*e, ElementState::pressed);
  }
  const ElementId widget = widgetFor(hit);
  if (widget == 0) return true;
  // Never press a widget whose element is disabled or hidden at this moment.
  const UiElement* widget_element = canvas_.findElement(widget);
  if (widget_element == nullptr || !widget_element->enabled || !widget_element->visible) return true;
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
  const ElementId released_on = hitTest(point);
  const ElementId pressed = canvas_.pressed_id;
  canvas_.pressed_id = 0;
  if (pressed != 0 && kindOf(pressed) == WidgetKind::none) {
    if (UiElement* e = canvas_.findElement(pressed)) {
      setElementState(*e, e->hitTest(point) && !isClipped(*e, point) ? ElementState::hover : ElementState::normal);
    }
  }
  const ElementId widget = captured_;
  captured_ = 0;
  takeover_box_ = 0;
  press_element_ = 0;
  bool taken = pressed != 0;
  const Entry* found = index_.find(widget);
  if (widget != 0 && found != nullptr) {
    const Entry entry = *found;
    taken = true;
    bool click = false;
    switch (entry.kind) {
      case WidgetKind::hoverable:
      case WidgetKind::button: {
        Interactable& it = buttons_.at(entry.widget).value.interactable;
        const bool ended = it.handleReleased(point);
        click = entry.kind == WidgetKind::button && ended && widgetFor(released_on) == widget;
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
    // The click needs the button still bound and enabled after its released hook.
    if (click) {
      const Button* b = button(widget);
      const UiElement* e = canvas_.findElement(widget);
      if (b != nullptr && e != nullptr && e->enabled && b->interactable.is_handling_events) {
        const ActionCallback on_click = b->on_click;
        on_click(widget, point);
      }
    }
    syncState(widget);
  }
  // The pointer is free again: hover goes to whatever lies under it now.
  routeMove(point, false);
  return taken;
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
}

// Writes `value` into a transform field of `element`, marking the element changed only when the
// stored bits differ, so the incremental layout recomputes what moved and nothing else.
bool UiScreen::writeField(ElementId element, double& field, double value) noexcept {
  if (sameBits(field, value)) return false;
  field = value;
  if (settings.incremental_layout) tracker_.markChanged(element);
  return true;
}

void UiScreen::writeSliderTransforms(const screen_detail::SliderBinding& binding) noexcept {
  const Slider& s = binding.slider;
  const bool vertical = binding.orientation == Orientation::vertical;
  const double t = clamp01(static_cast<double>(s.getNormalizedValue()));
  if (UiElement* fill = canvas_.findElement(s.fill_entity)) {
    writeField(fill->id, vertical ? fill->transform.anchors.bottom : fill->transform.anchors.right, t);
  }
  if (UiElement* handle = canvas_.findElement(s.manipulator_entity)) {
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
  if (stats.full_pass || !incremental_last_) {
    last_layout_count_ = canvas_.size();
    changes_.everything();
  } else if (stats.recomputed > 0) {
    last_layout_count_ = std::min(canvas_.size(), last_layout_count_ + stats.recomputed);
    // Readers paint the moved elements again: each one listed, the list grown once to hold a
    // walk's largest share of the store.
    static_cast<void>(changes_.reserveRoom(stats.recomputed, resource_));
    const std::span<const UiElement> elements = canvas_.elements();
    for (const std::uint32_t i : tracker_.lastRecomputedIndices()) changes_.element(elements[i].id);
    geometry_serial_ = changes_.serial();
  }
}

void UiScreen::layout() noexcept {
  ++depth_;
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
  last_layout_count_ = 0;
  layoutPass(incremental);
  incremental_last_ = incremental;
  readScrollSizes();
  // A bar's thumb follows the bar's new rectangle and its box's new sizes in the same layout
  // (anchored before the pass, it could only use the last ones), and a bar the new sizes showed
  // is painted again in this frame.
  bool again = writeBarHandles();
  if (incremental) again = markFadedSubtrees() || again;
  if (again) layoutPass(incremental);
  if (every_widget) {
    for (std::uint32_t i = 0; i < buttons_.used(); ++i) writeState(buttons_.at(i).owner);
    for (std::uint32_t i = 0; i < sliders_.used(); ++i) writeState(sliders_.at(i).owner);
    for (std::uint32_t i = 0; i < bars_.used(); ++i) writeState(bars_.at(i).owner);
    for (std::uint32_t i = 0; i < boxes_.used(); ++i) writeState(boxes_.at(i).owner);
  } else {
    for (const ElementId id : touched_.ids()) writeState(id);
    // Bars and boxes change without being touched (coasting, fading); they are few.
    for (std::uint32_t i = 0; i < bars_.used(); ++i) writeState(bars_.at(i).owner);
    for (std::uint32_t i = 0; i < boxes_.used(); ++i) writeState(boxes_.at(i).owner);
  }
  touched_.clear();
  synced_generation_ = generation_;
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
