// Helpers shared by the controls' source files; not part of the installed API.
#pragma once

#include <cstddef>
#include <span>

#include "tarn_ui_screen.hpp"

namespace tarn_ui::control_detail {

inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

// Writes an element's `visible` flag and marks it for the next incremental layout and paint.
inline void writeVisible(UiScreen& screen, ElementId element, bool visible) noexcept {
  UiElement* e = screen.canvas().findElement(element);
  if (e == nullptr || e->visible == visible) return;
  e->visible = visible;
  screen.markChanged(element);
}

// The position of `element` in `elements`, or kNoIndex.
inline std::size_t indexOf(std::span<const ElementId> elements, ElementId element) noexcept {
  if (element == 0) return kNoIndex;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i] == element) return i;
  }
  return kNoIndex;
}

}  // namespace tarn_ui::control_detail
