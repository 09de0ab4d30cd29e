// Automatic layout beside the anchored pass on the same canvas: rows of cells of labels, three
// levels of stacks over n elements (a column of n/100 rows, each 9 columns of 10 items, a mix of
// fixed, growing and content-fitting items). BM_StackApply is StackLayouts::apply alone,
// BM_StackAnchoredPass the canvas's updateLayout over the same elements, BM_StackFrame both, as
// UiScreen::layout runs them. BM_StackApplyResized widens and narrows the root by turns: every row
// and cell moves, while the labels, centred in cells whose height stands, keep their transforms;
// BM_StackApplyRelinked sets the root's layout again before each apply, so the linkage is built
// anew and everything is placed each time. BM_StackApplyKnownContent resizes as
// BM_StackApplyResized does with a measurer whose revision never moves, so the labels are measured
// once (what the painter's measurer allows while no text changes); BM_StackApplyAllMoved does the
// same with the labels stretched across their cells, so every apply writes every element.
// BM_StackApplyOneLabel moves the revision before each apply with one label's text changed (a
// keystroke in a text field): every label is asked again, but only the containers above that one
// are measured again. allocs_per_apply must read 0: scratch is kept from the first apply.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace {

using tarn_ui::ElementId;
using tarn_ui::ItemSizing;
using tarn_ui::StackItem;
using tarn_ui::StackLayout;
using tarn_ui::Vec2;

Vec2 measureLabel(void*, ElementId element, double max_width) {
  const double w = 40.0 + static_cast<double>(element % 7) * 8.0;
  return Vec2{w < max_width ? w : max_width, 16.0};
}

// The labels above, but for one whose text grows and shrinks by a character at each revision.
struct TypedLabel {
  ElementId element = 0;
  std::uint64_t revision = 0;

  static Vec2 measure(void* context, ElementId element, double max_width) {
    const auto& self = *static_cast<const TypedLabel*>(context);
    const Vec2 size = measureLabel(nullptr, element, max_width);
    if (element != self.element) return size;
    const double w = size.x + static_cast<double>(self.revision % 2) * 8.0;
    return Vec2{w < max_width ? w : max_width, size.y};
  }
  static std::uint64_t revisionOf(const void* context) { return static_cast<const TypedLabel*>(context)->revision; }
};

struct StackScene {
  explicit StackScene(std::size_t n, tarn_ui::StackAlign cell_align = tarn_ui::StackAlign::center)
      : canvas(tarn_ui::UiCanvas::init(&resource, tarn_ui::Rect::fromSize(0, 0, 1920, 1080))),
        stacks(tarn_ui::StackLayouts::init(&resource)) {
    const ElementId root = *canvas.createElement("root");
    canvas.findElement(root)->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), {});
    StackLayout column;
    column.direction = tarn_ui::StackDirection::column;
    column.gap = 4;
    column.padding = tarn_ui::Insets::all(8);
    ok = static_cast<bool>(stacks.setStack(root, column));
    StackLayout row;
    row.gap = 2;
    StackLayout cell;
    cell.direction = tarn_ui::StackDirection::column;
    cell.align = cell_align;
    cell.justify = tarn_ui::StackJustify::space_between;
    StackItem grow;
    grow.width = ItemSizing::fixed;
    grow.grow = 1;
    StackItem fixed;
    fixed.width = fixed.height = ItemSizing::fixed;
    fixed.size = Vec2{60, 12};
    for (std::size_t r = 0; r < n / 100 && ok; ++r) {
      const ElementId line = *canvas.createChild(root, "row");
      ok = ok && stacks.setStack(line, row);
      for (int c = 0; c < 9 && ok; ++c) {
        const ElementId box = *canvas.createChild(line, "cell");
        ok = ok && stacks.setStack(box, cell) && stacks.setItem(box, grow);
        for (int i = 0; i < 10 && ok; ++i) {
          const ElementId leaf = *canvas.createChild(box, "label");
          if (i % 3 == 0) ok = ok && stacks.setItem(leaf, fixed);
        }
      }
    }
    ok = ok && stacks.apply(canvas, measurer);
    canvas.updateLayout();
  }

  tarn_ui_test::CountingResource resource;
  tarn_ui::UiCanvas canvas;
  tarn_ui::StackLayouts stacks;
  tarn_ui::ContentMeasurer measurer{&measureLabel, nullptr};
  bool ok = false;
};

