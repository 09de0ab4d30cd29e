#include "settings_screen.hpp"

#include <cmath>
#include <cstdarg>
#include <variant>

#include <tarn_ui_sdl2_renderer.hpp>

namespace showcase {

namespace {

// Hooks are plain function pointers without a context argument; this host runs one screen at a
// time and the hooks find it here. Set by init, cleared by shutdown.
SettingsScreen* g_screen = nullptr;

constexpr double kRowPitch = 32.0;
constexpr double kRowHeight = 28.0;
// The list content: every row plus a 4-pixel margin above the first and below the last.
constexpr double kContentHeight = 8.0 + kRowPitch * double(kRowCount);
// One notch of a mouse wheel scrolls three rows.
constexpr double kWheelPixels = 3.0 * kRowPitch;
constexpr double kToastHoldSeconds = 1.5;
constexpr float kToastInSpeed = 4.0f;   // fade levels per second: a quarter second in
constexpr float kToastOutSpeed = 2.0f;  // half a second out
// A flick of the list coasts this long, slowing evenly to a stop.
constexpr float kListCoastSeconds = 0.6f;
// The scroll bar stays fully shown for a second after the last activity, then fades in half a second.
constexpr float kBarFadeDelay = 1.0f;
constexpr float kBarFadeSpeed = 2.0f;

Color withAlpha(Color c, float alpha) noexcept { return Color{c.r, c.g, c.b, c.a * alpha}; }

Color premultiplied(Color c) noexcept { return Color{c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }

// Whole-pixel edges keep fills crisp and make widths follow values to the pixel.
Rect snapped(Rect r) noexcept {
  return Rect{roundToPixel(r.left, 1.0), roundToPixel(r.top, 1.0), roundToPixel(r.right, 1.0),
              roundToPixel(r.bottom, 1.0)};
}

std::string_view nameOf(ElementId id) noexcept {
  if (g_screen == nullptr) return {};
  const UiElement* e = g_screen->canvas().findElement(id);
  return e == nullptr ? std::string_view{} : e->name;
}

void onHoverStart(ElementId id, Vec2) {
  const std::string_view n = nameOf(id);
  if (g_screen != nullptr) g_screen->logLine("hover start   %.*s", int(n.size()), n.data());
}
void onHoverEnd(ElementId id, Vec2) {
  const std::string_view n = nameOf(id);
  if (g_screen != nullptr) g_screen->logLine("hover end     %.*s", int(n.size()), n.data());
}
void onPressed(ElementId id, Vec2 p) {
  const std::string_view n = nameOf(id);
  if (g_screen != nullptr) g_screen->logLine("pressed       %.*s at (%.0f, %.0f)", int(n.size()), n.data(), p.x, p.y);
}
void onReleased(ElementId id, Vec2 p) {
  const std::string_view n = nameOf(id);
  if (g_screen != nullptr) g_screen->logLine("released      %.*s at (%.0f, %.0f)", int(n.size()), n.data(), p.x, p.y);
}
void onVolumeChanging(ElementId, float value) {
  if (g_screen != nullptr) g_screen->logLine("volume        changing to %.2f", double(value));
}
void onVolumeChanged(ElementId, float value) {
  if (g_screen != nullptr) g_screen->logLine("volume        committed %.2f", double(value));
}
void onListScrolling(ElementId, Vec2 offset) {
  if (g_screen != nullptr) g_screen->logLine("list          scrolling, offset y %.1f", offset.y);
}
void onListScrolled(ElementId, Vec2 offset) {
  if (g_screen != nullptr) g_screen->logLine("list          offset changed to y %.1f", offset.y);
}
void onBarDragging(ElementId, float value) {
  if (g_screen == nullptr) return;
  g_screen->logLine("scroll bar    dragging, value %.3f", double(value));
  g_screen->onScrollBarMoved(value);
}
void onBarChanged(ElementId, float value) {
  if (g_screen == nullptr) return;
  g_screen->logLine("scroll bar    committed value %.3f", double(value));
  g_screen->onScrollBarMoved(value);
}

void setHooks(Interactable& it) noexcept {
  it.hover_start_callback = onHoverStart;
  it.hover_end_callback = onHoverEnd;
  it.pressed_callback = onPressed;
  it.released_callback = onReleased;
}

}  // namespace

ElementId SettingsScreen::add(ElementId parent, std::string_view name, Anchors anchors, Offsets offsets,
                              Color color) noexcept {
  const Result<ElementId> id = canvas_.createChild(parent, name);
  if (!id || *id >= kMaxElements) return 0;
  UiElement* e = canvas_.findElement(*id);
  e->transform = UiTransform2d::init(anchors, offsets);
  const UiElement* p = canvas_.findElement(parent);
  e->draw_order = p == nullptr ? 0 : p->draw_order + 1;
  Look& l = look(*id);
  l.color = color;
  l.normal_color = color;
  return *id;
}

bool SettingsScreen::init(Allocator allocator, FILE* log) noexcept {
  log_ = log;
  g_screen = this;
  canvas_ = UiCanvas::init(allocator, Rect::fromSize(0, 0, kCanvasWidth, kCanvasHeight));

  root_ = add(0, "root", Anchors::stretch(), Offsets::zero(), palette::background);
  panel_ = add(root_, "panel", Anchors::center(), Offsets::fromSize(560, 540), palette::panel);
  canvas_.findElement(panel_)->draw_order = 2;  // above the shadow, which the host draws at 1

  title_ = add(panel_, "title", Anchors{0, 0, 1, 0}, Offsets{24, 14, -24, 50}, palette::text);
  look(title_).label = "Settings";
  look(title_).font_size = 26;
  look(title_).draw_box = false;

  // Rotated and scaled about its own centre; only its drawn corners move, not its layout box.
  badge_ = add(panel_, "badge", Anchors{1, 0, 1, 0}, Offsets{-76, 14, -40, 50}, palette::badge);
  if (UiElement* b = canvas_.findElement(badge_)) {
    b->transform.pivot = Pivot{0.5, 0.5};
    b->transform.scale = Vec2{1.25, 1.25};
    b->transform.rotation = 0.35;
  }

  struct ButtonPlan {
    std::string_view name;
    std::string_view label_name;
    std::string_view text;
    double left;
  };
  static constexpr std::array<ButtonPlan, 3> kButtons{{{"apply", "apply label", "Apply", 24},
                                                       {"reset", "reset label", "Reset", 180},
                                                       {"locked", "locked label", "Locked", 336}}};
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    const ButtonPlan& plan = kButtons[i];
    Button& b = buttons_[i];
    b.element =
        add(panel_, plan.name, Anchors::default_(), Offsets{plan.left, 72, plan.left + 140, 112}, palette::button);
    b.label = add(b.element, plan.label_name, Anchors::stretch(), Offsets::zero(), palette::text);
    look(b.label).label = plan.text;
    look(b.label).draw_box = false;
    look(b.element).owner = WidgetKind::button;
    look(b.element).owner_index = static_cast<std::uint8_t>(i);
    if (UiElement* e = canvas_.findElement(b.element)) e->interactable = true;

    b.interactable = Interactable::init(b.element);
    setHooks(b.interactable);
    b.interactable.hover_state_actions.add(StateAction{ColorAction{b.element, palette::button_hover}});
    b.interactable.pressed_state_actions.add(StateAction{ColorAction{b.element, palette::button_pressed}});
    b.interactable.disabled_state_actions.add(StateAction{ColorAction{b.element, palette::button_disabled}});
    b.interactable.disabled_state_actions.add(StateAction{ColorAction{b.label, palette::label_disabled}});
  }
  // The locked button refuses presses (interactable) and is skipped by hit testing (element).
  Button& locked = buttons_[std::size_t(ButtonId::locked)];
  locked.interactable.setEnabled(false);
  if (UiElement* e = canvas_.findElement(locked.element)) e->enabled = false;

