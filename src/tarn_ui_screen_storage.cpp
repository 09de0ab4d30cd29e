// The screen's widget storage: stable pools of widgets and the element-to-binding index.
#include "tarn_ui_screen.hpp"

#include <new>

namespace tarn_ui {

namespace screen_detail {

// Counts slots reachable without a new chunk: the free list plus the never-used tail of the
// allocated chunks. Released slots count only after recycle. Adds chunks until `count` fits, and
// returns false as soon as one allocation fails.
template <class T>
bool StablePool<T>::reserve(std::uint32_t count, std::pmr::memory_resource* resource) noexcept {
  while (free_count_ + (chunk_count_ * kChunk - used_) < count) {
    if (!addChunk(resource)) return false;
  }
  return true;
}

// Only the array of chunk pointers is reallocated, doubling from 4. Chunks themselves never move,
// so a Slot keeps its address for the pool's life. An allocation that throws is caught and
// reported as false.
template <class T>
bool StablePool<T>::addChunk(std::pmr::memory_resource* resource) noexcept {
  try {
    if (chunk_count_ == chunk_capacity_) {
      const std::uint32_t grown_capacity = chunk_capacity_ == 0 ? 4 : chunk_capacity_ * 2;
      auto** grown = static_cast<Slot**>(resource->allocate(sizeof(Slot*) * grown_capacity, alignof(Slot*)));
      for (std::uint32_t i = 0; i < chunk_count_; ++i) grown[i] = chunks_[i];
      if (chunks_ != nullptr) resource->deallocate(chunks_, sizeof(Slot*) * chunk_capacity_, alignof(Slot*));
      chunks_ = grown;
      chunk_capacity_ = grown_capacity;
    }
    auto* chunk = static_cast<Slot*>(resource->allocate(sizeof(Slot) * kChunk, alignof(Slot)));
    for (std::uint32_t i = 0; i < kChunk; ++i) new (chunk + i) Slot{};
    chunks_[chunk_count_++] = chunk;
  } catch (...) {
    return false;
  }
  return true;
}

// Reuses a free-list slot first; otherwise takes the next never-used index, whose chunk must
// already exist through reserve. The slot is reset to a default T with empty hints.
template <class T>
std::uint32_t StablePool<T>::acquire(ElementId owner) noexcept {
  std::uint32_t index = free_head_;
  if (index != kNone) {
    free_head_ = at(index).next_free;
    --free_count_;
  } else {
    index = used_++;
  }
  Slot& slot = at(index);
  slot.value = T{};
  slot.owner = owner;
  slot.next_free = kNone;
  slot.owner_at = kNoHint;
  slot.parent_at = kNoHint;
  ++live_;
  return index;
}

// An owner of 0 marks a slot that is not live, so a second release of the same index does nothing.
// Released slots go to a separate list and are not handed out again until recycle runs.
template <class T>
void StablePool<T>::release(std::uint32_t index) noexcept {
  Slot& slot = at(index);
  if (slot.owner == 0) return;
  slot.owner = 0;
  slot.next_free = released_head_;
  released_head_ = index;
  --live_;
}

// Moves every released slot onto the free list, making it available to acquire.
template <class T>
void StablePool<T>::recycle() noexcept {
  while (released_head_ != kNone) {
    const std::uint32_t index = released_head_;
    Slot& slot = at(index);
    released_head_ = slot.next_free;
    slot.next_free = free_head_;
    free_head_ = index;
    ++free_count_;
  }
}

template <class T>
void StablePool<T>::deinit(std::pmr::memory_resource* resource) noexcept {
  for (std::uint32_t i = 0; i < chunk_count_; ++i)
    resource->deallocate(chunks_[i], sizeof(Slot) * kChunk, alignof(Slot));
  if (chunks_ != nullptr) resource->deallocate(chunks_, sizeof(Slot*) * chunk_capacity_, alignof(Slot*));
  *this = StablePool{};
}

// Keeps the table at most half full. Capacity stays a power of two, starting at 16, because
// probing wraps with `capacity_ - 1`. Example: count_ 10 plus 10 needs 40, so a capacity of 32
// grows to 64. Live entries, those with a nonzero id, are reinserted by linear probing.
bool BindingIndex::reserve(std::size_t count, std::pmr::memory_resource* resource) noexcept {
  if ((count_ + count) * 2 <= capacity_) return true;
  std::size_t grown_capacity = capacity_ == 0 ? 16 : capacity_ * 2;
  while ((count_ + count) * 2 > grown_capacity) grown_capacity *= 2;
  IndexEntry* grown = nullptr;
  try {
    grown = static_cast<IndexEntry*>(resource->allocate(sizeof(IndexEntry) * grown_capacity, alignof(IndexEntry)));
  } catch (...) {
    return false;
  }
  for (std::size_t i = 0; i < grown_capacity; ++i) new (grown + i) IndexEntry{};
  IndexEntry* old = slots_;
  const std::size_t old_capacity = capacity_;
  slots_ = grown;
  capacity_ = grown_capacity;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].id == 0) continue;
    std::size_t j = home(old[i].id);
    while (slots_[j].id != 0) j = (j + 1) & (capacity_ - 1);
    slots_[j] = old[i];
  }
  if (old != nullptr) resource->deallocate(old, sizeof(IndexEntry) * old_capacity, alignof(IndexEntry));
  return true;
}

// Probes from the home slot to the first empty one. It neither checks for an existing entry with
// this id nor grows, so callers reserve first.
IndexEntry& BindingIndex::insert(ElementId id) noexcept {
  std::size_t i = home(id);
  while (slots_[i].id != 0) i = (i + 1) & (capacity_ - 1);
  slots_[i] = IndexEntry{};
  slots_[i].id = id;
  ++count_;
  return slots_[i];
}

// Backward-shift deletion: later entries of the same probe run move up, so no tombstones build up.
void BindingIndex::erase(ElementId id) noexcept {
  IndexEntry* found = find(id);
  if (found == nullptr) return;
  const std::size_t mask = capacity_ - 1;
  std::size_t hole = static_cast<std::size_t>(found - slots_);
  for (std::size_t j = (hole + 1) & mask; slots_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t k = home(slots_[j].id);
    // The entry at j stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = IndexEntry{};
  --count_;
}

void BindingIndex::deinit(std::pmr::memory_resource* resource) noexcept {
  if (slots_ != nullptr) resource->deallocate(slots_, sizeof(IndexEntry) * capacity_, alignof(IndexEntry));
  *this = BindingIndex{};
}

// Instantiates the pool for each widget type stored, since the template members are defined only
// in this file.
template class StablePool<Button>;
template class StablePool<SliderBinding>;
template class StablePool<ScrollBar>;
template class StablePool<BoxBinding>;
template class StablePool<Fader>;

}  // namespace screen_detail

}  // namespace tarn_ui
