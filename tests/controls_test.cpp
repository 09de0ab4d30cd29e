// Controls composed on the screen: the selected look, toggles, radio groups and tab views. Most
// cases run on twin scenes, one painted in full every frame and one with incremental_layout and
// UiPainter::paintFrame, which must stay equal after every step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <tarn_ui.hpp>

#include "screen_ops.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

// Measures text as half the font size per character, so "abc" at size 10 is 15 wide; the font id
// and the context pointer are not read.
double fakeAdvance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size / 2.0; }
// Every line is exactly as tall as the font size.
double fakeLineHeight(void*, FontId, double size) { return size; }
// Both scenes and every standalone painter measure with these two functions and a null context.
constexpr TextMeasurer kMeasurer{&fakeAdvance, &fakeLineHeight, nullptr};

// Each look state fills with its own red channel, so a quad's colour names the look painted.
Color fillOf(LookState state) { return Color{0.1f * float(std::size_t(state) + 1), 0.5f, 0.5f, 1.0f}; }

// Gives each look slot its fillOf colour. The slot at index i then paints with red 0.1 × (i + 1),
// so a quad with red 0.3 came from the look at index 2.
Style stateStyle() {
  Style style;
  for (std::size_t i = 0; i < style.looks.size(); ++i) style.looks[i].fill = fillOf(LookState(i));
  return style;
}

// A toggle with a check mark, three radio options, three tabs over three pages (each with a
// button), and a plain button outside every control.
struct Ui {
  // Builds the screen (400 by 300), the painter and the queue from one memory resource. A counting
  // or failing resource therefore sees their allocations. The same flag switches the layout mode
  // and the frame helper's mode.
  explicit Ui(bool incremental, std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 400, 300))),
        painter(UiPainter::init(Allocator{resource}, kMeasurer)),
        queue(DrawQueue::init(Allocator{resource})),
        incremental_(incremental) {
    screen.settings.incremental_layout = incremental;
    // One style is registered for the whole scene and dereferenced without a check. Every element
    // placed below gets it, which is what lets painted() read the look back from a fill colour.
    style = *painter.addStyle(stateStyle());
    UiCanvas& c = screen.canvas();
    root = *c.createElement("root");
    // The root is stretched over the screen rect from (0, 0), so the offsets of its
    // default-anchored children read as screen pixels. For example, outside spans (300, 10) to
    // (340, 30).
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    toggle_element = place(root, 10, 10, 40, 20);
    // The check mark is a child inside the toggle's element. The toggle tests expect its
    // visibility to follow the checked state.
    mark = place(toggle_element, 4, 4, 16, 12);
    outside = place(root, 300, 10, 40, 20);
    // The plain button gives the tooltip and the focus cases a target that belongs to no control.
    // The binding result is dropped.
    static_cast<void>(screen.bindButton(outside));
    for (std::size_t i = 0; i < 3; ++i) {
      // Options sit along y = 50 at x = 10, 60 and 110, and tabs along y = 100 at the same x
      // values. All three pages share the rectangle (10, 130) to (210, 230), so they lie on top of
      // each other.
      options[i] = place(root, 10 + 50.0 * double(i), 50, 40, 20);
      tab_elements[i] = place(root, 10 + 50.0 * double(i), 100, 40, 20);
      pages[i] = place(root, 10, 130, 200, 100);
      // Each page holds a bound button at the same spot, so the button of a hidden page lies
      // exactly under the button of the shown page.
      page_buttons[i] = place(pages[i], 10, 10, 60, 20);
      static_cast<void>(screen.bindButton(page_buttons[i]));
    }
    EXPECT_TRUE(toggle.bind(screen, toggle_element, ToggleHook::to<&Ui::onToggled>(*this), mark));
    // The trailing 0 chooses the first option at bind; the radio test's first step checks this.
    EXPECT_TRUE(radio.bind(screen, options, RadioHook::to<&Ui::onChosen>(*this), 0));
    EXPECT_TRUE(tabs.bind(screen, tab_elements, pages, TabHook::to<&Ui::onSwitched>(*this)));
    // The tip is 80 by 30 and placed after the controls; where it is drawn comes from the tooltip,
    // as the tooltip test's expected rect shows.
    tip = place(root, 0, 0, 80, 30);
    // At 1/60 s per frame, three frames (0.05 s) fall short of this delay and five (about 0.083 s)
    // pass it. These are the frame counts the tooltip steps use.
    tooltip.settings.delay = 0.06;
    EXPECT_TRUE(tooltip.bind(screen, outside, tip));
    // The screen hands the controls their events first and their time after its own update.
    EXPECT_TRUE(screen.attach(tooltip) && screen.attach(tabs) && screen.attach(radio));
    // One frame lays the scene out, so computed rects exist before centre() or painted() read
    // them.
    frame();
  }

  // Each child is named "e" with default anchors. Its offsets run from (x, y) to (x + w, y + h),
  // giving a w by h box, and the result of setting its style is ignored.
  ElementId place(ElementId parent, double x, double y, double w, double h) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    static_cast<void>(painter.setStyle(id, style));
    return id;
  }

  void send(const InputEvent& event) { screen.handleInput(event); }

  // The ASSERT leaves only this function on failure, which is why callers wrap frame() in
  // ASSERT_NO_FATAL_FAILURE.
  void frame() { ASSERT_TRUE(tarn_ui_test::runFrame(screen, painter, queue, incremental_)); }

  // Reads the rect from the last layout: outside, at (300, 10) to (340, 30), gives (320, 20).
  [[nodiscard]] Vec2 centre(ElementId id) const {
    const Rect r = screen.canvas().findElement(id)->computed_rect;
    return Vec2{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The look the element was painted with (its fill), or none when it was not painted.
  [[nodiscard]] std::optional<LookState> painted(ElementId id) const {
    // A command matches by its left, top and width alone. The first match in queue order whose
    // colour is one of the fills decides the result; other colours at that spot are skipped.
    const Rect r = screen.canvas().findElement(id)->computed_rect;
    for (const DrawCommand& command : queue.commands()) {
      if (command.position.x != r.left || command.position.y != r.top || command.size.x != r.width()) continue;
      // Only the first six look indices are compared, so a look beyond them is reported as not
      // painted.
      for (std::size_t i = 0; i < 6; ++i) {
        if (command.color == fillOf(LookState(i))) return LookState(i);
      }
    }
    return std::nullopt;
  }

  // Counts every command at that corner and width, whatever its colour. The stacked pages make
  // this count how many pages were drawn.
  [[nodiscard]] std::size_t paintedCount(ElementId id) const {
    const Rect r = screen.canvas().findElement(id)->computed_rect;
    std::size_t count = 0;
    for (const DrawCommand& command : queue.commands()) {
      if (command.position.x == r.left && command.position.y == r.top && command.size.x == r.width()) ++count;
    }
    return count;
  }

  // Each hook records its element and new value. The tests compare the number of records with
  // running totals.
  void onToggled(ElementId element, bool checked) { toggled.push_back({element, checked}); }
  void onChosen(ElementId element, std::size_t index) { chosen.push_back({element, index}); }
  void onSwitched(ElementId element, std::size_t index) { switched.push_back({element, index}); }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  bool incremental_;
  StyleId style = 0;
  ElementId root = 0, toggle_element = 0, mark = 0, outside = 0, tip = 0;
  std::array<ElementId, 3> options{}, tab_elements{}, pages{}, page_buttons{};
  Toggle toggle;
  RadioGroup radio;
  TabView tabs;
  Tooltip tooltip;
  std::vector<std::pair<ElementId, bool>> toggled;
  std::vector<std::pair<ElementId, std::size_t>> chosen;
  std::vector<std::pair<ElementId, std::size_t>> switched;
};

// Both scenes build their elements in the same order, so index i names the same element in each.
// Rect, state and visibility are compared element by element, then the focus, then every draw
// command in order. The first difference stops the check and names the element id or the command
// index.
void expectSame(const Ui& full, const Ui& tracked) {
  const std::span<const UiElement> a = full.screen.canvas().elements();
  const std::span<const UiElement> b = tracked.screen.canvas().elements();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].computed_rect, b[i].computed_rect) << "element " << a[i].id;
    ASSERT_EQ(a[i].state, b[i].state) << "element " << a[i].id;
    ASSERT_EQ(a[i].visible, b[i].visible) << "element " << a[i].id;
  }
  ASSERT_EQ(full.screen.focusedElement(), tracked.screen.focusedElement());
  const std::span<const DrawCommand> p = full.queue.commands();
  const std::span<const DrawCommand> q = tracked.queue.commands();
  ASSERT_EQ(p.size(), q.size());
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_TRUE(p[i] == q[i]) << "command " << i;
}

