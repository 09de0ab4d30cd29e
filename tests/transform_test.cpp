/*
 * Tests the tarn_ui layout geometry: the value helpers Vec2 and Rect, the Anchors, Offsets and
 * Pivot presets, and the two stages of UiTransform2d. computeLocalRect places a box inside a
 * parent from anchors and offsets alone, and computeTransformedPoints then scales and rotates that
 * box's corners about the pivot. Most tests are tables of named cases run under SCOPED_TRACE and
 * checked with exact comparisons in which NaN matches NaN, so rounding and non-finite propagation
 * are pinned down as well as the ordinary numbers. Static assertions check that the presets and a
 * literal layout are constant expressions and that the record types keep a fixed, copyable shape.
 */
#include <tarn_ui_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <type_traits>

namespace tarn_ui {
// Readable failure messages for the geometry values.
void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
// Rects print in field order left, top, right, bottom, the same order Rect::init takes. These
// overloads sit in tarn_ui so that googletest finds them by argument-dependent lookup.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace tarn_ui

namespace {

using tarn_ui::Anchors;
using tarn_ui::Offsets;
using tarn_ui::Pivot;
using tarn_ui::Rect;
using tarn_ui::RectPoints;
using tarn_ui::ScaleToDeviceMode;
using tarn_ui::UiTransform2d;
using tarn_ui::Vec2;

// Infinity and NaN feed the pass-through cases, where the tests expect non-finite values to flow
// through the arithmetic and not be clamped or replaced.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kPi = std::numbers::pi;

// The origin is at zero, so a local rect computed in this viewport is already in viewport
// coordinates.
constexpr Rect kViewport = Rect::fromSize(0.0, 0.0, 800.0, 600.0);

// ---- Constant evaluation: presets and layout built from literals are constants. ----

static_assert(Vec2::init(1.0, 2.0) == Vec2{1.0, 2.0});
static_assert(Vec2::zero() == Vec2::init(0.0, 0.0));
static_assert(Vec2::add(Vec2{1.0, 2.0}, Vec2{3.0, 4.0}) == Vec2{4.0, 6.0});
static_assert(Vec2::sub(Vec2{5.0, 5.0}, Vec2{2.0, 3.0}) == Vec2{3.0, 2.0});
// A parameter of 2 goes past b instead of stopping at it: lerp does not clamp t.
static_assert(Vec2::lerp(Vec2{0.0, 0.0}, Vec2{10.0, 20.0}, 2.0) == Vec2{20.0, 40.0});
static_assert(Rect::fromSize(10.0, 20.0, 100.0, 200.0) == Rect::init(10.0, 20.0, 110.0, 220.0));
static_assert(Rect::fromSize(10.0, 20.0, 100.0, 200.0).width() == 100.0);
static_assert(Rect::fromSize(10.0, 20.0, 100.0, 200.0).height() == 200.0);
// Width is right minus left with no absolute value, so an inverted rect reports a negative size.
static_assert(Rect::init(10.0, 0.0, 0.0, 0.0).width() == -10.0);
static_assert(Anchors::default_() == Anchors{0.0, 0.0, 0.0, 0.0});
static_assert(Anchors::stretch() == Anchors{0.0, 0.0, 1.0, 1.0});
static_assert(Anchors::center() == Anchors{0.5, 0.5, 0.5, 0.5});
static_assert(Offsets::zero() == Offsets{0.0, 0.0, 0.0, 0.0});
// fromSize splits each size evenly on both sides of the anchor point: 100 wide gives -50 and +50.
static_assert(Offsets::fromSize(100.0, 50.0) == Offsets{-50.0, -25.0, 50.0, 25.0});
static_assert(Pivot::topLeft() == Pivot{0.0, 0.0});
static_assert(UiTransform2d::initDefault().scale == Vec2{1.0, 1.0});
// Centre anchors of 0.5 land on (400, 300) in the viewport, and the offsets -50, -25, 50, 25 then
// give 350, 275, 450, 325.
static_assert(UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0)).computeLocalRect(kViewport) ==
              Rect::init(350.0, 275.0, 450.0, 325.0));
// Default anchors are all 0 and the offsets are zero, so every edge collapses onto the parent's
// top-left corner (30, 40) whatever the parent's size.
static_assert(UiTransform2d::initDefault().computeLocalRect(Rect::fromSize(30.0, 40.0, 5.0, 5.0)) ==
              Rect::init(30.0, 40.0, 30.0, 40.0));

