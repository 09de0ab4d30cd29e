// pause_menu: a game's pause menu on tarn_ui's screen and painter: a title, Resume / Options /
// Quit centred on screen, a volume slider, and 30 save slots in a list with a scroll bar that
// coasts after a flick and comes to rest on a row. Copy freely.
//
// Laid out in kDesign's pixels and scaled to fit the device, an element's name is its label. After init the host lays
// the screen out once; then, each frame, it routes the events to `screen`, updates and lays it out, and paints it with
// `painter` (host.cpp), both redoing only what changed.
#pragma once

#include <array>
#include <cstdio>

#include <tarn_ui.hpp>

namespace pause_menu {

using namespace tarn_ui;
using enum HorizontalAlignment;
using enum ItemSizing;

inline constexpr Rect kDesign = Rect::fromSize(0, 0, 1920, 1080);
inline constexpr std::size_t kSlots = 30;
inline constexpr double kRowPitch = 52.0;  // a row, 48 pixels, and the gap under it

// A style: the fill, the label (none at size 0), and the fills of hover and pressed (or the fill).
constexpr Style style(Color fill, double font = 0, HorizontalAlignment h = center, Color hover = {}, Color down = {}) {
  Style s = Style::of({.fill = fill, .label = {.font_size = font, .horizontal = h, .padding = {20, 0, 20, 0}}});
  if (hover.a > 0) s[LookState::hover].fill = s[LookState::focused].fill = hover, s[LookState::pressed].fill = down;
  s[LookState::focused].outline = LookOutline{{1.0f, 0.78f, 0.30f, 1}, 4};  // keys and the gamepad show where focus is
  return s;
}
enum StyleName { kBackdrop, kPanel, kTitle, kButton, kCaption, kTrack, kFill, kHandle, kList, kRow, kThumb, kNone };
inline constexpr Style kStyles[kNone] = {
    style({0.05f, 0.06f, 0.09f, 1}),                                                                  // backdrop
    style({0.14f, 0.16f, 0.21f, 1}),                                                                  // panel
    style({}, 56),                                                                                    // title
    style({0.25f, 0.42f, 0.75f, 1}, 30, center, {0.36f, 0.56f, 0.94f, 1}, {0.15f, 0.27f, 0.52f, 1}),  // button
    style({}, 24, left),                                                                              // caption
    style({0.08f, 0.09f, 0.12f, 1}, 0, center, {0.13f, 0.14f, 0.19f, 1}, {0.13f, 0.14f, 0.19f, 1}),   // track
    style({0.30f, 0.76f, 0.55f, 1}),                                                                  // fill
    style({0.90f, 0.91f, 0.93f, 1}),                                                                  // handle
    style({0.09f, 0.10f, 0.14f, 1}),                                                                  // list
    style({0.22f, 0.24f, 0.30f, 1}, 22, left, {0.30f, 0.33f, 0.41f, 1}, {0.17f, 0.19f, 0.24f, 1}),    // row
    style({0.55f, 0.58f, 0.66f, 1}),                                                                  // thumb
};

// The panel and the list's rows: columns of centred items, each after its margins, as high as their items.
constexpr StackLayout kColumn{.direction = StackDirection::column, .align = StackAlign::center, .fit_height = true};

struct PauseMenu {
  UiScreen screen;
  UiPainter painter;
  ElementId resume = 0, options = 0, quit = 0, track = 0, handle = 0, saves = 0, bar = 0, thumb = 0;
  std::array<ElementId, kSlots> slots{};
  std::array<std::array<char, 32>, kSlots> slot_names{};
  std::FILE* log = stdout;  // every hook call prints a line here

