// Layers, overlays and the input rules under them: what is painted on top takes the pointer, a
// hidden or disabled ancestor takes a subtree out of input, modal dialogs block what lies below,
// popups close on a press outside, and cancel goes to the topmost.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::CountingResource;

// The library's button numbers for the left and middle mouse buttons, passed as the button
// argument of down and up.
constexpr std::uint32_t kLeft = 1;
constexpr std::uint32_t kMiddle = 2;

// The library's own builders, in the (x, y) form these tables read best in.
InputEvent move(double x, double y) { return InputEvent::mouseMove({x, y}); }
InputEvent down(double x, double y, std::uint32_t button = kLeft) { return InputEvent::mouseDown({x, y}, button); }
InputEvent up(double x, double y, std::uint32_t button = kLeft) { return InputEvent::mouseUp({x, y}, button); }
InputEvent wheel(double x, double y, double delta) { return InputEvent::scroll({x, y}, delta); }
// Only InputEventType::touch gives a touch-down; every other type, touch_up included, gives a
// touch-up. Both use touch id 0, so a down and an up from here pair up as one finger.
InputEvent touchAt(InputEventType type, double x, double y) {
  return type == InputEventType::touch ? InputEvent::touchDown(0, {x, y}) : InputEvent::touchUp(0, {x, y});
}
InputEvent key(Key k, bool pressed = true) { return pressed ? InputEvent::keyDown(k) : InputEvent::keyUp(k); }

// Records each callback in arrival order. Tests compare whole vectors, so both the order and any
// repeated entries count.
struct Log {
  std::vector<ElementId> clicks;
  std::vector<std::pair<ElementId, OverlayClose>> closed;
  int cancels = 0;
  void onClick(ElementId id, Vec2) { clicks.push_back(id); }
  void onClose(ElementId root, OverlayClose why) { closed.emplace_back(root, why); }
  void onCancel(ElementId) { ++cancels; }
};

