// Focus moves through a UiScreen among N focusable buttons (40 per row, each with an unbound label
// child, so the canvas holds 2N + 1 elements): one arrow move, and one Tab, per iteration. Each
// builds its candidate list from the canvas (O(n)) and hands it to the navigation functions; the
// bare navigation calls are measured in navigation_bench.cpp. Each iteration starts from the next
// button of a fixed shuffle (setFocus, which is O(1), inside the timed loop) and turns to the next
// direction. Counter allocs_per_move: calls into the screen's memory resource per move once warm.
//
// The ...Depth rows put N buttons on the same grid but nest them in chains of D, each button the
// child of the one before (D = 1: side by side; D = N: every button inside the previous), without
// labels: a focus move looks at every button's ancestors, so these rows show what nesting costs.
// Each iteration is one move (Tab, or an arrow) from the next start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

constexpr std::size_t kColumns = 40;

struct FocusScene {
  explicit FocusScene(std::size_t n, std::pmr::memory_resource* resource)
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 4400, 1920))) {
    UiCanvas& c = screen.canvas();
    const ElementId root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i % kColumns) * 110.0;
      const double y = static_cast<double>(i / kColumns) * 50.0;
      const ElementId id = *c.createChild(root, "button");
      c.findElement(id)->transform = UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + 100.0, y + 40.0});
      const ElementId label = *c.createChild(id, "label");
      c.findElement(label)->transform = UiTransform2d::init(Anchors::stretch(), Offsets{4, 4, -4, -4});
      static_cast<void>(screen.bindButton(id));
      buttons.push_back(id);
    }
    screen.layout();
    starts = buttons;
    std::shuffle(starts.begin(), starts.end(), std::mt19937(7));
  }
  UiScreen screen;
  std::vector<ElementId> buttons;
  std::vector<ElementId> starts;
};

void BM_ScreenFocusDirection(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  tarn_ui_test::CountingResource resource;
  FocusScene s(n, &resource);
  static_cast<void>(s.screen.moveFocus(NavDirection::right));  // warm: the candidate list grows once
  const std::size_t calls_before = resource.allocations;
  std::size_t step = 0;
  for (auto _ : state) {
    static_cast<void>(s.screen.setFocus(s.starts[step % n]));
    benchmark::DoNotOptimize(s.screen.moveFocus(static_cast<NavDirection>(step % 4)));
    ++step;
  }
  state.counters["allocs_per_move"] =
      static_cast<double>(resource.allocations - calls_before) / static_cast<double>(std::max<std::size_t>(step, 1));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_ScreenFocusTab(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  tarn_ui_test::CountingResource resource;
  FocusScene s(n, &resource);
  // Every seventh button takes an explicit index, so the order is not the store's alone.
  for (std::size_t i = 0; i < n; i += 7) static_cast<void>(s.screen.setTabIndex(s.buttons[i], std::int32_t(i % 5)));
  static_cast<void>(s.screen.moveFocusInTabOrder(false));
  const std::size_t calls_before = resource.allocations;
  std::size_t step = 0;
  for (auto _ : state) {
    static_cast<void>(s.screen.setFocus(s.starts[step % n]));
    benchmark::DoNotOptimize(s.screen.moveFocusInTabOrder(step % 2 == 1));
    ++step;
  }
  state.counters["allocs_per_move"] =
      static_cast<double>(resource.allocations - calls_before) / static_cast<double>(std::max<std::size_t>(step, 1));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// N buttons on the 40-column grid, in chains of `depth`: each button but a chain's first is the
// child of the button before it, offset so that its rectangle lands on its own grid cell.
struct NestedFocusScene {
  NestedFocusScene(std::size_t n, std::size_t depth, std::pmr::memory_resource* resource)
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 4400, 1920))) {
    UiCanvas& c = screen.canvas();
    const ElementId root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    ElementId parent = root;
    double px = 0.0;
    double py = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i % depth == 0) {
        parent = root;
        px = 0.0;
        py = 0.0;
      }
      const double x = static_cast<double>(i % kColumns) * 110.0;
      const double y = static_cast<double>(i / kColumns) * 50.0;
      const ElementId id = *c.createChild(parent, "button");
      c.findElement(id)->transform =
          UiTransform2d::init(Anchors::default_(), Offsets{x - px, y - py, x - px + 100.0, y - py + 40.0});
      static_cast<void>(screen.bindButton(id));
      buttons.push_back(id);
      parent = id;
      px = x;
      py = y;
    }
    screen.layout();
    starts = buttons;
    std::shuffle(starts.begin(), starts.end(), std::mt19937(7));
  }
  UiScreen screen;
  std::vector<ElementId> buttons;
  std::vector<ElementId> starts;
};

// One move per iteration: Tab (forwards and backwards in turn) or an arrow (the four in turn).
void focusByDepth(benchmark::State& state, bool tab) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto depth = static_cast<std::size_t>(state.range(1));
  tarn_ui_test::CountingResource resource;
  NestedFocusScene s(n, depth, &resource);
  static_cast<void>(s.screen.moveFocusInTabOrder(false));  // warm: the scratch storage grows once
  const std::size_t calls_before = resource.allocations;
  std::size_t step = 0;
  for (auto _ : state) {
    static_cast<void>(s.screen.setFocus(s.starts[step % n]));
    if (tab) {
      benchmark::DoNotOptimize(s.screen.moveFocusInTabOrder(step % 2 == 1));
    } else {
      benchmark::DoNotOptimize(s.screen.moveFocus(static_cast<NavDirection>(step % 4)));
    }
    ++step;
  }
  state.counters["allocs_per_move"] =
      static_cast<double>(resource.allocations - calls_before) / static_cast<double>(std::max<std::size_t>(step, 1));
}

void BM_ScreenFocusTabDepth(benchmark::State& state) { focusByDepth(state, true); }
void BM_ScreenFocusDirectionDepth(benchmark::State& state) { focusByDepth(state, false); }

void depthRows(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "depth"});
  for (const std::int64_t n : {1000, 16000}) {
    for (const std::int64_t depth : {std::int64_t{1}, std::int64_t{30}, n}) b->Args({n, depth});
  }
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ScreenFocusTabDepth)->Apply(depthRows);
BENCHMARK(BM_ScreenFocusDirectionDepth)->Apply(depthRows);
BENCHMARK(BM_ScreenFocusDirection)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ScreenFocusTab)->Arg(1000)->Arg(10000);
