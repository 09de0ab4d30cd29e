#include "settings_screen.hpp"

#include <cmath>
#include <cstdarg>

namespace showcase {

namespace {

constexpr double kRowPitch = 32.0;  // a row, 28 pixels, and the gap under it
// Items side by side in cells of `size`, `gap` apart (one to a line without a cell width).
constexpr StackLayout cells(Vec2 size, double gap = 0) {
  return {.flow = StackFlow::grid, .gap = gap, .cell_size = size};
}
// The list's rows: a grid of one 28-pixel cell per line (as wide as the content: no cell width), 6 pixels in from its
// sides, 4 between rows and above the first, 8 below the last, fitted to its rows.
constexpr StackLayout kListRows{
    .flow = StackFlow::grid, .line_gap = 4, .padding = {6, 4, 6, 8}, .fit_height = true, .cell_size = {0, 28}};
constexpr double kToastHoldSeconds = 1.5;
constexpr float kToastInSpeed = 4.0f;   // fade levels per second: a quarter second in
constexpr float kToastOutSpeed = 2.0f;  // half a second out
constexpr StyleId kNoStyle = 0xFFFFFFFFu;

// ---- the looks ----

// A label read from its top-left corner, as on paper.
constexpr LookLabel caption(double size, Offsets padding) noexcept {
  return LookLabel{.font_size = size,
                   .color = palette::text,
                   .horizontal = HorizontalAlignment::left,
                   .vertical = VerticalAlignment::top,
                   .padding = padding};
}

// The look of `normal`, with other fills while hovered, pressed and focused, and a ring while focused
// (the painter shows it once keys have moved the focus).
Style states(const Look& normal, Color hover, Color pressed, Color focused) noexcept {
  Style s = Style::of(normal);
  s[LookState::hover].fill = hover;
  s[LookState::pressed].fill = pressed;
  s[LookState::focused].fill = focused;
  s[LookState::focused].outline = LookOutline{palette::focus, 2.0};
  return s;
}

}  // namespace

// ---- building ----

StyleId SettingsScreen::addStyle(const Style& style) noexcept {
  const Result<StyleId> id = painter_.addStyle(style);
  failed_ = failed_ || !id;
  return id ? *id : kNoStyle;
}

ElementId SettingsScreen::add(ElementId parent, std::string_view name, Anchors anchors, Offsets offsets, StyleId style,
                              std::string_view text) noexcept {
  const Result<ElementId> id = ui_.canvas().createChild(parent, name);
  if (!id || (style != kNoStyle && !painter_.setStyle(*id, style)) || (!text.empty() && !painter_.setText(*id, text))) {
    failed_ = true;
    return 0;
  }
  ui_.canvas().findElement(*id)->transform = UiTransform2d::init(anchors, offsets);
  return *id;
}

void SettingsScreen::setHooks(Interactable* it) noexcept {
  it->hover_start_callback = ActionCallback::to<&SettingsScreen::onHoverStart>(*this);
  it->hover_end_callback = ActionCallback::to<&SettingsScreen::onHoverEnd>(*this);
  it->pressed_callback = ActionCallback::to<&SettingsScreen::onPressed>(*this);
  it->released_callback = ActionCallback::to<&SettingsScreen::onReleased>(*this);
}

bool SettingsScreen::init(Allocator allocator, TextMeasurer measurer, FILE* log) noexcept {
  log_ = log;
  failed_ = false;
  ui_ = UiScreen::init(allocator, Rect::fromSize(0, 0, kCanvasWidth, kCanvasHeight));
  ui_.settings.wheel_step = 3.0 * kRowPitch;  // a notch of the wheel scrolls three rows
  ui_.settings.incremental_layout = true;     // advance() and the hooks mark what they write
  painter_ = UiPainter::init(allocator, measurer);

  // The looks: a style per kind of element.
  Style button =
      states(Look{.fill = palette::button}, palette::button_hover, palette::button_pressed, palette::button_hover);
  button[LookState::disabled].fill = palette::button_disabled;
  button[LookState::disabled].label.color = palette::label_disabled;
  const StyleId button_style = addStyle(button);
  const StyleId caption_style = addStyle(Style::of(Look{.label = caption(16, {0, 2, 0, 0})}));
  const StyleId row_styles[] = {addStyle(states(Look{.fill = palette::row_even, .label = caption(15, {12, 5, 0, 0})},
                                                palette::row_hover, palette::row_pressed, palette::row_hover)),
                                addStyle(states(Look{.fill = palette::row_odd, .label = caption(15, {12, 5, 0, 0})},
                                                palette::row_hover, palette::row_pressed, palette::row_hover))};

  SettingsElements& e = el_;
  const ElementId root = add(0, "root", Anchors::stretch(), {}, addStyle(Style::of(Look{.fill = palette::background})));
  // The panel's drop shadow darkens what lies under it.
  add(root, "panel shadow", Anchors::center(), Offsets{-274, -261, 286, 279},
      addStyle(Style::of(Look{.fill = {0.55f, 0.55f, 0.62f, 1}, .blend = BlendMode::multiply})));
  e.panel = add(root, "panel", Anchors::center(), Offsets::fromSize(560, 540),
                addStyle(Style::of(Look{.frame = {kPanelTexture, {0, 0}, {1, 1}, 12, 12, 12, 12, palette::panel}})));
  add(e.panel, "title", Anchors{0, 0, 1, 0}, Offsets{24, 14, -24, 50},
      addStyle(Style::of(Look{.label = caption(26, {0, 2, 0, 0})})), "Settings");
  add(e.panel, "separator", Anchors{0, 0, 1, 0}, Offsets{24, 55, -24, 57},
      addStyle(Style::of(Look{.fill = {0.32f, 0.35f, 0.42f, 1}})));
  // Turned and scaled about its own centre (see advance), with a larger additive copy behind it as
  // a glow; only the drawn corners move, not the layout boxes.
  e.glow = add(e.panel, "badge glow", Anchors{1, 0, 1, 0}, Offsets{-76, 14, -40, 50},
               addStyle(Style::of(
                   Look{.fill = {0.35f, 0.12f, 0.08f, 1}, .texture_id = kBadgeTexture, .blend = BlendMode::additive})));
  e.badge = add(e.panel, "badge", Anchors{1, 0, 1, 0}, Offsets{-76, 14, -40, 50},
                addStyle(Style::of(Look{.fill = palette::badge, .texture_id = kBadgeTexture})));
  const ElementId buttons = add(e.panel, "buttons", Anchors{0, 0, 1, 0}, Offsets{24, 72, -24, 112}, kNoStyle);
  e.apply = add(buttons, "apply", {}, {}, button_style, "Apply");
  e.reset = add(buttons, "reset", {}, {}, button_style, "Reset");
  e.locked = add(buttons, "locked", {}, {}, button_style, "Locked");
  e.volume_label = add(e.panel, "volume label", Anchors{0, 0, 1, 0}, Offsets{24, 126, -24, 150}, caption_style);
  e.track = add(e.panel, "volume track", Anchors{0, 0, 1, 0}, Offsets{24, 160, -24, 176},
                addStyle(states(Look{.fill = palette::track}, palette::track, palette::track, palette::track_focused)));
  e.fill = add(e.track, "volume fill", Anchors::stretch(), {}, addStyle(Style::of(Look{.fill = palette::fill})));
  // 16 x 28 with its dark edge, which sets it off from the fill and the track; centred on the
  // track's height, its centre at the value. The slider's state actions change its fill.
  e.handle = add(e.track, "volume handle", Anchors{0, 0, 0, 1}, Offsets{-8, -6, 8, 6},
                 addStyle(Style::of(Look{.fill = palette::handle, .outline = {palette::handle_edge, 1.0}})));
  add(e.panel, "list title", Anchors{0, 0, 1, 0}, Offsets{24, 194, -24, 218}, caption_style,
      "Recent saves (drag to scroll)");
  e.list =
      add(e.panel, "save list", Anchors::stretch(), Offsets{24, 224, -24, -80},
          addStyle(states(Look{.fill = palette::list}, palette::list, palette::list_pressed, palette::list_focused)));
  e.content = add(e.list, "save list content", Anchors{0, 0, 1, 0}, Offsets{0, 0, -14, 0}, kNoStyle);
  for (std::size_t i = 0; i < kRowCount; ++i) {
    std::snprintf(row_labels_[i].data(), row_labels_[i].size(), "Save slot %02u   Level %u", unsigned(i + 1),
                  unsigned(1 + (i * 7) % 12));
    e.rows[i] = add(e.content, "row", {}, {}, row_styles[i % 2], row_labels_[i].data());
    // Rows take the pointer (they show hover) but bind no widget: presses go to the list.
    if (UiElement* row = ui_.canvas().findElement(e.rows[i])) row->interactable = true;
  }
  // Down the list's right edge, beside the rows; the screen anchors the thumb over the bar's handle.
  e.bar = add(e.list, "save list scroll bar", Anchors{1, 0, 1, 1}, Offsets{-12, 4, -4, -4},
              addStyle(Style::of(Look{.fill = palette::scroll_track})));
  e.thumb = add(e.bar, "save list thumb", Anchors::stretch(), {}, addStyle(Style::of(Look{.fill = palette::thumb})));
  const StyleId toast_look = addStyle(Style::of(Look{.fill = palette::toast, .label = {.color = palette::toast_text}}));
  e.toast = add(e.panel, "toast", Anchors{0.5, 1, 0.5, 1}, Offsets{-130, -66, 130, -22}, toast_look, "Settings saved");
  // Reset asks first, in a modal dialog over the dimmed screen (hidden until it opens).
  e.confirm = add(root, "confirm backdrop", Anchors::stretch(), {},
                  addStyle(Style::of(Look{.fill = {0.03f, 0.04f, 0.08f, 0.62f}})));
  const ElementId dialog =
      add(e.confirm, "confirm dialog", Anchors::center(), Offsets::fromSize(360, 150),
          addStyle(Style::of(Look{.frame = {kPanelTexture, {0, 0}, {1, 1}, 12, 12, 12, 12, palette::panel}})));
  add(dialog, "confirm question", Anchors{0, 0, 1, 0}, Offsets{24, 22, -24, 60}, caption_style,
      "Reset the volume and the list?");
  const ElementId answers = add(dialog, "confirm answers", Anchors{0, 0, 1, 0}, Offsets{24, 86, -24, 126}, kNoStyle);
  e.confirm_yes = add(answers, "confirm yes", {}, {}, button_style, "Reset");
  e.confirm_no = add(answers, "confirm no", {}, {}, button_style, "Cancel");
  // Beside the title: a checkbox (its mark shown while checked) and a dropdown whose list opens as
  // a popup; and a tip for Reset, shown after the pointer rests on it.
  Style check = Style::of(Look{.fill = palette::track, .label = caption(15, {34, 5, 0, 0})});
  check[LookState::hover].fill = check[LookState::selected].fill = palette::row_hover;
  check[LookState::focused].outline = LookOutline{palette::focus, 2.0};
  e.subtitles = add(e.panel, "subtitles", {}, Offsets{172, 18, 296, 46}, addStyle(check), "Subtitles");
  add(e.subtitles, "subtitles box", {}, Offsets{8, 6, 24, 22}, addStyle(Style::of(Look{.fill = palette::list})));
  const ElementId mark =
      add(e.subtitles, "subtitles mark", {}, Offsets{11, 9, 21, 19}, addStyle(Style::of(Look{.fill = palette::fill})));
  e.quality = add(e.panel, "quality", {}, Offsets{308, 18, 470, 46}, button_style);
  e.quality_list = add(root, "quality list", {}, Offsets{0, 0, 162, 84}, kNoStyle);
  Style item = states(Look{.fill = palette::row_even, .label = caption(15, {12, 5, 0, 0})}, palette::row_hover,
                      palette::row_pressed, palette::row_hover);
  item[LookState::selected].fill = palette::button;
  const StyleId item_style = addStyle(item);
  const char* const qualities[] = {"Quality: Low", "Quality: Medium", "Quality: High"};
  for (std::size_t i = 0; i < e.qualities.size(); ++i)
    e.qualities[i] = add(e.quality_list, "quality item", {}, {}, item_style, qualities[i]);
  e.tip = add(root, "reset tip", {}, Offsets{0, 0, 300, 30}, toast_look, "Volume and list back to defaults");
  // The button rows, the list's rows and the quality list's items are placed by grids.
  failed_ = failed_ || !ui_.setStack(buttons, cells({140, 40}, 16)) || !ui_.setStack(answers, cells({140, 40}, 32)) ||
            !ui_.setStack(e.content, kListRows) || !ui_.setStack(e.quality_list, cells({0, 28}));
  // The player's name: the field makes its parts (the text, the selection, the caret, an input
  // method's underline) and wears the box's focused look, ring and all, while it has the focus.
  e.name = add(e.panel, "player name", Anchors{1, 0, 1, 0}, Offsets{-264, 118, -24, 150},
               addStyle(states(Look{.fill = palette::list}, palette::list_pressed, palette::list_pressed,
                               palette::list_focused)));
  const auto left = [](Color color) {
    return Style::of(Look{.label = {.font_size = 16, .color = color, .horizontal = HorizontalAlignment::left}});
  };
  const TextFieldStyles name_styles{.text = addStyle(left(palette::text)),
                                    .placeholder = addStyle(left(palette::label_disabled)),
                                    .selection = addStyle(Style::of(Look{.fill = palette::button})),
                                    .caret = addStyle(Style::of(Look{.fill = palette::text})),
                                    .composition = addStyle(Style::of(Look{.fill = palette::toast}))};
  if (failed_) return false;
  ui_.canvas().findElement(e.confirm)->visible = false;
  for (const ElementId id : {e.glow, e.badge}) {
    UiTransform2d& t = ui_.canvas().findElement(id)->transform;
    t.pivot = Pivot{0.5, 0.5};
    t.scale = id == e.badge ? Vec2{1.25, 1.25} : Vec2{1.25 * 1.35, 1.25 * 1.35};
  }

  Button* const apply = ui_.bindButton(e.apply, ActionCallback::to<&SettingsScreen::onApply>(*this)).value();
  Button* const reset = ui_.bindButton(e.reset, ActionCallback::to<&SettingsScreen::onReset>(*this)).value();
  Button* const locked = ui_.bindButton(e.locked).value();
  Button* const yes = ui_.bindButton(e.confirm_yes, ActionCallback::to<&SettingsScreen::onConfirmReset>(*this)).value();
  Button* const no = ui_.bindButton(e.confirm_no, ActionCallback::to<&SettingsScreen::onCancelReset>(*this)).value();
  Slider* const volume = ui_.bindSlider(e.track, Orientation::horizontal, e.fill, e.handle).value();
  ScrollBar* const bar = ui_.bindScrollBar(e.bar, Orientation::vertical, e.thumb).value();
  ScrollBox* const list = ui_.bindScrollBox(e.list, e.content, e.bar).value();
  Fader* const toast = ui_.bindFader(e.toast).value();
  if (!apply || !reset || !locked || !yes || !no || !volume || !bar || !list || !toast) return false;
  ui_.on_focus_changed = Hook<ElementId, ElementId>::to<&SettingsScreen::onFocusChanged>(*this);
  if (!subtitles_.bind(ui_, e.subtitles, ToggleHook::to<&SettingsScreen::onSubtitles>(*this), mark) ||
      !quality_.bind(ui_, e.quality, e.quality_list, e.qualities, DropdownHook::to<&SettingsScreen::onQuality>(*this),
                     2, &painter_) ||
      !reset_tip_.bind(ui_, e.reset, e.tip) || !ui_.attach(reset_tip_)) {
    return false;
  }
  name_ = TextField::init(allocator);
  name_.placeholder = "Player name";
  name_.look.padding = 8.0;
  name_.on_change = TextChangeHook::to<&SettingsScreen::onNameChanged>(*this);
  name_.on_submit = TextSubmitHook::to<&SettingsScreen::onNameSubmitted>(*this);
  if (!name_.bind(ui_, painter_, e.name, 24, name_styles) || !ui_.attach(name_)) return false;
  for (Button* b : {apply, reset, locked}) setHooks(&b->interactable);
  ui_.setEnabled(e.locked, false);  // refuses presses and is skipped by hit testing

  volume->value = 0.4f;
  volume->step_value = 0.05f;  // an arrow key moves it by 5%
  volume->on_value_changing = ValueChangeCallback::to<&SettingsScreen::onVolumeChanging>(*this);
  volume->on_value_changed = ValueChangeCallback::to<&SettingsScreen::onVolumeChanged>(*this);
  setHooks(&volume->interactable);
  volume->interactable.hover_state_actions.add(StateAction{ColorAction{e.handle, palette::handle_hover}});
  volume->interactable.pressed_state_actions.add(StateAction{ColorAction{e.handle, palette::handle_pressed}});

  list->is_horizontal_scrolling_enabled = false;
  list->momentum_duration = 0.6f;  // a flick coasts this long, slowing evenly to a stop
  list->on_scroll_offset_changing = ScrollOffsetCallback::to<&SettingsScreen::onListScrolling>(*this);
  list->on_scroll_offset_changed = ScrollOffsetCallback::to<&SettingsScreen::onListScrolled>(*this);
  setHooks(&list->interactable);

  // Fully shown for a second (the default delay) after the last activity, then faded out in half a second.
  bar->min_handle_pixel_size = 24.0f;
  bar->is_auto_fade_enabled = true;
  bar->auto_fade_speed = 2.0f;
  bar->initial_scroll_bar_alpha = 0.7f;
  bar->on_value_changing = ValueChangeCallback::to<&SettingsScreen::onBarDragging>(*this);
  bar->on_value_changed = ValueChangeCallback::to<&SettingsScreen::onBarChanged>(*this);
  setHooks(&bar->interactable);
  bar->interactable.hover_state_actions.add(StateAction{ColorAction{e.thumb, palette::thumb_hover}});
  bar->interactable.pressed_state_actions.add(StateAction{ColorAction{e.thumb, palette::thumb_pressed}});

  *toast = Fader{.fade_value = 0.0f, .fade_target = 0.0f};  // hidden until a click on Apply fades it in
  ui_.layout();
  return !failed_;
}

Rect SettingsScreen::rectOf(ElementId id) const noexcept {
  const UiElement* e = ui_.canvas().findElement(id);
  return e == nullptr ? Rect{} : e->computed_rect;
}

void SettingsScreen::setVolumeText(float value) noexcept {
  const long percent = std::lround(double(value) * 100.0);
  std::snprintf(volume_text_.data(), volume_text_.size(), "Volume  %ld%%", percent);
  if (!painter_.setText(el_.volume_label, volume_text_.data())) failed_ = true;
}

// ---- time ----

void SettingsScreen::advance(double dt) noexcept {
  clock_ += dt;
  Fader* toast = ui_.fader(el_.toast);
  if (toast_fading_ && !toast->is_fading) {
    logLine("toast         fade reached %.2f", double(toast->fade_value));
    if (toast->fade_value >= 1.0f) toast_hold_ = kToastHoldSeconds;
  }
  if (toast_hold_ > 0.0 && (toast_hold_ -= dt) <= 0.0) {
    logLine("toast         fades out");
    toast->fade(0.0f, kToastOutSpeed);
  }
  toast_fading_ = toast->is_fading;
  setVolumeText(ui_.slider(el_.track)->value);
  // A slow sway, driven only by the frame clock: the same frames give the same picture.
  for (const ElementId id : {el_.badge, el_.glow}) {
    ui_.canvas().findElement(id)->transform.rotation = 0.35 + 0.25 * std::sin(clock_ * 1.5);
    ui_.markChanged(id);
  }
}

// ---- hooks ----

void SettingsScreen::logLine(const char* format, ...) noexcept {
  if (log_ == nullptr) return;
  std::fprintf(log_, "[frame %4llu] ", static_cast<unsigned long long>(frame_));
  va_list args;
  va_start(args, format);
  std::vfprintf(log_, format, args);
  va_end(args);
  std::fputc('\n', log_);
}

void SettingsScreen::logElement(const char* format, ElementId id, Vec2 at) noexcept {
  const UiElement* e = ui_.canvas().findElement(id);
  const std::string_view name = e == nullptr ? std::string_view{} : e->name;
  logLine(format, int(name.size()), name.data(), at.x, at.y);
}

void SettingsScreen::onHoverStart(ElementId id, Vec2 at) { logElement("hover start   %.*s", id, at); }
void SettingsScreen::onHoverEnd(ElementId id, Vec2 at) { logElement("hover end     %.*s", id, at); }
void SettingsScreen::onPressed(ElementId id, Vec2 at) { logElement("pressed       %.*s at (%.0f, %.0f)", id, at); }
void SettingsScreen::onReleased(ElementId id, Vec2 at) { logElement("released      %.*s at (%.0f, %.0f)", id, at); }
void SettingsScreen::onApply(ElementId, Vec2) {
  logLine("clicked       apply: toast fades in");
  ui_.fader(el_.toast)->fadeIn(kToastInSpeed);
  toast_hold_ = 0.0;
}
void SettingsScreen::onReset(ElementId, Vec2) {
  logLine("clicked       reset: asks first");
  // Focus starts on Cancel, the safe answer; Escape or back also cancels.
  if (!ui_.openModal(el_.confirm, el_.confirm_no, OverlayHook::to<&SettingsScreen::onConfirmClosed>(*this))) {
    failed_ = true;
  }
}
void SettingsScreen::onCancelReset(ElementId, Vec2) { ui_.closeOverlay(el_.confirm); }
void SettingsScreen::onConfirmClosed(ElementId, OverlayClose why) {
  if (why != OverlayClose::by_host)
    logLine("confirm       closed by %s", why == OverlayClose::cancelled ? "cancel" : "a press outside");
}
void SettingsScreen::onSubtitles(ElementId, bool on) { logLine("subtitles     %s", on ? "on" : "off"); }
void SettingsScreen::onQuality(ElementId, std::size_t index) {
  logLine("quality       %.*s", int(painter_.textOf(el_.quality).size()), painter_.textOf(el_.quality).data());
  static_cast<void>(index);
}
void SettingsScreen::onNameChanged(ElementId, std::string_view value, bool cut) {
  logLine("name          \"%.*s\"%s", int(value.size()), value.data(), cut ? " (cut to 24 bytes)" : "");
}
void SettingsScreen::onNameSubmitted(ElementId, std::string_view value) {
  logLine("name          submitted \"%.*s\"", int(value.size()), value.data());
}
void SettingsScreen::onConfirmReset(ElementId, Vec2) {
  ui_.closeOverlay(el_.confirm);
  logLine("clicked       reset: volume and list back to defaults");
  ui_.slider(el_.track)->setValue(0.4f);
  ui_.markChanged(el_.track);
  ui_.scrollBox(el_.list)->setScrollOffset(Vec2::zero());
}
void SettingsScreen::onVolumeChanging(ElementId, float value) {
  logLine("volume        changing to %.2f", double(value));
}
void SettingsScreen::onVolumeChanged(ElementId, float value) { logLine("volume        committed %.2f", double(value)); }
void SettingsScreen::onListScrolling(ElementId, Vec2 offset) {
  logLine("list          scrolling, offset y %.1f", offset.y);
}
void SettingsScreen::onListScrolled(ElementId, Vec2 offset) {
  logLine("list          offset changed to y %.1f", offset.y);
}
void SettingsScreen::onBarDragging(ElementId, float value) {
  logLine("scroll bar    dragging, value %.3f", double(value));
}
void SettingsScreen::onFocusChanged(ElementId, ElementId to) { logElement("focus         %.*s", to, {}); }
void SettingsScreen::onBarChanged(ElementId, float value) {
  logLine("scroll bar    committed value %.3f", double(value));
}

}  // namespace showcase