// A 400 x 300 screen: a panel holding two buttons and a list of 10 rows of 20 pixels (rows are
// buttons); beside it a third button; and a dialog (a full-screen backdrop with a box holding
// Yes and No) and a popup menu of two items, both hidden until opened.
struct Scene {
  // The resource feeds every allocation of the screen, which lets the allocation test count them.
  // incremental picks between full and tracked layout, so each input rule can be checked under
  // both.
  explicit Scene(std::pmr::memory_resource* resource = std::pmr::new_delete_resource(), bool incremental = false)
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 400, 300))) {
    // Set before any element is created, so the scene is built and laid out under the chosen mode
    // from the start.
    screen.settings.incremental_layout = incremental;
    UiCanvas& c = screen.canvas();
    root = *c.createElement("root");
    // The root stretches over the whole 400 x 300 screen, so screen and root coordinates agree.
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    panel = place(root, "panel", 0, 0, 250, 300);
    a = place(panel, "a", 10, 10, 100, 30);
    b = place(panel, "b", 120, 10, 100, 30);
    // The list view spans x 10 to 210 and y 100 to 200. Its content spans y 100 to 300, twice the
    // view's height, so the scroll box has 100 pixels to scroll.
    view = place(panel, "list", 10, 100, 200, 100);
    content = place(view, "content", 10, 100, 200, 200);
    // Row i spans y 100 + 20 * i to 120 + 20 * i. For example, row 1 covers 120 to 140, and rows 0
    // to 4 are the ones inside the view before any scrolling.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = place(content, "row", 10, 100 + 20.0 * double(i), 200, 20);
    outside = place(root, "outside", 280, 10, 100, 30);
    // The backdrop covers the whole screen. While the dialog is open it sits over every point,
    // which is how a press anywhere below is expected to be taken.
    dialog = place(root, "backdrop", 0, 0, 400, 300);
    box = place(dialog, "box", 100, 100, 200, 100);
    yes = place(box, "yes", 110, 150, 80, 30);
    no = place(box, "no", 210, 150, 80, 30);
    // The menu spans y 40 to 100. Its items span y 40 to 65 and 70 to 95, leaving a gap from 65 to
    // 70 that is inside the menu but on no item.
    menu_root = place(root, "menu", 120, 40, 100, 60);
    item0 = place(menu_root, "item0", 120, 40, 100, 25);
    item1 = place(menu_root, "item1", 120, 70, 100, 25);
    c.findElement(dialog)->visible = false;
    c.findElement(menu_root)->visible = false;
    // One callback is shared by every button, so log.clicks tells which one fired only by the id
    // passed in.
    const ActionCallback click = ActionCallback::to<&Log::onClick>(log);
    for (const ElementId id : {a, b, outside, yes, no, item0, item1}) static_cast<void>(screen.bindButton(id, click));
    for (const ElementId id : rows) static_cast<void>(screen.bindButton(id, click));
    static_cast<void>(screen.bindScrollBox(view, content));
    screen.on_cancel = Hook<ElementId>::to<&Log::onCancel>(log);
    // Computes the rects before the first event, because the first hit tests depend on them.
    screen.layout();
  }

  // Children are placed in screen coordinates (parents here all start at the origin or are placed
  // so that absolute offsets read easily): each child's offsets are relative to its parent.
  ElementId place(ElementId parent, const char* name, double x, double y, double w, double h) {
    // Takes absolute screen coordinates and turns them into offsets from the parent's computed
    // top-left. For example, yes at x 110 inside the box at left 100 gets left and right offsets
    // of 10 and 90.
    UiCanvas& c = screen.canvas();
    const ElementId id = *c.createChild(parent, name);
    const UiElement* p = c.findElement(parent);
    // Brings the parent's computed_rect up to date before it is read.
    c.updateLayout();
    // A missing parent counts as the origin, so the given coordinates are used unchanged.
    const double px = p == nullptr ? 0 : p->computed_rect.left;
    const double py = p == nullptr ? 0 : p->computed_rect.top;
    c.findElement(id)->transform =
        UiTransform2d::init(Anchors::default_(), Offsets{x - px, y - py, x - px + w, y - py + h});
    // Lays out the new element at once, so its own computed_rect is ready when it becomes a parent
    // in a later call.
    c.updateLayout();
    return id;
  }
  // Dereferences the lookup unchecked, so the id must belong to an element that exists.
  UiElement& el(ElementId id) { return *screen.canvas().findElement(id); }
  ElementState state(ElementId id) { return el(id).state; }
  void send(const InputEvent& e) { static_cast<void>(screen.handleInput(e)); }
  // Moves before pressing so the hover state matches where the press lands, as a real pointer
  // would. The press and release use the left button.
  void click(double x, double y) {
    send(move(x, y));
    send(down(x, y));
    send(up(x, y));
  }
  // One 60 Hz tick followed by layout. Tests call this after changing visibility, enabled state or
  // overlays so the screen acts on the change.
  void frame() {
    screen.update(1.0 / 60.0);
    screen.layout();
  }
  Hook<ElementId, OverlayClose> closeHook() { return Hook<ElementId, OverlayClose>::to<&Log::onClose>(log); }

  // Declared before screen, so it is constructed first and destroyed last, and it outlives every
  // callback the screen holds into it.
  Log log;
  UiScreen screen;
  // 0 serves as "none", matching the 0u the tests expect from hoveredWidget and capturedWidget.
  ElementId root = 0, panel = 0, a = 0, b = 0, view = 0, content = 0, outside = 0;
  ElementId dialog = 0, box = 0, yes = 0, no = 0, menu_root = 0, item0 = 0, item1 = 0;
  std::array<ElementId, 10> rows{};
};

