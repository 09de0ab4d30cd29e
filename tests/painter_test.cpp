/*
 * Tests of UiPainter turning a laid-out UiScreen into DrawQueue commands: draw order, look states
 * and state actions, clipping by scroll views and clip elements, fades, scroll bars, turned and
 * projected geometry, resolvers, label layout, nine-slice frames, allocation, and owned label
 * text. The Painted fixture builds a screen, a painter and a queue on one memory resource and
 * places filled elements under a root that covers the screen. Each frame lays out, clears the
 * queue, paints and sorts, so tests read the commands in their final order. Tests that turn on
 * incremental_layout call the painter's paintFrame instead and read lastFramePainted to count
 * repainted elements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;

// Every byte advances 8 pixels at size 16 (scaled with the size); lines are the size high.
double fakeAdvance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size / 2.0; }
double fakeLineHeight(void*, FontId, double size) { return size; }
// The measuring functions ignore their context, so it is left null.
constexpr TextMeasurer kMeasurer{&fakeAdvance, &fakeLineHeight, nullptr};

// The colours differ in their rgb channels, which is all ofColor compares, so each can pick out
// one element's commands.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};

// Scales alpha alone, as an alpha-blended command is expected to be tinted: kGreen at 0.5 gives
// {0, 1, 0, 0.5}.
Color withAlphaForTest(Color c, float alpha) { return Color{c.r, c.g, c.b, c.a * alpha}; }

// A look with only a fill set, every other field at its default, so each element pushes one plain
// command.
Look filled(Color c) {
  Look l;
  l.fill = c;
  return l;
}

struct Painted {
  // The same resource feeds screen, painter and queue, so a counting or failing resource sees
  // every allocation the tests make.
  explicit Painted(std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 400, 300))),
        painter(UiPainter::init(Allocator{resource}, kMeasurer)),
        queue(DrawQueue::init(Allocator{resource})) {
    // Stretched with zero offsets, the root covers the 400 by 300 screen from (0, 0), so a child's
    // offsets are screen coordinates plus its parents' top-left corners.
    root = *screen.canvas().createElement("root");
    screen.canvas().findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  }
  // Adds a fresh style per element, so the first element placed wears style 0; tests that
  // overwrite style(0) change that element's look.
  ElementId place(ElementId parent, double x, double y, double w, double h, Color c) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    const StyleId s = *painter.addStyle(Style::of(filled(c)));
    EXPECT_TRUE(painter.setStyle(id, s));
    return id;
  }
  // Dereferences without a check: the id must name an element on the canvas.
  UiElement& element(ElementId id) { return *screen.canvas().findElement(id); }
  // Layout comes first so computed rects are current; the queue is cleared so it holds this
  // frame's commands alone; sorting puts them in draw order.
  void paintFrame() {
    screen.layout();
    queue.clear();
    EXPECT_TRUE(painter.paint(screen, queue));
    queue.sort();
  }
  // Copies the commands out because the queue is cleared and refilled by the next frame.
  std::vector<DrawCommand> frame() {
    paintFrame();
    return {queue.commands().begin(), queue.commands().end()};
  }
  // Alpha is not compared, so faded or half-transparent commands of a colour are still found.
  static std::vector<DrawCommand> ofColor(const std::vector<DrawCommand>& all, Color c) {
    std::vector<DrawCommand> out;
    for (const DrawCommand& d : all) {
      if (d.color.r == c.r && d.color.g == c.g && d.color.b == c.b) out.push_back(d);
    }
    return out;
  }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  ElementId root = 0;
};

TEST(UiPainter, PaintsInStoreOrderWithDrawOrderSortedStably) {
  Painted p;
  const ElementId panel = p.place(p.root, 10, 10, 200, 100, kGrey);
  const ElementId a = p.place(panel, 20, 20, 50, 20, kRed);
  const ElementId b = p.place(panel, 30, 30, 50, 20, kGreen);
  p.element(a).draw_order = 1;  // above b though created first
  const std::vector<DrawCommand> cmds = p.frame();
  // Grey panel, then green b, then red a: a was created before b but its draw_order of 1 lifts it
  // past b in the stable sort.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].color, kGrey);
  EXPECT_EQ(cmds[1].color, kGreen);
  EXPECT_EQ(cmds[2].color, kRed);
  EXPECT_EQ(cmds[0].position, (Vec2{10, 10}));
  EXPECT_EQ(cmds[0].size, (Vec2{200, 100}));
  // Positions are on screen: a's offsets (20, 20) inside the panel at (10, 10) give (30, 30).
  EXPECT_EQ(cmds[2].position, (Vec2{30, 30}));
  static_cast<void>(b);
}

TEST(UiPainter, TheLookFollowsTheElementStateAndTheStateActions) {
  Painted p;
  // Placed first, the button wears style 0, which is replaced just below; the label keeps its blue
  // style.
  const ElementId button = p.place(p.root, 10, 10, 100, 30, kGrey);
  const ElementId label = p.place(button, 0, 0, 100, 30, kBlue);
  Style s = Style::of(filled(kGrey));
  s[LookState::hover].fill = kGreen;
  s[LookState::pressed].fill = kRed;
  *p.painter.style(0) = s;
  // The state actions below all act on the label, not on the button that owns them.
  Button* widget = *p.screen.bindButton(button);
  widget->interactable.pressed_state_actions.add(StateAction{ColorAction{label, kGreen}});
  widget->interactable.pressed_state_actions.add(StateAction{AlphaAction{label, 0.5f}});
  widget->interactable.disabled_state_actions.add(StateAction{VisibilityAction{label, false}});

  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    Color button;
    Color label;
    float label_alpha;
    bool label_shown;
  };
  // Cases run in order on one screen, so each starts from the state the previous one left.
  const std::vector<Case> cases = {
      {"normal", {}, kGrey, kBlue, 1.0f, true},
      {"hover", {{InputEventType::mouse_move, {20, 20}}}, kGreen, kBlue, 1.0f, true},
      {"pressed: the label is tinted and half transparent",
       {{InputEventType::mouse_down, {20, 20}}},
       kRed,
       kGreen,
       0.5f,
       true},
      {"released elsewhere: the stored look is back",
       {{InputEventType::mouse_move, {300, 200}}, {InputEventType::mouse_up, {300, 200}}},
       kGrey,
       kBlue,
       1.0f,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const InputEvent& e : c.events) p.screen.handleInput(e);
    const std::vector<DrawCommand> cmds = p.frame();
    // The pressed label shows kGreen from its ColorAction at the 0.5 alpha of its AlphaAction.
    ASSERT_EQ(cmds.size(), c.label_shown ? 2u : 1u);
    EXPECT_EQ(cmds[0].color, c.button);
    EXPECT_EQ(cmds[1].color, withAlphaForTest(c.label, c.label_alpha));
  }
  // Disabling runs the disabled state actions, whose VisibilityAction hides the label.
  p.screen.setEnabled(button, false);
  EXPECT_EQ(p.frame().size(), 1u);  // disabled: the label is hidden by its action
}

TEST(UiPainter, ScrollViewsClipTheirContentAndDropWhatIsClippedAway) {
  Painted p;
  const ElementId outer = p.place(p.root, 10, 10, 200, 100, kGrey);
  const ElementId content = p.place(outer, 0, 0, 200, 400, kBlue);
  const ElementId inner = p.place(content, 20, 50, 100, 40, kGreen);
  const ElementId inner_content = p.place(inner, 0, 0, 100, 200, kRed);
  // At y 300 inside content the row lies at 310 to 330 on screen, wholly below the outer view's
  // bottom at 110.
  const ElementId hidden_row = p.place(content, 0, 300, 200, 20, Color{1, 1, 0, 1});
  ASSERT_TRUE(p.screen.bindScrollBox(outer, content));
  ASSERT_TRUE(p.screen.bindScrollBox(inner, inner_content));
  static_cast<void>(hidden_row);
  const std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 4u);  // the row at 300 lies below the view: nothing pushed for it
  // The outer view is not clipped by itself; content and the inner view are clipped to the outer
  // rect, and inner_content, 200 tall, is clipped to the inner view's rect.
  EXPECT_EQ(cmds[0].clip_rect, kNoClip);
  EXPECT_EQ(cmds[1].clip_rect, (Rect{10, 10, 210, 110}));
  EXPECT_EQ(cmds[2].clip_rect, (Rect{10, 10, 210, 110}));
  EXPECT_EQ(cmds[3].clip_rect, (Rect{30, 60, 130, 100}));  // the inner view, cut by the outer
}

// Rows outside a scroll view draw nothing, yet pass down their clip, visibility and fade: a child
// placed back inside the view is drawn clipped to it, also a child created after the row was first
// turned away, and not at all under a hidden row.
TEST(UiPainter, AnElementClippedAwayStillPassesItsStateDown) {
  Painted p;
  const ElementId view = p.place(p.root, 10, 10, 200, 100, kGrey);
  const ElementId content = p.place(view, 0, 0, 200, 400, kBlue);
  const ElementId row = p.place(content, 0, 300, 200, 20, kRed);
  // Offset -280 from the row at 310 puts this child at y 30 on screen, inside the view, though its
  // parent is not.
  const ElementId back = p.place(row, 0, -280, 50, 20, kGreen);
  const ElementId later_row = p.place(content, 0, 330, 200, 20, kRed);
  ASSERT_TRUE(p.screen.bindScrollBox(view, content));
  const Rect view_rect{10, 10, 210, 110};
  std::vector<DrawCommand> greens = Painted::ofColor(p.frame(), kGreen);
  ASSERT_EQ(greens.size(), 1u);
  EXPECT_EQ(greens[0].clip_rect, view_rect);
  EXPECT_EQ(greens[0].position, (Vec2{10, 30}));
  // The rows themselves reach no pixel of the view and push nothing.
  EXPECT_TRUE(Painted::ofColor(p.frame(), kRed).empty());

  // A child of a row that had none when it was last turned away.
  const ElementId later = p.place(later_row, 60, -310, 50, 20, kGreen);
  // later sits at x 10 + 60 = 70 and y 340 - 310 = 30, so it too is drawn inside the view.
  greens = Painted::ofColor(p.frame(), kGreen);
  ASSERT_EQ(greens.size(), 2u);
  EXPECT_EQ(greens[1].clip_rect, view_rect);
  EXPECT_EQ(greens[1].position, (Vec2{70, 30}));

  // Hiding the out-of-view row hides its child back, leaving only later's green command.
  p.element(row).visible = false;
  greens = Painted::ofColor(p.frame(), kGreen);
  ASSERT_EQ(greens.size(), 1u);
  EXPECT_EQ(greens[0].position, (Vec2{70, 30}));
  p.element(row).visible = true;
  // The fade of later_row passes to later alone; back, first in store order, keeps full alpha.
  Fader* fader = *p.screen.bindFader(later_row);
  fader->fade_value = 0.5f;
  greens = Painted::ofColor(p.frame(), kGreen);
  ASSERT_EQ(greens.size(), 2u);
  EXPECT_FLOAT_EQ(greens[0].color.a, 1.0f);
  EXPECT_FLOAT_EQ(greens[1].color.a, 0.5f);
  static_cast<void>(back);
  static_cast<void>(later);
}

// A clip without a scroll view (setClip): its descendants are clipped as a scroll view's, the
// element itself is not, and turning it off takes effect on the next frame, even a tracked one.
TEST(UiPainter, AClipElementClipsItsDescendants) {
  Painted p;
  // Change tracking is on so the clip change is checked under the tracked paintFrame, not only
  // under a full paint.
  p.screen.settings.incremental_layout = true;
  const ElementId clip = p.place(p.root, 10, 10, 100, 40, kGrey);
  // Starting 30 px left of the clip and 300 wide, this child and its grandchild reach past the
  // clip on both sides.
  const ElementId wide = p.place(clip, -30, 0, 300, 20, kBlue);
  const ElementId deep = p.place(wide, 0, 0, 400, 10, kGreen);
  ASSERT_TRUE(p.painter.setClip(clip, true));
  const auto tracked = [&] {
    p.screen.layout();
    EXPECT_TRUE(p.painter.paintFrame(p.screen, p.queue).has_value());
    return std::vector<DrawCommand>{p.queue.commands().begin(), p.queue.commands().end()};
  };
  std::vector<DrawCommand> cmds = tracked();
  // Grey clip, blue wide and green deep: only the descendants carry the clip's rect {10, 10, 110,
  // 50}.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].clip_rect, kNoClip);
  EXPECT_EQ(cmds[1].clip_rect, (Rect{10, 10, 110, 50}));
  EXPECT_EQ(cmds[2].clip_rect, (Rect{10, 10, 110, 50}));
  static_cast<void>(deep);
  // Turning the clip off must show in the very next tracked frame, with both descendants
  // unclipped.
  ASSERT_TRUE(p.painter.setClip(clip, false));
  cmds = tracked();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[1].clip_rect, kNoClip);
  EXPECT_EQ(cmds[2].clip_rect, kNoClip);
  static_cast<void>(wide);
}

// setLookState: the element wears the look of the state given whatever its own (parts of a control
// show the control's state); each change repaints that element alone under change tracking.
TEST(UiPainter, AnElementWearsTheLookStateItIsGiven) {
  Painted p;
  p.screen.settings.incremental_layout = true;
  Style style = Style::of(filled(kGrey));
  style[LookState::focused].fill = kBlue;
  style[LookState::disabled].fill = kRed;
  const ElementId part = p.place(p.root, 10, 10, 50, 20, kGrey);
  // A second element, so that lastFramePainted counting 1 shows only part was repainted.
  const ElementId other = p.place(p.root, 10, 40, 50, 20, kGreen);
  static_cast<void>(other);
  // part was placed first, so its fill is command 0, read by fill below.
  ASSERT_TRUE(p.painter.setStyle(part, *p.painter.addStyle(style)));
  const auto fill = [&] {
    p.screen.layout();
    EXPECT_TRUE(p.painter.paintFrame(p.screen, p.queue).has_value());
    return p.queue.commands()[0].color;
  };
  EXPECT_EQ(fill(), kGrey);
  struct Case {
    const char* name;
    LookState state;  // kept while `follow` is false
    bool follow;
    Color fill;
  };
  const Case cases[] = {
      {"focused, without the screen's focus", LookState::focused, false, kBlue},
      {"disabled, though the element is enabled", LookState::disabled, false, kRed},
      {"a value past the last state wears normal", static_cast<LookState>(200), false, kGrey},
      {"back to its own state", LookState::normal, true, kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.follow) {
      p.painter.followState(part);
    } else {
      ASSERT_TRUE(p.painter.setLookState(part, c.state));
    }
    EXPECT_EQ(fill(), c.fill);
    // Each state change repaints part alone.
    EXPECT_EQ(p.painter.lastFramePainted(), 1u);
  }
  // Fixing normal after following state repaints once; setting normal again changes nothing, so
  // the next frame paints 0 elements.
  ASSERT_TRUE(p.painter.setLookState(part, LookState::normal));
  static_cast<void>(fill());
  ASSERT_TRUE(p.painter.setLookState(part, LookState::normal));  // the same state: nothing to paint
  static_cast<void>(fill());
  EXPECT_EQ(p.painter.lastFramePainted(), 0u);
}

TEST(UiPainter, HiddenAndFadedParentsPassItDown) {
  Painted p;
  const ElementId toast = p.place(p.root, 10, 10, 100, 40, kGrey);
  const ElementId text = p.place(toast, 5, 5, 90, 30, kBlue);
  Fader* fader = *p.screen.bindFader(toast);
  fader->fade_value = 0.25f;
  std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 2u);
  // The fade of 0.25 multiplies the alpha of the toast and of its child.
  EXPECT_FLOAT_EQ(cmds[0].color.a, 0.25f);
  EXPECT_FLOAT_EQ(cmds[1].color.a, 0.25f);
  p.element(toast).visible = false;
  fader->fade_value = 1.0f;
  // With the fader unbound and the fade back at 1, only visibility is left to hide the toast.
  p.screen.unbind(toast);
  p.screen.layout();
  // Set again after layout so the paint sees the toast hidden; the child, visible itself, must be
  // hidden through its parent.
  p.element(toast).visible = false;
  p.queue.clear();
  ASSERT_TRUE(p.painter.paint(p.screen, p.queue));
  EXPECT_EQ(p.queue.len(), 0u);
  static_cast<void>(text);
}

TEST(UiPainter, ScrollBarTrackAndHandleTakeTheirAlphasAndFade) {
  Painted p;
  const ElementId view = p.place(p.root, 10, 10, 200, 100, kGrey);
  const ElementId content = p.place(view, 0, 0, 200, 400, kBlue);
  const ElementId bar = p.place(view, 190, 0, 10, 100, kGreen);
  // Zero-sized at first; binding the scroll bar and layout size the handle over the thumb.
  const ElementId handle = p.place(bar, 0, 0, 0, 0, kRed);
  ASSERT_TRUE(p.screen.bindScrollBox(view, content, bar));
  ScrollBar* b = *p.screen.bindScrollBar(bar, Orientation::vertical, handle);
  p.screen.scrollBar(bar)->scrollable_entity = view;
  b->initial_scroll_bar_alpha = 0.5f;
  b->initial_handle_alpha = 0.8f;
  b->current_fade = 0.5f;
  p.screen.layout();  // places the handle over the thumb
  const std::vector<DrawCommand> cmds = p.frame();
  const std::vector<DrawCommand> track = Painted::ofColor(cmds, kGreen);
  const std::vector<DrawCommand> thumb = Painted::ofColor(cmds, kRed);
  ASSERT_EQ(track.size(), 1u);
  ASSERT_EQ(thumb.size(), 1u);
  // The expected alphas come from the bar's own accessors, so the test holds the painter to them
  // without fixing how initial alpha and fade combine.
  EXPECT_FLOAT_EQ(track[0].color.a, b->scrollBarAlpha());
  EXPECT_FLOAT_EQ(thumb[0].color.a, b->handleAlpha());
  // The view shows 100 of 400 content pixels, and 100 / 400 of the 100 px bar is 25.
  EXPECT_DOUBLE_EQ(thumb[0].size.y, 25.0);  // a quarter of the content is in view
}

TEST(UiPainter, TurnedAndProjectedElementsAreDrawnFromCorners) {
  Painted p;
  const ElementId badge = p.place(p.root, 100, 100, 40, 20, kRed);
  p.element(badge).transform.pivot = Pivot{0.5, 0.5};
  // A quarter turn about the centre (120, 110) moves the top-left corner's offset (-20, -10) to
  // (10, -20), giving (130, 90).
  p.element(badge).transform.rotation = std::acos(-1.0) / 2.0;
  std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].geometry, DrawGeometry::corners);
  EXPECT_NEAR(cmds[0].position.x, 130.0, 1e-9);  // the top-left corner turned a quarter
  EXPECT_NEAR(cmds[0].position.y, 90.0, 1e-9);

  const ElementId card = p.place(p.root, 10, 10, 20, 20, kGreen);
  Button* widget = *p.screen.bindButton(card);
  ProjectiveTransformAction lift{card, {}};
  lift.m = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}};  // doubles every coordinate
  widget->interactable.hover_state_actions.add(StateAction{lift});
  // The mouse at (15, 15) is over the card, whose hover action applies the matrix.
  p.screen.handleInput({InputEventType::mouse_move, {15, 15}});
  cmds = Painted::ofColor(p.frame(), kGreen);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].geometry, DrawGeometry::corners);
  // The card spans (10, 10) to (30, 30); doubling gives a first corner of (20, 20) and line_end
  // (60, 60).
  EXPECT_EQ(cmds[0].position, (Vec2{20, 20}));
  EXPECT_EQ(cmds[0].line_end, (Vec2{60, 60}));
}

TEST(UiPainter, SpriteAndFontActionsGoThroughTheResolvers) {
  Painted p;
  const ElementId icon = p.place(p.root, 10, 10, 20, 20, kGrey);
  Look look = filled(Color::white());
  look.label.text = "Play";
  *p.painter.style(0) = Style::of(look);
  Button* widget = *p.screen.bindButton(icon);
  // Cell 3 of a four-cell strip starts at u = 0.25 * 3 = 0.75, as the resolver below computes.
  widget->interactable.hover_state_actions.add(StateAction{SpriteAction{icon, "icons", 3}});
  widget->interactable.hover_state_actions.add(StateAction{FontAction{icon, "bold", 1}});
  struct Assets {
    static bool sprite(void* context, std::string_view path, std::uint32_t cell, SpriteImage* out) {
      // Counts calls through the context pointer, to check the sprite is resolved once for the
      // frame.
      ++*static_cast<int*>(context);
      if (path != "icons") return false;
      *out = SpriteImage{7, Vec2{0.25 * cell, 0}, Vec2{0.25 * cell + 0.25, 1}};
      return true;
    }
    static bool font(void*, std::string_view path, std::uint32_t effect, FontId* out) {
      *out = path == "bold" ? 40 + effect : 0;
      return true;
    }
  };
  int calls = 0;
  p.painter.sprites = SpriteResolver{&Assets::sprite, &calls};
  p.painter.fonts = FontResolver{&Assets::font, nullptr};
  p.screen.handleInput({InputEventType::mouse_move, {15, 15}});
  const std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].texture_id, 7u);
  EXPECT_EQ(cmds[0].uv_min, (Vec2{0.75, 0}));
  EXPECT_EQ(cmds[1].primitive_type, DrawPrimitiveType::text);
  EXPECT_EQ(cmds[1].texture_id, 41u);
  EXPECT_EQ(calls, 1);
}

TEST(UiPainter, LabelsAreLaidOutOneCommandPerLine) {
  Painted p;
  const ElementId row = p.place(p.root, 10, 10, 100, 40, kGrey);
  Style s = Style::of(filled(kGrey));
  s[LookState::normal].label = LookLabel{
      "", 0, 16.0, kBlue, HorizontalAlignment::left, VerticalAlignment::top, true, false, Offsets{2, 2, 2, 2}};
  *p.painter.style(0) = s;
  // "one two three" is 13 bytes, 104 px, too wide; "one two" is 56 px and fits, so "three" wraps.
  ASSERT_TRUE(p.painter.setText(row, "one two three"));  // 8 px a byte: 96 px of box
  const std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[1].text(), "one two");
  EXPECT_EQ(cmds[2].text(), "three");
  // Padding 2 inside the row at (10, 10) puts the first line at (12, 12) and the second one line
  // height, 16, lower.
  EXPECT_EQ(cmds[1].position, (Vec2{12, 12}));
  EXPECT_EQ(cmds[2].position, (Vec2{12, 28}));
  EXPECT_EQ(cmds[2].color, kBlue);
}

// The painter remembers each label's cache entry from frame to frame; bytes changed in place under
// the same address must still be laid out again, not drawn with last frame's lines.
TEST(UiPainter, ALabelChangedInPlaceIsLaidOutAgain) {
  Painted p;
  // 24 px wide with no padding holds three 8 px bytes a line.
  const ElementId row = p.place(p.root, 10, 10, 24, 40, kGrey);  // three bytes a line
  Style s = Style::of(filled(kGrey));
  s[LookState::normal].label =
      LookLabel{"", 0, 16.0, kBlue, HorizontalAlignment::left, VerticalAlignment::top, true, false, Offsets{}};
  *p.painter.style(0) = s;
  char bytes[] = "aa bb";
  ASSERT_TRUE(p.painter.setText(row, std::string_view{bytes, 5}));
  std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[1].text(), "aa");
  EXPECT_EQ(cmds[2].text(), "bb");
  p.frame();  // the remembered entry is used
  // The same address and length, different bytes: the space becomes 'a', giving "aaabb", which
  // breaks by width into "aaa" and "bb".
  bytes[2] = 'a';
  cmds = p.frame();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[1].text(), "aaa");
  EXPECT_EQ(cmds[2].text(), "bb");
  // No padding: the second line sits 16 px under the row's top at 10.
  EXPECT_EQ(cmds[2].position, (Vec2{10, 26}));
}

TEST(UiPainter, ASteadyFrameAllocatesNothing) {
  CountingResource resource;
  Painted p(&resource);
  const ElementId view = p.place(p.root, 10, 10, 200, 100, kGrey);
  const ElementId content = p.place(view, 0, 0, 200, 400, kBlue);
  Style row_style = Style::of(filled(kGreen));
  row_style[LookState::normal].label.text = "row";
  const StyleId rows = *p.painter.addStyle(row_style);
  for (int i = 0; i < 20; ++i) {
    const ElementId row = *p.screen.canvas().createChild(content, "row");
    // Anchors stretch the rows across the content's width; each is 18 px high, one every 20 px.
    p.element(row).transform = UiTransform2d::init(Anchors{0, 0, 1, 0}, Offsets{0, 20.0 * i, 0, 20.0 * i + 18});
    ASSERT_TRUE(p.painter.setStyle(row, rows));
    ASSERT_TRUE(p.screen.bindButton(row));
  }
  ASSERT_TRUE(p.screen.bindScrollBox(view, content));
  // The first frame fills whatever the painter and screen keep between frames; the counts are read
  // after it.
  p.frame();
  const std::size_t calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (int i = 0; i < 10; ++i) {
    // Each step moves the mouse one pixel down over the rows, so hover state and looks change
    // while no allocation may happen.
    p.screen.handleInput({InputEventType::mouse_move, {50, 20.0 + i}});
    p.screen.update(1.0 / 60.0);
    p.paintFrame();
  }
  EXPECT_EQ(resource.allocations + resource.deallocations, calls);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
}

TEST(UiPainter, RefusedStylesAndLooksChangeNothing) {
  FailingResource resource;
  UiPainter painter = UiPainter::init(Allocator{&resource}, kMeasurer);
  // With every allocation refused, addStyle fails and no style 0 exists.
  resource.failAlways();
  EXPECT_EQ(painter.addStyle(Style{}).error(), Error::out_of_memory);
  EXPECT_EQ(painter.style(0), nullptr);
  // Element 5 needs no screen here: the painter only records which style it wears, and style 0
  // does not yet exist.
  EXPECT_FALSE(painter.setStyle(5, 0));
  EXPECT_FALSE(painter.styleOf(5, nullptr));
  resource.allowAll();
  ASSERT_TRUE(painter.addStyle(Style{}));
  ASSERT_TRUE(painter.setStyle(5, 0));
  EXPECT_TRUE(painter.styleOf(5, nullptr));
  // clearLook drops the element's style, so styleOf reports none again.
  painter.clearLook(5);
  EXPECT_FALSE(painter.styleOf(5, nullptr));
}

TEST(UiPainter, AFrameWithoutItsCentreIsEightBorderCells) {
  Painted p;
  const ElementId panel = p.place(p.root, 10, 10, 100, 60, kGrey);
  Look look;
  // Texture 5, its whole region, 8 px borders on every side, a white tint, the centre filled and a
  // 32 by 32 texture.
  look.frame = LookFrame{5, Vec2{0, 0}, Vec2{1, 1}, 8, 8, 8, 8, Color::white(), true, Vec2{32, 32}};
  *p.painter.style(0) = Style::of(look);
  std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].primitive_type, DrawPrimitiveType::nine_slice);
  p.painter.style(0)->looks[0].frame.fill_center = false;
  cmds = p.frame();
  // Nine cells less the centre.
  ASSERT_EQ(cmds.size(), 8u);
  double area = 0;
  for (const DrawCommand& c : cmds) {
    EXPECT_EQ(c.texture_id, 5u);
    area += c.size.x * c.size.y;
    // No cell reaches into the centre, on screen or in the texture.
    EXPECT_FALSE(c.position.x >= 18 && c.position.x + c.size.x <= 102 && c.position.y >= 18 &&
                 c.position.y + c.size.y <= 62);
  }
  // The whole 6000 px less the centre of 84 by 44 (each side less two 8 px borders), 3696, leaves
  // 2304 px of border.
  EXPECT_DOUBLE_EQ(area, 100.0 * 60.0 - 84.0 * 44.0);
  EXPECT_EQ(cmds[0].uv_max, (Vec2{0.25, 0.25}));  // the top-left corner: 8 of 32 texture pixels
  static_cast<void>(panel);
}

// The eight border cells a renderer draws for a nine-slice command, by the rule the backends
// document: non-finite borders draw nothing; a negative border counts as 0; opposite borders
// wider than the texture's region, and then than the target, shrink in proportion.
std::vector<DrawCommand> nineSliceBorderCells(const DrawCommand& n, Vec2 texture_size) {
  const double borders[] = {n.slice_left, n.slice_top, n.slice_right, n.slice_bottom};
  for (const double b : borders) {
    // One non-finite border empties the whole frame, not just its side.
    if (!std::isfinite(b)) return {};
  }
  struct Axis {
    double at[4];
    double uv[4];
  };
  // Fits one axis's near and far borders: first to the texels of the region, then to the target
  // size, shrinking both in proportion; with 20 and 20 on 32 texels and a 30 px target, the first
  // pass gives 16 and 16, the second 15 and 15.
  const auto axis = [](double position, double size, double u0, double u1, double texels, double near, double far) {
    near = near < 0 ? 0 : near;
    far = far < 0 ? 0 : far;
    for (const double room : {std::fabs(u1 - u0) * texels, std::fabs(size)}) {
      const double scale = near + far > room ? room / (near + far) : 1.0;
      near *= scale;
      far *= scale;
    }
    // lo and hi order the edges so a negative size still yields increasing cut positions.
    const double lo = std::fmin(position, position + size);
    const double hi = std::fmax(position, position + size);
    // A flipped region walks its texture coordinates backwards, so borders step inward from each
    // end.
    const double du = u1 >= u0 ? 1.0 : -1.0;
    // Four cut positions split the axis into three spans, with matching texture coordinates at
    // each cut.
    return Axis{{lo, lo + near, hi - far, hi}, {u0, u0 + du * near / texels, u1 - du * far / texels, u1}};
  };
  const Axis x = axis(n.position.x, n.size.x, n.uv_min.x, n.uv_max.x, texture_size.x, n.slice_left, n.slice_right);
  const Axis y = axis(n.position.y, n.size.y, n.uv_min.y, n.uv_max.y, texture_size.y, n.slice_top, n.slice_bottom);
  std::vector<DrawCommand> cells;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const Vec2 size{x.at[col + 1] - x.at[col], y.at[row + 1] - y.at[row]};
      // The centre is skipped, as are cells without area, such as those under zero borders or a
      // zero-sized target.
      if ((row == 1 && col == 1) || !(size.x > 1e-9) || !(size.y > 1e-9)) continue;
      // Each cell is a plain alpha-blended quad with the nine-slice's tint, texture and draw
      // order.
      cells.push_back(DrawCommand::drawQuad(Vec2{x.at[col], y.at[row]}, size, n.color, n.texture_id,
                                            Vec2{x.uv[col], y.uv[row]}, Vec2{x.uv[col + 1], y.uv[row + 1]},
                                            n.draw_order, BlendMode::alpha));
    }
  }
  return cells;
}

// A frame without its centre fits its borders as the filled frame's nine-slice is fitted, so it
// never draws outside its element nor reads texels outside its region.
TEST(UiPainter, ABorderOnlyFrameFitsItsBordersAsTheFilledFrameDoes) {
  struct Case {
    const char* name;
    double left, top, right, bottom;
    double width;
    double height;
    Vec2 uv_min;
    Vec2 uv_max;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vec2 a{0, 0};
  const Vec2 b{1, 1};
  const Case cases[] = {
      {"borders that fit", 8, 8, 8, 8, 100, 60, a, b},
      {"borders that overlap", 20, 20, 20, 20, 40, 30, a, b},
      {"borders wider than the texture", 500, 500, 500, 500, 40, 30, a, b},
      {"negative borders count as 0", -6, -6, -6, -6, 40, 30, a, b},
      {"a negative border beside others", -6, 8, 12, 4, 40, 30, a, b},
      {"NaN borders draw nothing", nan, nan, nan, nan, 40, 30, a, b},
      {"a NaN border draws nothing", 8, nan, 8, 8, 40, 30, a, b},
      {"no borders", 0, 0, 0, 0, 40, 30, a, b},
      {"zero width", 20, 20, 20, 20, 0, 30, a, b},
      {"zero height", 8, 8, 8, 8, 40, 0, a, b},
      {"zero size", 500, 500, 500, 500, 0, 0, a, b},
      {"part of the texture", 20, 20, 20, 20, 40, 30, Vec2{0.5, 0.25}, Vec2{1, 0.75}},
      {"a flipped region", 12, 12, 12, 12, 40, 30, Vec2{1, 0}, Vec2{0, 1}},
  };
  const Vec2 texture_size{32, 32};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Painted p;
    p.place(p.root, 10, 10, c.width, c.height, kGrey);
    Look look;
    // The fields run as in the earlier frame test, with the case's borders, region and size.
    look.frame = LookFrame{5, c.uv_min, c.uv_max, c.left, c.top, c.right, c.bottom, Color::white(), true, texture_size};
    *p.painter.style(0) = Style::of(look);
    const std::vector<DrawCommand> filled = p.frame();
    ASSERT_LE(filled.size(), 1u);  // an empty element is not drawn at all
    const std::vector<DrawCommand> expected =
        filled.empty() ? std::vector<DrawCommand>{} : nineSliceBorderCells(filled[0], texture_size);
    p.painter.style(0)->looks[0].frame.fill_center = false;
    const std::vector<DrawCommand> cells = p.frame();
    ASSERT_EQ(cells.size(), expected.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const DrawCommand& q = cells[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(q.primitive_type, DrawPrimitiveType::quad);
      // These bounds hold apart from the reference: each cell has area, stays inside the element
      // and reads only its region.
      EXPECT_TRUE(q.position.x >= 10 && q.position.y >= 10 && q.size.x > 0 && q.size.y > 0);
      EXPECT_LE(q.position.x + q.size.x, 10 + c.width);
      EXPECT_LE(q.position.y + q.size.y, 10 + c.height);
      for (const Vec2 uv : {q.uv_min, q.uv_max}) {
        EXPECT_TRUE(uv.x >= std::fmin(c.uv_min.x, c.uv_max.x) && uv.x <= std::fmax(c.uv_min.x, c.uv_max.x)) << uv.x;
        EXPECT_TRUE(uv.y >= std::fmin(c.uv_min.y, c.uv_max.y) && uv.y <= std::fmax(c.uv_min.y, c.uv_max.y)) << uv.y;
      }
      EXPECT_NEAR(q.position.x, expected[i].position.x, 1e-9);
      EXPECT_NEAR(q.position.y, expected[i].position.y, 1e-9);
      EXPECT_NEAR(q.size.x, expected[i].size.x, 1e-9);
      EXPECT_NEAR(q.size.y, expected[i].size.y, 1e-9);
      EXPECT_NEAR(q.uv_min.x, expected[i].uv_min.x, 1e-9);
      EXPECT_NEAR(q.uv_min.y, expected[i].uv_min.y, 1e-9);
      EXPECT_NEAR(q.uv_max.x, expected[i].uv_max.x, 1e-9);
      EXPECT_NEAR(q.uv_max.y, expected[i].uv_max.y, 1e-9);
    }
  }
}

TEST(UiPainter, APremultipliedLookFadesInEveryChannel) {
  Painted p;
  const ElementId toast = p.place(p.root, 10, 10, 100, 40, kGrey);
  Look look = filled(Color{0.5f, 0.25f, 1.0f, 1.0f});
  look.blend = BlendMode::premultiplied;
  *p.painter.style(0) = Style::of(look);
  Fader* fader = *p.screen.bindFader(toast);
  fader->fade_value = 0.5f;
  const std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 1u);
  // Fade 0.5 scales every channel of {0.5, 0.25, 1, 1}, giving {0.25, 0.125, 0.5, 0.5}.
  EXPECT_EQ(cmds[0].color, (Color{0.25f, 0.125f, 0.5f, 0.5f}));
}

}  // namespace

namespace {

// A label the painter keeps: the caller's buffer may go away, a rewrite at the same length or
// shorter allocates nothing, a text taken from the label itself survives the copy, and clearLook
// gives the storage back.
TEST(UiPainter, OwnedLabelTextIsCopiedKeptAndReused) {
  tarn_ui_test::CountingResource counting;
  Painted p(&counting);
  const ElementId row = p.place(p.root, 10, 10, 400, 40, kGrey);
  Style s = Style::of(filled(kGrey));
  s[LookState::normal].label =
      LookLabel{"", 0, 16.0, kBlue, HorizontalAlignment::left, VerticalAlignment::top, false, false, Offsets{}};
  *p.painter.style(0) = s;
  {
    // Overwritten and then destroyed before the frame, so the label must draw from its own copy.
    std::string transient = "Volume 40%";
    ASSERT_TRUE(p.painter.setOwnedText(row, transient));
    transient.assign("XXXXXXXXXX");
  }
  std::vector<DrawCommand> cmds = p.frame();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[1].text(), "Volume 40%");
  // Counted after the first copy; the later texts of 10, 9 and 10 bytes are no longer than the
  // first, 10.
  const std::size_t allocations = counting.allocations;
  for (const char* text : {"Volume 55%", "Volume 5%", "Volume 100"}) {
    ASSERT_TRUE(p.painter.setOwnedText(row, text));
    cmds = p.frame();
    EXPECT_EQ(cmds[1].text(), text);
  }
  EXPECT_EQ(counting.allocations, allocations) << "rewrites that fit reuse the storage";
  // A part of the label itself, copied onto the label.
  std::string_view now = cmds[1].text();
  ASSERT_TRUE(p.painter.setOwnedText(row, now.substr(7)));
  EXPECT_EQ(p.frame()[1].text(), "100");
  // Past the bound: cut before a whole character, never inside one.
  std::string long_text(UiPainter::kMaxOwnedText - 1, 'a');
  long_text += "\xC3\xA9tail";  // a two-byte character straddling the bound
  ASSERT_TRUE(p.painter.setOwnedText(row, long_text));
  const std::size_t outstanding = counting.outstanding();
  p.painter.clearLook(row);
  // Exactly one allocation is outstanding for the label, and clearLook returns it.
  EXPECT_EQ(counting.outstanding(), outstanding - 1) << "the label's storage is given back";
}

TEST(UiPainter, OwnedTextIsCutAtACharacterBoundary) {
  Painted p;
  const ElementId row = p.place(p.root, 0, 0, 10, 10, kGrey);
  struct Case {
    const char* name;
    std::size_t ascii_before;
    std::string tail;
    std::size_t kept;
  };
  const std::size_t max = UiPainter::kMaxOwnedText;
  // Traced: max - 2 bytes then a two-byte sequence ends exactly at max, so it is kept whole and
  // "zz" beyond is dropped; a four-byte sequence from max - 2 does not fit and the cut falls
  // before it.
  const Case cases[] = {
      {"fits exactly", max, "", max},
      {"a two-byte character across the bound", max - 1, "\xC3\xA9", max - 1},
      {"a four-byte character across the bound", max - 2, "\xF0\x9F\x98\x80", max - 2},
      {"a whole character then more", max - 2, "\xC3\xA9zz", max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(c.ascii_before, 'a') + c.tail;
    ASSERT_TRUE(p.painter.setOwnedText(row, text));
    p.screen.layout();
    EXPECT_EQ(p.painter.textOf(row).size(), c.kept);
  }
}

TEST(UiPainter, CreateChildPlacesStylesAndLabelsInOneCall) {
  Painted p;
  const StyleId style = *p.painter.addStyle(Style::of(filled(kBlue)));
  // Places the element, sets its style and sets its label text in one call.
  const Result<ElementId> id = p.painter.createChild(
      p.screen, p.root, "button", UiTransform2d::init(Anchors::default_(), Offsets{5, 6, 55, 26}), style, "OK");
  ASSERT_TRUE(id);
  // Without style or text the element still joins the canvas.
  const Result<ElementId> bare =
      p.painter.createChild(p.screen, p.root, "spacer", UiTransform2d::init(Anchors::stretch(), Offsets::zero()));
  ASSERT_TRUE(bare);
  p.screen.layout();
  // The root covers the screen from (0, 0), so the offsets are the computed rect.
  EXPECT_EQ(p.element(*id).computed_rect, (Rect{5, 6, 55, 26}));
  StyleId worn = 0;
  EXPECT_TRUE(p.painter.styleOf(*id, &worn));
  EXPECT_EQ(worn, style);
  EXPECT_EQ(p.painter.textOf(*id), "OK");
  EXPECT_FALSE(p.painter.styleOf(*bare, &worn)) << "kNoStyle: laid out, not painted";
}

}  // namespace
