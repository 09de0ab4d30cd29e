// tarn_ui_scaling: device scaling, from the reference resolution the interface is laid out in to
// the device pixels it is drawn in, and back for the pointer.
//
// Reference units are the canvas's pixels at the design resolution (1920 x 1080, say); device pixels
// are the framebuffer's. Both spaces have the origin at the top-left, x to the right, y downward.
// DeviceScaling holds the host's settings as plain fields it may rewrite at any time (a resize or a
// display change is a value update); computeMapping turns them into a DeviceMapping, a value the
// painter and the input path read. Everything is a plain value: nothing allocates, nothing fails,
// and any input, NaN and infinities included, gives a defined, finite mapping. Each frame a host:
//   1. writes device_size (and pixel_density) when the window or display changed;
//   2. computes the mapping once: `const DeviceMapping map = scaling.computeMapping();`
//   3. passes each pointer position through map.unmapPoint (a miss: the pointer is over nothing);
//   4. lays the canvas out in reference units (viewport Rect::fromSize(0, 0, w, h) of the reference);
//   5. paints through map.mapRectSnapped (or mapCorners in projective mode), with text laid out and
//      rasterised at map.deviceFontSize(size) and measured widths brought back by referenceWidth;
//      a fit's letterbox bars (map.letterboxBars()) are the host's to clear or fill.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "tarn_ui_draw.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// A mapped point and whether it has an image. When `valid` is false, `point` is (0, 0) and the
// caller treats the point as missing: a pointer over no element, a corner that cannot be drawn.
struct MappedPoint {
  Vec2 point{};
  bool valid = false;

  friend constexpr bool operator==(const MappedPoint& a, const MappedPoint& b) noexcept = default;
};

// The four mapped corners of a rectangle; valid only when every corner is (an invalid corner is (0, 0)).
struct MappedCorners {
  RectPoints corners{};
  bool valid = false;
};

// Arithmetic shared by the records below; not part of the API.
namespace scaling_detail {

inline constexpr double kMaxFinite = std::numeric_limits<double>::max();
// 2^52: every double of this magnitude or more is a whole number.
inline constexpr double kWholeLimit = 4503599627370496.0;
// Centring offsets within this of a whole pixel are taken as that pixel, so that rounding error in
// a scale never moves the content by a whole pixel.
inline constexpr double kOffsetSlack = 1e-6;

constexpr bool isFinite(double v) noexcept { return v >= -kMaxFinite && v <= kMaxFinite; }
// Toward zero; only for |v| < 2^63 (callers keep below 2^52).
constexpr double truncate(double v) noexcept { return static_cast<double>(static_cast<std::int64_t>(v)); }
// A positive, finite value whose reciprocal is finite too; anything else is 0.
constexpr double usableScale(double v) noexcept { return v > 0.0 && isFinite(v) && isFinite(1.0 / v) ? v : 0.0; }
constexpr double sizeExtent(double v) noexcept { return v > 0.0 && isFinite(v) ? v : 0.0; }
constexpr double ratio(double device, double reference) noexcept {
  return device > 0.0 && reference > 0.0 ? usableScale(device / reference) : 0.0;
}
// Half of the leftover, rounded toward zero to a whole pixel (the odd pixel of a letterbox bar or a
// crop goes to the right or bottom side). Toward zero keeps a fit inside and a fill covering. A
// half of 2^52 or more is whole already and is returned as computed (the caller checks finiteness).
constexpr double centredOffset(double device, double content) noexcept {
  const double half = (device - content) / 2.0;
  if (!(half > -kWholeLimit && half < kWholeLimit)) return half;
  return truncate(half >= 0.0 ? half + kOffsetSlack : half - kOffsetSlack);
}
constexpr double lesser(double a, double b) noexcept { return b < a ? b : a; }
constexpr double greater(double a, double b) noexcept { return b > a ? b : a; }

}  // namespace scaling_detail

// A 3x3 matrix stored as m[row][column] and applied to column vectors: (x', y', w') = M * (x, y, 1),
// the image being (x' / w', y' / w'). Translation is the last column. The default is the identity.
struct Mat3 {
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

