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

#include <tarn_ui.hpp>

namespace inventory {

using namespace tarn_ui;
using enum HorizontalAlignment;

inline constexpr Rect kDesign = Rect::fromSize(0, 0, 1280, 720);
inline constexpr std::uint32_t kAtlas = 1;  // the icons' texture: one cell per kind of item, in a row
inline constexpr std::size_t kSlots = 24, kKinds = 8;
inline constexpr const char* kLevels[] = {"Low", "Medium", "High"};
struct Item {
  const char* name;
  const char* text;
};
inline constexpr Item kItems[kKinds] = {
    {"Iron sword", "A plain blade, balanced and sharp. Deals 12 damage and never needs repairs."},
    {"Healing draught", "Restores 40 health over five seconds. Tastes of moss and copper."},
    {"Oak shield", "Blocks arrows and most blades. Heavy; slows sprinting by a tenth."},
    {"Ember gem", "Warm to the touch. Socket it into a weapon to add fire damage."},
    {"Traveller's map", "Shows the roads between towns, and one cave nobody else marks."},
    {"Lockpick set", "Opens simple locks. Each failed attempt breaks one of the picks."},
    {"Hunting bow", "Fires arrows to 60 metres. Draw longer for a stronger shot."},
    {"Bread loaf", "Fills a quarter of hunger. Goes stale after three days outside a pack."},
};

// A style: the fill, the label (none at size 0), the fills of hover and of selected (or the fill).
constexpr Style style(Color fill, double font = 0, Color hover = {}, Color chosen = {},
                      HorizontalAlignment h = center) {
  Style s = Style::of({.fill = fill, .label = {.font_size = font, .horizontal = h, .wrap = h == left}});
  s[LookState::normal].label.padding = s[LookState::hover].label.padding = Offsets{12, 6, 12, 6};
  if (hover.a > 0) s[LookState::hover].fill = s[LookState::pressed].fill = hover;
  if (chosen.a > 0) s[LookState::selected].fill = chosen;
  s[LookState::focused] = s[hover.a > 0 ? LookState::hover : LookState::normal];
  s[LookState::focused].outline = LookOutline{{1.0f, 0.78f, 0.30f, 1}, 3};  // keys and the gamepad show where focus is
  for (Look& l : s.looks) l.label.padding = Offsets{12, 6, 12, 6};
  return s;
}
inline constexpr Color kBlue{0.25f, 0.42f, 0.75f, 1}, kLight{0.36f, 0.56f, 0.94f, 1}, kDark{0.10f, 0.11f, 0.15f, 1};
enum StyleName : std::size_t {
  kBackdrop,
  kPanel,
  kTab,
  kSlot,
  kPane,
  kTitle,
  kBody,
  kButton,
  kField,
  kTip,
  kDim,
  kIcon
};
inline constexpr std::size_t kNone = ~std::size_t{0};  // laid out, not painted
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
  UiScreen screen;
  UiPainter painter;
  TabView tabs;
  RadioGroup slots;
  std::array<Tooltip, kSlots> tips;
  Toggle fullscreen;
  Dropdown quality;
  TextField name;
  ElementId grid = 0, details_name = 0, details_text = 0, apply = 0, confirm = 0, yes = 0, no = 0;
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
    for (std::size_t k = 0; k < kKinds; ++k) {
      const Vec2 uv0{double(k) / kKinds, 0}, uv1{double(k + 1) / kKinds, 1};
      styles[kIcon + k] = *need(
          painter.addStyle(Style::of({.fill = Color::white(), .texture_id = kAtlas, .uv_min = uv0, .uv_max = uv1})));
    }
    // A child laid out by its parent's stack: fixed at `size` where it is not 0, else fitting its content.
    const auto add = [&](ElementId parent, std::string_view text, std::size_t s, Vec2 size = {}, double grow = 0) {
      const UiTransform2d at = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
      const ElementId id =
          *need(painter.createChild(screen, parent, text, at, s < styles.size() ? styles[s] : kNoStyle, text));
      const auto sizing = [](double v) { return v > 0 ? ItemSizing::fixed : ItemSizing::fit; };
      need(screen.setStackItem(id, {.width = sizing(size.x), .height = sizing(size.y), .size = size, .grow = grow}));
      return id;
    };
    const auto stack = [&](ElementId id, const StackLayout& layout) { return need(screen.setStack(id, layout)), id; };
    using enum StackDirection;
    const ElementId root = add(0, "", kBackdrop);
    screen.canvas().findElement(root)->transform.scale_to_device = ScaleToDeviceMode::uniform_scale_to_fit;
    const ElementId panel = stack(add(root, "", kPanel), {.direction = column, .gap = 16, .padding = Insets::all(24)});
    screen.canvas().findElement(panel)->transform =
        UiTransform2d::init(Anchors::center(), Offsets::fromSize(1180, 640));
    const ElementId bar = stack(add(panel, "", kNone), {.gap = 8});
    const std::array<ElementId, 2> tab_ids{add(bar, "Inventory", kTab, {200, 52}),
                                           add(bar, "Options", kTab, {200, 52})};
    const ElementId pages = stack(add(panel, "", kNone, {0, 0}, 1), {});
    const ElementId items = stack(add(pages, "", kNone, {}, 1), {.gap = 24});
    const ElementId options =
        stack(add(pages, "", kNone, {}, 1), {.direction = column, .align = StackAlign::start, .gap = 18});

