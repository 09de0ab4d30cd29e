// tarn_ui_result: the allocator and error vocabulary shared by the two records that own storage.
//
// The canvas and the draw queue take the caller's allocator by value and allocate only through it.
// Their fallible operations return a Result, modelled on std::expected: test it with `if (r)` or
// has_value(), read the value with *r or value(), the reason with error(). Nothing in the library
// throws; a refused allocation comes back as Error::out_of_memory with the store left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <utility>

namespace tarn_ui {

using Allocator = std::pmr::polymorphic_allocator<std::byte>;

enum class Error : std::uint8_t {
  out_of_memory,
  // The canvas has issued every identifier it can; it never wraps to 0 or reissues one.
  identifiers_exhausted,
  // The screen was asked to bind element 0, which names no element.
  invalid_element,
};

template <class T>
class [[nodiscard]] Result {
 public:
  constexpr Result(T value) noexcept : value_(std::move(value)), ok_(true) {}
  constexpr Result(Error error) noexcept : error_(error), ok_(false) {}

  [[nodiscard]] constexpr bool has_value() const noexcept { return ok_; }
  constexpr explicit operator bool() const noexcept { return ok_; }
  // Reading the value of a failed result is a caller bug; it yields a value-initialised T.
  [[nodiscard]] constexpr const T& value() const noexcept { return value_; }
  [[nodiscard]] constexpr const T& operator*() const noexcept { return value_; }
  [[nodiscard]] constexpr Error error() const noexcept { return error_; }

 private:
  T value_{};
  Error error_ = Error::out_of_memory;
  bool ok_ = false;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  constexpr Result() noexcept : ok_(true) {}
  constexpr Result(Error error) noexcept : error_(error), ok_(false) {}

  [[nodiscard]] constexpr bool has_value() const noexcept { return ok_; }
  constexpr explicit operator bool() const noexcept { return ok_; }
  [[nodiscard]] constexpr Error error() const noexcept { return error_; }

 private:
  Error error_ = Error::out_of_memory;
  bool ok_ = false;
};

}  // namespace tarn_ui
