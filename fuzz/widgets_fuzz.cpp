// The interactable, slider, scroll bar, scroll box and fader, with hostile values for every
// coordinate, bound, time step and speed.
#include <cstddef>
#include <cstdint>

#include "op_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarn_ui_test::fuzzOperationSequence(data, size, tarn_ui_test::kWidgetOps);
}
