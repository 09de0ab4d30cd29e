// Seeded pseudo-random sequences of every public operation of the canvas, the interactable, the
// widgets, the fader and the draw queue, checked after each step against a reference model and
// the invariants in support/op_sequence.hpp.
//
// TARN_UI_RANDOM_SEEDS (default 500) and TARN_UI_RANDOM_BYTES (bytes of input per seed, default
// 12000, about 1600 operations) scale the run; TARN_UI_RANDOM_FIRST_SEED replays from a seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "op_sequence.hpp"

namespace {

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

std::vector<std::uint8_t> bytesForSeed(std::uint64_t seed, std::size_t count) {
  std::mt19937_64 generator(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(generator() >> 56);
  return bytes;
}

TEST(PublicOperations, SeededSequencesKeepEveryInvariant) {
  const std::uint64_t first = fromEnvironment("TARN_UI_RANDOM_FIRST_SEED", 1);
  const std::uint64_t seeds = fromEnvironment("TARN_UI_RANDOM_SEEDS", 500);
  const auto size = static_cast<std::size_t>(fromEnvironment("TARN_UI_RANDOM_BYTES", 12000));
  tarn_ui_test::OpStats stats;
  for (std::uint64_t seed = first; seed < first + seeds; ++seed) {
    const std::vector<std::uint8_t> bytes = bytesForSeed(seed, size);
    const std::string failure = tarn_ui_test::runOperationSequence(bytes, tarn_ui_test::kAllOps, &stats);
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << " (replay with TARN_UI_RANDOM_FIRST_SEED=" << seed
                    << " TARN_UI_RANDOM_SEEDS=1 TARN_UI_RANDOM_BYTES=" << size << ")\n"
                    << failure;
      return;
    }
  }
  std::printf("%llu seeds, %llu operations, %llu allocations, %llu refused\n", static_cast<unsigned long long>(seeds),
              static_cast<unsigned long long>(stats.operations), static_cast<unsigned long long>(stats.allocations),
              static_cast<unsigned long long>(stats.refused_allocations));
}

}  // namespace
