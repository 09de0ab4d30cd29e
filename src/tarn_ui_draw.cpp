#include "tarn_ui_draw.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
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

// Behind the commands, two 64-bit words per slot of capacity: the sort's (key, index) pairs and the
// other half of its ping-pong. Indices are 32 bits, hence the cap on the capacity.
constexpr std::size_t kRankWords = 2;
constexpr std::size_t kBytesPerSlot = sizeof(DrawCommand) + kRankWords * sizeof(std::uint64_t);
constexpr std::size_t kBlockAlignment = alignof(DrawCommand) > alignof(std::uint64_t) ? alignof(DrawCommand)
                                                                                      : alignof(std::uint64_t);
static_assert(sizeof(DrawCommand) % alignof(std::uint64_t) == 0, "the ranks start right after the commands");
constexpr std::size_t kMaxCapacity = std::numeric_limits<std::size_t>::max() / kBytesPerSlot < (std::size_t{1} << 32)
                                         ? std::numeric_limits<std::size_t>::max() / kBytesPerSlot
                                         : std::size_t{1} << 32;

// About half as much again, up to kMaxCapacity; 0 once there.
std::size_t grownCapacity(std::size_t capacity) noexcept {
  if (capacity == 0) return kFirstCapacity;
  if (capacity >= kMaxCapacity) return 0;
  if (capacity > kMaxCapacity / 3 * 2) return kMaxCapacity;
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
      ranks_(std::exchange(other.ranks_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      resource_(other.resource_) {}

DrawQueue& DrawQueue::operator=(DrawQueue&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  commands_ = std::exchange(other.commands_, nullptr);
  ranks_ = std::exchange(other.ranks_, nullptr);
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
  if (commands_ != nullptr) resource_->deallocate(commands_, capacity_ * kBytesPerSlot, kBlockAlignment);
  commands_ = nullptr;
  ranks_ = nullptr;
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
  void* block = nullptr;
  try {
    block = resource_->allocate(new_capacity * kBytesPerSlot, kBlockAlignment);
  } catch (...) {
    return false;
  }
  auto* grown = static_cast<DrawCommand*>(block);
  std::uninitialized_copy_n(commands_, count_, grown);
  const std::size_t kept = count_;
  release();
  commands_ = grown;
  ranks_ = static_cast<std::uint64_t*>(
      static_cast<void*>(static_cast<std::byte*>(block) + new_capacity * sizeof(DrawCommand)));
  capacity_ = new_capacity;
  count_ = kept;
  return true;
}

namespace {

// A rank word: the biased draw order above, the command's index at push time below.
constexpr std::uint64_t rankWord(std::uint32_t key, std::size_t index) noexcept {
  return (std::uint64_t{key} << 32) | static_cast<std::uint64_t>(index);
}
constexpr std::uint32_t keyOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> 32); }

// Command indices, four bytes each, in half of the rank words' storage (which held rank words a
// moment before). Half the size of a rank word, so the permutation walk's chain of index reads stays
// in the cache while the commands stream past. Read and written with memcpy, which may alias the
// words' type.
class Indices {
 public:
  explicit Indices(std::uint64_t* words) noexcept : bytes_(reinterpret_cast<std::byte*>(words)) {}
  [[nodiscard]] std::size_t operator[](std::size_t i) const noexcept {
    std::uint32_t index = 0;
    std::memcpy(&index, bytes_ + i * sizeof index, sizeof index);
    return index;
  }
  void set(std::size_t i, std::size_t index) noexcept {
    const auto narrow = static_cast<std::uint32_t>(index);
    std::memcpy(bytes_ + i * sizeof narrow, &narrow, sizeof narrow);
  }

 private:
  std::byte* bytes_;
};

// How many steps of a cycle the permutation walk requests ahead of the command it moves: enough
// commands in flight to cover a trip to memory (measured: 12 leaves the walk waiting, 48 gains
// nothing over 24).
constexpr std::size_t kPrefetchDistance = 24;

// Asks for every cache line of `command`: the walk reads a command, then overwrites its slot with
// the next one of the cycle.
void prefetchCommand(const DrawCommand* command) noexcept {
#if defined(__GNUC__)
  const char* bytes = reinterpret_cast<const char*>(command);
  for (std::size_t offset = 0; offset < sizeof(DrawCommand); offset += 64) __builtin_prefetch(bytes + offset, 1, 3);
  __builtin_prefetch(bytes + sizeof(DrawCommand) - 1, 1, 3);
#else
  (void)command;
#endif
}

// How far ahead of the command whose key it reads the ranking pass requests the next keys: one line
// a command, a stride the hardware does not follow far enough ahead by itself.
constexpr std::size_t kKeyPrefetchDistance = 32;

void prefetchKey(const DrawCommand* command) noexcept {
#if defined(__GNUC__)
  __builtin_prefetch(&command->draw_order, 0, 3);
#else
  (void)command;
#endif
}

// The scratch behind the commands: `count` rank words in `words`, and as many words again at
// words + capacity for the other half of each distribution.
struct Ranks {
  std::uint64_t* words;
  std::size_t capacity;
  std::size_t count;
};

// Keys that all lie within 256 of the smallest: one stable counting pass, bucket by key - lowest,
// that writes the source index of each slot into the second half. The low-byte histogram already
// holds the bucket sizes: within such a range the low byte of a key determines key - lowest.
Indices rankNarrow(Ranks ranks, const std::size_t* low_byte_counts, std::uint32_t lowest) noexcept {
  std::size_t starts[256];
  std::size_t start = 0;
  for (unsigned d = 0; d < 256; ++d) {
    starts[d] = start;
    start += low_byte_counts[(lowest + d) & 0xFFu];
  }
  Indices sources{ranks.words + ranks.capacity};
  for (std::size_t i = 0; i < ranks.count; ++i) sources.set(starts[keyOf(ranks.words[i]) - lowest]++, i);
  return sources;
}

// Least-significant-digit radix sort of the rank words on their key, one byte per pass, each pass
// a stable distribution between the two halves; then the source index of each slot into the half
// that does not hold the result. A pass whose byte is the same for every command is skipped.
Indices rankWide(Ranks ranks, std::size_t* low_byte_counts) noexcept {
  std::size_t upper_counts[3][256] = {};
  for (std::size_t i = 0; i < ranks.count; ++i) {
    const std::uint32_t key = keyOf(ranks.words[i]);
    for (unsigned digit = 1; digit < 4; ++digit) ++upper_counts[digit - 1][(key >> (8 * digit)) & 0xFFu];
  }
  std::uint64_t* from = ranks.words;
  std::uint64_t* to = ranks.words + ranks.capacity;
  for (unsigned digit = 0; digit < 4; ++digit) {
    std::size_t* buckets = digit == 0 ? low_byte_counts : upper_counts[digit - 1];
    const unsigned shift = 32 + 8 * digit;
    if (buckets[(from[0] >> shift) & 0xFFu] == ranks.count) continue;
    std::size_t start = 0;
    for (unsigned b = 0; b < 256; ++b) start += std::exchange(buckets[b], start);
    for (std::size_t i = 0; i < ranks.count; ++i) to[buckets[(from[i] >> shift) & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
  Indices sources{to};
  for (std::size_t i = 0; i < ranks.count; ++i) sources.set(i, static_cast<std::uint32_t>(from[i]));
  return sources;
}

// Slot k receives the command that stood at sources[k]. Each cycle of that permutation is
// followed once with one command held aside: every command is copied once, plus one copy per
// cycle. A slot done is marked by rewriting its index to its own. A second cursor runs
// kPrefetchDistance steps ahead along the cycle and requests the command it reaches, so that the
// walk, whose every step would otherwise wait on a miss, keeps several in flight.
void permute(DrawCommand* commands, std::size_t count, Indices sources) noexcept {
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t from = sources[k];
    if (from == k) continue;
    std::size_t ahead = from;
    for (std::size_t step = 0; step < kPrefetchDistance && ahead != k; ++step) {
      prefetchCommand(commands + ahead);
      ahead = sources[ahead];
    }
    const DrawCommand held = commands[k];
    std::size_t to = k;
    do {
      if (ahead != k) {
        prefetchCommand(commands + ahead);
        ahead = sources[ahead];
      }
      commands[to] = commands[from];
      sources.set(to, to);
      to = from;
      from = sources[to];
    } while (from != k);
    commands[to] = held;
    sources.set(to, to);
  }
}

}  // namespace

// The commands are ranked by (draw order, push index) in the words behind them, then moved once to
// their places: the block never changes. Draw orders within 256 of each other (the common case: a
// few hundred layers at most, negative ones included) rank in one counting pass, others in up to
// four byte passes. O(n) time, no memory taken.
void DrawQueue::sort() noexcept {
  if (count_ < 2 || isSorted(commands_, count_)) return;

  std::size_t low_byte_counts[256] = {};
  std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (i + kKeyPrefetchDistance < count_) prefetchKey(commands_ + i + kKeyPrefetchDistance);
    const std::uint32_t key = sortKey(commands_[i]);
    ranks_[i] = rankWord(key, i);
    lowest = key < lowest ? key : lowest;
    highest = key > highest ? key : highest;
    ++low_byte_counts[key & 0xFFu];
  }
  const Ranks ranks{ranks_, capacity_, count_};
  permute(commands_, count_,
          highest - lowest < 256 ? rankNarrow(ranks, low_byte_counts, lowest) : rankWide(ranks, low_byte_counts));
}

}  // namespace tarn_ui
