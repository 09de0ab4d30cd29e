// One whole frame of a 1,000-element interface: layout, 10 pointer events routed to sliders,
// fader updates, 1,000 quads pushed and sorted. allocs_per_frame counts calls into the scene's
// allocator and into the global operator new after the first frame; it must stay 0.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include <tarn_ui.hpp>

// The only source file of the benchmark binary that replaces the global operator new.
#include "global_new_counter.hpp"
#include "test_resources.hpp"
#include "ui_scene.hpp"

namespace {

void BM_Frame(benchmark::State& state) {
  tarn_ui_test::CountingResource resource;
  tarn_ui_test::UiFrameScene scene(&resource, static_cast<std::size_t>(state.range(0)));
  if (!scene.built || !scene.frame()) return state.SkipWithError("scene could not be built");
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  bool ok = true;
  for (auto _ : state) ok = scene.frame() && ok;
  const std::size_t allocations =
      resource.allocations + resource.deallocations - resource_calls + tarn_ui_test::global_new_calls - global_calls;
  if (!ok) return state.SkipWithError("a push ran out of memory");
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["allocs_total"] = static_cast<double>(allocations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(1000);