// The scene twice, fed the same events; every frame() checks that they paint the same.
struct Twins {
  // Each event goes to the full scene first, then to the tracked one.
  void send(const InputEvent& event) {
    full.send(event);
    tracked.send(event);
  }
  void click(ElementId id) {
    // The point comes from the tracked scene's layout. After a passing frame() that layout equals
    // the full scene's, so both scenes are hit at the same spot.
    const Vec2 at = tracked.centre(id);
    // The pointer moves before pressing, so the element is hovered when the press arrives.
    send(InputEvent::mouseMove(at));
    send(InputEvent::mouseDown(at, 0));
    send(InputEvent::mouseUp(at, 0));
  }
  void key(Key k, std::uint8_t modifiers = 0) {
    send(InputEvent::keyDown(k, modifiers));
    send(InputEvent::keyUp(k, modifiers));
  }
  void pad(GamepadButton button) {
    send(InputEvent::padDown(0, button));
    send(InputEvent::padUp(0, button));
  }
  // The setFocus results are ignored. The focus is made visible in both scenes, as it is after
  // keyboard navigation.
  void focus(ElementId id) {
    static_cast<void>(full.screen.setFocus(id));
    static_cast<void>(tracked.screen.setFocus(id));
    full.screen.setFocusVisible(true);
    tracked.screen.setFocusVisible(true);
  }
  template <class F>
  void both(F f) {
    f(full);
    f(tracked);
  }
  void frame() {
    full.frame();
    tracked.frame();
    // Runs only after both scenes have painted, so the comparison covers layout and draw commands
    // of the same step.
    ASSERT_NO_FATAL_FAILURE(expectSame(full, tracked));
  }
  Ui full{false};
  Ui tracked{true};
};

// Modifier masks for Ctrl+Tab and Ctrl+Shift+Tab, built from the KeyModifier bits.
constexpr std::uint8_t kCtrl = static_cast<std::uint8_t>(KeyModifier::ctrl);
constexpr std::uint8_t kCtrlShift = kCtrl | static_cast<std::uint8_t>(KeyModifier::shift);

// ---- the selected look ----

TEST(UiPainter, SelectedReplacesNormalAndHoverOnly) {
  struct Case {
    const char* name;
    ElementState state;
    bool selected;
    bool focus_shown;
    LookState expected;
  };
  // The table reads as a ranking: pressed, disabled and a shown focus outrank selected, and
  // selected outranks only normal and hover.
  const Case cases[] = {
      {"normal", ElementState::normal, false, false, LookState::normal},
      {"selected", ElementState::normal, true, false, LookState::selected},
      {"selected and hovered", ElementState::hover, true, false, LookState::selected},
      {"selected and pressed", ElementState::pressed, true, false, LookState::pressed},
      {"selected and disabled", ElementState::disabled, true, false, LookState::disabled},
      {"selected with the focus shown", ElementState::normal, true, true, LookState::focused},
      {"hovered, not selected", ElementState::hover, false, false, LookState::hover},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh screen for each case, so no selection, binding or focus carries into the next row.
    UiScreen screen = UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 100, 100));
    UiPainter painter = UiPainter::init(Allocator{}, kMeasurer);
    DrawQueue queue = DrawQueue::init(Allocator{});
    const ElementId e = *screen.canvas().createElement("e");
    screen.canvas().findElement(e)->transform = UiTransform2d::init(Anchors::default_(), Offsets{0, 0, 10, 10});
    ASSERT_TRUE(painter.setStyle(e, *painter.addStyle(stateStyle())));
    ASSERT_TRUE(screen.setSelected(e, c.selected));
    // The element is bound as a button and laid out before setFocus, which is asserted to succeed,
    // and the focus is then made visible.
    if (c.focus_shown) {
      ASSERT_TRUE(screen.bindButton(e));
      screen.layout();
      ASSERT_TRUE(screen.setFocus(e));
      screen.setFocusVisible(true);
    }
    screen.layout();
    screen.canvas().findElement(e)->state = c.state;  // an unbound element keeps what is written
    ASSERT_TRUE(painter.paint(screen, queue));
    // One styled element yields exactly one quad, so its colour alone names the look.
    ASSERT_EQ(queue.commands().size(), 1u);
    EXPECT_EQ(queue.commands()[0].color, fillOf(c.expected));
  }
}