TEST(ScreenLayers, HiddenOrDisabledAncestorTakesItsSubtreeOutOfInput) {
  struct Case {
    const char* name;
    bool hide;  // else disable
    bool incremental;
  };
  const Case cases[] = {
      {"hidden panel", true, false},
      {"disabled panel", false, false},
      {"hidden panel, tracked", true, true},
      {"disabled panel, tracked", false, true},
  };
  // Each case builds a fresh Scene, so no state carries over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(std::pmr::new_delete_resource(), c.incremental);
    // (50, 25) lies on button a, which covers x 10 to 110 and y 10 to 40.
    s.send(move(50, 25));
    ASSERT_EQ(s.screen.hoveredWidget(), s.a);
    if (c.hide) {
      s.el(s.panel).visible = false;
    } else {
      ASSERT_TRUE(s.screen.setEnabled(s.panel, false));
    }
    // Flags the panel as changed before the frame, which also covers the tracked-layout cases.
    s.screen.markChanged(s.panel);
    s.frame();
    EXPECT_EQ(s.screen.hoveredWidget(), 0u) << "hover ends under a hidden or disabled ancestor";
    EXPECT_NE(s.state(s.a), ElementState::hover);
    // A tap, a click and the wheel over its contents do nothing.
    s.send(touchAt(InputEventType::touch, 50, 25));
    s.send(touchAt(InputEventType::touch_up, 50, 25));
    s.click(50, 25);
    EXPECT_TRUE(s.log.clicks.empty());
    const double offset = s.screen.scrollBox(s.view)->scroll_offset.y;
    // (50, 150) lies inside the list view, so a wheel step would scroll it if the panel took
    // input.
    s.send(wheel(50, 150, -1));
    EXPECT_EQ(s.screen.scrollBox(s.view)->scroll_offset.y, offset);
    // Focus refuses it, and Tab passes it by.
    EXPECT_FALSE(s.screen.canFocus(s.a));
    EXPECT_FALSE(s.screen.setFocus(s.a));
    // a, b and every row sit under the panel, so the only focusable element left for Tab is
    // outside.
    s.send(key(Key::tab));
    EXPECT_EQ(s.screen.focusedElement(), s.outside);
    if (!c.hide) {
      EXPECT_EQ(s.state(s.a), ElementState::disabled) << "a widget under a disabled panel looks disabled";
    }
    // Back again: input and looks return.
    if (c.hide) {
      s.el(s.panel).visible = true;
    } else {
      s.screen.setEnabled(s.panel, true);
    }
    s.screen.markChanged(s.panel);
    s.frame();
    // No new move event is sent here. Hover has to come back from the pointer position the screen
    // already holds.
    EXPECT_EQ(s.state(s.a), ElementState::hover) << "the pointer still rests on it";
    s.click(50, 25);
    EXPECT_EQ(s.log.clicks, std::vector<ElementId>{s.a});
  }
}

// A hidden or disabled ancestor is expected to end a press that is already in progress, and a
// later release must not complete it.
TEST(ScreenLayers, PanelHiddenOrDisabledDuringAPressEndsItWithoutAClick) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hidden" : "disabled");
    Scene s;
    s.send(move(50, 25));
    s.send(down(50, 25));
    ASSERT_EQ(s.screen.capturedWidget(), s.a);
    if (hide) {
      s.el(s.panel).visible = false;
    } else {
      s.screen.setEnabled(s.panel, false);
    }
    s.frame();
    EXPECT_EQ(s.screen.capturedWidget(), 0u);
    EXPECT_FALSE(s.screen.interactable(s.a)->is_pressed);
    // The panel is restored before the release, so the missing click comes from the ended press
    // rather than from the panel still being off.
    if (hide) s.el(s.panel).visible = true;
    if (!hide) s.screen.setEnabled(s.panel, true);
    s.frame();
    s.send(up(50, 25));
    EXPECT_TRUE(s.log.clicks.empty());
  }
}

TEST(ScreenLayers, OnlyTheButtonThatPressedReleases) {
  Scene s;
  // Widens press_buttons so that the middle button's press and release take part in the test.
  s.screen.settings.press_buttons = 0b111;
  s.send(move(50, 25));
  s.send(down(50, 25, kLeft));
  s.send(down(50, 25, kMiddle));
  s.send(up(50, 25, kMiddle));
  EXPECT_TRUE(s.log.clicks.empty()) << "another button's release neither ends the press nor clicks";
  EXPECT_EQ(s.screen.capturedWidget(), s.a);
  EXPECT_EQ(s.state(s.a), ElementState::pressed);
  s.send(up(50, 25, kLeft));
  EXPECT_EQ(s.log.clicks, std::vector<ElementId>{s.a});
  // A touch press is ended by its lift, not by a mouse button's release.
  s.send(touchAt(InputEventType::touch, 150, 25));
  // A left-button release at the same point must not end a press that a touch started.
  s.send(up(150, 25, kLeft));
  EXPECT_EQ(s.screen.capturedWidget(), s.b);
  s.send(touchAt(InputEventType::touch_up, 150, 25));
  EXPECT_EQ(s.log.clicks, (std::vector<ElementId>{s.a, s.b}));
}

