// Scrolled rows keep their commands: when a patch finds an element moved by a whole number of
// pixels, with nothing else about it changed, it moves the element's kept commands instead of
// painting it again, and only where the result is bit for bit what painting it again gives; a
// fractional move or device scaling paints the rows again. Each frame is compared with a twin
// painted in full.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "screen_ops.hpp"

namespace {

using namespace tarn_ui;

// Half the font size per byte: odd lengths at odd sizes centre at fractions of a pixel.
double fakeAdvance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size / 2.0; }
double fakeLineHeight(void*, FontId, double size) { return size; }
constexpr TextMeasurer kMeasurer{&fakeAdvance, &fakeLineHeight, nullptr};

constexpr std::array<std::string_view, 5> kTexts = {"Yes", "Options and more", "Play", "Quit the game now, please",
                                                    "No"};

InputEvent wheelAt(double x, double y, double delta) {
  InputEvent e{InputEventType::scroll};
  e.position = Vec2{x, y};
  e.delta = delta;
  return e;
}

// A scroll view of labelled rows: a fill, an outline, a centred label with padding (at fractions
// of a pixel), every fifth row's label cut short with an ellipsis.
struct ShiftScene {
  explicit ShiftScene(bool tracked)
      : screen(UiScreen::init(Allocator{std::pmr::new_delete_resource()}, Rect::fromSize(0, 0, 320, 240))),
        painter(UiPainter::init(Allocator{std::pmr::new_delete_resource()}, kMeasurer)),
        queue(DrawQueue::init(Allocator{std::pmr::new_delete_resource()})),
        tracked_(tracked) {
    screen.settings.incremental_layout = tracked;
    Look row;
    row.fill = Color{0.2f, 0.3f, 0.6f, 1};
    row.outline = LookOutline{Color::white(), 1.5};
    row.label.font_size = 11;
    row.label.padding = Offsets{3, 2.5, 3, 2.5};
    Style row_style = Style::of(row);
    row_style[LookState::hover].fill = Color{0.3f, 0.5f, 0.9f, 1};
    const StyleId plain = *painter.addStyle(row_style);
    for (Look& look : row_style.looks) look.label.ellipsis = true;
    const StyleId cut = *painter.addStyle(row_style);
    Look back;
    back.fill = Color{0.1f, 0.1f, 0.1f, 1};
    const StyleId backdrop = *painter.addStyle(Style::of(back));
    UiCanvas& c = screen.canvas();
    const ElementId root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    list = place(root, 10, 10, 200, 200, backdrop);
    content = place(list, 0, 0, 190, 22.0 * 200, backdrop);
    for (int i = 0; i < 200; ++i) {
      const ElementId r = place(content, 5, 22.0 * i, 150, 20, i % 5 == 3 ? cut : plain);
      static_cast<void>(painter.setText(r, kTexts[std::size_t(i) % kTexts.size()]));
      static_cast<void>(screen.bindButton(r));
      rows.push_back(r);
    }
    const ElementId bar = place(list, 190, 0, 10, 200, backdrop);
    const ElementId thumb = place(bar, 0, 0, 10, 10, plain);
    static_cast<void>(screen.bindScrollBox(list, content, bar));
    static_cast<void>(screen.bindScrollBar(bar, Orientation::vertical, thumb));
    screen.scrollBar(bar)->scrollable_entity = list;
    frame();
  }

  ElementId place(ElementId parent, double x, double y, double w, double h, StyleId style) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    screen.canvas().findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    static_cast<void>(painter.setStyle(id, style));
    return id;
  }

  void frame() { ASSERT_TRUE(tarn_ui_test::runFrame(screen, painter, queue, tracked_)); }

  // The rows that reach into the list's view.
  std::vector<bool> inView() const {
    const Rect view = screen.canvas().findElement(list)->computed_rect;
    std::vector<bool> seen;
    for (const ElementId id : rows) {
      const Rect r = screen.canvas().findElement(id)->computed_rect;
      seen.push_back(r.bottom > view.top && r.top < view.bottom);
    }
    return seen;
  }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  bool tracked_;
  ElementId list = 0, content = 0;
  std::vector<ElementId> rows;
};

void expectSameBits(const ShiftScene& full, const ShiftScene& tracked) {
  const std::span<const DrawCommand> p = full.queue.commands();
  const std::span<const DrawCommand> q = tracked.queue.commands();
  ASSERT_EQ(p.size(), q.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(p[i] == q[i]);
    ASSERT_EQ(std::memcmp(&p[i].position, &q[i].position, sizeof(Vec2)), 0);
    ASSERT_EQ(std::memcmp(&p[i].size, &q[i].size, sizeof(Vec2)), 0);
    ASSERT_EQ(std::memcmp(&p[i].clip_rect, &q[i].clip_rect, sizeof(Rect)), 0);
  }
}

struct Case {
  const char* name;
  bool snap;
  bool scaled;  // device scaling at 1.5x
  // Each step scrolls by wheel notches (of wheel_step) when `notches` is not 0, else to `offset`.
  double notches;
  double offset;
  // The rows in view before and after are moved (else painted again).
  bool moves;
};

TEST(PainterShift, ScrolledRowsMoveTheirCommandsWhereThatIsExact) {
  const Case cases[] = {
      {"wheel notches, snapped", true, false, -1.0, 0.0, true},
      {"wheel notches, not snapped", false, false, -1.0, 0.0, true},
      {"whole offsets back and forth", true, false, 0.0, -7.0, true},
      {"a fractional offset", true, false, 0.0, -7.25, false},
      {"a fractional offset, not snapped", false, false, 0.0, -3.5, false},
      {"device scaling", true, true, -1.0, 0.0, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShiftScene full(false);
    ShiftScene tracked(true);
    for (ShiftScene* s : {&full, &tracked}) {
      s->painter.snap_to_pixels = test.snap;
      s->screen.device.enabled = test.scaled;
      s->screen.device.scaling.reference_size = Vec2{320, 240};
      s->screen.device.scaling.device_size = Vec2{480, 360};
      s->frame();
    }
    ASSERT_NO_FATAL_FAILURE(expectSameBits(full, tracked));
    for (int step = 1; step <= 6; ++step) {
      SCOPED_TRACE(step);
      const std::vector<bool> before = tracked.inView();
      for (ShiftScene* s : {&full, &tracked}) {
        if (test.notches != 0.0) {
          s->screen.handleInput(wheelAt(100, 100, step <= 4 ? test.notches : -test.notches));
        } else {
          s->screen.scrollBox(s->list)->setScrollOffset(Vec2{0.0, test.offset * double(step % 4)});
          s->screen.markChanged(s->list);
        }
        s->frame();
      }
      ASSERT_NO_FATAL_FAILURE(expectSameBits(full, tracked));
      const std::vector<bool> after = tracked.inView();
      std::size_t kept = 0;
      std::size_t entered_or_left = 0;
      for (std::size_t r = 0; r < before.size(); ++r) {
        kept += before[r] && after[r] ? 1u : 0u;
        entered_or_left += before[r] != after[r] ? 1u : 0u;
      }
      ASSERT_GT(kept, 4u);
      const std::size_t painted = tracked.painter.lastFramePainted();
      if (test.moves) {
        // What enters and leaves, and the scroll bar's thumb.
        EXPECT_LE(painted, entered_or_left + 1);
      } else {
        EXPECT_GE(painted, kept);
      }
    }
  }
}

}  // namespace
