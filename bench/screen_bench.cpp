// Pointer routing through UiScreen beside the canvas's own handleInput on the same UI-shaped tree.
// The screen's tree has every eighth element bound as a button and every panel bound as a scroll
// box over its first child, so each hit also walks the ancestors for clipping and the widget.
// Both sides route the same mouse_move positions: centres of deep elements and a miss.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tarn_ui.hpp>

#include "ui_scene.hpp"

namespace {

using tarn_ui::InputEvent;
using tarn_ui::InputEventType;
using tarn_ui::Rect;
using tarn_ui::Vec2;
using tarn_ui_test::kSceneViewport;

struct RoutedTree {
  explicit RoutedTree(std::size_t n)
      : screen(tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), kSceneViewport)),
        canvas(tarn_ui::UiCanvas::init(std::pmr::new_delete_resource(), kSceneViewport)) {
    tarn_ui_test::UiTreeBuilder screen_builder(screen.canvas(), 7);
    tarn_ui_test::UiTreeBuilder canvas_builder(canvas, 7);
    ok = screen_builder.build(n) && canvas_builder.build(n);
    if (!ok) return;
    const auto& parents = screen_builder.shape.parent_index;
    const auto elements = screen.canvas().elements();
    std::vector<tarn_ui::ElementId> first_child(elements.size(), 0);
    for (std::size_t i = elements.size(); i-- > 1;) first_child[parents[i]] = elements[i].id;
    for (std::size_t i = 1; i < elements.size(); ++i) {
      const tarn_ui::ElementId id = elements[i].id;
      const bool panel = parents[i] == 0;
      if (panel && first_child[i] != 0) {
        ok = ok && screen.bindScrollBox(id, first_child[i]).has_value();
      } else if (i % 8 == 0) {
        ok = ok && screen.bindButton(id).has_value();
      }
    }
    screen.layout();
    canvas.updateLayout();
    const auto laid = canvas.elements();
    const std::size_t stride = 1 + laid.size() / 64;
    for (std::size_t i = 1; i < laid.size(); i += stride) {
      const Rect r = laid[i].computed_rect;
      points.push_back(Vec2{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0});
    }
    points.push_back(Vec2{2500.0, 540.0});
  }

  tarn_ui::UiScreen screen;
  tarn_ui::UiCanvas canvas;
  std::vector<Vec2> points;
  bool ok = false;
};

template <class Route>
void routeMoves(benchmark::State& state, Route route) {
  RoutedTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) {
    state.SkipWithError("the tree could not be built");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const InputEvent move{InputEventType::mouse_move, tree.points[next]};
    next = next + 1 == tree.points.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(route(tree, move));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ScreenRouteMove(benchmark::State& state) {
  routeMoves(state, [](RoutedTree& t, const InputEvent& e) { return t.screen.handleInput(e); });
}

void BM_CanvasRouteMove(benchmark::State& state) {
  routeMoves(state, [](RoutedTree& t, const InputEvent& e) { return t.canvas.handleInput(e); });
}

// A whole gesture per iteration (move, press, drag, release) through the screen, then its layout.
void BM_ScreenGestureAndLayout(benchmark::State& state) {
  RoutedTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) {
    state.SkipWithError("the tree could not be built");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const Vec2 p = tree.points[next];
    next = next + 1 == tree.points.size() ? 0 : next + 1;
    tree.screen.handleInput({InputEventType::mouse_move, p});
    tree.screen.handleInput({InputEventType::mouse_down, p});
    tree.screen.handleInput({InputEventType::mouse_move, Vec2{p.x + 3.0, p.y + 3.0}});
    tree.screen.handleInput({InputEventType::mouse_up, Vec2{p.x + 3.0, p.y + 3.0}});
    tree.screen.update(1.0 / 60.0);
    tree.screen.layout();
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ScreenRouteMove)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CanvasRouteMove)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ScreenGestureAndLayout)->Arg(1000)->Arg(10000);
