// Memory resources for tests: one that counts what passes through it, and one that refuses
// chosen allocations (the k-th from now, or every one) to drive the out-of-memory paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>

namespace tarn_ui_test {

class CountingResource : public std::pmr::memory_resource {
 public:
  explicit CountingResource(std::pmr::memory_resource* upstream = std::pmr::new_delete_resource()) noexcept
      : upstream_(upstream) {}

  std::size_t allocations = 0;
  std::size_t deallocations = 0;
  std::size_t bytes_outstanding = 0;

  [[nodiscard]] std::size_t outstanding() const noexcept { return allocations - deallocations; }

 protected:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* p = upstream_->allocate(bytes, alignment);
    ++allocations;
    bytes_outstanding += bytes;
    return p;
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    ++deallocations;
    bytes_outstanding -= bytes;
    upstream_->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

 private:
  std::pmr::memory_resource* upstream_;
};

// Refuses the allocation whose 1-based number is `fail_at` (0: never), or every allocation from
// then on when `fail_from_then_on` is set. Counts like CountingResource.
class FailingResource : public CountingResource {
 public:
  std::size_t fail_at = 0;
  bool fail_from_then_on = false;
  std::size_t attempts = 0;
  std::size_t refusals = 0;

  void failNext() noexcept { fail_at = attempts + 1; }
  void failAlways() noexcept {
    fail_at = attempts + 1;
    fail_from_then_on = true;
  }
  void allowAll() noexcept {
    fail_at = 0;
    fail_from_then_on = false;
  }

 protected:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++attempts;
    if (fail_at != 0 && (attempts == fail_at || (fail_from_then_on && attempts > fail_at))) {
      ++refusals;
      throw std::bad_alloc();
    }
    return CountingResource::do_allocate(bytes, alignment);
  }
};

}  // namespace tarn_ui_test
