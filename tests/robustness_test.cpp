// Faults found by the randomized and fuzz tests, each pinned by the smallest case that shows it,
// and hostile input (NaN, infinities, inverted rectangles, identifiers that name nothing, the last
// identifier) that must leave every operation well defined. The sanitizer builds make these bite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace {

using tarn_ui::DrawCommand;
using tarn_ui::DrawQueue;
using tarn_ui::ElementId;
using tarn_ui::Rect;
using tarn_ui::Vec2;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
constexpr ElementId kMaxId = std::numeric_limits<ElementId>::max();

// A line whose texture_id records its push position.
DrawCommand numbered(std::uint32_t tag) {
  DrawCommand c = DrawCommand::drawLine(Vec2{1.0, 2.0}, Vec2{3.0, 4.0}, 1.0, tarn_ui::Color::white(),
                                        static_cast<std::int32_t>(tag % 3));
  c.texture_id = tag;
  return c;
}

// A queued command pushed by reference while the queue is full: growing frees the block the
// reference points into, so the command must be read before the queue grows.
TEST(DrawQueue, PushOfQueuedCommandSurvivesGrowth) {
  tarn_ui_test::CountingResource resource;
  DrawQueue queue = DrawQueue::init(tarn_ui::Allocator{&resource});
  std::uint32_t pushed = 0;
  while (pushed == 0 || queue.len() < queue.capacity()) {
    ASSERT_TRUE(queue.push(numbered(pushed++)).has_value());
  }
  const std::size_t capacity = queue.capacity();
  const DrawCommand first = queue.commands()[0];

  ASSERT_TRUE(queue.push(queue.commands()[0]).has_value());

  ASSERT_GT(queue.capacity(), capacity);
  ASSERT_EQ(queue.len(), pushed + 1u);
  EXPECT_EQ(queue.commands()[pushed], first);
  for (std::uint32_t i = 0; i < pushed; ++i) EXPECT_EQ(queue.commands()[i].texture_id, i);
}

TEST(UiCanvas, CreationAtTheLastIdentifierIsRefused) {
  struct Case {
    const char* name;
    ElementId next_id;
    int accepted;  // creations that succeed before the refusals start
  };
  const Case cases[] = {
      {"at the maximum", kMaxId, 0},
      {"one below", kMaxId - 1, 1},
      {"two below", kMaxId - 2, 2},
      {"rewritten to zero", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarn_ui::UiCanvas canvas = tarn_ui::UiCanvas::init(tarn_ui::Allocator{}, Rect::fromSize(0, 0, 800, 600));
    ASSERT_TRUE(canvas.createElement("root").has_value());
    canvas.next_id = c.next_id;
    for (int i = 0; i < c.accepted; ++i) {
      const tarn_ui::Result<ElementId> id = canvas.createChild(1, "child");
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(*id, c.next_id + static_cast<ElementId>(i));
    }
    const std::size_t size = canvas.size();
    const ElementId next = canvas.next_id;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const tarn_ui::Result<ElementId> refused =
          attempt == 0 ? canvas.createElement("late") : canvas.createChild(1, "late");
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), tarn_ui::Error::identifiers_exhausted);
    }
    EXPECT_EQ(canvas.size(), size);
    EXPECT_EQ(canvas.next_id, next);
    EXPECT_EQ(canvas.findElement(0), nullptr);
    EXPECT_EQ(canvas.findElement(kMaxId), nullptr);
  }
}

