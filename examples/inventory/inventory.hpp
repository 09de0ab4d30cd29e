// inventory: a game's inventory and options screen on tarn_ui. Two tabs: a 6 x 4 grid of item
// slots (icons from a texture atlas, a tip on hover and on focus, the chosen slot's details beside
// the grid) and the options (a Fullscreen toggle, a Quality dropdown, a Player name field and an
// Apply button that asks first in a modal dialog). Stacks place everything. Copy freely.
//
// Laid out in kDesign's units and scaled to fit the device. Each frame the host routes the events
// to `screen` (the attached controls see them first), updates and lays it out, and paints it.
#pragma once

#include <array>
#include <cstdio>
#include <utility>

#include <tarn_ui.hpp>

namespace inventory {

using namespace tarn_ui;
using enum HorizontalAlignment;

inline constexpr Rect kDesign = Rect::fromSize(0, 0, 1280, 720);
inline constexpr std::uint32_t kAtlas = 1;  // the icons' texture: one cell per kind of item, in a row
inline constexpr std::size_t kSlots = 24, kKinds = 8;
inline constexpr const char* kLevels[] = {"Low", "Medium", "High"};
inline constexpr std::pair<const char*, const char*> kItems[kKinds] = {
    {"Iron sword", "A plain blade, balanced and sharp. Deals 12 damage, never needs repairs."},
    {"Healing draught", "Restores 40 health over five seconds. Tastes of moss and copper."},
    {"Oak shield", "Blocks arrows and most blades. Heavy; slows sprinting by a tenth."},
    {"Ember gem", "Warm to the touch. Socket it into a weapon to add fire damage."},
    {"Traveller's map", "Shows the roads between towns, and one cave nobody else marks."},
    {"Lockpick set", "Opens simple locks. Each failed attempt breaks one of the picks."},
    {"Hunting bow", "Fires arrows to 60 metres. Draw longer for a stronger shot."},
    {"Bread loaf", "Fills a quarter of hunger. Goes stale after three days outside a pack."},
};

// A style: the fill, the label (none at size 0; wrapped when left-aligned), the fills of hover and of selected (on).
constexpr Style style(Color fill, double font = 0, Color hover = {}, Color on = {}, HorizontalAlignment h = center) {
  const LookLabel label{.font_size = font, .horizontal = h, .wrap = h == left, .padding = {12, 6, 12, 6}};
  Style s = Style::of({.fill = fill, .label = label});
  if (hover.a > 0) s[LookState::hover].fill = s[LookState::pressed].fill = s[LookState::focused].fill = hover;
  if (on.a > 0) s[LookState::selected].fill = on;
  s[LookState::focused].outline = LookOutline{{1.0f, 0.78f, 0.30f, 1}, 3};  // keys and the gamepad show where focus is
  return s;
}
inline constexpr Color kBlue{0.25f, 0.42f, 0.75f, 1}, kLight{0.36f, 0.56f, 0.94f, 1}, kDark{0.10f, 0.11f, 0.15f, 1};
enum StyleName { kBackdrop, kPanel, kTab, kSlot, kPane, kTitle, kBody, kButton, kField, kTip, kDim, kIcon, kNone = 99 };
inline constexpr Style kStyles[kIcon] = {
    style({0.05f, 0.06f, 0.09f, 1}),                                       // backdrop
    style({0.14f, 0.16f, 0.21f, 1}),                                       // panel
    style({0.20f, 0.22f, 0.28f, 1}, 26, {0.28f, 0.31f, 0.39f, 1}, kBlue),  // tab
    style(kDark, 0, {0.22f, 0.24f, 0.31f, 1}, {0.30f, 0.45f, 0.70f, 1}),   // slot
    style(kDark),                                                          // pane
    style({}, 30, {}, {}, left),                                           // title
    style({}, 20, {}, {}, left),                                           // body
    style(kBlue, 24, kLight, kLight),                                      // button, checked toggle, chosen item
    style({0.06f, 0.07f, 0.10f, 1}, 22, {}, {}, left),                     // field
    style({0.95f, 0.78f, 0.30f, 1}),                                       // tip's border, the check mark
    style({0, 0, 0, 0.6f}),                                                // dim
};

struct InventoryScreen {
  using S = InventoryScreen;
  UiScreen screen;
  UiPainter painter;
  TabView tabs;
  RadioGroup slots;
  std::array<Tooltip, kSlots> tips;
  Toggle fullscreen;
  Dropdown quality;
  TextField name;
  ElementId details_name = 0, details_text = 0, apply = 0, confirm = 0, yes = 0, no = 0;
  std::array<ElementId, kSlots> slot_ids{};
  std::FILE* log = stdout;  // every hook call prints a line here

