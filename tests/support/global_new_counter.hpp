// Counts every call of the global operator new, so a test or benchmark can prove that a call takes
// nothing from the heap behind the allocator it was given (a library sort's temporary buffer, say).
//
// This header replaces the global operator new and delete: include it in exactly one source file
// of an executable.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "global_new_calls.hpp"

// Every unaligned form is replaced, so that each block is released by the family that made it
// (a sanitizer's own nothrow new paired with free() here would be a mismatch). The aligned forms
// are left to the runtime; they are neither counted nor mixed with these.
// Kept out of line: inlined, g++ would see free() applied to the result of a new-expression and
// warn about a mismatched pair, which it is not (both sides are these replacements).
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++tarn_ui_test::global_new_calls;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++tarn_ui_test::global_new_calls;
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
