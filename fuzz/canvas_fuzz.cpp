// The canvas: creation (with refused allocations and identifiers at their limit), host edits of
// elements, layout, lookups and pointer routing, against the reference model.
#include <cstddef>
#include <cstdint>

#include "op_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarn_ui_test::fuzzOperationSequence(data, size, tarn_ui_test::kCanvasOps);
}
