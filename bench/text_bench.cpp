// Text layout of 1,000 labels per frame, as the painter does it: through a TextLayoutCache at steady
// state (every label unchanged since the last frame) beside the same labels measured every frame (a
// cache that keeps nothing). The measurer is a cheap stand-in (one pass over the bytes per call),
// so the uncached figure is a floor: a real font measurer costs more per call. allocs_per_frame
// counts calls into the cache's allocator after the first frame; measure_calls_per_frame counts
// calls into the measurer. BM_TextWrapLongLabel lays out one 100 KB wrapped label (CJK without
// spaces in a 300 px box, or words on one wide line) uncached; measured_bytes_per_byte counts the
// bytes handed to the measurer per byte of text.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <tarn_ui_text.hpp>

#include "test_resources.hpp"

namespace {

using tarn_ui::TextLabel;
using tarn_ui::TextLayoutCache;

struct CountingFont {
  std::size_t calls = 0;

  static double advance(void* context, tarn_ui::FontId, double font_size, std::string_view text) {
    ++static_cast<CountingFont*>(context)->calls;
    double glyphs = 0.0;
    for (const char c : text) glyphs += (static_cast<unsigned char>(c) & 0xC0u) == 0x80u ? 0.0 : 1.0;
    return glyphs * font_size * 0.6;
  }
  static double lineHeight(void* context, tarn_ui::FontId, double font_size) {
    ++static_cast<CountingFont*>(context)->calls;
    return font_size * 1.25;
  }
  tarn_ui::TextMeasurer measurer() { return {&advance, &lineHeight, this}; }
};

// CountingFont's widths, counting the bytes it is handed.
struct ByteCountingFont {
  std::size_t bytes = 0;

  static double advance(void* context, tarn_ui::FontId font, double font_size, std::string_view text) {
    static_cast<ByteCountingFont*>(context)->bytes += text.size();
    CountingFont uncounted;
    return CountingFont::advance(&uncounted, font, font_size, text);
  }
  static double lineHeight(void*, tarn_ui::FontId, double font_size) { return font_size * 1.25; }
  tarn_ui::TextMeasurer measurer() { return {&advance, &lineHeight, this}; }
};

// 1,000 labels of 1 to 8 words (some with accented or CJK characters), in boxes of 80 to 300 px;
// half wrap, a third end in an ellipsis when they do not fit.
struct Labels {
  std::vector<std::string> texts;
  std::vector<TextLabel> labels;

  explicit Labels(std::size_t n) {
    std::mt19937 rng(11);
    const std::string_view words[] = {"Play",     "Options", "Quit",        "Volume", "r\u00e9glages", "\u8a2d\u5b9a",
                                      "Continue", "Back",    "Difficulty:", "Normal", "Fullscreen",    "42"};
    texts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string text;
      const std::size_t count = 1 + rng() % 8;
      for (std::size_t w = 0; w < count; ++w) {
        if (w > 0) text += ' ';
        text += words[rng() % std::size(words)];
      }
      texts.push_back(text);
    }
    for (std::size_t i = 0; i < n; ++i) {
      TextLabel l;
      l.text = texts[i];
      l.font_size = 16.0;
      l.box = tarn_ui::Rect::fromSize(static_cast<double>(i % 40) * 10.0, static_cast<double>(i / 40) * 20.0,
                                      80.0 + static_cast<double>(rng() % 220), 20.0 + static_cast<double>(rng() % 60));
      l.horizontal = static_cast<tarn_ui::HorizontalAlignment>(rng() % 3);
      l.vertical = static_cast<tarn_ui::VerticalAlignment>(rng() % 3);
      l.wrap = i % 2 == 0;
      l.ellipsis = i % 3 == 0;
      labels.push_back(l);
    }
  }
};

void runFrames(benchmark::State& state, tarn_ui::TextCacheLimits limits, bool push) {
  const Labels scene(static_cast<std::size_t>(state.range(0)));
  CountingFont font;
  tarn_ui_test::CountingResource resource;
  TextLayoutCache cache = TextLayoutCache::init(tarn_ui::Allocator{&resource}, font.measurer(), limits);
  tarn_ui::DrawQueue queue = tarn_ui::DrawQueue::init(tarn_ui::Allocator{&resource});
  auto frame = [&] {
    queue.clear();
    bool ok = true;
    for (const TextLabel& l : scene.labels) {
      const auto laid = cache.layout(l);
      ok = laid.has_value() && ok;
      if (push && laid) ok = tarn_ui::pushText(queue, *laid, tarn_ui::Color::white(), 0).has_value() && ok;
      benchmark::DoNotOptimize(laid);
    }
    return ok;
  };
  if (!frame()) return state.SkipWithError("layout ran out of memory");
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t measure_calls = font.calls;
  bool ok = true;
  for (auto _ : state) ok = frame() && ok;
  if (!ok) return state.SkipWithError("layout ran out of memory");
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] =
      static_cast<double>(resource.allocations + resource.deallocations - resource_calls) / iterations;
  state.counters["measure_calls_per_frame"] = static_cast<double>(font.calls - measure_calls) / iterations;
  state.counters["kept"] = cache.size();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_TextLayoutCached(benchmark::State& state) { runFrames(state, {}, false); }
void BM_TextLayoutUncached(benchmark::State& state) { runFrames(state, {.max_entries = 0}, false); }
void BM_TextLayoutAndPushCached(benchmark::State& state) { runFrames(state, {}, true); }
void BM_TextLayoutAndPushUncached(benchmark::State& state) { runFrames(state, {.max_entries = 0}, true); }

// Arg 0: CJK without spaces in a 300 px box; arg 1: "word " repeated on one line wide enough for all.
void BM_TextWrapLongLabel(benchmark::State& state) {
  const bool words = state.range(0) == 1;
  std::string text;
  while (text.size() < 100 * 1024) text += words ? "word " : "\u65e5\u672c\u8a9e\u306e\u6587";
  TextLabel l;
  l.text = text;
  l.font_size = 16.0;
  l.box = tarn_ui::Rect::fromSize(0.0, 0.0, words ? 1e12 : 300.0, 1e12);
  l.wrap = true;
  ByteCountingFont font;
  TextLayoutCache cache = TextLayoutCache::init(tarn_ui::Allocator{}, font.measurer(), {.max_entries = 0});
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto laid = cache.layout(l);
    if (!laid) return state.SkipWithError("layout ran out of memory");
    lines = laid.value().lines.size();
    benchmark::DoNotOptimize(lines);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["measured_bytes_per_byte"] =
      static_cast<double>(font.bytes) / iterations / static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_TextWrapLongLabel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLayoutCached)->Arg(1000);
BENCHMARK(BM_TextLayoutUncached)->Arg(1000);
BENCHMARK(BM_TextLayoutAndPushCached)->Arg(1000);
BENCHMARK(BM_TextLayoutAndPushUncached)->Arg(1000);