[[gnu::noinline]] void applyStacks(StackScene& s) { static_cast<void>(s.stacks.apply(s.canvas, s.measurer)); }
[[gnu::noinline]] void anchoredPass(StackScene& s) { s.canvas.updateLayout(); }

enum class Change { none, resize, relink, resize_known, one_label };

template <bool kStacks, bool kAnchored, Change kChange = Change::none,
          tarn_ui::StackAlign kCellAlign = tarn_ui::StackAlign::center>
void run(benchmark::State& state) {
  StackScene scene(static_cast<std::size_t>(state.range(0)), kCellAlign);
  if (!scene.ok) {
    state.SkipWithError("scene");
    return;
  }
  const std::size_t before = scene.resource.allocations;
  const ElementId root = scene.canvas.elements()[0].id;
  const StackLayout root_layout = *scene.stacks.stack(root);
  bool narrow = false;
  if (kChange == Change::resize_known) scene.measurer.revision = [](const void*) { return std::uint64_t{1}; };
  TypedLabel typed;
  // A label halfway down that fits its content (not one of the fixed ones).
  for (std::size_t i = scene.canvas.size() / 2; i < scene.canvas.size() && typed.element == 0; ++i) {
    const ElementId id = scene.canvas.elements()[i].id;
    if (scene.stacks.item(id) == nullptr && scene.stacks.stack(id) == nullptr) typed.element = id;
  }
  if (kChange == Change::one_label) scene.measurer = {&TypedLabel::measure, &typed, &TypedLabel::revisionOf};
  for (auto _ : state) {
    if (kChange == Change::resize || kChange == Change::resize_known) {
      narrow = !narrow;
      scene.canvas.findElement(root)->transform.offsets.right = narrow ? -200.0 : 0.0;
    }
    if (kChange == Change::relink) static_cast<void>(scene.stacks.setStack(root, root_layout));
    if (kChange == Change::one_label) ++typed.revision;
    if (kStacks) applyStacks(scene);
    if (kAnchored) anchoredPass(scene);
    benchmark::ClobberMemory();
  }
  // The smoke run of CI fails on an error: a warm apply must not allocate.
  if (scene.resource.allocations != before) state.SkipWithError("an apply allocated once warm");
  state.counters["elements"] = static_cast<double>(scene.canvas.size());
  if (kStacks) state.counters["written"] = static_cast<double>(scene.stacks.lastWritten());  // by the last apply
  state.counters["allocs_per_apply"] =
      static_cast<double>(scene.resource.allocations - before) / static_cast<double>(state.iterations());
  state.counters["per_element_ns"] =
      benchmark::Counter(static_cast<double>(scene.canvas.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StackApply(benchmark::State& state) { run<true, false>(state); }
void BM_StackAnchoredPass(benchmark::State& state) { run<false, true>(state); }
void BM_StackFrame(benchmark::State& state) { run<true, true>(state); }
void BM_StackApplyResized(benchmark::State& state) { run<true, false, Change::resize>(state); }
void BM_StackApplyRelinked(benchmark::State& state) { run<true, false, Change::relink>(state); }
void BM_StackApplyKnownContent(benchmark::State& state) { run<true, false, Change::resize_known>(state); }
void BM_StackApplyAllMoved(benchmark::State& state) {
  run<true, false, Change::resize_known, tarn_ui::StackAlign::stretch>(state);
}
void BM_StackApplyOneLabel(benchmark::State& state) { run<true, false, Change::one_label>(state); }

BENCHMARK(BM_StackApply)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackAnchoredPass)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackFrame)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackApplyResized)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackApplyRelinked)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackApplyKnownContent)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackApplyAllMoved)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StackApplyOneLabel)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