  static constexpr Mat3 identity() noexcept { return Mat3{}; }
  static constexpr Mat3 zero() noexcept { return Mat3{{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}}; }
  static constexpr Mat3 affine(Vec2 scale, Vec2 offset) noexcept {
    return Mat3{{{scale.x, 0.0, offset.x}, {0.0, scale.y, offset.y}, {0.0, 0.0, 1.0}}};
  }
  // a * b: the mapping that applies b first, then a.
  static constexpr Mat3 multiply(const Mat3& a, const Mat3& b) noexcept {
    Mat3 r = zero();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
      }
    }
    return r;
  }

  [[nodiscard]] constexpr double determinant() const noexcept {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }

  [[nodiscard]] constexpr bool allFinite() const noexcept {
    for (const auto& row : m) {
      for (const double v : row) {
        if (!scaling_detail::isFinite(v)) return false;
      }
    }
    return true;
  }

  // The image of p. A point is in front of the viewer only where w' > 0: on or behind the horizon
  // (w' <= 0, or NaN), or with a non-finite image, the result is invalid. The matrix is taken as
  // given, never normalised, so M and -M are not the same mapping here.
  [[nodiscard]] constexpr MappedPoint project(Vec2 p) const noexcept {
    const double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2];
    const double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2];
    const double w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
    if (!(w > 0.0)) return MappedPoint{};
    const Vec2 q{x / w, y / w};
    if (!scaling_detail::isFinite(q.x) || !scaling_detail::isFinite(q.y)) return MappedPoint{};
    return MappedPoint{q, true};
  }

  // The exact inverse, or the zero matrix when there is none: a zero or non-finite determinant, or
  // an inverse with a non-finite entry. A zero matrix maps every point to invalid.
  [[nodiscard]] constexpr Mat3 inverse() const noexcept {
    const double det = determinant();
    if (det == 0.0 || !scaling_detail::isFinite(det)) return zero();
    const auto& a = m;
    Mat3 r{{{a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2],
             a[0][1] * a[1][2] - a[0][2] * a[1][1]},
            {a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
             a[0][2] * a[1][0] - a[0][0] * a[1][2]},
            {a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
             a[0][0] * a[1][1] - a[0][1] * a[1][0]}}};
    for (auto& row : r.m) {
      for (double& v : row) v /= det;
    }
    return r.allFinite() ? r : zero();
  }

  friend constexpr bool operator==(const Mat3& a, const Mat3& b) noexcept = default;
};

// `coord` rounded to a whole device pixel, halves away from zero (2.5 -> 3, -2.5 -> -3): bit for
// bit what roundToPixel(coord, 1.0) gives, usable in constant expressions. NaN and infinities pass.
constexpr double snapToDevicePixel(double coord) noexcept {
  using scaling_detail::kWholeLimit;
  if (!(coord > -kWholeLimit && coord < kWholeLimit)) return coord;
  const double whole = scaling_detail::truncate(coord);
  const double rest = coord - whole;  // exact
  if (rest >= 0.5) return whole + 1.0;
  if (rest <= -0.5) return whole - 1.0;
  return whole == 0.0 ? coord * 0.0 : whole;  // keeps the sign of a zero, as std::round does
}

// Each edge of a device rectangle snapped on its own. Neighbours that share an edge keep sharing it
// (no gap, no overlap) and a rectangle a whole number of pixels wide at whole-pixel edges keeps its
// width. A width is not preserved in general: at 1.25x a one-unit border is 1 or 2 pixels wide,
// and edges at -0.5 and 0.5 snap to -1 and 1.
constexpr Rect snapRect(Rect device) noexcept {
  return Rect{snapToDevicePixel(device.left), snapToDevicePixel(device.top), snapToDevicePixel(device.right),
              snapToDevicePixel(device.bottom)};
}

// The parts of the device that the reference area leaves uncovered, in device pixels: top and
// bottom bars across the device's width, then left and right bars between them. None of them
// overlaps another or the reference area's snapped image.
struct LetterboxBars {
  Rect rects[4]{};
  std::uint8_t count = 0;
};

