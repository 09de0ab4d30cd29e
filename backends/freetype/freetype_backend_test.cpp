#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <tarn_ui_freetype.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using namespace tarn_ui::freetype;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool overlap(const ShelfPacker::Place& a, int aw, int ah, const ShelfPacker::Place& b, int bw, int bh) {
  return a.x < b.x + bw && b.x < a.x + aw && a.y < b.y + bh && b.y < a.y + ah;
}

TEST(ShelfPacker, PlacesWithoutOverlapThenGrowsKeepingPlaces) {
  ShelfPacker packer(32, 64);
  struct Placed {
    ShelfPacker::Place place;
    int w, h;
  };
  std::vector<Placed> placed;
  const int sizes[][2] = {{10, 8}, {10, 8}, {10, 8}, {5, 12}, {30, 6}, {9, 8}, {20, 20}, {40, 10}, {16, 16}};
  bool grew = false;
  for (const auto& s : sizes) {
    ShelfPacker::Place p{};
    ASSERT_TRUE(packer.pack(s[0], s[1], 1, &p));
    grew = grew || p.grew;
    for (const Placed& q : placed) EXPECT_FALSE(overlap(p, s[0], s[1], q.place, q.w, q.h));
    EXPECT_LE(p.x + s[0], packer.size());
    EXPECT_LE(p.y + s[1], packer.size());
    placed.push_back({p, s[0], s[1]});
  }
  EXPECT_TRUE(grew);  // 20 x 20 finds no room at 32
  EXPECT_EQ(packer.size(), 64);
  // Same-height rectangles share a shelf, left to right.
  EXPECT_EQ(placed[1].place.y, placed[0].place.y);
  EXPECT_EQ(placed[1].place.x, placed[0].place.x + 10);
}

TEST(ShelfPacker, FullEvictsTheLeastRecentlyUsedShelfNeverOneOfThisFrame) {
  ShelfPacker packer(16, 16);
  ShelfPacker::Place a{};
  ShelfPacker::Place b{};
  ASSERT_TRUE(packer.pack(16, 8, 1, &a));  // shelf 0, frame 1
  ASSERT_TRUE(packer.pack(16, 8, 2, &b));  // shelf 1, frame 2
  ShelfPacker::Place c{};
  // Full in frame 2: shelf 0 was last used in frame 1, so it goes.
  ASSERT_TRUE(packer.pack(8, 8, 2, &c));
  EXPECT_TRUE(c.evicted);
  EXPECT_EQ(c.shelf, a.shelf);
  EXPECT_EQ(c.y, a.y);
  // Both shelves now used in frame 2: nothing may be evicted within it.
  ShelfPacker::Place d{};
  EXPECT_TRUE(packer.pack(8, 8, 2, &d));  // the rest of shelf 0
  EXPECT_FALSE(packer.pack(8, 8, 2, &d));
  // A touch keeps a shelf: in frame 3 shelf 1 (touched) stays and shelf 0 goes.
  packer.touch(b.shelf, 3);
  ASSERT_TRUE(packer.pack(8, 8, 3, &d));
  EXPECT_TRUE(d.evicted);
  EXPECT_EQ(d.shelf, a.shelf);
  EXPECT_FALSE(packer.pack(32, 8, 3, &d));  // wider than the largest size
}

class FreeTypeGlyphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    glyphs = FreeTypeGlyphs::init(Allocator{&resource}, 100, AtlasLimits{64, 128});
    ASSERT_TRUE(glyphs.loadFont(0, kFont));
  }
  tarn_ui_test::CountingResource resource;
  FreeTypeGlyphs glyphs;
};

TEST_F(FreeTypeGlyphsTest, GlyphsSitInTheirPageWithChangesReported) {
  Glyph a{};
  ASSERT_TRUE(glyphs.glyph(0, 16, U'A', &a));
  EXPECT_EQ(a.texture_id, 100u);
  EXPECT_GT(a.size.x, 5.0);
  EXPECT_GT(a.size.y, 8.0);
  EXPECT_LT(a.offset.y, 0.0);  // stands on the baseline
  EXPECT_GT(a.advance, 8.0);
  ASSERT_EQ(glyphs.pageCount(), 1u);
  const AtlasPage page = glyphs.page(0);
  EXPECT_EQ(page.pixel_size, 16);
  ASSERT_FALSE(glyphs.changes().empty());
  const AtlasRect r = glyphs.changes().back();
  EXPECT_EQ(r.texture_id, 100u);
  EXPECT_DOUBLE_EQ(a.uv_min.x, double(r.x) / page.width);
  EXPECT_DOUBLE_EQ(a.uv_max.y, double(r.y + r.height) / page.height);
  // The bitmap is in the page's pixels.
  int ink = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) ink += page.pixels[std::size_t(y * page.width + x)] > 128 ? 1 : 0;
  }
  EXPECT_GT(ink, 10);
  EXPECT_TRUE(glyphs.pagesResized());  // a new page: upload it whole
  glyphs.clearChanges();
  // A second lookup is a hit: no change, no allocation.
  const std::size_t before = resource.allocations;
  Glyph again{};
  ASSERT_TRUE(glyphs.glyph(0, 16, U'A', &again));
  EXPECT_EQ(again.uv_min, a.uv_min);
  EXPECT_TRUE(glyphs.changes().empty());
  EXPECT_EQ(resource.allocations, before);
  // A space has an advance and no bitmap; an unknown font has nothing.
  Glyph space{};
  ASSERT_TRUE(glyphs.glyph(0, 16, U' ', &space));
  EXPECT_EQ(space.size.x, 0.0);
  EXPECT_GT(space.advance, 0.0);
  EXPECT_FALSE(glyphs.glyph(7, 16, U'A', &space));
}

