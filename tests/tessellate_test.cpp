/*
 * Checks the tessellator that turns draw commands into vertices, indices and draw batches, and the
 * UTF-8 decoder it uses for text. A fake monospaced font, a white-texel lookup and a texture-size
 * source reach the tessellator through its GlyphSource and TextureSizeSource hooks. Each case
 * tessellates a short command list, runs expectWellFormed, then compares corners, glyph quads,
 * nine-slice spans or batch tables with worked values. One Tessellator usually serves many cases,
 * so each tessellate call replaces the previous output. The last tests count or fail allocations
 * through the shared test resources.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tarn_ui_tessellate.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

// Texture of the fake font, and the only texture fakeWhite reports a white texel for.
constexpr std::uint32_t kAtlas = 7;
// The only texture fakeTextureSize gives a size to (64 x 32); nine-slice spans below are worked
// out against it.
constexpr std::uint32_t kSkin = 3;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A monospaced font in atlas kAtlas: every glyph 6 x 10 pixels, one pixel right of the pen and 9
// above the baseline, advancing 8 ('W' 12), the atlas cut in 16 x 16 cells by code point. 'A'
// followed by 'V' kerns by -2. U+FFFD advances 9; '#' has no glyph. Ascent 12, line height 16.
// The atlas has a white texel at (0.5 / 256, 0.5 / 256).
struct FakeFont {
  int glyph_calls = 0;
};

// The context must be a FakeFont. The cell comes from the code point, for example 'A' (65) lies in
// column 1 and row 4, so its u runs from 1/16 to 2/16. Returning false for '#' makes the
// tessellator skip that glyph.
bool fakeGlyph(void* context, FontId, double, char32_t code, Glyph* out) {
  ++static_cast<FakeFont*>(context)->glyph_calls;
  if (code == U'#') return false;
  const double cell = 1.0 / 16.0;
  const double u = double(code % 16) * cell;
  const double v = double((code / 16) % 16) * cell;
  *out = Glyph{kAtlas,      Vec2{u, v},  Vec2{u + cell, v + cell},
               Vec2{1, -9}, Vec2{6, 10}, code == U'W' ? 12.0 : (code == 0xFFFD ? 9.0 : 8.0)};
  return true;
}
void fakeMetrics(void*, FontId, double, double* ascent, double* line_height) {
  *ascent = 12;
  *line_height = 16;
}
// Order matters: only A followed by V kerns, so in "AVA" the pair V, A adds nothing.
double fakeKerning(void*, FontId, double, char32_t left, char32_t right) {
  return left == U'A' && right == U'V' ? -2.0 : 0.0;
}
// Every texture but the atlas reports no white texel, so a fill after a kSkin sprite cannot join
// that sprite's batch.
bool fakeWhite(void*, std::uint32_t texture, Vec2* uv) {
  if (texture != kAtlas) return false;
  *uv = Vec2{0.5 / 256, 0.5 / 256};
  return true;
}
// Unknown textures report a zero size, and a nine-slice of such a texture draws nothing.
Vec2 fakeTextureSize(void*, std::uint32_t texture) { return texture == kSkin ? Vec2{64, 32} : Vec2{}; }

GlyphSource fakeSource(FakeFont* font) { return GlyphSource{&fakeGlyph, &fakeMetrics, &fakeKerning, &fakeWhite, font}; }

// Twice the signed area of the triangle, with differences taken in double. With y growing
// downward, a non-negative value means a clockwise or degenerate turn on screen.
double cross(const Vertex& a, const Vertex& b, const Vertex& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// What every output must satisfy: finite vertices, indices in range, clockwise triangles, and
// batches that cover the indices in order, each exactly once.
void expectWellFormed(const Tessellator& t) {
  for (const Vertex& v : t.vertices()) {
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v));
  }
  ASSERT_EQ(t.indices().size() % 3, 0u);
  for (const std::uint32_t i : t.indices()) ASSERT_LT(i, t.vertices().size());
  for (std::size_t i = 0; i < t.indices().size(); i += 3) {
    const auto& v = t.vertices();
    EXPECT_GE(cross(v[t.indices()[i]], v[t.indices()[i + 1]], v[t.indices()[i + 2]]), 0.0) << "triangle " << i / 3;
  }
  // The offset the next batch must start at. A batch with zero indices fails the count check even
  // if the offsets line up.
  std::size_t next = 0;
  for (const DrawBatch& b : t.batches()) {
    EXPECT_EQ(b.index_offset, next);
    EXPECT_GT(b.index_count, 0u);
    next += b.index_count;
  }
  EXPECT_EQ(next, t.indices().size());
}

struct Corner {
  double x, y, u, v;
};

// The corners of each triangle in index order, as (x, y, u, v), for comparison with a table.
std::vector<Corner> triangleCorners(const Tessellator& t) {
  // One Corner per index, so a vertex shared by both triangles of a quad appears once in each.
  std::vector<Corner> out;
  for (const std::uint32_t i : t.indices()) {
    const Vertex& v = t.vertices()[i];
    out.push_back(Corner{v.x, v.y, v.u, v.v});
  }
  return out;
}

TEST(Tessellator, PrimitivesBecomeClockwiseTriangles) {
  const Color tint{1.0f, 0.5f, 0.0f, 0.25f};
  const Vec2 uv0{0.25, 0.5};
  const Vec2 uv1{0.75, 1.0};
  struct Case {
    const char* name;
    DrawCommand cmd;
    std::vector<Corner> corners;  // per index, in order
  };
  // Position 40 with width -30 covers x 10 to 40, the same rectangle as the first case, with the
  // texture mirrored.
  DrawCommand mirrored = DrawCommand::drawQuad({40, 20}, {-30, 40}, tint, kSkin, uv0, uv1, 0, BlendMode::alpha);
  const Case cases[] = {
      {"textured quad, outline order",
       DrawCommand::drawQuad({10, 20}, {30, 40}, tint, kSkin, uv0, uv1, 0, BlendMode::alpha),
       {{10, 20, 0.25, 0.5},
        {40, 20, 0.75, 0.5},
        {40, 60, 0.75, 1},
        {10, 20, 0.25, 0.5},
        {40, 60, 0.75, 1},
        {10, 60, 0.25, 1}}},
      // A negative width mirrors the quad: both triangles are reversed, the texture stays mirrored.
      {"mirrored quad",
       mirrored,
       {{40, 20, 0.25, 0.5},
        {10, 60, 0.75, 1},
        {10, 20, 0.75, 0.5},
        {40, 20, 0.25, 0.5},
        {40, 60, 0.25, 1},
        {10, 60, 0.75, 1}}},
      {"corner quad, turned 90 degrees",
       DrawCommand::drawQuadCorners(RectPoints{{10, 0}, {10, 10}, {0, 0}, {0, 10}}, tint, kSkin, uv0, uv1, 0,
                                    BlendMode::alpha),
       {{10, 0, 0.25, 0.5},
        {10, 10, 0.75, 0.5},
        {0, 10, 0.75, 1},
        {10, 0, 0.25, 0.5},
        {0, 10, 0.75, 1},
        {0, 0, 0.25, 1}}},
      // Not a parallelogram (a dart): (first, second, third) and (first, third, fourth), the second
      // one reversed to turn clockwise.
      {"concave corner quad",
       DrawCommand::drawQuadCorners(RectPoints{{0, 0}, {10, 5}, {2, 5}, {0, 10}}, tint, kSkin, uv0, uv1, 0,
                                    BlendMode::alpha),
       {{0, 0, 0.25, 0.5}, {10, 5, 0.75, 0.5}, {0, 10, 0.75, 1}, {0, 0, 0.25, 0.5}, {2, 5, 0.25, 1}, {0, 10, 0.75, 1}}},
      {"counter-clockwise triangle is reversed",
       [&] {
         // drawTriangle takes no texture, so it is set afterwards. (0,0), (0,10), (10,10) turns
         // counter-clockwise with y down, hence the expected order swaps the last two corners.
         DrawCommand c = DrawCommand::drawTriangle({0, 0}, {0, 10}, {10, 10}, tint, 0);
         c.texture_id = kSkin;
         c.uv_min = uv0;
         c.uv_max = uv1;
         return c;
       }(),
       {{0, 0, 0.25, 0.5}, {10, 10, 0.75, 1}, {0, 10, 0.75, 0.5}}},
      {"line, a quad around the segment",
       [&] {
         // A width of -4 gives y from 3 to 7, 2 on each side of y 5. Only the texture is set, so
         // the uv span stays 0 to 1.
         DrawCommand c = DrawCommand::drawLine({0, 5}, {10, 5}, -4, tint, 0);
         c.texture_id = kSkin;
         return c;
       }(),
       {{0, 3, 0, 0}, {10, 3, 1, 0}, {10, 7, 1, 1}, {0, 3, 0, 0}, {10, 7, 1, 1}, {0, 7, 0, 1}}},
  };
  // Shared by every case. The exact corner counts show each tessellate call leaves only its own
  // output.
  Tessellator t = Tessellator::init(Allocator{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.tessellate({&c.cmd, 1}));
    expectWellFormed(t);
    const std::vector<Corner> got = triangleCorners(t);
    ASSERT_EQ(got.size(), c.corners.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Vertex stores floats, so expected doubles are narrowed before comparing.
      EXPECT_FLOAT_EQ(float(got[i].x), float(c.corners[i].x)) << "corner " << i;
      EXPECT_FLOAT_EQ(float(got[i].y), float(c.corners[i].y)) << "corner " << i;
      EXPECT_FLOAT_EQ(float(got[i].u), float(c.corners[i].u)) << "corner " << i;
      EXPECT_FLOAT_EQ(float(got[i].v), float(c.corners[i].v)) << "corner " << i;
    }
    for (const Vertex& v : t.vertices()) {
      EXPECT_EQ(v.r, 255);
      EXPECT_EQ(v.g, 128);  // 127.5 rounds away from zero
      EXPECT_EQ(v.b, 0);
      EXPECT_EQ(v.a, 64);  // 63.75
    }
    ASSERT_EQ(t.batches().size(), 1u);
    EXPECT_EQ(t.batches()[0].texture_id, kSkin);
  }
}

TEST(Tessellator, ColoursClampAndNanReadsAsOne) {
  // Worked clamp: red -0.5 becomes 0, green 2.0 becomes 255, blue NaN reads as 1 so 255, and alpha
  // 0.5 gives 127.5, which rounds to 128.
  const DrawCommand cmd = DrawCommand::drawQuad({0, 0}, {1, 1}, Color{-0.5f, 2.0f, std::nanf(""), 0.5f}, 0, {}, {1, 1},
                                                0, BlendMode::alpha);
  Tessellator t = Tessellator::init(Allocator{});
  ASSERT_TRUE(t.tessellate({&cmd, 1}));
  ASSERT_EQ(t.vertices().size(), 4u);
  EXPECT_EQ(t.vertices()[0].r, 0);
  EXPECT_EQ(t.vertices()[0].g, 255);
  EXPECT_EQ(t.vertices()[0].b, 255);
  EXPECT_EQ(t.vertices()[0].a, 128);
}

TEST(Tessellator, NonFiniteOrHugeGeometryDrawsNothing) {
  const Color white = Color::white();
  const auto quadAt = [&](Vec2 p, Vec2 s) { return DrawCommand::drawQuad(p, s, white, 0, {}, {1, 1}, 0, {}); };
  struct Case {
    const char* name;
    DrawCommand cmd;
  };
  DrawCommand nan_uv = quadAt({0, 0}, {10, 10});
  nan_uv.uv_max.x = kNan;
  DrawCommand nan_font = DrawCommand::drawText({0, 0}, "Hi", 0, kNan, white, 0);
  DrawCommand zero_font = DrawCommand::drawText({0, 0}, "Hi", 0, 0.0, white, 0);
  // The infinite value is the left border; the other three are finite.
  DrawCommand nine = DrawCommand::drawNineSlice(Rect{0, 0, 10, 10}, kSkin, {}, {1, 1}, kInf, 1, 1, 1, white, 0);
  DrawCommand unknown_size = DrawCommand::drawNineSlice(Rect{0, 0, 10, 10}, 99, {}, {1, 1}, 1, 1, 1, 1, white, 0);
  // "far corner overflows" has a position of 9e6 and a width of 9e6, giving a far edge of 1.8e7.
  // That passes the 1e7 bound the "beyond 1e7" case names, although the position alone does not.
  const Case cases[] = {
      {"NaN position", quadAt({kNan, 0}, {10, 10})},
      {"infinite size", quadAt({0, 0}, {kInf, 10})},
      {"far corner overflows", quadAt({9e6, 0}, {9e6, 10})},
      {"beyond 1e7", quadAt({2e7, 0}, {1, 1})},
      {"NaN texture coordinate", nan_uv},
      {"NaN corner",
       DrawCommand::drawQuadCorners(RectPoints{{0, 0}, {1, 0}, {0, 1}, {kNan, 1}}, white, 0, {}, {1, 1}, 0, {})},
      {"NaN triangle corner", DrawCommand::drawTriangle({0, 0}, {kInf, 0}, {0, 1}, white, 0)},
      {"NaN line width", DrawCommand::drawLine({0, 0}, {10, 0}, kNan, white, 0)},
      {"zero-length line", DrawCommand::drawLine({5, 5}, {5, 5}, 2, white, 0)},
      {"infinite line end", DrawCommand::drawLine({0, 0}, {kInf, 0}, 2, white, 0)},
      {"NaN font size", nan_font},
      {"zero font size", zero_font},
      {"NaN text position", DrawCommand::drawText({kNan, 0}, "Hi", 0, 16, white, 0)},
      {"infinite nine-slice border", nine},
      {"nine-slice of a texture of unknown size", unknown_size},
  };
  FakeFont font;
  // Text and nine-slice commands need these hooks to draw at all. Here their bad sizes and
  // positions must still leave the output empty.
  Tessellator t = Tessellator::init(Allocator{}, fakeSource(&font), TextureSizeSource{&fakeTextureSize, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping a command is not an error: tessellate still succeeds and the output stays empty.
    ASSERT_TRUE(t.tessellate({&c.cmd, 1}));
    EXPECT_TRUE(t.vertices().empty());
    EXPECT_TRUE(t.indices().empty());
    EXPECT_TRUE(t.batches().empty());
  }
}

TEST(Tessellator, HugeTextureCoordinatesAreClamped) {
  const DrawCommand cmd =
      DrawCommand::drawQuad({0, 0}, {1, 1}, Color::white(), kSkin, {-1e300, 0}, {1e300, 1}, 0, BlendMode::alpha);
  Tessellator t = Tessellator::init(Allocator{});
  ASSERT_TRUE(t.tessellate({&cmd, 1}));
  ASSERT_EQ(t.vertices().size(), 4u);
  // -1e300 and 1e300 are clamped to -1e6 and 1e6 instead of passing through.
  EXPECT_EQ(t.vertices()[0].u, -1e6f);
  EXPECT_EQ(t.vertices()[1].u, 1e6f);
}

class TessellatorBatches : public ::testing::Test {
 protected:
  // An untextured white 10 x 10 quad: texture 0, two triangles, six indices.
  DrawCommand fill(Rect clip = kNoClip, BlendMode blend = BlendMode::alpha) const {
    DrawCommand c = DrawCommand::drawQuad({0, 0}, {10, 10}, Color::white(), 0, {}, {1, 1}, 0, blend);
    c.clip_rect = clip;
    return c;
  }
  DrawCommand sprite(std::uint32_t texture, Rect clip = kNoClip) const {
    DrawCommand c = DrawCommand::drawQuad({0, 0}, {10, 10}, Color::white(), texture, {}, {1, 1}, 0, BlendMode::alpha);
    c.clip_rect = clip;
    return c;
  }
  DrawCommand text(Rect clip = kNoClip) const {
    DrawCommand c = DrawCommand::drawText({0, 0}, "ab", 0, 16, Color::white(), 0);
    c.clip_rect = clip;
    return c;
  }
  FakeFont font;
  // Each TEST_F gets a fresh fixture, but within one test every case reuses this tessellator.
  Tessellator t = Tessellator::init(Allocator{}, fakeSource(&font), TextureSizeSource{&fakeTextureSize, nullptr});
};

TEST_F(TessellatorBatches, ConsecutiveCommandsSharingStateMerge) {
  const Rect clip{0, 0, 100, 50};
  struct Case {
    const char* name;
    std::vector<DrawCommand> commands;
    std::vector<std::uint32_t> textures;  // of the batches, in order
    std::vector<std::uint32_t> counts;    // their index counts
  };
  // Quads add 6 indices and a two-letter text adds 12. In the atlas case the first fill stays in a
  // texture-0 batch because no atlas batch exists yet, then 12 + 6 + 12 + 6 = 36 go to the atlas.
  // The two unbounded left clip edges count as equal, so 6 + 6 merge into 12.
  const Case cases[] = {
      {"same texture, clip and blend merge", {sprite(kSkin), sprite(kSkin), sprite(kSkin)}, {kSkin}, {18}},
      {"a texture change splits", {sprite(kSkin), sprite(5), sprite(kSkin)}, {kSkin, 5, kSkin}, {6, 6, 6}},
      {"a clip change splits", {fill(), fill(clip), fill(clip), fill()}, {0, 0, 0}, {6, 12, 6}},
      {"a blend change splits", {fill(), fill(kNoClip, BlendMode::additive), fill()}, {0, 0, 0}, {6, 6, 6}},
      // The atlas has a white texel: the fills after text join its batch.
      {"fills after text join the atlas", {fill(), text(), fill(), text(), fill()}, {0, kAtlas}, {6, 36}},
      {"a texture without a white texel keeps fills apart", {sprite(kSkin), fill()}, {kSkin, 0}, {6, 6}},
      {"a NaN clip edge is unbounded and still merges",
       {fill(Rect{kNan, 0, 100, 50}), fill(Rect{-1e10, 0, 100, 50})},
       {0},
       {12}},
      // An empty nine-slice opens a batch and draws nothing in it; text without glyphs opens none.
      {"commands that draw nothing leave no batch",
       {sprite(kSkin), DrawCommand::drawNineSlice(Rect{0, 0, 0, 10}, kSkin, {}, {1, 1}, 1, 1, 1, 1, Color::white(), 0),
        DrawCommand::drawText({0, 0}, "##", 0, 16, {}, 0), sprite(kSkin)},
       {kSkin},
       {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.tessellate(c.commands));
    expectWellFormed(t);
    // The batch count is checked first so the indexing below cannot run past the batches.
    ASSERT_EQ(t.batches().size(), c.textures.size());
    for (std::size_t i = 0; i < c.textures.size(); ++i) {
      EXPECT_EQ(t.batches()[i].texture_id, c.textures[i]) << "batch " << i;
      EXPECT_EQ(t.batches()[i].index_count, c.counts[i]) << "batch " << i;
    }
  }
}

TEST_F(TessellatorBatches, BatchesCarryClipAndBlend) {
  const Rect clip{5, 6, 70, 80};
  DrawCommand a = fill(clip, BlendMode::premultiplied);
  ASSERT_TRUE(t.tessellate({&a, 1}));
  ASSERT_EQ(t.batches().size(), 1u);
  EXPECT_EQ(t.batches()[0].clip_rect, clip);
  EXPECT_EQ(t.batches()[0].blend_mode, BlendMode::premultiplied);
  // A fill drawn from the atlas's white texel samples that texel at every corner.
  const DrawCommand pair[] = {text(), fill()};
  // The fill comes after the text, so it joins the atlas batch and takes the last four vertices.
  ASSERT_TRUE(t.tessellate(pair));
  for (std::size_t i = t.vertices().size() - 4; i < t.vertices().size(); ++i) {
    EXPECT_FLOAT_EQ(t.vertices()[i].u, float(0.5 / 256));
    EXPECT_FLOAT_EQ(t.vertices()[i].v, float(0.5 / 256));
  }
}

TEST(Tessellator, TextPlacesOneQuadPerGlyph) {
  struct Case {
    const char* name;
    DrawCommand cmd;
    std::vector<double> lefts;  // of each glyph's quad
    double top;                 // of every glyph's quad
    std::vector<double> us;     // each quad's uv_min.x
  };
  DrawCommand boxed = DrawCommand::drawText({100, 50}, "AB", 0, 16, Color::white(), 0);
  // Worked: "AB" is 16 wide and the box 40, so (40 - 16) / 2 = 12 and the first glyph starts at
  // 113 after its offset of 1.
  boxed.size = Vec2{40, 30};  // advance 16: starts at 100 + 12; line height 16: top at 50 + 7
  // Expected left u of each glyph quad, its column in the 16-column atlas.
  const double a = double(U'A' % 16) / 16;
  const double b = double(U'B' % 16) / 16;
  const double v = double(U'V' % 16) / 16;
  const double w = double(U'W' % 16) / 16;
  const double repl = double(0xFFFD % 16) / 16;
  // Kerning: A's pen is 0 (left 1), plus 8 and -2 gives 6 (left 7), plus 8 gives 14 (left 15).
  // Invalid bytes: U+FFFD's pen is 8, and each advances 9, so the lefts are 9, 18 and 27.
  const Case cases[] = {
      {"pen from the rounded position, baseline at ascent",
       DrawCommand::drawText({10.4, 20.6}, "AB", 0, 16, Color::white(), 0),
       {11, 19},
       21 + 12 - 9,
       {a, b}},
      {"kerning pulls a pair together",
       DrawCommand::drawText({0, 0}, "AVA", 0, 16, Color::white(), 0),
       {1, 7, 15},
       3,
       {a, v, a}},
      {"advances differ per glyph", DrawCommand::drawText({0, 0}, "WA", 0, 16, Color::white(), 0), {1, 13}, 3, {w, a}},
      {"a missing glyph neither draws nor moves the pen",
       DrawCommand::drawText({0, 0}, "A#B", 0, 16, Color::white(), 0),
       {1, 9},
       3,
       {a, b}},
      {"invalid bytes become U+FFFD, one each",
       DrawCommand::drawText({0, 0},
                             "A\xC3\xFF"
                             "B",
                             0, 16, Color::white(), 0),
       {1, 9, 18, 27},
       3,
       {a, repl, repl, b}},
      {"two-byte sequence is one glyph",
       DrawCommand::drawText({0, 0}, "\xC3\xA9", 0, 16, Color::white(), 0),
       {1},
       3,
       {double(0xE9 % 16) / 16}},
      {"centred in the box", boxed, {113, 121}, 57 + 3, {a, b}},
  };
  FakeFont font;
  // No texture-size source: text needs only the glyph hooks.
  Tessellator t = Tessellator::init(Allocator{}, fakeSource(&font));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.tessellate({&c.cmd, 1}));
    expectWellFormed(t);
    // Four vertices per drawn glyph; a skipped '#' adds none.
    ASSERT_EQ(t.vertices().size(), 4 * c.lefts.size());
    for (std::size_t g = 0; g < c.lefts.size(); ++g) {
      // Vertex 0 and vertex 2 of each glyph quad are its top-left and bottom-right corners, as in
      // the quads' outline order.
      const Vertex& top_left = t.vertices()[4 * g];
      const Vertex& bottom_right = t.vertices()[4 * g + 2];
      EXPECT_FLOAT_EQ(top_left.x, float(c.lefts[g])) << "glyph " << g;
      EXPECT_FLOAT_EQ(top_left.y, float(c.top)) << "glyph " << g;
      EXPECT_FLOAT_EQ(bottom_right.x - top_left.x, 6.0f) << "glyph " << g;
      EXPECT_FLOAT_EQ(bottom_right.y - top_left.y, 10.0f) << "glyph " << g;
      EXPECT_FLOAT_EQ(top_left.u, float(c.us[g])) << "glyph " << g;
      EXPECT_FLOAT_EQ(bottom_right.u, float(c.us[g] + 1.0 / 16)) << "glyph " << g;
    }
    ASSERT_EQ(t.batches().size(), 1u);
    EXPECT_EQ(t.batches()[0].texture_id, kAtlas);
  }
}

TEST(Tessellator, TextWithoutAGlyphSourceDrawsNothing) {
  const DrawCommand cmd = DrawCommand::drawText({0, 0}, "Hello", 0, 16, Color::white(), 0);
  // Without a GlyphSource, text yields no output yet tessellate still reports success.
  Tessellator t = Tessellator::init(Allocator{});
  ASSERT_TRUE(t.tessellate({&cmd, 1}));
  EXPECT_TRUE(t.vertices().empty());
  EXPECT_TRUE(t.batches().empty());
}

// The skin is 64 x 32 texels; the region is all of it.
TEST(Tessellator, NineSliceCutsLikeTheSdlRenderer) {
  struct Span {
    double lo, hi, tex_lo, tex_hi;  // pixels and texture coordinates along one axis
  };
  struct Case {
    const char* name;
    Rect rect;
    double left, top, right, bottom;
    std::vector<Span> columns;  // drawn, left to right
    std::vector<Span> rows;     // drawn, top to bottom
  };
  // Top and bottom borders of 4 on a 32-texel height cut at 4 / 32 = 0.125 and 0.875.
  const std::vector<Span> full_rows = {{0, 4, 0, 0.125}, {4, 36, 0.125, 0.875}, {36, 40, 0.875, 1}};
  // Shrink to target: borders 8 + 8 exceed the width 10, so each becomes 5 and cuts 5 texels (5/64
  // and 59/64). The empty centre column is not drawn, leaving 2 x 3 parts.
  const Case cases[] = {
      {"borders at texture size",
       Rect{0, 0, 100, 40},
       8,
       4,
       8,
       4,
       {{0, 8, 0, 0.125}, {8, 92, 0.125, 0.875}, {92, 100, 0.875, 1}},
       full_rows},
      // Narrower than both borders: they shrink to 5 each (and cut 5 texels), the centre is empty.
      {"borders shrink to fit the target",
       Rect{0, 0, 10, 40},
       8,
       4,
       8,
       4,
       {{0, 5, 0, 5.0 / 64}, {5, 10, 59.0 / 64, 1}},
       full_rows},
      // Borders past the texture shrink to it first: 48 + 48 > 64 gives 32 + 32.
      {"borders shrink to fit the region",
       Rect{0, 0, 100, 40},
       48,
       0,
       48,
       0,
       {{0, 32, 0, 0.5}, {32, 68, 0.5, 0.5}, {68, 100, 0.5, 1}},
       {{0, 40, 0, 1}}},
      // A negative size extends up and left from the position.
      {"inverted rect",
       Rect{100, 40, 0, 0},
       8,
       4,
       8,
       4,
       {{0, 8, 0, 0.125}, {8, 92, 0.125, 0.875}, {92, 100, 0.875, 1}},
       full_rows},
  };
  Tessellator t = Tessellator::init(Allocator{}, {}, TextureSizeSource{&fakeTextureSize, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawCommand cmd =
        DrawCommand::drawNineSlice(c.rect, kSkin, {0, 0}, {1, 1}, c.left, c.top, c.right, c.bottom, Color::white(), 0);
    ASSERT_TRUE(t.tessellate({&cmd, 1}));
    expectWellFormed(t);
    // Only parts with a non-empty span are drawn, so the vertex count follows the listed columns
    // and rows.
    ASSERT_EQ(t.vertices().size(), 4 * c.columns.size() * c.rows.size());
    std::size_t part = 0;
    // Parts come out row by row, each row left to right, four vertices apiece.
    for (const Span& row : c.rows) {
      for (const Span& col : c.columns) {
        const Vertex& tl = t.vertices()[4 * part];
        const Vertex& br = t.vertices()[4 * part + 2];
        // The counter is incremented inside the trace message, once per part.
        SCOPED_TRACE(::testing::Message() << "part " << part++);
        EXPECT_FLOAT_EQ(tl.x, float(col.lo));
        EXPECT_FLOAT_EQ(br.x, float(col.hi));
        EXPECT_FLOAT_EQ(tl.u, float(col.tex_lo));
        EXPECT_FLOAT_EQ(br.u, float(col.tex_hi));
        EXPECT_FLOAT_EQ(tl.y, float(row.lo));
        EXPECT_FLOAT_EQ(br.y, float(row.hi));
        EXPECT_FLOAT_EQ(tl.v, float(row.tex_lo));
        EXPECT_FLOAT_EQ(br.v, float(row.tex_hi));
      }
    }
  }
}

TEST(Tessellator, SteadyFrameAllocatesNothingAndGrowthKeepsContents) {
  tarn_ui_test::CountingResource resource;
  FakeFont font;
  Tessellator t = Tessellator::init(Allocator{&resource}, fakeSource(&font));
  std::vector<DrawCommand> commands;
  // Each step adds one quad and five glyphs, so 24 vertices. The quad of step 499 therefore begins
  // at vertex 24 * 499, with x 499.
  for (int i = 0; i < 500; ++i) {
    commands.push_back(DrawCommand::drawQuad({double(i), 0}, {10, 10}, Color::white(), std::uint32_t(i % 3), {}, {1, 1},
                                             i, BlendMode::alpha));
    commands.push_back(DrawCommand::drawText({double(i), 20}, "Label", 0, 16, Color::white(), i));
  }
  ASSERT_TRUE(t.tessellate(commands));  // grows past every first capacity
  expectWellFormed(t);
  EXPECT_EQ(t.vertices().size(), 500u * 4 + 500u * 5 * 4);
  EXPECT_FLOAT_EQ(t.vertices()[24 * 499].x, 499.0f);  // the first vertex of the last quad, moved intact
  // After the growing frame, identical frames must reuse the capacity already held.
  const std::size_t before = resource.allocations;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(t.tessellate(commands));
  EXPECT_EQ(resource.allocations, before);
  // deinit must return every block, so none stays outstanding.
  t.deinit();
  EXPECT_EQ(resource.outstanding(), 0u);
}

TEST(Tessellator, OutOfMemoryKeepsTheCommandsBefore) {
  tarn_ui_test::FailingResource resource;
  Tessellator t = Tessellator::init(Allocator{&resource});
  std::vector<DrawCommand> commands;
  for (int i = 0; i < 100; ++i) {
    // A different texture per quad keeps each quad in its own batch, 100 in all.
    commands.push_back(DrawCommand::drawQuad({0, 0}, {1, 1}, Color::white(), std::uint32_t(i), {}, {1, 1}, 0, {}));
  }
  // Every allocation from the fourth on fails: the batches, vertices and indices take their first
  // blocks, then the seventeenth texture outgrows the batches' first block.
  resource.fail_at = 4;
  resource.fail_from_then_on = true;
  // The failing allocation stops tessellate with out_of_memory. The 16 complete batches before it
  // remain and still pass expectWellFormed.
  const Result<void> r = t.tessellate(commands);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Error::out_of_memory);
  expectWellFormed(t);
  EXPECT_EQ(t.batches().size(), 16u);
  EXPECT_EQ(t.vertices().size(), 16u * 4);
  // With allocation allowed again, the same list completes in full.
  resource.allowAll();
  ASSERT_TRUE(t.tessellate(commands));
  EXPECT_EQ(t.batches().size(), 100u);
}

TEST(Tessellator, MovedFromIsEmptyAndUsable) {
  const DrawCommand cmd = DrawCommand::drawQuad({0, 0}, {1, 1}, Color::white(), 0, {}, {1, 1}, 0, {});
  Tessellator a = Tessellator::init(Allocator{});
  ASSERT_TRUE(a.tessellate({&cmd, 1}));
  // Move construction hands the output to b; a stays empty but can tessellate again.
  Tessellator b = std::move(a);
  EXPECT_EQ(b.vertices().size(), 4u);
  EXPECT_TRUE(a.vertices().empty());  // NOLINT(bugprone-use-after-move): the moved-from state is documented
  ASSERT_TRUE(a.tessellate({&cmd, 1}));
  EXPECT_EQ(a.vertices().size(), 4u);
  // Move assignment replaces the output b already held.
  b = std::move(a);
  EXPECT_EQ(b.vertices().size(), 4u);
}

TEST(DecodeUtf8, WellFormedAndInvalidSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<char32_t> code_points;
  };
  const Case cases[] = {
      {"ascii", "Az", {U'A', U'z'}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
      {"stray continuation byte",
       "\x80"
       "A",
       {0xFFFD, U'A'}},
      {"overlong two-byte form", "\xC0\xAF", {0xFFFD, 0xFFFD}},
      {"overlong three-byte form", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"cut short at the end", "A\xE2\x82", {U'A', 0xFFFD, 0xFFFD}},
      {"cut short by a byte that continues nothing",
       "\xE2"
       "AB",
       {0xFFFD, U'A', U'B'}},
      {"embedded NUL", std::string("a\0b", 3), {U'a', 0, U'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> got;
    // decodeUtf8 moves i past the bytes it consumed. The cases show each bad byte yields one
    // U+FFFD, and a lead byte followed by a non-continuation byte consumes only itself, so the
    // next byte decodes on its own.
    for (std::size_t i = 0; i < c.bytes.size();) got.push_back(decodeUtf8(c.bytes, &i));
    EXPECT_EQ(got, c.code_points);
  }
}

}  // namespace
