// Pointer routing through UiScreen beside the canvas's own handleInput on the same UI-shaped tree.
// The screen's tree has every eighth element bound as a button and every panel bound as a scroll
// box over its first child, so each hit also walks the ancestors for clipping and the widget.
// Both sides route the same mouse_move positions: centres of deep elements and a miss.
// BM_ScreenRouteMoveList: a scrolling list whose visible rows are the same at every size, so that
// the rows below the view (clipped, far from the pointer) are all that grows; counter allocs
// counts calls into the screen's resource and the global operator new once warm, and any makes
// the row an error.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_calls.hpp"
#include "test_resources.hpp"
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

// The same tree with two panels on layers of their own and a third open as a popup above all:
// hit testing then compares paint orders instead of taking the first element found from the top.
void BM_ScreenRouteMoveLayered(benchmark::State& state) {
  RoutedTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) {
    state.SkipWithError("the tree could not be built");
    return;
  }
  std::vector<tarn_ui::ElementId> panels;
  for (const tarn_ui::UiElement& e : tree.screen.canvas().elements()) {
    if (e.parent_id == tree.screen.canvas().elements()[0].id) panels.push_back(e.id);
  }
  if (panels.size() < 3 || !tree.screen.setLayer(panels[0], 2) || !tree.screen.setLayer(panels[1], -1) ||
      !tree.screen.openPopup(panels[2])) {
    state.SkipWithError("the layers could not be set");
    return;
  }
  tree.screen.layout();
  std::size_t next = 0;
  for (auto _ : state) {
    const InputEvent move{InputEventType::mouse_move, tree.points[next]};
    next = next + 1 == tree.points.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(tree.screen.handleInput(move));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Chains of 30 nested elements side by side, each element a button over its parent's whole
// rectangle less a pixel: a move over a chain tests 30 nested candidates, each with 29 ancestors.
struct DeepTree {
  explicit DeepTree(std::size_t n, bool through_screen)
      : screen(tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), kSceneViewport)) {
    tarn_ui::UiCanvas& c = screen.canvas();
    const tarn_ui::ElementId root = *c.createElement("root");
    c.findElement(root)->transform =
        tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), tarn_ui::Offsets::zero());
    const std::size_t chains = (n + 29) / 30;
    for (std::size_t k = 0; k < chains; ++k) {
      const double left = 1900.0 * double(k) / double(chains);
      const double width = 1900.0 / double(chains);
      tarn_ui::ElementId parent = root;
      for (std::size_t d = 0; d < 30; ++d) {
        const tarn_ui::ElementId id = *c.createChild(parent, "link");
        const tarn_ui::Offsets o =
            d == 0 ? tarn_ui::Offsets{left, 0.0, left + width, 1080.0} : tarn_ui::Offsets{0.0, 1.0, 0.0, -1.0};
        c.findElement(id)->transform =
            tarn_ui::UiTransform2d::init(d == 0 ? tarn_ui::Anchors::default_() : tarn_ui::Anchors::stretch(), o);
        c.findElement(id)->interactable = true;
        if (through_screen) static_cast<void>(screen.bindButton(id));
        parent = id;
      }
      points.push_back(Vec2{left + width / 2.0, 540.0});
    }
    screen.layout();
  }
  tarn_ui::UiScreen screen;
  std::vector<Vec2> points;
};

