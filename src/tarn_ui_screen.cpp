// The screen's records: init, moves, widgets bound to elements and looked up, and enabling.
#include "tarn_ui_screen.hpp"

#include "tarn_ui_screen_internal.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarn_ui {

using screen_detail::kNoSlot;

UiScreen UiScreen::init(Allocator allocator, Rect viewport) noexcept {
  UiScreen screen;
  screen.canvas_ = UiCanvas::init(allocator, viewport);
  screen.tracker_ = LayoutTracker::init(allocator);
  screen.stacks_ = StackLayouts::init(allocator);
  screen.resource_ = allocator.resource();
  return screen;
}

// The members start at their defaults, so the deinit inside the assignment finds nothing to free
// before this screen takes over the other's storage.
UiScreen::UiScreen(UiScreen&& other) noexcept { *this = std::move(other); }

// Pointer-owning members are taken with std::exchange, which leaves `other` empty so its own
// deinit frees none of them. Plain values such as settings, device and the hooks are copied. The
// hit-ordering state is reset on both sides, so the next layout rebuilds it from the moved canvas.
UiScreen& UiScreen::operator=(UiScreen&& other) noexcept {
  // Without this guard, deinit would free the storage that the lines below are about to take from
  // the same object.
  if (this == &other) return *this;
  deinit();
  canvas_ = std::move(other.canvas_);
  tracker_ = std::move(other.tracker_);
  // After a move, the next layout recomputes every element instead of relying on marks carried
  // over from the other screen.
  tracker_.markAll();
  stacks_ = std::move(other.stacks_);
  measurer_ = other.measurer_;
  measured_revision_ = other.measured_revision_;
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
  // Both generations move on, so a caller that cached binding() results against either screen sees
  // bindingGeneration() change and looks them up again.
  generation_ = other.generation_ + 1;
  incremental_last_ = false;
  ++other.generation_;
  // Serials keep rising on both sides, so no reader of either screen takes the other's log for its own.
  const std::uint64_t serial = std::max(changes_.serial(), other.changes_.serial());
  changes_ = std::exchange(other.changes_, {});
  touched_ = std::exchange(other.touched_, {});
  changes_.skipTo(serial);
  other.changes_.skipTo(serial);
  // Every widget counts as touched, so the next layout writes each widget's value back into its
  // transforms.
  touched_.all();
  hover_widget_ = std::exchange(other.hover_widget_, 0);
  captured_ = std::exchange(other.captured_, 0);
  press_element_ = std::exchange(other.press_element_, 0);
  press_point_ = other.press_point_;
  takeover_box_ = std::exchange(other.takeover_box_, 0);
  // The moved-into screen is not inside any routing call, so released pool slots may be recycled
  // at once.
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
  press_source_ = other.press_source_;
  // The overlay array has fixed storage and is copied. Only the count is exchanged, which makes
  // the other screen read as having no overlays open.
  overlays_ = other.overlays_;
  overlay_count_ = std::exchange(other.overlay_count_, 0);
  layer_roots_ = std::exchange(other.layer_roots_, 0);
  selected_count_ = std::exchange(other.selected_count_, 0);
  resolved_ = std::exchange(other.resolved_, nullptr);
  chain_ = std::exchange(other.chain_, nullptr);
  hit_nodes_ = std::exchange(other.hit_nodes_, nullptr);
  order_key_ = std::exchange(other.order_key_, nullptr);
  resolved_capacity_ = std::exchange(other.resolved_capacity_, 0);
  // Zero ordered elements and hit levels make runBounds() empty and force the next layout to
  // rebuild the paint orders and bounds in the moved scratch arrays.
  ordered_count_ = 0;
  other.ordered_count_ = 0;
  hit_levels_ = 0;
  other.hit_levels_ = 0;
  bounds_serial_ = 0;
  // The next layout writes the state of every widget it lays out again, so disabled ancestors show
  // correctly after the move.
  sync_subtrees_ = true;
  controls_ = std::exchange(other.controls_, nullptr);
  control_count_ = std::exchange(other.control_count_, 0);
  control_capacity_ = std::exchange(other.control_capacity_, 0);
  controls_running_ = false;
  control_holes_ = std::exchange(other.control_holes_, false);
  other.controls_running_ = false;
  // No control run continues on this screen, so any holes left by a detach during a run are closed
  // now.
  closeControlHoles();
  return *this;
}

