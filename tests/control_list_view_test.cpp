// ListView against a retained list of the same items: the same scroll input gives the same
// offsets and the same rectangles for every item in view; rows are bound only as items enter;
// focus walks past the pool's edge; a tracked frame equals a full one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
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

constexpr double kPitch = 20.0;
constexpr double kViewHeight = 110.0;  // not a whole number of rows: partly shown rows at an edge
constexpr Rect kView{10, 10, 210, 10 + kViewHeight};

double fakeAdvance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size / 2.0; }
double fakeLineHeight(void*, FontId, double size) { return size; }

bool sameRect(const Rect& a, const Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal commands, texts compared by their bytes (each painter owns its copies of the labels).
bool sameCommand(DrawCommand a, DrawCommand b) {
  if (std::string_view{a.text_ptr, a.text_len} != std::string_view{b.text_ptr, b.text_len}) return false;
  a.text_ptr = b.text_ptr = nullptr;
  return a == b;
}

// A scroll view over a list: retained (one row per item) or virtual (a pool through ListView).
// Each row is a button with a child mark, so a row carries a subtree.
struct List {
  List(std::size_t items, bool virtual_list, bool incremental = false,
       std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 320, 240))),
        painter(UiPainter::init(Allocator{resource}, TextMeasurer{&fakeAdvance, &fakeLineHeight, nullptr})),
        queue(DrawQueue::init(Allocator{resource})) {
    screen.settings.incremental_layout = incremental;
    UiCanvas& c = screen.canvas();
    const ElementId root = place(0, Anchors::stretch(), Offsets::zero());
    view = place(root, Anchors{}, Offsets{kView.left, kView.top, kView.right, kView.bottom});
    const double height = virtual_list ? 0.0 : kPitch * double(items);
    content = place(view, Anchors{0, 0, 1, 0}, Offsets{0, 0, -12, height});
    bar = place(view, Anchors{1, 0, 1, 1}, Offsets{-10, 0, 0, 0});
    thumb = place(bar, Anchors::stretch(), Offsets::zero());
    Look look;
    look.fill = Color{0.2f, 0.3f, 0.6f, 1};
    look.label.font_size = 10;
    Style style = Style::of(look);
    style[LookState::focused].fill = Color{1, 1, 0, 1};
    const StyleId row_style = *painter.addStyle(style);
    const StyleId plain = *painter.addStyle(Style::of(look));
    EXPECT_TRUE(painter.setStyle(view, plain) && painter.setStyle(thumb, plain));
    const std::size_t count = virtual_list ? ListView::rowsFor(kViewHeight, kPitch) : items;
    for (std::size_t i = 0; i < count; ++i) {
      const double top = virtual_list ? 0.0 : kPitch * double(i);
      const ElementId row = place(content, Anchors{0, 0, 1, 0}, Offsets{2, top + 1, -2, top + kPitch - 1});
      const ElementId mark = place(row, Anchors{0, 0, 0, 1}, Offsets{0, 2, 6, -2});
      marks.push_back(mark);
      EXPECT_TRUE(screen.bindButton(row).has_value());
      EXPECT_TRUE(painter.setStyle(row, row_style) && painter.setStyle(mark, plain));
      if (!virtual_list) {
        label(row, i);
      }
      rows.push_back(row);
    }
    EXPECT_TRUE(screen.bindScrollBox(view, content, bar).has_value());
    EXPECT_TRUE(screen.bindScrollBar(bar, Orientation::vertical, thumb).has_value());
    // The arrows look among the rows before the view around them.
    EXPECT_TRUE(screen.setFocusGroup(content, FocusGroup::open).has_value());
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    if (virtual_list) {
      EXPECT_TRUE(list.bind(screen, view, rows, items, kPitch, ListViewHook::to<&List::onBind>(*this)).has_value());
      EXPECT_TRUE(screen.attach(list).has_value());
    }
    // The bar's thumb settles on the second layout.
    frame();
    frame();
  }

  ElementId place(ElementId parent, Anchors anchors, Offsets offsets) {
    UiCanvas& c = screen.canvas();
    const ElementId id = parent == 0 ? *c.createElement("e") : *c.createChild(parent, "e");
    c.findElement(id)->transform = UiTransform2d::init(anchors, offsets);
    return id;
  }
  void label(ElementId row, std::size_t item) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "Item %zu", item);
    EXPECT_TRUE(painter.setOwnedText(row, text.data()).has_value());
  }
  void onBind(ElementId row, std::size_t item) {
    bound.push_back({row, item});
    label(row, item);
  }
  void frame() { EXPECT_TRUE(tarn_ui_test::runFrame(screen, painter, queue, screen.settings.incremental_layout)); }

  // The retained list's row of an item, or the virtual list's.
  [[nodiscard]] ElementId rowOf(std::size_t item) const {
    return list.view() != 0 ? list.rowOf(item) : (item < rows.size() ? rows[item] : 0);
  }
  [[nodiscard]] const UiElement& element(ElementId id) const { return *screen.canvas().findElement(id); }
  [[nodiscard]] Vec2 offset() const { return screen.scrollBox(view)->scroll_offset; }

  struct Bound {
    ElementId row;
    std::size_t item;
  };
  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  ListView list;
  ElementId view = 0, content = 0, bar = 0, thumb = 0;
  std::vector<ElementId> rows;
  std::vector<ElementId> marks;  // one per row, at the same position
  std::vector<Bound> bound;
};