  // The hooks hold this object's address: it must stay where it is. False when memory ran out.
  bool init(Allocator allocator, TextMeasurer measurer) noexcept {
    screen = UiScreen::init(allocator, kDesign);
    painter = UiPainter::init(allocator, measurer);
    bool ok = true;
    const auto need = [&](const auto& result) -> const auto& { return ok &= result.has_value(), result; };
    std::array<StyleId, kNone> styles{};
    for (std::size_t i = 0; i < styles.size(); ++i) styles[i] = *need(painter.addStyle(kStyles[i]));
    const ActionCallback click = ActionCallback::to<&PauseMenu::onClick>(*this);
    // A child of `in`: in a stack, wh in size after its margin m; elsewhere placed by a and o. Buttons and rows click.
    const auto add = [&](ElementId in, auto name, StyleName s, Vec2 wh, Insets m, Anchors a = {}, Offsets o = {}) {
      const ElementId id = *need(screen.canvas().createChild(in, name));
      if (UiElement* e = screen.canvas().findElement(id)) e->transform = UiTransform2d::init(a, o);
      if (s != kNone) need(painter.setStyle(id, styles[s]));
      need(painter.setText(id, name));
      if (s == kButton || s == kRow) need(screen.bindButton(id, click));
      return need(screen.setStackItem(id, {.width = fixed, .height = fixed, .size = wh, .margin = m})), id;
    };
    const auto stack = [&](ElementId id, const StackLayout& layout) { return need(screen.setStack(id, layout)), id; };
    const ElementId root = add(0, "backdrop", kBackdrop, {}, {}, Anchors::stretch());
    const ElementId panel = add(root, "panel", kPanel, {}, {}, Anchors::center(), Offsets::fromSize(720, 940));
    add(stack(panel, kColumn), "Paused", kTitle, {600, 70}, {0, 30});
    resume = add(panel, "Resume", kButton, {400, 70}, {0, 30});
    options = add(panel, "Options", kButton, {400, 70}, {0, 20});
    quit = add(panel, "Quit", kButton, {400, 70}, {0, 20});
    add(panel, "Volume", kCaption, {520, 40}, {0, 25});
    track = add(panel, "volume", kTrack, {480, 24}, {0, 10});
    const ElementId fill = add(track, "volume fill", kFill, {}, {}, Anchors::stretch());
    handle = add(track, "volume handle", kHandle, {}, {}, Anchors{0, 0, 0, 1}, Offsets{-12, -10, 12, 10});
    add(panel, "Load game", kCaption, {600, 40}, {0, 36});
    // The list centred and its bar 12 pixels to its right, in a row (the list's left margin balances the bar), 58
    // pixels above the panel's bottom edge.
    const ElementId beside = stack(add(panel, "list and bar", kNone, {616, 6 * kRowPitch}, {0, 15, 0, 58}), {});
    saves = add(beside, "saves", kList, {560, 6 * kRowPitch}, {28, 0});
    const ElementId rows = stack(add(saves, "save rows", kNone, {}, {}, Anchors{0, 0, 1, 0}), kColumn);
    for (std::size_t i = 0; i < kSlots; ++i) {
      std::snprintf(slot_names[i].data(), slot_names[i].size(), "Slot %02zu   Chapter %zu", i + 1, i / 3 + 1);
      slots[i] = add(rows, slot_names[i].data(), kRow, {560, 48}, {0, 0, 0, kRowPitch - 48});
    }
    bar = add(beside, "save bar", kTrack, {16, 6 * kRowPitch}, {12, 0});
    thumb = add(bar, "save thumb", kThumb, {}, {}, Anchors{}, Offsets{2, 0, -2, 0});

    Slider* volume = *need(screen.bindSlider(track, Orientation::horizontal, fill, handle));
    need(screen.bindScrollBar(bar, Orientation::vertical, thumb));
    ScrollBox* list = *need(screen.bindScrollBox(saves, rows, bar));
    if (!ok) return false;
    screen.canvas().findElement(root)->transform.scale_to_device = ScaleToDeviceMode::uniform_scale_to_fit;
    volume->value = 0.6f;
    volume->on_value_changed = ValueChangeCallback::to<&PauseMenu::onVolume>(*this);
    list->is_horizontal_scrolling_enabled = false;
    list->momentum_duration = 0.6f;    // a flick coasts this long, slowing evenly,
    list->snap_mode = SnapMode::grid;  // and comes to rest with a row at the top
    list->snap_grid = Vec2{1.0, kRowPitch};
    list->on_scroll_offset_changed = ScrollOffsetCallback::to<&PauseMenu::onRest>(*this);
    for (const ElementId e : {saves, bar}) need(screen.setFocusable(e, false));  // the d-pad goes from row to row
    // Coasting to a focused row, which also snaps; layout and paint redo only what changed (nothing
    // here writes an element or a widget after the first layout, so nothing needs markChanged).
    screen.settings.animate_scroll_into_view = screen.settings.incremental_layout = true;
    return true;
  }

  void onClick(ElementId e, Vec2) noexcept {
    std::fprintf(log, "click  %s\n", screen.canvas().findElement(e)->name.data());
  }
  void onVolume(ElementId, float value) noexcept { std::fprintf(log, "volume %.2f\n", double(value)); }
  void onRest(ElementId, Vec2 at) noexcept { std::fprintf(log, "saves  slot %.0f on top\n", 1 - at.y / kRowPitch); }
};

}  // namespace pause_menu