// Re-enabling an element that is already enabled must not reset its look to normal.
TEST(ScreenLayers, EnablingAnEnabledWidgetKeepsItsLook) {
  struct Case {
    const char* name;
    bool pressed;
    ElementState expected;
  };
  const Case cases[] = {{"hovered", false, ElementState::hover}, {"pressed", true, ElementState::pressed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.send(move(50, 25));
    if (c.pressed) s.send(down(50, 25));
    EXPECT_TRUE(s.screen.setEnabled(s.a, true));
    s.frame();
    // A one-pixel move that stays on a, so the state is read after fresh pointer handling.
    s.send(move(51, 25));
    EXPECT_EQ(s.state(s.a), c.expected);
  }
  // Enabling a disabled widget under the pointer shows hover at once.
  Scene s;
  s.send(move(50, 25));
  s.screen.setEnabled(s.a, false);
  s.frame();
  EXPECT_EQ(s.state(s.a), ElementState::disabled);
  s.screen.setEnabled(s.a, true);
  // Checked without a frame, so re-enabling is expected to restore hover straight away.
  EXPECT_EQ(s.state(s.a), ElementState::hover);
}

TEST(ScreenLayers, ButtonTakenOverByAScrollDragIsNeitherHoveredNorPressed) {
  Scene s;
  // (50, 130) is on row 1, which covers y 120 to 140.
  s.send(move(50, 130));
  s.send(down(50, 130));
  ASSERT_EQ(s.screen.capturedWidget(), s.rows[1]);
  // A 60-pixel drag down inside the list turns the press into a scroll drag, and capture passes
  // from the row to the view.
  s.send(move(50, 190));
  EXPECT_EQ(s.screen.capturedWidget(), s.view);
  EXPECT_EQ(s.screen.hoveredWidget(), 0u);
  for (const ElementId row : s.rows) EXPECT_EQ(s.state(row), ElementState::normal);
  s.send(up(50, 190));
  EXPECT_TRUE(s.log.clicks.empty());
}

// Case 0 shows plain creation order deciding the overlap. Cases 1 to 3 each lift item0 over the
// later-created button by a different means.
TEST(ScreenLayers, WhatIsPaintedOnTopTakesThePointer) {
  struct Case {
    const char* name;
    int setup;  // 0: nothing, 1: raised draw order, 2: a layer on the menu's subtree, 3: a popup
    bool item_on_top;
  };
  const Case cases[] = {
      {"created later, nothing raised: the later one", 0, false},
      {"a higher draw order, created first", 1, true},
      {"a layer on the menu's subtree", 2, true},
      {"an open popup", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.el(s.menu_root).visible = true;
    // A button created after the menu, under its first item.
    const ElementId late = s.place(s.root, "late", 100, 30, 200, 30);
    static_cast<void>(s.screen.bindButton(late, ActionCallback::to<&Log::onClick>(s.log)));
    switch (c.setup) {
      // The raise goes on the item alone, not on the menu.
      case 1: s.el(s.item0).draw_order = 5; break;
      case 2: ASSERT_TRUE(s.screen.setLayer(s.menu_root, 2)); break;
      case 3: ASSERT_TRUE(s.screen.openPopup(s.menu_root)); break;
      default: break;
    }
    s.frame();
    const ElementId expected = c.item_on_top ? s.item0 : late;
    EXPECT_EQ(s.screen.hitTest(Vec2{150, 50}), expected);
    s.click(150, 50);
    EXPECT_EQ(s.log.clicks, std::vector<ElementId>{expected});
    // The painter draws it last there.
    if (c.item_on_top) {
      EXPECT_GT(s.screen.paintOrder(s.item0), s.screen.paintOrder(late));
    }
    // Elements created now still stay below the raised item.
    const ElementId later = s.place(s.root, "later", 100, 30, 200, 30);
    // Bound without a callback. It still takes part in hit testing, but a click on it logs
    // nothing.
    static_cast<void>(s.screen.bindButton(later));
    s.frame();
    // The raise still holds over an element created after it. In case 0, the newest element wins
    // instead.
    EXPECT_EQ(s.screen.hitTest(Vec2{150, 50}), c.item_on_top ? s.item0 : later);
  }
}

// Only b and item0 get a style, which is why exactly two draw commands are expected.
TEST(ScreenLayers, PainterOrdersLayersAsHitTestingDoes) {
  Scene s;
  UiPainter painter = UiPainter::init(Allocator{std::pmr::new_delete_resource()}, TextMeasurer{});
  DrawQueue queue = DrawQueue::init(Allocator{std::pmr::new_delete_resource()});
  Look look;
  look.fill = Color{1, 1, 1, 1};
  const StyleId style = *painter.addStyle(Style::of(look));
  for (const ElementId id : {s.b, s.item0}) ASSERT_TRUE(painter.setStyle(id, style));
  s.el(s.menu_root).visible = true;
  ASSERT_TRUE(s.screen.setLayer(s.menu_root, 3));
  s.el(s.b).draw_order = 100;  // a high order on layer 0 stays under layer 3
  s.frame();
  ASSERT_TRUE(painter.paintFrame(s.screen, queue));
  const auto commands = queue.commands();
  ASSERT_EQ(commands.size(), 2u);
  // Sorted last: the item, at the order hit testing compares.
  EXPECT_EQ(commands.back().draw_order, s.screen.paintOrder(s.item0));
  EXPECT_EQ(commands.front().draw_order, s.screen.paintOrder(s.b));
  // (150, 45) lies on item0 and on no styled element below it.
  EXPECT_EQ(s.screen.hitTest(Vec2{150, 45}), s.item0);
}

TEST(ScreenLayers, ModalBlocksWhatLiesBelowAndGivesFocusBack) {
  Scene s;
  ASSERT_TRUE(s.screen.setFocus(s.outside));
  // Initial focus 0 leaves the choice to the screen.
  ASSERT_TRUE(s.screen.openModal(s.dialog, 0, s.closeHook()));
  s.frame();
  EXPECT_TRUE(s.el(s.dialog).visible);
  EXPECT_EQ(s.screen.focusedElement(), s.yes) << "focus moves to the first in tab order inside";
  // Pointer: nothing below is hovered, pressed, clicked or scrolled.
  s.send(move(50, 25));
  EXPECT_EQ(s.screen.hoveredWidget(), 0u);
  // One click on a and one on outside, both below the modal.
  s.click(50, 25);
  s.click(300, 25);
  const double offset = s.screen.scrollBox(s.view)->scroll_offset.y;
  s.send(wheel(50, 150, -1));
  EXPECT_EQ(s.screen.scrollBox(s.view)->scroll_offset.y, offset);
  EXPECT_TRUE(s.log.clicks.empty());
  // Keys stay inside: Tab wraps between Yes and No, the arrows find nothing outside.
  s.send(key(Key::tab));
  EXPECT_EQ(s.screen.focusedElement(), s.no);
  s.send(key(Key::tab));
  EXPECT_EQ(s.screen.focusedElement(), s.yes);
  // Arrow navigation finds no neighbour inside the dialog and leaves focus on yes.
  s.send(key(Key::up));
  EXPECT_EQ(s.screen.focusedElement(), s.yes);
  EXPECT_FALSE(s.screen.setFocus(s.a));
  // Inside, it works as usual.
  s.click(150, 165);
  EXPECT_EQ(s.log.clicks, std::vector<ElementId>{s.yes});
  // Escape closes it through its hook, not on_cancel, and focus goes back.
  s.send(key(Key::escape));
  s.send(key(Key::escape, false));
  EXPECT_EQ(s.log.cancels, 0);
  ASSERT_EQ(s.log.closed.size(), 1u);
  EXPECT_EQ(s.log.closed[0].first, s.dialog);
  EXPECT_EQ(s.log.closed[0].second, OverlayClose::cancelled);
  EXPECT_FALSE(s.el(s.dialog).visible);
  // Focus returns to outside, the element that held focus when the modal opened.
  EXPECT_EQ(s.screen.focusedElement(), s.outside);
  s.frame();
  s.click(50, 25);
  EXPECT_EQ(s.log.clicks, (std::vector<ElementId>{s.yes, s.a}));
  s.send(key(Key::escape));
  EXPECT_EQ(s.log.cancels, 1) << "with nothing open, cancel reaches the screen's hook";
}

TEST(ScreenLayers, PopupClosesOnAPressOutsideThatGoesNoFurther) {
  struct Case {
    const char* name;
    Vec2 press;
    bool closes;
    // Member pointers, because each case builds its own Scene and the ids exist only there.
    std::vector<ElementId Scene::*> clicked;
  };
  const Case cases[] = {
      {"on an item", {150, 55}, false, {&Scene::item0}},
      {"inside the menu, between items", {125, 67}, false, {}},
      {"on a button below", {300, 25}, true, {}},
      {"on nothing", {380, 280}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    ASSERT_TRUE(s.screen.openPopup(s.menu_root, s.closeHook()));
    s.frame();
    s.click(c.press.x, c.press.y);
    EXPECT_EQ(s.screen.isOverlayOpen(s.menu_root), !c.closes);
    EXPECT_EQ(s.el(s.menu_root).visible, !c.closes);
    std::vector<ElementId> expected;
    // Reads each member from this case's Scene to get the ids the log should hold.
    for (const auto member : c.clicked) expected.push_back(s.*member);
    EXPECT_EQ(s.log.clicks, expected);
    if (c.closes) {
      ASSERT_EQ(s.log.closed.size(), 1u);
      EXPECT_EQ(s.log.closed[0].second, OverlayClose::pressed_outside);
      // The next press reaches what lies there.
      s.frame();
      s.click(300, 25);
      EXPECT_EQ(s.log.clicks, std::vector<ElementId>{s.outside});
    }
  }
}

TEST(ScreenLayers, OverlaysStackAndCancelClosesTheTopmost) {
  Scene s;
  // s.no is passed as the element to focus on opening, and the assertion below checks it.
  ASSERT_TRUE(s.screen.openModal(s.dialog, s.no, s.closeHook()));
  EXPECT_EQ(s.screen.focusedElement(), s.no);
  ASSERT_TRUE(s.screen.openPopup(s.menu_root, s.closeHook()));
  s.frame();
  EXPECT_EQ(s.screen.topOverlay(), s.menu_root);
  EXPECT_EQ(s.screen.topModal(), s.dialog);
  // The popup, opened above the modal, takes the pointer; the modal's inside still does too.
  EXPECT_EQ(s.screen.hitTest(Vec2{150, 55}), s.item0);
  s.send(key(Key::escape));
  ASSERT_EQ(s.log.closed.size(), 1u);
  EXPECT_EQ(s.log.closed[0].first, s.menu_root);
  EXPECT_TRUE(s.screen.isOverlayOpen(s.dialog));
  s.send(key(Key::escape));
  ASSERT_EQ(s.log.closed.size(), 2u);
  EXPECT_EQ(s.log.closed[1].first, s.dialog);
  EXPECT_EQ(s.screen.overlayCount(), 0u);
  // Closing an overlay closes those above it, topmost first.
  ASSERT_TRUE(s.screen.openModal(s.dialog, 0, s.closeHook()));
  ASSERT_TRUE(s.screen.openPopup(s.menu_root, s.closeHook()));
  // Closing the lower overlay first closes the popup above it. The log shows the popup, then the
  // dialog.
  EXPECT_TRUE(s.screen.closeOverlay(s.dialog));
  ASSERT_EQ(s.log.closed.size(), 4u);
  EXPECT_EQ(s.log.closed[2].first, s.menu_root);
  EXPECT_EQ(s.log.closed[3].first, s.dialog);
  // A second close of an overlay that is no longer open returns false.
  EXPECT_FALSE(s.screen.closeOverlay(s.dialog));
  // Errors.
  EXPECT_EQ(s.screen.openPopup(0).error(), Error::invalid_element);
  EXPECT_EQ(s.screen.openPopup(999).error(), Error::invalid_element);
}

TEST(ScreenLayers, OpeningAndClosingAModalAllocatesNothingOnceWarm) {
  CountingResource counting;
  Scene s(&counting, true);
  // Two warm-up rounds let the screen allocate whatever it keeps for reuse before the count is
  // taken.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(s.screen.openModal(s.dialog));
    s.frame();
    s.send(key(Key::tab));
    s.send(move(150, 165));
    s.frame();
    s.send(key(Key::escape));
    s.frame();
  }
  const std::size_t before = counting.allocations;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(s.screen.openModal(s.dialog));
    s.frame();
    s.send(key(Key::tab));
    // The pointer's y changes each round, so every round handles a different position rather than
    // repeating the same one.
    s.send(move(150, 165 + round));
    s.frame();
    s.send(key(Key::escape));
    s.frame();
  }
  EXPECT_EQ(counting.allocations, before);
}

}  // namespace