// The items whose cell meets the view, from the retained list's rectangles.
std::vector<std::size_t> itemsInView(const List& retained) {
  std::vector<std::size_t> items;
  const Rect view = retained.element(retained.view).computed_rect;
  for (std::size_t i = 0; i < retained.rows.size(); ++i) {
    const Rect r = retained.element(retained.rows[i]).computed_rect;
    if (r.bottom + 1 > view.top && r.top - 1 < view.bottom) items.push_back(i);
  }
  return items;
}

// Every item in view has a visible row in the virtual list, at the retained row's rectangle (its
// mark too), and the two scroll offsets agree.
void expectSameView(const List& retained, const List& pooled) {
  const Vec2 a_offset = retained.offset();
  const Vec2 b_offset = pooled.offset();
  EXPECT_EQ(std::memcmp(&a_offset, &b_offset, sizeof(Vec2)), 0) << a_offset.y << " vs " << b_offset.y;
  const std::vector<std::size_t> items = itemsInView(retained);
  ASSERT_FALSE(items.empty());
  for (const std::size_t item : items) {
    SCOPED_TRACE(item);
    const ElementId row = pooled.list.rowOf(item);
    ASSERT_NE(row, 0u);
    const UiElement& a = retained.element(retained.rows[item]);
    const UiElement& b = pooled.element(row);
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(sameRect(a.computed_rect, b.computed_rect)) << a.computed_rect.top << " vs " << b.computed_rect.top;
    const UiElement& mark_a = retained.element(retained.marks[item]);
    std::size_t slot = 0;
    while (pooled.rows[slot] != row) ++slot;
    const UiElement& mark_b = pooled.element(pooled.marks[slot]);
    EXPECT_TRUE(sameRect(mark_a.computed_rect, mark_b.computed_rect));
  }
}

// One step of scroll input, given to both lists alike.
struct Step {
  enum Kind { wheel, drag_bar, key, scroll_to } kind;
  double amount = 0.0;  // wheel notches, bar pixels, a Key, an item
};