// Each owned array is freed through resource_ and then nulled with its capacity reset, so a later
// call from the destructor frees neither block a second time.
void UiScreen::deinit() noexcept {
  canvas_.deinit();
  tracker_.deinit();
  stacks_.deinit();
  index_.deinit(resource_);
  buttons_.deinit(resource_);
  sliders_.deinit(resource_);
  bars_.deinit(resource_);
  boxes_.deinit(resource_);
  faders_.deinit(resource_);
  changes_.deinit(resource_);
  touched_.deinit(resource_);
  // Readers asking changesSince after a deinit are told that everything changed.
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
  releaseResolveScratch();
  if (controls_ != nullptr) {
    resource_->deallocate(controls_, sizeof(ScreenControl) * control_capacity_, alignof(ScreenControl));
  }
  controls_ = nullptr;
  control_count_ = control_capacity_ = 0;
  control_holes_ = false;
  overlay_count_ = 0;
  layer_roots_ = 0;
  selected_count_ = 0;
  sync_subtrees_ = false;
}

// ---- attached controls ----

Result<void> UiScreen::attach(ScreenControl control) noexcept {
  // A null self is refused. Attaching a self that is already in the list succeeds without adding a
  // second copy, so the control still sees each event only once.
  if (control.self == nullptr) return Error::invalid_element;
  for (std::uint32_t i = 0; i < control_count_; ++i) {
    if (controls_[i].self == control.self) return {};
  }
  if (control_count_ == control_capacity_) {
    // Capacity doubles, starting at 8: 0, 8, 16, 32 and so on.
    const std::uint32_t capacity = control_capacity_ == 0 ? 8 : control_capacity_ * 2;
    ScreenControl* grown = nullptr;
    // A memory resource reports failure by throwing. The throw is caught here, so the function
    // stays noexcept and the old list is left untouched.
    try {
      grown =
          static_cast<ScreenControl*>(resource_->allocate(sizeof(ScreenControl) * capacity, alignof(ScreenControl)));
    } catch (...) {
      return Error::out_of_memory;
    }
    // ScreenControl holds only pointers, so a bytewise copy carries the live entries into the new
    // block.
    if (control_count_ > 0) std::memcpy(grown, controls_, sizeof(ScreenControl) * control_count_);
    if (controls_ != nullptr) {
      resource_->deallocate(controls_, sizeof(ScreenControl) * control_capacity_, alignof(ScreenControl));
    }
    controls_ = grown;
    control_capacity_ = capacity;
  }
  controls_[control_count_++] = control;
  return {};
}

// The slot is cleared rather than shifted out. A running offerControls loop therefore keeps its
// indices and skips the hole. Outside a run, the hole is closed at once.
bool UiScreen::detach(const void* control) noexcept {
  if (control == nullptr) return false;
  for (std::uint32_t i = 0; i < control_count_; ++i) {
    if (controls_[i].self != control) continue;
    controls_[i] = ScreenControl{};
    control_holes_ = true;
    if (!controls_running_) closeControlHoles();
    return true;
  }
  return false;
}

// Only entries with a self are counted, since holes can remain while controls are running.
std::size_t UiScreen::controlCount() const noexcept {
  std::size_t live = 0;
  for (std::uint32_t i = 0; i < control_count_; ++i) live += controls_[i].self != nullptr;
  return live;
}

// This is a stable compaction that keeps the attach order. For example, [A, hole, C] becomes [A,
// C] with a count of 2.
void UiScreen::closeControlHoles() noexcept {
  if (!control_holes_) return;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < control_count_; ++i) {
    if (controls_[i].self != nullptr) controls_[kept++] = controls_[i];
  }
  control_count_ = kept;
  control_holes_ = false;
}

// Offers something to the live controls in order until one takes it (`offer` returns true); the
// list is guarded against re-entry and its holes closed after. A control attached while the
// others run is seen from the next offer on (the count is read once).
template <class Offer>
bool UiScreen::offerControls(Offer offer) noexcept {
  // A re-entrant call, such as a control routing an event from inside its own input, offers
  // nothing and returns false.
  if (control_count_ == 0 || controls_running_) return false;
  controls_running_ = true;
  bool taken = false;
  // Because the count is read once, a control attached during the loop is only seen from the next
  // offer.
  const std::uint32_t count = control_count_;
  for (std::uint32_t i = 0; i < count && !taken; ++i) {
    // The entry is copied because an attach made by the control can reallocate controls_ under the
    // loop. The copy keeps self and the function pointers for this call.
    const ScreenControl c = controls_[i];
    if (c.self != nullptr) taken = offer(c);
  }
  controls_running_ = false;
  // Holes from detaches made during the run are closed only after the loop, once indices no longer
  // matter.
  closeControlHoles();
  return taken;
}

