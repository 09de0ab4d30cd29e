#include "tarn_ui_layout_stack.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "tarn_ui_layout_stack_pass.hpp"

namespace tarn_ui {

namespace {

std::size_t homeSlot(ElementId id, std::size_t capacity) noexcept {
  std::uint64_t h = id * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h) & (capacity - 1);
}

}  // namespace

StackLayouts StackLayouts::init(Allocator allocator) noexcept {
  StackLayouts layouts;
  layouts.resource_ = allocator.resource();
  return layouts;
}

StackLayouts::StackLayouts(StackLayouts&& other) noexcept { *this = std::move(other); }

StackLayouts& StackLayouts::operator=(StackLayouts&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  table_ = std::exchange(other.table_, nullptr);
  table_capacity_ = std::exchange(other.table_capacity_, 0);
  table_count_ = std::exchange(other.table_count_, 0);
  stacks_ = std::exchange(other.stacks_, 0);
  scratch_ = std::exchange(other.scratch_, nullptr);
  scratch_capacity_ = std::exchange(other.scratch_capacity_, 0);
  last_written_ = std::exchange(other.last_written_, 0);
  seen_size_ = std::exchange(other.seen_size_, 0);
  seen_viewport_ = other.seen_viewport_;
  dirty_ = std::exchange(other.dirty_, true);
  cached_ = std::exchange(other.cached_, false);
  listed_ = std::exchange(other.listed_, 0);
  epoch_ = std::exchange(other.epoch_, 0);
  resource_ = other.resource_;
  return *this;
}

void StackLayouts::deinit() noexcept {
  if (table_ != nullptr) resource_->deallocate(table_, table_capacity_ * sizeof(Entry), alignof(Entry));
  if (scratch_ != nullptr) resource_->deallocate(scratch_, StackScratch::bytesFor(scratch_capacity_), alignof(Rect));
  table_ = nullptr;
  table_capacity_ = 0;
  table_count_ = 0;
  stacks_ = 0;
  scratch_ = nullptr;
  scratch_capacity_ = 0;
  last_written_ = 0;
  seen_size_ = 0;
  dirty_ = true;
  cached_ = false;
  epoch_ = 0;
}

const StackLayouts::Entry* StackLayouts::find(ElementId id) const noexcept {
  if (table_count_ == 0 || id == 0) return nullptr;
  for (std::size_t i = homeSlot(id, table_capacity_);; i = (i + 1) & (table_capacity_ - 1)) {
    if (table_[i].id == id) return &table_[i];
    if (table_[i].id == 0) return nullptr;
  }
}

StackLayouts::Entry* StackLayouts::find(ElementId id) noexcept {
  return const_cast<Entry*>(static_cast<const StackLayouts&>(*this).find(id));
}

// Grows to keep the table at most half full after `count` entries.
bool StackLayouts::reserveTable(std::size_t count) noexcept {
  if (count * 2 <= table_capacity_) return true;
  const std::size_t grown_capacity = std::bit_ceil(std::max<std::size_t>(16, count * 2));
  Entry* grown = nullptr;
  try {
    grown = static_cast<Entry*>(resource_->allocate(sizeof(Entry) * grown_capacity, alignof(Entry)));
  } catch (...) {
    return false;
  }
  for (std::size_t i = 0; i < grown_capacity; ++i) new (grown + i) Entry{};
  Entry* old = std::exchange(table_, grown);
  const std::size_t old_capacity = std::exchange(table_capacity_, grown_capacity);
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].id == 0) continue;
    std::size_t j = homeSlot(old[i].id, table_capacity_);
    while (table_[j].id != 0) j = (j + 1) & (table_capacity_ - 1);
    table_[j] = old[i];
  }
  if (old != nullptr) resource_->deallocate(old, sizeof(Entry) * old_capacity, alignof(Entry));
  return true;
}

StackLayouts::Entry* StackLayouts::findOrInsert(ElementId id) noexcept {
  if (Entry* found = find(id)) return found;
  if (!reserveTable(table_count_ + 1)) return nullptr;
  std::size_t i = homeSlot(id, table_capacity_);
  while (table_[i].id != 0) i = (i + 1) & (table_capacity_ - 1);
  table_[i] = Entry{};
  table_[i].id = id;
  ++table_count_;
  return &table_[i];
}

