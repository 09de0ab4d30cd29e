// The screen layer: routing, time, layout, binding and hooks that act on the screen, with hostile
// coordinates, buttons and time steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "screen_ops.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!tarn_ui_test::runScreenOps({data, size}).empty()) std::abort();
  return 0;
}