// The records are plain values the canvas and the host copy freely.
static_assert(std::is_trivially_copyable_v<Vec2> && std::is_trivially_copyable_v<Rect>);
static_assert(std::is_trivially_copyable_v<RectPoints> && std::is_trivially_copyable_v<UiTransform2d>);
// The device mode is stored in one byte with the values hosts may persist or switch on.
static_assert(sizeof(ScaleToDeviceMode) == 1);
// The enumerators keep these fixed integer values, so a stored byte maps back to the same mode.
static_assert(static_cast<int>(ScaleToDeviceMode::none) == 0 &&
              static_cast<int>(ScaleToDeviceMode::uniform_scale_to_fit) == 1 &&
              static_cast<int>(ScaleToDeviceMode::uniform_scale_to_fill) == 2 &&
              static_cast<int>(ScaleToDeviceMode::uniform_scale_to_fit_width) == 3 &&
              static_cast<int>(ScaleToDeviceMode::uniform_scale_to_fit_height) == 4 &&
              static_cast<int>(ScaleToDeviceMode::stretch_to_fit) == 5 &&
              static_cast<int>(ScaleToDeviceMode::projective) == 6);

// Equal bit for bit in value, with NaN equal to NaN: pass-through cases expect exact results.
void expectSame(double actual, double expected) {
  // NaN never compares equal to itself, so an expected NaN is checked with isnan and not with
  // EXPECT_EQ.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    // EXPECT_EQ on doubles is an exact comparison with no tolerance; under IEEE rules 0.0 and -0.0
    // still count as equal here.
    EXPECT_EQ(actual, expected);
  }
}

// Compares per component, so a mismatch on one axis is reported on its own.
void expectSame(Vec2 actual, Vec2 expected) {
  expectSame(actual.x, expected.x);
  expectSame(actual.y, expected.y);
}

void expectSame(const Rect& actual, const Rect& expected) {
  expectSame(actual.left, expected.left);
  expectSame(actual.top, expected.top);
  expectSame(actual.right, expected.right);
  expectSame(actual.bottom, expected.bottom);
}