// Reference units to device pixels and back, as computed by DeviceScaling::computeMapping. The
// default is the identity of the default settings. Every mode but projective is affine and
// axis-aligned: device = reference * scale + offset, per axis.
struct DeviceMapping {
  // The mode applied; an unknown value in the settings is applied, and recorded, as `none`.
  ScaleToDeviceMode mode = ScaleToDeviceMode::none;
  // Device pixels per reference unit along x and y; (0, 0) for the empty mapping. In projective
  // mode both are the local scale at the centre of the reference area, the square root of the
  // ratio of areas there (0 where that centre is not in front of the viewer).
  Vec2 scale{1.0, 1.0};
  // The device position of the reference origin, in whole pixels; (0, 0) in projective mode.
  Vec2 offset{};
  // Reference units to device pixels as a matrix, in every mode, for a renderer that wants one.
  Mat3 matrix{};
  // Device pixels to reference units; the zero matrix when not invertible.
  Mat3 inverse{};
  // False for the empty mapping and for a singular projective matrix: then every pointer misses.
  bool invertible = true;
  // The settings' sizes with every NaN, infinite, zero or negative component replaced by 0.
  Vec2 reference_size{1920.0, 1080.0};
  Vec2 device_size{1920.0, 1080.0};

  [[nodiscard]] constexpr bool projective() const noexcept { return mode == ScaleToDeviceMode::projective; }

  // Valid unless the image is not finite (a NaN or infinite input) or, in projective mode, the
  // point is on or behind the horizon. The empty mapping sends every finite point to (0, 0).
  [[nodiscard]] constexpr MappedPoint mapPoint(Vec2 reference) const noexcept {
    if (projective()) return matrix.project(reference);
    return finiteOrMissing(Vec2{toDeviceX(reference.x), toDeviceY(reference.y)});
  }

  // Affine modes: each edge mapped on its own, as computed (nothing clamped or normalised; a NaN
  // edge stays NaN), so rectangles sharing an edge in reference units share it in device pixels.
  // Projective mode: the bounding box of the four mapped corners, or the zero rectangle if any
  // corner has no image (the rectangle crosses the horizon); draw mapCorners instead.
  [[nodiscard]] constexpr Rect mapRect(Rect reference) const noexcept {
    if (!projective()) {
      return Rect{toDeviceX(reference.left), toDeviceY(reference.top), toDeviceX(reference.right),
                  toDeviceY(reference.bottom)};
    }
    const MappedCorners c = mapCorners(reference);
    return c.valid ? bounds(c.corners) : Rect{};
  }

  // mapRect with every edge snapped to a whole device pixel (see snapRect): what the painter draws.
  [[nodiscard]] constexpr Rect mapRectSnapped(Rect reference) const noexcept { return snapRect(mapRect(reference)); }

  // The four corners, in the order of RectPoints; in the affine modes they form the mapRect box.
  [[nodiscard]] constexpr MappedCorners mapCorners(Rect reference) const noexcept {
    const MappedPoint tl = mapPoint(Vec2{reference.left, reference.top});
    const MappedPoint tr = mapPoint(Vec2{reference.right, reference.top});
    const MappedPoint bl = mapPoint(Vec2{reference.left, reference.bottom});
    const MappedPoint br = mapPoint(Vec2{reference.right, reference.bottom});
    return MappedCorners{RectPoints{tl.point, tr.point, bl.point, br.point},
                         tl.valid && tr.valid && bl.valid && br.valid};
  }

  // The reference position under a device position, for the pointer. A miss (valid false) when the
  // mapping is not invertible, the result is not finite, or in projective mode the position shows
  // no point of the reference plane (beyond its horizon).
  [[nodiscard]] constexpr MappedPoint unmapPoint(Vec2 device) const noexcept {
    if (!invertible) return MappedPoint{};
    if (projective()) return inverse.project(device);
    return finiteOrMissing(Vec2{toReferenceX(device.x), toReferenceY(device.y)});
  }