  volume_label_ = add(panel_, "volume label", Anchors{0, 0, 1, 0}, Offsets{24, 126, -24, 150}, palette::text);
  look(volume_label_).draw_box = false;
  track_ = add(panel_, "volume track", Anchors{0, 0, 1, 0}, Offsets{24, 160, -24, 176}, palette::track);
  fill_ = add(track_, "volume fill", Anchors::stretch(), Offsets::zero(), palette::fill);
  // The handle is 14 x 26 pixels, centred on the track's height, its centre at the value (the
  // anchors' x follows the value); it is drawn above the fill.
  handle_ = add(track_, "volume handle", Anchors{0, 0, 0, 1}, Offsets{-7, -5, 7, 5}, palette::handle);
  canvas_.findElement(handle_)->draw_order += 1;
  look(track_).owner = WidgetKind::slider;
  look(handle_).owner = WidgetKind::slider;
  canvas_.findElement(track_)->interactable = true;
  canvas_.findElement(handle_)->interactable = true;
  volume_ = Slider::init(track_);
  volume_.track_entity = track_;
  volume_.fill_entity = fill_;
  volume_.manipulator_entity = handle_;
  volume_.value = 0.4f;
  volume_.on_value_changing = onVolumeChanging;
  volume_.on_value_changed = onVolumeChanged;
  setHooks(volume_.interactable);
  volume_.interactable.hover_state_actions.add(StateAction{ColorAction{handle_, palette::handle_hover}});
  volume_.interactable.pressed_state_actions.add(StateAction{ColorAction{handle_, palette::handle_pressed}});