void apply(List& l, const Step& s, const List* leader) {
  const Rect view = l.element(l.view).computed_rect;
  const Vec2 inside{view.left + 20, view.top + 30};
  switch (s.kind) {
    case Step::wheel: {
      InputEvent e{InputEventType::scroll, inside};
      e.delta = s.amount;
      l.screen.handleInput(e);
      break;
    }
    case Step::drag_bar: {
      const Rect t = l.element(l.thumb).computed_rect;
      const Vec2 at{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
      l.screen.handleInput(InputEvent::mouseDown(at, 0));
      l.screen.handleInput(InputEvent::mouseMove(Vec2{at.x, at.y + s.amount}));
      l.screen.handleInput(InputEvent::mouseUp(Vec2{at.x, at.y + s.amount}, 0));
      break;
    }
    case Step::key:
      if (l.screen.focusedElement() == 0) {
        EXPECT_TRUE(l.screen.setFocus(l.view));
      }
      l.screen.handleInput(InputEvent::keyDown(static_cast<std::uint32_t>(s.amount)));
      l.screen.handleInput(InputEvent::keyUp(static_cast<std::uint32_t>(s.amount)));
      break;
    case Step::scroll_to:
      if (leader == nullptr) {
        EXPECT_TRUE(l.list.scrollTo(static_cast<std::size_t>(s.amount)));
      } else {
        // The retained list goes where the virtual one went.
        l.screen.scrollBox(l.view)->setScrollOffset(leader->offset());
      }
      break;
  }
}

TEST(ListView, ScrollingShowsWhatARetainedListShows) {
  constexpr double kDown = static_cast<double>(Key::down);
  constexpr double kPageDown = static_cast<double>(Key::page_down);
  constexpr double kEnd = static_cast<double>(Key::end);
  constexpr double kHome = static_cast<double>(Key::home);
  struct Case {
    const char* name;
    std::size_t items;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"wheel down and back", 200, {{Step::wheel, -1}, {Step::wheel, -3}, {Step::wheel, 2}, {Step::wheel, 9}}},
      {"wheel past the end", 12, {{Step::wheel, -5}, {Step::wheel, -5}, {Step::wheel, 1}}},
      {"bar dragged", 1000, {{Step::drag_bar, 40}, {Step::drag_bar, 3}, {Step::drag_bar, -20}}},
      {"keys on the view", 300, {{Step::key, kDown}, {Step::key, kPageDown}, {Step::key, kEnd}, {Step::key, kHome}}},
      {"scrollTo below, above, inside",
       500,
       {{Step::scroll_to, 250}, {Step::scroll_to, 3}, {Step::scroll_to, 4}, {Step::scroll_to, 499}}},
      {"fewer items than rows", 3, {{Step::wheel, -1}, {Step::key, kEnd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool incremental : {false, true}) {
      SCOPED_TRACE(incremental ? "tracked" : "full");
      List retained(c.items, false, incremental);
      List pooled(c.items, true, incremental);
      expectSameView(retained, pooled);
      for (const Step& s : c.steps) {
        apply(pooled, s, nullptr);
        pooled.frame();
        apply(retained, s, &pooled);
        retained.frame();
        expectSameView(retained, pooled);
        if (incremental) {
          EXPECT_EQ(*pooled.screen.findUnmarkedChange(), 0u);
        }
      }
    }
  }
}

// A wheel notch binds exactly the rows whose item entered; rows that keep their item are left alone.
TEST(ListView, OnlyEnteringRowsAreBound) {
  List l(1000, true, true);
  for (const double notch : {-1.0, -1.0, -0.25, 1.0, -7.0}) {
    std::vector<ElementId> before(1000);
    for (std::size_t i = 0; i < 1000; ++i) before[i] = l.list.rowOf(i);
    l.bound.clear();
    apply(l, Step{Step::wheel, notch}, nullptr);
    l.frame();
    std::size_t entered = 0;
    for (std::size_t i = 0; i < 1000; ++i) {
      const ElementId now = l.list.rowOf(i);
      if (now == 0 || now == before[i]) continue;
      ++entered;
      bool called = false;
      for (const List::Bound& b : l.bound) called = called || (b.row == now && b.item == i);
      EXPECT_TRUE(called) << i;
    }
    EXPECT_EQ(l.bound.size(), entered);
    EXPECT_GT(entered, 0u);
  }
}

TEST(ListView, ItemCountChanges) {
  List l(100, true, true);
  ASSERT_TRUE(l.list.scrollTo(99));
  l.frame();
  const double pitch_rows = kViewHeight / kPitch;
  EXPECT_DOUBLE_EQ(l.offset().y, -(100.0 - pitch_rows) * kPitch);
  struct Case {
    const char* name;
    std::size_t items;
    double offset;  // after the change
  };
  const Case cases[] = {
      {"shrunk below the offset", 8, -(8 * kPitch - kViewHeight)},
      {"fewer than fill the view", 3, 0.0},
      {"none", 0, 0.0},
      {"grown again", 40, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(l.list.setItemCount(c.items).has_value());
    l.frame();
    EXPECT_DOUBLE_EQ(l.offset().y, c.offset);
    EXPECT_DOUBLE_EQ(l.element(l.content).computed_rect.height(), double(c.items) * kPitch);
    std::size_t shown = 0;
    for (const ElementId row : l.rows) {
      const std::size_t item = l.list.itemOf(row);
      EXPECT_EQ(l.element(row).visible, item != ListView::kNone);
      if (item == ListView::kNone) continue;
      ++shown;
      EXPECT_LT(item, c.items);
      const double top = l.element(l.content).computed_rect.top + double(item) * kPitch + 1;
      EXPECT_DOUBLE_EQ(l.element(row).computed_rect.top, top);
    }
    EXPECT_EQ(shown, std::min(c.items, l.rows.size()));
    EXPECT_EQ(*l.screen.findUnmarkedChange(), 0u);
  }
}

// The arrows and the d-pad walk every item, down past the last pooled row and back up, and the
// focused row always shows the item a retained list would focus.
TEST(ListView, FocusWalksPastThePool) {
  constexpr std::size_t kItems = 40;
  for (const bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "d-pad" : "arrows");
    List l(kItems, true, true);
    ASSERT_TRUE(l.screen.setFocus(l.list.rowOf(0)));
    const auto press = [&](bool down) {
      if (pad) {
        const GamepadButton b = down ? GamepadButton::dpad_down : GamepadButton::dpad_up;
        l.screen.handleInput(InputEvent::padDown(0, b));
        l.screen.handleInput(InputEvent::padUp(0, b));
      } else {
        l.screen.handleInput(InputEvent::keyDown(down ? Key::down : Key::up));
        l.screen.handleInput(InputEvent::keyUp(down ? Key::down : Key::up));
      }
      l.frame();
    };
    for (std::size_t i = 1; i < kItems; ++i) {
      press(true);
      ASSERT_EQ(l.list.itemOf(l.screen.focusedElement()), i);
      const Rect r = l.element(l.screen.focusedElement()).computed_rect;
      const Rect v = l.element(l.view).computed_rect;
      EXPECT_TRUE(r.top >= v.top && r.bottom <= v.bottom) << i;
    }
    for (std::size_t i = kItems - 1; i-- > 0;) {
      press(false);
      ASSERT_EQ(l.list.itemOf(l.screen.focusedElement()), i);
    }
  }
}

// A focused row scrolled away gives the focus to the view, and it comes back with the item.
TEST(ListView, FocusFollowsItsItemThroughRecycling) {
  List l(300, true, true);
  const ElementId row = l.list.rowOf(2);
  ASSERT_TRUE(l.screen.setFocus(row));
  l.frame();
  apply(l, Step{Step::wheel, -6}, nullptr);
  l.frame();
  EXPECT_EQ(l.list.rowOf(2), 0u);
  EXPECT_EQ(l.screen.focusedElement(), l.view);
  apply(l, Step{Step::wheel, 6}, nullptr);
  l.frame();
  l.frame();
  EXPECT_EQ(l.list.rowOf(2), row);
  EXPECT_EQ(l.screen.focusedElement(), row);
  EXPECT_DOUBLE_EQ(l.offset().y, 0.0);
  // Focus moved elsewhere meanwhile is not taken back.
  apply(l, Step{Step::wheel, -6}, nullptr);
  l.frame();
  ASSERT_TRUE(l.screen.setFocus(l.bar));
  apply(l, Step{Step::wheel, 6}, nullptr);
  l.frame();
  l.frame();
  EXPECT_EQ(l.screen.focusedElement(), l.bar);
}

// Seeded sequences of wheel, keys, scrollTo and count changes: the tracked list (incremental
// layout, paintFrame) equals its twin laid out and painted whole, rectangles and commands.
TEST(ListView, TrackedFramesEqualFullFrames) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    List full(500, true, false);
    List tracked(500, true, true);
    for (int frame = 0; frame < 60; ++frame) {
      const auto pick = rng() % 6;
      const double amount = double(rng() % 9) - 4.0;
      const std::size_t item = rng() % 600;
      for (List* l : {&full, &tracked}) {
        switch (pick) {
          case 0:
          case 1: apply(*l, Step{Step::wheel, amount}, nullptr); break;
          case 2: static_cast<void>(l->list.scrollTo(item)); break;
          case 3: static_cast<void>(l->list.setItemCount(item)); break;
          case 4: apply(*l, Step{Step::key, static_cast<double>(amount > 0 ? Key::down : Key::up)}, nullptr); break;
          default: apply(*l, Step{Step::drag_bar, amount * 7}, nullptr); break;
        }
        l->frame();
      }
      const auto a = full.screen.canvas().elements();
      const auto b = tracked.screen.canvas().elements();
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(sameRect(a[i].computed_rect, b[i].computed_rect)) << "frame " << frame << " element " << i;
        EXPECT_EQ(a[i].visible, b[i].visible);
      }
      const auto ca = full.queue.commands();
      const auto cb = tracked.queue.commands();
      ASSERT_EQ(ca.size(), cb.size()) << "frame " << frame;
      for (std::size_t i = 0; i < ca.size(); ++i) EXPECT_TRUE(sameCommand(ca[i], cb[i])) << "frame " << frame;
    }
  }
}