// Hostile numbers in the viewport, the transforms and the pointer position: layout and routing
// stay defined, a NaN rectangle or position never hits, and no identifier names a missing element.
TEST(UiCanvas, HostileGeometryNeverHits) {
  struct Case {
    const char* name;
    Rect viewport;
    tarn_ui::Offsets offsets;
    Vec2 pointer;
    bool hit;
  };
  const Case cases[] = {
      {"NaN viewport", Rect{kNaN, 0, 800, 600}, {0, 0, 0, 0}, Vec2{10, 10}, false},
      {"NaN pointer", Rect::fromSize(0, 0, 800, 600), {0, 0, 0, 0}, Vec2{kNaN, 10}, false},
      {"infinite viewport", Rect{-kInf, -kInf, kInf, kInf}, {0, 0, 0, 0}, Vec2{10, 10}, false},
      {"inverted rectangle", Rect::fromSize(0, 0, 800, 600), {0, 0, -900, -700}, Vec2{10, 10}, false},
      {"zero-size viewport", Rect{5, 5, 5, 5}, {0, 0, 0, 0}, Vec2{5, 5}, true},
      {"infinite pointer", Rect::fromSize(0, 0, 800, 600), {0, 0, 0, 0}, Vec2{kInf, kInf}, false},
      {"infinite offsets", Rect::fromSize(0, 0, 800, 600), {-kInf, -kInf, kInf, kInf}, Vec2{1e300, -1e300}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarn_ui::UiCanvas canvas = tarn_ui::UiCanvas::init(tarn_ui::Allocator{}, c.viewport);
    ASSERT_TRUE(canvas.createElement("root").has_value());
    ASSERT_TRUE(canvas.createChild(99, "orphan").has_value());
    tarn_ui::UiElement* e = canvas.findElement(2);
    ASSERT_NE(e, nullptr);
    e->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), c.offsets);
    e->interactable = true;
    canvas.updateLayout();
    static_cast<void>(e->transform.computeTransformedPoints(c.viewport));

    EXPECT_EQ(canvas.handleInput({tarn_ui::InputEventType::mouse_move, c.pointer, 0, 0, 0.0}), c.hit);
    EXPECT_EQ(canvas.hovered_id, c.hit ? ElementId{2} : ElementId{0});
    EXPECT_EQ(canvas.handleInput({tarn_ui::InputEventType::mouse_down, c.pointer, 0, 0, 0.0}), c.hit);
    EXPECT_EQ(canvas.handleInput({tarn_ui::InputEventType::mouse_up, Vec2{kNaN, kNaN}, 0, 0, 0.0}), c.hit);
    EXPECT_EQ(canvas.pressed_id, 0u);
    EXPECT_EQ(e->state, tarn_ui::ElementState::normal);
  }
}

