// Change tracking against the full pass: two identical screens take the same seeded sequences of
// input and host edits, one laid out and painted in full every frame, the other with
// incremental_layout and UiPainter::paintFrame. After every frame their rectangles, states and
// sorted commands must be equal.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_counter.hpp"
#include "screen_ops.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

double fakeAdvance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size / 2.0; }
double fakeLineHeight(void*, FontId, double size) { return size; }
constexpr TextMeasurer kMeasurer{&fakeAdvance, &fakeLineHeight, nullptr};

constexpr std::array<std::string_view, 4> kTexts = {"Play", "Options and more", "", "Quit the game now please"};

InputEvent pointer(InputEventType type, double x, double y) {
  InputEvent e{type};
  e.position = Vec2{x, y};
  return e;
}

InputEvent key(InputEventType type, Key k) {
  InputEvent e{type};
  e.key = static_cast<std::uint32_t>(k);
  return e;
}

Look filled(Color c) {
  Look l;
  l.fill = c;
  l.label.font_size = 12;
  return l;
}

// A menu panel with buttons, a scrolling list of buttons and sliders with its bar, a faded toast.
struct Scene {
  explicit Scene(bool incremental, std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 320, 240))),
        painter(UiPainter::init(Allocator{resource}, kMeasurer)),
        queue(DrawQueue::init(Allocator{resource})),
        incremental_(incremental) {
    screen.settings.incremental_layout = incremental;
    Style button = Style::of(filled(Color{0.2f, 0.3f, 0.6f, 1}));
    button[LookState::hover].fill = Color{0.3f, 0.5f, 0.9f, 1};
    button[LookState::pressed].fill = Color{0.1f, 0.2f, 0.4f, 1};
    button[LookState::focused].outline = LookOutline{Color::white(), 2.0};
    button[LookState::disabled].fill = Color{0.4f, 0.4f, 0.4f, 0.5f};
    button[LookState::selected].fill = Color{0.9f, 0.8f, 0.1f, 1};
    styles[0] = *painter.addStyle(button);
    styles[1] = *painter.addStyle(Style::of(filled(Color{0.1f, 0.1f, 0.1f, 1})));
    Style other = Style::of(filled(Color{0.8f, 0.2f, 0.2f, 1}));
    other[LookState::hover].label.text = "hovered";
    styles[2] = *painter.addStyle(other);
    // A border-only frame whose borders outgrow the rows: fitted, with cells that come and go as rows resize.
    for (Look& look : painter.style(styles[2])->looks) {
      look.frame = LookFrame{7, Vec2{0, 0}, Vec2{1, 1}, 16, 20, 16, 20, Color::white(), false, Vec2{32, 32}};
    }

    UiCanvas& c = screen.canvas();
    root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    panel = place(root, 10, 10, 140, 220, 1);
    for (int i = 0; i < 3; ++i) {
      const ElementId b = place(panel, 10, 10 + 40.0 * i, 120, 30, 0);
      static_cast<void>(painter.setText(b, kTexts[std::size_t(i)]));
      static_cast<void>(screen.bindButton(b));
      rows.push_back(b);
    }
    list = place(root, 160, 10, 150, 150, 1);
    content = place(list, 0, 0, 140, 400, 1);
    bar = place(list, 140, 0, 10, 150, 1);
    thumb = place(bar, 0, 0, 10, 10, 0);
    for (int i = 0; i < 12; ++i) {
      const ElementId row = place(content, 5, 5 + 32.0 * i, 130, 28, i % 3 == 2 ? 2 : 0);
      if (i % 3 == 1) {
        const ElementId fill = place(row, 0, 0, 0, 28, 1);
        fill_of.push_back(fill);
        static_cast<void>(screen.bindSlider(row, Orientation::horizontal, fill));
      } else {
        static_cast<void>(screen.bindButton(row));
      }
      rows.push_back(row);
    }
    static_cast<void>(screen.bindScrollBox(list, content, bar));
    static_cast<void>(screen.bindScrollBar(bar, Orientation::vertical, thumb));
    if (ScrollBar* b = screen.scrollBar(bar)) {
      b->scrollable_entity = list;
      b->is_auto_fade_enabled = true;  // shown by scrolling, faded out after a short idle time
      b->auto_fade_delay = 0.1f;
      b->auto_fade_speed = 8.0f;
    }
    toast = place(root, 160, 170, 150, 60, 2);
    static_cast<void>(screen.bindFader(toast));
    frame();
  }

  ElementId place(ElementId parent, double x, double y, double w, double h, int style) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    static_cast<void>(painter.setStyle(id, styles[std::size_t(style)]));
    return id;
  }

  void frame() {
    screen.update(1.0 / 60.0);
    screen.layout();
    if (incremental_) {
      ASSERT_TRUE(painter.paintFrame(screen, queue));
    } else {
      queue.clear();
      ASSERT_TRUE(painter.paint(screen, queue));
      queue.sort();
    }
  }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  bool incremental_;
  std::array<StyleId, 3> styles{};
  ElementId root = 0, panel = 0, list = 0, content = 0, bar = 0, thumb = 0, toast = 0;
  std::vector<ElementId> rows;
  std::vector<ElementId> fill_of;
};