TEST(ListView, BindRejectsWhatItCannotShow) {
  List l(10, false);
  const ElementId stray = l.place(l.view, Anchors{0, 0, 1, 0}, Offsets{0, 0, 0, 20});
  const ElementId stretched = l.place(l.content, Anchors{0, 0, 1, 1}, Offsets{});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<ElementId> two = {l.rows[0], l.rows[1]};
  struct Case {
    const char* name;
    ElementId view;
    std::vector<ElementId> rows;
    std::size_t items;
    double pitch;
  };
  const Case cases[] = {
      {"NaN pitch", l.view, two, 10, nan},
      {"infinite pitch", l.view, two, 10, inf},
      {"zero pitch", l.view, two, 10, 0.0},
      {"negative pitch", l.view, two, 10, -20.0},
      {"too many items", l.view, two, ListView::kMaxItems + 1, 20.0},
      {"not a scroll box", l.content, two, 10, 20.0},
      {"no rows", l.view, {}, 10, 20.0},
      {"row 0", l.view, {l.rows[0], 0}, 10, 20.0},
      {"repeated row", l.view, {l.rows[0], l.rows[0]}, 10, 20.0},
      {"row outside the content", l.view, {l.rows[0], stray}, 10, 20.0},
      {"row stretched over the content", l.view, {stretched}, 10, 20.0},
      {"too many rows", l.view, std::vector<ElementId>(ListView::kMaxRows + 1, l.rows[0]), 10, 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListView list;
    const Result<void> r = list.bind(l.screen, c.view, c.rows, c.items, c.pitch);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), Error::invalid_element);
    EXPECT_EQ(list.view(), 0u);
  }
  ListView list;
  ASSERT_TRUE(list.bind(l.screen, l.view, two, 10, 20.0).has_value());
  EXPECT_FALSE(list.setItemCount(ListView::kMaxItems + 1).has_value());
  EXPECT_EQ(list.itemCount(), 10u);
  EXPECT_FALSE(list.scrollTo(10));
}