  list_title_ = add(panel_, "list title", Anchors{0, 0, 1, 0}, Offsets{24, 194, -24, 218}, palette::text);
  look(list_title_).label = "Recent saves (drag to scroll)";
  look(list_title_).draw_box = false;
  list_box_ = add(panel_, "save list", Anchors::stretch(), Offsets{24, 224, -24, -80}, palette::list);
  look(list_box_).owner = WidgetKind::list;
  canvas_.findElement(list_box_)->interactable = true;
  content_ = add(list_box_, "save list content", Anchors{0, 0, 1, 0}, Offsets{}, palette::list);
  look(content_).draw_box = false;
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const double top = 4.0 + kRowPitch * double(i);
    rows_[i] = add(content_, "row", Anchors{0, 0, 1, 0}, Offsets{6, top, -6, top + kRowHeight},
                   i % 2 == 0 ? palette::row_even : palette::row_odd);
    std::snprintf(row_labels_[i].data(), row_labels_[i].size(), "Save slot %02u   Level %u", unsigned(i + 1),
                  unsigned(1 + (i * 7) % 12));
    look(rows_[i]).label = std::string_view{row_labels_[i].data()};
    look(rows_[i]).font_size = 15;
  }
  // The scroll bar runs down the list's right edge, beside the rows; its Look's colour is the
  // thumb's (its state actions change it), the track has a fixed colour.
  bar_element_ = add(list_box_, "save list scroll bar", Anchors{1, 0, 1, 1}, Offsets{-12, 4, -4, -4}, palette::thumb);
  look(bar_element_).owner = WidgetKind::scroll_bar;
  canvas_.findElement(bar_element_)->draw_order = canvas_.findElement(rows_[0])->draw_order + 2;  // above row text
  canvas_.findElement(bar_element_)->interactable = true;

  list_ = ScrollBox::init(list_box_);
  list_.content_entity = content_;
  list_.v_scroll_bar_entity = bar_element_;
  list_.is_horizontal_scrolling_enabled = false;
  list_.momentum_duration = kListCoastSeconds;
  list_.on_scroll_offset_changing = onListScrolling;
  list_.on_scroll_offset_changed = onListScrolled;
  setHooks(list_.interactable);
  list_.interactable.pressed_state_actions.add(StateAction{ColorAction{list_box_, palette::list_pressed}});

  bar_ = ScrollBar::init(bar_element_);
  bar_.orientation = Orientation::vertical;
  bar_.scrollable_entity = list_box_;
  bar_.min_handle_pixel_size = 24.0f;
  bar_.is_auto_fade_enabled = true;
  bar_.auto_fade_delay = kBarFadeDelay;
  bar_.auto_fade_speed = kBarFadeSpeed;
  bar_.show();
  bar_.initial_scroll_bar_alpha = 0.7f;
  bar_.initial_handle_alpha = 1.0f;
  bar_.on_value_changing = onBarDragging;
  bar_.on_value_changed = onBarChanged;
  setHooks(bar_.interactable);
  bar_.interactable.hover_state_actions.add(StateAction{ColorAction{bar_element_, palette::thumb_hover}});
  bar_.interactable.pressed_state_actions.add(StateAction{ColorAction{bar_element_, palette::thumb_pressed}});

