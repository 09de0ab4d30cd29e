// The screen's record of what changed between frames: the change log painters read and the list
// of elements the next layout looks at again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>

#include "tarn_ui_screen.hpp"

namespace tarn_ui {
namespace screen_detail {

namespace {

constexpr std::size_t kLogEntryBytes = sizeof(ElementId) + sizeof(std::uint64_t);

}  // namespace

bool ChangeLog::reserve(std::size_t wanted, std::pmr::memory_resource* resource) noexcept {
  if (wanted <= capacity_) return true;
  if (wanted > (std::size_t(1) << 40)) return false;
  const std::size_t count = std::max(wanted, 2 * capacity_);
  void* block = nullptr;
  try {
    block = resource->allocate(count * kLogEntryBytes, alignof(std::uint64_t));
  } catch (...) {
    return false;
  }
  auto* serials = static_cast<std::uint64_t*>(block);
  auto* ids = reinterpret_cast<ElementId*>(serials + count);
  std::copy_n(serials_, count_, serials);
  std::copy_n(ids_, count_, ids);
  if (serials_ != nullptr) resource->deallocate(serials_, capacity_ * kLogEntryBytes, alignof(std::uint64_t));
  serials_ = serials;
  ids_ = ids;
  capacity_ = count;
  return true;
}

void ChangeLog::deinit(std::pmr::memory_resource* resource) noexcept {
  if (serials_ != nullptr) resource->deallocate(serials_, capacity_ * kLogEntryBytes, alignof(std::uint64_t));
  serials_ = nullptr;
  ids_ = nullptr;
  capacity_ = 0;
  // Readers of the entries dropped here must see everything.
  count_ = 0;
  subtree_count_ = 0;
  complete_from_ = serial_ + 1;
}

void ChangeLog::element(ElementId id) noexcept {
  ++serial_;
  if (count_ > 0 && ids_[count_ - 1] == id) {
    serials_[count_ - 1] = serial_;
    return;
  }
  if (count_ == capacity_) {
    count_ = 0;
    complete_from_ = serial_ + 1;
    return;
  }
  serials_[count_] = serial_;
  ids_[count_++] = id;
}

void ChangeLog::everything() noexcept {
  everything_at_ = ++serial_;
  count_ = 0;
  subtree_count_ = 0;
  complete_from_ = serial_ + 1;
}

void ChangeLog::subtree(ElementId id) noexcept {
  if (subtree_count_ == kSubtrees) {
    everything();
    return;
  }
  subtree_serials_[subtree_count_] = ++serial_;
  subtree_ids_[subtree_count_++] = id;
}

std::span<const ElementId> ChangeLog::subtreesSince(std::uint64_t seen) const noexcept {
  std::size_t first = subtree_count_;
  while (first > 0 && subtree_serials_[first - 1] > seen) --first;
  return {subtree_ids_ + first, subtree_count_ - first};
}

void ChangeLog::skipTo(std::uint64_t serial) noexcept {
  serial_ = std::max(serial_, serial);
  everything();
}

void ChangeLog::forgetBefore(std::uint64_t serial) noexcept {
  std::size_t first = 0;
  while (first < count_ && serials_[first] < serial) ++first;
  if (first > 0) {
    std::copy(serials_ + first, serials_ + count_, serials_);
    std::copy(ids_ + first, ids_ + count_, ids_);
    count_ -= first;
  }
  std::size_t first_subtree = 0;
  while (first_subtree < subtree_count_ && subtree_serials_[first_subtree] < serial) ++first_subtree;
  if (first_subtree > 0) {
    std::copy(subtree_serials_ + first_subtree, subtree_serials_ + subtree_count_, subtree_serials_);
    std::copy(subtree_ids_ + first_subtree, subtree_ids_ + subtree_count_, subtree_ids_);
    subtree_count_ -= first_subtree;
  }
  complete_from_ = std::max(complete_from_, serial);
}

bool ChangeLog::since(std::uint64_t seen, std::span<const ElementId>* out) const noexcept {
  if (seen < everything_at_ || seen + 1 < complete_from_) return false;
  std::size_t first = count_;
  while (first > 0 && serials_[first - 1] > seen) --first;
  *out = std::span<const ElementId>{ids_ + first, count_ - first};
  return true;
}

bool TouchList::reserve(std::size_t wanted, std::pmr::memory_resource* resource) noexcept {
  if (wanted <= capacity_) return true;
  if (wanted > (std::size_t(1) << 40)) return false;
  const std::size_t count = std::max(wanted, 2 * capacity_);
  ElementId* ids = nullptr;
  try {
    ids = static_cast<ElementId*>(resource->allocate(count * sizeof(ElementId), alignof(ElementId)));
  } catch (...) {
    return false;
  }
  std::copy_n(ids_, count_, ids);
  if (ids_ != nullptr) resource->deallocate(ids_, capacity_ * sizeof(ElementId), alignof(ElementId));
  ids_ = ids;
  capacity_ = count;
  return true;
}

void TouchList::deinit(std::pmr::memory_resource* resource) noexcept {
  if (ids_ != nullptr) resource->deallocate(ids_, capacity_ * sizeof(ElementId), alignof(ElementId));
  ids_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  overflowed_ = true;
}

}  // namespace screen_detail

// The next layout walks the element's subtree and lists every element of it as changed, so
// readers paint the subtree again whatever was written on it.
void UiScreen::markChanged(ElementId element) noexcept {
  // Stacks keep a placement only while nobody else wrote their children: a mark says someone did.
  stacks_.markDirty();
  if (!settings.incremental_layout) return;
  tracker_.markChanged(element);
  touched_.add(element);
  // Its flags may have changed: the widgets below it show what they say at the next layout.
  sync_subtrees_ = true;
}

void UiScreen::markMoved(ElementId element) noexcept {
  stacks_.markDirty();
  if (!settings.incremental_layout) return;
  tracker_.markChanged(element);
  touched_.add(element);
}

void UiScreen::markAllChanged() noexcept {
  tracker_.markAll();
  stacks_.markDirty();
  touched_.all();
  changes_.everything();
}

ScreenChanges UiScreen::changesSince(std::uint64_t serial) const noexcept {
  ScreenChanges result;
  result.serial = changes_.serial();
  result.everything = !settings.incremental_layout || !incremental_last_ || !changes_.since(serial, &result.elements);
  if (result.everything) {
    result.elements = {};
  } else {
    result.subtrees = changes_.subtreesSince(serial);
  }
  return result;
}

void UiScreen::bindingsChanged() noexcept {
  ++generation_;
  changes_.everything();
}

// Room for two state changes of every widget in one frame; past it, readers repaint everything and
// the next layout syncs every widget, so running out costs speed, never correctness.
bool UiScreen::reserveChangeLists(std::size_t new_widgets) noexcept {
  const std::size_t widgets =
      std::size_t(buttons_.live()) + sliders_.live() + bars_.live() + boxes_.live() + new_widgets;
  const std::size_t wanted = 64 + 2 * widgets;
  return changes_.reserve(wanted, resource_) && touched_.reserve(wanted, resource_);
}

void UiScreen::setElementState(UiElement& element, ElementState state) noexcept {
  if (element.state == state) return;
  element.state = state;
  changes_.element(element.id);
}

void UiScreen::showFocus(bool visible) noexcept {
  if (focus_visible_ == visible) return;
  focus_visible_ = visible;
  if (focus_ != 0) changes_.element(focus_);
}

Result<void> UiScreen::setSelected(ElementId element, bool selected) noexcept {
  if (element == 0) return Error::invalid_element;
  // Clearing never creates an entry, so it cannot fail.
  Entry* entry = selected ? settingsEntry(element) : index_.find(element);
  if (entry == nullptr) {
    if (selected) return Error::out_of_memory;
    return {};
  }
  if (entry->selected == selected) return {};
  entry->selected = selected;
  if (selected) {
    ++selected_count_;
  } else {
    --selected_count_;
  }
  changes_.element(element);
  return {};
}

}  // namespace tarn_ui
