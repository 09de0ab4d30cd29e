#include <tarn_ui_draw.hpp>
#include <tarn_ui_scaling.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <type_traits>
#include <vector>

#include "global_new_counter.hpp"

namespace tarn_ui {
// Readable failure messages for the geometry values.
void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
void PrintTo(const MappedPoint& p, std::ostream* os) {
  *os << (p.valid ? "valid " : "missing ") << "(" << p.point.x << ", " << p.point.y << ")";
}
}  // namespace tarn_ui

namespace {

using tarn_ui::DeviceMapping;
using tarn_ui::DeviceScaling;
using tarn_ui::MappedCorners;
using tarn_ui::MappedPoint;
using tarn_ui::Mat3;
using tarn_ui::Rect;
using tarn_ui::ScaleToDeviceMode;
using tarn_ui::snapRect;
using tarn_ui::snapToDevicePixel;
using tarn_ui::Vec2;
using Mode = ScaleToDeviceMode;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Vec2 kReference{1920.0, 1080.0};
constexpr Rect kReferenceRect{0.0, 0.0, 1920.0, 1080.0};

constexpr DeviceScaling settings(Mode mode, Vec2 device, double density = 1.0) {
  DeviceScaling s{};
  s.reference_size = kReference;
  s.device_size = device;
  s.pixel_density = density;
  s.mode = mode;
  return s;
}

constexpr DeviceScaling projectiveSettings(const Mat3& m, Vec2 device) {
  DeviceScaling s = settings(Mode::projective, device);
  s.projection = m;
  return s;
}

// ---- Constant evaluation: the affine modes and snapping are usable in constant expressions. ----

static_assert(DeviceScaling{}.computeMapping() == DeviceMapping{}, "the default mapping is the default settings'");
static_assert(settings(Mode::uniform_scale_to_fit, {1280.0, 720.0}).computeMapping().scale ==
              Vec2{1280.0 / 1920.0, 1280.0 / 1920.0});
static_assert(settings(Mode::uniform_scale_to_fit, {1024.0, 768.0}).computeMapping().offset == Vec2{0.0, 96.0});
static_assert(settings(Mode::none, {100.0, 100.0}, 1.25).computeMapping().mapRectSnapped(Rect{-3.0, 1.0, -2.0, 2.0}) ==
              Rect{-4.0, 1.0, -3.0, 3.0});
static_assert(snapToDevicePixel(2.5) == 3.0 && snapToDevicePixel(-2.5) == -3.0 && snapToDevicePixel(0.5) == 1.0);
static_assert(snapToDevicePixel(-0.5) == -1.0 && snapToDevicePixel(1.4999999999999998) == 1.0);
static_assert(Mat3::multiply(Mat3::affine({2.0, 4.0}, {1.0, 1.0}), Mat3::affine({2.0, 4.0}, {1.0, 1.0}).inverse()) ==
              Mat3::identity());
static_assert(Mat3{{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.0, 0.0, 1.0}}}.inverse() == Mat3::zero());