// One step of a sequence, done the same way to both scenes. Host edits are marked as the header
// asks; the full scene ignores the marks.
void applyStep(Scene& s, std::uint32_t kind, std::uint32_t a, std::uint32_t b) {
  UiCanvas& c = s.screen.canvas();
  const ElementId row = s.rows[a % s.rows.size()];
  const double x = double(a % 330);
  const double y = double(b % 250);
  switch (kind) {
    case 0: s.screen.handleInput(pointer(InputEventType::mouse_move, x, y)); break;
    case 1: s.screen.handleInput(pointer(InputEventType::mouse_down, x, y)); break;
    case 2: s.screen.handleInput(pointer(InputEventType::mouse_up, x, y)); break;
    case 3: {
      InputEvent wheel = pointer(InputEventType::scroll, x, y);
      wheel.delta = (b % 2 == 0) ? -1.0 : 1.0;
      s.screen.handleInput(wheel);
      break;
    }
    case 4: {
      constexpr std::array<Key, 6> kKeys = {Key::tab, Key::down, Key::up, Key::right, Key::enter, Key::space};
      const Key k = kKeys[b % kKeys.size()];
      s.screen.handleInput(key(a % 3 == 0 ? InputEventType::key_up : InputEventType::key_down, k));
      break;
    }
    case 5: {  // the host moves an element: a row, or a panel, the list or its content with theirs
      const std::array<ElementId, 4> moved = {row, s.panel, s.list, s.content};
      const ElementId id = moved[b % 7 < 4 ? 0 : b % 4];
      UiElement* e = c.findElement(id);
      e->transform.offsets.left += double(int(b % 7) - 3);
      e->transform.offsets.right += double(int(b % 5) - 2);
      e->transform.offsets.top += double(int(a % 5) - 2);
      s.screen.markChanged(id);
      break;
    }
    case 6: {  // the host hides or shows an element
      UiElement* e = c.findElement(b % 2 == 0 ? row : s.toast);
      e->visible = !e->visible;
      s.screen.markChanged(e->id);
      break;
    }
    case 7: static_cast<void>(s.screen.setEnabled(row, b % 3 != 0)); break;
    case 8: {  // a style changes at run time
      Style* style = s.painter.style(s.styles[b % 3]);
      style->looks[a % 5].fill.g = float(b % 10) / 10.0f;
      break;
    }
    case 9: static_cast<void>(s.painter.setText(row, kTexts[b % kTexts.size()])); break;
    case 10: static_cast<void>(s.painter.setStyle(row, s.styles[b % 3])); break;
    case 11:  // bindings come and go
      if (s.screen.kindOf(row) == WidgetKind::button) {
        static_cast<void>(s.screen.unbind(row));
      } else if (s.screen.kindOf(row) == WidgetKind::none) {
        static_cast<void>(s.screen.bindButton(row));
      }
      break;
    case 12:  // the host sets a slider's value
      if (Slider* slider = s.screen.slider(row)) {
        slider->value = float(b % 11) / 10.0f;
        s.screen.markChanged(row);
      }
      break;
    case 13:  // the host scrolls the list
      if (ScrollBox* box = s.screen.scrollBox(s.list)) {
        box->setScrollOffset(Vec2{0.0, -double(b % 300)});
        s.screen.markChanged(s.list);
      }
      break;
    case 14:  // the toast fades
      if (Fader* f = s.screen.fader(s.toast)) {
        f->fade(b % 2 == 0 ? 0.0f : 1.0f, 4.0f);
      }
      break;
    case 15:  // the host reorders drawing
      c.findElement(row)->draw_order = std::int32_t(b % 3);
      s.screen.markChanged(row);
      break;
    case 16:  // the window changes size or density
      s.screen.device.enabled = b % 3 != 0;
      s.screen.device.scaling.reference_size = Vec2{320, 240};
      s.screen.device.scaling.device_size = Vec2{320.0 + double(b % 4) * 80.0, 240.0 + double(a % 3) * 60.0};
      break;
    case 17: {  // two controllers: confirm, the d-pad and the stick, and one unplugged
      const std::uint32_t pad = a % 2;
      constexpr std::array<GamepadButton, 3> kButtons = {GamepadButton::confirm, GamepadButton::dpad_down,
                                                         GamepadButton::dpad_right};
      const GamepadButton button = kButtons[b % kButtons.size()];
      const double value = double(int(b % 5) - 2) / 2.0;
      switch (a / 2 % 6) {
        case 0:
        case 1: s.screen.handleInput(InputEvent::padDown(pad, button)); break;
        case 2: s.screen.handleInput(InputEvent::padUp(pad, button)); break;
        case 3: s.screen.handleInput(InputEvent::padAxis(pad, GamepadAxis::left_x, value)); break;
        case 4: s.screen.handleInput(InputEvent::padAxis(pad, GamepadAxis::left_y, value)); break;
        default: s.screen.handleInput(InputEvent::padDisconnected(pad)); break;
      }
      break;
    }
    case 25: {  // a button's hover colours another element, or no longer does
      if (Interactable* it = s.screen.interactable(row)) {
        if (b % 2 == 0) {
          it->hover_state_actions = StateActionList{};
        } else {
          it->hover_state_actions.add(
              StateAction{ColorAction{s.rows[b % s.rows.size()], Color{1, 0, float(b % 3) * 0.5f, 1}}});
        }
        s.screen.markChanged(row);
        s.screen.markChanged(s.rows[b % s.rows.size()]);
      }
      break;
    }
    case 26: {  // the host hides or disables the whole panel
      UiElement* p = c.findElement(s.panel);
      if (b % 2 == 0) {
        p->visible = !p->visible;
        s.screen.markChanged(s.panel);
      } else {
        static_cast<void>(s.screen.setEnabled(s.panel, !p->enabled));
      }
      break;
    }
    case 27:  // the list is raised above the rest, or lowered again
      if (b % 3 == 0) {
        static_cast<void>(s.screen.clearLayer(s.list));
      } else {
        static_cast<void>(s.screen.setLayer(s.list, int(b % 3) * 2 - 3));
      }
      break;
    case 28:  // the panel opens as a modal dialog, or closes
      if (s.screen.isOverlayOpen(s.panel)) {
        static_cast<void>(s.screen.closeOverlay(s.panel));
      } else {
        static_cast<void>(s.screen.openModal(s.panel));
      }
      break;
    case 29:  // the toast opens as a popup, or closes
      if (s.screen.isOverlayOpen(s.toast)) {
        static_cast<void>(s.screen.closeOverlay(s.toast));
      } else {
        static_cast<void>(s.screen.openPopup(s.toast));
      }
      break;
    case 30:  // a row is selected, or no longer
      static_cast<void>(s.screen.setSelected(row, !s.screen.isSelected(row)));
      break;
    default: break;  // a frame where nothing happens
  }
}