// Used where sine and cosine are involved, since cos(pi / 2) and similar values are not exactly
// zero in double precision.
void expectNear(Vec2 actual, Vec2 expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Shortens the table rows; it changes only anchors and offsets, and leaves every other field at
// the values init gives.
UiTransform2d transformOf(Anchors anchors, Offsets offsets) { return UiTransform2d::init(anchors, offsets); }

TEST(Vec2, Arithmetic) {
  struct Case {
    const char* name;
    Vec2 actual;
    Vec2 expected;
  };
  const Vec2 a{0.0, 0.0};
  const Vec2 b{10.0, 20.0};
  // Each row carries a computed value and its expected value; SCOPED_TRACE below names the row in
  // any failure.
  const Case cases[] = {
      {"ZeroIsOrigin", Vec2::zero(), Vec2::init(0.0, 0.0)},
      {"AddPerComponent", Vec2::add(Vec2{3.0, 2.0}, Vec2{2.0, 3.0}), Vec2{5.0, 5.0}},
      {"SubFirstMinusSecond", Vec2::sub(Vec2{5.0, 5.0}, Vec2{2.0, 3.0}), Vec2{3.0, 2.0}},
      {"SubThenAddRoundTrips", Vec2::add(Vec2::sub(Vec2{5.0, 5.0}, Vec2{2.0, 3.0}), Vec2{2.0, 3.0}), Vec2{5.0, 5.0}},
      {"OperatorsMatchNamedOperations", Vec2{1.5, -2.0} + Vec2{0.5, 4.0} - Vec2{1.0, 1.0}, Vec2{1.0, 1.0}},
      {"LerpHalfway", Vec2::lerp(a, b, 0.5), Vec2{5.0, 10.0}},
      {"LerpAtZeroIsA", Vec2::lerp(Vec2{3.0, -4.0}, b, 0.0), Vec2{3.0, -4.0}},
      {"LerpAtOneIsB", Vec2::lerp(a, b, 1.0), b},
      {"LerpAboveOneExtrapolates", Vec2::lerp(a, b, 2.0), Vec2{20.0, 40.0}},
      {"LerpBelowZeroExtrapolates", Vec2::lerp(a, b, -1.0), Vec2{-10.0, -20.0}},
      // a + (b - a)t gives exactly 0.4 here; (1 - t)a + tb would give 0.39999999999999997.
      {"LerpUsesStartPlusScaledDifference", Vec2::lerp(Vec2{0.1, 0.1}, Vec2{0.7, 0.7}, 0.5), Vec2{0.4, 0.4}},
      {"LerpExtrapolatesInSameForm", Vec2::lerp(Vec2{0.1, 0.0}, Vec2{0.7, 0.0}, 3.0), Vec2{1.9, 0.0}},
      {"NaNComponentStaysInItsAxis", Vec2::add(Vec2{kNaN, 1.0}, Vec2{1.0, 1.0}), Vec2{kNaN, 2.0}},
      {"OppositeInfinitiesGiveNaN", Vec2::add(Vec2{kInf, kInf}, Vec2{-kInf, 1.0}), Vec2{kNaN, kInf}},
      {"InfinityMinusItselfIsNaN", Vec2::sub(Vec2{kInf, 0.0}, Vec2{kInf, -kInf}), Vec2{kNaN, kInf}},
      {"LerpNaNParameterIsNaN", Vec2::lerp(a, b, kNaN), Vec2{kNaN, kNaN}},
      // (b - a) is 0 on x, and 0 times infinity is NaN.
      {"LerpInfiniteParameterOverZeroSpanIsNaN", Vec2::lerp(Vec2{1.0, 0.0}, Vec2{1.0, 1.0}, kInf), Vec2{kNaN, kInf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSame(c.actual, c.expected);
  }
}

// Rect keeps its edges exactly as given and never reorders or clamps them; width and height are
// plain differences.
TEST(Rect, EdgesStoredAsGiven) {
  struct Case {
    const char* name;
    Rect rect;
    Rect edges;
    double width;
    double height;
  };
  // With fromSize(inf, 0, -inf, 1), right is inf + (-inf), which is NaN, and the width is NaN -
  // inf, also NaN.
  const Case cases[] = {
      {"FromSizePlacesBottomBelowTop", Rect::fromSize(10.0, 20.0, 100.0, 200.0), Rect{10.0, 20.0, 110.0, 220.0}, 100.0,
       200.0},
      {"FromSizeEqualsInit", Rect::fromSize(0.0, 0.0, 800.0, 600.0), Rect::init(0.0, 0.0, 800.0, 600.0), 800.0, 600.0},
      {"InvertedKeptWithNegativeWidth", Rect::init(10.0, 0.0, 0.0, 0.0), Rect{10.0, 0.0, 0.0, 0.0}, -10.0, 0.0},
      {"NegativeSizeGivesInvertedRect", Rect::fromSize(5.0, 5.0, -20.0, -30.0), Rect{5.0, 5.0, -15.0, -25.0}, -20.0,
       -30.0},
      {"NegativeCoordinatesKept", Rect::fromSize(-50.5, -20.25, 10.0, 0.5), Rect{-50.5, -20.25, -40.5, -19.75}, 10.0,
       0.5},
      {"InfiniteSize", Rect::fromSize(0.0, 0.0, kInf, 1.0), Rect{0.0, 0.0, kInf, 1.0}, kInf, 1.0},
      {"OppositeInfinitiesGiveNaNEdge", Rect::fromSize(kInf, 0.0, -kInf, 1.0), Rect{kInf, 0.0, kNaN, 1.0}, kNaN, 1.0},
      {"NaNEdgeStaysInItsAxis", Rect::init(kNaN, 0.0, 10.0, 4.0), Rect{kNaN, 0.0, 10.0, 4.0}, kNaN, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSame(c.rect, c.edges);
    expectSame(c.rect.width(), c.width);
    expectSame(c.rect.height(), c.height);
  }
}

// Checks that initDefault gives each field a neutral value, and that init sets only anchors and
// offsets.
TEST(UiTransform2d, ConstructorsSetDefaults) {
  const UiTransform2d d = UiTransform2d::initDefault();
  EXPECT_EQ(d.anchors, Anchors::default_());
  EXPECT_EQ(d.offsets, Offsets::zero());
  EXPECT_EQ(d.pivot, Pivot::topLeft());
  EXPECT_EQ(d.rotation, 0.0);
  EXPECT_EQ(d.scale, (Vec2{1.0, 1.0}));
  EXPECT_EQ(d.scale_to_device, ScaleToDeviceMode::none);

  const UiTransform2d t = UiTransform2d::init(Anchors::center(), Offsets::fromSize(10.0, 20.0));
  EXPECT_EQ(t.anchors, Anchors::center());
  EXPECT_EQ(t.offsets, Offsets::fromSize(10.0, 20.0));
  // Copying t and restoring its anchors and offsets lets one equality check every remaining field
  // against the default at once.
  UiTransform2d rest = t;
  rest.anchors = d.anchors;
  rest.offsets = d.offsets;
  EXPECT_EQ(rest, d) << "init must leave pivot, rotation, scale and device mode at their defaults";
}

// Each edge is the parent's left (or top), plus the anchor times the parent's width (or height),
// plus the offset. The right and bottom edges use the same base.
TEST(UiTransform2d, ComputeLocalRect) {
  struct Case {
    const char* name;
    Rect parent;
    UiTransform2d transform;
    Rect expected;
  };
  // A parent not at the origin shows that anchors are scaled by the parent's size and shifted by
  // its left and top edges.
  const Rect offset_parent = Rect::init(100.0, 50.0, 300.0, 250.0);
  // Example: in offset_parent, which is 200 by 200 at (100, 50), the anchor right of 0.75 gives
  // 100 + 0.75 * 200 = 250, not 300 - 0.25 * 200.
  const Case cases[] = {
      {"StretchFillsParent", kViewport, transformOf(Anchors::stretch(), Offsets::zero()), Rect{0.0, 0.0, 800.0, 600.0}},
      {"CenterBoxFromSize", kViewport, transformOf(Anchors::center(), Offsets::fromSize(100.0, 50.0)),
       Rect{350.0, 275.0, 450.0, 325.0}},
      {"DefaultAnchorsOffsetsGiveBox", kViewport, transformOf(Anchors::default_(), Offsets{10.0, 20.0, 110.0, 70.0}),
       Rect{10.0, 20.0, 110.0, 70.0}},
      {"DefaultTransformIsZeroSizeAtParentCorner", Rect::fromSize(30.0, 40.0, 200.0, 100.0),
       UiTransform2d::initDefault(), Rect{30.0, 40.0, 30.0, 40.0}},
      {"NegativeRightBottomOffsetsInset", kViewport, transformOf(Anchors::stretch(), Offsets{10.0, 10.0, -10.0, -10.0}),
       Rect{10.0, 10.0, 790.0, 590.0}},
      // Right and bottom are measured from the parent's left and top edges, not from its right and bottom.
      {"RightMeasuredFromParentLeft", offset_parent, transformOf(Anchors{0.25, 0.5, 0.75, 1.0}, Offsets::zero()),
       Rect{150.0, 150.0, 250.0, 250.0}},
      {"StretchInOffsetParent", offset_parent, transformOf(Anchors::stretch(), Offsets{1.0, 2.0, -3.0, -4.0}),
       Rect{101.0, 52.0, 297.0, 246.0}},
      {"AnchorsOutsideParent", kViewport, transformOf(Anchors{-0.5, 1.5, 2.0, -1.0}, Offsets::zero()),
       Rect{-400.0, 900.0, 1600.0, -600.0}},
      {"CrossingOffsetsInvert", kViewport, transformOf(Anchors::stretch(), Offsets{500.0, 400.0, -500.0, -400.0}),
       Rect{500.0, 400.0, 300.0, 200.0}},
      {"InvertedParentNotNormalised", Rect::init(100.0, 100.0, 0.0, 0.0),
       transformOf(Anchors::stretch(), Offsets::zero()), Rect{100.0, 100.0, 0.0, 0.0}},
      {"InvertedParentCenter", Rect::init(100.0, 100.0, 0.0, 0.0), transformOf(Anchors::center(), Offsets::zero()),
       Rect{50.0, 50.0, 50.0, 50.0}},
      {"ZeroSizeParentCollapses", Rect::init(7.0, 9.0, 7.0, 9.0),
       transformOf(Anchors::stretch(), Offsets{1.0, 1.0, 2.0, 2.0}), Rect{8.0, 10.0, 9.0, 11.0}},
      {"NaNAnchorStaysOnItsEdge", kViewport, transformOf(Anchors{kNaN, 0.0, 1.0, 1.0}, Offsets::zero()),
       Rect{kNaN, 0.0, 800.0, 600.0}},
      {"InfiniteOffsetStaysOnItsEdge", kViewport, transformOf(Anchors::stretch(), Offsets{0.0, -kInf, kInf, 0.0}),
       Rect{0.0, -kInf, kInf, 600.0}},
      // An infinite width times an anchor of 0 is NaN: the zero anchor does not shield the edge.
      {"InfiniteParentWidthTimesZeroAnchorIsNaN", Rect::init(0.0, 0.0, kInf, 600.0),
       transformOf(Anchors::default_(), Offsets{10.0, 20.0, 110.0, 70.0}), Rect{kNaN, 20.0, kNaN, 70.0}},
      {"NaNParentPropagates", Rect::init(kNaN, 0.0, 10.0, 10.0), transformOf(Anchors::stretch(), Offsets::zero()),
       Rect{kNaN, 0.0, kNaN, 10.0}},
  };
  // Exact comparison: every expected value here is exactly representable, so any change in the
  // order of additions would show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSame(c.transform.computeLocalRect(c.parent), c.expected);
  }
}

// Only anchors, offsets and the parent decide the local rect; the other fields act later, in
// computeTransformedPoints.
TEST(UiTransform2d, PivotRotationScaleAndDeviceModeLeaveLayoutAlone) {
  const UiTransform2d plain = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
  UiTransform2d dressed = plain;
  dressed.pivot = Pivot{0.5, 0.5};
  dressed.rotation = kPi / 2.0;
  dressed.scale = Vec2{2.0, -3.0};
  dressed.scale_to_device = ScaleToDeviceMode::projective;
  EXPECT_EQ(dressed.computeLocalRect(kViewport), Rect::init(350.0, 275.0, 450.0, 325.0));
  // Even non-finite pivot, rotation and scale values must not reach the layout stage.
  dressed.rotation = kNaN;
  dressed.scale = Vec2{kInf, kNaN};
  dressed.pivot = Pivot{kNaN, kInf};
  EXPECT_EQ(dressed.computeLocalRect(kViewport), plain.computeLocalRect(kViewport));

  // The device mode is carried but applied by nothing, drawing included.
  UiTransform2d device = plain;
  device.scale_to_device = ScaleToDeviceMode::uniform_scale_to_fill;
  // Exact corner equality shows that the device mode changes no bit of the drawn points.
  const RectPoints a = plain.computeTransformedPoints(kViewport);
  const RectPoints b = device.computeTransformedPoints(kViewport);
  expectSame(b.top_left, a.top_left);
  expectSame(b.bottom_right, a.bottom_right);
}

// One row for the shared box: pivot, angle in radians and scale in, then the four expected
// corners.
struct PointsCase {
  const char* name;
  Pivot pivot;
  double rotation;
  Vec2 scale;
  Vec2 top_left;
  Vec2 top_right;
  Vec2 bottom_left;
  Vec2 bottom_right;
};

// The layout rectangle of every row is (350, 275, 450, 325): a 100 by 50 box centred in 800 by 600.
TEST(UiTransform2d, ComputeTransformedPoints) {
  // h is 25 * sqrt(2), about 35.36. For example, bottom_left is (0, 50) from the pivot, and a turn
  // of pi / 4 takes it to (-h, h).
  const double h = 50.0 * kSqrt2 / 2.0;  // 50 turned by a quarter of pi, per axis
  // Each corner is taken relative to the pivot point, scaled, rotated, and added back. For
  // HalfPiAboutCentre the pivot is (400, 300), top_left is (-50, -25), and a quarter turn gives
  // (25, -50), so (425, 250).
  const PointsCase cases[] = {
      {"IdentityReproducesLayoutCorners",
       Pivot{0.3, 0.7},
       0.0,
       Vec2{1.0, 1.0},
       {350.0, 275.0},
       {450.0, 275.0},
       {350.0, 325.0},
       {450.0, 325.0}},
      {"QuarterPiAboutTopLeft",
       Pivot{0.0, 0.0},
       kPi / 4.0,
       Vec2{1.0, 1.0},
       {350.0, 275.0},
       {350.0 + 50.0 * kSqrt2, 275.0 + 50.0 * kSqrt2},
       {350.0 - h, 275.0 + h},
       {350.0 + 2.0 * h - h, 275.0 + 2.0 * h + h}},
      {"ScaleAboutTopLeft",
       Pivot{0.0, 0.0},
       0.0,
       Vec2{2.0, 3.0},
       {350.0, 275.0},
       {550.0, 275.0},
       {350.0, 425.0},
       {550.0, 425.0}},
      {"ScaleAboutCentre",
       Pivot{0.5, 0.5},
       0.0,
       Vec2{2.0, 2.0},
       {300.0, 250.0},
       {500.0, 250.0},
       {300.0, 350.0},
       {500.0, 350.0}},
      // Positive angles turn +x towards +y: clockwise on screen.
      {"HalfPiAboutCentreIsClockwise",
       Pivot{0.5, 0.5},
       kPi / 2.0,
       Vec2{1.0, 1.0},
       {425.0, 250.0},
       {425.0, 350.0},
       {375.0, 250.0},
       {375.0, 350.0}},
      {"NegativeAngleIsCounterClockwise",
       Pivot{0.0, 0.0},
       -kPi / 2.0,
       Vec2{1.0, 1.0},
       {350.0, 275.0},
       {350.0, 175.0},
       {400.0, 275.0},
       {400.0, 175.0}},
      // Scale first, then rotate: rotating first would put top_right at (350, 375).
      {"ScaleAppliedBeforeRotation",
       Pivot{0.0, 0.0},
       kPi / 2.0,
       Vec2{2.0, 1.0},
       {350.0, 275.0},
       {350.0, 475.0},
       {300.0, 275.0},
       {300.0, 475.0}},
      {"ZeroScaleCollapsesOntoPivotAxis",
       Pivot{1.0, 1.0},
       0.0,
       Vec2{0.0, 1.0},
       {450.0, 275.0},
       {450.0, 275.0},
       {450.0, 325.0},
       {450.0, 325.0}},
      {"NegativeScaleMirrorsAboutPivot",
       Pivot{0.5, 0.0},
       0.0,
       Vec2{-1.0, 1.0},
       {450.0, 275.0},
       {350.0, 275.0},
       {450.0, 325.0},
       {350.0, 325.0}},
      // Pivot (2, -1) lies outside the box at (550, 225); a half turn reflects through it.
      {"PivotOutsideBox",
       Pivot{2.0, -1.0},
       kPi,
       Vec2{1.0, 1.0},
       {750.0, 175.0},
       {650.0, 175.0},
       {750.0, 125.0},
       {650.0, 125.0}},
      {"FullTurnReturnsHome",
       Pivot{0.5, 0.5},
       2.0 * kPi,
       Vec2{1.0, 1.0},
       {350.0, 275.0},
       {450.0, 275.0},
       {350.0, 325.0},
       {450.0, 325.0}},
  };
  // Every row rebuilds the same centred 100 by 50 box and changes only pivot, rotation and scale.
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiTransform2d t = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
    t.pivot = c.pivot;
    t.rotation = c.rotation;
    t.scale = c.scale;
    const RectPoints p = t.computeTransformedPoints(kViewport);
    // The 1e-9 tolerance absorbs the sine and cosine rounding; at 450-unit magnitudes it still
    // catches any real error.
    expectNear(p.top_left, c.top_left, 1e-9);
    expectNear(p.top_right, c.top_right, 1e-9);
    expectNear(p.bottom_left, c.bottom_left, 1e-9);
    expectNear(p.bottom_right, c.bottom_right, 1e-9);
  }
}

// Rotation must be rigid: the top edge keeps the box's width of 100 after turning.
TEST(UiTransform2d, QuarterTurnKeepsEdgeLength) {
  UiTransform2d t = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
  t.rotation = 0.7853981633974483;
  const RectPoints p = t.computeTransformedPoints(kViewport);
  const Vec2 edge = p.top_right - p.top_left;
  EXPECT_NEAR(std::hypot(edge.x, edge.y), 100.0, 1e-6);
}

// A corner on the pivot is not moved at all, not even by rounding: drawn corners must not jitter as
// the angle or scale animates.
TEST(UiTransform2d, CornerOnPivotStaysExactly) {
  // One corner per case sits exactly on the pivot; the rotations below vary while that corner must
  // stay put.
  struct Case {
    const char* name;
    Rect parent;
    Pivot pivot;
    // A pointer to a member picks which of the four corners the case checks.
    Vec2 RectPoints::*corner;
    Vec2 expected;
  };
  // The awkward edges such as 0.1 are not exactly representable in binary, so any stray
  // subtract-then-add through the pivot could show up in the last bit. The whole-number rect keeps
  // pivots of 1 exact, because left + 1 * width equals right there.
  const Rect awkward = Rect::init(0.1, 0.2, 0.7, 0.9);
  const Rect whole = Rect::init(-3.0, 4.0, 17.0, 12.0);
  const Case cases[] = {
      {"TopLeftOfAwkwardRect", awkward, Pivot{0.0, 0.0}, &RectPoints::top_left, Vec2{0.1, 0.2}},
      {"TopRight", whole, Pivot{1.0, 0.0}, &RectPoints::top_right, Vec2{17.0, 4.0}},
      {"BottomLeft", whole, Pivot{0.0, 1.0}, &RectPoints::bottom_left, Vec2{-3.0, 12.0}},
      {"BottomRight", whole, Pivot{1.0, 1.0}, &RectPoints::bottom_right, Vec2{17.0, 12.0}},
  };
  // The angles include a large value and exactly pi, so the check does not depend on sine and
  // cosine of any one angle.
  const double rotations[] = {1.234, -0.5, kPi, 100.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const double rotation : rotations) {
      UiTransform2d t = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
      t.pivot = c.pivot;
      t.rotation = rotation;
      t.scale = Vec2{3.0, -2.0};
      // The mirroring and growing scale (3, -2) must also leave the pivot corner untouched;
      // expectSame demands an exact match.
      expectSame(t.computeTransformedPoints(c.parent).*c.corner, c.expected);
    }
  }
}

// A NaN anywhere in the inputs must reach both coordinates of every corner, while the finite
// control row must produce no NaN.
TEST(UiTransform2d, NonFiniteInputsPassThrough) {
  struct Case {
    const char* name;
    UiTransform2d transform;
    bool all_nan;
  };
  // Builds the centred 100 by 50 box and applies one edit; the generic lambda takes each row's
  // editing closure.
  const auto with = [](auto edit) {
    UiTransform2d t = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
    edit(t);
    return t;
  };
  // With rotation 0, a NaN on one axis still reaches the other through the sine term: NaN times
  // sin(0) is NaN, not 0.
  const Case cases[] = {
      {"NaNRotation", with([](UiTransform2d& t) { t.rotation = kNaN; }), true},
      {"InfiniteRotation", with([](UiTransform2d& t) { t.rotation = kInf; }), true},
      {"NaNScale", with([](UiTransform2d& t) {
         t.scale = Vec2{kNaN, 1.0};
       }),
       true},
      {"NaNPivot", with([](UiTransform2d& t) {
         t.pivot = Pivot{0.0, kNaN};
       }),
       true},
      {"NaNOffset", with([](UiTransform2d& t) { t.offsets.left = kNaN; }), true},
      {"FiniteControl", with([](UiTransform2d& t) { t.rotation = 0.3; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RectPoints p = c.transform.computeTransformedPoints(kViewport);
    // Loops over all four corners, on both axes, so no corner can escape the NaN.
    for (const Vec2 v : {p.top_left, p.top_right, p.bottom_left, p.bottom_right}) {
      EXPECT_EQ(std::isnan(v.x), c.all_nan) << v.x;
      EXPECT_EQ(std::isnan(v.y), c.all_nan) << v.y;
    }
  }

  // An infinite scale is not clamped: a corner away from the pivot goes to infinity along x, and
  // sin(0) times infinity makes its y NaN; the corner on the pivot is 0 times infinity, NaN.
  UiTransform2d t = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
  // top_right lies 100 to the right of the pivot, so its x becomes 100 * inf; top_left is on the
  // pivot, so its x is 0 * inf.
  t.scale = Vec2{kInf, 1.0};
  const RectPoints p = t.computeTransformedPoints(kViewport);
  expectSame(p.top_right, Vec2{kInf, kNaN});
  expectSame(p.top_left, Vec2{kNaN, kNaN});
}

}  // namespace
