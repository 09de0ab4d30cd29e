// DrawQueue push and sort beside std::stable_sort and memcpy of the same bytes. Sorts of unsorted
// input restore it outside the timed region and time the sort alone with the thread's CPU clock
// (manual timing), so that preemption on a busy machine does not count. Sorted input stays sorted
// and is timed as a plain loop.
// The queue's sorts of unsorted input also copy the sorted commands out with memcpy in every
// iteration, timed the same way: counter x_memcpy is the sort's time over that copy's, read on the
// same data in the same run. allocs counts calls into the queue's resource and the global operator
// new once the queue is warm; any makes the row an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory_resource>
#include <random>
#include <vector>

#include <tarn_ui_draw.hpp>

#include "global_new_calls.hpp"
#include "test_resources.hpp"

namespace {

using tarn_ui::DrawCommand;
using tarn_ui::DrawQueue;

bool byDrawOrder(const DrawCommand& a, const DrawCommand& b) { return a.draw_order < b.draw_order; }

enum class Keys : std::uint8_t { random, sorted, displaced };

// n quads with draw orders among 17 layers (-8..8): uniformly random, already in order, or in
// order with 1% of the commands moved to random places.
std::vector<DrawCommand> makeCommands(std::size_t n, Keys keys) {
  std::mt19937 rng(42);
  std::vector<DrawCommand> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto order = static_cast<std::int32_t>(rng() % 17) - 8;
    out.push_back(DrawCommand::drawQuad({static_cast<double>(i), 0.0}, {10.0, 10.0}, tarn_ui::Color::white(),
                                        static_cast<std::uint32_t>(i), {}, {1.0, 1.0}, order,
                                        tarn_ui::BlendMode::alpha));
  }
  if (keys == Keys::random) return out;
  std::stable_sort(out.begin(), out.end(), byDrawOrder);
  if (keys == Keys::sorted) return out;
  for (std::size_t moved = 0; moved < n / 100; ++moved) {
    const std::size_t from = rng() % n;
    const std::size_t to = rng() % n;
    const DrawCommand c = out[from];
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(from));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(to), c);
  }
  return out;
}

void setBytes(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * n * sizeof(DrawCommand)));
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool fill(DrawQueue& queue, const std::vector<DrawCommand>& commands) {
  queue.clear();
  for (const DrawCommand& c : commands) {
    if (!queue.push(c)) return false;
  }
  return true;
}

void BM_QueuePush(benchmark::State& state) {
  const std::vector<DrawCommand> source = makeCommands(static_cast<std::size_t>(state.range(0)), Keys::random);
  DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
  if (!fill(queue, source)) return state.SkipWithError("out of memory");
  for (auto _ : state) {
    queue.clear();
    for (const DrawCommand& c : source) benchmark::DoNotOptimize(queue.push(c));
    benchmark::ClobberMemory();
  }
  setBytes(state, source.size());
}

void BM_MemcpyCommands(benchmark::State& state) {
  const std::vector<DrawCommand> source = makeCommands(static_cast<std::size_t>(state.range(0)), Keys::random);
  std::vector<DrawCommand> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(DrawCommand));
    benchmark::ClobberMemory();
  }
  setBytes(state, source.size());
}

void queueSort(benchmark::State& state, Keys keys) {
  const std::vector<DrawCommand> source = makeCommands(static_cast<std::size_t>(state.range(0)), keys);
  std::vector<DrawCommand> copy(source.size());
  tarn_ui_test::CountingResource resource;
  DrawQueue queue = DrawQueue::init(&resource);
  if (!fill(queue, source)) return state.SkipWithError("out of memory");
  queue.sort();
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  double sort_seconds = 0.0;
  double memcpy_seconds = 0.0;
  for (auto _ : state) {
    if (!fill(queue, source)) return state.SkipWithError("out of memory");
    const double start = threadCpuSeconds();
    queue.sort();
    benchmark::ClobberMemory();
    const double sorted = threadCpuSeconds();
    std::memcpy(copy.data(), queue.commands().data(), queue.commands().size_bytes());
    benchmark::ClobberMemory();
    const double copied = threadCpuSeconds();
    state.SetIterationTime(sorted - start);
    sort_seconds += sorted - start;
    memcpy_seconds += copied - sorted;
  }
  const std::size_t allocations =
      resource.allocations + resource.deallocations - resource_calls + tarn_ui_test::global_new_calls - global_calls;
  if (allocations != 0) return state.SkipWithError("the queue allocated once warm");
  if (!std::equal(copy.begin(), copy.end(), queue.commands().begin())) return state.SkipWithError("copy differs");
  state.counters["x_memcpy"] = memcpy_seconds > 0.0 ? sort_seconds / memcpy_seconds : 0.0;
  state.counters["allocs"] = static_cast<double>(allocations);
  setBytes(state, source.size());
}

void stableSort(benchmark::State& state, Keys keys) {
  const std::vector<DrawCommand> source = makeCommands(static_cast<std::size_t>(state.range(0)), keys);
  std::vector<DrawCommand> v = source;
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), v.begin());
    const double start = threadCpuSeconds();
    std::stable_sort(v.begin(), v.end(), byDrawOrder);
    benchmark::ClobberMemory();
    state.SetIterationTime(threadCpuSeconds() - start);
  }
  setBytes(state, source.size());
}

void BM_QueueSortSorted(benchmark::State& state) {
  const std::vector<DrawCommand> source = makeCommands(static_cast<std::size_t>(state.range(0)), Keys::sorted);
  DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
  if (!fill(queue, source)) return state.SkipWithError("out of memory");
  for (auto _ : state) {
    queue.sort();
    benchmark::ClobberMemory();
  }
  setBytes(state, source.size());
}

void BM_StableSortSorted(benchmark::State& state) {
  std::vector<DrawCommand> v = makeCommands(static_cast<std::size_t>(state.range(0)), Keys::sorted);
  for (auto _ : state) {
    std::stable_sort(v.begin(), v.end(), byDrawOrder);
    benchmark::ClobberMemory();
  }
  setBytes(state, v.size());
}

void BM_QueueSortRandom(benchmark::State& state) { queueSort(state, Keys::random); }
void BM_QueueSortDisplaced(benchmark::State& state) { queueSort(state, Keys::displaced); }
void BM_StableSortRandom(benchmark::State& state) { stableSort(state, Keys::random); }
void BM_StableSortDisplaced(benchmark::State& state) { stableSort(state, Keys::displaced); }

}  // namespace

BENCHMARK(BM_QueuePush)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MemcpyCommands)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_QueueSortRandom)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_StableSortRandom)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_QueueSortSorted)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StableSortSorted)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_QueueSortDisplaced)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_StableSortDisplaced)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