void expectSame(const Scene& full, const Scene& incremental) {
  const std::span<const UiElement> a = full.screen.canvas().elements();
  const std::span<const UiElement> b = incremental.screen.canvas().elements();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].computed_rect, b[i].computed_rect) << "element " << a[i].id;
    ASSERT_EQ(a[i].state, b[i].state) << "element " << a[i].id;
    ASSERT_EQ(a[i].visible, b[i].visible) << "element " << a[i].id;
  }
  ASSERT_EQ(full.screen.canvas().hovered_id, incremental.screen.canvas().hovered_id);
  ASSERT_EQ(full.screen.focusedElement(), incremental.screen.focusedElement());
  const std::span<const DrawCommand> p = full.queue.commands();
  const std::span<const DrawCommand> q = incremental.queue.commands();
  ASSERT_EQ(p.size(), q.size());
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_TRUE(p[i] == q[i]) << "command " << i;
}

TEST(IncrementalFrames, MatchTheFullPassOverRandomSequences) {
  std::size_t kept = 0;
  std::size_t patched = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    Scene full(false);
    Scene incremental(true);
    std::mt19937 random(seed);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      // Mostly pointer and keys, as in a real session; a frame may take several events.
      const auto events = static_cast<std::uint32_t>(random() % 3);
      for (std::uint32_t e = 0; e <= events; ++e) {
        const auto roll = static_cast<std::uint32_t>(random() % 40);
        const std::uint32_t kind = roll < 12 ? roll % 5 : roll - 7;
        const auto a = static_cast<std::uint32_t>(random());
        const auto b = static_cast<std::uint32_t>(random());
        applyStep(full, kind, a, b);
        applyStep(incremental, kind, a, b);
      }
      full.frame();
      incremental.frame();
      ASSERT_NO_FATAL_FAILURE(expectSame(full, incremental));
      const std::size_t painted = incremental.painter.lastFramePainted();
      if (painted == 0) ++kept;
      if (painted > 0 && painted < incremental.screen.canvas().size()) ++patched;
    }
  }
  // The sequences reach both shortcuts, not only the full paint.
  EXPECT_GT(kept, 0u);
  EXPECT_GT(patched, 0u);
}