template <bool kScreen>
void BM_DeepRouteMove(benchmark::State& state) {
  DeepTree tree(static_cast<std::size_t>(state.range(0)), kScreen);
  std::size_t next = 0;
  for (auto _ : state) {
    const InputEvent move{InputEventType::mouse_move, tree.points[next]};
    next = next + 1 == tree.points.size() ? 0 : next + 1;
    if constexpr (kScreen) {
      benchmark::DoNotOptimize(tree.screen.handleInput(move));
    } else {
      benchmark::DoNotOptimize(tree.screen.canvas().handleInput(move));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// A root over the viewport, a scroll view inset by 20 pixels, its content (as tall as the rows),
// and n elements under it in rows of three: a 40-pixel row bound as a button, its icon and its
// label. The pointer visits the centres of the first 25 rows' icons and labels, in the view at
// every n, and a point in the view's margin.
struct ListScreen {
  ListScreen(std::size_t n, std::pmr::memory_resource* resource)
      : screen(tarn_ui::UiScreen::init(resource, kSceneViewport)) {
    tarn_ui::UiCanvas& c = screen.canvas();
    const tarn_ui::ElementId root = *c.createElement("root");
    c.findElement(root)->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), {});
    const tarn_ui::ElementId view = *c.createChild(root, "view");
    c.findElement(view)->transform =
        tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), tarn_ui::Offsets{20.0, 20.0, -20.0, -20.0});
    const tarn_ui::ElementId content = *c.createChild(view, "content");
    const std::size_t rows = (n + 2) / 3;
    const double height = 40.0 * static_cast<double>(rows);
    c.findElement(content)->transform =
        tarn_ui::UiTransform2d::init(tarn_ui::Anchors{0.0, 0.0, 1.0, 0.0}, tarn_ui::Offsets{0.0, 0.0, 0.0, height});
    ok = screen.bindScrollBox(view, content).has_value();
    for (std::size_t r = 0; r < rows && ok; ++r) {
      const double top = 40.0 * static_cast<double>(r);
      const tarn_ui::ElementId row = *c.createChild(content, "row");
      c.findElement(row)->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors{0.0, 0.0, 1.0, 0.0},
                                                                   tarn_ui::Offsets{0.0, top, 0.0, top + 38.0});
      ok = screen.bindButton(row).has_value();
      const tarn_ui::ElementId icon = *c.createChild(row, "icon");
      c.findElement(icon)->transform =
          tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(), tarn_ui::Offsets{4.0, 4.0, 34.0, 34.0});
      c.findElement(icon)->interactable = true;
      const tarn_ui::ElementId label = *c.createChild(row, "label");
      c.findElement(label)->transform =
          tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(), tarn_ui::Offsets{40.0, 4.0, 400.0, 34.0});
      c.findElement(label)->interactable = true;
      if (r < 25) {
        points.push_back(Vec2{39.0, 39.0 + top});
        points.push_back(Vec2{240.0, 39.0 + top});
      }
    }
    points.push_back(Vec2{10.0, 540.0});
    screen.layout();
  }
  tarn_ui::UiScreen screen;
  std::vector<Vec2> points;
  bool ok = false;
};

void BM_ScreenRouteMoveList(benchmark::State& state) {
  tarn_ui_test::CountingResource resource;
  ListScreen list(static_cast<std::size_t>(state.range(0)), &resource);
  if (!list.ok) return state.SkipWithError("the list could not be built");
  for (const Vec2 p : list.points) list.screen.handleInput({InputEventType::mouse_move, p});
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  std::size_t next = 0;
  for (auto _ : state) {
    const InputEvent move{InputEventType::mouse_move, list.points[next]};
    next = next + 1 == list.points.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(list.screen.handleInput(move));
  }
  const std::size_t allocations =
      resource.allocations + resource.deallocations - resource_calls + tarn_ui_test::global_new_calls - global_calls;
  if (allocations != 0) return state.SkipWithError("a move allocated once warm");
  state.counters["allocs"] = static_cast<double>(allocations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// A layout of the list after a wheel step moved its content, every row with it: the layout lays
// the rows out again and refreshes hit testing's bounds. Full pass, or incremental (arg 1).
void BM_ScreenLayoutListScrolled(benchmark::State& state) {
  tarn_ui_test::CountingResource resource;
  ListScreen list(static_cast<std::size_t>(state.range(0)), &resource);
  if (!list.ok) return state.SkipWithError("the list could not be built");
  list.screen.settings.incremental_layout = state.range(1) != 0;
  list.screen.layout();
  double delta = -1.0;
  for (auto _ : state) {
    InputEvent wheel{InputEventType::scroll, Vec2{240.0, 300.0}};
    wheel.delta = delta;
    delta = -delta;
    benchmark::DoNotOptimize(list.screen.handleInput(wheel));
    list.screen.layout();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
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

BENCHMARK(BM_ScreenRouteMove)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ScreenRouteMoveList)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ScreenLayoutListScrolled)->ArgsProduct({{1000, 100000}, {0, 1}});
BENCHMARK(BM_CanvasRouteMove)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ScreenGestureAndLayout)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ScreenRouteMoveLayered)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DeepRouteMove<true>)->Name("BM_ScreenRouteMoveDepth30")->Arg(1000)->Arg(10000);
BENCHMARK(BM_DeepRouteMove<false>)->Name("BM_CanvasRouteMoveDepth30")->Arg(1000)->Arg(10000);
