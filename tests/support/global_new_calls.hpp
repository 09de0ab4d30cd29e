// The count kept by global_new_counter.hpp, for the other source files of the same executable:
// include global_new_counter.hpp in exactly one of them, and this header in the rest.
#pragma once

#include <cstddef>

namespace tarn_ui_test {

// Calls of the unaligned operator new and new[], throwing or not, since the program started.
inline std::size_t global_new_calls = 0;

}  // namespace tarn_ui_test