    grid = stack(add(items, "", kNone),
                 {.flow = StackFlow::grid, .gap = 12, .line_gap = 12, .columns = 6, .cell_size = {100, 100}});
    for (std::size_t i = 0; i < kSlots; ++i) {
      const Item& item = kItems[i % kKinds];
      slot_ids[i] = stack(add(grid, "", kSlot, {100, 100}), {.padding = Insets::all(14)});
      add(slot_ids[i], "", kIcon + i % kKinds, {}, 1);
      const ElementId tip =
          stack(add(root, "", kTip), {.padding = Insets::all(2), .fit_width = true, .fit_height = true});
      const ElementId card = stack(add(tip, "", kPanel), {.direction = column, .gap = 4, .padding = Insets::all(12)});
      add(card, item.name, kTitle);
      add(card, item.text, kBody, {340, 0});
      need(tips[i].bind(screen, slot_ids[i], tip)), need(screen.attach(tips[i]));
    }
    const ElementId pane =
        stack(add(items, "", kPane, {}, 1), {.direction = column, .gap = 12, .padding = Insets::all(20)});
    details_name = add(pane, kItems[0].name, kTitle);
    details_text = add(pane, kItems[0].text, kBody, {380, 0});
    need(slots.bind(screen, slot_ids, RadioHook::to<&InventoryScreen::onSlot>(*this), 0));

    const ElementId check = stack(add(options, "Fullscreen", kButton, {320, 52}), {.padding = Insets::all(14)});
    const ElementId mark = add(check, "", kTip, {24, 0});
    need(fullscreen.bind(screen, check, ToggleHook::to<&InventoryScreen::onFullscreen>(*this), mark));
    add(options, "Quality", kBody);
    const ElementId quality_button = add(options, "Medium", kButton, {320, 52});
    const ElementId list =
        stack(add(root, "", kPanel),
              {.direction = column, .gap = 4, .padding = Insets::all(4), .fit_width = true, .fit_height = true});
    std::array<ElementId, 3> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = add(list, kLevels[i], kButton, {312, 48});
    need(quality.bind(screen, quality_button, list, levels, DropdownHook::to<&InventoryScreen::onQuality>(*this), 1,
                      &painter));
    add(options, "Player name", kBody);
    need(name.bind(screen, add(options, "", kField, {420, 48}), 24)), need(screen.attach(name));
    name.placeholder = "Type a name";
    name.on_submit = TextSubmitHook::to<&InventoryScreen::onName>(*this);
    apply = add(options, "Apply", kButton, {200, 52});
    need(screen.bindButton(apply, ActionCallback::to<&InventoryScreen::onApply>(*this)));

    confirm =
        stack(add(0, "", kDim), {.direction = column, .align = StackAlign::center, .justify = StackJustify::center});
    const ElementId dialog =
        stack(add(confirm, "", kPanel, {460, 0}),
              {.direction = column, .align = StackAlign::center, .gap = 24, .padding = Insets::all(28)});
    add(dialog, "Apply these settings?", kTitle);
    const ElementId answers = stack(add(dialog, "", kNone), {.gap = 16});
    yes = add(answers, "Yes", kButton, {150, 52});
    no = add(answers, "No", kButton, {150, 52});
    for (const ElementId b : {yes, no})
      need(screen.bindButton(b, ActionCallback::to<&InventoryScreen::onAnswer>(*this)));
    screen.canvas().findElement(confirm)->visible = false;  // shown while open
    need(tabs.bind(screen, tab_ids, std::array<ElementId, 2>{items, options},
                   TabHook::to<&InventoryScreen::onTab>(*this))),
        need(screen.attach(tabs));
    screen.settings.incremental_layout = true;
    return ok;
  }

  void onTab(ElementId, std::size_t index) noexcept {
    std::fprintf(log, "tab      %s\n", index == 0 ? "Inventory" : "Options");
  }
  void onSlot(ElementId, std::size_t i) noexcept {
    static_cast<void>(painter.setText(details_name, kItems[i % kKinds].name) &&
                      painter.setText(details_text, kItems[i % kKinds].text));
    std::fprintf(log, "slot     %zu: %s\n", i + 1, kItems[i % kKinds].name);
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
