// Painting a screen beside pushing the same commands by hand. The screen: a 1,000-element UI-shaped
// tree where every element wears a style (a fill) and every fourth one also a one-line label
// whose text does not change between frames; every eighth element is a bound button. The hand
// side pushes one quad per element and, for the labelled ones, one text command at a place it
// already knows: the floor any painter has to reach. BM_PaintScreenScaled paints the same screen
// through the device-scaling stage (laid out at 1920 x 1080, painted at 2x on 3840 x 2160 with a
// uniform fit): the stage's cost is the difference from BM_PaintScreen.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "ui_scene.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::kSceneViewport;

double advance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size * 0.5; }
double lineHeight(void*, FontId, double size) { return size * 1.25; }

struct PaintedTree {
  explicit PaintedTree(std::size_t n, bool scaled = false)
      : screen(UiScreen::init(std::pmr::new_delete_resource(), kSceneViewport)),
        painter(UiPainter::init(std::pmr::new_delete_resource(), TextMeasurer{&advance, &lineHeight, nullptr})),
        queue(DrawQueue::init(std::pmr::new_delete_resource())) {
    if (scaled) {
      screen.device.enabled = true;
      screen.device.mode_wins = true;
      screen.device.scaling.mode = ScaleToDeviceMode::uniform_scale_to_fit;
      screen.device.scaling.reference_size = Vec2{kSceneViewport.width(), kSceneViewport.height()};
      screen.device.scaling.device_size = Vec2{2 * kSceneViewport.width(), 2 * kSceneViewport.height()};
    }
    tarn_ui_test::UiTreeBuilder builder(screen.canvas(), 11);
    ok = builder.build(n);
    if (!ok) return;
    Look plain;
    plain.fill = Color{0.2f, 0.3f, 0.4f, 1.0f};
    Look labelled = plain;
    labelled.label.text = "Label";
    labelled.label.font_size = 12.0;
    const StyleId plain_style = *painter.addStyle(Style::of(plain));
    const StyleId label_style = *painter.addStyle(Style::of(labelled));
    const auto elements = screen.canvas().elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const ElementId id = elements[i].id;
      ok = ok && painter.setStyle(id, i % 4 == 0 ? label_style : plain_style).has_value();
      if (i % 8 == 0 && i > 0) ok = ok && screen.bindButton(id).has_value();
    }
    screen.layout();
    ok = ok && painter.paint(screen, queue).has_value();
  }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  bool ok = false;
};

void paintScreen(benchmark::State& state, bool scaled) {
  PaintedTree tree(static_cast<std::size_t>(state.range(0)), scaled);
  if (!tree.ok) return state.SkipWithError("the tree could not be built");
  for (auto _ : state) {
    tree.queue.clear();
    benchmark::DoNotOptimize(tree.painter.paint(tree.screen, tree.queue));
    benchmark::ClobberMemory();
  }
  state.counters["commands"] = static_cast<double>(tree.queue.len());
}

void BM_PaintScreen(benchmark::State& state) { paintScreen(state, false); }
void BM_PaintScreenScaled(benchmark::State& state) { paintScreen(state, true); }

void BM_PaintByHand(benchmark::State& state) {
  PaintedTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return state.SkipWithError("the tree could not be built");
  const auto elements = tree.screen.canvas().elements();
  constexpr std::string_view kLabel = "Label";
  for (auto _ : state) {
    tree.queue.clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const Rect r = elements[i].computed_rect;
      static_cast<void>(
          tree.queue.push(DrawCommand::drawQuad({r.left, r.top}, {r.width(), r.height()}, Color{0.2f, 0.3f, 0.4f, 1.0f},
                                                0, {0, 0}, {1, 1}, elements[i].draw_order, BlendMode::alpha)));
      if (i % 4 == 0) {
        static_cast<void>(tree.queue.push(
            DrawCommand::drawText({r.left, r.top}, kLabel, 0, 12.0, Color::white(), elements[i].draw_order)));
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["commands"] = static_cast<double>(tree.queue.len());
}

}  // namespace

BENCHMARK(BM_PaintScreen)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PaintScreenScaled)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PaintByHand)->Arg(1000)->Arg(10000);