  // The device area (0, 0) to device_size in reference units. With a letterbox it reaches past the
  // reference area into the bars (a background stretched over it fills them); with a crop it is the
  // part of the reference area left on the device. The zero rectangle when nothing can be seen: the
  // empty mapping or a singular projective matrix. In projective mode, the bounding box of the four
  // device corners, or kNoClip when a corner lies beyond the horizon (the visible plane is unbounded).
  [[nodiscard]] constexpr Rect visibleReferenceRect() const noexcept {
    if (!invertible) return Rect{};
    if (!projective()) {
      return Rect{toReferenceX(0.0), toReferenceY(0.0), toReferenceX(device_size.x), toReferenceY(device_size.y)};
    }
    const MappedPoint tl = inverse.project(Vec2{0.0, 0.0});
    const MappedPoint tr = inverse.project(Vec2{device_size.x, 0.0});
    const MappedPoint bl = inverse.project(Vec2{0.0, device_size.y});
    const MappedPoint br = inverse.project(device_size);
    if (!(tl.valid && tr.valid && bl.valid && br.valid)) return kNoClip;
    return bounds(RectPoints{tl.point, tr.point, bl.point, br.point});
  }

  // The letterbox (or pillarbox) bars of a fit: the device area (0, 0) to device_size less the
  // reference area's image as the painter draws it (mapRectSnapped). Nothing the painter draws
  // reaches them, so a host that clears the device to one colour shows that colour there; to show
  // the interface's background instead, fill each bar with it after clearing (or lay a background
  // out over visibleReferenceRect). No bars when the reference area covers the device (fill,
  // stretch, an exact fit); in mode `none` the device beyond the reference area's right and bottom
  // edges. The empty mapping, which shows nothing, is one bar over the whole device; projective
  // mode gives none (its image is not a rectangle: clear the device).
  [[nodiscard]] constexpr LetterboxBars letterboxBars() const noexcept {
    using scaling_detail::lesser;
    LetterboxBars bars{};
    const double w = device_size.x;
    const double h = device_size.y;
    if (projective() || !(w > 0.0 && h > 0.0)) return bars;
    const auto add = [&bars](Rect r) {
      if (r.right > r.left && r.bottom > r.top) bars.rects[bars.count++] = r;
    };
    const Rect image = mapRectSnapped(Rect{0.0, 0.0, reference_size.x, reference_size.y});
    const auto clamp = [](double v, double hi) { return v >= 0.0 ? lesser(v, hi) : 0.0; };  // NaN to 0
    const double left = clamp(image.left, w);
    const double top = clamp(image.top, h);
    const double right = clamp(image.right, w);
    const double bottom = clamp(image.bottom, h);
    if (!invertible || !(right > left && bottom > top)) {
      add(Rect{0.0, 0.0, w, h});
      return bars;
    }
    add(Rect{0.0, 0.0, w, top});
    add(Rect{0.0, bottom, w, h});
    add(Rect{0.0, top, left, bottom});
    add(Rect{right, top, w, bottom});
    return bars;
  }

  // The size in device pixels to lay text out and rasterise it at: the vertical scale applied, so
  // a stretched mode stretches lines, not glyphs. 0 for the empty mapping.
  [[nodiscard]] constexpr double deviceFontSize(double reference_font_size) const noexcept {
    return reference_font_size * scale.y;
  }
  // A horizontal length measured in device pixels (a text advance at deviceFontSize), in
  // reference units; 0 when the horizontal scale is 0.
  [[nodiscard]] constexpr double referenceWidth(double device_width) const noexcept {
    return scale.x > 0.0 ? device_width / scale.x : 0.0;
  }
  // A vertical length measured in device pixels (a line height), in reference units.
  [[nodiscard]] constexpr double referenceHeight(double device_height) const noexcept {
    return scale.y > 0.0 ? device_height / scale.y : 0.0;
  }

  friend constexpr bool operator==(const DeviceMapping& a, const DeviceMapping& b) noexcept = default;