Vec2 centreOf(const Scene& s, ElementId id) {
  const Rect r = s.screen.canvas().findElement(id)->computed_rect;
  return Vec2{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::vector<DrawCommand> commandsOf(const Scene& s) { return {s.queue.commands().begin(), s.queue.commands().end()}; }

// The scene with change tracking beside its twin painted in full, fed the same events.
struct Twins {
  Twins() {
    // The scroll bar's thumb settles on the second layout.
    for (int i = 0; i < 2; ++i) frame();
  }
  void send(const InputEvent& event) {
    full.screen.handleInput(event);
    tracked.screen.handleInput(event);
  }
  void frame() {
    full.frame();
    tracked.frame();
  }
  Scene full{false};
  Scene tracked{true};
};

TEST(IncrementalFrames, AStillFrameLaysOutHitTestsAndPaintsNothing) {
  Twins t;
  const Vec2 at = centreOf(t.tracked, t.tracked.rows[0]);
  t.send(pointer(InputEventType::mouse_move, at.x, at.y));
  t.frame();
  const DrawCommand* data = t.tracked.queue.commands().data();
  const std::vector<DrawCommand> before = commandsOf(t.tracked);
  t.frame();
  EXPECT_EQ(t.tracked.screen.lastLayoutCount(), 0u);
  EXPECT_FALSE(t.tracked.screen.lastLayoutHitTested());
  EXPECT_TRUE(t.full.screen.lastLayoutHitTested());
  EXPECT_EQ(t.tracked.painter.lastFramePainted(), 0u);
  EXPECT_EQ(t.tracked.queue.commands().data(), data);
  EXPECT_EQ(commandsOf(t.tracked), before);
  EXPECT_EQ(commandsOf(t.tracked), commandsOf(t.full));
}

// Hovering, pressing and focusing change states only: the elements whose look changed are painted
// again, in place or spliced in, and the frame equals a full paint.
TEST(IncrementalFrames, StateChangesPatchOnlyTheirElements) {
  Twins t;
  const Vec2 a = centreOf(t.tracked, t.tracked.rows[0]);
  const Vec2 b = centreOf(t.tracked, t.tracked.rows[1]);
  struct Step {
    const char* name;
    InputEvent event;
    std::size_t painted;
  };
  // The focused look adds an outline: more commands than before, spliced into the frame.
  const std::vector<Step> steps = {
      {"hover the first button", pointer(InputEventType::mouse_move, a.x, a.y), 1},
      {"press it", pointer(InputEventType::mouse_down, a.x, a.y), 1},
      {"release it", pointer(InputEventType::mouse_up, a.x, a.y), 1},
      {"move to the second", pointer(InputEventType::mouse_move, b.x, b.y), 2},
      // The first kept its look (its focus was not shown): its commands are kept.
      {"Tab moves the focus from the first and shows it", key(InputEventType::key_down, Key::tab), 1},
      {"a press hides it again", pointer(InputEventType::mouse_down, b.x, b.y), 1},
      {"release", pointer(InputEventType::mouse_up, b.x, b.y), 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    t.send(step.event);
    t.frame();
    EXPECT_EQ(t.tracked.screen.lastLayoutCount(), 0u);
    EXPECT_EQ(t.tracked.painter.lastFramePainted(), step.painted);
    EXPECT_EQ(commandsOf(t.tracked), commandsOf(t.full));
  }
}

// A button's hover colours another element; the host then removes the action and marks both: the
// tracked frame drops the colour as a full paint does.
TEST(IncrementalFrames, RemovedStateActionsAreNotPaintedAgain) {
  Twins t;
  const ElementId target = t.tracked.rows[2];
  for (Scene* s : {&t.full, &t.tracked}) {
    s->screen.interactable(s->rows[0])->hover_state_actions.add(StateAction{ColorAction{target, Color{1, 0, 0, 1}}});
    s->screen.markChanged(s->rows[0]);
  }
  const Vec2 a = centreOf(t.tracked, t.tracked.rows[0]);
  t.send(pointer(InputEventType::mouse_move, a.x, a.y));
  t.frame();
  ASSERT_EQ(commandsOf(t.tracked), commandsOf(t.full));
  for (Scene* s : {&t.full, &t.tracked}) {
    s->screen.interactable(s->rows[0])->hover_state_actions = StateActionList{};
    s->screen.markChanged(s->rows[0]);
    s->screen.markChanged(target);
  }
  for (int i = 0; i < 3; ++i) {
    t.frame();
    EXPECT_EQ(commandsOf(t.tracked), commandsOf(t.full)) << "frame " << i;
  }
}

TEST(IncrementalFrames, TextAndStyleChangesPatchOrRepaintAsNeeded) {
  Twins t;
  const std::size_t all = t.tracked.screen.canvas().size();
  struct Step {
    const char* name;
    void (*edit)(Scene&);
    std::size_t painted;
  };
  const std::vector<Step> steps = {
      {"a label of as many lines is patched",
       [](Scene& s) { ASSERT_TRUE(s.painter.setText(s.rows[1], "Another label")); }, 1},
      {"an empty label pushes a command less", [](Scene& s) { ASSERT_TRUE(s.painter.setText(s.rows[1], "")); }, 1},
      {"another style of the same shape is patched",
       [](Scene& s) { ASSERT_TRUE(s.painter.setStyle(s.rows[0], s.styles[2])); }, 1},
      {"writing through style() changes every wearer",
       [](Scene& s) {
         s.painter.style(s.styles[0])->looks[0].fill = Color{0, 1, 0, 1};
       },
       all},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit(t.full);
    step.edit(t.tracked);
    t.frame();
    EXPECT_EQ(t.tracked.painter.lastFramePainted(), step.painted);
    EXPECT_EQ(commandsOf(t.tracked), commandsOf(t.full));
  }
}

// Moving a scroll view's content lays out and paints again the content and its rows only; rows
// that scroll in and out of the view change the number of commands.
TEST(IncrementalFrames, MovedSubtreesAreLaidOutAndPaintedAlone) {
  Twins t;
  const std::size_t all = t.tracked.screen.canvas().size();
  for (const double offset : {-40.0, -130.0, -130.0, 0.0}) {
    SCOPED_TRACE(offset);
    for (Scene* s : {&t.full, &t.tracked}) {
      s->screen.scrollBox(s->list)->setScrollOffset(Vec2{0.0, offset});
      s->screen.markChanged(s->list);
    }
    t.frame();
    // The bar fades in and out with the scrolling, so its moves repaint everything; still frames
    // after it settled paint the content alone.
    for (int i = 0; i < 120 && t.tracked.painter.lastFramePainted() == all; ++i) t.frame();
    EXPECT_EQ(commandsOf(t.tracked), commandsOf(t.full));
  }
  for (Scene* s : {&t.full, &t.tracked}) {
    UiElement* content = s->screen.canvas().findElement(s->content);
    content->transform.offsets.left += 3;
    s->screen.markChanged(s->content);
  }
  t.frame();
  EXPECT_GT(t.tracked.screen.lastLayoutCount(), 0u);
  EXPECT_LT(t.tracked.screen.lastLayoutCount(), all);
  // Moved by whole pixels, the rows' commands move with them; hollow frames and rows that draw
  // nothing are painted again.
  EXPECT_GT(t.tracked.painter.lastFramePainted(), 0u);
  EXPECT_LT(t.tracked.painter.lastFramePainted(), t.tracked.screen.lastLayoutCount());
  EXPECT_EQ(commandsOf(t.tracked), commandsOf(t.full));
}

TEST(IncrementalFrames, AQueueTouchedByAnotherHandIsPaintedAgain) {
  Scene s(true);
  s.frame();
  const std::vector<DrawCommand> before = commandsOf(s);
  ASSERT_TRUE(s.queue.push(DrawCommand{}));
  s.frame();
  EXPECT_EQ(s.painter.lastFramePainted(), s.screen.canvas().size());
  EXPECT_EQ(commandsOf(s), before);
  // A direct paint into another queue leaves the kept frame's positions behind.
  DrawQueue other = DrawQueue::init(Allocator{});
  ASSERT_TRUE(s.painter.paint(s.screen, other));
  s.frame();
  EXPECT_EQ(s.painter.lastFramePainted(), s.screen.canvas().size());
}

TEST(IncrementalFrames, WithoutChangeTrackingEveryFrameIsPaintedWhole) {
  Scene s(false);
  for (int i = 0; i < 3; ++i) {
    s.screen.layout();
    ASSERT_TRUE(s.painter.paintFrame(s.screen, s.queue));
    EXPECT_EQ(s.painter.lastFramePainted(), s.screen.canvas().size());
    EXPECT_TRUE(s.screen.changesSince(s.screen.changesSince(0).serial).everything);
  }
}

// A reader that skipped a frame cannot trust the list: the log only reaches back to the start of
// the previous layout.
TEST(IncrementalFrames, ChangesReachBackOneLayout) {
  Scene s(true);
  s.frame();
  const std::uint64_t seen = s.screen.changesSince(0).serial;
  const Vec2 a = centreOf(s, s.rows[0]);
  s.screen.handleInput(pointer(InputEventType::mouse_move, a.x, a.y));
  ScreenChanges changes = s.screen.changesSince(seen);
  ASSERT_FALSE(changes.everything);
  ASSERT_EQ(changes.elements.size(), 1u);
  EXPECT_EQ(changes.elements[0], s.rows[0]);
  s.screen.layout();
  EXPECT_FALSE(s.screen.changesSince(seen).everything);
  s.screen.layout();
  EXPECT_TRUE(s.screen.changesSince(seen).everything);
  // A mark lists the element and its descendants once laid out; a binding changes everything.
  std::uint64_t now = s.screen.changesSince(0).serial;
  s.screen.markChanged(s.rows[4]);  // a slider's track, with its fill
  s.screen.layout();
  changes = s.screen.changesSince(now);
  ASSERT_FALSE(changes.everything);
  EXPECT_EQ(std::vector<ElementId>(changes.elements.begin(), changes.elements.end()),
            (std::vector<ElementId>{s.rows[4], s.fill_of[0]}));
  now = changes.serial;
  ASSERT_TRUE(s.screen.unbind(s.rows[4]));
  EXPECT_TRUE(s.screen.changesSince(now).everything);
}

TEST(IncrementalFrames, TheDebugCheckFindsAnUnmarkedWrite) {
  Scene s(true);
  s.frame();
  ASSERT_EQ(*s.screen.findUnmarkedChange(), ElementId{0});
  s.screen.canvas().findElement(s.rows[2])->transform.offsets.left += 5;
  s.frame();
  EXPECT_EQ(*s.screen.findUnmarkedChange(), s.rows[2]);
  s.screen.markChanged(s.rows[2]);
  s.frame();
  EXPECT_EQ(*s.screen.findUnmarkedChange(), ElementId{0});
}

TEST(IncrementalFrames, SteadyFramesAllocateNothing) {
  tarn_ui_test::CountingResource resource;
  Scene s(true, &resource);
  const Vec2 a = centreOf(s, s.rows[0]);
  const Vec2 b = centreOf(s, s.rows[4]);
  const auto session = [&] {
    for (const Vec2 p : {a, b}) {
      s.screen.handleInput(pointer(InputEventType::mouse_move, p.x, p.y));
      s.screen.handleInput(pointer(InputEventType::mouse_down, p.x, p.y));
      s.frame();
      s.screen.handleInput(pointer(InputEventType::mouse_up, p.x, p.y));
      s.frame();
      s.frame();
    }
  };
  session();
  const std::size_t before = resource.allocations;
  const std::size_t global_before = tarn_ui_test::global_new_calls;
  session();
  EXPECT_EQ(resource.allocations, before);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_before);
}

}  // namespace

// The scene with automatic layout: the panel's buttons in a column sized to their labels (the
// painter measures them), the list's rows in a column, and the toast a row that fits two labels.
void addStacks(Scene& s) {
  UiScreen& screen = s.screen;
  screen.setContentMeasurer(s.painter.contentMeasurer());
  StackLayout column;
  column.direction = StackDirection::column;
  column.align = StackAlign::start;
  column.gap = 10;
  column.padding = Insets::all(10);
  static_cast<void>(screen.setStack(s.panel, column));
  StackItem button;
  button.min_size = Vec2{40, 30};
  for (std::size_t i = 0; i < 3; ++i) static_cast<void>(screen.setStackItem(s.rows[i], button));
  column.align = StackAlign::stretch;
  column.gap = 4;
  column.padding = Insets::all(5);
  static_cast<void>(screen.setStack(s.content, column));
  StackItem row;
  row.height = ItemSizing::fixed;
  row.size = Vec2{0, 28};
  for (std::size_t i = 3; i < s.rows.size(); ++i) static_cast<void>(screen.setStackItem(s.rows[i], row));
  StackLayout toast;
  toast.fit_width = true;
  toast.gap = 6;
  static_cast<void>(screen.setStack(s.toast, toast));
  for (std::string_view text : {"Saved", "just now"}) {
    const ElementId label = s.place(s.toast, 0, 0, 0, 0, 1);
    static_cast<void>(s.painter.setText(label, text));
  }
}

TEST(IncrementalFrames, MatchTheFullPassWithAutomaticLayout) {
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    Scene full(false);
    Scene incremental(true);
    addStacks(full);
    addStacks(incremental);
    std::mt19937 random(seed);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      const auto roll = static_cast<std::uint32_t>(random() % 40);
      const std::uint32_t kind = roll < 12 ? roll % 5 : roll - 7;
      const auto a = static_cast<std::uint32_t>(random());
      const auto b = static_cast<std::uint32_t>(random());
      for (Scene* s : {&full, &incremental}) {
        applyStep(*s, kind, a, b);
        // A new label resizes what fits it: the host marks it, as the screen's header asks.
        if (kind == 9) s->screen.markChanged(s->rows[a % s->rows.size()]);
      }
      full.frame();
      incremental.frame();
      ASSERT_NO_FATAL_FAILURE(expectSame(full, incremental));
    }
  }
}

