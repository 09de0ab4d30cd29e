/*
 * Keeps the stack settings: an open-addressing map from ElementId to StackEntry with linear
 * probing, a power-of-two capacity and at most half its slots used. find probes from an id's home
 * slot until it meets the id or an empty slot (id 0). findOrInsert grows the table through reserve
 * before claiming the first empty slot in the probe run. eraseIfEmpty removes an entry only once
 * it holds neither setting, shifting later entries back so every probe still reaches them.
 */
#include "tarn_ui_layout_stack_settings.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace tarn_ui {

namespace {

// The mask picks the low bits, so capacity must be a power of two; the shift folds high bits into
// them.
std::size_t homeSlot(ElementId id, std::size_t capacity) noexcept {
  std::uint64_t h = id * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h) & (capacity - 1);
}

}  // namespace

StackSettingsTable::StackSettingsTable(StackSettingsTable&& other) noexcept { *this = std::move(other); }

StackSettingsTable& StackSettingsTable::operator=(StackSettingsTable&& other) noexcept {
  // Without this guard, deinit would free the table before taking it from itself.
  if (this == &other) return *this;
  deinit();
  table_ = std::exchange(other.table_, nullptr);
  capacity_ = std::exchange(other.capacity_, 0);
  count_ = std::exchange(other.count_, 0);
  // Copied rather than exchanged, so the moved-from table can still allocate later.
  resource_ = other.resource_;
  return *this;
}

void StackSettingsTable::deinit() noexcept {
  if (table_ != nullptr) resource_->deallocate(table_, capacity_ * sizeof(StackEntry), alignof(StackEntry));
  table_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

const StackEntry* StackSettingsTable::find(ElementId id) const noexcept {
  // Capacity 0 would make the mask wrap; id 0 marks empty slots, so it is never found.
  if (count_ == 0 || id == 0) return nullptr;
  for (std::size_t i = homeSlot(id, capacity_);; i = (i + 1) & (capacity_ - 1)) {
    if (table_[i].id == id) return &table_[i];
    if (table_[i].id == 0) return nullptr;
  }
}

StackEntry* StackSettingsTable::find(ElementId id) noexcept {
  return const_cast<StackEntry*>(static_cast<const StackSettingsTable&>(*this).find(id));
}

// Grows to keep the table at most half full after `count` entries.
bool StackSettingsTable::reserve(std::size_t count) noexcept {
  // For example, with count 9 and capacity 16, 18 > 16, so the table grows to bit_ceil(18) = 32.
  if (count * 2 <= capacity_) return true;
  const std::size_t grown_capacity = std::bit_ceil(std::max<std::size_t>(16, count * 2));
  StackEntry* grown = nullptr;
  try {
    grown = static_cast<StackEntry*>(resource_->allocate(sizeof(StackEntry) * grown_capacity, alignof(StackEntry)));
  } catch (...) {
    // A failed allocation leaves the table as it was.
    return false;
  }
  for (std::size_t i = 0; i < grown_capacity; ++i) new (grown + i) StackEntry{};
  StackEntry* old = std::exchange(table_, grown);
  const std::size_t old_capacity = std::exchange(capacity_, grown_capacity);
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].id == 0) continue;
    std::size_t j = homeSlot(old[i].id, capacity_);
    while (table_[j].id != 0) j = (j + 1) & (capacity_ - 1);
    table_[j] = old[i];
  }
  if (old != nullptr) resource_->deallocate(old, sizeof(StackEntry) * old_capacity, alignof(StackEntry));
  return true;
}

StackEntry* StackSettingsTable::findOrInsert(ElementId id) noexcept {
  if (id == 0) return nullptr;
  if (StackEntry* found = find(id)) return found;
  // Growth changes capacity_ and so every home slot; the slot is hashed only afterwards.
  if (!reserve(count_ + 1)) return nullptr;
  std::size_t i = homeSlot(id, capacity_);
  while (table_[i].id != 0) i = (i + 1) & (capacity_ - 1);
  table_[i] = StackEntry{};
  table_[i].id = id;
  ++count_;
  return &table_[i];
}

// Backward-shift deletion once an entry holds no settings: no tombstones build up.
void StackSettingsTable::eraseIfEmpty(StackEntry* entry) noexcept {
  if (entry == nullptr || entry->has_stack || entry->has_item) return;
  const std::size_t mask = capacity_ - 1;
  std::size_t hole = static_cast<std::size_t>(entry - table_);
  for (std::size_t j = (hole + 1) & mask; table_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t k = homeSlot(table_[j].id, capacity_);
    // The entry at j stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (stays) continue;
    table_[hole] = table_[j];
    hole = j;
  }
  table_[hole] = StackEntry{};
  --count_;
}

}  // namespace tarn_ui
