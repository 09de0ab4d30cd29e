/*
 * Tests how UiScreen routes mouse, wheel and touch input to bound widgets, and how it keeps
 * layout, bindings and memory use right around that routing. Scene builds one fixed 400 x 300
 * screen with two buttons, a slider and a scrolling list, and binds its hooks to a Menu that
 * counts what they receive. Each test feeds InputEvents built by the small helpers through
 * Scene::send, then advances time with Scene::frame, which updates and then lays out. Checks read
 * element state, computed rectangles, widget fields and the hook counts. Separate tests cover
 * binding when memory runs out, frames that allocate nothing, moving a screen and the incremental
 * layout.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;

// Button numbers as InputEvent::button carries them; settings.press_buttons is a bit mask indexed
// by these numbers, so 1u << kRight accepts the right button alone.
constexpr std::uint32_t kLeft = 1;
constexpr std::uint32_t kRight = 3;

// A move carries no button, so it only changes hover and feeds a drag or press that already holds
// the pointer.
InputEvent move(double x, double y) { return InputEvent{InputEventType::mouse_move, Vec2{x, y}}; }
// Presses default to the left button, which the default press filter accepts; the right-button
// cases pass kRight explicitly.
InputEvent down(double x, double y, std::uint32_t button = kLeft) {
  InputEvent e{InputEventType::mouse_down, Vec2{x, y}};
  e.button = button;
  return e;
}
InputEvent up(double x, double y, std::uint32_t button = kLeft) {
  InputEvent e{InputEventType::mouse_up, Vec2{x, y}};
  e.button = button;
  return e;
}
// delta counts wheel steps of settings.wheel_step pixels each; a negative delta moves the content
// up, so with a 30-pixel step a delta of -2 gives a scroll offset of -60.
InputEvent wheel(double x, double y, double delta) {
  InputEvent e{InputEventType::scroll, Vec2{x, y}};
  e.delta = delta;
  return e;
}
// A touch event keeps its phase in the button field as the integer value of a mouse event type, so
// one event type can carry down, move and up.
InputEvent touch(InputEventType phase, double x, double y) {
  InputEvent e{InputEventType::touch, Vec2{x, y}};
  e.button = static_cast<std::uint32_t>(phase);
  return e;
}

// Records what the hooks of one screen saw; each hook gets its own Menu through the context.
struct Menu {
  // Total click hooks received; each Scene starts a fresh Menu, so the count starts at zero per
  // case.
  int clicks = 0;
  // The id passed to the click hook; both buttons share one callback, so this tells which one
  // fired.
  ElementId last_clicked = 0;
  int presses = 0;
  int releases = 0;
  std::vector<float> bar_values;
  // Set by Scene so the hooks can call back into the screen while it is routing; with nullptr the
  // disable and create options do nothing.
  UiScreen* screen = nullptr;
  // Set to make the click disable the button (a purchase that may happen once).
  bool disable_on_click = false;
  // Set to make the press hook create elements (the canvas store may move).
  int create_on_press = 0;

  void onClick(ElementId id, Vec2) {
    ++clicks;
    last_clicked = id;
    // Disables the clicked element from inside its own click hook, while the screen is still
    // handling the release.
    if (disable_on_click && screen != nullptr) screen->setEnabled(id, false);
  }
  void onPressed(ElementId, Vec2) {
    ++presses;
    // Creates children of element 1 from inside the press hook; the ids are thrown away, only the
    // growth of the canvas matters.
    for (int i = 0; i < create_on_press && screen != nullptr; ++i) {
      static_cast<void>(screen->canvas().createChild(1, "made by a hook"));
    }
  }
  void onReleased(ElementId, Vec2) { ++releases; }
  // Appends each value the scroll bar reports through on_value_changed, so the vector's size
  // counts the commits.
  void onBar(ElementId, float value) { bar_values.push_back(value); }
};

// A 400 x 300 screen: two buttons, a slider with fill and handle, and a 100-pixel-high list of
// 20 rows of 20 pixels with a vertical bar.
struct Scene {
  // The memory resource goes to the screen's allocator; the allocation test passes a counting
  // resource here instead of new_delete_resource.
  explicit Scene(std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 400, 300))) {
    // Wired before any hook is bound, so a hook that fires during construction already sees the
    // screen.
    menu.screen = &screen;
    UiCanvas& c = screen.canvas();
    // The root is the first element and has no parent; stretched over the screen rectangle, it
    // gives its children screen coordinates.
    root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    // Offsets are left, top, right, bottom: apply spans 10..110 by 10..40 and quit 120..220 by
    // 10..40, so (50, 20) lies on apply and (300, 250) on no element.
    apply = place(root, "apply", 10, 10, 100, 30);
    quit = place(root, "quit", 120, 10, 100, 30);
    // The slider track spans x 10..210, so a pointer at track.left + 150 stands at three quarters
    // of its length.
    track = place(root, "track", 10, 60, 200, 10);
    fill = place(track, "fill", 0, 0, 0, 0);
    // The fill is stretched over the whole track here; once bound to the slider, the layout sets
    // its right edge from the value, as the capture test checks.
    c.findElement(fill)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    handle = place(track, "handle", 0, 0, 0, 0);
    // Anchored at the track's left edge with offsets of 4 on each side, the handle is 8 pixels
    // wide and 8 pixels taller than the track; the slider moves its anchor with the value, so its
    // left edge lies 4 pixels before the fill's right edge.
    c.findElement(handle)->transform = UiTransform2d::init(Anchors{0, 0, 0, 1}, Offsets{-4, -4, 4, 4});
    // The list view spans x 10..210 by y 100..200, a 200 x 100 window.
    view = place(root, "list", 10, 100, 200, 100);
    content = place(view, "content", 0, 0, 0, 0);
    // Anchors 0..1 across and 0..0 down make the content as wide as the view and 400 pixels tall
    // from its top: 300 pixels more than the view, which sets the scroll range to -300..0
    // vertically.
    c.findElement(content)->transform = UiTransform2d::init(Anchors{0, 0, 1, 0}, Offsets{0, 0, 0, 400});
    for (int i = 0; i < 20; ++i) {
      // Twenty 20-pixel rows fill the 400-pixel content exactly; row i sits at content y 20 * i,
      // so at rest row 0 covers screen y 100..120.
      rows[std::size_t(i)] = place(content, "row", 0, 20.0 * i, 180, 20);
      // Marked interactable so hit tests can land on the rows; hover tracking over the list relies
      // on this.
      c.findElement(rows[std::size_t(i)])->interactable = true;
    }
    // A 10-pixel bar along the view's right side, over the full 100-pixel height, bound below as
    // the box's vertical bar.
    bar = place(view, "bar", 190, 0, 10, 100);

    // Binds Menu::onClick to this scene's own menu, so two scenes never share hook state.
    const ActionCallback on_click = ActionCallback::to<&Menu::onClick>(menu);
    // bindButton returns a Result; dereferencing assumes the binding succeeded, which a fresh
    // element on new_delete_resource allows.
    Button* a = *screen.bindButton(apply, on_click);
    a->interactable.pressed_callback = ActionCallback::to<&Menu::onPressed>(menu);
    a->interactable.released_callback = ActionCallback::to<&Menu::onReleased>(menu);
    static_cast<void>(screen.bindButton(quit, on_click));
    static_cast<void>(screen.bindSlider(track, Orientation::horizontal, fill, handle));
    ScrollBox* box = *screen.bindScrollBox(view, content, bar);
    // Only vertical scrolling stays on, so a drag with sideways motion moves the list along y
    // alone.
    box->is_horizontal_scrolling_enabled = false;
    screen.scrollBar(bar)->on_value_changed = ValueChangeCallback::to<&Menu::onBar>(menu);
    // An initial layout gives every element a computed_rect, so tests can read positions and
    // hit-test before their first frame.
    screen.layout();
  }

  // Places a child at x, y with size w x h inside its parent, using default anchors and absolute
  // offsets.
  ElementId place(ElementId parent, const char* name, double x, double y, double w, double h) {
    const ElementId id = *screen.canvas().createChild(parent, name);
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    return id;
  }
  ElementState state(ElementId id) const { return screen.canvas().findElement(id)->state; }
  Rect rect(ElementId id) const { return screen.canvas().findElement(id)->computed_rect; }
  // Drops handleInput's result; the wheel tests call handleInput directly when they need to know
  // whether anything moved.
  void send(const InputEvent& e) { static_cast<void>(screen.handleInput(e)); }
  // Update before layout: update advances coasting and fades, and the layout then turns the new
  // offsets and values into rectangles; in the other order the rectangles would trail a frame
  // behind.
  void frame(double dt = 1.0 / 60.0) {
    screen.update(dt);
    screen.layout();
  }

  // Declared before screen, so it is built first and destroyed last, outliving every hook that
  // points into it.
  Menu menu;
  UiScreen screen;
  // Zero is the id for no element: capturedWidget and hitTest return it when nothing is captured
  // or hit.
  ElementId root = 0, apply = 0, quit = 0, track = 0, fill = 0, handle = 0, view = 0, content = 0, bar = 0;
  std::array<ElementId, 20> rows{};
};

TEST(UiScreen, ClickFiresOnceWithContextWhenPressAndReleaseLandOnTheButton) {
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    int clicks;
  };
  // The apply button is at (50, 20), the quit button at (150, 20) and (300, 250) over no element;
  // a click needs a left press and release both on apply, even after the pointer has left and come
  // back.
  const Case cases[] = {
      {"move, press, release on it", {move(50, 20), down(50, 20), up(50, 20)}, 1},
      {"a tap: press with no move before it", {down(50, 20), up(52, 21)}, 1},
      {"released elsewhere", {move(50, 20), down(50, 20), move(300, 250), up(300, 250)}, 0},
      {"released on the other button", {down(50, 20), move(150, 20), up(150, 20)}, 0},
      {"left and back before the release", {down(50, 20), move(300, 250), move(60, 20), up(60, 20)}, 1},
      {"right button", {move(50, 20), down(50, 20, kRight), up(50, 20, kRight)}, 0},
      {"pressed with nothing under it", {down(300, 250), move(50, 20), up(50, 20)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene per case, so clicks, hover and capture from one sequence never reach the next.
    Scene s;
    for (const InputEvent& e : c.events) s.send(e);
    EXPECT_EQ(s.menu.clicks, c.clicks);
    if (c.clicks > 0) {
      EXPECT_EQ(s.menu.last_clicked, s.apply);
    }
    // Whatever the sequence, the release ends the capture.
    EXPECT_EQ(s.screen.capturedWidget(), 0u);
  }
}

TEST(UiScreen, OtherButtonsDoNotDisturbALeftDrag) {
  Scene s;
  const Rect track = s.rect(s.track);
  s.send(move(track.left + 20, track.top + 5));
  s.send(down(track.left + 20, track.top + 5));
  // The left press on the track starts a drag and the slider captures the pointer.
  ASSERT_TRUE(s.screen.slider(s.track)->is_dragging);
  // A right press and release in the middle of the left drag must neither end the drag nor move
  // the value.
  s.send(down(track.left + 40, track.top + 5, kRight));
  s.send(up(track.left + 40, track.top + 5, kRight));
  EXPECT_TRUE(s.screen.slider(s.track)->is_dragging);
  s.send(move(track.left + 150, track.top + 5));
  // The pointer at track.left + 150 over a 200-pixel track gives 150 / 200 = 0.75.
  EXPECT_FLOAT_EQ(s.screen.slider(s.track)->value, 0.75f);
  s.send(up(track.left + 150, track.top + 5));
  EXPECT_FALSE(s.screen.slider(s.track)->is_dragging);
}

TEST(UiScreen, PressButtonFilterIsConfigurable) {
  Scene s;
  // Only the right button's bit is set, so left presses are ignored and the right button clicks
  // instead.
  s.screen.settings.press_buttons = 1u << kRight;
  s.send(down(50, 20, kLeft));
  s.send(up(50, 20, kLeft));
  EXPECT_EQ(s.menu.clicks, 0);
  s.send(down(50, 20, kRight));
  s.send(up(50, 20, kRight));
  EXPECT_EQ(s.menu.clicks, 1);
}

TEST(UiScreen, PressedLookHoldsThroughSmallMovesAndAgreesWithTheWidget) {
  Scene s;
  s.send(move(50, 20));
  EXPECT_EQ(s.state(s.apply), ElementState::hover);
  s.send(down(50, 20));
  EXPECT_EQ(s.state(s.apply), ElementState::pressed);
  // Small moves, a trip far off the button and a return: the element looks pressed all the way
  // through.
  for (double x : {51.0, 52.0, 51.0, 300.0, 50.0}) {
    s.send(move(x, 20));
    EXPECT_EQ(s.state(s.apply), ElementState::pressed) << x;
    // The element's look matches the button interactable's own state after each move.
    EXPECT_EQ(s.state(s.apply), toElementState(s.screen.interactable(s.apply)->state));
  }
  s.send(up(50, 20));
  EXPECT_EQ(s.state(s.apply), ElementState::hover);
  // Only when the pointer leaves after the release does the look return to normal.
  s.send(move(300, 250));
  EXPECT_EQ(s.state(s.apply), ElementState::normal);
}

TEST(UiScreen, CaptureSendsMovesAndReleaseToThePressedWidgetOutsideItsElement) {
  Scene s;
  const Rect track = s.rect(s.track);
  // A press at the track's middle, 100 of 200 pixels in, sets 0.5 at once rather than waiting for
  // a move.
  s.send(down(track.left + 100, track.top + 5));
  EXPECT_FLOAT_EQ(s.screen.slider(s.track)->value, 0.5f);  // the value jumps to the press
  // While captured, moves outside the track still drive the value, which clamps at 1.
  s.send(move(390, 290));                                  // far outside, over nothing
  EXPECT_FLOAT_EQ(s.screen.slider(s.track)->value, 1.0f);
  s.send(move(50, 20));  // over a button: it gets no hover while the slider holds the pointer
  EXPECT_EQ(s.state(s.apply), ElementState::normal);
  // The press began on the slider, so this release over the button is not a click.
  s.send(up(50, 20));
  EXPECT_EQ(s.menu.clicks, 0);
  EXPECT_EQ(s.state(s.apply), ElementState::hover);  // the pointer is free again
  // A frame lays out the fill and handle for the new value before their rectangles are read.
  s.frame();
  // The fill and handle follow the value.
  EXPECT_DOUBLE_EQ(s.rect(s.fill).right, track.left + 0.0 * 200 + 200 * double(s.screen.slider(s.track)->value));
  // The handle's -4 left offset keeps its left edge 4 pixels before the fill's end.
  EXPECT_DOUBLE_EQ(s.rect(s.handle).left, s.rect(s.fill).right - 4);
}

TEST(UiScreen, ScrollBoxTakesItsSizesAndMovesItsContentAndBar) {
  Scene s;
  const ScrollBox& box = *s.screen.scrollBox(s.view);
  // The box takes its sizes from the laid-out view and content elements: 200 x 100 and 200 x 400.
  EXPECT_EQ(box.view_size, (Vec2{200, 100}));
  EXPECT_EQ(box.content_size, (Vec2{200, 400}));
  // Handle size is view over content height: 100 / 400 = 0.25.
  EXPECT_FLOAT_EQ(s.screen.scrollBar(s.bar)->handle_size, 0.25f);
  // Drag the list up 150 pixels and hold still before releasing: no coasting.
  s.send(down(100, 180));
  // A 150-pixel drag upwards from y 180 to y 30.
  s.send(move(100, 30));
  // A 0.2-second still frame before the release, long enough that the release starts no coasting.
  s.frame(0.2);
  s.send(up(100, 30));
  s.frame();
  EXPECT_DOUBLE_EQ(box.scroll_offset.y, -150.0);
  EXPECT_DOUBLE_EQ(s.rect(s.content).top, 100.0 - 150.0);
  // -150 of a -300 range puts the bar at 150 / 300 = 0.5.
  EXPECT_FLOAT_EQ(s.screen.scrollBar(s.bar)->value, 0.5f);
  // Dragging past the end settles inside the content on release.
  s.send(down(100, 190));
  // Starting at -150, a further drag of 190 pixels asks for -340; the release clamps it to the
  // -300 end and the bar to 1.
  s.send(move(100, 0));
  s.frame(0.2);
  s.send(up(100, 0));
  s.frame();
  EXPECT_DOUBLE_EQ(box.scroll_offset.y, -300.0);
  EXPECT_FLOAT_EQ(s.screen.scrollBar(s.bar)->value, 1.0f);
}

TEST(UiScreen, ScrollBarThumbAndTrackMoveTheBox) {
  Scene s;
  // At offset 0 the 25-pixel thumb covers the top quarter of the 100-pixel track.
  const Rect bar = s.rect(s.bar);  // 100 px track, 25 px thumb at the top
  // Track press below the thumb: one page on.
  s.send(down(bar.left + 5, bar.top + 90));
  s.send(up(bar.left + 5, bar.top + 90));
  s.frame();
  const ScrollBox& box = *s.screen.scrollBox(s.view);
  // The box follows the bar through the value mapping: offset = -300 * value.
  EXPECT_NEAR(box.scroll_offset.y, -300.0 * s.screen.scrollBar(s.bar)->value, 1e-3);
  EXPECT_GT(s.screen.scrollBar(s.bar)->value, 0.0f);
  // The page committed once, so the bar's changed hook ran exactly once.
  EXPECT_EQ(s.menu.bar_values.size(), 1u);
  // Thumb drag to the bottom.
  const Rect thumb = s.screen.scrollBar(s.bar)->handleRect(s.rect(s.bar));
  s.send(down(bar.left + 5, thumb.top + 2));
  // A 198-pixel drag is far past the remaining travel, so the thumb stops at the bottom and the
  // box at -300.
  s.send(move(bar.left + 5, thumb.top + 200));
  s.send(up(bar.left + 5, thumb.top + 200));
  s.frame();
  EXPECT_DOUBLE_EQ(box.scroll_offset.y, -300.0);
  EXPECT_DOUBLE_EQ(s.rect(s.content).top, 100.0 - 300.0);
}

TEST(UiScreen, TwoScreensKeepTheirHooksApart) {
  Scene a;
  Scene b;
  const Rect bar = a.rect(a.bar);
  a.send(down(bar.left + 5, bar.top + 90));
  a.send(up(bar.left + 5, bar.top + 90));
  a.frame();
  b.frame();
  EXPECT_LT(a.screen.scrollBox(a.view)->scroll_offset.y, 0.0);
  // Scene b received no input, so its box stays at rest and its menu records nothing.
  EXPECT_EQ(b.screen.scrollBox(b.view)->scroll_offset.y, 0.0);
  EXPECT_EQ(a.menu.bar_values.size(), 1u);
  EXPECT_TRUE(b.menu.bar_values.empty());
}

TEST(UiScreen, RowsScrolledOutOfTheViewDoNotTakeThePointer) {
  Scene s;
  // Row 9 lies at 280..300 in content space: below the view (100..200), under the quit button's
  // column but over empty screen.
  EXPECT_EQ(s.screen.hitTest(Vec2{50, 290}), 0u);
  // Row 0 sits inside the view at y 100..120, so the same column hits it there.
  EXPECT_EQ(s.screen.hitTest(Vec2{50, 110}), s.rows[0]);
  // A press where the clipped row lies must start neither a capture nor a list drag.
  s.send(down(50, 290));
  EXPECT_EQ(s.screen.capturedWidget(), 0u);
  EXPECT_EQ(s.screen.scrollBox(s.view)->is_dragging, false);
}

TEST(UiScreen, HoverFollowsContentThatMovesUnderAStillPointer) {
  Scene s;
  // A half-second coast, long enough to carry the list past a few rows after a short flick.
  s.screen.scrollBox(s.view)->momentum_duration = 0.5f;
  s.send(move(50, 150));
  // At y 150 the pointer lies 50 pixels into the content, inside row 2 (40..60).
  EXPECT_EQ(s.screen.canvas().hovered_id, s.rows[2]);
  s.send(down(50, 150));
  s.send(move(50, 140));
  s.send(move(50, 130));
  s.send(up(50, 130));  // a flick upwards: the list coasts
  // The pointer returns to y 150 and then stays still while the list coasts underneath.
  s.send(move(50, 150));
  ASSERT_TRUE(s.screen.scrollBox(s.view)->momentum_is_active);
  // Forty frames of 1/60 s last about 0.67 s, longer than the 0.5-second coast.
  for (int i = 0; i < 40; ++i) s.frame();
  const double offset = s.screen.scrollBox(s.view)->scroll_offset.y;
  ASSERT_LT(offset, -20.0);
  // The pointer's content y is 150 - 100 - offset; for an offset of -40 that is 90, which lies in
  // row 4.
  const std::size_t row = std::size_t((150.0 - 100.0 - offset) / 20.0);
  // Hover moved to the row now under the still pointer without any further pointer event.
  EXPECT_EQ(s.screen.canvas().hovered_id, s.rows[row]);
  EXPECT_EQ(s.state(s.rows[row]), ElementState::hover);
  EXPECT_EQ(s.state(s.rows[2]), ElementState::normal);
}

TEST(UiScreen, WheelScrollsTheInnermostBoxThatCanMove) {
  Scene s;
  const ScrollBox& box = *s.screen.scrollBox(s.view);
  s.screen.settings.wheel_step = 30;
  // A positive delta at the top asks to move past 0; nothing moves and handleInput reports false.
  EXPECT_FALSE(s.screen.handleInput(wheel(50, 150, 1)));  // already at the top: nothing can move
  EXPECT_TRUE(s.screen.handleInput(wheel(50, 150, -2)));
  EXPECT_DOUBLE_EQ(box.scroll_offset.y, -60.0);
  // 60 of the 300-pixel range gives 60 / 300 = 0.2.
  EXPECT_FLOAT_EQ(s.screen.scrollBar(s.bar)->value, 0.2f);
  EXPECT_FALSE(s.screen.handleInput(wheel(300, 250, -1)));  // not over the list
  // -20 steps of 30 ask for -600; the box clamps at -300.
  EXPECT_TRUE(s.screen.handleInput(wheel(195, 150, -20)));  // over its bar: clamped to the end
  EXPECT_DOUBLE_EQ(box.scroll_offset.y, -300.0);
  // At the end, another downward turn moves nothing and reports false.
  EXPECT_FALSE(s.screen.handleInput(wheel(50, 150, -1)));
}

TEST(UiScreen, ANestedBoxPassesTheWheelOnAtItsEnd) {
  Scene s;
  // An inner box inside row 0 of the list, 20 pixels high over 60 pixels of content.
  UiCanvas& c = s.screen.canvas();
  // The inner box fills the top 20 pixels of row 0, screen y 100..120, and scrolls 60 pixels of
  // content: a range of -40..0.
  const ElementId inner = s.place(s.rows[0], "inner", 0, 0, 100, 20);
  const ElementId inner_content = s.place(inner, "inner content", 0, 0, 100, 60);
  ASSERT_TRUE(s.screen.bindScrollBox(inner, inner_content));
  // The new box is laid out so it knows its view and content sizes before the wheel reaches it.
  s.screen.layout();
  // Keeps the otherwise unused canvas reference from drawing a warning.
  static_cast<void>(c);
  s.screen.settings.wheel_step = 10;
  // -10 steps of 10 ask for -100; the inner box clamps at -40 and the outer list does not move.
  EXPECT_TRUE(s.screen.handleInput(wheel(50, 105, -10)));
  EXPECT_DOUBLE_EQ(s.screen.scrollBox(inner)->scroll_offset.y, -40.0);
  EXPECT_DOUBLE_EQ(s.screen.scrollBox(s.view)->scroll_offset.y, 0.0);
  // The inner box is at its end, so this step passes to the outer list.
  EXPECT_TRUE(s.screen.handleInput(wheel(50, 105, -1)));
  EXPECT_DOUBLE_EQ(s.screen.scrollBox(s.view)->scroll_offset.y, -10.0);
}

TEST(UiScreen, AButtonPressInAListBecomesAScrollDragPastTheThreshold) {
  Scene s;
  // Binding row 1 (screen y 120..140) as a button makes a press there a button press first.
  ASSERT_TRUE(s.screen.bindButton(s.rows[1], ActionCallback::to<&Menu::onClick>(s.menu)));
  s.screen.layout();
  s.send(down(50, 130));
  EXPECT_EQ(s.state(s.rows[1]), ElementState::pressed);
  // A 4-pixel move keeps the press with the row's button.
  s.send(move(50, 126));  // within the threshold: still a button press
  EXPECT_EQ(s.screen.capturedWidget(), s.rows[1]);
  // A 30-pixel move passes the drag threshold: the capture moves to the list view and the button's
  // press ends without a click.
  s.send(move(50, 100));
  EXPECT_EQ(s.screen.capturedWidget(), s.view);
  EXPECT_NE(s.state(s.rows[1]), ElementState::pressed);
  // Still for 0.2 s before the release, so the list does not coast after it.
  s.frame(0.2);
  s.send(up(50, 100));
  EXPECT_EQ(s.menu.clicks, 0);
  EXPECT_DOUBLE_EQ(s.screen.scrollBox(s.view)->scroll_offset.y, -30.0);  // from where the press began
}

TEST(UiScreen, TouchRoutesLikeThePrimaryButtonAndFlicksCoast) {
  Scene s;
  s.screen.scrollBox(s.view)->momentum_duration = 0.5f;
  // Touch down and up on apply route like a left press and release, so they click.
  s.send(touch(InputEventType::mouse_down, 50, 20));
  s.send(touch(InputEventType::mouse_up, 50, 20));
  EXPECT_EQ(s.menu.clicks, 1);
  s.send(touch(InputEventType::mouse_down, 50, 190));
  // A 40-pixel upward swipe in the list, released with no pause, leaves the list coasting.
  s.send(touch(InputEventType::mouse_move, 50, 170));
  s.send(touch(InputEventType::mouse_move, 50, 150));
  s.send(touch(InputEventType::mouse_up, 50, 150));
  EXPECT_TRUE(s.screen.scrollBox(s.view)->momentum_is_active);
  const double released_at = s.screen.scrollBox(s.view)->scroll_offset.y;
  s.frame();
  EXPECT_LT(s.screen.scrollBox(s.view)->scroll_offset.y, released_at);
}

TEST(UiScreen, ADisabledButtonIsNeverPressedOrClickedAgain) {
  Scene s;
  s.menu.disable_on_click = true;
  // A double click with no motion in between: the second press lands on a disabled button.
  s.send(down(50, 20));
  s.send(up(50, 20));
  s.send(down(50, 20));
  s.send(up(50, 20));
  EXPECT_EQ(s.menu.clicks, 1);
  // One press hook only: the second press did not reach the disabled button.
  EXPECT_EQ(s.menu.presses, 1);
  EXPECT_EQ(s.state(s.apply), ElementState::disabled);
  // A layout pass keeps the disabled look rather than resetting it.
  s.screen.layout();
  EXPECT_EQ(s.state(s.apply), ElementState::disabled);
}

TEST(UiScreen, HooksMayCreateElementsWhileRouting) {
  Scene s;
  // Hundreds of children created during the press force the canvas store to grow while the screen
  // is still routing the press.
  s.menu.create_on_press = 200;  // grows the canvas store several times inside the hook
  s.send(down(50, 20));
  s.send(move(55, 22));
  s.send(up(55, 22));
  EXPECT_EQ(s.menu.clicks, 1);
  // The release found the button again after the growth: the click fired and the look returned to
  // hover.
  EXPECT_EQ(s.state(s.apply), ElementState::hover);
}

TEST(UiScreen, UnbindingAPressedWidgetEndsThePressWithoutHooks) {
  Scene s;
  s.send(down(50, 20));
  ASSERT_EQ(s.screen.capturedWidget(), s.apply);
  // Unbinding the captured widget ends its capture at once.
  EXPECT_TRUE(s.screen.unbind(s.apply));
  EXPECT_EQ(s.screen.capturedWidget(), 0u);
  EXPECT_EQ(s.screen.button(s.apply), nullptr);
  // The release after the unbind reaches no hooks: no release and no click.
  s.send(up(50, 20));
  EXPECT_EQ(s.menu.releases, 0);
  EXPECT_EQ(s.menu.clicks, 0);
  // A second unbind finds nothing bound and reports false.
  EXPECT_FALSE(s.screen.unbind(s.apply));
  // Rebinding works and the new button clicks.
  ASSERT_TRUE(s.screen.bindButton(s.apply, ActionCallback::to<&Menu::onClick>(s.menu)));
  s.send(down(50, 20));
  s.send(up(50, 20));
  EXPECT_EQ(s.menu.clicks, 1);
}

TEST(UiScreen, APressHookThatUnbindsItsOwnSliderStopsTheDrag) {
  Scene s;
  struct Unbinder {
    UiScreen* screen;
    ElementId id;
    int changes = 0;
    // Unbinds the slider from inside its own press hook.
    void pressed(ElementId, Vec2) { screen->unbind(id); }
    void changing(ElementId, float) { ++changes; }
  } unbinder{&s.screen, s.track};
  Slider* slider = s.screen.slider(s.track);
  slider->interactable.pressed_callback = ActionCallback::to<&Unbinder::pressed>(unbinder);
  slider->on_value_changing = ValueChangeCallback::to<&Unbinder::changing>(unbinder);
  const Rect track = s.rect(s.track);
  s.send(down(track.left + 100, track.top + 5));
  s.send(move(track.left + 150, track.top + 5));
  s.send(up(track.left + 150, track.top + 5));
  // After the unbind, the moves reach no value-changing hook.
  EXPECT_EQ(unbinder.changes, 0);
  EXPECT_EQ(s.screen.capturedWidget(), 0u);
  EXPECT_EQ(s.screen.slider(s.track), nullptr);
}

TEST(UiScreen, WidgetsStayPutWhenTheCanvasAndTheBindingsGrow) {
  Scene s;
  // Held across the growth below; the checks compare the address, so widget storage must not move.
  Button* apply = s.screen.button(s.apply);
  for (int i = 0; i < 300; ++i) {
    // The new elements take ids after the last one Scene created; the loop below addresses them as
    // s.bar + 1 + i.
    const ElementId id = *s.screen.canvas().createChild(s.root, "more");
    ASSERT_TRUE(s.screen.bindButton(id));
  }
  EXPECT_EQ(s.screen.button(s.apply), apply);
  // Unbinds every second new button, freeing slots among the kept ones.
  for (int i = 0; i < 300; i += 2) EXPECT_TRUE(s.screen.unbind(ElementId(s.bar + 1 + ElementId(i))));
  EXPECT_EQ(s.screen.button(s.apply), apply);
  EXPECT_EQ(s.screen.kindOf(s.apply), WidgetKind::button);
  // The scroll bar bound by the scroll box is still listed as one after all the churn.
  EXPECT_EQ(s.screen.kindOf(s.bar), WidgetKind::scroll_bar);
}

// The layout finds each widget's element, its parent and its slider's handle where it found them
// last; what the host changed since (a new parent, a new handle) must be followed all the same.
TEST(UiScreen, WidgetStatesFollowANewParentAndANewHandle) {
  Scene s;
  UiCanvas& c = s.screen.canvas();
  // A full-screen panel that can become the parent of apply and the track.
  const ElementId panel = s.place(s.root, "panel", 0, 0, 400, 300);
  // A second handle inside the track, swapped in as the slider's handle partway through the steps.
  const ElementId other_handle = s.place(s.track, "other handle", 0, 0, 8, 8);
  s.frame();
  // Disabled before it becomes a parent, so only the reparenting shows the disabled look.
  ASSERT_TRUE(s.screen.setEnabled(panel, false));
  struct Step {
    const char* name;
    ElementId parent;  // of apply and the slider's track
    ElementId handle;  // the slider's handle
    ElementState expected;
  };
  const Step steps[] = {
      {"under the root", s.root, s.handle, ElementState::normal},
      {"moved under a disabled panel", panel, s.handle, ElementState::disabled},
      {"a new handle shows the slider's state", panel, other_handle, ElementState::disabled},
      {"back under the root", s.root, other_handle, ElementState::normal},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // parent_id is rewritten directly, without going through the canvas.
    c.findElement(s.apply)->parent_id = step.parent;
    c.findElement(s.track)->parent_id = step.parent;
    // Changing manipulator_entity hands the slider a different handle element.
    s.screen.slider(s.track)->manipulator_entity = step.handle;
    s.screen.markChanged(s.apply);  // the host changed the tree: a full pass follows anyway
    s.frame();
    EXPECT_EQ(s.state(s.apply), step.expected);
    EXPECT_EQ(s.state(s.track), step.expected);
    // The current handle, old or new, shows the same state as its slider.
    EXPECT_EQ(s.state(step.handle), step.expected);
  }
}

TEST(UiScreen, FadersAdvanceAndHideTheirElement) {
  Scene s;
  Fader* fader = *s.screen.bindFader(s.quit);
  // A zero fade value hides the element on the next frame.
  fader->fade_value = 0.0f;
  s.frame();
  EXPECT_FALSE(s.screen.canvas().findElement(s.quit)->visible);
  // A hidden element is left out of hit tests.
  EXPECT_EQ(s.screen.hitTest(Vec2{150, 20}), 0u);
  fader->fadeIn(10.0f);
  // A fade-in at speed 10 over 0.05 s raises the value from 0 to 0.5.
  s.frame(0.05);
  EXPECT_FLOAT_EQ(fader->fade_value, 0.5f);
  EXPECT_TRUE(s.screen.canvas().findElement(s.quit)->visible);
  // A fader is kept beside any other widget on the element, so the element stays a button.
  EXPECT_EQ(s.screen.kindOf(s.quit), WidgetKind::button);  // the fader sits beside the widget
}

TEST(UiScreen, BindingWhenMemoryRunsOutChangesNothing) {
  FailingResource resource;
  // FailingResource refuses allocations when told to; every binding below goes through it.
  UiScreen screen = UiScreen::init(Allocator{&resource}, Rect::fromSize(0, 0, 100, 100));
  std::vector<ElementId> ids;
  // Eighty elements, so binding them grows the binding storage more than once.
  for (int i = 0; i < 80; ++i) ids.push_back(*screen.canvas().createElement("e"));
  std::size_t bound = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Every allocation that binding needs is refused once, then allowed.
    resource.failNext();
    const std::size_t attempts = resource.attempts;
    Result<Button*> first = screen.bindButton(ids[i]);
    // No allocation was requested, so the first attempt had nothing to fail on.
    if (resource.attempts == attempts) {
      resource.allowAll();
      ASSERT_TRUE(first);  // no allocation was needed
    } else {
      ASSERT_FALSE(first);
      EXPECT_EQ(first.error(), Error::out_of_memory);
      // A refused binding leaves the element unbound.
      EXPECT_EQ(screen.kindOf(ids[i]), WidgetKind::none);
      EXPECT_EQ(screen.button(ids[i]), nullptr);
      resource.allowAll();
      ASSERT_TRUE(screen.bindButton(ids[i]));
    }
    ++bound;
    // After every refusal, all earlier bindings are still in place.
    for (std::size_t j = 0; j <= i; ++j) ASSERT_EQ(screen.kindOf(ids[j]), WidgetKind::button);
  }
  EXPECT_EQ(bound, ids.size());
  // A scroll box with two new bars needs room for three widgets at once.
  const ElementId view = *screen.canvas().createElement("view");
  const ElementId v = *screen.canvas().createElement("v");
  const ElementId h = *screen.canvas().createElement("h");
  // Every allocation fails while the scroll box and its two new bars are bound.
  resource.failAlways();
  // A content id of 0 binds no content element; v and h are bound as the box's vertical and
  // horizontal bars.
  const Result<ScrollBox*> refused = screen.bindScrollBox(view, 0, v, h);
  resource.allowAll();
  // The refusal must leave none of the three elements bound.
  if (!refused) {
    EXPECT_EQ(screen.kindOf(view), WidgetKind::none);
    EXPECT_EQ(screen.kindOf(v), WidgetKind::none);
    EXPECT_EQ(screen.kindOf(h), WidgetKind::none);
  }
  ASSERT_TRUE(screen.bindScrollBox(view, 0, v, h));
  EXPECT_EQ(screen.kindOf(h), WidgetKind::scroll_bar);
  // The horizontal bar gets its orientation from its place in the call.
  EXPECT_EQ(screen.scrollBar(h)->orientation, Orientation::horizontal);
  // Id 0 names no element, so the binding fails before any allocation.
  EXPECT_EQ(screen.bindButton(0).error(), Error::invalid_element);
}

TEST(UiScreen, SteadyFramesAllocateNothing) {
  CountingResource resource;
  Scene s(&resource);
  // One frame of mixed input: hover, a 30-pixel list drag, a wheel step alternating down and up,
  // and a click.
  const auto frame = [&](int i) {
    // y alternates between 150 and 151, so each frame starts with a real pointer move.
    const double y = 150 + (i % 2);
    s.send(move(50, y));
    s.send(down(50, y));
    s.send(move(50, y - 30));
    s.send(up(50, y - 30));
    s.send(wheel(50, 150, i % 2 == 0 ? -1 : 1));
    s.send(down(50, 20));
    s.send(up(50, 20));
    s.frame();
  };
  // The first frame may allocate as it warms up; the counts are taken after it.
  frame(0);
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (int i = 1; i < 20; ++i) frame(i);
  // The remaining frames make no request to the screen's resource.
  EXPECT_EQ(resource.allocations + resource.deallocations, resource_calls);
  // They also make no call to global operator new.
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
  EXPECT_GT(s.menu.clicks, 0);
}

TEST(UiScreen, MovedScreenKeepsItsWidgets) {
  Scene s;
  UiScreen moved = std::move(s.screen);
  EXPECT_EQ(moved.kindOf(s.apply), WidgetKind::button);
  // The moved-from screen is left empty: no widgets and no elements.
  EXPECT_EQ(s.screen.kindOf(s.apply), WidgetKind::none);
  EXPECT_EQ(s.screen.canvas().size(), 0u);
}

// The incremental layout gives the full pass's rectangles frame after frame through drags, wheel
// turns, flicks, slider moves and bar pages, and lays out nothing when nothing changed.
TEST(UiScreen, IncrementalLayoutMatchesTheFullPass) {
  Scene full;
  Scene incremental;
  // Only one screen lays out incrementally; the other does a full pass each frame as the
  // reference.
  incremental.screen.settings.incremental_layout = true;
  // A fresh layout, so both screens start from the same rectangles.
  incremental.screen.layout();
  // Frames of input: a list drag, a wheel turn, a slider drag, a press on the bar and empty
  // frames.
  const std::vector<std::vector<InputEvent>> frames = {
      {move(50, 150), down(50, 150)}, {move(50, 120)}, {move(50, 90), up(50, 90)},     {}, {wheel(50, 150, -2)},
      {down(20, 65), move(150, 65)},  {up(150, 65)},   {down(195, 190), up(195, 190)}, {}, {}};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    for (Scene* s : {&full, &incremental}) {
      for (const InputEvent& e : frames[f]) s->send(e);
      s->frame();
    }
    const auto a = full.screen.canvas().elements();
    const auto b = incremental.screen.canvas().elements();
    ASSERT_EQ(a.size(), b.size());
    // Each element's rectangle must match exactly, not just within a tolerance.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].computed_rect, b[i].computed_rect) << i;
  }
  incremental.frame();
  // A frame with no changes lays out no element in the incremental screen, while the full pass
  // lays out every one.
  EXPECT_EQ(incremental.screen.lastLayoutCount(), 0u);
  EXPECT_EQ(full.screen.lastLayoutCount(), full.screen.canvas().size());
}

// Scrolling by fractional steps and back returns the content to the offsets the host gave it,
// bit for bit, and an offset the host writes meanwhile is kept and scrolled along (one rounding
// from where it was written).
TEST(UiScreen, ScrollingBackReturnsTheContentExactly) {
  Scene s;
  UiElement* content = s.screen.canvas().findElement(s.content);
  // Fractional offsets, so any rounding in scrolling would show in the low bits.
  content->transform.offsets = Offsets{0.1, 0.3, -0.7, 400.3};
  const Offsets placed = content->transform.offsets;
  ScrollBox* box = s.screen.scrollBox(s.view);
  for (int i = 1; i <= 50; ++i) {
    // Fifty steps of 0.1 pixel out, then the same steps back to 0.
    box->setScrollOffset(Vec2{0.0, -0.1 * i});
    s.frame();
  }
  for (int i = 49; i >= 0; --i) {
    box->setScrollOffset(Vec2{0.0, -0.1 * i});
    s.frame();
  }
  const Offsets back = s.screen.canvas().findElement(s.content)->transform.offsets;
  // Exact comparison: the scrolled offsets must come back bit for bit.
  EXPECT_EQ(back.left, placed.left);
  EXPECT_EQ(back.top, placed.top);
  EXPECT_EQ(back.right, placed.right);
  EXPECT_EQ(back.bottom, placed.bottom);
  // The host grows the content while it is scrolled: the new bottom moves with the content.
  box->setScrollOffset(Vec2{0.0, -30.0});
  s.frame();
  // The host moves the content's bottom while the list stands at -30.
  s.screen.canvas().findElement(s.content)->transform.offsets.bottom += 100.0;
  box->setScrollOffset(Vec2{0.0, 0.0});
  s.frame();
  // After scrolling back to 0, the new bottom sits 100 pixels lower than where it began, within
  // 1e-9.
  EXPECT_NEAR(s.screen.canvas().findElement(s.content)->transform.offsets.bottom, placed.bottom + 100.0, 1e-9);
  EXPECT_NEAR(s.screen.canvas().findElement(s.content)->transform.offsets.top, placed.top, 1e-9);
}

// A bar's thumb element lies over the bar's handle rectangle straight after the layout that sized
// its box, the first one included, with change tracking off and on; a resize moves it at once.
TEST(UiScreen, BarThumbFollowsItsBarInTheSameLayout) {
  // Once with full layout passes and once with change tracking.
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    // A default Allocator; no resource is passed explicitly here.
    UiScreen screen = UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 400, 300));
    screen.settings.incremental_layout = incremental;
    UiCanvas& c = screen.canvas();
    const auto place = [&](ElementId parent, Anchors anchors, Offsets offsets) {
      // A parent id of 0 makes a top-level element.
      const ElementId id = parent == 0 ? *c.createElement("e") : *c.createChild(parent, "e");
      c.findElement(id)->transform = UiTransform2d::init(anchors, offsets);
      return id;
    };
    const ElementId root = place(0, Anchors::stretch(), Offsets::zero());
    const ElementId view = place(root, Anchors::default_(), Offsets{10, 10, 210, 110});
    const ElementId content = place(view, Anchors{0, 0, 1, 0}, Offsets{0, 0, 0, 400});
    // A 10-pixel strip along the view's right edge, as tall as the view.
    const ElementId bar = place(view, Anchors{1, 0, 1, 1}, Offsets{-10, 0, 0, 0});
    // The thumb starts stretched over the whole bar; only the bar's binding can make it shorter.
    const ElementId thumb = place(bar, Anchors::stretch(), Offsets::zero());
    ASSERT_TRUE(screen.bindScrollBox(view, content, bar));
    // The thumb element is bound to the bar so the layout places it over the bar's handle
    // rectangle.
    ASSERT_TRUE(screen.bindScrollBar(bar, Orientation::vertical, thumb));
    const auto expectThumbOnHandle = [&] {
      const Rect track = c.findElement(bar)->computed_rect;
      const Rect expected = screen.scrollBar(bar)->handleRect(track);
      const Rect actual = c.findElement(thumb)->computed_rect;
      EXPECT_NEAR(actual.top, expected.top, 1e-9);
      EXPECT_NEAR(actual.bottom, expected.bottom, 1e-9);
      // A thumb shorter than its track shows it was placed by the bar, not left stretched.
      EXPECT_LT(actual.height(), track.height());
    };
    screen.layout();
    expectThumbOnHandle();
    // The view grows from 100 to 200 pixels high, so the track lengthens and the handle shrinks
    // relative to it.
    c.findElement(view)->transform.offsets.bottom = 210;  // the view grows: a longer track
    // Marks the view so the incremental layout includes it in its next pass.
    screen.markChanged(view);
    screen.layout();
    expectThumbOnHandle();
  }
}

}  // namespace