namespace {

// A long scrolled list: many rows (some turned or scaled, some sliders, one clipping its label),
// a second scroll view nested in one of its rows, a row added after the rest of the store, and a
// panel beside the list. Scrolling moves the content's whole subtree while nothing else moves, so
// the tracked twin repaints what enters and leaves the view instead of the whole frame.
struct ListScene {
  ListScene(bool tracked, int row_count)
      : screen(UiScreen::init(Allocator{std::pmr::new_delete_resource()}, Rect::fromSize(0, 0, 320, 240))),
        painter(UiPainter::init(Allocator{std::pmr::new_delete_resource()}, kMeasurer)),
        queue(DrawQueue::init(Allocator{std::pmr::new_delete_resource()})),
        tracked_(tracked) {
    screen.settings.incremental_layout = tracked;
    Style row_style = Style::of(filled(Color{0.2f, 0.3f, 0.6f, 1}));
    row_style[LookState::hover].fill = Color{0.3f, 0.5f, 0.9f, 1};
    row_style[LookState::pressed].outline = LookOutline{Color::white(), 2.0};
    style = *painter.addStyle(row_style);
    UiCanvas& c = screen.canvas();
    root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    list = place(root, 10, 10, 200, 200);
    content = place(list, 0, 0, 190, 22.0 * row_count + 60);
    for (int i = 0; i < row_count; ++i) {
      const double top = 22.0 * i + (i > 20 ? 60.0 : 0.0);
      const ElementId row = place(content, 5, top, 150, 20);
      static_cast<void>(painter.setText(row, kTexts[std::size_t(i) % kTexts.size()]));
      UiTransform2d& t = c.findElement(row)->transform;
      if (i % 7 == 3) t.rotation = 0.4;
      if (i % 11 == 5) t.scale = Vec2{1.6, 2.5};
      if (i % 3 == 1) {
        const ElementId fill = place(row, 0, 0, 0, 20);
        static_cast<void>(screen.bindSlider(row, Orientation::horizontal, fill));
      } else {
        static_cast<void>(screen.bindButton(row));
      }
      if (i % 13 == 6) {  // a label wider than its row, clipped to it
        static_cast<void>(painter.setClip(row, true));
        const ElementId label = place(row, -40, 4, 300, 12);
        static_cast<void>(painter.setText(label, kTexts[3]));
      }
      this->rows.push_back(row);
    }
    // The nested view sits in the gap after row 20.
    inner = place(content, 10, 22.0 * 21, 160, 56);
    inner_content = place(inner, 0, 0, 150, 22.0 * 12);
    for (int i = 0; i < 12; ++i) {
      const ElementId row = place(inner_content, 2, 22.0 * i, 140, 20);
      if (i % 4 == 2) c.findElement(row)->transform.rotation = -0.7;
      static_cast<void>(screen.bindButton(row));
      this->rows.push_back(row);
    }
    inner_bar = place(inner, 150, 0, 10, 56);
    inner_thumb = place(inner_bar, 0, 0, 10, 10);
    bar = place(list, 190, 0, 10, 200);
    thumb = place(bar, 0, 0, 10, 10);
    panel = place(root, 220, 10, 90, 200);
    for (int i = 0; i < 3; ++i) {
      const ElementId b = place(panel, 5, 5 + 30.0 * i, 80, 25);
      static_cast<void>(screen.bindButton(b));
      this->rows.push_back(b);
    }
    // Made last: a child of the content that lies apart from its siblings in the store.
    const ElementId late = place(content, 20, 22.0 * 30 + 5, 100, 14);
    static_cast<void>(screen.bindButton(late));
    this->rows.push_back(late);
    for (const auto& [view, view_content, view_bar, view_thumb] :
         {std::array{list, content, bar, thumb}, std::array{inner, inner_content, inner_bar, inner_thumb}}) {
      static_cast<void>(screen.bindScrollBox(view, view_content, view_bar));
      static_cast<void>(screen.bindScrollBar(view_bar, Orientation::vertical, view_thumb));
      screen.scrollBar(view_bar)->scrollable_entity = view;
      screen.scrollBox(view)->momentum_duration = 0.3f;  // a drag let go coasts
    }
    frame();
  }