 private:
  // Two statements, so that contraction within an expression (clang's default) cannot fuse them
  // into a multiply-add: an edge maps to the same value wherever it is mapped, and shared edges
  // stay shared.
  [[nodiscard]] constexpr double toDeviceX(double x) const noexcept {
    const double scaled = x * scale.x;
    return scaled + offset.x;
  }
  [[nodiscard]] constexpr double toDeviceY(double y) const noexcept {
    const double scaled = y * scale.y;
    return scaled + offset.y;
  }
  [[nodiscard]] constexpr double toReferenceX(double x) const noexcept { return (x - offset.x) / scale.x; }
  [[nodiscard]] constexpr double toReferenceY(double y) const noexcept { return (y - offset.y) / scale.y; }

  static constexpr MappedPoint finiteOrMissing(Vec2 p) noexcept {
    if (!scaling_detail::isFinite(p.x) || !scaling_detail::isFinite(p.y)) return MappedPoint{};
    return MappedPoint{p, true};
  }
  static constexpr Rect bounds(const RectPoints& c) noexcept {
    using scaling_detail::greater;
    using scaling_detail::lesser;
    return Rect{lesser(lesser(c.top_left.x, c.top_right.x), lesser(c.bottom_left.x, c.bottom_right.x)),
                lesser(lesser(c.top_left.y, c.top_right.y), lesser(c.bottom_left.y, c.bottom_right.y)),
                greater(greater(c.top_left.x, c.top_right.x), greater(c.bottom_left.x, c.bottom_right.x)),
                greater(greater(c.top_left.y, c.top_right.y), greater(c.bottom_left.y, c.bottom_right.y))};
  }
};

// The host's settings. Any field may change between two computations; the next computeMapping
// sees the change. The default maps 1920 x 1080 reference units one to one onto 1920 x 1080 pixels.
struct DeviceScaling {
  // The design resolution, in reference units.
  Vec2 reference_size{1920.0, 1080.0};
  // The drawable area in device pixels (the framebuffer, not the window's size in points).
  Vec2 device_size{1920.0, 1080.0};
  // Device pixels per logical pixel of the display (2 on a typical high-density screen). Read by
  // `none` only; NaN, infinite, zero or negative acts as 1.
  double pixel_density = 1.0;
  ScaleToDeviceMode mode = ScaleToDeviceMode::none;
  // Reference units to device pixels, for `projective` only (it includes any fitting the host
  // wants). A matrix with a NaN or infinite entry maps nothing: the zero matrix is used instead.
  Mat3 projection{};