TEST(UiScreen, SelectedFlagSurvivesRebindingNotUnbind) {
  UiScreen screen = UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 100, 100));
  // Element 0 is refused with invalid_element.
  EXPECT_EQ(screen.setSelected(0, true).error(), Error::invalid_element);
  // Set before the element exists, then bound twice: the flag stays.
  ASSERT_TRUE(screen.setSelected(7, true));
  EXPECT_TRUE(screen.isSelected(7));
  // A second binding of another kind on the same id keeps the flag.
  ASSERT_TRUE(screen.bindButton(7));
  ASSERT_TRUE(screen.bindSlider(7));
  EXPECT_TRUE(screen.isSelected(7));
  EXPECT_FALSE(screen.isSelected(8));
  // Unbinding reports success and drops the flag.
  EXPECT_TRUE(screen.unbind(7));
  EXPECT_FALSE(screen.isSelected(7));
  // Clearing an element the screen never heard of neither fails nor selects anything.
  EXPECT_TRUE(screen.setSelected(9, false));
  EXPECT_FALSE(screen.isSelected(9));
}

TEST(UiScreen, SetSelectedOutOfMemoryChangesNothing) {
  tarn_ui_test::FailingResource resource;
  // failAlways is set only after init, so construction succeeds and the allocation setSelected
  // needs is the one that fails.
  UiScreen screen = UiScreen::init(Allocator{&resource}, Rect::fromSize(0, 0, 100, 100));
  resource.failAlways();
  EXPECT_EQ(screen.setSelected(3, true).error(), Error::out_of_memory);
  EXPECT_FALSE(screen.isSelected(3));
}

// A selection change alone repaints only its element in a tracked frame, and the frame matches.
TEST(IncrementalFrames, SelectionPatchesOnlyItsElement) {
  Twins t;
  t.frame();
  // An ASSERT inside the lambda ends only that call for the scene that failed.
  t.both([](Ui& ui) { ASSERT_TRUE(ui.screen.setSelected(ui.outside, true)); });
  ASSERT_NO_FATAL_FAILURE(t.frame());
  // Only the tracked painter is asked, since the full scene repaints everything each frame. A
  // count of 1 means only the outside button was repainted.
  EXPECT_EQ(t.tracked.painter.lastFramePainted(), 1u);
  EXPECT_EQ(t.tracked.painted(t.tracked.outside), LookState::selected);
  t.both([](Ui& ui) { ASSERT_TRUE(ui.screen.setSelected(ui.outside, false)); });
  ASSERT_NO_FATAL_FAILURE(t.frame());
  EXPECT_EQ(t.tracked.painted(t.tracked.outside), LookState::normal);
}

// ---- toggle ----

TEST(Toggle, FlipsByPointerKeysAndPad) {
  // One pair of scenes runs through all the steps, so checked and hook_calls are totals after each
  // step, not per-step changes.
  Twins t;
  struct Step {
    const char* name;
    void (*act)(Twins&);
    bool checked;
    std::size_t hook_calls;
  };
  const Step steps[] = {
      {"a click checks", [](Twins& s) { s.click(s.tracked.toggle_element); }, true, 1},
      {"a second click unchecks", [](Twins& s) { s.click(s.tracked.toggle_element); }, false, 2},
      {"Enter on the focused toggle",
       [](Twins& s) {
         // The focus stays on the toggle, so the Space and pad steps after this one act on it too.
         s.focus(s.tracked.toggle_element);
         s.key(Key::enter);
       },
       true, 3},
      {"Space", [](Twins& s) { s.key(Key::space); }, false, 4},
      {"the pad's confirm", [](Twins& s) { s.pad(GamepadButton::confirm); }, true, 5},
      {"setChecked calls no hook", [](Twins& s) { s.both([](Ui& ui) { ui.toggle.setChecked(false); }); }, false, 5},
      {"press inside, release outside: no click",
       [](Twins& s) {
         // The press lands on the toggle, but the release is at (390, 290), over no element, so no
         // click happens and the state stays false.
         const Vec2 at = s.tracked.centre(s.tracked.toggle_element);
         s.send(InputEvent::mouseMove(at));
         s.send(InputEvent::mouseDown(at, 0));
         s.send(InputEvent::mouseMove(Vec2{390, 290}));
         s.send(InputEvent::mouseUp(Vec2{390, 290}, 0));
       },
       false, 5},
      {"a disabled toggle takes no click",
       [](Twins& s) {
         // While disabled, the click changes neither the state nor the hook count; the next step
         // re-enables the toggle and its click counts again.
         s.both([](Ui& ui) { ui.screen.setEnabled(ui.toggle_element, false); });
         s.click(s.tracked.toggle_element);
       },
       false, 5},
      {"enabled again",
       [](Twins& s) {
         s.both([](Ui& ui) { ui.screen.setEnabled(ui.toggle_element, true); });
         s.click(s.tracked.toggle_element);
       },
       true, 6},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The count before the step tells whether this step called the hook.
    const std::size_t calls_before = t.tracked.toggled.size();
    step.act(t);
    ASSERT_NO_FATAL_FAILURE(t.frame());
    Ui& ui = t.tracked;
    EXPECT_EQ(ui.toggle.checked(), step.checked);
    // The checked state shows in three places that must agree: the toggle, the element's selected
    // flag and the mark's visibility.
    EXPECT_EQ(ui.screen.isSelected(ui.toggle_element), step.checked);
    EXPECT_EQ(ui.screen.canvas().findElement(ui.mark)->visible, step.checked);
    ASSERT_EQ(ui.toggled.size(), step.hook_calls);
    // Only when this step called the hook must its last record name the toggle and the new state.
    if (!ui.toggled.empty() && ui.toggled.size() != calls_before) {
      EXPECT_EQ(ui.toggled.back(), std::make_pair(ui.toggle_element, step.checked));
    }
  }
}

