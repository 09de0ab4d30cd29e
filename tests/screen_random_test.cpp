#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "screen_ops.hpp"

namespace {

// Seeded byte strings through the screen: routing with every button and hostile coordinates,
// time, layout, binding, unbinding and enabling, with hooks that unbind, disable, create and
// route again from inside the screen, with change tracking off and on. TARN_UI_SCREEN_SEEDS sets
// the number of seeds.
TEST(UiScreenRandom, InvariantsHoldOverSeededSequences) {
  const char* env = std::getenv("TARN_UI_SCREEN_SEEDS");
  const unsigned seeds = env != nullptr ? unsigned(std::strtoul(env, nullptr, 10)) : 1000u;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(2000);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
    for (const bool incremental : {false, true}) {
      const std::string failure = tarn_ui_test::runScreenOps(bytes, incremental);
      ASSERT_TRUE(failure.empty()) << "seed " << seed << (incremental ? " (change tracking)" : "") << ": " << failure;
    }
  }
}

}  // namespace
