/*
 * Tests keyboard, gamepad and pointer focus on a UiScreen: which elements can take focus, Tab
 * order and focus groups, arrow, d-pad and stick moves with repeat, button activation by press and
 * release, cancel, slider and scroll stepping, scrolling the focused element into view, and the
 * hook and look that follow focus. Most tests build a fresh Scene, change one thing per case, call
 * layout so computed rectangles and focus candidates are current, then feed events through
 * handleInput and check focusedElement or widget state. Small helpers build raw events field by
 * field; other tests use the InputEvent builders, and one test checks that those builders route as
 * named. The allocation tests hand the screen a counting memory resource and also watch a global
 * new counter, requiring no new calls once two warm-up frames have run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::CountingResource;

// Builds a raw key_down event; the key goes in as its integer value and modifiers is a bit mask
// such as kShift, so a Tab with kShift moves backwards.
InputEvent keyDown(Key key, std::uint8_t modifiers = 0) {
  InputEvent e{InputEventType::key_down};
  e.key = static_cast<std::uint32_t>(key);
  e.modifiers = modifiers;
  return e;
}
// Releases carry no modifiers, since none of the tests read them.
InputEvent keyUp(Key key) {
  InputEvent e{InputEventType::key_up};
  e.key = static_cast<std::uint32_t>(key);
  return e;
}
// Only the type and button are filled; the tests that tell controllers apart use
// InputEvent::padDown with a device number instead.
InputEvent padDown(GamepadButton button) {
  InputEvent e{InputEventType::gamepad_button_down};
  e.button = static_cast<std::uint32_t>(button);
  return e;
}
InputEvent padUp(GamepadButton button) {
  InputEvent e{InputEventType::gamepad_button_up};
  e.button = static_cast<std::uint32_t>(button);
  return e;
}
// The axis travels in the button field and the deflection in delta; in the tests 0.3 stays inside
// the dead zone while 0.9 and 1.0 count as a press.
InputEvent stick(GamepadAxis axis, double value) {
  InputEvent e{InputEventType::gamepad_axis};
  e.button = static_cast<std::uint32_t>(axis);
  e.delta = value;
  return e;
}
// Button 1 is the button the tests press with; the caller picks down, up or move through the type.
InputEvent mouse(InputEventType type, double x, double y) {
  InputEvent e{type, Vec2{x, y}};
  e.button = 1;
  return e;
}
constexpr std::uint8_t kShift = static_cast<std::uint8_t>(KeyModifier::shift);

// What the hooks saw, found through their context.
struct Recorder {
  std::vector<std::pair<ElementId, ElementId>> focus_changes;
  std::vector<ElementId> cancels;
  std::vector<ElementId> clicks;
  std::vector<float> changing;
  std::vector<float> changed;
  // A 0 on either side means no focus, as when the first focus arrives or focus is dropped.
  void onFocus(ElementId previous, ElementId next) { focus_changes.emplace_back(previous, next); }
  void onCancel(ElementId focused) { cancels.push_back(focused); }
  void onClick(ElementId id, Vec2) { clicks.push_back(id); }
  void onChanging(ElementId, float v) { changing.push_back(v); }
  void onChanged(ElementId, float v) { changed.push_back(v); }
};

// A 400 x 300 screen:
//   a b c          three buttons in a row (y 10..40)
//   d h [panel p1 | p2]   a button, a hoverable, and a panel with two buttons (y 55..85)
//   slider (y 100..110), vslider (x 300..310, y 60..160) between p1 and p2
//   list: a 100-pixel-high scroll box (y 150..250) with ten 40-pixel rows, each a button.
struct Scene {
  // The layout the tests depend on: a 10..110, b 120..220 and c_ 230..330 across at 10..40 down; d
  // at 10..110 and h at 120..220 below them; p1 235..295 and p2 330..390 inside the panel; vslider
  // at 300..310 across, between them.
  explicit Scene(std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 400, 300))) {
    UiCanvas& c = screen.canvas();
    root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    a = button(root, 10, 10, 100, 30);
    b = button(root, 120, 10, 100, 30);
    c_ = button(root, 230, 10, 100, 30);
    d = button(root, 10, 50, 100, 30);
    h = place(root, 120, 50, 100, 30);
    static_cast<void>(screen.bindHoverable(h));
    panel = place(root, 230, 50, 165, 40);
    p1 = button(panel, 5, 5, 60, 30);
    p2 = button(panel, 100, 5, 60, 30);
    slider = place(root, 10, 100, 200, 10);
    // The slider runs up to 10, starts at 5 and steps by 1, so one key press gives 6 or 4; both
    // value hooks record into rec.
    Slider* s = *screen.bindSlider(slider);
    s->max_value = 10.0f;
    s->value = 5.0f;
    s->step_value = 1.0f;
    s->on_value_changing = ValueChangeCallback::to<&Recorder::onChanging>(rec);
    s->on_value_changed = ValueChangeCallback::to<&Recorder::onChanged>(rec);
    vslider = place(root, 300, 60, 10, 100);
    Slider* v = *screen.bindSlider(vslider, Orientation::vertical);
    v->max_value = 10.0f;
    v->value = 5.0f;
    v->step_value = 1.0f;
    v->on_value_changing = ValueChangeCallback::to<&Recorder::onChanging>(rec);
    v->on_value_changed = ValueChangeCallback::to<&Recorder::onChanged>(rec);
    list = place(root, 10, 150, 200, 100);
    content = place(list, 0, 0, 0, 0);
    // Anchors {0, 0, 1, 0} give the content the view's width and, with a bottom offset of 400, a
    // height of 400, so ten 40-pixel rows fill it and a 100-pixel view can scroll 300 pixels, to
    // an offset of -300.
    c.findElement(content)->transform = UiTransform2d::init(Anchors{0, 0, 1, 0}, Offsets{0, 0, 0, 400});
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = button(content, 0, 40.0 * double(i), 180, 40);
    ScrollBox* box = *screen.bindScrollBox(list, content);
    // Only vertical scrolling is left, so keys and wheel move scroll_offset.y alone.
    box->is_horizontal_scrolling_enabled = false;
    // The panel starts as an open group; DirectionalMoves sets its group per case.
    static_cast<void>(screen.setFocusGroup(panel, FocusGroup::open));
    // Hooks are set after the tree is built, so every recorder vector starts empty in each test.
    screen.on_focus_changed = Hook<ElementId, ElementId>::to<&Recorder::onFocus>(rec);
    screen.on_cancel = Hook<ElementId>::to<&Recorder::onCancel>(rec);
    // A first layout, so the rectangles the directional moves and pointer presses rely on exist
    // from the start.
    screen.layout();
  }

  ElementId place(ElementId parent, double x, double y, double w, double h_) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    // Default anchors with offsets left, top, right, bottom relative to the parent: place(root,
    // 10, 10, 100, 30) spans 10..110 by 10..40.
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h_});
    return id;
  }
  ElementId button(ElementId parent, double x, double y, double w, double h_) {
    const ElementId id = place(parent, x, y, w, h_);
    // Every button shares the recorder's click hook, so clicks records which element was
    // activated.
    static_cast<void>(screen.bindButton(id, ActionCallback::to<&Recorder::onClick>(rec)));
    return id;
  }
  // Returns whether the screen handled the event; tests expect false where the event is left to
  // the host, such as Ctrl+Tab.
  bool send(const InputEvent& e) { return screen.handleInput(e); }
  // update advances the screen's timers, such as navigation repeat and scroll momentum, by dt;
  // layout then applies what moved.
  void frame(double dt = 1.0 / 60.0) {
    screen.update(dt);
    screen.layout();
  }
  UiElement& element(ElementId id) { return *screen.canvas().findElement(id); }
  ElementState state(ElementId id) { return element(id).state; }
  Rect rect(ElementId id) { return element(id).computed_rect; }
  // The offset grows more negative as the content moves up: one step down gives -48, the far end
  // -300.
  const ScrollBox& box() { return *screen.scrollBox(list); }

  Recorder rec;
  UiScreen screen;
  ElementId root = 0, a = 0, b = 0, c_ = 0, d = 0, h = 0, panel = 0, p1 = 0, p2 = 0, slider = 0, vslider = 0, list = 0,
            content = 0;
  std::array<ElementId, 10> rows{};
};

TEST(UiScreenFocus, WhatCanTakeFocus) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    // A pointer to a Scene member, so each case names its element before the Scene that holds it
    // is built.
    ElementId Scene::*target;
    bool expected;
  };
  const Case cases[] = {
      {"a button", [](Scene&) {}, &Scene::a, true},
      {"a slider", [](Scene&) {}, &Scene::slider, true},
      {"a scroll box", [](Scene&) {}, &Scene::list, true},
      {"a scroll bar", [](Scene& s) { static_cast<void>(s.screen.bindScrollBar(s.d)); }, &Scene::d, true},
      {"a hoverable", [](Scene&) {}, &Scene::h, false},
      {"a hoverable opted in", [](Scene& s) { ASSERT_TRUE(s.screen.setFocusable(s.h, true)); }, &Scene::h, true},
      {"a button opted out", [](Scene& s) { ASSERT_TRUE(s.screen.setFocusable(s.a, false)); }, &Scene::a, false},
      {"an unbound element opted in", [](Scene& s) { ASSERT_TRUE(s.screen.setFocusable(s.panel, true)); },
       &Scene::panel, false},
      {"opted out, then bound again: the setting stays",
       [](Scene& s) {
         // Binding the same element as a button again keeps the opt-out.
         ASSERT_TRUE(s.screen.setFocusable(s.a, false));
         static_cast<void>(s.screen.bindButton(s.a));
       },
       &Scene::a, false},
      {"opted out, unbound and bound: forgotten",
       [](Scene& s) {
         // Unbinding clears the opt-out, so the fresh button can take focus again.
         ASSERT_TRUE(s.screen.setFocusable(s.a, false));
         s.screen.unbind(s.a);
         static_cast<void>(s.screen.bindButton(s.a));
       },
       &Scene::a, true},
      {"disabled", [](Scene& s) { s.screen.setEnabled(s.a, false); }, &Scene::a, false},
      {"element disabled directly", [](Scene& s) { s.element(s.a).enabled = false; }, &Scene::a, false},
      {"interactable not handling events", [](Scene& s) { s.screen.interactable(s.a)->is_handling_events = false; },
       &Scene::a, false},
      {"invisible", [](Scene& s) { s.element(s.a).visible = false; }, &Scene::a, false},
      {"an invisible ancestor", [](Scene& s) { s.element(s.panel).visible = false; }, &Scene::p1, false},
      {"a disabled ancestor", [](Scene& s) { s.element(s.panel).enabled = false; }, &Scene::p1, false},
      {"an unbound element", [](Scene&) {}, &Scene::content, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.change(s);
    s.screen.layout();
    // canFocus and setFocus must agree, and a refused setFocus leaves no focus at all.
    EXPECT_EQ(s.screen.canFocus(s.*c.target), c.expected);
    EXPECT_EQ(s.screen.setFocus(s.*c.target), c.expected);
    EXPECT_EQ(s.screen.focusedElement(), c.expected ? s.*c.target : 0);
  }
}

TEST(UiScreenFocus, FocusIsDroppedWhenItsElementCanNoLongerTakeIt) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
  };
  const Case cases[] = {
      {"disabled", [](Scene& s) { s.screen.setEnabled(s.b, false); }},
      {"hidden", [](Scene& s) { s.element(s.b).visible = false; }},
      {"faded out", [](Scene& s) { (*s.screen.bindFader(s.b))->fade_value = 0.0f; }},
      {"unbound", [](Scene& s) { s.screen.unbind(s.b); }},
      {"rebound as a hoverable", [](Scene& s) { static_cast<void>(s.screen.bindHoverable(s.b)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // b is focused first, so each change must take focus away from it.
    ASSERT_TRUE(s.screen.setFocus(s.b));
    c.change(s);
    // Layout runs after the change, since some changes, such as writing visible or enabled
    // straight on the element, are only seen there.
    s.screen.layout();
    EXPECT_EQ(s.screen.focusedElement(), 0u);
    ASSERT_FALSE(s.rec.focus_changes.empty());
    // The hook is told of the drop as (b, 0).
    EXPECT_EQ(s.rec.focus_changes.back(), std::make_pair(s.b, ElementId{0}));
    // Tab starts over from the first element.
    s.send(keyDown(Key::tab));
    EXPECT_EQ(s.screen.focusedElement(), s.a);
  }
}

TEST(UiScreenFocus, TabOrder) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    bool backward;
    // Filled in after the Scene exists, since the identifiers come from it.
    std::function<std::vector<ElementId>(const Scene&)> expected;  // focus after each Tab, from none
  };
  const Case cases[] = {
      {"store order, skipping the hoverable", [](Scene&) {}, false,
       [](const Scene& s) {
         // Store order, with h left out as only a hoverable and the panel and content as plain
         // elements; the scroll box list comes before its own rows.
         return std::vector<ElementId>{s.a, s.b, s.c_, s.d, s.p1, s.p2, s.slider, s.vslider, s.list, s.rows[0]};
       }},
      {"backwards from the end", [](Scene&) {}, true,
       [](const Scene& s) {
         // From no focus, Shift+Tab starts at the last candidate, rows[9].
         return std::vector<ElementId>{s.rows[9], s.rows[8]};
       }},
      {"positive indices first, ascending",
       [](Scene& s) {
         ASSERT_TRUE(s.screen.setTabIndex(s.d, 2));
         ASSERT_TRUE(s.screen.setTabIndex(s.c_, 1));
       },
       false,
       [](const Scene& s) {
         // Positive indices first in ascending order, c_ with 1 then d with 2; then the rest in
         // store order, without c_ and d again.
         return std::vector<ElementId>{s.c_, s.d, s.a, s.b, s.p1};
       }},
      {"a negative index is skipped", [](Scene& s) { ASSERT_TRUE(s.screen.setTabIndex(s.b, -1)); }, false,
       [](const Scene& s) {
         return std::vector<ElementId>{s.a, s.c_, s.d};
       }},
      {"disabled and opted-out elements are skipped",
       [](Scene& s) {
         s.screen.setEnabled(s.b, false);
         ASSERT_TRUE(s.screen.setFocusable(s.d, false));
       },
       false,
       [](const Scene& s) {
         // b disabled and d opted out, so after c_ the order goes straight into the panel.
         return std::vector<ElementId>{s.a, s.c_, s.p1};
       }},
      {"the children of a disabled panel are skipped", [](Scene& s) { s.element(s.panel).enabled = false; }, false,
       [](const Scene& s) { return std::vector<ElementId>{s.a, s.b, s.c_, s.d, s.slider, s.vslider}; }},
      {"an open group does not change the order", [](Scene&) {}, true,
       [](const Scene& s) {
         // Same result as the plain backward case, with the panel's open group in place.
         return std::vector<ElementId>{s.rows[9], s.rows[8]};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.change(s);
    s.screen.layout();
    const std::vector<ElementId> expected = c.expected(s);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      // Each Tab starts from the focus the previous one left.
      EXPECT_TRUE(s.send(keyDown(Key::tab, c.backward ? kShift : 0)));
      EXPECT_EQ(s.screen.focusedElement(), expected[i]);
    }
  }
}

TEST(UiScreenFocus, TabWrapsOrStopsAtTheEnds) {
  Scene s;
  // rows[9] is the last candidate in store order.
  ASSERT_TRUE(s.screen.setFocus(s.rows.back()));
  EXPECT_TRUE(s.send(keyDown(Key::tab)));
  EXPECT_EQ(s.screen.focusedElement(), s.a);
  // Shift+Tab from the first candidate wraps the other way, back to the last.
  EXPECT_TRUE(s.send(keyDown(Key::tab, kShift)));
  EXPECT_EQ(s.screen.focusedElement(), s.rows.back());

  // With wrapping off, Tab at the end is not handled and focus stays, so the host may use the key.
  s.screen.settings.wrap_tab = false;
  EXPECT_FALSE(s.send(keyDown(Key::tab)));
  EXPECT_EQ(s.screen.focusedElement(), s.rows.back());
  // Ctrl+Tab belongs to the host.
  EXPECT_FALSE(s.send(keyDown(Key::tab, static_cast<std::uint8_t>(KeyModifier::ctrl))));
}

TEST(UiScreenFocus, ContainedGroupKeepsTabAndArrowsInside) {
  Scene s;
  // A contain group keeps Tab and arrow moves among elements inside the panel.
  ASSERT_TRUE(s.screen.setFocusGroup(s.panel, FocusGroup::contain));
  ASSERT_TRUE(s.screen.setFocus(s.p1));
  s.send(keyDown(Key::tab));
  EXPECT_EQ(s.screen.focusedElement(), s.p2);
  s.send(keyDown(Key::tab));
  EXPECT_EQ(s.screen.focusedElement(), s.p1);  // round inside the panel
  s.send(keyDown(Key::tab, kShift));
  EXPECT_EQ(s.screen.focusedElement(), s.p2);
  // p2 is the right-hand button in the panel; nothing inside lies above, below or to its right, so
  // each key leaves focus on p2.
  for (const Key k : {Key::up, Key::down, Key::right}) {
    s.send(keyDown(k));
    s.send(keyUp(k));
    EXPECT_EQ(s.screen.focusedElement(), s.p2);
  }
  // p1 lies to the left inside the panel.
  s.send(keyDown(Key::left));
  EXPECT_EQ(s.screen.focusedElement(), s.p1);
}

// Parents that stand later in the store than their children (a restored tree, a host that wires
// parent_id afterwards), and parents that form a loop: every ancestor still counts, once.
//   root, first, x1 (in panel), y1 (in x1), x2 (in panel), panel, last
TEST(UiScreenFocus, AncestorsLaterInTheStoreCount) {
  // Identifiers as the canvas issues them (1, 2, 3, ...), with gaps, or descending: the screen
  // finds parents by subtraction only in the first case.
  enum class Ids { dense, gaps, descending };
  struct Tree {
    // Elements are made in the order root, first, x1, y1, x2, panel, last; panel's identifier is
    // chosen before its children are created under it, so they stand earlier in the store than it
    // does.
    explicit Tree(Ids ids) : screen(UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 400, 300))), ids_(ids) {
      UiCanvas& c = screen.canvas();
      // Setting next_id before each create makes the k-th element get idOf(k).
      c.next_id = idOf(0);
      root = *c.createElement("root");
      first = button(root);
      panel = idOf(5);
      x1 = button(panel);
      y1 = button(x1);
      x2 = button(panel);
      // Rewinding next_id lets panel take the identifier its children already name as their
      // parent.
      c.next_id = panel;
      // Checks that the canvas issued exactly that identifier.
      EXPECT_EQ(*c.createChild(root, "panel"), panel);
      last = button(root);
      screen.layout();
    }
    // The identifier of the k-th element created.
    ElementId idOf(std::size_t k) const {
      // Dense gives 1, 2, 3, ...; gaps gives 10, 15, 20, ...; descending gives 1000, 990, 980, ...
      switch (ids_) {
        case Ids::dense: return k + 1;
        case Ids::gaps: return 10 + 5 * k;
        case Ids::descending: return 1000 - 10 * k;
      }
      return 0;
    }
    ElementId button(ElementId parent) {
      UiCanvas& c = screen.canvas();
      // The store size before the create is k, the index of the element about to be made.
      c.next_id = idOf(c.size());
      const ElementId id = *c.createChild(parent, "button");
      static_cast<void>(screen.bindButton(id));
      return id;
    }
    UiElement& element(ElementId id) { return *screen.canvas().findElement(id); }
    UiScreen screen;
    Ids ids_;
    ElementId root = 0, first = 0, panel = 0, x1 = 0, y1 = 0, x2 = 0, last = 0;
  };
  struct Case {
    const char* name;
    std::function<void(Tree&)> change;
    ElementId Tree::*start;  // focused before the Tabs (first: none)
    std::vector<ElementId Tree::*> expected;
  };
  const Case cases[] = {
      {"all in store order",
       [](Tree&) {},
       nullptr,
       {&Tree::first, &Tree::x1, &Tree::y1, &Tree::x2, &Tree::last, &Tree::first}},
      {"a hidden panel later in the store",
       [](Tree& t) { t.element(t.panel).visible = false; },
       nullptr,
       {&Tree::first, &Tree::last, &Tree::first}},
      {"a disabled panel later in the store",
       [](Tree& t) { t.element(t.panel).enabled = false; },
       nullptr,
       {&Tree::first, &Tree::last, &Tree::first}},
      {"a contained panel later in the store",
       [](Tree& t) { ASSERT_TRUE(t.screen.setFocusGroup(t.panel, FocusGroup::contain)); },
       &Tree::x1,
       {&Tree::y1, &Tree::x2, &Tree::x1, &Tree::y1}},
      {"a contained panel, entered through its child",
       [](Tree& t) { ASSERT_TRUE(t.screen.setFocusGroup(t.panel, FocusGroup::contain)); },
       &Tree::y1,
       {&Tree::x2, &Tree::x1}},
      {"a loop of parents",
       [](Tree& t) { t.element(t.panel).parent_id = t.x2; },
       nullptr,
       {&Tree::first, &Tree::x1, &Tree::y1, &Tree::x2, &Tree::last}},
      {"a hidden panel in a loop of parents",
       [](Tree& t) {
         // Hiding panel must still hide all three of its descendants, even with the loop.
         t.element(t.panel).parent_id = t.x2;
         t.element(t.panel).visible = false;
       },
       nullptr,
       {&Tree::first, &Tree::last, &Tree::first}},
      {"a contained panel in a loop of parents",
       [](Tree& t) {
         t.element(t.panel).parent_id = t.x2;
         ASSERT_TRUE(t.screen.setFocusGroup(t.panel, FocusGroup::contain));
       },
       &Tree::x1,
       {&Tree::y1, &Tree::x2, &Tree::x1}},
  };
  for (const Case& c : cases) {
    // Each case is checked under all three identifier schemes.
    for (const Ids ids : {Ids::dense, Ids::gaps, Ids::descending}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(static_cast<int>(ids));
      Tree t(ids);
      c.change(t);
      t.screen.layout();
      if (c.start != nullptr) {
        ASSERT_TRUE(t.screen.setFocus(t.*c.start));
      }
      for (std::size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(i);
        t.screen.handleInput(InputEvent::keyDown(static_cast<std::uint32_t>(Key::tab)));
        EXPECT_EQ(t.screen.focusedElement(), t.*c.expected[i]);
        // The screen must never move focus onto an element it would itself refuse.
        EXPECT_TRUE(t.screen.canFocus(t.*c.expected[i]));
      }
    }
  }
}

// Random trees (parents earlier, later, missing, the element itself, loops; hidden and disabled
// elements; open and contain groups; identifiers dense or descending) against a plain walk up each
// element's ancestors: what can take focus, and where Tab goes from each element.
TEST(UiScreenFocus, CandidatesMatchAWalkUpTheTree) {
  // Odd seeds use dense identifiers, even ones descending by 3 from 1000, so both branches get 30
  // trees.
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    UiScreen screen = UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 400, 300));
    UiCanvas& c = screen.canvas();
    constexpr std::size_t kCount = 40;
    const bool descending = seed % 2 == 0;
    const auto idOf = [&](std::size_t k) { return descending ? ElementId(1000 - 3 * k) : ElementId(k + 1); };
    std::vector<FocusGroup> groups(kCount, FocusGroup::none);
    for (std::size_t k = 0; k < kCount; ++k) {
      ElementId parent = 0;
      // One case in six has no parent, one points up to five places later, possibly past the last
      // element and so to no element, one points to itself, and three point to a random earlier
      // element.
      switch (random() % 6) {
        case 0: parent = 0; break;
        case 1: parent = idOf(k + 1 + random() % 5); break;  // later in the store (or beyond the end)
        case 2: parent = idOf(k); break;                     // itself
        default: parent = k == 0 ? 0 : idOf(random() % k);   // earlier
      }
      c.next_id = idOf(k);
      const ElementId id = *c.createChild(parent, "e");
      UiElement& e = *c.findElement(id);
      // About one element in ten is hidden and one in ten disabled; three in four are bound as
      // buttons; one in five gets a group, open or contain with even odds.
      e.visible = random() % 10 != 0;
      e.enabled = random() % 10 != 0;
      if (random() % 4 != 0) static_cast<void>(screen.bindButton(id));
      if (random() % 5 == 0) {
        groups[k] = random() % 2 == 0 ? FocusGroup::open : FocusGroup::contain;
        ASSERT_TRUE(screen.setFocusGroup(id, groups[k]));
      }
    }
    screen.layout();
    // The reference reads groups and elements by the same index, so it takes store order to be
    // creation order.
    const std::span<const UiElement> elements = c.elements();
    // Strict ancestors as the walk meets them, at most one step per element.
    const auto ancestors = [&](const UiElement& e) {
      std::vector<std::size_t> out;
      std::size_t steps = elements.size();
      for (ElementId id = e.parent_id; id != 0 && steps-- > 0;) {
        const UiElement* a = c.findElement(id);
        if (a == nullptr) break;
        out.push_back(static_cast<std::size_t>(a - elements.data()));
        id = a->parent_id;
      }
      return out;
    };
    // The reference rule: a bound button, visible and enabled, with every ancestor visible and
    // enabled.
    const auto focusable = [&](std::size_t i) {
      const UiElement& e = elements[i];
      if (screen.kindOf(e.id) != WidgetKind::button || !e.visible || !e.enabled) return false;
      for (const std::size_t a : ancestors(e)) {
        if (!elements[a].visible || !elements[a].enabled) return false;
      }
      return true;
    };
    // The nearest contain group on the way up; open groups are skipped, as Tab order ignores them.
    const auto containOf = [&](std::size_t i) {
      for (const std::size_t a : ancestors(elements[i])) {
        if (groups[a] == FocusGroup::contain) return elements[a].id;
      }
      return ElementId{0};
    };
    for (std::size_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(screen.canFocus(elements[i].id), focusable(i));
      if (!focusable(i)) continue;
      // Tab from here: the next focusable element in store order that lies in the same contain group.
      const ElementId group = containOf(i);
      std::vector<ElementId> order;
      for (std::size_t j = 0; j < kCount; ++j) {
        if (!focusable(j)) continue;
        const std::vector<std::size_t> up = ancestors(elements[j]);
        const bool inside =
            group == 0 || std::any_of(up.begin(), up.end(), [&](std::size_t a) { return elements[a].id == group; });
        if (inside) order.push_back(elements[j].id);
      }
      const auto here = std::find(order.begin(), order.end(), elements[i].id);
      ASSERT_NE(here, order.end());
      // Past the end the order wraps to its front; with one candidate the next is the element
      // itself.
      const ElementId expected = std::next(here) == order.end() ? order.front() : *std::next(here);
      ASSERT_TRUE(screen.setFocus(elements[i].id));
      screen.handleInput(InputEvent::keyDown(Key::tab));
      EXPECT_EQ(screen.focusedElement(), expected);
    }
  }
}

TEST(UiScreenFocus, DirectionalMoves) {
  struct Case {
    const char* name;
    ElementId Scene::*from;
    Key key;
    ElementId Scene::*expected;
    // Defaults used by most cases: no wrapping, the panel an open group and enabled.
    bool wrap = false;
    FocusGroup panel = FocusGroup::open;
    bool panel_enabled = true;
  };
  const Case cases[] = {
      {"right: the nearest in the row", &Scene::a, Key::right, &Scene::b},
      {"left", &Scene::c_, Key::left, &Scene::b},
      {"down: the one below", &Scene::a, Key::down, &Scene::d},
      {"up: the aligned one beats the nearer diagonal", &Scene::d, Key::up, &Scene::a},
      {"nothing to the left stays", &Scene::a, Key::left, &Scene::a},
      {"nothing above stays", &Scene::b, Key::up, &Scene::b},
      {"wrap: round to the far end of the row", &Scene::a, Key::left, &Scene::c_, true},
      {"an open group is searched first", &Scene::p1, Key::right, &Scene::p2},
      {"without the group the nearer one wins", &Scene::p1, Key::right, &Scene::vslider, false, FocusGroup::none},
      {"an open group is left when nothing inside lies that way", &Scene::p1, Key::down, &Scene::vslider},
      {"a contained group is not left", &Scene::p1, Key::down, &Scene::p1, false, FocusGroup::contain},
      {"the hoverable is passed over: the diagonal beats the far one in the row", &Scene::d, Key::right, &Scene::b},
      {"the children of a disabled panel are passed over", &Scene::c_, Key::down, &Scene::vslider, false,
       FocusGroup::open, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.screen.settings.wrap_focus = c.wrap;
    // Overrides the open group the Scene sets, as each case asks.
    ASSERT_TRUE(s.screen.setFocusGroup(s.panel, c.panel));
    s.element(s.panel).enabled = c.panel_enabled;
    ASSERT_TRUE(s.screen.setFocus(s.*c.from));
    EXPECT_TRUE(s.send(keyDown(c.key)));
    EXPECT_EQ(s.screen.focusedElement(), s.*c.expected);
    // A move made by a key always shows focus.
    EXPECT_TRUE(s.screen.focusVisible());
  }
}

TEST(UiScreenFocus, DpadAndStickMoveAndTheStickRepeats) {
  Scene s;
  // With these settings a held direction first repeats somewhere between 0.3 and 0.45 seconds
  // after its press, as the frames below check.
  s.screen.settings.navigation_repeat = RepeatSettings{0.5, 0.4, 10.0};
  ASSERT_TRUE(s.screen.setFocus(s.a));
  EXPECT_TRUE(s.send(padDown(GamepadButton::dpad_right)));
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  EXPECT_TRUE(s.send(padUp(GamepadButton::dpad_right)));
  s.frame(1.0);  // released: no repeat
  EXPECT_EQ(s.screen.focusedElement(), s.b);

  // Handled, though the 0.3 deflection moves nothing.
  EXPECT_TRUE(s.send(stick(GamepadAxis::left_x, 0.3)));  // inside the dead zone
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  // Crossing out of the dead zone counts as one press and moves at once, b to c_.
  s.send(stick(GamepadAxis::left_x, 0.9));
  EXPECT_EQ(s.screen.focusedElement(), s.c_);
  s.frame(0.3);
  EXPECT_EQ(s.screen.focusedElement(), s.c_);  // within the delay
  // Reversing the stick is a new press in the new direction, and its repeat timer starts again.
  s.send(stick(GamepadAxis::left_x, -0.9));    // turned: a fresh press
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  s.frame(0.3);
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  // 0.3 plus 0.15 seconds after the fresh press the direction repeats once, b to a.
  s.frame(0.15);  // past the delay: one repeat
  EXPECT_EQ(s.screen.focusedElement(), s.a);
  // x is centred first so the down deflection is the only held direction, moving a to d.
  s.send(stick(GamepadAxis::left_x, 0.0));
  s.send(stick(GamepadAxis::left_y, 0.9));
  EXPECT_EQ(s.screen.focusedElement(), s.d);
  // The host's own key repeat is not a second press; the screen's repeat is.
  s.send(stick(GamepadAxis::left_y, 0.0));
  s.send(keyDown(Key::up));
  EXPECT_EQ(s.screen.focusedElement(), s.a);
  s.send(keyDown(Key::right));
  // The second key_down without a key_up is the host's repeat and moves nothing; 0.45 seconds of
  // the screen's own repeat then moves b to c_.
  s.send(keyDown(Key::right));
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  s.frame(0.45);
  EXPECT_EQ(s.screen.focusedElement(), s.c_);
}

TEST(UiScreenFocus, ActivationPressesThenClicksOnRelease) {
  struct Case {
    const char* name;
    InputEvent press;
    InputEvent release;
  };
  const Case cases[] = {
      {"enter", keyDown(Key::enter), keyUp(Key::enter)},
      {"space", keyDown(Key::space), keyUp(Key::space)},
      {"gamepad confirm", padDown(GamepadButton::confirm), padUp(GamepadButton::confirm)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    ASSERT_TRUE(s.screen.setFocus(s.b));
    EXPECT_TRUE(s.send(c.press));
    // The same key down again while held counts as a repeat, not a second press.
    EXPECT_TRUE(s.send(c.press));  // a repeat of the held key changes nothing
    // A frame brings the element's state up to date with the press.
    s.frame();
    EXPECT_EQ(s.state(s.b), ElementState::pressed);
    EXPECT_TRUE(s.screen.interactable(s.b)->is_pressed);
    EXPECT_TRUE(s.rec.clicks.empty());
    // Only the release of the key that pressed counts; the escape release is not handled.
    EXPECT_FALSE(s.send(keyUp(Key::escape)));  // another key's release is not the one
    EXPECT_TRUE(s.rec.clicks.empty());
    EXPECT_TRUE(s.send(c.release));
    EXPECT_EQ(s.rec.clicks, std::vector<ElementId>{s.b});
    EXPECT_EQ(s.state(s.b), ElementState::normal);
    // A second release finds nothing held and is not handled.
    EXPECT_FALSE(s.send(c.release));  // nothing held any more
    EXPECT_EQ(s.rec.clicks.size(), 1u);
  }
}

// Two controllers on one screen (the host's device numbers 3 and 7): each one's events act only on
// what that one holds. Focus starts on a; b lies to its right, c_ to b's right.
TEST(UiScreenFocus, EachControllerActsOnWhatItHolds) {
  constexpr std::uint32_t kOne = 3;
  constexpr std::uint32_t kTwo = 7;
  struct Step {
    // An event, or with none a frame of dt seconds, so timers run between events.
    std::optional<InputEvent> event;  // empty: a frame of `dt` seconds
    double dt = 0.0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    ElementId Scene::*focus;
    std::size_t clicks;
    // keyPressedWidget must be a at the end when true, 0 when false.
    bool held;  // a still holds a press at the end
  };
  const InputEvent one_down = InputEvent::padDown(kOne, GamepadButton::confirm);
  const InputEvent one_up = InputEvent::padUp(kOne, GamepadButton::confirm);
  const InputEvent two_down = InputEvent::padDown(kTwo, GamepadButton::confirm);
  const InputEvent two_up = InputEvent::padUp(kTwo, GamepadButton::confirm);
  const InputEvent one_right = InputEvent::padDown(kOne, GamepadButton::dpad_right);
  const InputEvent one_stick = InputEvent::padAxis(kOne, GamepadAxis::left_x, 0.9);
  const Case cases[] = {
      {"the other pad unplugged: the press still clicks",
       {{one_down}, {InputEvent::padDisconnected(kTwo)}, {one_up}},
       &Scene::a,
       1,
       false},
      {"its own pad unplugged: the press ends without a click",
       {{one_down}, {InputEvent::padDisconnected(kOne)}, {one_up}},
       &Scene::a,
       0,
       false},
      {"the other pad's tap neither presses again nor clicks", {{one_down}, {two_down}, {two_up}}, &Scene::a, 0, true},
      {"the holder's release clicks once", {{one_down}, {two_down}, {two_up}, {one_up}}, &Scene::a, 1, false},
      {"the keyboard's Enter does not release a pad's press",
       {{one_down}, {InputEvent::keyUp(Key::enter)}},
       &Scene::a,
       0,
       true},
      {"the other pad's stick at rest leaves the held stick repeating",
       {{one_stick}, {std::nullopt, 0.3}, {InputEvent::padAxis(kTwo, GamepadAxis::left_x, 0.02)}, {std::nullopt, 0.15}},
       &Scene::c_,
       0,
       false},
      {"the other pad unplugged leaves the held d-pad repeating",
       {{one_right}, {InputEvent::padDisconnected(kTwo)}, {std::nullopt, 0.45}},
       &Scene::c_,
       0,
       false},
      {"the other pad's d-pad release leaves the held d-pad repeating",
       {{one_right}, {InputEvent::padUp(kTwo, GamepadButton::dpad_right)}, {std::nullopt, 0.45}},
       &Scene::c_,
       0,
       false},
      {"its own stick centred stops the repeat",
       {{one_stick}, {InputEvent::padAxis(kOne, GamepadAxis::left_x, 0.0)}, {std::nullopt, 0.45}},
       &Scene::b,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // The same repeat settings as DpadAndStickMoveAndTheStickRepeats, so 0.45 seconds gives one
    // repeat.
    s.screen.settings.navigation_repeat = RepeatSettings{0.5, 0.4, 10.0};
    ASSERT_TRUE(s.screen.setFocus(s.a));
    for (const Step& step : c.steps) {
      if (step.event) {
        s.send(*step.event);
      } else {
        s.frame(step.dt);
      }
    }
    EXPECT_EQ(s.screen.focusedElement(), s.*c.focus);
    EXPECT_EQ(s.rec.clicks.size(), c.clicks);
    EXPECT_EQ(s.screen.keyPressedWidget(), c.held ? s.a : 0u);
  }
}

// The builders make events that route as named; a touch press needs its phase, which touchDown sets.
TEST(InputEvent, BuildersRouteAsNamed) {
  Scene s;
  // (170, 25) lies inside b, which spans 120..220 by 10..40.
  const Vec2 on_b{170, 25};
  EXPECT_TRUE(s.send(InputEvent::touchDown(0, on_b)));
  EXPECT_EQ(s.screen.capturedWidget(), s.b);
  EXPECT_TRUE(s.send(InputEvent::touchMove(0, Vec2{172, 26})));
  s.send(InputEvent::touchUp(0, Vec2{172, 26}));
  EXPECT_EQ(s.rec.clicks, std::vector<ElementId>{s.b});
  // A touch left with the default button is a move: it presses nothing.
  s.send(InputEvent{InputEventType::touch, on_b});
  EXPECT_EQ(s.screen.capturedWidget(), 0u);

  // (60, 25) lies inside a.
  s.send(InputEvent::mouseMove(Vec2{60, 25}));
  EXPECT_EQ(s.screen.hoveredWidget(), s.a);
  s.send(InputEvent::mouseDown(Vec2{60, 25}, 1));
  s.send(InputEvent::mouseUp(Vec2{60, 25}, 1));
  EXPECT_EQ(s.rec.clicks, (std::vector<ElementId>{s.b, s.a}));
  const double offset = s.box().scroll_offset.y;
  // (100, 200) lies inside the list, 10..210 by 150..250; a negative wheel amount scrolls the
  // content up, lowering the offset.
  EXPECT_TRUE(s.send(InputEvent::scroll(Vec2{100, 200}, -1.0)));
  EXPECT_LT(s.box().scroll_offset.y, offset);

  // The mouse press focused a, so Tab goes on to b.
  EXPECT_TRUE(s.send(InputEvent::keyDown(Key::tab)));
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  EXPECT_TRUE(s.send(InputEvent::keyDown(Key::tab, kShift)));
  EXPECT_EQ(s.screen.focusedElement(), s.a);
  EXPECT_TRUE(s.send(InputEvent::keyDown(Key::enter)));
  EXPECT_TRUE(s.send(InputEvent::keyUp(Key::enter)));
  EXPECT_TRUE(s.send(InputEvent::padDown(1, GamepadButton::dpad_right)));
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  EXPECT_TRUE(s.send(InputEvent::padUp(1, GamepadButton::dpad_right)));
  // b at 120..220 has only the hoverable h below it, so the move goes down to d.
  EXPECT_TRUE(s.send(InputEvent::padAxis(1, GamepadAxis::left_y, 1.0)));
  EXPECT_EQ(s.screen.focusedElement(), s.d);
  EXPECT_TRUE(s.send(InputEvent::padDown(1, GamepadButton::confirm)));
  EXPECT_TRUE(s.send(InputEvent::padUp(1, GamepadButton::confirm)));
  // One click each from touch, mouse, Enter on a and confirm on d.
  EXPECT_EQ(s.rec.clicks, (std::vector<ElementId>{s.b, s.a, s.a, s.d}));
}

TEST(UiScreenFocus, ActivationWithoutAClick) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> between;
  };
  const Case cases[] = {
      {"focus moved away", [](Scene& s) { s.send(keyDown(Key::tab)); }},
      {"disabled meanwhile", [](Scene& s) { s.screen.setEnabled(s.b, false); }},
      {"the pointer pressed", [](Scene& s) { s.send(mouse(InputEventType::mouse_down, 50, 20)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    ASSERT_TRUE(s.screen.setFocus(s.b));
    s.send(keyDown(Key::enter));
    c.between(s);
    s.send(keyUp(Key::enter));
    // A release over no element, so a pointer press from the third case ends without clicking
    // anything.
    s.send(mouse(InputEventType::mouse_up, 390, 290));
    EXPECT_TRUE(s.rec.clicks.empty());
    EXPECT_FALSE(s.screen.interactable(s.b)->is_pressed);
  }
  // Only buttons are activated.
  Scene s;
  // Enter on a focused slider is not handled and nothing is held pressed.
  ASSERT_TRUE(s.screen.setFocus(s.slider));
  EXPECT_FALSE(s.send(keyDown(Key::enter)));
  EXPECT_EQ(s.screen.keyPressedWidget(), 0u);
}

TEST(UiScreenFocus, CancelCallsTheHookWithTheFocus) {
  Scene s;
  // The hook runs even with nothing focused, and is told 0.
  EXPECT_TRUE(s.send(keyDown(Key::escape)));
  ASSERT_TRUE(s.screen.setFocus(s.p2));
  EXPECT_TRUE(s.send(padDown(GamepadButton::back)));
  EXPECT_EQ(s.rec.cancels, (std::vector<ElementId>{0, s.p2}));
  s.screen.on_cancel = {};
  // With no hook the cancel is not handled, leaving the key to the host.
  EXPECT_FALSE(s.send(keyDown(Key::escape)));  // no hook: left to the host
}

TEST(UiScreenFocus, SliderStepping) {
  struct Case {
    const char* name;
    ElementId Scene::*target;
    float step;
    float start;
    std::vector<InputEvent> keys;
    float expected;
    bool hooks;  // on_value_changing then on_value_changed, once per key
    ElementId Scene::*focus_after;
  };
  const Case cases[] = {
      {"right adds the step", &Scene::slider, 1.0f, 5.0f, {keyDown(Key::right)}, 6.0f, true, &Scene::slider},
      {"left takes it away", &Scene::slider, 1.0f, 5.0f, {keyDown(Key::left)}, 4.0f, true, &Scene::slider},
      {"no step: a twentieth of the range",
       &Scene::slider,
       0.0f,
       5.0f,
       {keyDown(Key::right)},
       5.5f,
       true,
       &Scene::slider},
      {"a negative step counts as none", &Scene::slider, -2.0f, 5.0f, {keyDown(Key::left)}, 4.5f, true, &Scene::slider},
      {"clamped at the end", &Scene::slider, 4.0f, 8.0f, {keyDown(Key::right)}, 10.0f, true, &Scene::slider},
      {"at the end: no hooks", &Scene::slider, 1.0f, 10.0f, {keyDown(Key::right)}, 10.0f, false, &Scene::slider},
      {"home", &Scene::slider, 1.0f, 5.0f, {keyDown(Key::home)}, 0.0f, true, &Scene::slider},
      {"end", &Scene::slider, 1.0f, 5.0f, {keyDown(Key::end)}, 10.0f, true, &Scene::slider},
      {"d-pad", &Scene::slider, 1.0f, 5.0f, {padDown(GamepadButton::dpad_right)}, 6.0f, true, &Scene::slider},
      {"vertical: down towards the bottom end",
       &Scene::vslider,
       1.0f,
       5.0f,
       {keyDown(Key::down)},
       6.0f,
       true,
       &Scene::vslider},
      {"vertical: up", &Scene::vslider, 1.0f, 5.0f, {keyDown(Key::up)}, 4.0f, true, &Scene::vslider},
      {"horizontal: up moves focus instead", &Scene::slider, 1.0f, 5.0f, {keyDown(Key::up)}, 5.0f, false, &Scene::d},
      {"vertical: left moves focus instead",
       &Scene::vslider,
       1.0f,
       5.0f,
       {keyDown(Key::left)},
       5.0f,
       false,
       &Scene::p1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    Slider* slider = s.screen.slider(s.*c.target);
    slider->step_value = c.step;
    slider->value = c.start;
    ASSERT_TRUE(s.screen.setFocus(s.*c.target));
    for (const InputEvent& e : c.keys) EXPECT_TRUE(s.send(e));
    EXPECT_FLOAT_EQ(s.screen.slider(s.*c.target)->value, c.expected);
    // When the value changes, each hook runs once per key with the new value; otherwise neither
    // runs.
    EXPECT_EQ(s.rec.changing, c.hooks ? std::vector<float>{c.expected} : std::vector<float>{});
    EXPECT_EQ(s.rec.changed, c.hooks ? std::vector<float>{c.expected} : std::vector<float>{});
    EXPECT_EQ(s.screen.focusedElement(), s.*c.focus_after);
  }
}

// A key's step moves the slider's fill and handle in the next layout, incrementally too: the
// screen must count a value it set itself among the widgets the layout writes back.
TEST(UiScreenFocus, SliderStepMovesFillAndHandle) {
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental layout" : "full layout");
    UiScreen screen = UiScreen::init(Allocator{std::pmr::new_delete_resource()}, Rect::fromSize(0, 0, 400, 300));
    screen.settings.incremental_layout = incremental;
    UiCanvas& c = screen.canvas();
    const ElementId track = *c.createElement("track");
    // A 200-wide track from 100 to 300, so a value v places the fill's right edge and the handle's
    // centre at 100 + 200 v.
    c.findElement(track)->transform = UiTransform2d::init(Anchors::default_(), Offsets{100, 100, 300, 110});
    const ElementId fill = *c.createChild(track, "fill");
    const ElementId handle = *c.createChild(track, "handle");
    // The handle is 10 wide, from 5 before that point to 5 after it.
    c.findElement(handle)->transform = UiTransform2d::init(Anchors{}, Offsets{-5, 0, 5, 0});
    Slider* slider = *screen.bindSlider(track, Orientation::horizontal, fill, handle);
    slider->value = 0.5f;
    slider->step_value = 0.25f;
    // Layout once before the keys, so the key steps are the only change the next layouts see.
    screen.layout();
    ASSERT_TRUE(screen.setFocus(track));
    // Right takes 0.5 to 0.75, so the fill ends at 250 and the handle starts at 245; home and end
    // then move both to the ends.
    for (const Key key : {Key::right, Key::home, Key::end}) {
      EXPECT_TRUE(screen.handleInput(keyDown(key)));
      screen.layout();
      const double x = 100.0 + 200.0 * double(screen.slider(track)->value);
      EXPECT_EQ(c.findElement(fill)->computed_rect.right, x);
      EXPECT_EQ(c.findElement(handle)->computed_rect.left, x - 5.0);
    }
  }
}

TEST(UiScreenFocus, FocusedScrollBoxScrollsWithKeys) {
  struct Case {
    const char* name;
    double start;
    std::vector<InputEvent> keys;
    double expected;
    ElementId Scene::*focus_after;
  };
  const Case cases[] = {
      {"down by the wheel step", 0.0, {keyDown(Key::down)}, -48.0, &Scene::list},
      {"up", -100.0, {keyDown(Key::up)}, -52.0, &Scene::list},
      {"page down by the view's height", 0.0, {keyDown(Key::page_down)}, -100.0, &Scene::list},
      {"page up, clamped", -60.0, {keyDown(Key::page_up)}, 0.0, &Scene::list},
      {"end", 0.0, {keyDown(Key::end)}, -300.0, &Scene::list},
      {"home", -120.0, {keyDown(Key::home)}, 0.0, &Scene::list},
      {"no room upwards: focus moves instead", 0.0, {keyDown(Key::up)}, 0.0, &Scene::slider},
      {"no room downwards: focus stays, nothing below", -300.0, {keyDown(Key::down)}, -300.0, &Scene::list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // Layout after setting the offset, so the rows stand where the case starts.
    s.screen.scrollBox(s.list)->setScrollOffset(Vec2{0, c.start});
    s.screen.layout();
    ASSERT_TRUE(s.screen.setFocus(s.list));
    for (const InputEvent& e : c.keys) EXPECT_TRUE(s.send(e));
    EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, c.expected);
    EXPECT_EQ(s.screen.focusedElement(), s.*c.focus_after);
  }
}

TEST(UiScreenFocus, FocusedScrollBarScrollsItsBoxAlongItsAxis) {
  Scene s;
  // The bar is placed along the view's right-hand 10 pixels, past the 180-wide rows.
  const ElementId bar = s.place(s.list, 190, 0, 10, 100);
  // Binding the scroll box again, now with the bar.
  ScrollBox* box = *s.screen.bindScrollBox(s.list, s.content, bar);
  box->is_horizontal_scrolling_enabled = false;
  s.screen.layout();
  ASSERT_TRUE(s.screen.setFocus(bar));
  s.send(keyDown(Key::down));
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -48.0);
  s.send(keyDown(Key::end));
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -300.0);
  EXPECT_EQ(s.screen.scrollBar(bar)->value, 1.0f);  // the bar follows its box
  s.send(keyDown(Key::page_up));
  // A page up from -300 by the view's 100 gives -200.
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -200.0);
  EXPECT_EQ(s.screen.focusedElement(), bar);
  // Left is not the bar's axis, so it moves focus instead of scrolling.
  s.send(keyDown(Key::left));  // across the bar: focus moves, to the view the bar overlaps
  EXPECT_EQ(s.screen.focusedElement(), s.list);
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -200.0);
}

TEST(UiScreenFocus, MovingFocusScrollsItIntoView) {
  Scene s;
  ASSERT_TRUE(s.screen.setFocus(s.rows[1]));
  // rows[1] spans 40..80, inside the 100-pixel view.
  EXPECT_EQ(s.box().scroll_offset.y, 0.0);  // already fully visible
  s.send(keyDown(Key::down));
  s.send(keyUp(Key::down));
  EXPECT_EQ(s.screen.focusedElement(), s.rows[2]);
  // rows[2] ends at 120, so the offset that puts its bottom at the view's 100 is -20.
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -20.0);  // row 2 (80..120 in the content) ends at the view's bottom
  // A second move before the next layout scrolls from where the first one left the rows.
  s.send(keyDown(Key::down));
  s.send(keyUp(Key::down));
  EXPECT_EQ(s.screen.focusedElement(), s.rows[3]);
  // rows[3] ends at 160, so the offset is 100 minus 160, -60.
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -60.0);
  s.screen.layout();
  EXPECT_DOUBLE_EQ(s.rect(s.rows[3]).bottom, s.rect(s.list).bottom);
  // Upwards the row's top meets the view's top; the last row scrolls to the end.
  ASSERT_TRUE(s.screen.setFocus(s.rows[0]));
  // rows[0] at 0..40 scrolls its top back to the view's top.
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, 0.0);
  ASSERT_TRUE(s.screen.setFocus(s.rows[9]));
  // rows[9] at 360..400 ends at the content's end, -300.
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -300.0);
  // A pointer press focuses without scrolling.
  s.screen.layout();
  // At offset -300 the view's y 160 is content y 310, inside rows[7] at 280..320, which shows only
  // from 150 to 170 on screen.
  s.send(mouse(InputEventType::mouse_down, 50, 160));  // row 7, half shown
  s.send(mouse(InputEventType::mouse_up, 50, 160));
  EXPECT_EQ(s.screen.focusedElement(), s.rows[7]);
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, -300.0);
}

TEST(UiScreenFocus, AnimatedScrollIntoViewCoastsExactlyThere) {
  Scene s;
  s.screen.settings.animate_scroll_into_view = true;
  s.screen.scrollBox(s.list)->momentum_duration = 0.25f;
  // rows[5] ends at 240 in the content, so it needs the offset 100 minus 240, -140.
  ASSERT_TRUE(s.screen.setFocus(s.rows[5]));  // 200..240 in the content: needs -140
  // Nothing moves before the first frame; the box only starts coasting.
  EXPECT_EQ(s.box().scroll_offset.y, 0.0);
  EXPECT_TRUE(s.box().momentum_is_active);
  s.frame(0.125);
  const double halfway = s.box().scroll_offset.y;
  EXPECT_LT(halfway, -70.0);  // coasting slows down: more than half the way in half the time
  EXPECT_GT(halfway, -140.0);
  // Ten more frames take the time past the 0.25 seconds of coasting, which must end exactly at
  // -140.
  for (int i = 0; i < 10; ++i) s.frame(1.0 / 60.0);
  EXPECT_FALSE(s.box().momentum_is_active);
  EXPECT_NEAR(s.box().scroll_offset.y, -140.0, 1e-6);
  EXPECT_NEAR(s.rect(s.rows[5]).bottom, s.rect(s.list).bottom, 1e-6);

  // Without coasting on the box it jumps.
  s.screen.scrollBox(s.list)->momentum_duration = 0.0f;
  ASSERT_TRUE(s.screen.setFocus(s.rows[0]));
  // With a coasting time of 0 the offset is set at once.
  EXPECT_DOUBLE_EQ(s.box().scroll_offset.y, 0.0);
}

TEST(UiScreenFocus, FocusHookSeesEveryChangeWithItsContext) {
  Scene s;
  ASSERT_TRUE(s.screen.setFocus(s.a));
  s.send(keyDown(Key::tab));
  // (260, 20) lies inside c_, 230..330 by 10..40.
  s.send(mouse(InputEventType::mouse_down, 260, 20));  // presses c
  s.send(mouse(InputEventType::mouse_up, 260, 20));
  s.send(mouse(InputEventType::mouse_down, 260, 20));  // already focused: no call
  s.send(mouse(InputEventType::mouse_up, 260, 20));
  ASSERT_TRUE(s.screen.setFocus(0));
  // Four calls, with none for the second press on the already focused c_.
  const std::vector<std::pair<ElementId, ElementId>> expected = {{0, s.a}, {s.a, s.b}, {s.b, s.c_}, {s.c_, 0}};
  EXPECT_EQ(s.rec.focus_changes, expected);
}

TEST(UiScreenFocus, PointerFocusesWithoutShowingItUntilKeysMoveIt) {
  CountingResource resource;
  Scene s(&resource);
  // An empty TextMeasurer, since no element here has text.
  UiPainter painter = UiPainter::init(Allocator{&resource}, TextMeasurer{});
  DrawQueue queue = DrawQueue::init(Allocator{&resource});
  Style style;
  style[LookState::normal].fill = Color{0, 0, 0, 1};
  style[LookState::hover].fill = Color{0, 0, 1, 1};
  style[LookState::pressed].fill = Color{1, 0, 0, 1};
  style[LookState::focused].fill = Color{0, 1, 0, 1};
  const StyleId id = *painter.addStyle(style);
  ASSERT_TRUE(painter.setStyle(s.b, id));
  ASSERT_TRUE(painter.setStyle(s.c_, id));
  // Lays out and paints, then returns the colour of the first command drawn at the element's
  // top-left corner, or Color{} if none is.
  const auto fillOf = [&](ElementId element) {
    s.screen.layout();
    queue.clear();
    EXPECT_TRUE(painter.paint(s.screen, queue));
    const Rect r = s.rect(element);
    for (const DrawCommand& cmd : queue.commands()) {
      if (cmd.position.x == r.left && cmd.position.y == r.top) return cmd.color;
    }
    return Color{};
  };

  // (150, 20) lies inside b.
  s.send(mouse(InputEventType::mouse_down, 150, 20));
  s.send(mouse(InputEventType::mouse_up, 150, 20));
  EXPECT_EQ(s.screen.focusedElement(), s.b);
  EXPECT_FALSE(s.screen.focusVisible());
  // The hover fill: focus taken by the pointer is not shown.
  EXPECT_EQ(fillOf(s.b), (Color{0, 0, 1, 1}));  // hover, not focused
  s.send(mouse(InputEventType::mouse_move, 390, 290));
  // The pointer gone, b shows its normal fill.
  EXPECT_EQ(fillOf(s.b), (Color{0, 0, 0, 1}));

  s.send(keyDown(Key::tab));
  EXPECT_EQ(s.screen.focusedElement(), s.c_);
  EXPECT_TRUE(s.screen.focusVisible());
  EXPECT_EQ(fillOf(s.c_), (Color{0, 1, 0, 1}));
  EXPECT_EQ(fillOf(s.b), (Color{0, 0, 0, 1}));
  s.send(mouse(InputEventType::mouse_move, 260, 20));
  EXPECT_EQ(fillOf(s.c_), (Color{0, 1, 0, 1}));  // focus over hover
  s.send(keyDown(Key::enter));
  // The pressed look wins over the focused one while Enter is held.
  EXPECT_EQ(fillOf(s.c_), (Color{1, 0, 0, 1}));  // pressed keeps its look
  s.send(keyUp(Key::enter));

  // Hover never moves focus; a press on nothing focusable keeps it but hides it.
  s.send(mouse(InputEventType::mouse_move, 150, 20));
  EXPECT_EQ(s.screen.focusedElement(), s.c_);
  s.send(mouse(InputEventType::mouse_down, 390, 290));
  s.send(mouse(InputEventType::mouse_up, 390, 290));
  EXPECT_EQ(s.screen.focusedElement(), s.c_);
  EXPECT_FALSE(s.screen.focusVisible());
  EXPECT_EQ(fillOf(s.c_), (Color{0, 0, 0, 1}));
}

TEST(UiScreenFocus, SteadyNavigationAllocatesNothing) {
  CountingResource resource;
  Scene s(&resource);
  s.rec.focus_changes.reserve(1000);  // the recorder's own growth is not the screen's
  s.rec.clicks.reserve(1000);
  s.rec.changing.reserve(1000);
  s.rec.changed.reserve(1000);
  // Each frame mixes focus changes that scroll the list, Tab in both directions, arrows, stick,
  // d-pad and activation, so the steady state covers every path.
  const auto frame = [&](int i) {
    // i * 7 % 10 visits every row in turn, as 7 and 10 share no factor.
    static_cast<void>(s.screen.setFocus(s.rows[std::size_t(i * 7 % 10)]));  // scrolls the list
    s.send(keyDown(Key::tab, i % 2 == 0 ? 0 : kShift));
    s.send(keyDown(Key::down));
    s.send(keyUp(Key::down));
    s.send(stick(GamepadAxis::left_x, i % 2 == 0 ? 1.0 : -1.0));
    s.send(stick(GamepadAxis::left_x, 0.0));
    s.send(padDown(GamepadButton::dpad_up));
    s.send(padUp(GamepadButton::dpad_up));
    s.send(keyDown(Key::enter));
    s.send(keyUp(Key::enter));
    s.frame(0.5);
  };
  // Two warm-up frames let every buffer reach its size before counting starts.
  frame(0);
  frame(1);
  // Deallocations are counted too, so freeing and remaking a buffer each frame would also fail.
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (int i = 2; i < 30; ++i) frame(i);
  EXPECT_EQ(resource.allocations + resource.deallocations, resource_calls);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
  // Shows the measured frames really moved focus.
  EXPECT_GT(s.rec.focus_changes.size(), 20u);
}

TEST(UiScreenFocus, SettingsOnElementZeroAreRefused) {
  Scene s;
  // Element 0 is refused, as setFocus(0) uses 0 to mean no focus.
  EXPECT_EQ(s.screen.setFocusable(0, true).error(), Error::invalid_element);
  EXPECT_EQ(s.screen.setTabIndex(0, 1).error(), Error::invalid_element);
  EXPECT_EQ(s.screen.setFocusGroup(0, FocusGroup::open).error(), Error::invalid_element);
}

}  // namespace