TEST(Toggle, ShowsTheCheckedLookAndUnbinds) {
  Twins t;
  // The toggle is checked directly on both scenes before the look is read.
  t.both([](Ui& ui) { ui.toggle.setChecked(true); });
  ASSERT_NO_FATAL_FAILURE(t.frame());
  EXPECT_EQ(t.tracked.painted(t.tracked.toggle_element), LookState::selected);
  EXPECT_EQ(t.tracked.painted(t.tracked.mark), LookState::normal);
  // Hovered while checked: the checked look stays.
  t.send(InputEvent::mouseMove(t.tracked.centre(t.tracked.toggle_element)));
  ASSERT_NO_FATAL_FAILURE(t.frame());
  EXPECT_EQ(t.tracked.painted(t.tracked.toggle_element), LookState::selected);

  // The first unbind succeeds and the second finds nothing left. Afterwards the element has no
  // button and is no longer selected.
  EXPECT_TRUE(t.tracked.toggle.unbind());
  EXPECT_FALSE(t.tracked.toggle.unbind());
  EXPECT_EQ(t.tracked.screen.button(t.tracked.toggle_element), nullptr);
  EXPECT_FALSE(t.tracked.screen.isSelected(t.tracked.toggle_element));
}

// The toggle leaves an element bound to something else since alone.
TEST(Toggle, UnbindLeavesAnotherWidgetAlone) {
  Ui ui(false);
  // Once the element is bound again as a plain button, the toggle's unbind reports false and the
  // button stays.
  ASSERT_TRUE(ui.screen.bindButton(ui.toggle_element));
  EXPECT_FALSE(ui.toggle.unbind());
  EXPECT_NE(ui.screen.button(ui.toggle_element), nullptr);
}

TEST(Toggle, BindRejectsElementZeroAndKeepsItsBinding) {
  Ui ui(false);
  // A refused bind keeps the element bound in the constructor.
  EXPECT_EQ(ui.toggle.bind(ui.screen, 0).error(), Error::invalid_element);
  EXPECT_EQ(ui.toggle.element(), ui.toggle_element);
}

// ---- radio group ----

