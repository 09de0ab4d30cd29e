// Helpers shared by the screen's and the painter's source files; not part of the installed API.
#pragma once

#include <bit>
#include <cstdint>

#include "tarn_ui_screen.hpp"
#include "tarn_ui_scroll.hpp"

namespace tarn_ui::screen_detail {

inline constexpr std::uint32_t kNoSlot = StablePool<int>::kNone;

// Equal bits: a NaN stored back unchanged counts as unchanged.
inline bool sameBits(float a, float b) noexcept {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

inline bool sameBits(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool sameBits(Vec2 a, Vec2 b) noexcept { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }
inline bool sameBits(const Offsets& a, const Offsets& b) noexcept {
  return sameBits(a.left, b.left) && sameBits(a.top, b.top) && sameBits(a.right, b.right) &&
         sameBits(a.bottom, b.bottom);
}

// An axis with neither size set is not constrained: the box's own rule for sizes never set.
inline bool constrainedAxis(const ScrollBox& box, bool vertical) noexcept {
  if (!box.is_scrolling_constrained) return false;
  const double view = vertical ? box.view_size.y : box.view_size.x;
  const double content = vertical ? box.content_size.y : box.content_size.x;
  return !(view == 0.0 && content == 0.0);
}

}  // namespace tarn_ui::screen_detail

namespace tarn_ui {

// Inline: the layout asks it several times for every widget, and nearly always the first
// comparison answers.
inline UiElement* UiScreen::elementAt(ElementId id, screen_detail::StoreHint& at) noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  // The store is the screen's own canvas, not const: the canvas hands out its span read-only.
  if (at < elements.size() && id != 0 && elements[at].id == id) return const_cast<UiElement*>(&elements[at]);
  UiElement* e = canvas_.findElement(id);
  const auto index = e == nullptr ? std::size_t{screen_detail::kNoHint} : static_cast<std::size_t>(e - elements.data());
  at = index < screen_detail::kNoHint ? static_cast<screen_detail::StoreHint>(index) : screen_detail::kNoHint;
  return e;
}

}  // namespace tarn_ui