bool UiScreen::controlsTake(const InputEvent& event) noexcept {
  // Whether the event is directional is worked out once, not again for each control.
  const bool directional = carriesDirection(event);
  return offerControls([&event, directional](const ScreenControl& c) noexcept {
    // A control that takes moves gets the arrows, d-pad and stick through navigate only.
    if (c.input == nullptr || (c.navigate != nullptr && directional)) return false;
    return c.input(c.self, event);
  });
}

bool UiScreen::controlsNavigate(NavDirection direction) noexcept {
  return offerControls(
      [direction](const ScreenControl& c) noexcept { return c.navigate != nullptr && c.navigate(c.self, direction); });
}

// Every callback returns false, so each live control gets its update and none ends the run.
void UiScreen::updateControls(double dt) noexcept {
  static_cast<void>(offerControls([dt](const ScreenControl& c) noexcept {
    if (c.update != nullptr) c.update(c.self, dt);
    return false;
  }));
}

// ---- binding ----

namespace {

// This reserves one pool slot, and one index slot only when the element has no entry yet. After it
// succeeds, the acquire and insert that follow cannot fail.
template <class Pool>
bool reserveFor(Pool& pool, screen_detail::BindingIndex& index, ElementId element,
                std::pmr::memory_resource* resource) noexcept {
  if (!pool.reserve(1, resource)) return false;
  return index.find(element) != nullptr || index.reserve(1, resource);
}

}  // namespace

// A hoverable is a button retagged as hoverable and lives in the button pool, so button() refuses
// it while interactable() finds it.
Result<Interactable*> UiScreen::bindHoverable(ElementId element) noexcept {
  Result<Button*> bound = bindButton(element);
  if (!bound) return bound.error();
  // The entry was created or found by bindButton, so it is non-null here.
  Entry* entry = index_.find(element);
  entry->kind = WidgetKind::hoverable;
  bindingsChanged();
  return &(*bound)->interactable;
}

Result<Button*> UiScreen::bindButton(ElementId element, ActionCallback on_click) noexcept {
  if (element == 0) return Error::invalid_element;
  // Everything is reserved before any change, so out_of_memory leaves the screen as it was.
  if (!reserveFor(buttons_, index_, element, resource_) || !reserveChangeLists(1)) return Error::out_of_memory;
  Entry* entry = index_.find(element);
  if (entry == nullptr) entry = &index_.insert(element);
  // Rebinding replaces the old widget as unbind would, ending its press and hover. The entry's
  // fader, layer and selected flag are left as they are.
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  entry->kind = WidgetKind::button;
  entry->widget = buttons_.acquire(element);
  bindingsChanged();
  Button& button = buttons_.at(entry->widget).value;
  button.interactable = Interactable::init(element);
  button.on_click = on_click;
  // The element need not exist yet. In that case the canvas flag is not set.
  if (UiElement* e = canvas_.findElement(element)) e->interactable = true;
  // This writes the new widget's state onto the element now, and in incremental mode queues the
  // widget for the next layout.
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
  // Both the track and the handle take presses, so both get the canvas's interactable flag.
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
  // This counts what the call may need. For example, with a new view, an unbound vertical bar and
  // no horizontal bar, it reserves 2 index entries and 1 scroll bar.
  std::size_t new_entries = index_.find(view) == nullptr ? 1 : 0;
  std::size_t new_bars = 0;
  for (const ElementId bar : bars) {
    // Bars that are 0, the view itself, or already scroll bars need no new binding. A bar given
    // twice is counted twice, so the reservation only errs on the high side.
    if (bar == 0 || bar == view || kindOf(bar) == WidgetKind::scroll_bar) continue;
    ++new_bars;
    if (index_.find(bar) == nullptr) ++new_entries;
  }
  if (!boxes_.reserve(1, resource_) || !bars_.reserve(static_cast<std::uint32_t>(new_bars), resource_) ||
      !index_.reserve(new_entries, resource_) || !reserveChangeLists(1 + new_bars)) {
    return Error::out_of_memory;
  }

  // From here on nothing can fail, because every slot was reserved above.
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
    // A bar bound to another kind of widget is rebound as a scroll bar. A bar that is already a
    // scroll bar keeps its orientation and is only linked to this view.
    if (kindOf(bar) != WidgetKind::scroll_bar) {
      const Orientation axis = i == 0 ? Orientation::vertical : Orientation::horizontal;
      if (!bindScrollBar(bar, axis)) continue;  // reserved above: cannot fail
    }
    // Both newly bound and existing bars point back at this view, which lets bar drags scroll the
    // box.
    if (ScrollBar* widget = scrollBar(bar)) widget->scrollable_entity = view;
  }
  syncState(view);
  // The box is found again through the index, not through the earlier `entry`, because the nested
  // bindScrollBar calls inserted into the index.
  return &boxes_.at(index_.find(view)->widget).value.box;
}

