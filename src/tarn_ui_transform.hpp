// tarn_ui_transform: vectors, rectangles and the anchored transform of an element.
//
// Units: pixels as doubles in the canvas's space, x to the right, y downward; `top` is always the
// edge with the smaller y. Angles are radians; a positive angle turns +x towards +y (clockwise on
// screen). Everything here is a plain value: no storage, nothing to tear down, nothing allocates,
// nothing fails. Rectangles are never normalised: an inverted rectangle has a negative width.
//
// Layout and drawing are separate: computeLocalRect gives the axis-aligned layout rectangle from
// anchors and offsets alone (the canvas stores it, hit-tests against it and lays children out in
// it); computeTransformedPoints applies scale and rotation about the pivot to get four corners to
// draw. Pivot, rotation and scale never move the layout rectangle.
#pragma once

#include <cmath>
#include <cstdint>

namespace tarn_ui {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  static constexpr Vec2 init(double x, double y) noexcept { return Vec2{x, y}; }
  static constexpr Vec2 zero() noexcept { return Vec2{}; }
  static constexpr Vec2 add(Vec2 a, Vec2 b) noexcept { return Vec2{a.x + b.x, a.y + b.y}; }
  // The first operand minus the second.
  static constexpr Vec2 sub(Vec2 a, Vec2 b) noexcept { return Vec2{a.x - b.x, a.y - b.y}; }
  // a + (b - a) * t per component; t is not clamped, so it extrapolates outside 0..1.
  static constexpr Vec2 lerp(Vec2 a, Vec2 b, double t) noexcept {
    return Vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) noexcept { return add(a, b); }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) noexcept { return sub(a, b); }
  friend constexpr bool operator==(Vec2 a, Vec2 b) noexcept = default;
};

// A rectangle by its four edges. No invariant: empty and inverted rectangles are kept as given.
struct Rect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  static constexpr Rect init(double l, double t, double r, double b) noexcept { return Rect{l, t, r, b}; }
  static constexpr Rect fromSize(double x, double y, double w, double h) noexcept { return Rect{x, y, x + w, y + h}; }
  // Plain differences of edges: negative for an inverted rectangle.
  [[nodiscard]] constexpr double width() const noexcept { return right - left; }
  [[nodiscard]] constexpr double height() const noexcept { return bottom - top; }

  friend constexpr bool operator==(const Rect& a, const Rect& b) noexcept = default;
};

// The images of a rectangle's corners. Order is top pair then bottom pair, not an outline walk:
// a renderer that wants the outline takes top_left, top_right, bottom_right, bottom_left.
struct RectPoints {
  Vec2 top_left{};
  Vec2 top_right{};
  Vec2 bottom_left{};
  Vec2 bottom_right{};
};

// Edge anchors as fractions of the parent's size: 0 is the parent's left/top edge, 1 its
// right/bottom edge. Values outside 0..1 place the edge outside the parent.
struct Anchors {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  // All edges at the parent's top-left corner: the offsets alone give position and size.
  static constexpr Anchors default_() noexcept { return Anchors{}; }
  static constexpr Anchors stretch() noexcept { return Anchors{0.0, 0.0, 1.0, 1.0}; }
  static constexpr Anchors center() noexcept { return Anchors{0.5, 0.5, 0.5, 0.5}; }

  friend constexpr bool operator==(const Anchors& a, const Anchors& b) noexcept = default;
};

// Pixels added to the anchored edges, with the axes' signs: an inset from the parent's right or
// bottom edge is a negative `right` or `bottom`.
struct Offsets {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  static constexpr Offsets zero() noexcept { return Offsets{}; }
  // A w by h box centred on the anchor point (when the anchors collapse to one point).
  static constexpr Offsets fromSize(double w, double h) noexcept {
    return Offsets{-w / 2.0, -h / 2.0, w / 2.0, h / 2.0};
  }

  friend constexpr bool operator==(const Offsets& a, const Offsets& b) noexcept = default;
};

// The fixed point of scale and rotation, as fractions of the element's own layout rectangle.
struct Pivot {
  double x = 0.0;
  double y = 0.0;

  static constexpr Pivot topLeft() noexcept { return Pivot{}; }

  friend constexpr bool operator==(const Pivot& a, const Pivot& b) noexcept = default;
};

// Carried with the transform for a device-scaling stage of the host; no operation applies it.
enum class ScaleToDeviceMode : std::uint8_t {
  none = 0,
  uniform_scale_to_fit = 1,
  uniform_scale_to_fill = 2,
  uniform_scale_to_fit_width = 3,
  uniform_scale_to_fit_height = 4,
  stretch_to_fit = 5,
  projective = 6,
};

struct UiTransform2d {
  Anchors anchors{};
  Offsets offsets{};
  Pivot pivot{};
  double rotation = 0.0;
  Vec2 scale{1.0, 1.0};
  ScaleToDeviceMode scale_to_device = ScaleToDeviceMode::none;

  static constexpr UiTransform2d initDefault() noexcept { return UiTransform2d{}; }
  static constexpr UiTransform2d init(Anchors anchors, Offsets offsets) noexcept {
    UiTransform2d t{};
    t.anchors = anchors;
    t.offsets = offsets;
    return t;
  }

  // The layout rectangle inside `parent`. Right and bottom are measured from the parent's left and
  // top edges. Nothing is clamped: crossing offsets or an inverted parent give an inverted result.
  [[nodiscard]] constexpr Rect computeLocalRect(Rect parent) const noexcept {
    const double pw = parent.width();
    const double ph = parent.height();
    return Rect{(parent.left + pw * anchors.left) + offsets.left, (parent.top + ph * anchors.top) + offsets.top,
                (parent.left + pw * anchors.right) + offsets.right,
                (parent.top + ph * anchors.bottom) + offsets.bottom};
  }

  // The four corners to draw: the layout rectangle scaled about the pivot, then rotated about it.
  // The pivot is taken from the unscaled rectangle; a corner on the pivot stays exactly in place.
  // A zero scale factor collapses the corners onto the pivot along that axis; a NaN rotation makes
  // every corner NaN.
  [[nodiscard]] RectPoints computeTransformedPoints(Rect parent) const noexcept {
    const Rect r = computeLocalRect(parent);
    const Vec2 p{r.left + pivot.x * r.width(), r.top + pivot.y * r.height()};
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    const auto place = [&](double x, double y) {
      const double dx = (x - p.x) * scale.x;
      const double dy = (y - p.y) * scale.y;
      return Vec2{(c * dx - s * dy) + p.x, (s * dx + c * dy) + p.y};
    };
    return RectPoints{place(r.left, r.top), place(r.right, r.top), place(r.left, r.bottom), place(r.right, r.bottom)};
  }

  friend constexpr bool operator==(const UiTransform2d& a, const UiTransform2d& b) noexcept = default;
};

}  // namespace tarn_ui