  ElementId place(ElementId parent, double x, double y, double w, double h) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    static_cast<void>(painter.setStyle(id, style));
    return id;
  }

  void frame() { ASSERT_TRUE(tarn_ui_test::runFrame(screen, painter, queue, tracked_)); }

  // One step, done the same way to both twins; the host marks what it writes.
  void apply(std::uint32_t kind, std::uint32_t a, std::uint32_t b) {
    UiCanvas& c = screen.canvas();
    const ElementId row = rows[a % rows.size()];
    const double x = double(a % 320);
    const double y = double(b % 240);
    switch (kind) {
      case 0: screen.handleInput(pointer(InputEventType::mouse_move, x, y)); break;
      case 1: screen.handleInput(pointer(InputEventType::mouse_down, x, y)); break;
      case 2: screen.handleInput(pointer(InputEventType::mouse_up, x, y)); break;
      case 3:
      case 4:
      case 5: {  // wheel notches over the list, often over the nested view
        const Rect r = c.findElement(b % 3 == 0 ? inner : list)->computed_rect;
        InputEvent wheel = pointer(InputEventType::scroll, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        wheel.delta = double(int(a % 7) - 3) / 2.0;
        screen.handleInput(wheel);
        break;
      }
      case 6:  // the focus moves (and scrolls its row into view), or the host scrolls a view
        if (b % 3 == 0) {
          screen.handleInput(key(a % 4 == 0 ? InputEventType::key_up : InputEventType::key_down,
                                 a % 3 == 0 ? Key::tab : (a % 3 == 1 ? Key::down : Key::up)));
        } else if (ScrollBox* box = screen.scrollBox(b % 2 == 0 ? list : inner)) {
          box->setScrollOffset(Vec2{0.0, -double(a % 900)});
          screen.markChanged(b % 2 == 0 ? list : inner);
        }
        break;
      case 7: {  // the host turns, scales or moves a row
        UiTransform2d& t = c.findElement(row)->transform;
        if (b % 3 == 0) t.rotation = double(a % 5) * 0.3;
        if (b % 3 == 1) t.scale = Vec2{1.0 + double(a % 3) * 0.5, 1.0};
        if (b % 3 == 2) t.offsets.left += double(int(a % 5) - 2);
        screen.markChanged(row);
        break;
      }
      case 8: {  // the host hides or shows a row, or the nested view
        UiElement* e = c.findElement(b % 4 == 0 ? inner : row);
        e->visible = !e->visible;
        screen.markChanged(e->id);
        break;
      }
      case 9:  // the host moves the nested view within the content
        c.findElement(inner)->transform.offsets.top += double(int(a % 9) - 4) * 7.0;
        c.findElement(inner)->transform.offsets.bottom = c.findElement(inner)->transform.offsets.top + 56.0;
        screen.markChanged(inner);
        break;
      case 10:  // the window changes density
        screen.device.enabled = b % 3 == 0;
        screen.device.scaling.reference_size = Vec2{320, 240};
        screen.device.scaling.device_size = Vec2{320.0 + double(b % 4) * 80.0, 240.0 + double(a % 3) * 60.0};
        break;
      case 11: painter.snap_to_pixels = b % 4 != 0; break;
      case 12: static_cast<void>(painter.setText(row, kTexts[b % kTexts.size()])); break;
      case 13:  // the list is raised above the panel, or lowered again
        if (b % 3 == 0) {
          static_cast<void>(screen.clearLayer(list));
        } else {
          static_cast<void>(screen.setLayer(list, int(b % 3) * 2 - 3));
        }
        break;
      case 14:  // the panel opens as a modal dialog, or closes
        if (screen.isOverlayOpen(panel)) {
          static_cast<void>(screen.closeOverlay(panel));
        } else {
          static_cast<void>(screen.openModal(panel));
        }
        break;
      case 15:  // a row's hover colours another row, or no longer does
        if (Interactable* it = screen.interactable(row)) {
          if (b % 2 == 0) {
            it->hover_state_actions = StateActionList{};
          } else {
            it->hover_state_actions.add(StateAction{ColorAction{rows[b % rows.size()], Color{1, 0, 0, 1}}});
          }
          screen.markChanged(row);
          screen.markChanged(rows[b % rows.size()]);
        }
        break;
      default: break;
    }
  }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  bool tracked_;
  StyleId style = 0;
  ElementId root = 0, list = 0, content = 0, bar = 0, thumb = 0, panel = 0;
  ElementId inner = 0, inner_content = 0, inner_bar = 0, inner_thumb = 0;
  std::vector<ElementId> rows;
};

void expectSameLists(const ListScene& full, const ListScene& tracked) {
  const std::span<const UiElement> a = full.screen.canvas().elements();
  const std::span<const UiElement> b = tracked.screen.canvas().elements();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].computed_rect, b[i].computed_rect) << "element " << a[i].id;
    ASSERT_EQ(a[i].state, b[i].state) << "element " << a[i].id;
  }
  const std::span<const DrawCommand> p = full.queue.commands();
  const std::span<const DrawCommand> q = tracked.queue.commands();
  ASSERT_EQ(p.size(), q.size());
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_TRUE(p[i] == q[i]) << "command " << i;
}

}  // namespace