// A fader sits beside whatever widget the entry has. It neither marks the element interactable nor
// writes its state.
Result<Fader*> UiScreen::bindFader(ElementId element) noexcept {
  if (element == 0) return Error::invalid_element;
  if (!reserveFor(faders_, index_, element, resource_) || !reserveChangeLists(1)) return Error::out_of_memory;
  Entry* entry = index_.find(element);
  if (entry == nullptr) entry = &index_.insert(element);
  // Binding a second fader replaces the first one, and the new fader starts from Fader::init.
  if (entry->fader != kNoSlot) faders_.release(entry->fader);
  entry->fader = faders_.acquire(element);
  bindingsChanged();
  Fader& fader = faders_.at(entry->fader).value;
  fader = Fader::init();
  return &fader;
}

// This ends any press, capture, keyboard press or drag of the widget without calling hooks.
void UiScreen::cancelInteraction(const Entry& entry) noexcept {
  // When this widget holds the pointer, the press it started and any scroll-box takeover end with
  // it.
  if (captured_ == entry.id) {
    captured_ = 0;
    press_element_ = 0;
    takeover_box_ = 0;
  }
  // This widget may also be the box that another widget's press would turn into a drag of.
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

// cancelInteraction runs first, while entry.widget still names the live pool slot that it reads.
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
  // The released slot is only recycled when no routing call is under way.
  recycleIfIdle();
}

// The layer and selected counters are decremented, so layered() and isSelected() stay in step with
// the entries that remain.
bool UiScreen::unbind(ElementId element) noexcept {
  Entry* entry = index_.find(element);
  if (entry == nullptr) return false;
  if (entry->kind != WidgetKind::none) freeWidget(*entry);
  if (entry->fader != kNoSlot) faders_.release(entry->fader);
  if (entry->layer != screen_detail::kNoLayer) --layer_roots_;
  if (entry->selected) --selected_count_;
  index_.erase(element);
  bindingsChanged();
  recycleIfIdle();
  return true;
}

// This pairs with an earlier ++depth_. When the outermost routing call leaves, slots released by
// hooks during it are recycled.
void UiScreen::leave() noexcept {
  --depth_;
  recycleIfIdle();
}

// While depth_ is above 0, slots released inside nested routing are not reused. An outer routing
// frame still holding a widget pointer therefore never finds a different widget in that slot.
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
  // This returns none both for elements with no entry and for entries that hold only a fader, a
  // layer or focus settings.
  const Entry* entry = index_.find(element);
  return entry == nullptr ? WidgetKind::none : entry->kind;
}

// Buttons and hoverables share the button pool. A none entry has no interactable and yields
// nullptr.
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

// The non-const lookups change nothing, so the const overloads forward to them.
const Interactable* UiScreen::interactable(ElementId element) const noexcept {
  return const_cast<UiScreen*>(this)->interactable(element);
}

// Only the button kind matches, so a hoverable yields nullptr here.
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

// A fader is found whatever the entry's widget kind, including none.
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

// All pointers are filled from a single index lookup. The interactable pointer points into the
// widget's own struct.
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

// This uses the rectangle from the last layout, and an empty Rect when the element does not exist.
Rect UiScreen::rectOf(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  return e == nullptr ? Rect{} : e->computed_rect;
}

void UiScreen::syncState(ElementId widget_element) noexcept {
  writeState(widget_element);
  // The next layout writes the widget's value into the transforms it drives.
  if (settings.incremental_layout) touched_.add(widget_element);
}

