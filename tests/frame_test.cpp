#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include <tarn_ui.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"
#include "ui_scene.hpp"

namespace {

using tarn_ui_test::CountingResource;
using tarn_ui_test::UiFrameScene;

// The scene the frame benchmark measures must really exercise the paths it claims to.
TEST(UiFrame, SceneRoutesEventsToSlidersAndQueuesEveryElement) {
  CountingResource resource;
  UiFrameScene scene(&resource, 1000);
  ASSERT_TRUE(scene.built);
  EXPECT_EQ(scene.canvas.size(), 1000u);
  EXPECT_EQ(scene.slider_targets, 3u);
  ASSERT_TRUE(scene.frame());
  EXPECT_EQ(scene.queue.len(), 1000u);
  std::size_t dragged = 0;
  for (const tarn_ui::Slider& s : scene.sliders) dragged += s.value != 0.0f ? 1 : 0;
  EXPECT_EQ(dragged, 1u);
  const auto commands = scene.queue.commands();
  for (std::size_t i = 1; i < commands.size(); ++i) ASSERT_LE(commands[i - 1].draw_order, commands[i].draw_order);
}

// Layout, routing, widgets, fades and the draw queue together: once one frame has sized the
// queue, a frame takes nothing from the caller's allocator or from the global heap.
TEST(UiFrame, SteadyStateFrameAllocatesNothing) {
  CountingResource resource;
  UiFrameScene scene(&resource, 1000);
  ASSERT_TRUE(scene.built);
  ASSERT_TRUE(scene.frame());
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(scene.frame());
  EXPECT_EQ(resource.allocations + resource.deallocations, resource_calls);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
}

double fakeAdvance(void*, tarn_ui::FontId, double size, std::string_view text) {
  return 0.5 * size * static_cast<double>(text.size());
}
double fakeLineHeight(void*, tarn_ui::FontId, double size) { return 1.25 * size; }

// The same frame through the screen layer: a 1,000-element tree with bound buttons, sliders and
// scroll boxes, routed, updated, laid out and painted (labels included). Once warm, a frame takes
// nothing from the caller's allocator or from the global heap.
TEST(UiFrame, SteadyScreenFrameAllocatesNothing) {
  using namespace tarn_ui;
  CountingResource resource;
  UiScreen screen = UiScreen::init(Allocator{&resource}, tarn_ui_test::kSceneViewport);
  UiPainter painter = UiPainter::init(Allocator{&resource}, TextMeasurer{&fakeAdvance, &fakeLineHeight, nullptr});
  DrawQueue queue = DrawQueue::init(Allocator{&resource});
  tarn_ui_test::UiTreeBuilder builder(screen.canvas(), 3);
  ASSERT_TRUE(builder.build(1000));
  Look look;
  look.fill = Color{0.2f, 0.3f, 0.4f, 1.0f};
  look.label.text = "Label";
  const StyleId style = *painter.addStyle(Style::of(look));
  const auto elements = screen.canvas().elements();
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const ElementId id = elements[i].id;
    ASSERT_TRUE(painter.setStyle(id, style));
    if (builder.shape.parent_index[i] == 0 && i + 1 < elements.size()) {
      ASSERT_TRUE(screen.bindScrollBox(id, elements[i + 1].id));
    } else if (i % 7 == 0) {
      ASSERT_TRUE(screen.bindSlider(id));
    } else if (i % 5 == 0) {
      ASSERT_TRUE(screen.bindButton(id));
    }
  }
  screen.layout();
  const auto frame = [&](int i) {
    const Rect r = elements[std::size_t(50 + i % 40)].computed_rect;
    const Vec2 p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    screen.handleInput({InputEventType::mouse_move, p});
    screen.handleInput({InputEventType::mouse_down, p});
    screen.handleInput({InputEventType::mouse_move, Vec2{p.x + 20, p.y + 20}});
    screen.handleInput({InputEventType::mouse_up, Vec2{p.x + 20, p.y + 20}});
    screen.update(1.0 / 60.0);
    screen.layout();
    queue.clear();
    ASSERT_TRUE(painter.paint(screen, queue));
    queue.sort();
  };
  for (int i = 0; i < 40; ++i) frame(i);  // every pointer position once: the stores reach their size
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (int i = 0; i < 40; ++i) frame(i);
  EXPECT_EQ(resource.allocations + resource.deallocations, resource_calls);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
  EXPECT_GT(queue.len(), 500u);
}

}  // namespace
