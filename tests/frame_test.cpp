#include <gtest/gtest.h>

#include <cstddef>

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

}  // namespace