  toast_ = add(panel_, "toast", Anchors{0.5, 1, 0.5, 1}, Offsets{-130, -66, 130, -22}, palette::toast);
  look(toast_).label = "Settings saved";
  canvas_.findElement(toast_)->draw_order = 20;
  toast_fader_ = Fader::init();
  toast_fader_.fade_value = 0.0f;  // starts hidden; a click on Apply fades it in
  toast_fader_.fade_target = 0.0f;

  for (ElementId id : {root_, panel_, title_, badge_, volume_label_, track_, fill_, handle_, list_title_, list_box_,
                       content_, bar_element_, toast_}) {
    if (id == 0) return false;
  }
  for (const ElementId id : rows_) {
    if (id == 0) return false;
  }
  updateVolumeLabel();
  applyStates();
  return true;
}

void SettingsScreen::shutdown() noexcept {
  canvas_.deinit();
  if (g_screen == this) g_screen = nullptr;
}

Rect SettingsScreen::rectOf(ElementId id) const noexcept {
  const UiElement* e = canvas_.findElement(id);
  return e == nullptr ? Rect{} : e->computed_rect;
}

void SettingsScreen::logLine(const char* format, ...) noexcept {
  if (log_ == nullptr) return;
  std::fprintf(log_, "[frame %4llu] ", static_cast<unsigned long long>(frame_));
  va_list args;
  va_start(args, format);
  std::vfprintf(log_, format, args);
  va_end(args);
  std::fputc('\n', log_);
}

// Widget values into transforms: the fill and handle follow the slider, the list content follows
// the scroll offset, the toast's alpha follows its fader.
void SettingsScreen::syncTransforms() noexcept {
  const double v = double(volume_.getNormalizedValue());
  canvas_.findElement(fill_)->transform.anchors.right = v;
  Anchors& handle = canvas_.findElement(handle_)->transform.anchors;
  handle.left = v;
  handle.right = v;
  const double y = list_.scroll_offset.y;
  canvas_.findElement(content_)->transform.offsets = Offsets{0, y, -14, y + kContentHeight};
  canvas_.findElement(bar_element_)->visible = list_.isScrollBarVisible(Orientation::vertical);
  look(toast_).alpha = toast_fader_.fade_value;
  canvas_.findElement(toast_)->visible = toast_fader_.fade_value > 0.0f;
  // A slow sway, driven only by the frame clock: the same frames give the same picture.
  canvas_.findElement(badge_)->transform.rotation = 0.35 + 0.25 * std::sin(clock_ * 1.5);
}

// The box's range, the bar's visibility and the bar mapping all come from these two sizes, so they
// are refreshed after every layout pass.
void SettingsScreen::layout() noexcept {
  syncTransforms();
  canvas_.updateLayout();
  const Rect view = rectOf(list_box_);
  const Rect content = rectOf(content_);
  list_.view_size = Vec2{view.width(), view.height()};
  list_.content_size = Vec2{content.width(), content.height()};
  syncScrollBar();
}

// Box to bar: the thumb's length and place follow the offset. The value is written directly, not
// through setValue, whose on_value_changed means the user moved the bar; a change still shows the
// bar, as any scrolling should. During a thumb drag the bar leads and the box follows instead.
void SettingsScreen::syncScrollBar() noexcept {
  bar_.handle_size = list_.scrollBarHandleSize(Orientation::vertical);
  if (bar_.is_dragging) return;
  const float value = list_.scrollBarValue(Orientation::vertical);
  if (value != bar_.value) {
    bar_.value = value;
    bar_.show();
  }
}

// Bar to box: the offset that puts the bar at `value`, through setScrollOffset (which stops any
// coasting and reports the change).
void SettingsScreen::onScrollBarMoved(float value) noexcept {
  list_.setScrollOffset(list_.scrollOffsetForBarValue(Orientation::vertical, value));
}

void SettingsScreen::beginFrame() noexcept {
  ++frame_;
  layout();
}

Interactable* SettingsScreen::interactableOf(ElementId id) noexcept {
  const UiElement* e = canvas_.findElement(id);
  if (e == nullptr || id >= kMaxElements) return nullptr;
  const Look& l = look(id);
  switch (l.owner) {
    case WidgetKind::button: return &buttons_[l.owner_index].interactable;
    case WidgetKind::slider: return &volume_.interactable;
    case WidgetKind::list: return &list_.interactable;
    case WidgetKind::scroll_bar: return &bar_.interactable;
    case WidgetKind::none:
    default: return nullptr;
  }
}