// The stage is a plain value a host or screen copies freely; a resize is a field write.
static_assert(std::is_trivially_copyable_v<DeviceScaling> && std::is_trivially_copyable_v<DeviceMapping>);
static_assert(std::is_trivially_copyable_v<Mat3> && std::is_trivially_copyable_v<MappedPoint>);

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}
bool finite(const Mat3& m) {
  for (const auto& row : m.m) {
    for (const double v : row) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

void expectNear(Vec2 actual, Vec2 expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Every number the mapping gives out is finite, whatever the settings.
void expectFiniteEverywhere(const DeviceMapping& m) {
  EXPECT_TRUE(finite(m.scale)) << m.scale.x << ", " << m.scale.y;
  EXPECT_TRUE(finite(m.offset));
  EXPECT_TRUE(finite(m.matrix));
  EXPECT_TRUE(finite(m.inverse));
  EXPECT_TRUE(finite(m.reference_size) && finite(m.device_size));
  EXPECT_TRUE(std::isfinite(m.deviceFontSize(16.0)));
  EXPECT_TRUE(std::isfinite(m.referenceWidth(100.0)) && std::isfinite(m.referenceHeight(100.0)));
  const Rect visible = m.visibleReferenceRect();
  EXPECT_TRUE(finite(visible));
  for (const Vec2 p : {Vec2{0.0, 0.0}, Vec2{0.5, 0.5}, Vec2{960.0, 540.0}, Vec2{-100.0, 3000.0}}) {
    const MappedPoint d = m.mapPoint(p);
    EXPECT_TRUE(finite(d.point));
    if (!d.valid) {
      EXPECT_EQ(d.point, Vec2{});
    }
    const MappedPoint r = m.unmapPoint(p);
    EXPECT_TRUE(finite(r.point));
    if (!r.valid) {
      EXPECT_EQ(r.point, Vec2{});
    }
  }
}

// ---- The affine modes ----

struct ModeCase {
  const char* name;
  Mode mode;
  Vec2 device;
  Vec2 scale;
  Vec2 offset;
};

// Reference 1920 x 1080 on each device. Centring offsets are whole pixels, rounded toward zero.
constexpr double k23 = 2.0 / 3.0;  // 1280 x 720
constexpr double k43 = 4.0 / 3.0;  // 2560 x 1440, and 2560 wide
constexpr double k815 = 1024.0 / 1920.0;
constexpr double k3245 = 768.0 / 1080.0;
constexpr double k916 = 1080.0 / 1920.0;
constexpr double k169 = 1920.0 / 1080.0;
constexpr double kTinyX = 1.0 / 1920.0;
constexpr double kTinyY = 1.0 / 1080.0;

const ModeCase kModeCases[] = {
    // none: one reference unit is pixel_density device pixels (1 here), whatever the device.
    {"None1080p", Mode::none, {1920, 1080}, {1, 1}, {0, 0}},
    {"None720p", Mode::none, {1280, 720}, {1, 1}, {0, 0}},
    {"None1440p", Mode::none, {2560, 1440}, {1, 1}, {0, 0}},
    {"None4by3", Mode::none, {1024, 768}, {1, 1}, {0, 0}},
    {"None21by9", Mode::none, {2560, 1080}, {1, 1}, {0, 0}},
    {"NonePortrait", Mode::none, {1080, 1920}, {1, 1}, {0, 0}},
    {"NoneOnePixel", Mode::none, {1, 1}, {1, 1}, {0, 0}},
    {"NoneNoPixels", Mode::none, {0, 0}, {1, 1}, {0, 0}},
    // fit: the smaller ratio; the other axis letterboxed.
    {"Fit1080p", Mode::uniform_scale_to_fit, {1920, 1080}, {1, 1}, {0, 0}},
    {"Fit720p", Mode::uniform_scale_to_fit, {1280, 720}, {k23, k23}, {0, 0}},
    {"Fit1440p", Mode::uniform_scale_to_fit, {2560, 1440}, {k43, k43}, {0, 0}},
    {"Fit4by3BarsTopAndBottom", Mode::uniform_scale_to_fit, {1024, 768}, {k815, k815}, {0, 96}},
    {"Fit21by9BarsLeftAndRight", Mode::uniform_scale_to_fit, {2560, 1080}, {1, 1}, {320, 0}},
    // 1080 * 9/16 = 607.5 high, leftover 1312.5: 656 above, 656.5 below.
    {"FitPortraitOddHalfPixelBelow", Mode::uniform_scale_to_fit, {1080, 1920}, {k916, k916}, {0, 656}},
    {"FitOnePixel", Mode::uniform_scale_to_fit, {1, 1}, {kTinyX, kTinyX}, {0, 0}},
    {"FitNoPixelsIsEmpty", Mode::uniform_scale_to_fit, {0, 0}, {0, 0}, {0, 0}},
    // fill: the larger ratio; the other axis cropped.
    {"Fill1080p", Mode::uniform_scale_to_fill, {1920, 1080}, {1, 1}, {0, 0}},
    {"Fill720p", Mode::uniform_scale_to_fill, {1280, 720}, {k23, k23}, {0, 0}},
    {"Fill1440p", Mode::uniform_scale_to_fill, {2560, 1440}, {k43, k43}, {0, 0}},
    // 1920 * 32/45 = 1365.33 wide: crop 170.67 a side, 170 on the left.
    {"Fill4by3CropLeftAndRight", Mode::uniform_scale_to_fill, {1024, 768}, {k3245, k3245}, {-170, 0}},
    {"Fill21by9CropTopAndBottom", Mode::uniform_scale_to_fill, {2560, 1080}, {k43, k43}, {0, -180}},
    {"FillPortrait", Mode::uniform_scale_to_fill, {1080, 1920}, {k169, k169}, {-1166, 0}},
    // A crop under one pixel stays on the right, or the pixel would be left uncovered.
    {"FillOnePixel", Mode::uniform_scale_to_fill, {1, 1}, {kTinyY, kTinyY}, {0, 0}},
    {"FillNoPixelsIsEmpty", Mode::uniform_scale_to_fill, {0, 0}, {0, 0}, {0, 0}},
    // fit width: x from its ratio at 0; y centred, with bars or a crop.
    {"Width1080p", Mode::uniform_scale_to_fit_width, {1920, 1080}, {1, 1}, {0, 0}},
    {"Width720p", Mode::uniform_scale_to_fit_width, {1280, 720}, {k23, k23}, {0, 0}},
    {"Width1440p", Mode::uniform_scale_to_fit_width, {2560, 1440}, {k43, k43}, {0, 0}},
    {"Width4by3Bars", Mode::uniform_scale_to_fit_width, {1024, 768}, {k815, k815}, {0, 96}},
    {"Width21by9Crop", Mode::uniform_scale_to_fit_width, {2560, 1080}, {k43, k43}, {0, -180}},
    {"WidthPortraitBars", Mode::uniform_scale_to_fit_width, {1080, 1920}, {k916, k916}, {0, 656}},
    {"WidthOnePixel", Mode::uniform_scale_to_fit_width, {1, 1}, {kTinyX, kTinyX}, {0, 0}},
    {"WidthNoPixelsIsEmpty", Mode::uniform_scale_to_fit_width, {0, 0}, {0, 0}, {0, 0}},
    // fit height: y from its ratio at 0; x centred.
    {"Height1080p", Mode::uniform_scale_to_fit_height, {1920, 1080}, {1, 1}, {0, 0}},
    {"Height720p", Mode::uniform_scale_to_fit_height, {1280, 720}, {k23, k23}, {0, 0}},
    {"Height1440p", Mode::uniform_scale_to_fit_height, {2560, 1440}, {k43, k43}, {0, 0}},
    {"Height4by3Crop", Mode::uniform_scale_to_fit_height, {1024, 768}, {k3245, k3245}, {-170, 0}},
    {"Height21by9Bars", Mode::uniform_scale_to_fit_height, {2560, 1080}, {1, 1}, {320, 0}},
    {"HeightPortraitCrop", Mode::uniform_scale_to_fit_height, {1080, 1920}, {k169, k169}, {-1166, 0}},
    {"HeightOnePixel", Mode::uniform_scale_to_fit_height, {1, 1}, {kTinyY, kTinyY}, {0, 0}},
    {"HeightNoPixelsIsEmpty", Mode::uniform_scale_to_fit_height, {0, 0}, {0, 0}, {0, 0}},
    // stretch: each axis its own ratio, no offset.
    {"Stretch1080p", Mode::stretch_to_fit, {1920, 1080}, {1, 1}, {0, 0}},
    {"Stretch720p", Mode::stretch_to_fit, {1280, 720}, {k23, k23}, {0, 0}},
    {"Stretch1440p", Mode::stretch_to_fit, {2560, 1440}, {k43, k43}, {0, 0}},
    {"Stretch4by3", Mode::stretch_to_fit, {1024, 768}, {k815, k3245}, {0, 0}},
    {"Stretch21by9", Mode::stretch_to_fit, {2560, 1080}, {k43, 1}, {0, 0}},
    {"StretchPortrait", Mode::stretch_to_fit, {1080, 1920}, {k916, k169}, {0, 0}},
    {"StretchOnePixel", Mode::stretch_to_fit, {1, 1}, {kTinyX, kTinyY}, {0, 0}},
    {"StretchNoPixelsIsEmpty", Mode::stretch_to_fit, {0, 0}, {0, 0}, {0, 0}},
};

TEST(DeviceScaling, ModesAcrossDevices) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = settings(c.mode, c.device).computeMapping();
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_NEAR(m.scale.x, c.scale.x, 1e-15);
    EXPECT_NEAR(m.scale.y, c.scale.y, 1e-15);
    EXPECT_EQ(m.offset, c.offset);
    expectFiniteEverywhere(m);
    const MappedPoint origin = m.mapPoint(Vec2{});
    EXPECT_TRUE(origin.valid);
    EXPECT_EQ(origin.point, c.offset) << "the offset is where the reference origin lands";

    if (c.scale.x == 0.0) {
      EXPECT_FALSE(m.invertible);
      EXPECT_EQ(m.unmapPoint(Vec2{0.0, 0.0}), MappedPoint{}) << "an empty mapping has no pointer";
      EXPECT_EQ(m.visibleReferenceRect(), Rect{});
      EXPECT_EQ(m.mapRect(kReferenceRect), Rect{});
      continue;
    }
    ASSERT_TRUE(m.invertible);
    // A pointer position survives device -> reference -> device, the matrices agree with the
    // mapping and with each other.
    const Vec2 pointers[] = {{0.0, 0.0},
                             {c.device.x / 2.0, c.device.y / 2.0},
                             {c.device.x - 0.5, c.device.y - 0.5},
                             {c.device.x * 0.3 + 0.25, c.device.y * 0.7 + 0.125}};
    for (const Vec2 p : pointers) {
      const MappedPoint r = m.unmapPoint(p);
      ASSERT_TRUE(r.valid);
      const MappedPoint back = m.mapPoint(r.point);
      ASSERT_TRUE(back.valid);
      expectNear(back.point, p, 1e-9);
      expectNear(Mat3::multiply(m.matrix, m.inverse).project(p).point, p, 1e-9);
      expectNear(m.inverse.project(p).point, r.point, 1e-9);
    }

    // Placement of the reference area on the device, by mode.
    const Rect content = m.mapRect(kReferenceRect);
    const Rect device{0.0, 0.0, c.device.x, c.device.y};
    constexpr double eps = 1e-9;
    const auto inside = [&](double lo, double hi, double dlo, double dhi) {
      return lo >= dlo - eps && hi <= dhi + eps;
    };
    const auto covers = [&](double lo, double hi, double dlo, double dhi) {
      return lo <= dlo + eps && hi >= dhi - eps;
    };
    // Centred: the content's middle is within a pixel of the device's (the offset is whole).
    const auto centred = [&](double lo, double hi, double dhi) { return std::fabs(lo - (dhi - hi)) < 2.0; };
    switch (c.mode) {
      case Mode::uniform_scale_to_fit:
        EXPECT_TRUE(inside(content.left, content.right, 0.0, device.right)) << "fit shows the whole width";
        EXPECT_TRUE(inside(content.top, content.bottom, 0.0, device.bottom)) << "fit shows the whole height";
        EXPECT_TRUE(centred(content.left, content.right, device.right) &&
                    centred(content.top, content.bottom, device.bottom));
        break;
      case Mode::uniform_scale_to_fill:
        EXPECT_TRUE(covers(content.left, content.right, 0.0, device.right)) << "fill leaves no column bare";
        EXPECT_TRUE(covers(content.top, content.bottom, 0.0, device.bottom)) << "fill leaves no row bare";
        EXPECT_TRUE(centred(content.left, content.right, device.right) &&
                    centred(content.top, content.bottom, device.bottom));
        break;
      case Mode::uniform_scale_to_fit_width:
        EXPECT_NEAR(content.left, 0.0, eps);
        EXPECT_NEAR(content.right, device.right, eps);
        EXPECT_TRUE(centred(content.top, content.bottom, device.bottom));
        break;
      case Mode::uniform_scale_to_fit_height:
        EXPECT_NEAR(content.top, 0.0, eps);
        EXPECT_NEAR(content.bottom, device.bottom, eps);
        EXPECT_TRUE(centred(content.left, content.right, device.right));
        break;
      case Mode::stretch_to_fit:
        EXPECT_NEAR(content.right, device.right, eps);
        EXPECT_NEAR(content.bottom, device.bottom, eps);
        break;
      default: break;
    }
    // The visible area is the device brought back: mapping it forward gives the device.
    const Rect visible = m.visibleReferenceRect();
    const Rect visible_on_device = m.mapRect(visible);
    EXPECT_NEAR(visible_on_device.left, 0.0, eps);
    EXPECT_NEAR(visible_on_device.top, 0.0, eps);
    EXPECT_NEAR(visible_on_device.right, device.right, eps);
    EXPECT_NEAR(visible_on_device.bottom, device.bottom, eps);
  }
}

TEST(DeviceScaling, NoneUsesDisplayDensity) {
  struct Case {
    const char* name;
    double density;
    Vec2 device;
    double scale;
    Rect visible;
  };
  const Case cases[] = {
      {"OneToOne", 1.0, {1920, 1080}, 1.0, {0, 0, 1920, 1080}},
      {"HighDensityShowsLessReference", 2.0, {1920, 1080}, 2.0, {0, 0, 960, 540}},
      {"FractionalDensity", 1.25, {1600, 900}, 1.25, {0, 0, 1280, 720}},
      {"LowDensity", 0.5, {960, 540}, 0.5, {0, 0, 1920, 1080}},
      {"NaNActsAsOne", kNaN, {800, 600}, 1.0, {0, 0, 800, 600}},
      {"InfinityActsAsOne", kInf, {800, 600}, 1.0, {0, 0, 800, 600}},
      {"ZeroActsAsOne", 0.0, {800, 600}, 1.0, {0, 0, 800, 600}},
      {"NegativeActsAsOne", -2.0, {800, 600}, 1.0, {0, 0, 800, 600}},
      // 1 / 1e-320 overflows: a density whose inverse is not finite is not usable.
      {"SubnormalActsAsOne", 1e-320, {800, 600}, 1.0, {0, 0, 800, 600}},
      {"NoDeviceStillMapsThePointer", 2.0, {0, 0}, 2.0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = settings(Mode::none, c.device, c.density).computeMapping();
    EXPECT_EQ(m.scale, (Vec2{c.scale, c.scale}));
    EXPECT_EQ(m.offset, Vec2{});
    EXPECT_EQ(m.visibleReferenceRect(), c.visible);
    EXPECT_EQ(m.unmapPoint(Vec2{10.0, 20.0}), (MappedPoint{{10.0 / c.scale, 20.0 / c.scale}, true}));
    expectFiniteEverywhere(m);
  }
}

TEST(DeviceScaling, DegenerateSettingsGiveFiniteMapping) {
  struct Case {
    const char* name;
    Mode mode;
    Vec2 reference;
    Vec2 device;
    Vec2 scale;
    Vec2 offset;
  };
  const Case cases[] = {
      {"NoReferenceIsEmpty", Mode::uniform_scale_to_fit, {0, 0}, {1920, 1080}, {0, 0}, {0, 0}},
      {"NaNReferenceIsEmpty", Mode::stretch_to_fit, {kNaN, kNaN}, {1920, 1080}, {0, 0}, {0, 0}},
      {"NegativeReferenceIsEmpty", Mode::uniform_scale_to_fit_width, {-1920, 1080}, {1920, 1080}, {0, 0}, {0, 0}},
      {"InfiniteDeviceIsEmpty", Mode::uniform_scale_to_fit, {1920, 1080}, {kInf, kInf}, {0, 0}, {0, 0}},
      {"NaNDeviceWidthIsEmpty", Mode::stretch_to_fit, {1920, 1080}, {kNaN, 1080}, {0, 0}, {0, 0}},
      {"NegativeDeviceIsEmpty", Mode::uniform_scale_to_fit_height, {1920, 1080}, {1920, -1080}, {0, 0}, {0, 0}},
      // Fill takes the larger ratio, so a device with no height is still covered along x.
      {"FillWithNoDeviceHeight", Mode::uniform_scale_to_fill, {1920, 1080}, {1920, 0}, {1, 1}, {0, -540}},
      {"FitWithNoDeviceHeightIsEmpty", Mode::uniform_scale_to_fit, {1920, 1080}, {1920, 0}, {0, 0}, {0, 0}},
      {"RatioOverflowIsEmpty", Mode::stretch_to_fit, {1e-300, 1e-300}, {1e300, 1e300}, {0, 0}, {0, 0}},
      {"RatioUnderflowIsEmpty", Mode::uniform_scale_to_fit, {1e300, 1e300}, {1e-300, 1e-300}, {0, 0}, {0, 0}},
      // A scale of 1e-20 with a bar of 5e299 pixels: the inverse's offset would overflow.
      {"InverseOverflowIsEmpty", Mode::uniform_scale_to_fit, {1e10, 1.0}, {1e-10, 1e300}, {0, 0}, {0, 0}},
      // A stored byte that names no mode maps as none.
      {"UnknownModeActsAsNone", static_cast<Mode>(200), {1920, 1080}, {1280, 720}, {1, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceScaling s = settings(c.mode, c.device);
    s.reference_size = c.reference;
    const DeviceMapping m = s.computeMapping();
    EXPECT_EQ(m.scale, c.scale);
    EXPECT_EQ(m.offset, c.offset);
    EXPECT_EQ(m.invertible, c.scale.x != 0.0);
    expectFiniteEverywhere(m);
  }
  EXPECT_EQ(settings(static_cast<Mode>(200), {1, 1}).computeMapping().mode, Mode::none);
}

// Centring offsets are whole pixels computed from a scale with rounding error; an offset that is
// whole in exact arithmetic must not lose a pixel to that error.
TEST(DeviceScaling, CentringOffsetSurvivesRoundingError) {
  struct Case {
    const char* name;
    Mode mode;
    Vec2 reference;
    Vec2 device;
    Vec2 offset;
  };
  const Case cases[] = {
      // 2570 * 473 / 2827 = 430 exactly: a crop of 46, 23 a side; computed as -22.99999999999997.
      {"FitHeightCrop", Mode::uniform_scale_to_fit_height, {2570, 2827}, {384, 473}, {-23, 0}},
      {"FillCrop", Mode::uniform_scale_to_fill, {2570, 2827}, {384, 473}, {-23, 0}},
      // 666 * 2340 / 555 = 2808: a crop of 1362, 681 a side; computed as -680.9999999999998.
      {"FitWidthCrop", Mode::uniform_scale_to_fit_width, {555, 666}, {2340, 1446}, {0, -681}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceScaling s = settings(c.mode, c.device);
    s.reference_size = c.reference;
    EXPECT_EQ(s.computeMapping().offset, c.offset);
  }
}

TEST(DeviceMapping, NonFinitePositionsMiss) {
  const DeviceMapping m = settings(Mode::uniform_scale_to_fit, {2560, 1440}).computeMapping();
  for (const Vec2 p : {Vec2{kNaN, 0.0}, Vec2{0.0, kInf}, Vec2{-kInf, -kInf}}) {
    EXPECT_EQ(m.mapPoint(p), MappedPoint{});
    EXPECT_EQ(m.unmapPoint(p), MappedPoint{});
  }
  // A rectangle keeps a NaN edge in its own place, as the layout does.
  const Rect r = m.mapRect(Rect{kNaN, 0.0, 3.0, 3.0});
  EXPECT_TRUE(std::isnan(r.left));
  EXPECT_DOUBLE_EQ(r.right, 4.0);
}

// Changing the device or the density between frames is a field write; the next computation sees it.
TEST(DeviceScaling, ValueUpdateTakesEffectOnNextComputation) {
  DeviceScaling s = settings(Mode::uniform_scale_to_fit, {1920, 1080});
  const DeviceMapping before = s.computeMapping();
  const std::size_t news = tarn_ui_test::global_new_calls;
  Rect sink{};
  const Vec2 sizes[] = {{1280, 720}, {0, 0}, {2560, 1080}, {1, 1}, {3840, 2160}};
  for (const Vec2 size : sizes) {
    s.device_size = size;
    const DeviceMapping m = s.computeMapping();
    sink = m.mapRectSnapped(Rect{10, 10, 20, 20});
    EXPECT_EQ(m.device_size, size);
  }
  EXPECT_EQ(tarn_ui_test::global_new_calls, news) << "a resize allocated";
  EXPECT_EQ(sink, (Rect{20, 20, 40, 40})) << "the last size, 3840 x 2160, is 2x";
  EXPECT_EQ(before.scale, (Vec2{1, 1})) << "an earlier mapping is a value, untouched by the update";
  s.mode = Mode::none;
  s.pixel_density = 2.0;
  EXPECT_EQ(s.computeMapping().scale, (Vec2{2, 2}));
}

// ---- Projective ----

// A mild perspective tilt on top of fitting 1920 x 1080 to 2560 x 1440; w grows to the right and
// downward, so content shrinks there, and w reaches 0 along the line 0.0002 x + 0.0001 y = -1.
const Mat3 kTilt{{{1.0, 0.05, 0.0}, {0.02, 1.0, 0.0}, {0.0002, 0.0001, 1.0}}};
const Mat3 kFit1440 = Mat3::affine({4.0 / 3.0, 4.0 / 3.0}, {0.0, 0.0});
constexpr Vec2 kDevice1440{2560.0, 1440.0};

TEST(DeviceMappingProjective, PerspectiveRoundTrips) {
  const Mat3 m = Mat3::multiply(kTilt, kFit1440);
  const DeviceMapping map = projectiveSettings(m, kDevice1440).computeMapping();
  ASSERT_TRUE(map.invertible);
  EXPECT_EQ(map.matrix, m);
  expectFiniteEverywhere(map);

  // (960, 540) -> fit (1280, 720) -> (1280 + 36, 25.6 + 720) / (1 + 0.256 + 0.072).
  const MappedPoint centre = map.mapPoint(Vec2{960.0, 540.0});
  ASSERT_TRUE(centre.valid);
  expectNear(centre.point, Vec2{1316.0 / 1.328, 745.6 / 1.328}, 1e-9);

  for (double x = 0.0; x <= 2560.0; x += 320.0) {
    for (double y = 0.0; y <= 1440.0; y += 180.0) {
      SCOPED_TRACE(testing::Message() << "device " << x << ", " << y);
      const MappedPoint r = map.unmapPoint(Vec2{x, y});
      ASSERT_TRUE(r.valid);
      const MappedPoint d = map.mapPoint(r.point);
      ASSERT_TRUE(d.valid);
      expectNear(d.point, Vec2{x, y}, 1e-9);
    }
  }
  // A rectangle's corners follow the tilt: the right edge is shorter than the left.
  const MappedCorners q = map.mapCorners(kReferenceRect);
  ASSERT_TRUE(q.valid);
  EXPECT_LT(q.corners.bottom_right.y - q.corners.top_right.y, q.corners.bottom_left.y - q.corners.top_left.y);
  const Rect box = map.mapRect(kReferenceRect);
  EXPECT_EQ(box.left, q.corners.top_left.x);
  EXPECT_EQ(box.bottom, std::fmax(q.corners.bottom_left.y, q.corners.bottom_right.y));
}

// The projective path given the matrix of an affine mode agrees with that mode.
TEST(DeviceMappingProjective, AffineMatrixMatchesAffineMode) {
  const DeviceMapping fit = settings(Mode::uniform_scale_to_fit, {1024, 768}).computeMapping();
  const DeviceMapping proj = projectiveSettings(fit.matrix, {1024, 768}).computeMapping();
  EXPECT_NEAR(proj.scale.x, fit.scale.x, 1e-15);
  EXPECT_EQ(proj.inverse, fit.inverse);
  const Rect visible = proj.visibleReferenceRect();
  const Rect expected = fit.visibleReferenceRect();
  EXPECT_NEAR(visible.left, expected.left, 1e-9);
  EXPECT_NEAR(visible.top, expected.top, 1e-9);
  EXPECT_NEAR(visible.right, expected.right, 1e-9);
  EXPECT_NEAR(visible.bottom, expected.bottom, 1e-9);
  for (const Vec2 p : {Vec2{0, 0}, Vec2{1920, 1080}, Vec2{-17.5, 333.25}}) {
    expectNear(proj.mapPoint(p).point, fit.mapPoint(p).point, 1e-9);
    expectNear(proj.unmapPoint(p).point, fit.unmapPoint(p).point, 1e-9);
  }
}

TEST(DeviceMappingProjective, LocalScaleAtReferenceCentre) {
  struct Case {
    const char* name;
    Mat3 matrix;
    double scale;
  };
  // A quarter turn scaled by 2: the local scale ignores the turn.
  const Mat3 turn2{{{0.0, -2.0, 100.0}, {2.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}};
  // The same mapping with w carried as 4: a scaled matrix is the same projective mapping.
  const Mat3 turn2_w4{{{0.0, -8.0, 400.0}, {8.0, 0.0, 0.0}, {0.0, 0.0, 4.0}}};
  // Uneven axes: the geometric mean.
  const Mat3 uneven = Mat3::affine({4.0, 1.0}, {0.0, 0.0});
  // Behind the viewer at the centre: no scale.
  const Mat3 behind{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}}};
  const Case cases[] = {
      {"Identity", Mat3::identity(), 1.0},       {"QuarterTurnScaledByTwo", turn2, 2.0},
      {"ScaledMatrixSameScale", turn2_w4, 2.0},  {"UnevenAxesGeometricMean", uneven, 2.0},
      {"CentreBehindViewerIsZero", behind, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = projectiveSettings(c.matrix, kDevice1440).computeMapping();
    EXPECT_NEAR(m.scale.x, c.scale, 1e-12);
    EXPECT_EQ(m.scale.x, m.scale.y);
    EXPECT_NEAR(m.deviceFontSize(10.0), 10.0 * c.scale, 1e-11);
  }

  // Under perspective: the area of a small square at the centre, measured.
  const DeviceMapping m = projectiveSettings(Mat3::multiply(kTilt, kFit1440), kDevice1440).computeMapping();
  const MappedCorners q = m.mapCorners(Rect{959.5, 539.5, 960.5, 540.5});
  ASSERT_TRUE(q.valid);
  const Vec2 a = q.corners.top_right - q.corners.top_left;
  const Vec2 b = q.corners.bottom_left - q.corners.top_left;
  EXPECT_NEAR(m.scale.x, std::sqrt(std::fabs(a.x * b.y - a.y * b.x)), 1e-3);
}

TEST(DeviceMappingProjective, HorizonAndSingularMatrices) {
  const DeviceMapping tilt = projectiveSettings(Mat3::multiply(kTilt, kFit1440), kDevice1440).computeMapping();
  // Reference x -7500 is device x -10000 before the tilt, where w = 0.0002 * -10000 + 1 = -1.
  EXPECT_EQ(tilt.mapPoint(Vec2{-7500.0, 0.0}), MappedPoint{}) << "behind the viewer";
  EXPECT_FALSE(tilt.mapCorners(Rect{-7500.0, 0.0, 100.0, 100.0}).valid);
  EXPECT_EQ(tilt.mapRect(Rect{-7500.0, 0.0, 100.0, 100.0}), Rect{}) << "a rectangle across the horizon";
  // On the horizon itself, w = 0: 1/1024 * -1024 + 1.
  const Mat3 horizon{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0 / 1024.0, 0.0, 1.0}}};
  const DeviceMapping on_horizon = projectiveSettings(horizon, kDevice1440).computeMapping();
  EXPECT_EQ(on_horizon.mapPoint(Vec2{-1024.0, 7.0}), MappedPoint{});
  EXPECT_TRUE(on_horizon.mapPoint(Vec2{-1023.0, 7.0}).valid);
  // Device positions past the vanishing line (through (5000, 100) and (500, 10000)) show nothing.
  EXPECT_EQ(tilt.unmapPoint(Vec2{20000.0, 20000.0}), MappedPoint{});
  EXPECT_TRUE(tilt.unmapPoint(Vec2{2560.0, 1440.0}).valid);
  // A device reaching past the vanishing line sees an unbounded part of the plane.
  EXPECT_EQ(projectiveSettings(tilt.matrix, {20000, 20000}).computeMapping().visibleReferenceRect(), tarn_ui::kNoClip);
  const Rect visible = tilt.visibleReferenceRect();
  EXPECT_TRUE(finite(visible));
  EXPECT_LT(visible.left, 1.0);
  EXPECT_GT(visible.right, 1920.0) << "the tilt shrinks the right side, so more of it is visible";

  struct Case {
    const char* name;
    Mat3 matrix;
    MappedPoint centre;  // where (960, 540) maps
  };
  const Case cases[] = {
      // Rank 2: everything lands on the line y = 2x; it can be drawn, not inverted.
      {"RankTwo", Mat3{{{1.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}}, {{960.0, 1920.0}, true}},
      {"Zero", Mat3::zero(), {}},
      {"NaNEntryMapsNothing", Mat3{{{1.0, 0.0, 0.0}, {0.0, kNaN, 0.0}, {0.0, 0.0, 1.0}}}, {}},
      {"InfiniteEntryMapsNothing", Mat3{{{kInf, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = projectiveSettings(c.matrix, kDevice1440).computeMapping();
    EXPECT_FALSE(m.invertible);
    EXPECT_EQ(m.inverse, Mat3::zero());
    EXPECT_EQ(m.scale, Vec2{});
    EXPECT_EQ(m.mapPoint(Vec2{960.0, 540.0}), c.centre);
    EXPECT_EQ(m.unmapPoint(Vec2{100.0, 100.0}), MappedPoint{}) << "the pointer misses";
    EXPECT_EQ(m.visibleReferenceRect(), Rect{});
    EXPECT_EQ(m.deviceFontSize(16.0), 0.0);
    EXPECT_EQ(m.referenceWidth(50.0), 0.0);
    expectFiniteEverywhere(m);
  }

  // The matrix is not normalised: with its sign flipped, every point is behind the viewer.
  Mat3 negated = Mat3::identity();
  for (auto& row : negated.m) {
    for (double& v : row) v = -v;
  }
  const DeviceMapping flipped = projectiveSettings(negated, kDevice1440).computeMapping();
  EXPECT_EQ(flipped.mapPoint(Vec2{10.0, 10.0}), MappedPoint{});
  EXPECT_EQ(flipped.unmapPoint(Vec2{10.0, 10.0}), MappedPoint{});
}

// ---- Snapping to device pixels ----

TEST(SnapToDevicePixel, MatchesRoundToPixelAtScaleOne) {
  const double coords[] = {0.0,   -0.0,   0.3, -0.3,  0.5,        -0.5,        0.49999999999999994,
                           1.5,   -1.5,   2.5, -2.5,  1e15 + 0.5, -1e15 - 0.5, 4503599627370497.0,
                           1e300, -1e300, 7.0, -7.25, kInf,       -kInf};
  for (const double c : coords) {
    SCOPED_TRACE(testing::Message() << c);
    const double expected = tarn_ui::roundToPixel(c, 1.0);
    EXPECT_EQ(snapToDevicePixel(c), expected);
    EXPECT_EQ(std::signbit(snapToDevicePixel(c)), std::signbit(expected));
  }
  EXPECT_TRUE(std::isnan(snapToDevicePixel(kNaN)));
}

// Border widths and shared edges, at the scales a desktop or phone actually runs at.
struct SnapScale {
  const char* name;
  DeviceScaling settings;
};

const SnapScale kSnapScales[] = {
    {"Density1", settings(Mode::none, {1920, 1080}, 1.0)},
    {"Density125", settings(Mode::none, {2400, 1350}, 1.25)},
    {"Density15", settings(Mode::none, {2880, 1620}, 1.5)},
    {"Density2", settings(Mode::none, {3840, 2160}, 2.0)},
    {"Fit2x", settings(Mode::uniform_scale_to_fit, {3840, 2160})},
    // 1x with a letterbox of 60 pixels above: the offset is whole, so edges stay whole.
    {"Fit1xLetterboxed", settings(Mode::uniform_scale_to_fit, {1920, 1200})},
    {"Fit4by3", settings(Mode::uniform_scale_to_fit, {1024, 768})},
    {"Fill4by3", settings(Mode::uniform_scale_to_fill, {1024, 768})},
    {"Stretch", settings(Mode::stretch_to_fit, {2560, 1600})},
};

TEST(DeviceMapping, BorderKeepsWholePixelWidthAtWholeScales) {
  struct Case {
    const char* name;
    DeviceScaling settings;
    double width;  // of every one-unit border, in device pixels
  };
  const Case cases[] = {
      {"Density1", kSnapScales[0].settings, 1.0},
      {"Density2", kSnapScales[3].settings, 2.0},
      {"Fit2x", kSnapScales[4].settings, 2.0},
      {"Fit1xLetterboxed", kSnapScales[5].settings, 1.0},
  };
  // Whole and half-unit positions, both sides of zero.
  const double starts[] = {-1920.0, -7.0, -2.5, -1.0, 0.0, 0.5, 1.0, 10.0, 10.5, 517.0, 1919.0};
  for (const Case& c : cases) {
    const DeviceMapping m = c.settings.computeMapping();
    for (const double s : starts) {
      SCOPED_TRACE(testing::Message() << c.name << " border at " << s);
      const Rect vertical = m.mapRectSnapped(Rect{s, 100.0, s + 1.0, 200.0});
      const Rect horizontal = m.mapRectSnapped(Rect{100.0, s, 200.0, s + 1.0});
      EXPECT_EQ(vertical.width(), c.width);
      EXPECT_EQ(horizontal.height(), c.width);
    }
  }
  // The one exception, by rounding halves away from zero: edges at -0.5 and 0.5 go to -1 and 1.
  EXPECT_EQ(kSnapScales[0].settings.computeMapping().mapRectSnapped(Rect{-0.5, 0.0, 0.5, 1.0}),
            (Rect{-1.0, 0.0, 1.0, 1.0}));
}

TEST(DeviceMapping, SnappedNeighboursShareEdges) {
  // Reference edges of rows of neighbours, negative, fractional and whole. At 1.5x, -21.0 maps to
  // exactly -31.5 while -29.9 * 1.5 + 8.9 * 1.5 gives -31.499999999999996: an edge computed as
  // position plus scaled size would part from its neighbour there (at 1.25x, -29.8 then -24.4).
  const std::vector<double> rows[] = {
      {-1000.3, -29.9, -21.0, -13.3, -7.0, -2.5, -1.2,  -1.0, -0.4,  0.0,   0.4,    0.6,
       1.0,     1.25,  2.6,   3.0,   7.5,  10.0, 17.75, 99.9, 100.0, 480.2, 1079.5, 1920.0},
      {-29.8, -24.4, -13.3},
  };
  for (const SnapScale& sc : kSnapScales) {
    SCOPED_TRACE(sc.name);
    const DeviceMapping m = sc.settings.computeMapping();
    for (const std::vector<double>& edges : rows) {
      for (std::size_t i = 0; i + 2 < edges.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "edge " << edges[i + 1]);
        const Rect a = m.mapRectSnapped(Rect{edges[i], edges[i], edges[i + 1], edges[i + 1]});
        const Rect b = m.mapRectSnapped(Rect{edges[i + 1], edges[i + 1], edges[i + 2], edges[i + 2]});
        EXPECT_EQ(a.right, b.left) << "a gap or an overlap between horizontal neighbours";
        EXPECT_EQ(a.bottom, b.top) << "a gap or an overlap between vertical neighbours";
        EXPECT_GE(a.width(), 0.0);
        EXPECT_EQ(a.right, std::round(a.right)) << "edges are whole device pixels";
      }
      // Snapping moves an edge by at most half a pixel.
      for (const double e : edges) {
        const MappedPoint p = m.mapPoint(Vec2{e, e});
        const Rect r = m.mapRectSnapped(Rect{e, e, e, e});
        EXPECT_LE(std::fabs(r.left - p.point.x), 0.5);
        EXPECT_LE(std::fabs(r.top - p.point.y), 0.5);
      }
    }
  }
}

TEST(DeviceMapping, SnappedEdgesAtFractionalScales) {
  struct Case {
    const char* name;
    double density;
    Rect reference;
    Rect device;
  };
  const Case cases[] = {
      // 1.25x: -3.75 -> -4, -2.5 -> -3 (away from zero), -1.25 -> -1, 1.25 -> 1, 2.5 -> 3.
      {"Quarter, negative neighbours left", 1.25, {-3, -3, -2, -2}, {-4, -4, -3, -3}},
      {"Quarter, negative neighbours right", 1.25, {-2, -2, -1, -1}, {-3, -3, -1, -1}},
      {"Quarter, across zero", 1.25, {-1, -1, 1, 1}, {-1, -1, 1, 1}},
      {"Quarter, positive", 1.25, {1, 1, 2, 2}, {1, 1, 3, 3}},
      {"Quarter, a whole pixel every four units", 1.25, {4, 4, 8, 8}, {5, 5, 10, 10}},
      // 1.5x: -1.5 -> -2, 1.5 -> 2, 4.5 -> 5.
      {"Half, negative", 1.5, {-1, -1, 0, 0}, {-2, -2, 0, 0}},
      {"Half, odd then even", 1.5, {1, 1, 2, 2}, {2, 2, 3, 3}},
      {"Half, even then odd", 1.5, {2, 2, 3, 3}, {3, 3, 5, 5}},
      {"Half, negative far", 1.5, {-101, -3, -99, -1}, {-152, -5, -149, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = settings(Mode::none, {1920, 1080}, c.density).computeMapping();
    EXPECT_EQ(m.mapRectSnapped(c.reference), c.device);
    EXPECT_EQ(snapRect(m.mapRect(c.reference)), c.device);
  }
}

// ---- Text at device size ----

// A fit's bars are what the host must clear or fill: with the reference area's snapped image they
// tile the device exactly, with no overlap, and there are none where the image covers the device.
TEST(DeviceMapping, LetterboxBarsTileTheDeviceWithTheImage) {
  struct Case {
    const char* name;
    DeviceScaling settings;
    std::vector<Rect> bars;
  };
  DeviceScaling empty = settings(Mode::uniform_scale_to_fit, {800.0, 600.0});
  empty.reference_size = Vec2{0.0, 1080.0};
  const Case cases[] = {
      {"fit, bars above and below",
       settings(Mode::uniform_scale_to_fit, {1024.0, 768.0}),
       {Rect{0, 0, 1024, 96}, Rect{0, 672, 1024, 768}}},
      {"fit, bars left and right",
       settings(Mode::uniform_scale_to_fit, {2000.0, 900.0}),
       {Rect{0, 0, 200, 900}, Rect{1800, 0, 2000, 900}}},
      {"fit, odd leftover: the bottom bar only",
       settings(Mode::uniform_scale_to_fit, {960.0, 541.0}),
       {Rect{0, 540, 960, 541}}},
      {"fit to width on a tall device",
       settings(Mode::uniform_scale_to_fit_width, {960.0, 1000.0}),
       {Rect{0, 0, 960, 230}, Rect{0, 770, 960, 1000}}},
      {"exact fit", settings(Mode::uniform_scale_to_fit, {1280.0, 720.0}), {}},
      {"fill crops instead", settings(Mode::uniform_scale_to_fill, {1024.0, 768.0}), {}},
      {"stretch covers", settings(Mode::stretch_to_fit, {1000.0, 1000.0}), {}},
      {"none: right of and below the reference area",
       settings(Mode::none, {2000.0, 1200.0}),
       {Rect{0, 1080, 2000, 1200}, Rect{1920, 0, 2000, 1080}}},
      {"the empty mapping is all bar", empty, {Rect{0, 0, 800, 600}}},
      {"no device", settings(Mode::uniform_scale_to_fit, {kNaN, 600.0}), {}},
      {"projective: none", projectiveSettings(Mat3::identity(), {2000.0, 1200.0}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = c.settings.computeMapping();
    const tarn_ui::LetterboxBars bars = m.letterboxBars();
    ASSERT_LE(bars.count, 4u);
    const std::vector<Rect> got(bars.rects, bars.rects + bars.count);
    EXPECT_EQ(got, c.bars);
    if (m.projective() || !(m.device_size.x > 0 && m.device_size.y > 0)) continue;
    // Bars and image tile the device: their areas add up, and no two overlap.
    const Rect image = m.invertible ? m.mapRectSnapped(kReferenceRect) : Rect{};
    const auto clipped = [&](Rect r) {
      return Rect{std::fmax(r.left, 0.0), std::fmax(r.top, 0.0), std::fmin(r.right, m.device_size.x),
                  std::fmin(r.bottom, m.device_size.y)};
    };
    const auto area = [](Rect r) { return std::fmax(r.right - r.left, 0.0) * std::fmax(r.bottom - r.top, 0.0); };
    std::vector<Rect> pieces = got;
    pieces.push_back(clipped(image));
    double total = 0.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      total += area(pieces[i]);
      for (std::size_t j = i + 1; j < pieces.size(); ++j) {
        const Rect& a = pieces[i];
        const Rect& b = pieces[j];
        const Rect overlap{std::fmax(a.left, b.left), std::fmax(a.top, b.top), std::fmin(a.right, b.right),
                           std::fmin(a.bottom, b.bottom)};
        EXPECT_EQ(area(overlap), 0.0) << i << " and " << j;
      }
    }
    EXPECT_EQ(total, m.device_size.x * m.device_size.y);
  }
}

TEST(DeviceMapping, TextSizesFollowVerticalScale) {
  struct Case {
    const char* name;
    DeviceScaling settings;
    double font_size;         // of an 18-unit font
    double reference_width;   // of a 120-pixel advance
    double reference_height;  // of a 30-pixel line
  };
  const Case cases[] = {
      {"Fit720p", settings(Mode::uniform_scale_to_fit, {1280, 720}), 12.0, 180.0, 45.0},
      {"Fit1440p", settings(Mode::uniform_scale_to_fit, {2560, 1440}), 24.0, 90.0, 22.5},
      {"Density2", settings(Mode::none, {1920, 1080}, 2.0), 36.0, 60.0, 15.0},
      // Stretched wide and squeezed: glyphs follow y, advances come back through x.
      {"StretchWideShort", settings(Mode::stretch_to_fit, {2560, 720}), 12.0, 90.0, 45.0},
      {"EmptyIsZero", settings(Mode::uniform_scale_to_fit, {0, 0}), 0.0, 0.0, 0.0},
      {"ProjectiveScaledByTwo", projectiveSettings(Mat3::affine({2, 2}, {5, 5}), {3840, 2160}), 36.0, 60.0, 15.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMapping m = c.settings.computeMapping();
    EXPECT_NEAR(m.deviceFontSize(18.0), c.font_size, 1e-12);
    EXPECT_NEAR(m.referenceWidth(120.0), c.reference_width, 1e-12);
    EXPECT_NEAR(m.referenceHeight(30.0), c.reference_height, 1e-12);
  }
}

}  // namespace