  // The mapping for the current settings, by mode:
  // - none: scale = pixel_density on both axes, offset 0; the reference origin is the device's
  //   top-left corner and the device size plays no part (beyond the visible area).
  // - uniform_scale_to_fit: one scale, the smaller of device / reference on the two axes; the
  //   whole reference area is visible, centred, with bars on the other axis.
  // - uniform_scale_to_fill: one scale, the larger ratio; the device is covered, the reference
  //   area centred and cropped on the other axis.
  // - uniform_scale_to_fit_width / _height: one scale from that axis, which is placed at offset 0;
  //   the other axis is centred, with bars or a crop as its ratio gives.
  // - stretch_to_fit: each axis its own ratio, offset 0; the reference area fills the device.
  // - projective: `projection` as given, inverted exactly for the pointer.
  // A centring offset is rounded toward zero to a whole pixel: with an odd leftover the right or
  // bottom bar (or crop) is the one pixel wider, a fit stays inside the device and a fill covers it.
  // Degenerate settings: a size component that is NaN, infinite, zero or negative counts as 0, and
  // a ratio with a 0, or whose value or reciprocal is not finite, is 0. An affine mode that ends
  // with a scale of 0 on either axis, or an offset or inverse that is not finite, gives the empty
  // mapping: scale (0, 0), offset (0, 0), every point to device (0, 0), nothing visible, every
  // pointer a miss, font sizes 0. Constant-evaluable in every mode but projective.
  [[nodiscard]] constexpr DeviceMapping computeMapping() const noexcept {
    using namespace scaling_detail;
    DeviceMapping out{};
    out.reference_size = Vec2{sizeExtent(reference_size.x), sizeExtent(reference_size.y)};
    out.device_size = Vec2{sizeExtent(device_size.x), sizeExtent(device_size.y)};
    if (mode == ScaleToDeviceMode::projective) return projectiveMapping(out);

    const double rx = ratio(out.device_size.x, out.reference_size.x);
    const double ry = ratio(out.device_size.y, out.reference_size.y);
    Vec2 s{};
    bool centre_x = false;
    bool centre_y = false;
    switch (mode) {
      case ScaleToDeviceMode::uniform_scale_to_fit:
        s = rx <= ry ? Vec2{rx, rx} : Vec2{ry, ry};
        centre_x = !(rx <= ry);
        centre_y = rx <= ry;
        break;
      case ScaleToDeviceMode::uniform_scale_to_fill:
        s = rx >= ry ? Vec2{rx, rx} : Vec2{ry, ry};
        centre_x = !(rx >= ry);
        centre_y = rx >= ry;
        break;
      case ScaleToDeviceMode::uniform_scale_to_fit_width:
        s = Vec2{rx, rx};
        centre_y = true;
        break;
      case ScaleToDeviceMode::uniform_scale_to_fit_height:
        s = Vec2{ry, ry};
        centre_x = true;
        break;
      case ScaleToDeviceMode::stretch_to_fit: s = Vec2{rx, ry}; break;
      default: {
        const double d = usableScale(pixel_density) > 0.0 ? pixel_density : 1.0;
        out.mode = ScaleToDeviceMode::none;
        return affineMapping(out, Vec2{d, d}, Vec2{});
      }
    }
    out.mode = mode;
    if (!(s.x > 0.0 && s.y > 0.0)) return emptyMapping(out);
    const Vec2 o{centre_x ? centredOffset(out.device_size.x, out.reference_size.x * s.x) : 0.0,
                 centre_y ? centredOffset(out.device_size.y, out.reference_size.y * s.y) : 0.0};
    if (!isFinite(o.x) || !isFinite(o.y)) return emptyMapping(out);
    return affineMapping(out, s, o);
  }

  friend constexpr bool operator==(const DeviceScaling& a, const DeviceScaling& b) noexcept = default;

 private:
  static constexpr DeviceMapping affineMapping(DeviceMapping out, Vec2 s, Vec2 o) noexcept {
    out.scale = s;
    out.offset = o;
    out.matrix = Mat3::affine(s, o);
    out.inverse = Mat3::affine(Vec2{1.0 / s.x, 1.0 / s.y}, Vec2{-o.x / s.x, -o.y / s.y});
    out.invertible = true;
    return out.inverse.allFinite() ? out : emptyMapping(out);
  }

  static constexpr DeviceMapping emptyMapping(DeviceMapping out) noexcept {
    out.scale = Vec2{};
    out.offset = Vec2{};
    out.matrix = Mat3::affine(Vec2{}, Vec2{});
    out.inverse = Mat3::zero();
    out.invertible = false;
    return out;
  }

  DeviceMapping projectiveMapping(DeviceMapping out) const noexcept {
    out.mode = ScaleToDeviceMode::projective;
    out.offset = Vec2{};
    out.matrix = projection.allFinite() ? projection : Mat3::zero();
    out.inverse = out.matrix.inverse();
    out.invertible = !(out.inverse == Mat3::zero());
    // The Jacobian of a projective map has determinant det(M) / w^3, so the local ratio of areas
    // at the centre of the reference area is that, and its square root a length scale.
    const Mat3& m = out.matrix;
    const Vec2 c{out.reference_size.x / 2.0, out.reference_size.y / 2.0};
    const double w = m.m[2][0] * c.x + m.m[2][1] * c.y + m.m[2][2];
    double local = 0.0;
    if (w > 0.0) local = scaling_detail::usableScale(std::sqrt(std::fabs(m.determinant()) / (w * w * w)));
    out.scale = Vec2{local, local};
    return out;
  }
};

}  // namespace tarn_ui
