// What the painter's two files share: its growth of arrays, and small geometry and binding tests.
// Internal to the library (not installed).
#pragma once

#include <cmath>
#include <cstddef>
#include <new>

#include "tarn_ui_painter.hpp"

namespace tarn_ui {

namespace painter_detail {

inline bool hasStateActions(const Interactable* it) noexcept {
  return it != nullptr &&
         (it->hover_state_actions.count | it->pressed_state_actions.count | it->disabled_state_actions.count) != 0;
}

// The axis-aligned box around four corners (a NaN corner is passed over where another is a number).
inline Rect bounds(const RectPoints& p) noexcept {
  return Rect{std::fmin(std::fmin(p.top_left.x, p.top_right.x), std::fmin(p.bottom_left.x, p.bottom_right.x)),
              std::fmin(std::fmin(p.top_left.y, p.top_right.y), std::fmin(p.bottom_left.y, p.bottom_right.y)),
              std::fmax(std::fmax(p.top_left.x, p.top_right.x), std::fmax(p.bottom_left.x, p.bottom_right.x)),
              std::fmax(std::fmax(p.top_left.y, p.top_right.y), std::fmax(p.bottom_left.y, p.bottom_right.y))};
}

}  // namespace painter_detail

// Grows `data` to hold at least `needed` records (by half again), keeping the old ones; false when
// the resource refuses (nothing changes then).
template <class T>
bool UiPainter::growArray(T*& data, std::size_t& capacity, std::size_t needed) noexcept {
  if (needed <= capacity) return true;
  std::size_t grown = capacity == 0 ? 16 : capacity;
  while (grown < needed) grown += grown / 2 + 1;
  T* fresh = nullptr;
  try {
    fresh = static_cast<T*>(resource_->allocate(sizeof(T) * grown, alignof(T)));
  } catch (...) {
    return false;
  }
  for (std::size_t i = 0; i < grown; ++i) new (fresh + i) T{};
  for (std::size_t i = 0; i < capacity; ++i) fresh[i] = data[i];
  if (data != nullptr) resource_->deallocate(data, sizeof(T) * capacity, alignof(T));
  data = fresh;
  capacity = grown;
  return true;
}

}  // namespace tarn_ui