// For single calls, this starts with empty hints, so every element is looked up afresh.
void UiScreen::writeState(ElementId widget_element) noexcept {
  screen_detail::StoreHint at = screen_detail::kNoHint;
  screen_detail::StoreHint parent_at = screen_detail::kNoHint;
  screen_detail::StoreHint part_at = screen_detail::kNoHint;
  writeState(widget_element, at, parent_at, part_at);
}

void UiScreen::writeState(ElementId widget_element, screen_detail::StoreHint& at, screen_detail::StoreHint& parent_at,
                          screen_detail::StoreHint& part_at) noexcept {
  const Entry* entry = index_.find(widget_element);
  // Entries with no widget, such as a fader only, have no state to write.
  if (entry == nullptr || entry->kind == WidgetKind::none) return;
  const Interactable* it = interactableOf(*entry);
  UiElement* e = elementAt(widget_element, at);
  if (e == nullptr) return;
  ElementState state = toElementState(it->state);
  // An ancestor's disabled flag overrides hover and press. A widget that is itself disabled skips
  // the walk up its parents.
  if (state != ElementState::disabled && underDisabled(*e, parent_at)) state = ElementState::disabled;
  setElementState(*e, state);
  // A slider's handle and a scroll bar's thumb show their widget's state, so their own styles'
  // hover and pressed looks apply.
  ElementId part = 0;
  if (entry->kind == WidgetKind::slider) part = sliders_.at(entry->widget).value.slider.manipulator_entity;
  if (entry->kind == WidgetKind::scroll_bar) part = bars_.at(entry->widget).value.handle_entity;
  // The part mirrors its widget only when it is a distinct element with no widget of its own. A
  // bound handle keeps its own widget's state.
  if (part != 0 && part != widget_element && kindOf(part) == WidgetKind::none) {
    if (UiElement* p = elementAt(part, part_at)) setElementState(*p, state);
  }
}

// Whether the canvas's hover and press rules write the element's state: an element without a
// widget that is not a slider's handle or a scroll bar's thumb under its widget.
bool UiScreen::followsCanvasRules(ElementId element) const noexcept {
  // For example, with slider track 5 and handle 6 as a child of 5, element 6 returns false. A
  // handle that is not a child of its track returns true and follows the canvas rules.
  if (kindOf(element) != WidgetKind::none) return false;
  const UiElement* e = canvas_.findElement(element);
  if (e == nullptr || e->parent_id == 0) return true;
  const Entry* parent = index_.find(e->parent_id);
  if (parent == nullptr) return true;
  if (parent->kind == WidgetKind::slider) return sliders_.at(parent->widget).value.slider.manipulator_entity != element;
  if (parent->kind == WidgetKind::scroll_bar) return bars_.at(parent->widget).value.handle_entity != element;
  return true;
}

// This returns false when the element does not exist. Elements without a widget only change their
// canvas flag and the change records.
bool UiScreen::setEnabled(ElementId element, bool enabled) noexcept {
  UiElement* e = canvas_.findElement(element);
  if (e == nullptr) return false;
  Entry* entry = index_.find(element);
  Interactable* it = entry == nullptr || entry->kind == WidgetKind::none ? nullptr : interactableOf(*entry);
  // Enabling what is enabled changes nothing: a host may call this every frame.
  if (enabled && e->enabled && (it == nullptr || it->is_handling_events)) return true;
  e->enabled = enabled;
  if (settings.incremental_layout) {
    tracker_.markChanged(element);  // what is hit and drawn under it may change
    // The widgets below it show or drop `disabled` at the next layout.
    sync_subtrees_ = true;
  } else {
    // Without incremental layout, any change is reported to readers as everything.
    changes_.everything();
  }
  if (it == nullptr) return true;
  if (!enabled) {
    // Disabling ends a press or drag without a hook and drops the widget's hover.
    cancelInteraction(*entry);
    if (hover_widget_ == element) hover_widget_ = 0;
  }
  it->setEnabled(enabled);
  syncState(element);
  // Enabled again: hover (or not) as the pointer gives it now.
  if (enabled && pointer_known_ && captured_ == 0) {
    // The depth is raised so that slots released by hooks during routeMove are not recycled until
    // leave() runs.
    ++depth_;
    // captured_ is 0 here, so the move is not forwarded to a capture and only recomputes hover at
    // the last pointer position.
    routeMove(pointer_, false);
    leave();
  }
  return true;
}

}  // namespace tarn_ui