namespace {

// A slider's handle and a scroll bar's thumb show their widget's state, so their own styles' hover
// and pressed looks apply; the canvas's rules for unbound elements no longer write them.
TEST(ScreenWidgetParts, HandleAndThumbTakeTheirWidgetsState) {
  UiScreen screen = UiScreen::init(Allocator{std::pmr::new_delete_resource()}, Rect::fromSize(0, 0, 400, 300));
  UiCanvas& c = screen.canvas();
  // Creates a child of parent with the given anchors and offsets. Unlike Scene::place, it does not
  // lay anything out.
  const auto at = [&](ElementId parent, Anchors a, Offsets o) {
    const ElementId id = *c.createChild(parent, "e");
    c.findElement(id)->transform = UiTransform2d::init(a, o);
    return id;
  };
  const ElementId root = *c.createElement("root");
  c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  // The track spans x 10 to 210 and y 10 to 30 on the screen.
  const ElementId track = at(root, Anchors::default_(), Offsets{10, 10, 210, 30});
  const ElementId handle = at(track, Anchors{0, 0, 0, 1}, Offsets{-5, 0, 5, 0});
  // The bar spans x 300 to 320 and y 10 to 210. The thumb below stretches over all of it, so every
  // point on the bar is also on the thumb.
  const ElementId bar = at(root, Anchors::default_(), Offsets{300, 10, 320, 210});
  const ElementId thumb = at(bar, Anchors::stretch(), Offsets::zero());
  ASSERT_TRUE(screen.bindSlider(track, Orientation::horizontal, 0, handle));
  ASSERT_TRUE(screen.bindScrollBar(bar, Orientation::vertical, thumb));
  screen.layout();
  const auto state = [&](ElementId id) { return c.findElement(id)->state; };
  struct Step {
    const char* name;
    InputEvent event;
    ElementState handle, thumb;
  };
  // The steps run in order against one screen, so each expected state depends on the steps before
  // it. The first step shows the handle taking hover from the pointer being on the track alone.
  const Step steps[] = {
      {"over the track, off the handle", InputEvent::mouseMove({150, 20}), ElementState::hover, ElementState::normal},
      {"over the handle itself", InputEvent::mouseMove({12, 20}), ElementState::hover, ElementState::normal},
      {"pressed", InputEvent::mouseDown({12, 20}, 1), ElementState::pressed, ElementState::normal},
      {"dragged off the track", InputEvent::mouseMove({150, 150}), ElementState::pressed, ElementState::normal},
      {"released outside", InputEvent::mouseUp({150, 150}, 1), ElementState::normal, ElementState::normal},
      {"over the bar", InputEvent::mouseMove({310, 100}), ElementState::normal, ElementState::hover},
      {"bar pressed", InputEvent::mouseDown({310, 100}, 1), ElementState::normal, ElementState::pressed},
      {"bar released", InputEvent::mouseUp({310, 100}, 1), ElementState::normal, ElementState::hover},
      {"left everything", InputEvent::mouseMove({390, 290}), ElementState::normal, ElementState::normal},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    static_cast<void>(screen.handleInput(step.event));
    // Lays out after each event so element states reflect it before they are compared.
    screen.layout();
    EXPECT_EQ(state(handle), step.handle);
    EXPECT_EQ(state(thumb), step.thumb);
  }
}

}  // namespace
