#include "tarn_ui_canvas.hpp"

#include <algorithm>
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
  ids_ascending_ = std::exchange(other.ids_ascending_, true);
  resource_ = other.resource_;
  return *this;
}

void UiCanvas::deinit() noexcept {
  if (elements_ != nullptr) {
    resource_->deallocate(elements_, capacity_ * sizeof(UiElement), alignof(UiElement));
  }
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
  if (count_ == capacity_ && !reserveOneMore()) return Error::out_of_memory;

  UiElement element = UiElement::init(id, name);
  element.parent_id = parent_id;
  if (count_ > 0 && elements_[count_ - 1].id >= id) ids_ascending_ = false;
  std::construct_at(elements_ + count_, element);  // the slot is raw storage past the last element
  ++count_;
  return id;
}

bool UiCanvas::reserveOneMore() noexcept {
  const std::size_t new_capacity = grownCapacity(capacity_);
  if (new_capacity == 0) return false;
  void* block = nullptr;
  try {
    block = resource_->allocate(new_capacity * sizeof(UiElement), alignof(UiElement));
  } catch (...) {
    return false;
  }
  auto* grown = static_cast<UiElement*>(block);
  std::uninitialized_copy_n(elements_, count_, grown);
  if (elements_ != nullptr) {
    resource_->deallocate(elements_, capacity_ * sizeof(UiElement), alignof(UiElement));
  }
  elements_ = grown;
  capacity_ = new_capacity;
  return true;
}

// Identifiers appended in increasing order are unique, so the first match of a scan is the only
// match and a search finds it. With k identifiers spent by failed creations, the element with
// identifier id sits within k places below index id - first_id: without gaps the first probe hits.
std::size_t UiCanvas::indexOf(ElementId id) const noexcept {
  if (id == 0 || count_ == 0) return kNotFound;
  if (!ids_ascending_) {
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
  // While identifiers ascend without gaps, element i has identifier first + i: a parent's index is
  // one subtraction away, and the pass touches no record but the element and its parent.
  const ElementId first = count_ > 0 ? elements_[0].id : 0;
  const bool dense = ids_ascending_ && count_ > 0 && elements_[count_ - 1].id - first == count_ - 1;
  for (std::size_t i = 0; i < count_; ++i) {
    UiElement& e = elements_[i];
    Rect parent = viewport;
    if (e.parent_id != 0 && dense) {
      // Wraps past count_ when parent_id is below first.
      const ElementId index = e.parent_id - first;
      if (index < count_) parent = elements_[index].computed_rect;
    } else if (e.parent_id != 0) {
      if (const UiElement* p = findElement(e.parent_id)) parent = p->computed_rect;
    }
    e.computed_rect = e.transform.computeLocalRect(parent);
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
    case InputEventType::gamepad_disconnected: return false;
  }
  return false;
}

}  // namespace tarn_ui
