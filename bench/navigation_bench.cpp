// Focus moves over a grid of N focusable candidates (40 per row), beside a floor: the same
// direction test and score over an array of bare rectangles, with no identifiers, groups, finite
// checks or tie-breaking. Each iteration starts from the next cell of a fixed shuffle and turns to
// the next direction, so neither the branch predictor nor the cache sees one repeated move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <tarn_ui_navigation.hpp>

namespace {

using tarn_ui::FocusCandidate;
using tarn_ui::NavDirection;
using tarn_ui::Rect;

// Cells are 100 by 40, placed every 110 across and 50 down, so neighbours are 10 apart in both
// directions; 1,000 cells make 25 full rows.
constexpr std::size_t kColumns = 40;

std::vector<FocusCandidate> gridOf(std::size_t n) {
  std::vector<FocusCandidate> cells(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto col = static_cast<double>(i % kColumns);
    const auto row = static_cast<double>(i / kColumns);
    FocusCandidate& c = cells[i];
    // Ids start at 1, so 0 is free to mean "no cell" when the floor's result is compared with the
    // library's.
    c.id = i + 1;
    c.rect = Rect::fromSize(col * 110.0, row * 50.0, 100.0, 40.0);
    c.tree_index = static_cast<std::uint32_t>(i);
    // Groups of 100 cells cover two and a half rows, so group edges fall mid-row as well as
    // between rows.
    c.group_id = 1 + i / 100;
    // Only multiples of 7 get a non-zero tab index, i % 5: cell 7 gets 2, cell 14 gets 4, cell 35
    // gets 0.
    c.tab_index = static_cast<std::int32_t>(i % 7 == 0 ? i % 5 : 0);
  }
  return cells;
}

std::vector<std::size_t> startsOf(std::size_t n) {
  std::vector<std::size_t> starts(n);
  for (std::size_t i = 0; i < n; ++i) starts[i] = i;
  // A fixed seed gives the same permutation of 0..n-1 on every run, so each start cell appears
  // once per n steps.
  std::shuffle(starts.begin(), starts.end(), std::mt19937(7));
  return starts;
}

// Consecutive steps cast the values 0, 1, 2, 3 to NavDirection in turn.
NavDirection directionOf(std::size_t step) { return static_cast<NavDirection>(step % 4); }

// The bare scan: the nearest rectangle in the direction by along + 2 * across.
[[gnu::noinline]] std::size_t directionFloor(std::span<const Rect> rects, Rect from, NavDirection d) {
  // rects.size() means nothing found; it is also returned when no rectangle lies in the direction.
  std::size_t best = rects.size();
  double best_score = 0.0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    double centre = 0.0;
    double along = 0.0;
    double across = 0.0;
    switch (d) {
      case NavDirection::right:
        centre = r.left * 0.5 + r.right * 0.5;
        // Written as a negated comparison so a NaN centre is skipped. The start rectangle is
        // skipped too, since its centre is never past its own edge.
        if (!(centre > from.right)) continue;
        along = r.left - from.right;
        // The larger of the two gaps is positive only when the rectangles do not overlap across
        // the move; otherwise it is negative and clamped to 0 below.
        across = std::max(r.top - from.bottom, from.top - r.bottom);
        break;
      case NavDirection::left:
        centre = r.left * 0.5 + r.right * 0.5;
        if (!(centre < from.left)) continue;
        along = from.left - r.right;
        across = std::max(r.top - from.bottom, from.top - r.bottom);
        break;
      case NavDirection::down:
        centre = r.top * 0.5 + r.bottom * 0.5;
        if (!(centre > from.bottom)) continue;
        along = r.top - from.bottom;
        across = std::max(r.left - from.right, from.left - r.right);
        break;
      case NavDirection::up:
        centre = r.top * 0.5 + r.bottom * 0.5;
        if (!(centre < from.top)) continue;
        along = from.top - r.bottom;
        across = std::max(r.left - from.right, from.left - r.right);
        break;
    }
    // From cell 0 moving right, cell 1 scores 10 (gap 10, overlapping rows), and cell 41 scores 10
    // + 2 * 10 = 30, so cell 1 wins.
    const double score = std::max(along, 0.0) + 2.0 * std::max(across, 0.0);
    // The strict comparison keeps the lowest index among equal scores.
    if (best == rects.size() || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

void BM_FocusInDirection(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<FocusCandidate> cells = gridOf(n);
  const std::vector<std::size_t> starts = startsOf(n);
  std::size_t step = 0;
  for (auto _ : state) {
    // step % n walks the shuffled starts, so no start repeats until all n have been used.
    const FocusCandidate& from = cells[starts[step % n]];
    benchmark::DoNotOptimize(tarn_ui::findFocusInDirection(cells, from, directionOf(step)));
    ++step;
  }
  // Each call scans all n candidates, so the items rate is candidates examined per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_FocusInDirectionFloor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<FocusCandidate> cells = gridOf(n);
  std::vector<Rect> rects(n);
  // Only the rectangles are kept, so the floor reads a denser array than the library does.
  for (std::size_t i = 0; i < n; ++i) rects[i] = cells[i].rect;
  const std::vector<std::size_t> starts = startsOf(n);
  // The floor must make the library's choices, or it measures a different job.
  for (std::size_t k = 0; k < 400; ++k) {
    const std::size_t from = starts[k % n];
    const std::size_t floor = directionFloor(rects, rects[from], directionOf(k));
    const tarn_ui::ElementId chosen = tarn_ui::findFocusInDirection(cells, cells[from], directionOf(k));
    // A floor result of n means none and is compared as id 0.
    if ((floor == n ? 0 : cells[floor].id) != chosen) {
      state.SkipWithError("the floor chose another cell than the library");
      return;
    }
  }
  std::size_t step = 0;
  for (auto _ : state) {
    const Rect& from = rects[starts[step % n]];
    benchmark::DoNotOptimize(directionFloor(rects, from, directionOf(step)));
    ++step;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// Contained in groups of 100 and wrapping: the moves that leave a group's edge take a second pass.
void BM_FocusInDirectionGroupWrap(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<FocusCandidate> cells = gridOf(n);
  const std::vector<std::size_t> starts = startsOf(n);
  const tarn_ui::NavigationOptions options{true, true};
  std::size_t step = 0;
  for (auto _ : state) {
    const FocusCandidate& from = cells[starts[step % n]];
    benchmark::DoNotOptimize(tarn_ui::findFocusInDirection(cells, from, directionOf(step), options));
    ++step;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_FocusInTabOrder(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<FocusCandidate> cells = gridOf(n);
  const std::vector<std::size_t> starts = startsOf(n);
  std::size_t step = 0;
  for (auto _ : state) {
    const FocusCandidate& from = cells[starts[step % n]];
    // The third argument alternates between false and true on successive steps.
    benchmark::DoNotOptimize(tarn_ui::findFocusInTabOrder(cells, from.id, (step & 1) != 0));
    ++step;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

}  // namespace

// Sizes start at 1,000, so the 400 check moves all use distinct start cells.
BENCHMARK(BM_FocusInDirection)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FocusInDirectionFloor)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FocusInDirectionGroupWrap)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FocusInTabOrder)->Arg(1000)->Arg(10000);