TEST(RadioGroup, ChoosesOneByPointerKeysAndPad) {
  // The steps share one pair of scenes, so the choice and the hook total carry from row to row.
  Twins t;
  struct Step {
    const char* name;
    void (*act)(Twins&);
    std::size_t chosen;
    std::size_t hook_calls;
  };
  const Step steps[] = {
      {"the first is chosen at bind", [](Twins&) {}, 0, 0},
      {"a click chooses the third", [](Twins& s) { s.click(s.tracked.options[2]); }, 2, 1},
      {"clicking the chosen one again calls nothing", [](Twins& s) { s.click(s.tracked.options[2]); }, 2, 1},
      {"Right wraps to the first",
       [](Twins& s) {
         // From the third option, Right wraps to the first, so wrapping is on unless the settings
         // turn it off.
         s.focus(s.tracked.options[2]);
         s.key(Key::right);
       },
       0, 2},
      {"the d-pad's left goes back round", [](Twins& s) { s.pad(GamepadButton::dpad_left); }, 2, 3},
      {"a disabled option is skipped by the arrows",
       [](Twins& s) {
         // From option 2 the Left arrow passes the disabled option 1 and lands on option 0.
         s.both([](Ui& ui) { ui.screen.setEnabled(ui.options[1], false); });
         s.key(Key::left);
       },
       0, 4},
      {"and takes no click", [](Twins& s) { s.click(s.tracked.options[1]); }, 0, 4},
      {"Enter on the focused option",
       [](Twins& s) {
         // Option 1 is enabled again and focused, and Enter chooses it.
         s.both([](Ui& ui) { ui.screen.setEnabled(ui.options[1], true); });
         s.focus(s.tracked.options[1]);
         s.key(Key::enter);
       },
       1, 5},
      {"setChosen calls no hook", [](Twins& s) { s.both([](Ui& ui) { ui.radio.setChosen(2); }); }, 2, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t calls_before = t.tracked.chosen.size();
    step.act(t);
    ASSERT_NO_FATAL_FAILURE(t.frame());
    Ui& ui = t.tracked;
    EXPECT_EQ(ui.radio.chosen(), step.chosen);
    // Exactly one option carries the selected flag, the chosen one.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ui.screen.isSelected(ui.options[i]), i == step.chosen) << i;
    ASSERT_EQ(ui.chosen.size(), step.hook_calls);
    if (!ui.chosen.empty() && ui.chosen.size() != calls_before) {
      // The last record pairs the chosen option's element with its index.
      EXPECT_EQ(ui.chosen.back(), std::make_pair(ui.options[ui.radio.chosen()], ui.radio.chosen()));
    }
  }
  // The arrows moved the focus with the choice.
  EXPECT_EQ(t.tracked.screen.focusedElement(), t.tracked.options[1]);
}

TEST(RadioGroup, ArrowsLeftToTheScreenWhenOffOrAtAnEnd) {
  struct Case {
    const char* name;
    bool arrows_choose;
    bool wrap;
    std::size_t from;
    Key key;
    bool taken;
    std::size_t chosen;
  };
  const Case cases[] = {
      {"off", false, true, 0, Key::right, false, 0},
      {"inside the group", true, false, 0, Key::right, true, 1},
      {"past the last without wrapping", true, false, 2, Key::right, false, 2},
      {"before the first without wrapping", true, false, 0, Key::up, false, 0},
      {"Tab is not an arrow", true, true, 0, Key::tab, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui ui(false);
    // A fresh scene per case; the settings change before any input is handled.
    ui.radio.settings.arrows_choose = c.arrows_choose;
    ui.radio.settings.wrap = c.wrap;
    ui.radio.setChosen(c.from);
    ASSERT_TRUE(ui.screen.setFocus(ui.options[c.from]));
    // Called by hand, outside the screen's routing. The return value says whether the group took
    // the key; a key it declines is left for the screen.
    EXPECT_EQ(ui.radio.handleInput(InputEvent::keyDown(c.key)), c.taken);
    EXPECT_EQ(ui.radio.chosen(), c.chosen);
  }
  // Focus outside the group: the arrows are not the group's.
  Ui ui(false);
  // Option 0 is chosen, but the focus is off the group.
  ASSERT_TRUE(ui.screen.setFocus(ui.outside));
  EXPECT_FALSE(ui.radio.handleInput(InputEvent::keyDown(Key::right)));
}

// The d-pad and the left stick are one input to a gamepad user: held or tapped, each way, they
// must leave the same choice and focus in a radio group and along a tab bar (the stick once moved
// the focus between the options and left the choice behind, and the held d-pad never repeated).
TEST(RadioGroup, StickChoosesAsTheDpad) {
  struct Case {
    const char* name;
    bool tabs;
    NavDirection direction;
    int frames_held;  // frames of 1/60 s between the press and the release
    std::size_t expected;
  };
  // From the middle option; 27 frames (0.45 s) hold past the repeat delay (0.4 s) for one repeat.
  const Case cases[] = {
      {"radio, left", false, NavDirection::left, 0, 0},
      {"radio, right", false, NavDirection::right, 0, 2},
      {"radio, up", false, NavDirection::up, 0, 0},
      {"radio, down", false, NavDirection::down, 0, 2},
      {"radio, right held: one repeat, round to the first", false, NavDirection::right, 27, 0},
      {"radio, up held", false, NavDirection::up, 27, 2},
      {"tabs, left", true, NavDirection::left, 0, 0},
      {"tabs, right", true, NavDirection::right, 0, 2},
      {"tabs, down held", true, NavDirection::down, 27, 0},
  };
  struct Source {
    InputEvent press;
    InputEvent release;
  };
  // Maps each direction to its d-pad button as a press and release pair.
  const auto dpad = [](NavDirection d) {
    const GamepadButton button = d == NavDirection::left    ? GamepadButton::dpad_left
                                 : d == NavDirection::right ? GamepadButton::dpad_right
                                 : d == NavDirection::up    ? GamepadButton::dpad_up
                                                            : GamepadButton::dpad_down;
    return Source{InputEvent::padDown(0, button), InputEvent::padUp(0, button)};
  };
  // Left and right use left_x, up and down use left_y. Left and up push to -0.9, the others to
  // 0.9, and the release returns the axis to 0.
  const auto stick = [](NavDirection d) {
    const bool across = d == NavDirection::left || d == NavDirection::right;
    const GamepadAxis axis = across ? GamepadAxis::left_x : GamepadAxis::left_y;
    const double value = d == NavDirection::left || d == NavDirection::up ? -0.9 : 0.9;
    return Source{InputEvent::padAxis(0, axis, value), InputEvent::padAxis(0, axis, 0.0)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::pair<std::size_t, ElementId>, 2> results{};
    // Each source runs on a fresh scene, so the two results compared at the end start from the
    // same state.
    for (std::size_t by_stick = 0; by_stick < 2; ++by_stick) {
      SCOPED_TRACE(by_stick != 0 ? "stick" : "d-pad");
      Ui ui(false);
      // The tabs' arrows are switched on so the bar answers the same directions as the group; they
      // are off by default.
      ui.tabs.settings.arrows_choose = true;
      // Both rows start in the middle, so a tap moves to 0 or 2. A held right on the radio group
      // goes 1 to 2, then repeats once and wraps to 0.
      ui.radio.setChosen(1);
      ui.tabs.setShown(1);
      const std::array<ElementId, 3>& row = c.tabs ? ui.tab_elements : ui.options;
      ASSERT_TRUE(ui.screen.setFocus(row[1]));
      const Source source = by_stick != 0 ? stick(c.direction) : dpad(c.direction);
      ui.send(source.press);
      // Zero frames held makes a tap: the release follows the press at once.
      for (int i = 0; i < c.frames_held; ++i) ui.frame();
      ui.send(source.release);
      ui.frame();
      const std::size_t chosen = c.tabs ? ui.tabs.shown() : ui.radio.chosen();
      EXPECT_EQ(chosen, c.expected);
      EXPECT_EQ(ui.screen.focusedElement(), row[c.expected]);
      results[by_stick] = {chosen, ui.screen.focusedElement()};
    }
    // The d-pad and the stick must agree on both the choice and the focus.
    EXPECT_EQ(results[0], results[1]);
  }
}

// By hand (not attached), a push of the stick past the dead zone moves the choice once, and the
// group keeps the events of that push, so the screen never sees half of it as a push of its own.
TEST(RadioGroup, StickByHandMovesOncePerPush) {
  struct Step {
    const char* name;
    double x;
    bool taken;
    std::size_t chosen;
  };
  const Step steps[] = {
      {"inside the dead zone", 0.3, false, 0},        {"pushed right", 0.9, true, 1},
      {"further: the same push", 1.0, true, 1},       {"let go: the end of its push", 0.0, true, 1},
      {"centred again: the screen's", 0.1, false, 1}, {"pushed left", -0.9, true, 0},
  };
  // The fixture's group is attached, but here events go straight to handleInput, so the screen
  // sees none of them.
  Ui ui(false);
  ASSERT_TRUE(ui.screen.setFocus(ui.options[0]));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Each row continues from the one before. A push to 0.9 moves from 0 to 1, 1.0 is the same
    // push, 0.0 ends it and is still taken, 0.1 is left to the screen, and -0.9 moves back to 0.
    EXPECT_EQ(ui.radio.handleInput(InputEvent::padAxis(0, GamepadAxis::left_x, step.x)), step.taken);
    EXPECT_EQ(ui.radio.chosen(), step.chosen);
    EXPECT_EQ(ui.screen.focusedElement(), ui.options[step.chosen]);
  }
}

TEST(RadioGroup, BindErrors) {
  Ui ui(false);
  RadioGroup group;
  // An option list containing element 0 is refused.
  const std::array<ElementId, 2> with_zero{ui.outside, 0};
  EXPECT_EQ(group.bind(ui.screen, with_zero).error(), Error::invalid_element);
  // An empty option list is refused the same way.
  EXPECT_EQ(group.bind(ui.screen, {}).error(), Error::invalid_element);
  // One id past kMaxOptions, numbered from 1000, is refused with out_of_memory.
  std::array<ElementId, RadioGroup::kMaxOptions + 1> too_many{};
  for (std::size_t i = 0; i < too_many.size(); ++i) too_many[i] = 1000 + i;
  EXPECT_EQ(group.bind(ui.screen, too_many).error(), Error::out_of_memory);
  // After three refusals nothing is bound, so unbind reports false.
  EXPECT_FALSE(group.unbind());
}

// A refusal halfway leaves no option of the group bound.
TEST(RadioGroup, OutOfMemoryUnbindsWhatItBound) {
  tarn_ui_test::FailingResource resource;
  UiScreen screen = UiScreen::init(Allocator{&resource}, Rect::fromSize(0, 0, 100, 100));
  // Twenty ids, 100 to 119, that are not canvas elements; binding by id does not need them to
  // exist.
  std::array<ElementId, 20> options{};
  for (std::size_t i = 0; i < options.size(); ++i) options[i] = 100 + i;
  RadioGroup group;
  for (std::size_t fail_at = 1; fail_at < 40; ++fail_at) {
    SCOPED_TRACE(fail_at);
    // The resource fails the fail_at-th allocation attempt from now, one step later on each pass.
    resource.fail_at = resource.attempts + fail_at;
    const Result<void> bound = group.bind(screen, options);
    // Allocation is allowed again before the checks, so only the bind itself ran under the
    // failure.
    resource.allowAll();
    // The first pass whose failure point lies beyond what bind needs succeeds and ends the loop.
    if (bound) break;
    EXPECT_EQ(bound.error(), Error::out_of_memory);
    // After each refusal, no option may be left bound as a button and the group must hold no
    // options.
    for (const ElementId option : options) EXPECT_EQ(screen.button(option), nullptr);
    EXPECT_TRUE(group.options().empty());
  }
  // This fails if 39 passes never got the bind through, and otherwise checks that all 20 options
  // are held.
  EXPECT_EQ(group.options().size(), options.size());
}

// ---- tabs ----

TEST(TabView, SwitchesByClickKeysAndShoulders) {
  // The shown tab and the hook total carry from step to step.
  Twins t;
  struct Step {
    const char* name;
    void (*act)(Twins&);
    std::size_t shown;
    std::size_t hook_calls;
  };
  const Step steps[] = {
      {"the first tab at bind", [](Twins&) {}, 0, 0},
      {"a click on the second tab", [](Twins& s) { s.click(s.tracked.tab_elements[1]); }, 1, 1},
      {"Ctrl+Tab on a tab", [](Twins& s) { s.key(Key::tab, kCtrl); }, 2, 2},
      {"Ctrl+Tab wraps", [](Twins& s) { s.key(Key::tab, kCtrl); }, 0, 3},
      {"Ctrl+Shift+Tab wraps back", [](Twins& s) { s.key(Key::tab, kCtrlShift); }, 2, 4},
      {"the right shoulder from inside a page",
       [](Twins& s) {
         // From tab 2, the right shoulder wraps to tab 0 even though the focus is on a page's
         // button.
         s.focus(s.tracked.page_buttons[2]);
         s.pad(GamepadButton::shoulder_right);
       },
       0, 5},
      {"the left shoulder", [](Twins& s) { s.pad(GamepadButton::shoulder_left); }, 2, 6},
      {"a disabled tab is skipped",
       [](Twins& s) {
         // From tab 2, Ctrl+Tab passes the disabled tab 0 and shows tab 1; that makes seven calls.
         s.both([](Ui& ui) { ui.screen.setEnabled(ui.tab_elements[0], false); });
         s.key(Key::tab, kCtrl);
       },
       1, 7},
      {"focus outside: Ctrl+Tab is the screen's",
       [](Twins& s) {
         // With the focus on the outside button, neither Ctrl+Tab nor the shoulder reaches the
         // tabs: tab 1 and the total of seven stay.
         s.both([](Ui& ui) { ui.screen.setEnabled(ui.tab_elements[0], true); });
         s.focus(s.tracked.outside);
         s.key(Key::tab, kCtrl);
         s.pad(GamepadButton::shoulder_right);
       },
       1, 7},
      {"setShown calls no hook", [](Twins& s) { s.both([](Ui& ui) { ui.tabs.setShown(0); }); }, 0, 7},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t calls_before = t.tracked.switched.size();
    step.act(t);
    ASSERT_NO_FATAL_FAILURE(t.frame());
    Ui& ui = t.tracked;
    EXPECT_EQ(ui.tabs.shown(), step.shown);
    for (std::size_t i = 0; i < 3; ++i) {
      // Only the shown tab is selected, and only its page is visible.
      EXPECT_EQ(ui.screen.isSelected(ui.tab_elements[i]), i == step.shown) << i;
      EXPECT_EQ(ui.screen.canvas().findElement(ui.pages[i])->visible, i == step.shown) << i;
    }
    EXPECT_EQ(ui.paintedCount(ui.pages[0]), 1u);  // the pages share one rectangle: one is painted
    ASSERT_EQ(ui.switched.size(), step.hook_calls);
    if (!ui.switched.empty() && ui.switched.size() != calls_before) {
      // A step that switched must record the shown tab's element and index.
      EXPECT_EQ(ui.switched.back(), std::make_pair(ui.tab_elements[step.shown], step.shown));
    }
  }
}

// Hidden pages take neither the pointer nor the focus; a page's button works once it is shown.
TEST(TabView, HiddenPagesTakeNoInput) {
  Twins t;
  // Page 0 is shown, so this click hits the first page's button and focuses it.
  t.click(t.tracked.page_buttons[1]);  // the second page's button lies under the first's
  ASSERT_NO_FATAL_FAILURE(t.frame());
  EXPECT_EQ(t.tracked.screen.focusedElement(), t.tracked.page_buttons[0]);
  // The button on hidden page 1 cannot take the focus.
  EXPECT_FALSE(t.tracked.screen.canFocus(t.tracked.page_buttons[1]));
  // Showing page 1 hides page 0 while its button still holds the focus.
  t.both([](Ui& ui) { ui.tabs.setShown(1); });
  ASSERT_NO_FATAL_FAILURE(t.frame());
  // Focus on the hidden page's button is dropped by the layout.
  EXPECT_EQ(t.tracked.screen.focusedElement(), 0u);
  EXPECT_TRUE(t.tracked.screen.canFocus(t.tracked.page_buttons[1]));
  // Now the pointer at that spot finds the second page's button.
  EXPECT_EQ(t.tracked.screen.hitTest(t.tracked.centre(t.tracked.page_buttons[1])), t.tracked.page_buttons[1]);
}

TEST(TabView, FocusAfterASwitch) {
  struct Case {
    const char* name;
    bool focus_page;
    bool from_page;  // focus starts on the first page's button, else on the first tab
    bool by_click;
    std::size_t expected;  // 0: the second tab, 1: the second page's button
  };
  const Case cases[] = {
      {"from a tab, keys", false, false, false, 0},      {"from inside the page, keys", false, true, false, 0},
      {"focus_page, keys", true, false, false, 1},       {"focus_page, click", true, false, true, 1},
      {"click, stays on the tab", false, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui ui(false);
    ui.tabs.settings.focus_page = c.focus_page;
    // Focus starts on the first page's button or on the first tab; either way the switch below
    // goes to tab 1.
    ASSERT_TRUE(ui.screen.setFocus(c.from_page ? ui.page_buttons[0] : ui.tab_elements[0]));
    if (c.by_click) {
      const Vec2 at = ui.centre(ui.tab_elements[1]);
      // No move precedes the press; the press and release both land on tab 1's centre.
      ui.send(InputEvent::mouseDown(at, 0));
      ui.send(InputEvent::mouseUp(at, 0));
    } else {
      // Only the key press is sent, with no release.
      ui.send(InputEvent::keyDown(Key::tab, kCtrl));
    }
    // A frame lets the switch settle before the focus is read.
    ui.frame();
    EXPECT_EQ(ui.tabs.shown(), 1u);
    EXPECT_EQ(ui.screen.focusedElement(), c.expected == 0 ? ui.tab_elements[1] : ui.page_buttons[1]);
  }
}

TEST(TabView, ArrowsMoveAlongTheBarWhenAsked) {
  Ui ui(false);
  ASSERT_TRUE(ui.screen.setFocus(ui.tab_elements[0]));
  ui.send(InputEvent::keyDown(Key::right));
  ui.send(InputEvent::keyUp(Key::right));  // a key still held would repeat on the screen's clock
  EXPECT_EQ(ui.tabs.shown(), 0u);          // off by default: the screen moved the focus instead
  ui.tabs.settings.arrows_choose = true;
  ui.tabs.settings.focus_page = true;  // the arrows keep focus on the bar all the same
  ASSERT_TRUE(ui.screen.setFocus(ui.tab_elements[0]));
  ui.send(InputEvent::keyDown(Key::right));
  EXPECT_EQ(ui.tabs.shown(), 1u);
  EXPECT_EQ(ui.screen.focusedElement(), ui.tab_elements[1]);
}

TEST(TabView, BindErrors) {
  Ui ui(false);
  TabView view;
  // Two tabs with one page do not pair up and are refused.
  const std::array<ElementId, 2> two{ui.outside, ui.mark};
  const std::array<ElementId, 1> one{ui.root};
  // A page list containing element 0 is refused.
  const std::array<ElementId, 2> with_zero{ui.root, 0};
  EXPECT_EQ(view.bind(ui.screen, two, one).error(), Error::invalid_element);
  EXPECT_EQ(view.bind(ui.screen, two, with_zero).error(), Error::invalid_element);
  EXPECT_EQ(view.bind(ui.screen, {}, {}).error(), Error::invalid_element);
  // Three refused binds leave nothing to unbind.
  EXPECT_FALSE(view.unbind());
}

// ---- tooltip ----

TEST(Tooltip, ShowsAfterTheDelayInsideTheViewportAndHidesOnPressAndLeave) {
  // The steps share one pair of scenes, so frames add up: three frames hovered, then two more,
  // passes the 0.06 s delay.
  Twins t;
  const Vec2 over = t.tracked.centre(t.tracked.outside);  // (320, 20): the tip would cross the right edge
  const Vec2 away{390, 290};
  struct Step {
    const char* name;
    void (*act)(Twins&, Vec2 over, Vec2 away);
    int frames;
    bool shown;
  };
  const Step steps[] = {
      {"hovered, before the delay", [](Twins& s, Vec2 o, Vec2) { s.send(InputEvent::mouseMove(o)); }, 3, false},
      {"after the delay", [](Twins&, Vec2, Vec2) {}, 2, true},
      {"a click hides it",
       [](Twins& s, Vec2 o, Vec2) {
         s.send(InputEvent::mouseDown(o, 0));
         s.send(InputEvent::mouseUp(o, 0));
       },
       1, false},
      {"and it stays hidden while hovered", [](Twins&, Vec2, Vec2) {}, 10, false},
      {"leaving and coming back",
       [](Twins& s, Vec2 o, Vec2 a) {
         // Moving away and running one frame ends the hover. Coming back restarts the delay, which
         // five frames pass.
         s.send(InputEvent::mouseMove(a));
         s.frame();
         s.send(InputEvent::mouseMove(o));
       },
       5, true},
      {"a key press hides it", [](Twins& s, Vec2, Vec2) { s.key(Key::space); }, 1, false},
      {"leaving", [](Twins& s, Vec2, Vec2 a) { s.send(InputEvent::mouseMove(a)); }, 10, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(t, over, away);
    // Every frame compares the twin scenes before the tooltip is checked.
    for (int i = 0; i < step.frames; ++i) ASSERT_NO_FATAL_FAILURE(t.frame());
    Ui& ui = t.tracked;
    EXPECT_EQ(ui.tooltip.shown(), step.shown);
    EXPECT_EQ(ui.screen.canvas().findElement(ui.tip)->visible, step.shown);
    EXPECT_EQ(ui.painted(ui.tip).has_value(), step.shown);
    if (step.shown) {
      // Below right of the pointer, pushed left to stay inside the 400-wide viewport.
      EXPECT_EQ(ui.screen.canvas().findElement(ui.tip)->computed_rect, (Rect{320, 36, 400, 66}));
      // The shown tip is raised to the topmost layer.
      EXPECT_EQ(ui.screen.layerOf(ui.tip), UiScreen::kMaxLayer);
    }
  }
}

// Focus moved onto the target by keys shows the tip at once, under the target; a key press hides it
// until the focus moves; focus given by a click (not shown) waits for the hover delay as before.
TEST(Tooltip, FocusByKeysShowsItAtOnceUnderTheTarget) {
  // Tracked layout alone; no twin scene here.
  Ui ui(true);
  // A visible focus stands for focus moved by keys.
  ui.screen.setFocusVisible(true);
  ASSERT_TRUE(ui.screen.setFocus(ui.outside));
  ui.frame();
  EXPECT_TRUE(ui.tooltip.shown());
  const Rect target = ui.screen.canvas().findElement(ui.outside)->computed_rect;
  const Rect tip = ui.screen.canvas().findElement(ui.tip)->computed_rect;
  // Placed under the target by the offset's y, instead of under the pointer.
  EXPECT_EQ(tip.top, target.bottom + ui.tooltip.settings.offset.y);
  EXPECT_LE(tip.right, 400.0) << "kept inside the viewport";
  ui.send(InputEvent::keyDown(Key::space));
  ui.send(InputEvent::keyUp(Key::space));
  for (int i = 0; i < 3; ++i) ui.frame();
  EXPECT_FALSE(ui.tooltip.shown()) << "a key press hides it while the focus stays";
  // Clearing the focus and giving it back counts as the focus arriving again.
  ASSERT_TRUE(ui.screen.setFocus(0));
  ui.frame();
  ASSERT_TRUE(ui.screen.setFocus(ui.outside));
  ui.frame();
  EXPECT_TRUE(ui.tooltip.shown()) << "the focus arriving again shows it";
  // With the focus hidden, as after a click, the tip is not shown at once and waits for the hover
  // delay instead.
  ui.screen.setFocusVisible(false);
  ui.frame();
  EXPECT_FALSE(ui.tooltip.shown()) << "a focus the pointer gave does not";
}

TEST(Tooltip, BindErrorsAndNonFiniteTime) {
  Ui ui(false);
  Tooltip tooltip;
  // A target of 0 is refused.
  EXPECT_EQ(tooltip.bind(ui.screen, 0, ui.tip).error(), Error::invalid_element);
  // A tip that is also its own target is refused.
  EXPECT_EQ(tooltip.bind(ui.screen, ui.tip, ui.tip).error(), Error::invalid_element);
  // A plain element gets a hoverable to watch.
  ASSERT_TRUE(tooltip.bind(ui.screen, ui.root, ui.tip));
  // Binding the tooltip gives the root the hoverable kind.
  EXPECT_EQ(ui.screen.kindOf(ui.root), WidgetKind::hoverable);
  // The delay set to zero is the fixture's tooltip, not the local one.
  ui.tooltip.settings.delay = 0.0;
  ui.send(InputEvent::mouseMove(ui.centre(ui.outside)));
  // NaN, negative and infinite steps are fed in turn.
  for (const double dt : {std::nan(""), -1.0, HUGE_VAL}) ui.tooltip.update(dt);
  // A zero delay shows it on the first update whatever the time, and the place stays finite.
  EXPECT_TRUE(ui.tooltip.shown());
  // The tip's offsets stay finite after the bad time steps.
  const Offsets placed = ui.screen.canvas().findElement(ui.tip)->transform.offsets;
  EXPECT_TRUE(std::isfinite(placed.left) && std::isfinite(placed.top));
}

// Clicking controls once warm allocates nothing.
TEST(Controls, SteadyClicksAllocateNothing) {
  // The scene is built on the counting resource, so its allocations are counted.
  tarn_ui_test::CountingResource resource;
  Ui ui(true, &resource);
  // Clicks five controls in turn, each followed by a frame: the toggle, two options and two tabs.
  const auto clickAll = [&ui] {
    for (const ElementId id :
         {ui.toggle_element, ui.options[1], ui.options[0], ui.tab_elements[2], ui.tab_elements[0]}) {
      const Vec2 at = ui.centre(id);
      ui.send(InputEvent::mouseMove(at));
      ui.send(InputEvent::mouseDown(at, 0));
      ui.send(InputEvent::mouseUp(at, 0));
      ui.frame();
    }
  };
  clickAll();
  // Two rounds warm up every path the clicks take before counting begins.
  clickAll();
  // The hook logs get room for 64 records each before counting starts.
  ui.toggled.reserve(64);
  ui.chosen.reserve(64);
  ui.switched.reserve(64);
  const std::size_t before = resource.allocations;
  clickAll();
  // The third round must not add a single allocation on the resource.
  EXPECT_EQ(resource.allocations, before);
}

// Attached controls: in the order attached, the first that takes an event ends its way (the
// screen's routing included); detaching from inside a control's own call is safe; a moved screen
// keeps them; attaching twice or a null control is refused without change.
struct Probe {
  // Every probe writes its id into one shared log, so the order of calls can be read back.
  std::vector<int>* log = nullptr;
  int id = 0;
  bool takes = false;
  UiScreen* screen = nullptr;
  // The address of a control to detach during this probe's own input call; null means none.
  const void* detach_on_input = nullptr;
  double time = 0.0;
  bool handleInput(const InputEvent&) {
    log->push_back(id);
    // The detach happens before returning, while the screen is still passing the event along.
    if (detach_on_input != nullptr) screen->detach(detach_on_input);
    return takes;
  }
  // Sums the time steps the screen passes on.
  void update(double dt) { time += dt; }
};

TEST(UiScreen, AttachedControlsSeeEventsFirstInOrder) {
  Ui ui(true);
  std::vector<int> log;
  Probe first{&log, 1}, second{&log, 2}, third{&log, 3};
  // The probes are attached after the fixture's three controls, so they are offered events after
  // them.
  ASSERT_TRUE(ui.screen.attach(first) && ui.screen.attach(second) && ui.screen.attach(third));
  EXPECT_TRUE(ui.screen.attach(second));    // already attached: nothing changes
  EXPECT_EQ(ui.screen.controlCount(), 6u);  // and the fixture's three
  // An empty ScreenControl is refused with invalid_element.
  EXPECT_EQ(ui.screen.attach(ScreenControl{}).error(), Error::invalid_element);

  // Nothing takes the press: every control sees it, then the screen presses the toggle.
  const Vec2 at = ui.centre(ui.toggle_element);
  // No control takes the move, so every probe logs it in the order attached.
  ui.send(InputEvent::mouseMove(at));
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  second.takes = true;
  log.clear();
  // The second probe takes the press, so the third never sees it and neither does the screen.
  ui.send(InputEvent::mouseDown(at, 0));
  EXPECT_EQ(log, (std::vector<int>{1, 2})) << "a taken event goes no further";
  second.takes = false;

  // The first detaches the second from inside its call: the second no longer sees that event.
  first.screen = &ui.screen;
  // The first probe will detach the second during its own call.
  first.detach_on_input = &second;
  log.clear();
  // The release reaches probes 1 and 3 only; the second was already detached.
  ui.send(InputEvent::mouseUp(at, 0));
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  EXPECT_TRUE(ui.toggled.empty()) << "the screen never saw the press, so the release clicks nothing";
  // A second detach finds nothing and reports false.
  EXPECT_FALSE(ui.screen.detach(&second));
  first.detach_on_input = nullptr;

  // Only controls still attached get the time: the first gets 0.25, the detached second gets none.
  ui.screen.update(0.25);
  EXPECT_EQ(first.time, 0.25);
  EXPECT_EQ(second.time, 0.0);
  // The move carries the attached controls into the new screen.
  UiScreen moved = std::move(ui.screen);
  moved.update(0.25);
  // The third probe has had both quarter-second updates, 0.25 before the move and 0.25 after.
  EXPECT_EQ(third.time, 0.5);
  EXPECT_TRUE(moved.detach(&third));
  // The three fixture controls plus the first and third probes make five; detaching the third
  // leaves four.
  EXPECT_EQ(moved.controlCount(), 4u);
}

}  // namespace