// Hover moves between widgets, not elements: the slider's track and handle are one widget.
void SettingsScreen::forwardHover(ElementId from, ElementId to) noexcept {
  Interactable* before = interactableOf(from);
  Interactable* after = interactableOf(to);
  if (before == after) return;
  if (before != nullptr) before->handleHoverEnd();
  if (after != nullptr) after->handleHoverStart();
}

void SettingsScreen::forwardPress(ElementId id, Vec2 point) noexcept {
  if (id == 0) return;
  switch (look(id).owner) {
    case WidgetKind::button: static_cast<void>(buttons_[look(id).owner_index].interactable.handlePressed(point)); break;
    case WidgetKind::slider:
      // A press anywhere on the track jumps the value there, then drags from it.
      if (volume_.handlePressed(point)) volume_.inputPositionUpdate(point, rectOf(track_), Orientation::horizontal);
      break;
    case WidgetKind::list: static_cast<void>(list_.handlePressed(point)); break;
    // On the thumb a drag starts; on the track the bar pages towards the press (its hook scrolls).
    case WidgetKind::scroll_bar: static_cast<void>(bar_.handlePressed(point, rectOf(bar_element_))); break;
    case WidgetKind::none:
    default: break;
  }
}

// Returns whether a drag was under way.
bool SettingsScreen::forwardDrag(Vec2 point) noexcept {
  if (volume_.is_dragging) volume_.inputPositionUpdate(point, rectOf(track_), Orientation::horizontal);
  if (list_.is_dragging) list_.inputPositionUpdate(point);
  if (bar_.is_dragging) bar_.inputPositionUpdate(point, rectOf(bar_element_));
  return volume_.is_dragging || list_.is_dragging || bar_.is_dragging;
}

void SettingsScreen::forwardRelease(ElementId id, Vec2 point) noexcept {
  if (id == 0) return;
  switch (look(id).owner) {
    case WidgetKind::button: {
      const std::uint8_t index = look(id).owner_index;
      if (!buttons_[index].interactable.handleReleased(point)) break;
      // A click is a release over the pressed button: the canvas settled it to hover.
      const UiElement* e = canvas_.findElement(id);
      if (e != nullptr && e->state == ElementState::hover) onButtonClicked(ButtonId(index));
      break;
    }
    case WidgetKind::slider: static_cast<void>(volume_.handleReleased(point)); break;
    // A flick starts coasting; a release after holding still settles the list inside its content.
    case WidgetKind::list: static_cast<void>(list_.handleReleased(point)); break;
    case WidgetKind::scroll_bar: static_cast<void>(bar_.handleReleased(point)); break;
    case WidgetKind::none:
    default: break;
  }
}

// While a press is held the pressed widget keeps the pointer: the others get no hover until the
// release, so dragging the slider or the list across a button does not light it up.
void SettingsScreen::syncHover() noexcept {
  if (canvas_.hovered_id == hover_owner_) return;
  forwardHover(hover_owner_, canvas_.hovered_id);
  hover_owner_ = canvas_.hovered_id;
}

void SettingsScreen::handleEvent(const InputEvent& event) noexcept {
  const ElementId pressed_before = canvas_.pressed_id;
  static_cast<void>(canvas_.handleInput(event));
  switch (event.event_type) {
    case InputEventType::mouse_move:
      if (canvas_.pressed_id == 0) syncHover();
      if (forwardDrag(event.position)) {
        // The drag moved the slider's handle under the pointer: lay out again and route the
        // pointer once more, so hover reflects what is under it now, not a frame ago.
        layout();
        static_cast<void>(canvas_.handleInput(event));
      }
      break;
    case InputEventType::mouse_down: forwardPress(canvas_.pressed_id, event.position); break;
    case InputEventType::mouse_up:
      forwardRelease(pressed_before, event.position);
      syncHover();
      break;
    // The library leaves wheels to the host: over the list or its bar, and not while the list is
    // held, a turn away from the user shows earlier rows (the offset grows towards 0).
    case InputEventType::scroll: {
      const WidgetKind over = look(canvas_.hovered_id).owner;
      if ((over == WidgetKind::list || over == WidgetKind::scroll_bar) && !list_.is_dragging && !bar_.is_dragging) {
        list_.setScrollOffset(list_.scroll_offset + Vec2{0.0, event.delta * kWheelPixels});
      }
      break;
    }
    default: break;
  }
  applyStates();
}