// Reversed or NaN bounds are the caller's mistake, but every operation still returns normally and
// stores what the clamp formula gives; no float conversion may leave its range on the way.
TEST(Slider, UnorderedBoundsStayDefined) {
  struct Case {
    const char* name;
    float min_value;
    float max_value;
    float set;
    float expected;  // NaN: the value is stored as given
  };
  const Case cases[] = {
      {"reversed", 1.0f, 0.0f, 0.5f, 1.0f},
      {"NaN upper bound", 0.0f, kNaNf, 5.0f, 5.0f},
      {"NaN lower bound", kNaNf, 1.0f, -5.0f, -5.0f},
      {"both NaN", kNaNf, kNaNf, 7.0f, 7.0f},
      {"infinite range", -kInff, kInff, kNaNf, kInff},
      {"largest range", -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarn_ui::Slider slider = tarn_ui::Slider::init(1);
    slider.min_value = c.min_value;
    slider.max_value = c.max_value;
    slider.setValue(c.set);
    EXPECT_EQ(slider.value, c.expected);
    static_cast<void>(slider.getNormalizedValue());
    ASSERT_TRUE(slider.handlePressed(Vec2{0, 0}));
    const Rect tracks[] = {Rect{0, 0, 1e300, 10}, Rect{kNaN, 0, kNaN, 10}, Rect{10, 0, 0, 10},
                           Rect{-kInf, 0, kInf, 10}};
    const Vec2 points[] = {Vec2{1e300, 0}, Vec2{-1e300, 0}, Vec2{kNaN, kNaN}, Vec2{kInf, -kInf}, Vec2{5, 5}};
    for (const Rect& track : tracks) {
      for (const Vec2& p : points) {
        slider.inputPositionUpdate(p, track, tarn_ui::Orientation::horizontal);
        slider.inputPositionUpdate(p, track, tarn_ui::Orientation::vertical);
      }
    }
    EXPECT_TRUE(slider.handleReleased(Vec2{kNaN, kNaN}));
  }
}

TEST(Slider, DragOverHostileTracksStaysWithinOrderedBounds) {
  tarn_ui::Slider slider = tarn_ui::Slider::init(1);
  slider.min_value = -std::numeric_limits<float>::max();
  slider.max_value = std::numeric_limits<float>::max();
  ASSERT_TRUE(slider.handlePressed(Vec2{}));
  const Rect tracks[] = {Rect{0, 0, 0, 0}, Rect{0, 0, 1e-300, 1e-300}, Rect{kNaN, kNaN, kNaN, kNaN},
                         Rect{-1e300, -1e300, 1e300, 1e300}, Rect{kInf, kInf, -kInf, -kInf}};
  const Vec2 points[] = {Vec2{0, 0}, Vec2{-0.0, -0.0}, Vec2{1e300, 1e300}, Vec2{kNaN, kNaN}, Vec2{-kInf, kInf}};
  for (const Rect& track : tracks) {
    for (const Vec2& p : points) {
      for (tarn_ui::Orientation o : {tarn_ui::Orientation::horizontal, tarn_ui::Orientation::vertical}) {
        slider.inputPositionUpdate(p, track, o);
        EXPECT_FALSE(std::isnan(slider.value));
        EXPECT_GE(slider.value, slider.min_value);
        EXPECT_LE(slider.value, slider.max_value);
      }
    }
  }
}

TEST(Fader, HostileStepsNeverOvershoot) {
  const float steps[] = {kNaNf, kInff, -kInff, std::numeric_limits<float>::max(),
                         -1.0f, 0.0f,  -0.0f,  std::numeric_limits<float>::denorm_min()};
  for (float start : {0.0f, 1.0f, 0.5f}) {
    for (float target : {0.0f, 1.0f, kNaNf, kInff, -kInff}) {
      for (float dt : steps) {
        tarn_ui::Fader fader = tarn_ui::Fader::init();
        fader.fade_value = start;
        fader.fade(target, std::numeric_limits<float>::max());
        const float clamped = fader.fade_target;
        ASSERT_GE(clamped, 0.0f);
        ASSERT_LE(clamped, 1.0f);
        fader.update(dt);
        SCOPED_TRACE(testing::Message() << start << " -> " << target << " by " << dt);
        if (start < clamped) {
          EXPECT_FALSE(fader.fade_value > clamped);
        }
        if (start > clamped) {
          EXPECT_FALSE(fader.fade_value < clamped);
        }
      }
    }
  }
}

// Negative handle sizes and minimums once gave a negative handle length: an inverted handle
// rectangle and more travel than the track has, so the handle ran off the track's far end.
TEST(ScrollBar, HandleStaysWithinItsTrack) {
  struct Case {
    const char* name;
    float handle_size;
    float min_pixels;
    double expected_length;
  };
  const Case cases[] = {
      {"negative size and minimum", -7.8f, -0.125f, 0.0}, {"negative minimum only", 0.1f, -5.0f, 30.0},
      {"NaN size, NaN minimum", kNaNf, kNaNf, 300.0},     {"infinite size", kInff, 20.0f, 300.0},
      {"minimum beyond the track", 0.1f, 1e30f, 300.0},
  };
  const Rect bar_rect = Rect::fromSize(10, 20, 12, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarn_ui::ScrollBar bar = tarn_ui::ScrollBar::init(1);
    bar.handle_size = c.handle_size;
    bar.min_handle_pixel_size = c.min_pixels;
    EXPECT_NEAR(bar.handleLength(bar_rect), c.expected_length, 1e-4);
    for (float value : {0.0f, 1.0f}) {
      bar.value = value;
      const Rect handle = bar.handleRect(bar_rect);
      EXPECT_LE(handle.top, handle.bottom);
      EXPECT_GE(handle.top, bar_rect.top);
      EXPECT_LE(handle.bottom, bar_rect.bottom);
    }
  }
}

TEST(ScrollBox, HostilePointerMovesStayDefined) {
  tarn_ui::ScrollBox box = tarn_ui::ScrollBox::init(1);
  box.scroll_sensitivity = Vec2{kInf, 0.0};
  ASSERT_TRUE(box.handlePressed(Vec2{kNaN, 1e300}));
  box.inputPositionUpdate(Vec2{kInf, -1e300});
  box.inputPositionUpdate(Vec2{-0.0, kNaN});
  EXPECT_TRUE(std::isnan(box.scroll_offset.x));
  EXPECT_TRUE(std::isnan(box.scroll_offset.y));  // 0 times a NaN movement is still NaN
}

}  // namespace