  // The hooks hold this object's address: it must stay where it is. False when memory ran out.
  bool init(Allocator allocator, TextMeasurer measurer) noexcept {
    screen = UiScreen::init(allocator, kDesign);
    painter = UiPainter::init(allocator, measurer);
    screen.setContentMeasurer(painter.contentMeasurer());
    bool ok = true;
    const auto need = [&](const auto& result) -> const auto& { return ok &= bool(result), result; };
    std::array<StyleId, kIcon + kKinds> styles{};
    for (std::size_t i = 0; i < kIcon; ++i) styles[i] = *need(painter.addStyle(kStyles[i]));
    for (double k = 0; k < kKinds; ++k) {  // one icon of the atlas each
      const Look icon{
          .fill = {1, 1, 1, 1}, .texture_id = kAtlas, .uv_min = {k / kKinds, 0}, .uv_max = {k / kKinds + 0.125, 1}};
      styles[kIcon + std::size_t(k)] = *need(painter.addStyle(Style::of(icon)));
    }
    // A child laid out by its parent's stack: fixed at `size` where it is not 0, else fitting its content.
    const auto add = [&](ElementId parent, std::string_view text, std::size_t s, Vec2 size = {}, double grow = 0) {
      const UiTransform2d at = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
      const ElementId id = *need(painter.createChild(screen, parent, text, at, s < kNone ? styles[s] : kNoStyle, text));
      const auto sizing = [](double v) { return v > 0 ? ItemSizing::fixed : ItemSizing::fit; };
      need(screen.setStackItem(id, {.width = sizing(size.x), .height = sizing(size.y), .size = size, .grow = grow}));
      return id;
    };
    const auto stack = [&](ElementId id, const StackLayout& layout) { return need(screen.setStack(id, layout)), id; };
    using enum StackDirection;
    const ElementId root = add(0, "", kBackdrop);
    screen.canvas().findElement(root)->transform.scale_to_device = ScaleToDeviceMode::uniform_scale_to_fit;
    const ElementId panel = stack(add(root, "", kPanel), {.direction = column, .gap = 16, .padding = Insets::all(24)});
    screen.canvas().findElement(panel)->transform = UiTransform2d::init(Anchors::center(), {-590, -320, 590, 320});
    const ElementId bar = stack(add(panel, "", kNone), {.gap = 8});
    const ElementId tab_ids[] = {add(bar, "Inventory", kTab, {200, 52}), add(bar, "Options", kTab, {200, 52})};
    const ElementId pages = stack(add(panel, "", kNone, {0, 0}, 1), {});
    const ElementId items = stack(add(pages, "", kNone, {}, 1), {.gap = 24});
    const ElementId opts =
        stack(add(pages, "", kNone, {}, 1), {.direction = column, .align = StackAlign::start, .gap = 8});

    const StackLayout grid{.flow = StackFlow::grid, .gap = 12, .line_gap = 12, .columns = 6, .cell_size = {100, 100}};
    const ElementId slot_grid = stack(add(items, "", kNone), grid);
    for (std::size_t i = 0; i < kSlots; ++i) {
      const auto& [item_name, item_text] = kItems[i % kKinds];
      slot_ids[i] = stack(add(slot_grid, "", kSlot, {100, 100}), {.padding = Insets::all(14)});
      add(slot_ids[i], "", kIcon + i % kKinds, {}, 1);
      const ElementId tip =
          stack(add(root, "", kTip), {.padding = {2, 2, 2, 2}, .fit_width = true, .fit_height = true});
      const ElementId card = stack(add(tip, "", kPanel), {.direction = column, .padding = {12, 12, 12, 12}});
      add(card, item_name, kTitle), add(card, item_text, kBody, {440, 0});
      need(tips[i].bind(screen, slot_ids[i], tip)), need(screen.attach(tips[i]));
    }
    const ElementId pane = stack(add(items, "", kPane, {}, 1), {.direction = column, .padding = Insets::all(20)});
    details_name = add(pane, kItems[0].first, kTitle);
    details_text = add(pane, kItems[0].second, kBody, {380, 0});
    need(slots.bind(screen, slot_ids, RadioHook::to<&S::onSlot>(*this), 0));

    const ElementId check = stack(add(opts, "Fullscreen", kButton, {320, 52}), {.padding = Insets::all(14)});
    need(fullscreen.bind(screen, check, ToggleHook::to<&S::onFullscreen>(*this), add(check, "", kTip, {24, 0})));
    add(opts, "Quality", kBody);
    const ElementId quality_button = add(opts, "Medium", kButton, {320, 52});
    const ElementId list = stack(add(root, "", kPanel), {.direction = column, .fit_width = true, .fit_height = true});
    std::array<ElementId, 3> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = add(list, kLevels[i], kButton, {320, 48});
    need(quality.bind(screen, quality_button, list, levels, DropdownHook::to<&S::onQuality>(*this), 1, &painter));
    add(opts, "Player name", kBody);
    need(name.bind(screen, painter, add(opts, "", kField, {420, 48}), 24)), need(screen.attach(name));
    name.placeholder = "Type a name", name.look.padding = 12;
    name.on_submit = TextSubmitHook::to<&S::onName>(*this);
    apply = add(opts, "Apply", kButton, {200, 52});
    need(screen.bindButton(apply, ActionCallback::to<&S::onApply>(*this)));

    const StackLayout mid{.direction = column, .align = StackAlign::center, .justify = StackJustify::center, .gap = 24};
    confirm = stack(add(0, "", kDim), mid);
    const ElementId dialog = stack(add(confirm, "", kPanel, {460, 220}), mid);
    add(dialog, "Apply these settings?", kTitle);
    const ElementId answers = stack(add(dialog, "", kNone), {.gap = 16});
    yes = add(answers, "Yes", kButton, {150, 52}), no = add(answers, "No", kButton, {150, 52});
    for (const ElementId b : {yes, no}) need(screen.bindButton(b, ActionCallback::to<&S::onAnswer>(*this)));
    screen.canvas().findElement(confirm)->visible = false;  // shown while open
    need(tabs.bind(screen, tab_ids, std::array{items, opts}, TabHook::to<&S::onTab>(*this))), need(screen.attach(tabs));
    screen.settings.incremental_layout = true;
    return ok;
  }

  void onTab(ElementId, std::size_t i) noexcept { std::fprintf(log, "tab      %s\n", i ? "Options" : "Inventory"); }
  void onSlot(ElementId, std::size_t i) noexcept {
    const auto& [item_name, item_text] = kItems[i % kKinds];
    static_cast<void>(painter.setText(details_name, item_name) && painter.setText(details_text, item_text));
    std::fprintf(log, "slot     %zu: %s\n", i + 1, item_name);
  }
  void onFullscreen(ElementId, bool on) noexcept { std::fprintf(log, "fullscreen %s\n", on ? "on" : "off"); }
  void onQuality(ElementId, std::size_t i) noexcept { std::fprintf(log, "quality  %s\n", kLevels[i]); }
  void onName(ElementId, std::string_view text) noexcept {
    std::fprintf(log, "name     %.*s\n", int(text.size()), text.data());
  }
  void onApply(ElementId, Vec2) noexcept { static_cast<void>(screen.openModal(confirm, no)); }
  void onAnswer(ElementId e, Vec2) noexcept {
    std::fprintf(log, "apply    %s\n", e == yes ? "confirmed" : "cancelled");
    screen.closeOverlay(confirm);
  }
};

}  // namespace inventory