TEST(ListView, RowsForAView) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double view, pitch;
    std::size_t rows;
  };
  const Case cases[] = {
      {"whole rows", 100, 20, 7}, {"a part row", 110, 20, 7},   {"empty view", 0, 20, 2},
      {"NaN view", nan, 20, 0},   {"NaN pitch", 100, nan, 0},   {"infinite view", inf, 20, 0},
      {"zero pitch", 100, 0, 0},  {"negative view", -5, 20, 0}, {"tiny pitch", 1000, 1e-3, ListView::kMaxRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListView::rowsFor(c.view, c.pitch), c.rows);
  }
}

}  // namespace

namespace {

// Scrolling to and fro over items seen before allocates nothing: the pool is fixed at bind, and
// the rows' labels reuse their storage.
TEST(ListView, ScrollingAllocatesNothingOnceWarm) {
  tarn_ui_test::CountingResource resource;
  List l(100000, true, true, &resource);
  l.bound.reserve(4096);
  const auto scroll = [&] {
    for (const double notch : {-3.0, -40.0, 2.0, 41.0}) {
      apply(l, Step{Step::wheel, notch}, nullptr);
      l.frame();
    }
    EXPECT_TRUE(l.list.scrollTo(99999));
    l.frame();
    EXPECT_TRUE(l.list.scrollTo(0));
    l.frame();
  };
  scroll();
  const std::size_t before = resource.allocations;
  const std::size_t global_before = tarn_ui_test::global_new_calls;
  scroll();
  EXPECT_EQ(resource.allocations, before);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_before);
}

