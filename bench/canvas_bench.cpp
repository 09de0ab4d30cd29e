// Layout and pointer routing of UiCanvas on UI-shaped trees, each beside a floor: the same
// arithmetic and the same rectangle tests over an array of records of the same size, with every
// parent's index already known. The floor is what a hand-written loop over this data costs; the
// ratio is the price of the canvas's own bookkeeping (parent lookup by identifier, state updates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <tarn_ui.hpp>

#include "ui_scene.hpp"

namespace {

using tarn_ui::Rect;
using tarn_ui::UiElement;
using tarn_ui::Vec2;
using tarn_ui_test::kNoParent;
using tarn_ui_test::kSceneViewport;

constexpr std::size_t kNotHit = static_cast<std::size_t>(-1);

// Flags, rectangle and parent lie as close together as in UiElement.
struct FloorRecord {
  tarn_ui::UiTransform2d transform{};
  bool hit_enabled = false;  // visible, enabled and interactable
  Rect rect{};
  std::uint32_t parent = kNoParent;
  std::byte padding[sizeof(UiElement) - sizeof(tarn_ui::UiTransform2d) - sizeof(Rect) - 16]{};
};
static_assert(sizeof(FloorRecord) == sizeof(UiElement), "the floor walks records of the canvas's size");

[[gnu::noinline]] void layoutFloor(std::span<FloorRecord> records, Rect viewport) {
  for (FloorRecord& r : records) {
    const Rect parent = r.parent == kNoParent ? viewport : records[r.parent].rect;
    r.rect = r.transform.computeLocalRect(parent);
  }
}

// The timed layout call, out of line so that instruction counts can be collected for it alone
// (scripts/bench.sh --callgrind): the canvases built for a benchmark are laid out beforehand too.
[[gnu::noinline]] void layoutPass(tarn_ui::UiCanvas& canvas) { canvas.updateLayout(); }

// The last record hit at `p`, as the canvas's mouse_move finds its topmost element.
[[gnu::noinline]] std::size_t topmostFloor(std::span<const FloorRecord> records, Vec2 p) {
  for (std::size_t i = records.size(); i-- > 0;) {
    const FloorRecord& r = records[i];
    if (r.hit_enabled && p.x >= r.rect.left && p.x <= r.rect.right && p.y >= r.rect.top && p.y <= r.rect.bottom) {
      return i;
    }
  }
  return kNotHit;
}

// A laid-out canvas of n elements, its floor records (checked to give the same rectangles) and
// pointer positions over its deepest elements.
struct Tree {
  explicit Tree(std::size_t n) : canvas(tarn_ui::UiCanvas::init(std::pmr::new_delete_resource(), kSceneViewport)) {
    tarn_ui_test::UiTreeBuilder builder(canvas, 7);
    ok = builder.build(n);
    if (!ok) return;
    max_depth = builder.shape.max_depth;
    canvas.updateLayout();
    const auto elements = canvas.elements();
    records.resize(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      records[i].transform = elements[i].transform;
      records[i].parent = builder.shape.parent_index[i];
      records[i].hit_enabled = elements[i].visible && elements[i].enabled && elements[i].interactable;
    }
    layoutFloor(records, kSceneViewport);
    for (std::size_t i = 0; i < elements.size(); ++i)
      same_rects = same_rects && records[i].rect == elements[i].computed_rect;
    // Centres of deep elements (within two levels of the deepest), spread over the store, kept
    // when what the pointer finds there is deep too: later siblings and subtrees may cover them.
    const std::size_t stride = 1 + elements.size() / 2048;
    double depth_sum = 0.0;
    for (std::size_t i = 0; i < elements.size() && deep_points.size() < 64; i += stride) {
      if (builder.shape.depth[i] + 2u < max_depth) continue;
      const Rect r = elements[i].computed_rect;
      const Vec2 centre{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
      const std::size_t hit = topmostFloor(records, centre);
      if (hit == kNotHit || builder.shape.depth[hit] + 2u < max_depth) continue;
      deep_points.push_back(centre);
      depth_sum += builder.shape.depth[hit];
    }
    hit_depth = deep_points.empty() ? 0.0 : depth_sum / static_cast<double>(deep_points.size());
    ok = same_rects && !deep_points.empty();
  }

  tarn_ui::UiCanvas canvas;
  std::vector<FloorRecord> records;
  std::vector<Vec2> deep_points;
  unsigned max_depth = 0;
  double hit_depth = 0.0;  // mean depth of the elements the deep points hit
  bool same_rects = true;
  bool ok = false;
};

// The same tree restored by a host that sets next_id before each creation, store order as in the
// dense tree but identifiers a random permutation of 1..n (a saved tree reloaded depth first).
// `ids` lists the identifiers in a random order for lookups; `dense_ids` the same for the dense tree.
struct ShuffledTree {
  explicit ShuffledTree(std::size_t n)
      : dense(n), canvas(tarn_ui::UiCanvas::init(std::pmr::new_delete_resource(), kSceneViewport)) {
    if (!dense.ok) return;
    const auto source = dense.canvas.elements();
    std::vector<tarn_ui::ElementId> id_of(source.size());
    for (std::size_t i = 0; i < id_of.size(); ++i) id_of[i] = i + 1;
    std::mt19937_64 rng(11);
    std::shuffle(id_of.begin(), id_of.end(), rng);
    for (std::size_t i = 0; i < source.size(); ++i) {
      const tarn_ui::ElementId parent = source[i].parent_id == 0 ? 0 : id_of[source[i].parent_id - 1];
      canvas.next_id = id_of[i];
      const tarn_ui::Result<tarn_ui::ElementId> id = canvas.createChild(parent, source[i].name);
      if (!id) return;
    }
    // Copied by store position once every element exists: findElement is what is being measured.
    for (std::size_t i = 0; i < source.size(); ++i) {
      UiElement* e = canvas.findElement(id_of[i]);
      if (e == nullptr) return;
      e->transform = source[i].transform;
      e->interactable = source[i].interactable;
      e->draw_order = source[i].draw_order;
    }
    canvas.updateLayout();
    const auto elements = canvas.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (!(elements[i].computed_rect == source[i].computed_rect)) return;
    }
    ids = id_of;
    std::shuffle(ids.begin(), ids.end(), rng);
    dense_ids.resize(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) dense_ids[i] = ids[i];  // also a permutation of 1..n
    std::shuffle(dense_ids.begin(), dense_ids.end(), rng);
    ok = true;
  }

