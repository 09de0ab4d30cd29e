/*
 * Checks the tarn_ui drawing layer against exact expected values: colour presets and lerp
 * rounding, the record each DrawCommand builder fills, roundToPixel snapping, and the DrawQueue
 * that collects commands and sorts them by draw order. Most tests are table-driven, walking a
 * local Case array under SCOPED_TRACE so a failure names its row. Queue tests run on counting and
 * failing memory resources and on a global new counter, so they can assert how many blocks the
 * queue takes, when it takes them, and that sorting and steady-state frames take none. Each sort
 * result is compared with std::stable_sort on commands tagged with their push position, which
 * exposes the exact permutation, ties included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <tarn_ui_draw.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"

namespace {

using tarn_ui::BlendMode;
using tarn_ui::Color;
using tarn_ui::DrawCommand;
using tarn_ui::DrawPrimitiveType;
using tarn_ui::DrawQueue;
using tarn_ui::Rect;
using tarn_ui::Vec2;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;

// The queue assigns commands into raw blocks from the resource and frees them without destroying.
static_assert(std::is_trivially_copyable_v<DrawCommand> && std::is_aggregate_v<DrawCommand>);
// DrawCommand holds a Color member, so the assertion above already implies this one; stating it
// alone makes a break in Color report against Color itself.
static_assert(std::is_trivially_copyable_v<Color>);

// The two ends of the 32-bit draw-order range, used to check that the sort orders signed keys
// correctly, e.g. kMinOrder before -1 and -1 before 0.
constexpr std::int32_t kMinOrder = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxOrder = std::numeric_limits<std::int32_t>::max();
// The clip rectangle every builder leaves in place: it spans -1e10 to 1e10 on both axes, so a
// command built without an explicit clip is never cut. Tests compare it exactly.
constexpr Rect kHugeClip{-1e10, -1e10, 1e10, 1e10};

// Convert between a float and its IEEE bit pattern, so inputs can be written, and results
// compared, down to the last bit.
float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t toBits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A command whose texture_id records its push position, so a test can read back the permutation.
DrawCommand tagged(std::int32_t order, std::uint32_t tag) {
  // Position, size, colour, uv and blend are fixed, so two tagged commands differ only in
  // draw_order and texture_id, and commands with equal keys can still be told apart after a sort.
  return DrawCommand::drawQuad(Vec2{1.0, 2.0}, Vec2{3.0, 4.0}, Color::white(), tag, Vec2{}, Vec2{1.0, 1.0}, order,
                               BlendMode::alpha);
}

void pushAll(DrawQueue& queue, const std::vector<DrawCommand>& commands) {
  // A fatal gtest assertion inside this void helper returns only from the helper; the calling test
  // keeps running but is already marked failed.
  for (const DrawCommand& c : commands) ASSERT_TRUE(queue.push(c).has_value());
}

// Copies the span into a vector so it can be compared with EXPECT_EQ and keeps its values after
// later pushes or sorts change the queue.
std::vector<DrawCommand> contents(const DrawQueue& queue) { return {queue.commands().begin(), queue.commands().end()}; }

// Reference model for DrawQueue::sort: a stable sort on draw_order alone. For orders {1, 0, 1}
// pushed as tags 0, 1, 2 it yields tags {1, 0, 2}.
std::vector<DrawCommand> stableSorted(std::vector<DrawCommand> commands) {
  std::stable_sort(commands.begin(), commands.end(),
                   [](const DrawCommand& a, const DrawCommand& b) { return a.draw_order < b.draw_order; });
  return commands;
}

// Pulls out the push-position tags, so a mismatch prints as a short list of indices instead of
// whole records.
std::vector<std::uint32_t> tagsOf(const std::vector<DrawCommand>& commands) {
  std::vector<std::uint32_t> out;
  for (const DrawCommand& c : commands) out.push_back(c.texture_id);
  return out;
}

std::vector<std::uint32_t> tags(const DrawQueue& queue) { return tagsOf(contents(queue)); }

// ---------------------------------------------------------------------------------------------
// Color

TEST(Color, PresetsAreExact) {
  struct Case {
    const char* name;
    Color color;
    Color expected;
  };
  const Case cases[] = {
      {"white", Color::white(), {1.0f, 1.0f, 1.0f, 1.0f}},
      {"black is opaque", Color::black(), {0.0f, 0.0f, 0.0f, 1.0f}},
      {"transparent is black with alpha 0", Color::transparent(), {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  // Each channel is compared separately, so a failure names the one channel that differs rather
  // than the whole colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.color.r, c.expected.r);
    EXPECT_EQ(c.color.g, c.expected.g);
    EXPECT_EQ(c.color.b, c.expected.b);
    EXPECT_EQ(c.color.a, c.expected.a);
  }
}

// The rows are consistent with a + (b - a) * t evaluated in float for each channel. Worked rows:
// black to white at 0.5 gives 0 + 1 * 0.5 = 0.5 for r, g and b, while alpha gives 1 + 0 * 0.5 = 1.
// With a equal to b, b - a is 0, so even t = 1e30 returns a exactly.
TEST(Color, LerpBlendsEveryComponentWithoutClamping) {
  const float max = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Color a;
    Color b;
    float t;
    Color expected;
  };
  // Tracing the out-of-range row at t = 0.5: r is -2 + (2 + 2) * 0.5 = 0, g is 4 + (0 - 4) * 0.5 =
  // 2, a is 3 + (-3 - 3) * 0.5 = 0. No input or result is clamped to 0..1.
  const Case cases[] = {
      {"half way, alpha stays 1", Color::black(), Color::white(), 0.5f, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"alpha blends like the colour", Color::white(), Color::transparent(), 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"t above 1 extrapolates", Color::black(), Color::white(), 2.0f, {2.0f, 2.0f, 2.0f, 1.0f}},
      {"t below 0 extrapolates", Color::black(), Color::white(), -1.0f, {-1.0f, -1.0f, -1.0f, 1.0f}},
      {"t 0 gives a", {0.1f, -3.0f, 7.5f, 0.25f}, {0.9f, 2.0f, -1.0f, 0.75f}, 0.0f, {0.1f, -3.0f, 7.5f, 0.25f}},
      {"t 1 gives b", {0.25f, 0.5f, 0.0f, 1.0f}, {0.75f, 0.0f, 1.0f, 0.5f}, 1.0f, {0.75f, 0.0f, 1.0f, 0.5f}},
      {"same colour at a large t", {0.3f, 0.6f, 0.9f, 0.1f}, {0.3f, 0.6f, 0.9f, 0.1f}, 1e30f, {0.3f, 0.6f, 0.9f, 0.1f}},
      {"inputs outside 0..1 are not normalised",
       {-2.0f, 4.0f, 0.0f, 3.0f},
       {2.0f, 0.0f, 0.0f, -3.0f},
       0.5f,
       {0.0f, 2.0f, 0.0f, 0.0f}},
      // b - a overflows in float; computed in double it would not, and the result would be 0.
      {"32-bit difference overflows", {-max, max, 0.0f, 0.0f}, {max, -max, 0.0f, 0.0f}, 0.5f, {inf, -inf, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The overflow row traces as max - (-max) = inf in float, inf * 0.5 = inf, and -max + inf =
    // inf; the g channel mirrors this to -inf.
    const Color got = Color::lerp(c.a, c.b, c.t);
    EXPECT_EQ(got.r, c.expected.r);
    EXPECT_EQ(got.g, c.expected.g);
    EXPECT_EQ(got.b, c.expected.b);
    EXPECT_EQ(got.a, c.expected.a);
  }
}

// A NaN t poisons every channel, alpha included, because (b - a) * NaN is NaN even where b - a is
// 0. A NaN in one channel of a stays in that channel only: g is 0 + (1 - 0) * 0 = 0.
TEST(Color, LerpOfNaNStaysNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Color t_nan = Color::lerp(Color::black(), Color::white(), nan);
  EXPECT_TRUE(std::isnan(t_nan.r));
  EXPECT_TRUE(std::isnan(t_nan.a));
  const Color a_nan = Color::lerp({nan, 0.0f, 0.0f, 0.0f}, Color::white(), 0.0f);
  EXPECT_TRUE(std::isnan(a_nan.r));
  EXPECT_EQ(a_nan.g, 0.0f);
}

// Inputs where rounding the product before the addition changes the last bit. A build that fuses
// the multiply and add (the default of g++ on targets with FMA, and of clang++ within one
// expression) or widens to double gives the neighbouring float in every channel.
TEST(Color, LerpRoundsEachOfItsThreeStepsTo32Bits) {
  struct Case {
    const char* channel;
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t expected;
  };
  const float t = fromBits(0x3e99999au);  // 0.3f
  const Case cases[] = {
      {"r", 0x3f2b4396u, 0x3e45a1cbu, 0x3f06b50cu},  // 0.669 -> 0.193
      {"g", 0x3eef9db2u, 0x3dcccccdu, 0x3eb71758u},  // 0.468 -> 0.1
      {"b", 0x3f56872bu, 0x3ee4dd2fu, 0x3f387fccu},  // 0.838 -> 0.447
      {"a", 0x3f2ed917u, 0x3f743958u, 0x3f43a92au},  // 0.683 -> 0.954
  };
  // Both colours are assembled channel by channel from the table, so one lerp call exercises all
  // four rows at once.
  Color from{};
  Color to{};
  float* const from_channels[] = {&from.r, &from.g, &from.b, &from.a};
  float* const to_channels[] = {&to.r, &to.g, &to.b, &to.a};
  for (std::size_t i = 0; i < 4; ++i) {
    *from_channels[i] = fromBits(cases[i].a);
    *to_channels[i] = fromBits(cases[i].b);
  }
  const Color got = Color::lerp(from, to, t);
  const float got_channels[] = {got.r, got.g, got.b, got.a};
  for (std::size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.channel);
    const float a = fromBits(c.a);
    const float b = fromBits(c.b);
    // The case discriminates: fused and widened evaluation both land elsewhere.
    const float fused = std::fma(b - a, t, a);
    const double wide =
        std::fma(static_cast<double>(b) - static_cast<double>(a), static_cast<double>(t), static_cast<double>(a));
    // These guards check the table itself: if a row ever stops telling the evaluation orders
    // apart, the test fails here instead of passing without testing anything.
    ASSERT_NE(toBits(fused), c.expected);
    ASSERT_NE(toBits(static_cast<float>(wide)), c.expected);
    // Bit comparison, not float comparison, so a result one unit in the last place away is
    // reported as a failure.
    EXPECT_EQ(toBits(got_channels[i]), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// DrawCommand

TEST(DrawCommand, DrawQuadCopiesEveryArgumentAndFillsTheRest) {
  // Besides copying its eight arguments, drawQuad fills fixed defaults: huge clip, line end points
  // at zero, line_width 1, no text, font_size 16 and all four slice insets 0. The rows cover
  // extreme draw orders, negative sizes, inverted uv and every blend mode used, to show nothing is
  // normalised.
  struct Case {
    const char* name;
    Vec2 pos;
    Vec2 size;
    Color color;
    std::uint32_t texture;
    Vec2 uv_min;
    Vec2 uv_max;
    std::int32_t order;
    BlendMode blend;
  };
  const Case cases[] = {
      {"plain white quad", {10.0, 20.0}, {100.0, 50.0}, Color::white(), 1, {0.0, 0.0}, {1.0, 1.0}, 0, BlendMode::alpha},
      {"negative size and inverted uv kept",
       {-5.5, 7.25},
       {-30.0, -0.5},
       {0.1f, 0.2f, 0.3f, 0.4f},
       0xFFFF'FFFFu,
       {0.75, 0.5},
       {0.25, -1.0},
       kMinOrder,
       BlendMode::additive},
      {"largest draw order, premultiplied",
       {1e9, -1e9},
       {0.0, 0.0},
       Color::transparent(),
       7,
       {0.5, 0.5},
       {0.5, 0.5},
       kMaxOrder,
       BlendMode::premultiplied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0xFFFF'FFFF as texture in the second row checks the full unsigned range of texture_id is
    // kept.
    const DrawCommand q =
        DrawCommand::drawQuad(c.pos, c.size, c.color, c.texture, c.uv_min, c.uv_max, c.order, c.blend);
    EXPECT_EQ(q.primitive_type, DrawPrimitiveType::quad);
    EXPECT_EQ(q.draw_order, c.order);
    EXPECT_EQ(q.blend_mode, c.blend);
    EXPECT_EQ(q.clip_rect, kHugeClip);
    EXPECT_EQ(q.position, c.pos);
    EXPECT_EQ(q.size, c.size);
    EXPECT_EQ(q.color, c.color);
    EXPECT_EQ(q.texture_id, c.texture);
    EXPECT_EQ(q.uv_min, c.uv_min);
    EXPECT_EQ(q.uv_max, c.uv_max);
    EXPECT_EQ(q.line_start, Vec2{});
    EXPECT_EQ(q.line_end, Vec2{});
    EXPECT_EQ(q.line_width, 1.0);
    EXPECT_EQ(q.text_ptr, nullptr);
    EXPECT_EQ(q.text_len, 0u);
    EXPECT_TRUE(q.text().empty());
    EXPECT_EQ(q.font_size, 16.0);
    EXPECT_EQ(q.slice_left, 0.0);
    EXPECT_EQ(q.slice_top, 0.0);
    EXPECT_EQ(q.slice_right, 0.0);
    EXPECT_EQ(q.slice_bottom, 0.0);
  }
}

// drawLine sets both position and line_start to the start point, keeps size at zero, and fixes
// texture 0, uv 0..1 and alpha blending. Equal end points and a negative width are stored
// unchanged.
TEST(DrawCommand, DrawLineStoresEndPointsAndFixesTheRest) {
  struct Case {
    const char* name;
    Vec2 start;
    Vec2 end;
    double width;
    Color color;
    std::int32_t order;
  };
  const Case cases[] = {
      {"diagonal", {0.0, 0.0}, {100.0, 100.0}, 2.0, Color::white(), 0},
      {"end points not reordered", {50.0, -20.0}, {-10.0, 30.0}, 0.5, {0.5f, 0.25f, 1.0f, 0.5f}, -3},
      {"equal end points accepted", {7.0, 7.0}, {7.0, 7.0}, 1.0, Color::black(), kMaxOrder},
      {"negative width kept", {1.0, 2.0}, {3.0, 4.0}, -4.0, Color::black(), kMinOrder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawCommand l = DrawCommand::drawLine(c.start, c.end, c.width, c.color, c.order);
    EXPECT_EQ(l.primitive_type, DrawPrimitiveType::line);
    EXPECT_EQ(l.draw_order, c.order);
    EXPECT_EQ(l.blend_mode, BlendMode::alpha);
    EXPECT_EQ(l.clip_rect, kHugeClip);
    EXPECT_EQ(l.position, c.start);
    EXPECT_EQ(l.size, Vec2{});
    EXPECT_EQ(l.color, c.color);
    EXPECT_EQ(l.texture_id, 0u);
    EXPECT_EQ(l.uv_min, (Vec2{0.0, 0.0}));
    EXPECT_EQ(l.uv_max, (Vec2{1.0, 1.0}));
    EXPECT_EQ(l.line_start, c.start);
    EXPECT_EQ(l.line_end, c.end);
    EXPECT_EQ(l.line_width, c.width);
    EXPECT_EQ(l.text_ptr, nullptr);
    EXPECT_EQ(l.text_len, 0u);
    EXPECT_EQ(l.font_size, 16.0);
    EXPECT_EQ(l.slice_left, 0.0);
    EXPECT_EQ(l.slice_top, 0.0);
    EXPECT_EQ(l.slice_right, 0.0);
    EXPECT_EQ(l.slice_bottom, 0.0);
  }
}

// The builders are usable where the host builds fixed commands at compile time.
static_assert(DrawCommand::drawLine({0.0, 0.0}, {1.0, 1.0}, 2.0, Color::white(), 4).draw_order == 4);
// Evaluated at compile time, so a builder that loses constexpr breaks the build rather than a
// test.
static_assert(DrawCommand::drawQuad({}, {2.0, 3.0}, Color::black(), 9, {}, {1.0, 1.0}, 0, BlendMode::multiply)
                  .blend_mode == BlendMode::multiply);

// ---------------------------------------------------------------------------------------------
// roundToPixel

TEST(RoundToPixel, SnapsHalvesAwayFromZero) {
  // The expected values match snapping in device pixels with halves rounded away from zero. For
  // example 5.3 at scale 2 is 10.6 device pixels, rounded to 11, which is 5.5; 0.25 at scale 2 is
  // 0.5 device pixels, rounded to 1, giving 0.5 where round-half-to-even would give 0. 7.0 at
  // scale 0.25 is 1.75, rounded to 2, giving 8.
  struct Case {
    const char* name;
    double coord;
    double scale;
    double expected;
  };
  const Case cases[] = {
      {"whole pixel unchanged", 5.0, 1.0, 5.0},
      {"rounds down below half", 5.4, 1.0, 5.0},
      {"half pixels at scale 2", 5.3, 2.0, 5.5},
      {"positive half goes up", 5.25, 2.0, 5.5},
      {"negative half goes down", -5.25, 2.0, -5.5},
      {"not half to even", 0.25, 2.0, 0.5},
      {"small value to zero", 0.2, 2.0, 0.0},
      {"negative half near zero", -0.25, 2.0, -0.5},
      // floor(x + 0.5) would give 1: the addition rounds up to exactly 1.
      {"largest double below one half", 0.49999999999999994, 1.0, 0.0},
      {"negative scale acts as its magnitude", 5.3, -2.0, 5.5},
      {"negative scale, negative half", -5.25, -2.0, -5.5},
      {"fractional scale", 7.0, 0.25, 8.0},
      {"beyond exact halves", 4503599627370497.0, 1.0, 4503599627370497.0},
      {"infinity stays infinite", std::numeric_limits<double>::infinity(), 3.0,
       std::numeric_limits<double>::infinity()},
  };
  // The 2^52 + 1 row is already a whole number in every representable neighbour, so it must come
  // back unchanged; infinity scaled by 3 stays infinite through rounding and division.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tarn_ui::roundToPixel(c.coord, c.scale), c.expected);
  }
}

// All these rows end in NaN through IEEE arithmetic in device-pixel terms: 5.3 at scale 0 is 0
// device pixels and 0 / 0 is NaN; infinity times 0 is NaN; at an infinite scale 1 becomes infinity
// and infinity / infinity is NaN.
TEST(RoundToPixel, ScaleZeroOrNaNInputGivesNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double coord;
    double scale;
  };
  const Case cases[] = {
      {"scale 0", 5.3, 0.0},
      {"zero at scale 0", 0.0, 0.0},
      {"negative at scale 0", -2.5, 0.0},
      {"infinity at scale 0", inf, 0.0},
      {"NaN coordinate", nan, 2.0},
      {"NaN scale", 1.0, nan},
      {"infinite scale", 1.0, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(std::isnan(tarn_ui::roundToPixel(c.coord, c.scale)));
  }
}

// ---------------------------------------------------------------------------------------------
// DrawQueue

TEST(DrawQueue, NewQueueOwnsNothing) {
  // A queue from init takes no block; sort, clear and deinit on that empty queue must also leave
  // the resource untouched, checked after the destructor has run too.
  CountingResource resource;
  {
    DrawQueue queue = DrawQueue::init(&resource);
    EXPECT_EQ(queue.len(), 0u);
    EXPECT_EQ(queue.capacity(), 0u);
    EXPECT_TRUE(queue.commands().empty());
    EXPECT_EQ(queue.allocator().resource(), &resource);
    queue.sort();
    queue.clear();
    queue.deinit();
    EXPECT_EQ(queue.len(), 0u);
  }
  EXPECT_EQ(resource.allocations, 0u);
  EXPECT_EQ(resource.deallocations, 0u);
}

TEST(DrawQueue, PushCopiesTheCommand) {
  // The command is edited after push; the queue's record must still equal the value pushed,
  // showing push stores a copy of the whole record.
  DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
  DrawCommand cmd = DrawCommand::drawLine({1.0, 2.0}, {3.0, 4.0}, 2.0, Color::white(), 5);
  static const char kText[] = "label";
  cmd.text_ptr = kText;
  cmd.text_len = 5;
  ASSERT_TRUE(queue.push(cmd).has_value());
  const DrawCommand pushed = cmd;
  cmd.draw_order = 99;
  cmd.line_width = 8.0;
  ASSERT_EQ(queue.len(), 1u);
  EXPECT_EQ(queue.commands()[0], pushed);
  EXPECT_EQ(queue.commands()[0].text(), "label");
  EXPECT_EQ(queue.commands()[0].text_ptr, kText);  // the bytes are referred to, not copied
}

// Worked rows: "extremes" sorts kMinOrder tags 2 and 5 first in push order, then -1 (tag 3), 0
// (tag 1), and kMaxOrder tags 0 and 4. "low and high bytes mixed" gives -256, -255, 0, 1, 256,
// 257, i.e. tags 4, 5, 3, 1, 2, 0, which needs every byte of the key ordered, sign included.
TEST(DrawQueue, SortOrdersByDrawOrderKeepingPushOrderOfTies) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> orders;
    std::vector<std::uint32_t> expected_tags;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one command", {7}, {0}},
      {"three out of order", {10, 0, 5}, {1, 2, 0}},
      {"ties keep push order", {1, 0, 1}, {1, 0, 2}},
      {"negative before zero", {0, -3}, {1, 0}},
      {"already sorted", {-2, -2, 0, 3, 3, 3}, {0, 1, 2, 3, 4, 5}},
      {"reversed", {4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}},
      {"all equal", {6, 6, 6, 6}, {0, 1, 2, 3}},
      {"extremes", {kMaxOrder, 0, kMinOrder, -1, kMaxOrder, kMinOrder}, {2, 5, 3, 1, 0, 4}},
      // Keys that agree in their low byte and differ only above it.
      {"high bytes only", {0x0100'0000, 0x0000'0100, 0x0001'0000, -0x0100'0000, 0}, {3, 4, 1, 2, 0}},
      {"low and high bytes mixed", {257, 1, 256, 0, -256, -255}, {4, 5, 3, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh queue per row, so each sort starts from an empty queue holding only that row's
    // commands.
    DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
    for (std::size_t i = 0; i < c.orders.size(); ++i) {
      ASSERT_TRUE(queue.push(tagged(c.orders[i], static_cast<std::uint32_t>(i))).has_value());
    }
    queue.sort();
    EXPECT_EQ(tags(queue), c.expected_tags);
    // A second sort on sorted input must keep the same permutation, ties included.
    queue.sort();  // sorting sorted commands changes nothing
    EXPECT_EQ(tags(queue), c.expected_tags);
  }
}

// Radix passes must each be stable and the skipped passes must really be uniform: compare with
// std::stable_sort on many equal keys drawn from narrow and wide key sets.
TEST(DrawQueue, SortMatchesStableSortOnRandomKeys) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> key_set;  // empty: uniform over all 32-bit values
    std::size_t count;
  };
  const Case cases[] = {
      {"17 layers", {-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 3000},
      {"two keys", {0, 1}, 1000},
      {"extremes and byte borders",
       {kMinOrder, kMinOrder + 1, -65536, -256, -255, -1, 0, 1, 255, 256, 65536, kMaxOrder - 1, kMaxOrder},
       2000},
      {"full range", {}, 2000},
      // Within 256 of the smallest key one counting pass sorts; at 256 apart the byte passes do.
      {"range 255 across zero", {-128, -1, 0, 1, 127}, 2000},
      {"range 256 across zero", {-128, 0, 127, 128}, 2000},
      {"narrow at the bottom", {kMinOrder, kMinOrder + 1, kMinOrder + 255}, 1000},
      {"narrow at the top", {kMaxOrder - 255, kMaxOrder - 1, kMaxOrder}, 1000},
      {"one key", {42}, 500},
      {"queue of two", {-1, 1}, 2},
  };
  // A fixed seed makes every random queue reproducible, so a failing row can be rerun exactly.
  std::mt19937 rng(20261214u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 5; ++round) {
      std::vector<DrawCommand> input;
      for (std::size_t i = 0; i < c.count; ++i) {
        std::int32_t order = static_cast<std::int32_t>(rng());
        // When a key set is given, the full-range draw just above is replaced by a pick from the
        // set; rows with an empty set keep the raw 32-bit value.
        if (!c.key_set.empty()) order = c.key_set[rng() % c.key_set.size()];
        input.push_back(tagged(order, static_cast<std::uint32_t>(i)));
      }
      DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
      pushAll(queue, input);
      queue.sort();
      // Compares whole records, not only tags, so the sort must move every field of a command with
      // its key.
      ASSERT_EQ(contents(queue), stableSorted(input));
    }
  }
}

// Queues of every shape the sort meets, at sizes around its limits (the first capacity of 16, the
// 24 steps the permutation walk runs ahead along a cycle, the 256 slots of a counting pass),
// against std::stable_sort; the span taken before the sort must read the sorted order after it.
TEST(DrawQueue, SortMatchesStableSortOnRandomQueues) {
  // Each shape stresses a different part of the sort: many ties, keys that vary in every byte,
  // input already or nearly in order, and permutations made of long cycles.
  enum class Shape : std::uint8_t { layers, wide, two_keys, all_equal, sorted, reversed, rotated, displaced };
  struct Case {
    const char* name;
    Shape shape;
  };
  const Case cases[] = {
      {"17 layers", Shape::layers},
      {"keys in every byte", Shape::wide},
      {"two keys, many ties", Shape::two_keys},
      {"all equal", Shape::all_equal},
      {"already sorted", Shape::sorted},
      {"reversed, with ties", Shape::reversed},
      // Distinct keys rotated by a random step: a few long cycles, or one as long as the queue.
      {"rotated", Shape::rotated},
      {"sorted with a few moved", Shape::displaced},
  };
  // Sizes sit on both sides of 16, 24 and 256, plus 0, 1 and 2, where a sort can take shortcuts.
  const std::size_t sizes[] = {0, 1, 2, 3, 5, 15, 16, 17, 23, 24, 25, 26, 48, 49, 255, 256, 257, 1000, 4099};
  std::mt19937 rng(1214u);
  const auto orders = [&rng](Shape shape, std::size_t n) {
    std::vector<std::int32_t> out(n);
    // Returns a value from lowest to lowest + count - 1, so random_in(-8, 17) covers the 17 layers
    // -8..8.
    const auto random_in = [&rng](std::int32_t lowest, std::uint32_t count) {
      return lowest + static_cast<std::int32_t>(rng() % count);
    };
    for (std::int32_t& o : out) {
      switch (shape) {
        case Shape::wide: o = static_cast<std::int32_t>(rng()); break;
        case Shape::two_keys: o = random_in(0, 2); break;
        case Shape::all_equal: o = -7; break;
        default: o = random_in(-8, 17); break;
      }
    }
    if (shape == Shape::sorted || shape == Shape::displaced) std::sort(out.begin(), out.end());
    if (shape == Shape::reversed) std::sort(out.begin(), out.end(), std::greater<>{});
    if (shape == Shape::displaced) {
      // Overwrites n / 50 + 1 entries with a random layer, e.g. 21 of 1000; the n > 0 guard keeps
      // rng() % n from dividing by zero.
      for (std::size_t moved = 0; moved < n / 50 + 1 && n > 0; ++moved) out[rng() % n] = random_in(-8, 17);
    }
    if (shape == Shape::rotated) {
      // Distinct keys three apart starting at -500, e.g. -500..11794 for 4099 commands, so they
      // cross byte borders; rotating by a random step turns the sorted order into few long cycles.
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int32_t>(i) * 3 - 500;
      if (n > 0) std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(rng() % n), out.end());
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One queue serves every size and round, so each sort also runs on storage that earlier,
    // larger rounds filled and that clear only emptied.
    DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
    for (const std::size_t n : sizes) {
      SCOPED_TRACE(n);
      for (int round = 0; round < 3; ++round) {
        std::vector<DrawCommand> input;
        for (const std::int32_t o : orders(c.shape, n))
          input.push_back(tagged(o, static_cast<std::uint32_t>(input.size())));
        queue.clear();
        pushAll(queue, input);
        // The span is taken before the sort and read after it: the data pointer must not move and
        // the old view must already show the sorted order.
        const std::span<const DrawCommand> view = queue.commands();
        queue.sort();
        const std::vector<DrawCommand> expected = stableSorted(input);
        ASSERT_EQ(queue.commands().data(), view.data());
        ASSERT_EQ(tagsOf({view.begin(), view.end()}), tagsOf(expected));
        ASSERT_EQ(contents(queue), expected);
      }
    }
  }
}

TEST(DrawQueue, SortedQueueIsLeftInPlace) {
  DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
  // Orders i / 3 - 10 rise in steps of three equal keys from -10 to 23, so the input is already
  // sorted with ties.
  for (std::int32_t i = 0; i < 100; ++i) ASSERT_TRUE(queue.push(tagged(i / 3 - 10, 0)).has_value());
  const std::vector<DrawCommand> before = contents(queue);
  const DrawCommand* data = queue.commands().data();
  queue.sort();
  // The pointer and the records both stay as they were.
  EXPECT_EQ(queue.commands().data(), data);
  EXPECT_EQ(contents(queue), before);
}

// The renderer may hold the span across the sort: the commands are reordered where they stand.
TEST(DrawQueue, SortReordersInPlaceUnderAnEarlierView) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> key_set;  // empty: uniform over all 32-bit values
    std::size_t count;
  };
  const Case cases[] = {
      {"one counting pass", {-3, -2, -1, 0, 1, 2, 3}, 1000},
      {"byte passes", {}, 1000},
      {"two commands swapped", {1, 0}, 2},
      {"full queue", {5, -5, 0}, 24},  // count == capacity: the sort uses no slot past the last command
  };
  std::mt19937 rng(31u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DrawCommand> input;
    for (std::size_t i = 0; i < c.count; ++i) {
      std::int32_t order = static_cast<std::int32_t>(rng());
      // For the two-command row the keys are taken in order, 1 then 0, so the sort must swap
      // exactly one pair.
      if (!c.key_set.empty()) order = c.key_set[c.count == 2 ? i : rng() % c.key_set.size()];
      input.push_back(tagged(order, static_cast<std::uint32_t>(i)));
    }
    DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
    pushAll(queue, input);
    const std::span<const DrawCommand> view = queue.commands();
    queue.sort();
    EXPECT_EQ(queue.commands().data(), view.data());
    ASSERT_EQ(tagsOf({view.begin(), view.end()}), tagsOf(stableSorted(input)));
    EXPECT_EQ(contents(queue), stableSorted(input));
  }
}

// Sort reorders only what is queued; a later push lands at the end. Trace: 5 (tag 0) and 1 (tag 1)
// sort to tags 1, 0; pushing 0 (tag 2) gives 1, 0, 2; sorting again gives 2, 1, 0.
TEST(DrawQueue, PushAfterSortAppendsUnsorted) {
  DrawQueue queue = DrawQueue::init(std::pmr::new_delete_resource());
  ASSERT_TRUE(queue.push(tagged(5, 0)).has_value());
  ASSERT_TRUE(queue.push(tagged(1, 1)).has_value());
  queue.sort();
  ASSERT_TRUE(queue.push(tagged(0, 2)).has_value());
  EXPECT_EQ(tags(queue), (std::vector<std::uint32_t>{1, 0, 2}));
  queue.sort();
  EXPECT_EQ(tags(queue), (std::vector<std::uint32_t>{2, 1, 0}));
}

// Growth must copy every queued command, including after sorts that reordered them.
TEST(DrawQueue, GrowthKeepsEveryCommandAndIsGeometric) {
  CountingResource resource;
  DrawQueue queue = DrawQueue::init(&resource);
  std::vector<DrawCommand> pushed;
  // Counts every change of capacity, including the first allocation from zero.
  std::size_t growths = 0;
  std::size_t previous_capacity = 0;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const DrawCommand cmd = tagged(static_cast<std::int32_t>(i % 7) - 3, i);
    ASSERT_TRUE(queue.push(cmd).has_value());
    pushed.push_back(cmd);
    if (queue.capacity() != previous_capacity) {
      ++growths;
      if (previous_capacity != 0) {
        // Each growth must at least add a quarter of the old capacity and at most double it.
        EXPECT_GE(queue.capacity(), previous_capacity + previous_capacity / 4);
        EXPECT_LE(queue.capacity(), previous_capacity * 2);
      }
      previous_capacity = queue.capacity();
    }
    // Sorting every 1000 pushes, and re-sorting the reference at the same moments, means later
    // growths copy commands that a sort has reordered.
    if (i % 1000 == 999) {
      queue.sort();
      pushed = stableSorted(pushed);
    }
  }
  EXPECT_EQ(contents(queue), pushed);
  EXPECT_LT(growths, 25u);
  queue.deinit();
  // After deinit both the block count and the byte count must be back to zero, so no growth leaked
  // its old block.
  EXPECT_EQ(resource.outstanding(), 0u);
  EXPECT_EQ(resource.bytes_outstanding, 0u);
}

TEST(DrawQueue, ClearKeepsStorageUntilCapacityIsExceeded) {
  CountingResource resource;
  DrawQueue queue = DrawQueue::init(&resource);
  ASSERT_TRUE(queue.push(tagged(3, 0)).has_value());
  const std::size_t capacity = queue.capacity();
  const std::size_t allocations = resource.allocations;
  queue.clear();
  EXPECT_EQ(queue.len(), 0u);
  EXPECT_EQ(queue.capacity(), capacity);
  // Refilling exactly the kept capacity after clear must take no allocation and overwrite the old
  // records from slot 0.
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(queue.push(tagged(1, 1)).has_value());
  EXPECT_EQ(resource.allocations, allocations);
  EXPECT_EQ(queue.commands()[0].draw_order, 1);  // the old record was overwritten
  // One push past capacity forces a growth, which must allocate.
  ASSERT_TRUE(queue.push(tagged(1, 1)).has_value());
  EXPECT_GT(resource.allocations, allocations);
}

// Growth takes one block; refusing it must leave the queue as it was and leak nothing, whether the
// queued commands were sorted (reordered in place) or not.
TEST(DrawQueue, PushOutOfMemoryLeavesQueueUnchanged) {
  struct Case {
    const char* name;
    std::size_t queued;
    bool sorted;
  };
  // The rows fail the very first allocation, the growth out of the first block, and later growths,
  // with and without a prior sort.
  const Case cases[] = {
      {"first push", 0, false},          {"growth", 16, false},
      {"growth after a sort", 16, true}, {"later growth after a sort", 24, true},
      {"later growth", 36, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingResource resource;
    {
      DrawQueue queue = DrawQueue::init(&resource);
      while (queue.len() < c.queued) {
        ASSERT_TRUE(queue.push(tagged(static_cast<std::int32_t>(queue.len() % 3), 0)).has_value());
      }
      while (queue.len() < queue.capacity()) ASSERT_TRUE(queue.push(tagged(-1, 0)).has_value());
      if (c.sorted) queue.sort();
      const std::vector<DrawCommand> before = contents(queue);
      const std::size_t capacity = queue.capacity();
      const DrawCommand* data = queue.commands().data();
      const std::size_t outstanding = resource.outstanding();
      const std::size_t bytes = resource.bytes_outstanding;

      resource.failNext();
      const tarn_ui::Result<void> result = queue.push(tagged(9, 9));
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), tarn_ui::Error::out_of_memory);
      // Exactly one refusal: the push made a single allocation attempt and reported the failure
      // without retrying.
      EXPECT_EQ(resource.refusals, 1u);
      EXPECT_EQ(queue.len(), before.size());
      EXPECT_EQ(queue.capacity(), capacity);
      EXPECT_EQ(queue.commands().data(), data);
      EXPECT_EQ(contents(queue), before);
      // Block and byte counts are unchanged, so a failed growth neither keeps nor leaks a block.
      EXPECT_EQ(resource.outstanding(), outstanding);
      EXPECT_EQ(resource.bytes_outstanding, bytes);

      // Still fully usable once memory is back.
      resource.allowAll();
      ASSERT_TRUE(queue.push(tagged(-5, 7)).has_value());
      EXPECT_EQ(queue.len(), before.size() + 1);
      queue.sort();
      // -5 is smaller than every key queued before, so after the sort it must be first.
      EXPECT_EQ(queue.commands()[0].draw_order, -5);
    }
    EXPECT_EQ(resource.outstanding(), 0u);
    EXPECT_EQ(resource.bytes_outstanding, 0u);
  }
}

// One block per growth, holding the commands and 16 bytes per slot for the sort: the queue no
// longer keeps a second copy of its capacity.
TEST(DrawQueue, GrowthTakesOneBlockOfCapacityTimesSlotSize) {
  CountingResource resource;
  DrawQueue queue = DrawQueue::init(&resource);
  std::size_t capacity = 0;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const std::size_t allocations = resource.allocations;
    ASSERT_TRUE(queue.push(tagged(static_cast<std::int32_t>(i % 5), i)).has_value());
    if (queue.capacity() == capacity) continue;
    capacity = queue.capacity();
    EXPECT_EQ(resource.allocations, allocations + 1);
    EXPECT_EQ(resource.outstanding(), 1u);
    EXPECT_EQ(resource.bytes_outstanding, capacity * (sizeof(DrawCommand) + 16));
  }
}

// The sort works inside the block taken at growth: neither the queue's resource nor global
// operator new may be called during it, for narrow keys or for keys in every byte.
TEST(DrawQueue, SortTakesNoMemory) {
  struct Case {
    const char* name;
    bool wide_keys;
  };
  const Case cases[] = {{"17 layers", false}, {"keys in every byte", true}};
  std::mt19937 rng(7u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingResource resource;
    DrawQueue queue = DrawQueue::init(&resource);
    for (std::uint32_t i = 0; i < 4000; ++i) {
      const auto order = c.wide_keys ? static_cast<std::int32_t>(rng()) : static_cast<std::int32_t>(rng() % 17) - 8;
      ASSERT_TRUE(queue.push(tagged(order, i)).has_value());
    }
    const std::size_t resource_calls = resource.allocations + resource.deallocations;
    const std::size_t global_calls = tarn_ui_test::global_new_calls;
    queue.sort();
    EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
    EXPECT_EQ(resource.allocations + resource.deallocations, resource_calls);
  }
}

// The first frame grows the queue to hold 1000 commands; the next five frames of the same size
// must reuse that storage through clear, push and sort without a single allocation.
TEST(DrawQueue, SteadyStateFrameAllocatesNothing) {
  CountingResource resource;
  DrawQueue queue = DrawQueue::init(&resource);
  std::mt19937 rng(99u);
  // Fatal gtest assertions need a function returning void, so the lambda reports a failed push
  // through its bool and the caller asserts on it.
  const auto frame = [&] {
    queue.clear();
    for (std::uint32_t i = 0; i < 1000; ++i) {
      const tarn_ui::Result<void> pushed = queue.push(tagged(static_cast<std::int32_t>(rng() % 17), i));
      if (!pushed) return false;
    }
    queue.sort();
    return true;
  };
  ASSERT_TRUE(frame());
  const std::size_t resource_calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(resource.allocations + resource.deallocations, resource_calls);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
}

TEST(DrawQueue, MoveTransfersStorage) {
  CountingResource resource;
  CountingResource other_resource;
  {
    DrawQueue source = DrawQueue::init(&resource);
    for (std::uint32_t i = 0; i < 20; ++i)
      ASSERT_TRUE(source.push(tagged(static_cast<std::int32_t>(20 - i), i)).has_value());
    const std::vector<DrawCommand> before = contents(source);
    const DrawCommand* data = source.commands().data();

    // Moving hands over the block itself: same data pointer, same resource, and the source is left
    // with no length and no capacity.
    DrawQueue moved(std::move(source));
    EXPECT_EQ(moved.commands().data(), data);
    EXPECT_EQ(contents(moved), before);
    EXPECT_EQ(moved.allocator().resource(), &resource);
    EXPECT_EQ(source.len(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from queue is empty
    EXPECT_EQ(source.capacity(), 0u);

    // Assigning over a queue with storage releases that storage to its own resource.
    DrawQueue target = DrawQueue::init(&other_resource);
    ASSERT_TRUE(target.push(tagged(0, 0)).has_value());
    // The target's old block came from other_resource and must go back there, not to the resource
    // the moved storage came from.
    target = std::move(moved);
    EXPECT_EQ(other_resource.outstanding(), 0u);
    EXPECT_EQ(contents(target), before);
    target.sort();
    // The moved commands have orders 20 down to 1, so after sorting the first one is 1.
    EXPECT_EQ(target.commands()[0].draw_order, 1);

    DrawQueue& alias = target;
    // Self move-assignment through a reference must keep every command.
    target = std::move(alias);  // self-assignment keeps everything
    EXPECT_EQ(target.len(), before.size());
  }
  EXPECT_EQ(resource.outstanding(), 0u);
  EXPECT_EQ(resource.bytes_outstanding, 0u);
}

// deinit releases the block once and leaves an empty queue with no storage; calling it again and
// then destroying the queue must not free anything twice.
TEST(DrawQueue, DeinitReleasesOnceAndLeavesAnEmptyQueue) {
  CountingResource resource;
  {
    DrawQueue queue = DrawQueue::init(&resource);
    for (std::uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(queue.push(tagged(0, i)).has_value());
    queue.sort();
    queue.deinit();
    EXPECT_EQ(resource.outstanding(), 0u);
    EXPECT_EQ(queue.len(), 0u);
    EXPECT_EQ(queue.capacity(), 0u);
    EXPECT_TRUE(queue.commands().empty());
    queue.deinit();  // a second call and the destructor release nothing more
  }
  EXPECT_EQ(resource.deallocations, resource.allocations);
  EXPECT_EQ(resource.bytes_outstanding, 0u);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DrawCommand builders for corner quads, triangles, text and nine-slices

namespace builders {

using tarn_ui::DrawGeometry;
using tarn_ui::FontId;
using tarn_ui::RectPoints;

// The geometry tag lives in padding: the record a queue copies and sorts keeps its size.
static_assert(sizeof(void*) != 8 || sizeof(DrawCommand) == 232);
// The geometry tag sits before clip_rect in the record.
static_assert(offsetof(DrawCommand, geometry) < offsetof(DrawCommand, clip_rect));
// A record that was zero-filled reads as an axis-aligned quad.
static_assert(static_cast<std::uint8_t>(DrawGeometry::rect) == 0);
// The triangle builder marks its record as corner geometry, and can do so at compile time.
static_assert(DrawCommand::drawTriangle({0, 0}, {1, 0}, {0, 1}, Color::white(), 2).geometry == DrawGeometry::corners);

// Each builder against a record filled field by field from the documented encoding: any field the
// builder forgets, or fills from the wrong argument, shows as a mismatch of the whole record.
TEST(DrawCommandBuilders, FillTheDocumentedFieldsAndLeaveTheRestAtDefaults) {
  const Color tint{0.25f, 0.5f, 0.75f, 0.5f};
  static constexpr char kLabel[] = "Volume \xC3\xA9";  // bytes are referenced, never copied
  const std::string_view label{kLabel};
  // Corners in top_left, top_right, bottom_left, bottom_right order: a square turned 45 degrees.
  const RectPoints turned{{10, 0}, {20, 10}, {0, 10}, {10, 20}};

  DrawCommand corners{};
  corners.primitive_type = DrawPrimitiveType::quad;
  corners.geometry = DrawGeometry::corners;
  corners.draw_order = -7;
  corners.blend_mode = BlendMode::additive;
  corners.position = turned.top_left;
  corners.line_start = turned.top_right;
  corners.line_end = turned.bottom_right;
  corners.size = turned.bottom_left;
  corners.color = tint;
  corners.texture_id = 5;
  corners.uv_min = {0.25, 0.5};
  corners.uv_max = {2.0, -1.0};

  DrawCommand triangle{};
  triangle.primitive_type = DrawPrimitiveType::triangle;
  triangle.geometry = DrawGeometry::corners;
  triangle.draw_order = 3;
  triangle.position = {1, 2};
  triangle.line_start = {-3, 4};
  triangle.line_end = {5, -6};
  triangle.color = tint;

  DrawCommand text{};
  text.primitive_type = DrawPrimitiveType::text;
  text.draw_order = 9;
  text.position = {4.5, -2};
  text.texture_id = FontId{3};
  text.text_ptr = label.data();
  text.text_len = label.size();
  text.font_size = 22.5;
  text.color = tint;

  DrawCommand nine{};
  nine.primitive_type = DrawPrimitiveType::nine_slice;
  nine.draw_order = kMinOrder;
  nine.position = {30, 40};
  nine.size = {-20, 60};  // an inverted rect keeps its negative width
  nine.texture_id = 8;
  nine.uv_min = {0.5, 0};
  nine.uv_max = {1, 0.5};
  nine.slice_left = 1;
  nine.slice_top = 2;
  nine.slice_right = 3;
  nine.slice_bottom = 4;
  nine.color = tint;

  struct Case {
    const char* name;
    DrawCommand built;
    DrawCommand expected;
  };
  const Case cases[] = {
      {"corner quad", DrawCommand::drawQuadCorners(turned, tint, 5, {0.25, 0.5}, {2.0, -1.0}, -7, BlendMode::additive),
       corners},
      {"triangle", DrawCommand::drawTriangle({1, 2}, {-3, 4}, {5, -6}, tint, 3), triangle},
      {"text", DrawCommand::drawText({4.5, -2}, label, 3, 22.5, tint, 9), text},
      {"inverted nine-slice",
       DrawCommand::drawNineSlice(Rect{30, 40, 10, 100}, 8, {0.5, 0}, {1, 0.5}, 1, 2, 3, 4, tint, kMinOrder), nine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built, c.expected);
    // Checked again on its own so a clip mismatch is named directly instead of inside a
    // whole-record diff.
    EXPECT_EQ(c.built.clip_rect, kHugeClip);
  }
  EXPECT_EQ(DrawCommand::drawText({}, label, 0, 16, tint, 0).text(), label);
  // The text view must point at kLabel itself, not at a copy of its bytes.
  EXPECT_EQ(DrawCommand::drawText({}, label, 0, 16, tint, 0).text().data(), kLabel);
}

// Corner quads and triangles built at compile time, as fixed decorations are.
constexpr DrawCommand kBadge = DrawCommand::drawQuadCorners(RectPoints{{0, 0}, {4, 0}, {0, 4}, {4, 4}}, Color::white(),
                                                            1, {0, 0}, {1, 1}, 2, BlendMode::alpha);
// Confirms the corner encoding at compile time: with corners in top_left, top_right, bottom_left,
// bottom_right order, bottom_right {4, 4} lands in line_end and bottom_left {0, 4} in size.
static_assert(kBadge.line_end == Vec2{4, 4} && kBadge.size == Vec2{0, 4});

// drawQuad and drawLine are untouched by the new tag: their records still read as rect geometry.
TEST(DrawCommandBuilders, QuadAndLineKeepRectGeometry) {
  // drawQuad and drawLine records both read as rect geometry.
  EXPECT_EQ(DrawCommand::drawQuad({1, 2}, {0, 0}, Color::white(), 1, {}, {1, 1}, 0, BlendMode::alpha).geometry,
            DrawGeometry::rect);
  EXPECT_EQ(DrawCommand::drawLine({1, 2}, {3, 4}, 2, Color::white(), 0).geometry, DrawGeometry::rect);
}

}  // namespace builders
