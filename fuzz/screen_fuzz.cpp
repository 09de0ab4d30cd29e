// The screen layer: routing, time, layout, binding and hooks that act on the screen, with hostile
// coordinates, buttons and time steps, and two gamepads; with change tracking off and on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "screen_ops.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool incremental : {false, true}) {
    if (!tarn_ui_test::runScreenOps({data, size}, incremental).empty()) std::abort();
  }
  return 0;
}