// Scrolling long lists, nested scroll views and turned rows, wheel notches, drags that coast, the
// host scrolling and editing: every tracked frame equals the full pass, command by command, and
// most scrolling frames repaint a small part of the store.
TEST(IncrementalFrames, ScrolledListsMatchTheFullPass) {
  std::size_t small_patches = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const int rows = 120 + int(seed % 4) * 60;
    ListScene full(false, rows);
    ListScene tracked(true, rows);
    std::mt19937 random(seed);
    for (int step = 0; step < 80; ++step) {
      SCOPED_TRACE(step);
      const auto kind = static_cast<std::uint32_t>(random() % 19);
      const auto a = static_cast<std::uint32_t>(random());
      const auto b = static_cast<std::uint32_t>(random());
      full.apply(kind, a, b);
      tracked.apply(kind, a, b);
      full.frame();
      tracked.frame();
      ASSERT_NO_FATAL_FAILURE(expectSameLists(full, tracked));
      const std::size_t painted = tracked.painter.lastFramePainted();
      if (painted > 0 && painted * 4 < tracked.screen.canvas().size()) ++small_patches;
    }
  }
  EXPECT_GT(small_patches, 100u);
}

// The bounds hit testing prunes by follow the scrolled rows (and the rows the host moves) without
// being built anew: after every step the tracked screen's run boxes and orders equal the full
// pass's, and its hit test equals a plain scan of the store across the list.
TEST(IncrementalFrames, ScrolledListsHitTestAsAPlainScan) {
  // Lists long enough that a scrolled content's subtree is laid out by the canvas's pass.
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    ListScene full(false, 400);
    ListScene tracked(true, 400);
    std::mt19937 random(seed);
    for (int step = 0; step < 50; ++step) {
      SCOPED_TRACE(step);
      const auto kind = static_cast<std::uint32_t>(random() % 19);
      const auto a = static_cast<std::uint32_t>(random());
      const auto b = static_cast<std::uint32_t>(random());
      for (ListScene* s : {&full, &tracked}) {
        s->apply(kind, a, b);
        s->frame();
      }
      const std::span<const screen_detail::HitNode> p = full.screen.runBounds();
      const std::span<const screen_detail::HitNode> q = tracked.screen.runBounds();
      ASSERT_EQ(p.size(), q.size());
      for (std::size_t r = 0; r < p.size(); ++r) {
        ASSERT_EQ(p[r].box, q[r].box) << "run " << r;
        ASSERT_EQ(p[r].max_order, q[r].max_order) << "run " << r;
      }
      for (double x = 1; x < 320; x += 29) {
        for (double y = 1; y < 240; y += 17) {
          const Vec2 at{x, y};
          const ElementId hit = tracked.screen.hitTest(at);
          ASSERT_EQ(hit, tarn_ui_test::plainHitTest(tracked.screen, at)) << x << ", " << y;
          ASSERT_EQ(hit, full.screen.hitTest(at)) << x << ", " << y;
        }
      }
    }
  }
}