// A hook may scroll the list (or unbind it): the rows settle on the window the offset shows last.
TEST(ListView, HookThatScrollsSettles) {
  List l(1000, true, true);
  struct Jump {
    ListView* list;
    bool done = false;
  } jump{&l.list};
  l.list.on_bind_row = ListViewHook(
      [](void* context, ElementId, std::size_t item) {
        auto* j = static_cast<Jump*>(context);
        if (item == 9 && !j->done) {
          j->done = true;
          EXPECT_TRUE(j->list->scrollTo(500));
        }
      },
      &jump);
  apply(l, Step{Step::wheel, -2}, nullptr);
  l.frame();
  ASSERT_TRUE(jump.done);
  EXPECT_NE(l.list.rowOf(500), 0u);
  for (const ElementId row : l.rows) {
    const std::size_t item = l.list.itemOf(row);
    ASSERT_NE(item, ListView::kNone);
    EXPECT_EQ(l.list.rowOf(item), row);
    EXPECT_GE(item, 490u);
  }
  EXPECT_EQ(*l.screen.findUnmarkedChange(), 0u);
  EXPECT_EQ(l.screen.controlCount(), 1u);
  // Bound again on the same screen, the list stays attached: the wheel still re-places its rows.
  ASSERT_TRUE(l.list.bind(l.screen, l.view, l.rows, 50, kPitch).has_value());
  l.frame();
  EXPECT_EQ(l.screen.controlCount(), 1u);
  apply(l, Step{Step::wheel, -40}, nullptr);
  l.frame();
  EXPECT_NE(l.list.rowOf(49), 0u);
  EXPECT_TRUE(l.list.unbind());
  EXPECT_EQ(l.screen.controlCount(), 0u);
}

}  // namespace

// The list re-places rows without marking their flags changed (UiScreen::markMoved): under a
// disabled content, a row that takes a new item is still shown disabled, as in a full pass.
TEST(ListView, RowsPlacedUnderADisabledContentStayDisabled) {
  List full(500, true, false);
  List tracked(500, true, true);
  for (List* l : {&full, &tracked}) {
    ASSERT_TRUE(l->screen.setEnabled(l->content, false));
    l->frame();
  }
  for (const std::size_t item : {40u, 41u, 120u, 7u, 499u}) {
    SCOPED_TRACE(item);
    for (List* l : {&full, &tracked}) {
      ASSERT_TRUE(l->list.scrollTo(item));
      l->frame();
    }
    for (const ElementId row : tracked.rows) {
      EXPECT_EQ(tracked.element(row).state, ElementState::disabled) << "row " << row;
    }
    const auto a = full.screen.canvas().elements();
    const auto b = tracked.screen.canvas().elements();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].state, b[i].state) << "element " << i;
  }
}
