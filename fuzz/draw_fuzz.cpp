// The draw queue: pushes (refused ones and pushes of queued commands included), sorts, clears and
// re-initialisation, against a stable-sorted copy of what was pushed.
#include <cstddef>
#include <cstdint>

#include "op_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarn_ui_test::fuzzOperationSequence(data, size, tarn_ui_test::kDrawOps);
}
