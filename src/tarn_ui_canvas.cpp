#include "tarn_ui_canvas.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <utility>

namespace tarn_ui {

namespace {

constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

// c + c/2 + 1, or 0 when that would not fit in memory at all.
std::size_t grownCapacity(std::size_t capacity) noexcept {
  constexpr std::size_t kMaxElements = std::numeric_limits<std::size_t>::max() / sizeof(UiElement);
  if (capacity > (kMaxElements - 1) / 3 * 2) return 0;
  return capacity + capacity / 2 + 1;
}

// Index slots for a store of `capacity` elements: a power of two at least twice the capacity, so
// that the table is never more than half full. 0 when that would not fit in memory.
std::size_t indexSlotsFor(std::size_t capacity) noexcept {
  constexpr std::size_t kMaxSlots = std::numeric_limits<std::size_t>::max() / 16 / 4;
  if (capacity > kMaxSlots) return 0;
  return std::bit_ceil(std::max<std::size_t>(2 * capacity, 8));
}

// The index block: the hash table, then one parent link per element of capacity.
std::size_t indexBlockBytes(std::size_t slots, std::size_t capacity) noexcept { return (slots + capacity) * 16; }

// Fibonacci hashing: the top bits of id * 2^64 / phi spread consecutive and strided identifiers
// evenly over a power-of-two table (consecutive ones land in distinct slots).
std::size_t homeSlot(ElementId id, std::size_t slots) noexcept {
  const int shift = 64 - std::countr_zero(slots);
  return static_cast<std::size_t>((id * 0x9E37'79B9'7F4A'7C15u) >> shift);
}

}  // namespace

UiCanvas UiCanvas::init(Allocator allocator, Rect viewport) noexcept {
  UiCanvas canvas;
  canvas.resource_ = allocator.resource();
  canvas.viewport = viewport;
  return canvas;
}

UiCanvas::UiCanvas(UiCanvas&& other) noexcept
    : viewport(other.viewport),
      next_id(other.next_id),
      hovered_id(std::exchange(other.hovered_id, 0)),
      pressed_id(std::exchange(other.pressed_id, 0)),
      elements_(std::exchange(other.elements_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      index_(std::exchange(other.index_, nullptr)),
      index_slots_(std::exchange(other.index_slots_, 0)),
      index_capacity_(std::exchange(other.index_capacity_, 0)),
      links_(std::exchange(other.links_, nullptr)),
      links_valid_(std::exchange(other.links_valid_, 0)),
      ids_ascending_(std::exchange(other.ids_ascending_, true)),
      resource_(other.resource_) {}

UiCanvas& UiCanvas::operator=(UiCanvas&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  viewport = other.viewport;
  next_id = other.next_id;
  hovered_id = std::exchange(other.hovered_id, 0);
  pressed_id = std::exchange(other.pressed_id, 0);
  elements_ = std::exchange(other.elements_, nullptr);
  count_ = std::exchange(other.count_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  index_ = std::exchange(other.index_, nullptr);
  index_slots_ = std::exchange(other.index_slots_, 0);
  index_capacity_ = std::exchange(other.index_capacity_, 0);
  links_ = std::exchange(other.links_, nullptr);
  links_valid_ = std::exchange(other.links_valid_, 0);
  ids_ascending_ = std::exchange(other.ids_ascending_, true);
  resource_ = other.resource_;
  return *this;
}

void UiCanvas::deinit() noexcept {
  if (elements_ != nullptr) {
    resource_->deallocate(elements_, capacity_ * sizeof(UiElement), alignof(UiElement));
  }
  releaseIndex();
  elements_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  ids_ascending_ = true;
  hovered_id = 0;
  pressed_id = 0;
}

Result<ElementId> UiCanvas::createElement(std::string_view name) noexcept {
  // The test is whether the store is empty, not whether element 1 exists.
  return append(count_ == 0 ? ElementId{0} : ElementId{1}, name);
}

Result<ElementId> UiCanvas::createChild(ElementId parent_id, std::string_view name) noexcept {
  return append(parent_id, name);
}

Result<ElementId> UiCanvas::append(ElementId parent_id, std::string_view name) noexcept {
  // Issuing the largest identifier would leave next_id nowhere to go but 0, and 0 means none.
  if (next_id == 0 || next_id == std::numeric_limits<ElementId>::max()) {
    return Error::identifiers_exhausted;
  }
  const ElementId id = next_id++;
  const bool ascending = ids_ascending_ && (count_ == 0 || elements_[count_ - 1].id < id);
  if (count_ == capacity_) {
    if (!grow(!ascending)) return Error::out_of_memory;
  } else if (!ascending && index_ == nullptr) {
    // Within capacity a creation never fails: without the memory now, the index waits for the
    // next growth and lookups scan until then.
    static_cast<void>(buildIndex(capacity_));
  }

  UiElement element = UiElement::init(id, name);
  element.parent_id = parent_id;
  std::construct_at(elements_ + count_, element);  // the slot is raw storage past the last element
  ++count_;
  ids_ascending_ = ascending;
  if (index_ != nullptr) indexInsert(id, count_ - 1);
  links_valid_ = 0;  // the new element may be the first match of a parent that was missing
  return id;
}

// The store grows to its next capacity; with `indexed`, the index too, sized for that capacity.
// Both blocks are taken before anything changes, so a refusal of either leaves the canvas as it was.
bool UiCanvas::grow(bool indexed) noexcept {
  const std::size_t new_capacity = grownCapacity(capacity_);
  if (new_capacity == 0) return false;
  const std::size_t slots = indexed ? indexSlotsFor(new_capacity) : 0;
  if (indexed && slots == 0) return false;
  const bool new_index = indexed;  // the parent links need a slot per element of capacity
  void* block = nullptr;
  void* index = nullptr;
  try {
    block = resource_->allocate(new_capacity * sizeof(UiElement), alignof(UiElement));
    if (new_index) index = resource_->allocate(indexBlockBytes(slots, new_capacity), alignof(IndexSlot));
  } catch (...) {
    if (block != nullptr) resource_->deallocate(block, new_capacity * sizeof(UiElement), alignof(UiElement));
    return false;
  }
  auto* grown = static_cast<UiElement*>(block);
  std::uninitialized_copy_n(elements_, count_, grown);
  if (elements_ != nullptr) {
    resource_->deallocate(elements_, capacity_ * sizeof(UiElement), alignof(UiElement));
  }
  elements_ = grown;
  capacity_ = new_capacity;
  if (new_index) adoptIndex(index, slots, new_capacity);
  return true;
}

// Takes an index sized for `capacity` elements and fills it from the store; false, with nothing
// changed, when the resource refuses the block.
bool UiCanvas::buildIndex(std::size_t capacity) noexcept {
  const std::size_t slots = indexSlotsFor(capacity);
  if (slots == 0) return false;
  void* index = nullptr;
  try {
    index = resource_->allocate(indexBlockBytes(slots, capacity), alignof(IndexSlot));
  } catch (...) {
    return false;
  }
  adoptIndex(index, slots, capacity);
  return true;
}

void UiCanvas::adoptIndex(void* block, std::size_t slots, std::size_t capacity) noexcept {
  releaseIndex();
  index_ = static_cast<IndexSlot*>(block);
  index_slots_ = slots;
  index_capacity_ = capacity;
  links_ = static_cast<ParentLink*>(static_cast<void*>(index_ + slots));
  links_valid_ = 0;
  std::uninitialized_fill_n(index_, index_slots_, IndexSlot{});
  std::uninitialized_fill_n(links_, index_capacity_, ParentLink{});
  for (std::size_t i = 0; i < count_; ++i) indexInsert(elements_[i].id, i);
}

void UiCanvas::releaseIndex() noexcept {
  if (index_ != nullptr) {
    resource_->deallocate(index_, indexBlockBytes(index_slots_, index_capacity_), alignof(IndexSlot));
  }
  index_ = nullptr;
  index_slots_ = 0;
  index_capacity_ = 0;
  links_ = nullptr;
  links_valid_ = 0;
}

// Linear probing. An identifier already present keeps its slot: the index names the first element
// in store order with each identifier. 0 is never entered (an empty slot holds 0).
void UiCanvas::indexInsert(ElementId id, std::size_t position) noexcept {
  if (id == 0) return;
  const std::size_t mask = index_slots_ - 1;
  for (std::size_t slot = homeSlot(id, index_slots_);; slot = (slot + 1) & mask) {
    IndexSlot& s = index_[slot];
    if (s.id == id) return;
    if (s.id == 0) {
      s = IndexSlot{id, position};
      return;
    }
  }
}

std::size_t UiCanvas::indexFind(ElementId id) const noexcept {
  const std::size_t mask = index_slots_ - 1;
  for (std::size_t slot = homeSlot(id, index_slots_);; slot = (slot + 1) & mask) {
    const IndexSlot& s = index_[slot];
    if (s.id == id) {
      // A host that rewrote the element's identifier has made the entry stale.
      return elements_[s.position].id == id ? s.position : kNotFound;
    }
    if (s.id == 0) return kNotFound;
  }
}

// Identifiers appended in increasing order are unique, so the first match of a scan is the only
// match and a search finds it. With k identifiers spent by failed creations, the element with
// identifier id sits within k places below index id - first_id: without gaps the first probe hits.
std::size_t UiCanvas::indexOf(ElementId id) const noexcept {
  if (id == 0 || count_ == 0) return kNotFound;
  if (index_ != nullptr) return indexFind(id);
  if (!ids_ascending_) {  // only until the next growth brings the index
    for (std::size_t i = 0; i < count_; ++i) {
      if (elements_[i].id == id) return i;
    }
    return kNotFound;
  }
  const ElementId first = elements_[0].id;
  const ElementId last = elements_[count_ - 1].id;
  if (id < first || id > last) return kNotFound;
  // Indices of identifiers below `id` number at most id - first; those above at most last - id.
  std::size_t hi = static_cast<std::size_t>(std::min<ElementId>(id - first, count_ - 1));
  std::size_t lo = (last - id) >= count_ - 1 ? 0 : static_cast<std::size_t>(count_ - 1 - (last - id));
  if (elements_[hi].id == id) return hi;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (elements_[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return elements_[lo].id == id ? lo : kNotFound;
}

UiElement* UiCanvas::findElement(ElementId id) noexcept {
  const std::size_t i = indexOf(id);
  return i == kNotFound ? nullptr : &elements_[i];
}

const UiElement* UiCanvas::findElement(ElementId id) const noexcept {
  const std::size_t i = indexOf(id);
  return i == kNotFound ? nullptr : &elements_[i];
}

void UiCanvas::updateLayout() noexcept {
  if (count_ == 0) return;
  // Locals, so that the compiler knows the rectangles written cannot be the viewport or the
  // store's pointer and size.
  UiElement* const elements = elements_;
  const std::size_t count = count_;
  const Rect viewport_rect = viewport;
  const ElementId first = elements[0].id;
  if (ids_ascending_ && first != 0 && elements[count - 1].id - first == count - 1) {
    // Identifiers ascend without gaps: element i has identifier first + i, and a parent's index is
    // one subtraction away. A parent_id of 0 wraps far past count (first + count - 1 fits in 64
    // bits), so no parent and a missing parent take the same single comparison.
    for (UiElement* e = elements; e != elements + count; ++e) {
      const ElementId index = e->parent_id - first;
      const Rect& parent = index < count ? elements[index].computed_rect : viewport_rect;
      e->computed_rect = e->transform.computeLocalRect(parent);
    }
    return;
  }
  if (index_ != nullptr) {
    // Each element's parent position as the last pass found it: valid while no element has been
    // created since and the element still names the same parent.
    const bool links_valid = links_valid_ == count;
    ParentLink* link = links_;
    for (UiElement* e = elements; e != elements + count; ++e, ++link) {
      const ElementId parent_id = e->parent_id;
      if (!links_valid || link->parent_id != parent_id) {
        *link = ParentLink{parent_id, parent_id == 0 ? kNotFound : indexFind(parent_id)};
      }
      const Rect& parent = link->position != kNotFound ? elements[link->position].computed_rect : viewport_rect;
      e->computed_rect = e->transform.computeLocalRect(parent);
    }
    links_valid_ = count;
    return;
  }
  for (UiElement* e = elements; e != elements + count; ++e) {
    const Rect* parent = &viewport_rect;
    if (e->parent_id != 0) {
      const std::size_t index = indexOf(e->parent_id);
      if (index != kNotFound) parent = &elements[index].computed_rect;
    }
    e->computed_rect = e->transform.computeLocalRect(*parent);
  }
}

bool UiCanvas::handleInput(const InputEvent& event) noexcept {
  switch (event.event_type) {
    case InputEventType::mouse_move: {
      ElementId new_hovered = 0;
      for (std::size_t i = count_; i-- > 0;) {
        UiElement& e = elements_[i];
        if (e.hitTest(event.position)) {
          new_hovered = e.id;
          e.state = ElementState::hover;
          break;
        }
      }
      if (hovered_id != 0 && hovered_id != new_hovered) {
        UiElement* previous = findElement(hovered_id);
        if (previous != nullptr && previous->state == ElementState::hover) {
          previous->state = ElementState::normal;
        }
      }
      hovered_id = new_hovered;
      return new_hovered != 0;
    }
    case InputEventType::mouse_down: {
      if (hovered_id == 0) return false;
      UiElement* e = findElement(hovered_id);
      if (e == nullptr) return false;
      e->state = ElementState::pressed;
      pressed_id = e->id;
      return true;
    }
    case InputEventType::mouse_up: {
      if (pressed_id == 0) return false;
      UiElement* e = findElement(pressed_id);
      if (e == nullptr) {
        pressed_id = 0;
        return false;
      }
      e->state = e->hitTest(event.position) ? ElementState::hover : ElementState::normal;
      pressed_id = 0;
      return true;
    }
    case InputEventType::key_down:
    case InputEventType::key_up:
    case InputEventType::scroll:
    case InputEventType::touch:
    case InputEventType::touch_move:
    case InputEventType::touch_up:
    case InputEventType::gamepad_button_down:
    case InputEventType::gamepad_button_up:
    case InputEventType::gamepad_axis:
    case InputEventType::gamepad_connected:
    case InputEventType::gamepad_disconnected:
    case InputEventType::text:
    case InputEventType::composition: return false;
  }
  return false;
}

}  // namespace tarn_ui
