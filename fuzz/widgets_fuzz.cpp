// The interactable, slider, scroll bar, scroll box and fader, with hostile values for every
// coordinate, bound, time step and speed; with hooks that write the scroll offset back (into a
// second box kept in step, or rounded into the same box), NaN offsets, and pressed hooks that end
// their own press (releasing the widget or its interactable, or disabling it). Write-backs must end
// within a few levels.
#include <cstddef>
#include <cstdint>

#include "op_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarn_ui_test::fuzzOperationSequence(data, size, tarn_ui_test::kWidgetOps);
}
