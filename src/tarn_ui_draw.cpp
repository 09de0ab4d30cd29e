#include "tarn_ui_draw.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace tarn_ui {

namespace {

// Separate statements, and this file is compiled with -ffp-contract=off: the product is rounded
// to float before the addition on every compiler and target.
float lerpComponent(float from, float to, float t) noexcept {
  const float difference = to - from;
  const float product = difference * t;
  return from + product;
}

constexpr std::size_t kFirstCapacity = 16;

std::size_t grownCapacity(std::size_t capacity) noexcept {
  constexpr std::size_t kMaxCommands = std::numeric_limits<std::size_t>::max() / sizeof(DrawCommand);
  if (capacity == 0) return kFirstCapacity;
  if (capacity > kMaxCommands / 3 * 2) return 0;
  return capacity + capacity / 2;
}

// The queue's ordering predicate: a comes before b exactly when its draw order is smaller, compared
// as signed integers. There is no secondary key; ties keep their push order because sort is stable.
struct SortContext {
  static bool lessThan(const DrawCommand& a, const DrawCommand& b) noexcept { return a.draw_order < b.draw_order; }
};

// Draw orders biased so that unsigned digit order is signed order: the radix passes order the
// commands exactly as SortContext::lessThan does.
std::uint32_t sortKey(const DrawCommand& c) noexcept { return static_cast<std::uint32_t>(c.draw_order) ^ 0x8000'0000u; }

bool isSorted(const DrawCommand* commands, std::size_t count) noexcept {
  for (std::size_t i = 1; i < count; ++i) {
    if (SortContext::lessThan(commands[i], commands[i - 1])) return false;
  }
  return true;
}

}  // namespace

Color Color::lerp(Color a, Color b, float t) noexcept {
  return Color{lerpComponent(a.r, b.r, t), lerpComponent(a.g, b.g, t), lerpComponent(a.b, b.b, t),
               lerpComponent(a.a, b.a, t)};
}

double roundToPixel(double coord, double scale) noexcept {
  // std::round takes halves away from zero, and is symmetric about zero, so a negative scale
  // gives exactly the result of its absolute value.
  return std::round(coord * scale) / scale;
}

DrawQueue DrawQueue::init(Allocator allocator) noexcept {
  DrawQueue queue;
  queue.resource_ = allocator.resource();
  return queue;
}

DrawQueue::DrawQueue(DrawQueue&& other) noexcept
    : commands_(std::exchange(other.commands_, nullptr)),
      scratch_(std::exchange(other.scratch_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      resource_(other.resource_) {}

DrawQueue& DrawQueue::operator=(DrawQueue&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  commands_ = std::exchange(other.commands_, nullptr);
  scratch_ = std::exchange(other.scratch_, nullptr);
  count_ = std::exchange(other.count_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  resource_ = other.resource_;
  return *this;
}

void DrawQueue::deinit() noexcept {
  release();
  count_ = 0;
}

void DrawQueue::release() noexcept {
  const std::size_t bytes = capacity_ * sizeof(DrawCommand);
  if (commands_ != nullptr) resource_->deallocate(commands_, bytes, alignof(DrawCommand));
  if (scratch_ != nullptr) resource_->deallocate(scratch_, bytes, alignof(DrawCommand));
  commands_ = nullptr;
  scratch_ = nullptr;
  capacity_ = 0;
}

Result<void> DrawQueue::push(const DrawCommand& cmd) noexcept {
  if (count_ == capacity_) {
    // `cmd` may be one of the queued commands, which growing frees: copy it out first.
    const DrawCommand copy = cmd;
    if (!grow()) return Error::out_of_memory;
    commands_[count_++] = copy;
    return {};
  }
  commands_[count_++] = cmd;
  return {};
}

bool DrawQueue::grow() noexcept {
  const std::size_t new_capacity = grownCapacity(capacity_);
  if (new_capacity == 0) return false;
  const std::size_t bytes = new_capacity * sizeof(DrawCommand);
  void* commands = nullptr;
  void* scratch = nullptr;
  try {
    commands = resource_->allocate(bytes, alignof(DrawCommand));
    scratch = resource_->allocate(bytes, alignof(DrawCommand));
  } catch (...) {
    if (commands != nullptr) resource_->deallocate(commands, bytes, alignof(DrawCommand));
    return false;
  }
  auto* grown = static_cast<DrawCommand*>(commands);
  std::uninitialized_copy_n(commands_, count_, grown);
  const std::size_t kept = count_;
  release();
  commands_ = grown;
  scratch_ = static_cast<DrawCommand*>(scratch);
  capacity_ = new_capacity;
  count_ = kept;
  return true;
}

// Counting sort for keys that all lie within 256 of the smallest: one stable distribution into the
// scratch block, bucket by key - lowest. The low-byte histogram already holds the bucket sizes:
// within such a range the low byte of a key determines key - lowest.
void DrawQueue::sortNarrow(const std::size_t* low_byte_counts, std::uint32_t lowest) noexcept {
  std::size_t starts[256];
  std::size_t start = 0;
  for (unsigned d = 0; d < 256; ++d) {
    starts[d] = start;
    start += low_byte_counts[(lowest + d) & 0xFFu];
  }
  for (std::size_t i = 0; i < count_; ++i) {
    const DrawCommand& c = commands_[i];
    scratch_[starts[sortKey(c) - lowest]++] = c;
  }
  std::swap(commands_, scratch_);
}

// Least-significant-digit radix sort on the biased 32-bit draw order, one byte per pass. Each
// pass distributes the commands stably into the scratch block and the blocks swap roles. Draw
// orders within 256 of each other (the common case: a few hundred layers at most, negative ones
// included) take one counting pass and one distribution pass. Otherwise a pass whose byte is the
// same for every command is skipped; at worst four distribution passes: O(n) time, no memory taken.
void DrawQueue::sort() noexcept {
  if (count_ < 2 || isSorted(commands_, count_)) return;

  std::size_t histogram[4][256] = {};
  std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const std::uint32_t key = sortKey(commands_[i]);
    lowest = key < lowest ? key : lowest;
    highest = key > highest ? key : highest;
    for (unsigned digit = 0; digit < 4; ++digit) ++histogram[digit][(key >> (8 * digit)) & 0xFFu];
  }
  if (highest - lowest < 256) return sortNarrow(histogram[0], lowest);

  for (unsigned digit = 0; digit < 4; ++digit) {
    std::size_t* buckets = histogram[digit];
    const unsigned shift = 8 * digit;
    if (buckets[(sortKey(commands_[0]) >> shift) & 0xFFu] == count_) continue;
    std::size_t start = 0;
    for (unsigned b = 0; b < 256; ++b) start += std::exchange(buckets[b], start);
    for (std::size_t i = 0; i < count_; ++i) {
      const DrawCommand& c = commands_[i];
      scratch_[buckets[(sortKey(c) >> shift) & 0xFFu]++] = c;
    }
    std::swap(commands_, scratch_);
  }
}

}  // namespace tarn_ui