// One wheel notch over a long list: the content's subtree is laid out by the canvas's pass, yet
// only the rows in view before or after are painted again, and the frame equals a full paint.
TEST(IncrementalFrames, AWheelNotchRepaintsWhatEntersAndLeaves) {
  ListScene full(false, 400);
  ListScene tracked(true, 400);
  for (int notch = 0; notch < 6; ++notch) {
    SCOPED_TRACE(notch);
    for (ListScene* s : {&full, &tracked}) {
      InputEvent wheel = pointer(InputEventType::scroll, 100, 100);
      wheel.delta = notch < 4 ? -1.0 : 1.0;
      s->screen.handleInput(wheel);
      s->frame();
    }
    ASSERT_NO_FATAL_FAILURE(expectSameLists(full, tracked));
    EXPECT_GT(tracked.painter.lastFramePainted(), 0u);
    EXPECT_LT(tracked.painter.lastFramePainted(), 40u);
  }
}

// The host writes NaN into the list's content: the rows' left and right edges turn NaN. A full paint
// turns the upright rows away by their top and bottom, and still pushes the turned ones (at NaN
// corners): the tracked frame must push the same, whatever it passes over.
TEST(IncrementalFrames, RowsWithNaNRectanglesArePaintedAsInFull) {
  ListScene full(false, 400);
  ListScene tracked(true, 400);
  for (ListScene* s : {&full, &tracked}) {
    UiTransform2d& t = s->screen.canvas().findElement(s->content)->transform;
    t.offsets.left = std::numeric_limits<double>::quiet_NaN();
    s->screen.markChanged(s->content);
    s->frame();
  }
  const std::span<const DrawCommand> p = full.queue.commands();
  const std::span<const DrawCommand> q = tracked.queue.commands();
  ASSERT_EQ(p.size(), q.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&p[i].position, &q[i].position, sizeof(Vec2)), 0);
    EXPECT_EQ(std::memcmp(&p[i].size, &q[i].size, sizeof(Vec2)), 0);
    EXPECT_EQ(p[i].text_len, q[i].text_len);
  }
  for (ListScene* s : {&full, &tracked}) {
    s->screen.canvas().findElement(s->content)->transform.offsets.left = 0.0;
    s->screen.markChanged(s->content);
    s->frame();
  }
  ASSERT_NO_FATAL_FAILURE(expectSameLists(full, tracked));
}
