// LayoutTracker::update on UI-shaped trees beside UiCanvas::updateLayout (the full pass):
// nothing marked, one leaf marked, one panel (a subtree near n/20 elements) marked, the largest
// panel marked (the worst case: a walk past 1/16 of the store given up for the full pass),
// everything marked. Counters: `recomputed` elements per update and `full` (1 when the update ran the full
// pass), as the tracker reports them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include <tarn_ui.hpp>

#include "ui_scene.hpp"

namespace {

using tarn_ui::ElementId;
using tarn_ui::LayoutTracker;
using tarn_ui::UiCanvas;
using tarn_ui_test::kNoParent;
using tarn_ui_test::kSceneViewport;

struct TrackedTree {
  explicit TrackedTree(std::size_t n)
      : canvas(UiCanvas::init(std::pmr::new_delete_resource(), kSceneViewport)),
        tracker(LayoutTracker::init(std::pmr::new_delete_resource())) {
    tarn_ui_test::UiTreeBuilder builder(canvas, 7);
    ok = builder.build(n) && tracker.update(canvas).has_value();
    if (!ok) return;
    const tarn_ui_test::UiTreeShape& shape = builder.shape;
    // Subtree sizes, children after parents in the store: accumulate from the back.
    std::vector<std::size_t> size(shape.parent_index.size(), 1);
    std::vector<bool> has_child(size.size(), false);
    for (std::size_t i = size.size(); i-- > 1;) {
      size[shape.parent_index[i]] += size[i];
      has_child[shape.parent_index[i]] = true;
    }
    for (std::size_t i = size.size(); i-- > 0;) {
      if (!has_child[i] && shape.depth[i] == shape.max_depth) {
        leaf = canvas.elements()[i].id;
        break;
      }
    }
    const double target = static_cast<double>(n) / 20.0;
    double best = -1.0;
    for (std::size_t i = 1; i < size.size(); ++i) {
      if (shape.depth[i] != 1 || shape.parent_index[i] == kNoParent) continue;
      if (size[i] > largest_size) {
        largest = canvas.elements()[i].id;
        largest_size = size[i];
      }
      const double distance = std::fabs(static_cast<double>(size[i]) - target);
      if (best < 0.0 || distance < best) {
        best = distance;
        panel = canvas.elements()[i].id;
        panel_size = size[i];
      }
    }
  }

  UiCanvas canvas;
  LayoutTracker tracker;
  ElementId leaf = 0;
  ElementId panel = 0;
  std::size_t panel_size = 0;
  // The largest panel: past the walk's share of the store in these trees, so its update is the
  // worst case, a walk given up and the full pass.
  ElementId largest = 0;
  std::size_t largest_size = 0;
  bool ok = false;
};

void report(benchmark::State& state, const TrackedTree& tree) {
  state.counters["recomputed"] = static_cast<double>(tree.tracker.lastUpdate().recomputed);
  state.counters["full"] = tree.tracker.lastUpdate().full_pass ? 1.0 : 0.0;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.tracker.lastUpdate().recomputed));
}

// Marks `id` (or everything when 0) before each update.
void runTracker(benchmark::State& state, ElementId TrackedTree::*which, bool mark_all) {
  TrackedTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) {
    state.SkipWithError("the tree could not be built");
    return;
  }
  const ElementId id = which == nullptr ? 0 : tree.*which;
  for (auto _ : state) {
    if (mark_all) tree.tracker.markAll();
    if (id != 0) tree.tracker.markChanged(id);
    benchmark::DoNotOptimize(tree.tracker.update(tree.canvas).has_value());
    benchmark::ClobberMemory();
  }
  report(state, tree);
  if (which == &TrackedTree::panel) state.counters["panel_size"] = static_cast<double>(tree.panel_size);
  if (which == &TrackedTree::largest) state.counters["panel_size"] = static_cast<double>(tree.largest_size);
}

void BM_TrackerNothingMarked(benchmark::State& state) { runTracker(state, nullptr, false); }
void BM_TrackerLeafMarked(benchmark::State& state) { runTracker(state, &TrackedTree::leaf, false); }
void BM_TrackerPanelMarked(benchmark::State& state) { runTracker(state, &TrackedTree::panel, false); }
void BM_TrackerLargestPanelMarked(benchmark::State& state) { runTracker(state, &TrackedTree::largest, false); }
void BM_TrackerAllMarked(benchmark::State& state) { runTracker(state, nullptr, true); }

// The canvas's own pass over the same tree.
void BM_TrackerFullPassReference(benchmark::State& state) {
  TrackedTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) {
    state.SkipWithError("the tree could not be built");
    return;
  }
  for (auto _ : state) {
    tree.canvas.updateLayout();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_TrackerNothingMarked)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TrackerLeafMarked)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TrackerPanelMarked)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TrackerLargestPanelMarked)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TrackerAllMarked)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TrackerFullPassReference)->Arg(1000)->Arg(10000)->Arg(100000);
