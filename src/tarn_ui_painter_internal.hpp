// What the painter's two files share: its growth of arrays, and small geometry and binding tests.
// Internal to the library (not installed).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

inline LookState lookStateOf(ElementState state) noexcept {
  switch (state) {
    case ElementState::hover: return LookState::hover;
    case ElementState::pressed: return LookState::pressed;
    case ElementState::disabled: return LookState::disabled;
    default: return LookState::normal;
  }
}

// fmax and fmin without the library calls: a NaN operand gives the other one.
inline double larger(double a, double b) noexcept { return a > b || b != b ? a : b; }
inline double smaller(double a, double b) noexcept { return a < b || b != b ? a : b; }

inline Rect intersect(Rect a, Rect b) noexcept {
  return Rect{larger(a.left, b.left), larger(a.top, b.top), smaller(a.right, b.right), smaller(a.bottom, b.bottom)};
}

// Neither turned nor scaled: a rotation of 0 or -0 and scales of exactly 1, compared by their bits
// (the same answer as comparing the doubles, NaN included, in fewer instructions).
[[gnu::always_inline]] inline bool isUpright(const UiTransform2d& t) noexcept {
  constexpr std::uint64_t kOne = 0x3FF0000000000000ull;
  return ((std::bit_cast<std::uint64_t>(t.rotation) << 1) | (std::bit_cast<std::uint64_t>(t.scale.x) ^ kOne) |
          (std::bit_cast<std::uint64_t>(t.scale.y) ^ kOne)) == 0;
}

// An upright element more than a pixel outside its clip draws nothing, snapped or not.
[[gnu::always_inline]] inline bool outsideClip(const UiElement& e, const Rect& c) noexcept {
  const Rect& r = e.computed_rect;
  if (!(r.right < c.left - 1.0 || r.left > c.right + 1.0 || r.bottom < c.top - 1.0 || r.top > c.bottom + 1.0)) {
    return false;
  }
  return isUpright(e.transform);
}

// The same with the clip grown by the pixel already: outsideClip(e, c) is outsideCull(e, c grown by 1).
[[gnu::always_inline]] inline bool outsideCull(const UiElement& e, const Rect& c) noexcept {
  const Rect& r = e.computed_rect;
  if (!(r.right < c.left || r.left > c.right || r.bottom < c.top || r.top > c.bottom)) return false;
  return isUpright(e.transform);
}

// Empty, inverted or NaN: nothing of it can be seen.
inline bool isEmpty(Rect r) noexcept { return !(r.left < r.right) || !(r.top < r.bottom); }

// std::round (halves away from zero) without the library call or a branch. Adding the double
// just below one half before truncating is exact wherever it matters: the sum only rounds up
// to the next whole number when x lies at or past the half (checked against the branching form
// x - trunc(x) >= 0.5 on every half from -100000.5 to 100000.5 and its neighbours, every power
// of two and 10^8 random doubles).
[[gnu::always_inline]] inline double roundHalfAway(double x) noexcept {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and beyond are whole; NaN stays
  return static_cast<double>(static_cast<std::int64_t>(x + std::copysign(0.49999999999999994, x)));
}

[[gnu::always_inline]] inline Rect snapped(Rect r) noexcept {
  return Rect{roundHalfAway(r.left), roundHalfAway(r.top), roundHalfAway(r.right), roundHalfAway(r.bottom)};
}

inline Color withAlpha(Color c, float alpha) noexcept { return Color{c.r, c.g, c.b, c.a * alpha}; }

}  // namespace painter_detail

// The state whose look the element wears: setLookState's, else its own, with the shown focus, then
// selection, in place of normal and hover (pressed and disabled keep their looks).
[[gnu::always_inline]] inline LookState UiPainter::lookStateFor(const UiElement& e,
                                                                const ElementLook& element_look) const noexcept {
  if (element_look.look_state != kFollowState) return static_cast<LookState>(element_look.look_state);
  const LookState state = painter_detail::lookStateOf(e.state);
  if (state != LookState::normal && state != LookState::hover) return state;
  const auto* screen = static_cast<const UiScreen*>(cached_screen_);  // paint() set it to its screen
  if (screen->focusVisible() && screen->focusedElement() == e.id) return LookState::focused;
  if (screen->isSelected(e.id)) return LookState::selected;
  return state;
}

// The alpha everything the element draws is multiplied by: its own factor (the look's opacity or
// an alpha action, and a scroll bar's track or handle alpha) by the fade it inherits.
[[gnu::always_inline]] inline float UiPainter::alphaOf(const Look& look, const Override* o,
                                                       const ScreenBinding& binding,
                                                       const Inheritance& inherited) noexcept {
  float own = o != nullptr && o->has_alpha ? o->alpha : look.opacity;
  if (binding.scroll_bar != nullptr) own *= binding.scroll_bar->initial_scroll_bar_alpha;
  own *= inherited.parent_handle_alpha;
  return own * inherited.fade;
}

// The queue position of the commands of the element at store index i: its own, plus its run's
// shift (see Run::shift).
inline std::size_t UiPainter::positionOf(std::size_t i) const noexcept {
  const std::int64_t shift = run_count_ > 0 ? runs_[i / UiScreen::kBoundsRun].shift : 0;
  return static_cast<std::size_t>(std::int64_t{cached_[i].first} + shift);
}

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