void SettingsScreen::onButtonClicked(ButtonId id) noexcept {
  switch (id) {
    case ButtonId::apply:
      logLine("clicked       apply: toast fades in");
      toast_fader_.fadeIn(kToastInSpeed);
      toast_hold_ = 0.0;
      break;
    case ButtonId::reset:
      logLine("clicked       reset: volume and list back to defaults");
      volume_.setValue(0.4f);
      list_.setScrollOffset(Vec2::zero());
      break;
    case ButtonId::locked:
    case ButtonId::count:
    default: break;
  }
}

// Every element a widget's lists touch goes back to its normal look, then the actions of the
// widget's current state apply on top. Sprite, font and projective actions have no meaning here.
void SettingsScreen::applyActions(const Interactable& it) noexcept {
  for (const StateActionList* list : {&it.hover_state_actions, &it.pressed_state_actions, &it.disabled_state_actions}) {
    for (const StateAction& action : list->items()) {
      Look& l = look(targetOf(action));
      l.color = l.normal_color;
      l.alpha = 1.0f;
    }
  }
  for (const StateAction& action : it.actionsFor(it.state)) {
    Look& l = look(targetOf(action));
    if (const auto* c = std::get_if<ColorAction>(&action)) l.color = c->color;
    if (const auto* a = std::get_if<AlphaAction>(&action)) l.alpha = a->alpha;
    if (const auto* v = std::get_if<VisibilityAction>(&action)) {
      if (UiElement* e = canvas_.findElement(v->target_id)) e->visible = v->visible;
    }
  }
  if (UiElement* e = canvas_.findElement(it.element_id)) e->state = toElementState(it.state);
}

void SettingsScreen::applyStates() noexcept {
  for (const Button& b : buttons_) applyActions(b.interactable);
  applyActions(volume_.interactable);
  applyActions(list_.interactable);
  applyActions(bar_.interactable);
}

void SettingsScreen::updateVolumeLabel() noexcept {
  const long percent = std::lround(double(volume_.getNormalizedValue()) * 100.0);
  std::snprintf(volume_text_.data(), volume_text_.size(), "Volume  %ld%%", percent);
  look(volume_label_).label = std::string_view{volume_text_.data()};
}

void SettingsScreen::advance(double dt) noexcept {
  clock_ += dt;
  // The box coasts or settles first, so the bar fades from this frame's activity.
  list_.update(static_cast<float>(dt));
  syncScrollBar();
  bar_.update(static_cast<float>(dt));
  const bool was_fading = toast_fader_.is_fading;
  toast_fader_.update(static_cast<float>(dt));
  if (was_fading && !toast_fader_.is_fading) {
    logLine("toast         fade reached %.2f", double(toast_fader_.fade_value));
    if (toast_fader_.fade_value >= 1.0f) toast_hold_ = kToastHoldSeconds;
  }
  if (toast_hold_ > 0.0) {
    toast_hold_ -= dt;
    if (toast_hold_ <= 0.0) {
      toast_hold_ = 0.0;
      logLine("toast         fades out");
      toast_fader_.fade(0.0f, kToastOutSpeed);
    }
  }
  updateVolumeLabel();
}

void SettingsScreen::push(DrawQueue& queue, const DrawCommand& command) noexcept {
  if (!queue.push(command)) ++dropped_commands_;
}

