// Device scaling of 1,000 layout rectangles per frame beside a plain copy of the same rectangles
// (the floor: what moving them costs at all) and beside the same mapping snapped with std::round
// (what the constant-evaluable rounding costs against the C library's).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <tarn_ui_scaling.hpp>

namespace {

using tarn_ui::DeviceMapping;
using tarn_ui::DeviceScaling;
using tarn_ui::Rect;
using tarn_ui::ScaleToDeviceMode;

constexpr std::size_t kRects = 1000;

// Rectangles of a 1920 x 1080 layout: whole and fractional edges, a few off screen.
std::vector<Rect> makeRects() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-100.0, 2000.0);
  std::uniform_real_distribution<double> size(1.0, 300.0);
  std::vector<Rect> out;
  out.reserve(kRects);
  for (std::size_t i = 0; i < kRects; ++i) {
    const double x = i % 2 == 0 ? std::round(pos(rng)) : pos(rng);
    const double y = std::round(pos(rng)) * 0.5;
    out.push_back(Rect::fromSize(x, y, size(rng), size(rng)));
  }
  return out;
}

// 1.5x: a 1920 x 1080 layout on 2880 x 1620.
DeviceMapping fitMapping() {
  DeviceScaling s{};
  s.device_size = {2880.0, 1620.0};
  s.mode = ScaleToDeviceMode::uniform_scale_to_fit;
  return s.computeMapping();
}

void setItems(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRects));
}

void BM_RectCopy(benchmark::State& state) {
  const std::vector<Rect> in = makeRects();
  std::vector<Rect> out(kRects);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRects; ++i) out[i] = in[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setItems(state);
}
BENCHMARK(BM_RectCopy);

void BM_MapRect(benchmark::State& state) {
  const std::vector<Rect> in = makeRects();
  std::vector<Rect> out(kRects);
  DeviceMapping map = fitMapping();
  benchmark::DoNotOptimize(map);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRects; ++i) out[i] = map.mapRect(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setItems(state);
}
BENCHMARK(BM_MapRect);

void BM_MapRectSnapped(benchmark::State& state) {
  const std::vector<Rect> in = makeRects();
  std::vector<Rect> out(kRects);
  DeviceMapping map = fitMapping();
  benchmark::DoNotOptimize(map);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRects; ++i) out[i] = map.mapRectSnapped(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setItems(state);
}
BENCHMARK(BM_MapRectSnapped);

// The same result through std::round, for comparison.
void BM_MapRectStdRound(benchmark::State& state) {
  const std::vector<Rect> in = makeRects();
  std::vector<Rect> out(kRects);
  DeviceMapping map = fitMapping();
  benchmark::DoNotOptimize(map);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRects; ++i) {
      const Rect r = map.mapRect(in[i]);
      out[i] = Rect{std::round(r.left), std::round(r.top), std::round(r.right), std::round(r.bottom)};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setItems(state);
}
BENCHMARK(BM_MapRectStdRound);

// Four corners through a perspective matrix, each divided by its w.
void BM_MapCornersProjective(benchmark::State& state) {
  const std::vector<Rect> in = makeRects();
  std::vector<tarn_ui::MappedCorners> out(kRects);
  DeviceScaling s{};
  s.mode = ScaleToDeviceMode::projective;
  s.projection = tarn_ui::Mat3{{{1.5, 0.05, 0.0}, {0.02, 1.5, 0.0}, {0.0002, 0.0001, 1.0}}};
  DeviceMapping map = s.computeMapping();
  benchmark::DoNotOptimize(map);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRects; ++i) out[i] = map.mapCorners(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setItems(state);
}
BENCHMARK(BM_MapCornersProjective);

// Once a frame: the settings turned into a mapping.
void BM_ComputeMapping(benchmark::State& state) {
  DeviceScaling s{};
  s.mode = ScaleToDeviceMode::uniform_scale_to_fit;
  s.device_size = {2560.0, 1080.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    const DeviceMapping m = s.computeMapping();
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_ComputeMapping);

}  // namespace