// Backward-shift deletion once an entry holds no settings: no tombstones build up.
void StackLayouts::eraseIfEmpty(Entry* entry) noexcept {
  if (entry == nullptr || entry->has_stack || entry->has_item) return;
  const std::size_t mask = table_capacity_ - 1;
  std::size_t hole = static_cast<std::size_t>(entry - table_);
  for (std::size_t j = (hole + 1) & mask; table_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t k = homeSlot(table_[j].id, table_capacity_);
    // The entry at j stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (stays) continue;
    table_[hole] = table_[j];
    hole = j;
  }
  table_[hole] = Entry{};
  --table_count_;
}

Result<void> StackLayouts::setStack(ElementId element, const StackLayout& layout) noexcept {
  if (element == 0) return Error::invalid_element;
  Entry* entry = findOrInsert(element);
  if (entry == nullptr) return Error::out_of_memory;
  if (!entry->has_stack) ++stacks_;
  entry->has_stack = true;
  entry->stack = layout;
  dirty_ = true;
  cached_ = false;
  return {};
}

Result<void> StackLayouts::setItem(ElementId element, const StackItem& item) noexcept {
  if (element == 0) return Error::invalid_element;
  Entry* entry = findOrInsert(element);
  if (entry == nullptr) return Error::out_of_memory;
  entry->has_item = true;
  entry->item = item;
  dirty_ = true;
  cached_ = false;
  return {};
}

void StackLayouts::clearStack(ElementId element) noexcept {
  Entry* entry = find(element);
  if (entry == nullptr || !entry->has_stack) return;
  entry->has_stack = false;
  entry->has_written = false;
  --stacks_;
  dirty_ = true;
  cached_ = false;
  eraseIfEmpty(entry);
}

void StackLayouts::clearItem(ElementId element) noexcept {
  Entry* entry = find(element);
  if (entry == nullptr || !entry->has_item) return;
  entry->has_item = false;
  dirty_ = true;
  cached_ = false;
  eraseIfEmpty(entry);
}

const StackLayout* StackLayouts::stack(ElementId element) const noexcept {
  const Entry* entry = find(element);
  return entry != nullptr && entry->has_stack ? &entry->stack : nullptr;
}

const StackItem* StackLayouts::item(ElementId element) const noexcept {
  const Entry* entry = find(element);
  return entry != nullptr && entry->has_item ? &entry->item : nullptr;
}

bool StackLayouts::needsApply(const UiCanvas& canvas) const noexcept {
  return dirty_ || canvas.size() != seen_size_ || std::memcmp(&canvas.viewport, &seen_viewport_, sizeof(Rect)) != 0;
}

bool StackLayouts::reserveScratch(std::size_t count) noexcept {
  if (count <= scratch_capacity_) return true;
  const std::size_t grown_capacity = std::max(count, scratch_capacity_ + scratch_capacity_ / 2 + 1);
  if (grown_capacity > StackScratch::kMaxElements) return false;
  void* block = nullptr;
  try {
    block = resource_->allocate(StackScratch::bytesFor(grown_capacity), alignof(Rect));
  } catch (...) {
    return false;
  }
  if (scratch_ != nullptr) resource_->deallocate(scratch_, StackScratch::bytesFor(scratch_capacity_), alignof(Rect));
  scratch_ = block;
  scratch_capacity_ = grown_capacity;
  // The stamps of the new block start at 0, below every epoch to come; no item is copied yet.
  const StackScratch s = StackScratch::over(scratch_, scratch_capacity_);
  std::memset(s.stamp, 0, scratch_capacity_ * sizeof(std::uint32_t));
  std::memset(s.cached_id, 0, scratch_capacity_ * sizeof(ElementId));
  epoch_ = 0;
  return true;
}

Result<void> StackLayouts::apply(UiCanvas& canvas, ContentMeasurer measurer, LayoutTracker* tracker) noexcept {
  last_written_ = 0;
  const std::size_t n = canvas.size();
  if (stacks_ > 0 && n > 0) {
    if (!reserveScratch(n)) return Error::out_of_memory;
    if (++epoch_ == 0) {  // wrapped: stale stamps could match again
      std::memset(StackScratch::over(scratch_, scratch_capacity_).stamp, 0, scratch_capacity_ * sizeof(std::uint32_t));
      epoch_ = 1;
    }
    StackPass pass{*this, canvas, StackScratch::over(scratch_, scratch_capacity_), measurer, tracker, epoch_, cached_};
    last_written_ = pass.run();
    listed_ = pass.containers();
    cached_ = true;
  }
  dirty_ = false;
  seen_size_ = n;
  seen_viewport_ = canvas.viewport;
  return {};
}

}  // namespace tarn_ui