void SettingsScreen::drawElement(DrawQueue& queue, const UiElement& e, std::int32_t order, Rect clip) noexcept {
  const Look& l = look(e.id);
  const Rect r = snapped(e.computed_rect);
  const Vec2 pos{r.left, r.top};
  const Vec2 size{r.width(), r.height()};
  const Color color = withAlpha(l.color, l.alpha);
  DrawCommand box{};
  if (e.id == bar_element_) {
    // The track and the thumb, each with the bar's fade applied to its alpha.
    push(queue, DrawCommand::drawQuad(pos, size, withAlpha(palette::scroll_track, bar_.scrollBarAlpha()), 0, {0, 0},
                                      {1, 1}, order, BlendMode::alpha));
    const Rect t = snapped(bar_.handleRect(e.computed_rect));
    push(queue, DrawCommand::drawQuad({t.left, t.top}, {t.width(), t.height()}, withAlpha(color, bar_.handleAlpha()), 0,
                                      {0, 0}, {1, 1}, order, BlendMode::alpha));
    return;
  }
  if (e.id == handle_) {
    // A dark edge one pixel wide sets the handle off from the fill and the track.
    push(queue, DrawCommand::drawQuad({r.left - 1, r.top - 1}, {size.x + 2, size.y + 2}, palette::handle_edge, 0,
                                      {0, 0}, {1, 1}, order, BlendMode::alpha));
  }
  if (e.id == panel_) {
    box = DrawCommand::drawNineSlice(r, kPanelTexture, {0, 0}, {1, 1}, 12, 12, 12, 12, color, order);
  } else if (e.id == badge_) {
    const Rect parent = rectOf(e.parent_id);
    const RectPoints points = e.transform.computeTransformedPoints(parent);
    UiTransform2d glow = e.transform;
    glow.scale = Vec2{e.transform.scale.x * 1.35, e.transform.scale.y * 1.35};
    push(queue, DrawCommand::drawQuadCorners(glow.computeTransformedPoints(parent), Color{0.35f, 0.12f, 0.08f, 1.0f},
                                             kBadgeTexture, Vec2{0, 0}, Vec2{1, 1}, order, BlendMode::additive));
    box = DrawCommand::drawQuadCorners(points, color, kBadgeTexture, Vec2{0, 0}, Vec2{1, 1}, order, BlendMode::alpha);
  } else if (e.id == toast_) {
    box = DrawCommand::drawQuad(pos, size, premultiplied(color), 0, {0, 0}, {1, 1}, order, BlendMode::premultiplied);
  } else {
    box = DrawCommand::drawQuad(pos, size, color, 0, {0, 0}, {1, 1}, order, BlendMode::alpha);
  }
  box.clip_rect = clip;
  if (l.draw_box) push(queue, box);
  if (l.label.empty()) return;
  // Labels on boxes are light; bare labels take the element's colour (greyed by disabled actions).
  Color text_color = l.draw_box ? palette::text : color;
  if (e.id == toast_) text_color = withAlpha(palette::toast_text, l.alpha);
  // Rows read from a left margin, bare labels on the panel from their top-left corner, and every
  // other label is centred in its element.
  Vec2 at = pos;
  Vec2 box_size = size;
  if (e.parent_id == content_) {
    at = Vec2{r.left + 12.0, r.top + 5.0};
    box_size = Vec2::zero();
  } else if (!l.draw_box && e.parent_id == panel_) {
    at = Vec2{r.left, r.top + 2.0};
    box_size = Vec2::zero();
  }
  DrawCommand text = DrawCommand::drawText(at, l.label, 0, l.font_size, text_color, order + 1);
  text.size = box_size;  // centred in the box when it has one
  text.clip_rect = clip;
  push(queue, text);
}

void SettingsScreen::draw(DrawQueue& queue) noexcept {
  layout();
  queue.clear();

  // The panel's drop shadow darkens what lies under it.
  const Rect panel = rectOf(panel_);
  push(queue, DrawCommand::drawQuad({panel.left + 6, panel.top + 9}, {panel.width(), panel.height()},
                                    Color{0.55f, 0.55f, 0.62f, 1.0f}, 0, {0, 0}, {1, 1}, 1, BlendMode::multiply));

  const Rect list_clip = rectOf(list_box_);
  for (const UiElement& e : canvas_.elements()) {
    if (!e.visible) continue;
    const bool in_list = e.parent_id == content_;
    drawElement(queue, e, e.draw_order, in_list ? list_clip : kNoClip);
  }

  // A separator under the title, as a line.
  const Rect title = rectOf(title_);
  push(queue, DrawCommand::drawLine({title.left, title.bottom + 6}, {title.right, title.bottom + 6}, 2.0,
                                    Color{0.32f, 0.35f, 0.42f, 1.0f}, 3));

  queue.sort();
}

}  // namespace showcase