  Tree dense;
  tarn_ui::UiCanvas canvas;
  std::vector<tarn_ui::ElementId> ids;
  std::vector<tarn_ui::ElementId> dense_ids;
  bool ok = false;
};

void skip(benchmark::State& state, const Tree& tree) {
  state.SkipWithError(!tree.same_rects ? "the floor computes other rectangles"
                                       : "no pointer position finds a deep element");
}

// Right of the viewport at mid height: inside no element, so every scan runs to the front.
constexpr Vec2 kMissPoint{2500.0, 540.0};

void setCounters(benchmark::State& state, const Tree& tree) {
  const auto n = static_cast<std::int64_t>(tree.records.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.counters["depth"] = tree.max_depth;
}

void BM_Layout(benchmark::State& state) {
  Tree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return skip(state, tree);
  for (auto _ : state) {
    layoutPass(tree.canvas);
    benchmark::ClobberMemory();
  }
  setCounters(state, tree);
}

void BM_LayoutFloor(benchmark::State& state) {
  Tree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return skip(state, tree);
  for (auto _ : state) {
    layoutFloor(tree.records, kSceneViewport);
    benchmark::ClobberMemory();
  }
  setCounters(state, tree);
}

void BM_LayoutShuffledIds(benchmark::State& state) {
  ShuffledTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return state.SkipWithError("the shuffled tree differs from the dense one");
  for (auto _ : state) {
    layoutPass(tree.canvas);
    benchmark::ClobberMemory();
  }
  setCounters(state, tree.dense);
}

// Every identifier looked up once per iteration, in a random order.
void findAll(benchmark::State& state, tarn_ui::UiCanvas& canvas, const std::vector<tarn_ui::ElementId>& ids) {
  for (auto _ : state) {
    for (const tarn_ui::ElementId id : ids) benchmark::DoNotOptimize(canvas.findElement(id));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(ids.size()));
}

void BM_FindElement(benchmark::State& state) {
  ShuffledTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return state.SkipWithError("the shuffled tree differs from the dense one");
  findAll(state, tree.dense.canvas, tree.dense_ids);
}

void BM_FindElementShuffledIds(benchmark::State& state) {
  ShuffledTree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return state.SkipWithError("the shuffled tree differs from the dense one");
  findAll(state, tree.canvas, tree.ids);
}

void BM_MouseMoveMiss(benchmark::State& state) {
  Tree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return skip(state, tree);
  const tarn_ui::InputEvent move{tarn_ui::InputEventType::mouse_move, kMissPoint};
  for (auto _ : state) benchmark::DoNotOptimize(tree.canvas.handleInput(move));
  setCounters(state, tree);
}

void BM_MouseMoveMissFloor(benchmark::State& state) {
  Tree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return skip(state, tree);
  for (auto _ : state) benchmark::DoNotOptimize(topmostFloor(tree.records, kMissPoint));
  setCounters(state, tree);
}

// Items are elements scanned: from the back of the store to the element hit.
void BM_MouseMoveDeep(benchmark::State& state) {
  Tree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return skip(state, tree);
  std::size_t next = 0;
  std::int64_t scanned = 0;
  for (auto _ : state) {
    const Vec2 p = tree.deep_points[next];
    next = next + 1 == tree.deep_points.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(tree.canvas.handleInput({tarn_ui::InputEventType::mouse_move, p}));
  }
  for (std::size_t i = 0; i < tree.deep_points.size(); ++i) {
    scanned += static_cast<std::int64_t>(tree.records.size() - topmostFloor(tree.records, tree.deep_points[i]));
  }
  state.counters["scan"] = static_cast<double>(scanned) / static_cast<double>(tree.deep_points.size());
  state.counters["hit_depth"] = tree.hit_depth;
}

void BM_MouseMoveDeepFloor(benchmark::State& state) {
  Tree tree(static_cast<std::size_t>(state.range(0)));
  if (!tree.ok) return skip(state, tree);
  std::size_t next = 0;
  for (auto _ : state) {
    const Vec2 p = tree.deep_points[next];
    next = next + 1 == tree.deep_points.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(topmostFloor(tree.records, p));
  }
  state.counters["hit_depth"] = tree.hit_depth;
}

}  // namespace

BENCHMARK(BM_Layout)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LayoutFloor)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LayoutShuffledIds)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindElement)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindElementShuffledIds)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MouseMoveMiss)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MouseMoveMissFloor)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MouseMoveDeep)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MouseMoveDeepFloor)->Arg(1000)->Arg(10000)->Arg(100000);