TEST_F(FreeTypeGlyphsTest, FontSizeChangeUsesItsOwnPage) {
  Glyph small{};
  Glyph large{};
  ASSERT_TRUE(glyphs.glyph(0, 16, U'M', &small));
  ASSERT_TRUE(glyphs.glyph(0, 32.4, U'M', &large));  // rounds to 32
  EXPECT_EQ(glyphs.pageCount(), 2u);
  EXPECT_EQ(large.texture_id, 101u);
  EXPECT_EQ(glyphs.page(1).pixel_size, 32);
  EXPECT_NEAR(large.size.y, 2 * small.size.y, 2.0);
  EXPECT_NEAR(large.advance, 2 * small.advance, 2.0);
}

TEST_F(FreeTypeGlyphsTest, GrowsThenEvictsWhenFull) {
  // 64 x 64 doubling once to 128: glyphs at 48 pixels fill it after a few dozen.
  // One glyph a frame: each finds room, taking it from older frames' shelves once the page is full
  // (a glyph taller than every shelf may still find none).
  bool grew = false;
  int placed_alone = 0;
  for (char32_t c = U'A'; c <= U'Z'; ++c) {
    glyphs.beginFrame();
    Glyph g{};
    placed_alone += glyphs.glyph(0, 48, c, &g) ? 1 : 0;
    grew = grew || glyphs.grewThisFrame();
  }
  EXPECT_GE(placed_alone, 22);
  EXPECT_TRUE(grew);
  EXPECT_EQ(glyphs.page(0).width, 128);
  // Every glyph of one frame must stay placed; asking for more than fit in one frame fails
  // rather than evicting what this frame already drew.
  glyphs.beginFrame();
  int placed = 0;
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    Glyph g{};
    placed += glyphs.glyph(0, 48, c, &g) ? 1 : 0;
  }
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 26);
  // A later frame takes the room back from the least recently used shelves.
  glyphs.beginFrame();
  Glyph z{};
  EXPECT_TRUE(glyphs.glyph(0, 48, U'z', &z));
}

// A page that cannot grow for want of memory stays as it was: its image and its packer agree, and
// the glyphs that follow once memory is back land inside the image.
TEST(FreeTypeGlyphs, RefusedGrowthLeavesThePageConsistent) {
  tarn_ui_test::FailingResource resource;
  FreeTypeGlyphs glyphs = FreeTypeGlyphs::init(Allocator{&resource}, 1, AtlasLimits{64, 256});
  ASSERT_TRUE(glyphs.loadFont(0, kFont));
  Glyph g{};
  ASSERT_TRUE(glyphs.glyph(0, 48, U'W', &g));  // fills most of the 64 x 64 page
  resource.failAlways();
  for (char32_t c = U'A'; c <= U'H'; ++c) static_cast<void>(glyphs.glyph(0, 48, c, &g));
  resource.allowAll();
  for (char32_t c = U'A'; c <= U'H'; ++c) {
    ASSERT_TRUE(glyphs.glyph(0, 48, c, &g)) << char(c);
    EXPECT_LE(g.uv_max.x, 1.0);
    EXPECT_LE(g.uv_max.y, 1.0);
  }
  const AtlasPage page = glyphs.page(0);
  EXPECT_EQ(page.pixels.size(), std::size_t(page.width) * std::size_t(page.height));
  EXPECT_GT(page.width, 64);
}

TEST_F(FreeTypeGlyphsTest, MeasurerMatchesTheTessellatorsPlacement) {
  const TextMeasurer m = glyphs.measurer();
  const GlyphSource source = glyphs.glyphSource();
  const char* text = "AV Wave";
  const double width = m.advance(m.context, 0, 16, text);
  EXPECT_GT(width, 30.0);
  EXPECT_GT(m.line_height(m.context, 0, 16), 16.0);
  // The last glyph's quad ends where the measured advance says, less its right side bearing.
  Tessellator t = Tessellator::init(Allocator{}, source);
  const DrawCommand cmd = DrawCommand::drawText({0, 0}, text, 0, 16, Color::white(), 0);
  ASSERT_TRUE(t.tessellate({&cmd, 1}));
  ASSERT_FALSE(t.vertices().empty());
  Glyph e{};
  ASSERT_TRUE(glyphs.glyph(0, 16, U'e', &e));
  const float right = t.vertices()[t.vertices().size() - 2].x;
  EXPECT_NEAR(double(right), width - e.advance + e.offset.x + e.size.x, 1.0);
  // Fills after the text are drawn from the page's white texel, in its batch.
  const DrawCommand pair[] = {cmd, DrawCommand::drawQuad({0, 0}, {4, 4}, Color::white(), 0, {}, {1, 1}, 0, {})};
  ASSERT_TRUE(t.tessellate(pair));
  ASSERT_EQ(t.batches().size(), 1u);
  const AtlasPage page = glyphs.page(0);
  const Vertex& v = t.vertices().back();
  EXPECT_EQ(page.pixels[std::size_t(int(v.v * float(page.height)) * page.width + int(v.u * float(page.width)))], 255);
}

}  // namespace
