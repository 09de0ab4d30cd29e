/*
 * Tests for TextLayoutCache, which turns a TextLabel into lines of text placed in its box, and for
 * pushText, which turns those lines into draw commands. Small fake fonts supply widths and line
 * heights through a TextMeasurer, which holds two function pointers and a context pointer to the
 * font object. The font object therefore has to outlive every cache built on it. The cache is
 * created with init, then layout is called for each label; each result holds views into the
 * label's own text. Later tests compare cache hits against fresh layouts and against a slow
 * reference model, and check allocation counts and behaviour when allocation fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tarn_ui_text.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"

namespace {

using tarn_ui::Allocator;
using tarn_ui::Color;
using tarn_ui::DrawCommand;
using tarn_ui::DrawPrimitiveType;
using tarn_ui::DrawQueue;
using tarn_ui::Error;
using tarn_ui::FontId;
using tarn_ui::HorizontalAlignment;
using tarn_ui::Rect;
using tarn_ui::TextCacheLimits;
using tarn_ui::TextLabel;
using tarn_ui::TextLayout;
using tarn_ui::TextLayoutCache;
using tarn_ui::TextLine;
using tarn_ui::TextMeasurer;
using tarn_ui::Vec2;
using tarn_ui::VerticalAlignment;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;

// The cache copies lines with memcpy into raw blocks.
static_assert(std::is_trivially_copyable_v<TextLine>);
// The cache can only be moved, and moving cannot throw; Laid and the fixtures depend on this when
// they assign the result of init into a member.
static_assert(!std::is_copy_constructible_v<TextLayoutCache> && std::is_nothrow_move_constructible_v<TextLayoutCache>);

// Used to feed non-finite values to the measurer and to label sizes and boxes.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A UTF-8 continuation byte has the top two bits 10, so masking with 0xC0 leaves 0x80. For
// example, 0xA9 & 0xC0 == 0x80, while 'a' (0x61) gives 0x40.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Every byte that is not a continuation byte advances font_size pixels (10 px at size 10), so a
// stray continuation byte is 0 wide; lines are 1.25 sizes apart. Counts its calls.
struct FakeFont {
  // Counted so that a test can tell a cache hit (no new calls) from a fresh layout.
  int advance_calls = 0;
  int line_height_calls = 0;

  static double advance(void* context, FontId, double font_size, std::string_view text) {
    ++static_cast<FakeFont*>(context)->advance_calls;
    double characters = 0.0;
    for (const char c : text) characters += isContinuation(c) ? 0.0 : 1.0;
    return characters * font_size;
  }
  // At size 10 this gives the 12.5 px line spacing the tests expect.
  static double lineHeight(void* context, FontId, double font_size) {
    ++static_cast<FakeFont*>(context)->line_height_calls;
    return font_size * 1.25;
  }
  // Passes this object as the context, so the FakeFont must not move or die while a cache holds
  // the measurer.
  TextMeasurer measurer() { return TextMeasurer{&advance, &lineHeight, this}; }
  [[nodiscard]] int calls() const { return advance_calls + line_height_calls; }
};

// At size 10 each non-continuation byte is 10 px wide. The box's top-left is the origin. The label
// only views `text`, so the caller's string must outlive any layout made from it.
TextLabel label(std::string_view text, double width, double height, bool wrap, bool ellipsis = false) {
  TextLabel l;
  l.text = text;
  l.font_size = 10.0;
  l.box = Rect::fromSize(0.0, 0.0, width, height);
  l.wrap = wrap;
  l.ellipsis = ellipsis;
  return l;
}

// Copies each line's bytes into owned strings, so the result can be compared after the layout or
// its cache is gone.
std::vector<std::string> texts(const TextLayout& layout) {
  std::vector<std::string> out;
  for (const TextLine& line : layout.lines) out.emplace_back(layout.lineText(line));
  return out;
}

// Lays out with a fresh cache; the layout's views stay valid as long as the returned cache lives.
struct Laid {
  // Members are built in this order and destroyed in reverse, so the font outlives the cache that
  // calls it.
  FakeFont font;
  TextLayoutCache cache;
  TextLayout layout;

  // Uses the default allocator and default limits; only the ellipsis text can be changed. If
  // layout fails, the EXPECT reports it but construction goes on.
  explicit Laid(const TextLabel& l, std::string_view ellipsis = tarn_ui::kDefaultEllipsis) {
    cache = TextLayoutCache::init(Allocator{}, font.measurer(), {}, ellipsis);
    auto r = cache.layout(l);
    EXPECT_TRUE(r.has_value());
    layout = *r;
  }
};

TEST(TextLayoutCache, BreaksLines) {
  struct Case {
    const char* name;
    std::string_view text;
    double width;
    bool wrap;
    std::vector<std::string> lines;
    std::vector<double> widths;
  };
  // Worked cases at 10 px per character. "hello world" at width 50 fits "hello" (50) but not
  // "hello world" (110). "ab abcdefgh" at width 30 puts "ab" alone, because "abcdefgh" (80) cannot
  // fit on any line, so it is broken at characters into 30, 30 and 20. At width 0 each character
  // is forced onto its own line, and the space between "b" and "c" is dropped at the wrap.
  const Case cases[] = {
      {"wraps at the space", "hello world", 50, true, {"hello", "world"}, {50, 50}},
      {"fits on one line", "hello world", 110, true, {"hello world"}, {110}},
      // Trailing spaces at a wrap are neither in the line nor in its width.
      {"spaces at a wrap dropped", "ab   cd", 40, true, {"ab", "cd"}, {20, 20}},
      {"tab is a space", "ab\tcd", 30, true, {"ab", "cd"}, {20, 20}},
      {"long word broken", "abcdefghij", 30, true, {"abc", "def", "ghi", "j"}, {30, 30, 30, 10}},
      {"long word after a short one", "ab abcdefgh", 30, true, {"ab", "abc", "def", "gh"}, {20, 30, 30, 20}},
      {"zero width: a character per line", "ab c", 0, true, {"a", "b", "c"}, {10, 10, 10}},
      {"leading spaces of a paragraph kept", "  ab", 100, true, {"  ab"}, {40}},
      {"newline", "a\nb", 100, false, {"a", "b"}, {10, 10}},
      {"crlf is one break", "a\r\nb", 100, false, {"a", "b"}, {10, 10}},
      {"lone cr is a character", "a\rb", 100, false, {"a\rb"}, {30}},
      {"empty paragraph", "a\n\nb", 100, false, {"a", "", "b"}, {10, 0, 10}},
      {"trailing newline", "a\n", 100, false, {"a", ""}, {10, 0}},
      {"only a crlf", "\r\n", 100, false, {"", ""}, {0, 0}},
      {"newline and wrap", "hello world\nfoo", 50, true, {"hello", "world", "foo"}, {50, 50, 30}},
      {"no wrap overflows", "hello world", 50, false, {"hello world"}, {110}},
  };
  // SCOPED_TRACE adds the case name to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid(label(c.text, c.width, 1000, c.wrap));
    EXPECT_EQ(texts(laid.layout), c.lines);
    ASSERT_EQ(laid.layout.lines.size(), c.widths.size());
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_DOUBLE_EQ(laid.layout.lines[i].width, c.widths[i]);
      // The height is 1000 and the label's default alignment is used, so line i starts at 12.5 *
      // i.
      EXPECT_DOUBLE_EQ(laid.layout.lines[i].position.y, 12.5 * static_cast<double>(i));
      EXPECT_FALSE(laid.layout.lines[i].ellipsis);
    }
  }
}

// Expected positions at 10 px per character and 12.5 px per line. For center/middle, "abc" (30
// wide) gives x = (100 - 30) / 2 = 35 and y = (50 - 12.5) / 2 = 18.75. For bottom, two lines (25
// tall) start at 50 - 25 = 25. Six overflowing lines (75 tall) start at (50 - 75) / 2 = -12.5. A
// 120 px line centred in 100 starts at -10.
TEST(TextLayoutCache, AlignsInTheBox) {
  struct Case {
    const char* name;
    std::string_view text;
    HorizontalAlignment h;
    VerticalAlignment v;
    std::vector<Vec2> positions;
  };
  // Box 100 x 50; each character 10 px wide, lines 12.5 px apart.
  const Case cases[] = {
      {"left top", "abc", HorizontalAlignment::left, VerticalAlignment::top, {{0, 0}}},
      {"center middle", "abc", HorizontalAlignment::center, VerticalAlignment::middle, {{35, 18.75}}},
      {"right bottom", "abc", HorizontalAlignment::right, VerticalAlignment::bottom, {{70, 37.5}}},
      {"each line aligned alone", "abc\na", HorizontalAlignment::right, VerticalAlignment::top, {{70, 0}, {90, 12.5}}},
      {"block centred", "abc\na", HorizontalAlignment::center, VerticalAlignment::middle, {{35, 12.5}, {45, 25}}},
      {"block at the bottom", "abc\na", HorizontalAlignment::left, VerticalAlignment::bottom, {{0, 25}, {0, 37.5}}},
      // Overflowing text stays aligned: the block is centred on the box, reaching above it.
      {"overflow centred",
       "a\nb\nc\nd\ne\nf",
       HorizontalAlignment::left,
       VerticalAlignment::middle,
       {{0, -12.5}, {0, 0}, {0, 12.5}, {0, 25}, {0, 37.5}, {0, 50}}},
      {"too wide centred", "abcdefghijkl", HorizontalAlignment::center, VerticalAlignment::top, {{-10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLabel l = label(c.text, 100, 50, false);
    // The box is moved off zero to show that line positions are relative to layout.origin, not
    // absolute.
    l.box = Rect::fromSize(7, -3, 100, 50);
    l.horizontal = c.h;
    l.vertical = c.v;
    Laid laid(l);
    EXPECT_EQ(laid.layout.origin, (Vec2{7, -3}));
    ASSERT_EQ(laid.layout.lines.size(), c.positions.size());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_DOUBLE_EQ(laid.layout.lines[i].position.x, c.positions[i].x) << i;
      EXPECT_DOUBLE_EQ(laid.layout.lines[i].position.y, c.positions[i].y) << i;
    }
  }
}

// With a height of 25, floor(25 / 12.5) = 2 lines fit, while 24.9 gives floor(1.992) = 1. Even a
// height of 0 keeps one line. In the first case "aaa bbb ccc ddd eee" wraps at 70 into three
// lines, so the second line, the last one kept, gets the ellipsis. "ccc ddd" plus 30 is 100, too
// wide, so it is cut to fit 70 - 30 = 40 ("ccc "). The trailing space is then dropped, leaving
// "ccc".
TEST(TextLayoutCache, EndsTextThatDoesNotFitInAnEllipsis) {
  struct Case {
    const char* name;
    std::string_view text;
    double width;
    double height;
    bool wrap;
    bool ellipsis;
    std::vector<std::string> lines;
    std::vector<bool> cut;
  };
  // "..." is 30 px wide. Two lines fit a height of 25.
  const Case cases[] = {
      {"height: last line cut for the ellipsis",
       "aaa bbb ccc ddd eee",
       70,
       25,
       true,
       true,
       {"aaa bbb", "ccc"},
       {false, true}},
      {"height: last line kept whole when it fits", "ab\ncd\nef", 100, 25, false, true, {"ab", "cd"}, {false, true}},
      {"height: a line and a half fit one", "ab\ncd", 100, 24.9, false, true, {"ab"}, {true}},
      {"height: zero keeps the first line", "ab\ncd", 100, 0, false, true, {"ab"}, {true}},
      {"height: exactly fitting text has none", "aaa bbb", 30, 25, true, true, {"aaa", "bbb"}, {false, false}},
      {"width: cut at a character before the space", "hello world", 80, 100, false, true, {"hello"}, {true}},
      {"width: each line on its own",
       "short\nmuch longer line",
       80,
       100,
       false,
       true,
       {"short", "much"},
       {false, true}},
      {"width: box narrower than the ellipsis", "hello", 20, 100, false, true, {""}, {true}},
      {"off: lines overflow the height", "a\nb\nc", 100, 12.5, false, false, {"a", "b", "c"}, {false, false, false}},
      {"off: lines overflow the width", "hello world", 50, 100, false, false, {"hello world"}, {false}},
  };
  // Each case builds its own cache through Laid, so no case can hit an entry left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid(label(c.text, c.width, c.height, c.wrap, c.ellipsis));
    EXPECT_EQ(texts(laid.layout), c.lines);
    ASSERT_EQ(laid.layout.lines.size(), c.cut.size());
    for (std::size_t i = 0; i < c.cut.size(); ++i) {
      const TextLine& line = laid.layout.lines[i];
      EXPECT_EQ(line.ellipsis, c.cut[i]) << i;
      // The room a line takes on screen includes the ellipsis drawn after it.
      const double full = line.width + (line.ellipsis ? laid.layout.ellipsis_width : 0.0);
      // Only checked where the box can hold the 30 px ellipsis; a narrower box gets an empty line
      // plus an ellipsis that overflows.
      if (c.ellipsis && c.width >= 30) {
        EXPECT_LE(full, c.width) << i;
      }
    }
  }
}

// Right alignment counts the ellipsis: "ccc" (30) plus "..." (30) in a 70 px box gives x = 70 - 60
// = 10.
TEST(TextLayoutCache, AlignsACutLineWithItsEllipsis) {
  TextLabel l = label("aaa bbb ccc ddd eee", 70, 25, true, true);
  l.horizontal = HorizontalAlignment::right;
  Laid laid(l);
  ASSERT_EQ(laid.layout.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(laid.layout.ellipsis_width, 30);
  // "ccc" (30) and "..." (30) end at the box's right edge.
  EXPECT_DOUBLE_EQ(laid.layout.lines[1].position.x, 10);
}

TEST(TextLayoutCache, UsesTheEllipsisGivenAtInit) {
  Laid laid(label("hello world", 80, 100, false, true), "\u2026");
  EXPECT_EQ(laid.layout.ellipsis, "\u2026");
  EXPECT_DOUBLE_EQ(laid.layout.ellipsis_width, 10);
  EXPECT_EQ(texts(laid.layout), (std::vector<std::string>{"hello w"}));
}

TEST(TextLayoutCache, NeverSplitsACharacter) {
  struct Case {
    const char* name;
    std::string_view text;
    double width;
    bool wrap;
    bool ellipsis;
    std::vector<std::string> lines;
  };
  // The width of each case keeps whole characters together. In "lone bytes", the continuation byte
  // \x80 measures 0, so it fits beside \xfe on a 10 px line even though it counts as a character
  // of its own. At width 0 every character gets its own line, so the split shows where the decoder
  // ended each character.
  const Case cases[] = {
      {"2-byte", "\u00e9\u00e9\u00e9\u00e9\u00e9", 30, true, false, {"\u00e9\u00e9\u00e9", "\u00e9\u00e9"}},
      {"3-byte", "\u65e5\u672c\u8a9e\u30c6\u30ad", 20, true, false, {"\u65e5\u672c", "\u8a9e\u30c6", "\u30ad"}},
      {"4-byte", "\U0001F600\U0001F601\U0001F602", 10, true, false, {"\U0001F600", "\U0001F601", "\U0001F602"}},
      {"mixed", "a\u00e9\u65e5\U0001F600b", 20, true, false, {"a\u00e9", "\u65e5\U0001F600", "b"}},
      {"ellipsis cut", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", 50, false, true, {"\u65e5\u672c"}},
      // Invalid bytes are one character each; a truncated sequence does not swallow what follows.
      {"lone bytes", "\xff\xfe\x80", 10, true, false, {"\xff", "\xfe\x80"}},
      {"truncated lead before ascii", "\xe6\x97x", 10, true, false, {"\xe6\x97", "x"}},
      {"truncated at the end", "ab\xf0\x9f\x98", 10, true, false, {"a", "b", "\xf0\x9f\x98"}},
      // At width 0 every character is a line of its own, so these show how the bytes were decoded.
      {"overlong form", "\xc0\xafz", 0, true, false, {"\xc0", "\xaf", "z"}},
      {"overlong 3-byte form", "\xe0\x80\xafz", 0, true, false, {"\xe0", "\x80\xaf", "z"}},
      {"surrogate form", "\xed\xa0\x80z", 0, true, false, {"\xed", "\xa0\x80", "z"}},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80z", 0, true, false, {"\xf4", "\x90\x80\x80", "z"}},
      {"valid at width 0",
       "\u00e9\u65e5\U0001F600\U0010FFFF",
       0,
       true,
       false,
       {"\u00e9", "\u65e5", "\U0001F600", "\U0010FFFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The height is 1000, so in the ellipsis case only the width can cause a cut.
    Laid laid(label(c.text, c.width, 1000, c.wrap, c.ellipsis));
    EXPECT_EQ(texts(laid.layout), c.lines);
  }
}

// Random text of valid characters, spaces, newlines and invalid bytes: every line lies inside the
// text, in order, starts and ends outside valid multi-byte characters, and has finite numbers.
TEST(TextLayoutCache, RandomTextKeepsLinesOnCharacterBoundaries) {
  const std::string_view tokens[] = {"a",      "b",          " ",    "  ",   "\n",   "\r\n",     "\u00e9",
                                     "\u65e5", "\U0001F600", "\x80", "\xff", "\xe6", "\xf0\x9f", "\xc0"};
  // A fixed seed makes every run produce the same 3000 texts.
  std::mt19937 rng(7);
  FakeFont font;
  // Only eight entries, so the rounds also exercise eviction and hits on repeated texts.
  TextLayoutCache cache = TextLayoutCache::init(Allocator{}, font.measurer(), {.max_entries = 8});
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    std::set<std::size_t> inside;  // byte positions strictly inside a valid multi-byte character
    const std::size_t count = rng() % 24;
    for (std::size_t t = 0; t < count; ++t) {
      const std::size_t pick = rng() % std::size(tokens);
      if (pick >= 6 && pick <= 8) {
        // Marks positions 1 to size-1 of the character just appended; its first byte and the byte
        // after it are valid line boundaries.
        for (std::size_t k = 1; k < tokens[pick].size(); ++k) inside.insert(text.size() + k);
      }
      text += tokens[pick];
    }
    // Random width 0 to 79 and height 0 to 59, with wrap and ellipsis each chosen at random.
    TextLabel l =
        label(text, static_cast<double>(rng() % 80), static_cast<double>(rng() % 60), rng() % 2 == 0, rng() % 2 == 0);
    l.horizontal = static_cast<HorizontalAlignment>(rng() % 3);
    l.vertical = static_cast<VerticalAlignment>(rng() % 3);
    const auto r = cache.layout(l);
    ASSERT_TRUE(r.has_value());
    std::size_t previous_end = 0;
    for (const TextLine& line : r.value().lines) {
      SCOPED_TRACE(testing::PrintToString(text));
      ASSERT_LE(line.offset, text.size());
      // Written as a subtraction so that a huge offset plus length cannot wrap around and pass.
      ASSERT_LE(line.length, text.size() - line.offset);
      // Lines must come in text order and must not overlap.
      EXPECT_GE(line.offset, previous_end);
      EXPECT_FALSE(inside.count(line.offset));
      EXPECT_FALSE(inside.count(line.offset + line.length));
      EXPECT_TRUE(std::isfinite(line.position.x) && std::isfinite(line.position.y) && std::isfinite(line.width));
      previous_end = line.offset + line.length;
    }
  }
}

// Measurers that break their contract in different ways; the layout is expected to treat every
// such result as 0.
double nanAdvance(void*, FontId, double, std::string_view) { return kNaN; }
double negativeAdvance(void*, FontId, double, std::string_view) { return -5.0; }
double infiniteAdvance(void*, FontId, double, std::string_view) { return kInf; }
double nanHeight(void*, FontId, double) { return kNaN; }
double infiniteHeight(void*, FontId, double) { return kInf; }
double negativeHeight(void*, FontId, double) { return -1.0; }

TEST(TextLayoutCache, BadMeasurerCountsAsZero) {
  struct Case {
    const char* name;
    TextMeasurer measurer;
  };
  const Case cases[] = {
      {"NaN", {&nanAdvance, &nanHeight, nullptr}},
      {"negative", {&negativeAdvance, &negativeHeight, nullptr}},
      {"infinite", {&infiniteAdvance, &infiniteHeight, nullptr}},
      {"null functions", {nullptr, nullptr, nullptr}},
  };
  // The null-function case also checks that the cache never calls through a missing pointer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutCache cache = TextLayoutCache::init(Allocator{}, c.measurer);
    TextLabel l = label("hello wide world\nnext", 30, 20, true, true);
    l.horizontal = HorizontalAlignment::center;
    l.vertical = VerticalAlignment::bottom;
    const auto r = cache.layout(l);
    ASSERT_TRUE(r.has_value());
    // All widths 0: nothing wraps, the line height is 0 so every line fits and sits at the bottom.
    EXPECT_EQ(texts(*r), (std::vector<std::string>{"hello wide world", "next"}));
    EXPECT_EQ(r.value().line_height, 0.0);
    for (const TextLine& line : r.value().lines) {
      EXPECT_EQ(line.width, 0.0);
      // A 30 px box centres a 0 px line at x = 15. A block 0 tall at the bottom of a 20 px box
      // starts at y = 20.
      EXPECT_EQ(line.position, (Vec2{15, 20}));
      EXPECT_FALSE(line.ellipsis);
    }
  }
}

TEST(TextLayoutCache, BadLabelGivesADefinedLayout) {
  struct Case {
    const char* name;
    std::string_view text;
    double font_size;
    Rect box;
    std::vector<std::string> lines;
    Vec2 origin;
  };
  // A font size that is not positive and finite gives no lines. A box edge that is not finite
  // counts as 0 for the origin ("NaN box" gives {0, 0}, "infinite box" gives {0, 5}). A box whose
  // right edge is left of its left edge keeps its top-left (50, 50) but has no usable width.
  const Case cases[] = {
      {"empty text", "", 10, Rect::fromSize(0, 0, 100, 100), {}, {0, 0}},
      {"zero size", "ab", 0, Rect::fromSize(0, 0, 100, 100), {}, {0, 0}},
      {"negative size", "ab", -10, Rect::fromSize(0, 0, 100, 100), {}, {0, 0}},
      {"NaN size", "ab", kNaN, Rect::fromSize(0, 0, 100, 100), {}, {0, 0}},
      {"infinite size", "ab", kInf, Rect::fromSize(0, 0, 100, 100), {}, {0, 0}},
      // A box without a usable width is 0 wide: wrapping puts one character on each line.
      {"NaN box", "ab", 10, Rect{kNaN, kNaN, kNaN, kNaN}, {"a", "b"}, {0, 0}},
      {"inverted box", "ab", 10, Rect{50, 50, 0, 0}, {"a", "b"}, {50, 50}},
      {"infinite box", "ab", 10, Rect{-kInf, 5, kInf, kInf}, {"a", "b"}, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The box set here is replaced just below by the case's box.
    TextLabel l = label(c.text, 0, 0, true);
    l.font_size = c.font_size;
    l.box = c.box;
    l.horizontal = HorizontalAlignment::center;
    l.vertical = VerticalAlignment::middle;
    Laid laid(l);
    EXPECT_EQ(texts(laid.layout), c.lines);
    EXPECT_EQ(laid.layout.origin, c.origin);
    for (const TextLine& line : laid.layout.lines) {
      EXPECT_TRUE(std::isfinite(line.position.x) && std::isfinite(line.position.y));
    }
    DrawQueue queue;
    // pushText must accept even these layouts. With no empty lines and no ellipsis, it emits one
    // command per line.
    ASSERT_TRUE(tarn_ui::pushText(queue, laid.layout, Color::white(), 0).has_value());
    EXPECT_EQ(queue.len(), c.lines.size());
  }
}

// An alignment outside the enumeration lays out as left/top and shares that entry: it must not
// alias another alignment's entry in the key.
TEST(TextLayoutCache, UnknownAlignmentActsAsLeftTop) {
  FakeFont font;
  TextLayoutCache cache = TextLayoutCache::init(Allocator{}, font.measurer());
  // First stores an entry for vertical middle, which would place "ab" at y = (50 - 12.5) / 2 =
  // 18.75.
  TextLabel middle = label("ab", 100, 50, false);
  middle.vertical = VerticalAlignment::middle;
  ASSERT_TRUE(cache.layout(middle).has_value());
  TextLabel odd = label("ab", 100, 50, false);
  // A value outside the enumeration. A hit on the middle entry would show up as y = 18.75 instead
  // of 0.
  odd.horizontal = static_cast<HorizontalAlignment>(4);
  const auto r = cache.layout(odd);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value().lines[0].position, (Vec2{0, 0}));
}

// Width 80 without wrap: "hi" fits, the empty line stays empty, and "hello world" (110) is cut to
// "hello" (50) plus "..." (30). The third line sits at 2 * 12.5 = 25 below the box top.
TEST(TextLayoutCache, PushTextFillsOneCommandPerLineAndOneForTheEllipsis) {
  const std::string text = "hi\n\nhello world";
  TextLabel l = label(text, 80, 100, false, true);
  l.font = 7;
  l.box = Rect::fromSize(100, 200, 80, 100);
  Laid laid(l);
  DrawQueue queue;
  // Passed through unchanged to every command.
  const Rect clip{1, 2, 3, 4};
  ASSERT_TRUE(tarn_ui::pushText(queue, laid.layout, Color::black(), -3, clip).has_value());
  // "hi", nothing for the empty line, then "hello" and "...".
  ASSERT_EQ(queue.len(), 3u);
  const auto commands = queue.commands();
  for (const DrawCommand& c : commands) {
    EXPECT_EQ(c.primitive_type, DrawPrimitiveType::text);
    // The label's font travels in texture_id.
    EXPECT_EQ(c.texture_id, 7u);
    EXPECT_EQ(c.font_size, 10.0);
    EXPECT_EQ(c.color, Color::black());
    EXPECT_EQ(c.draw_order, -3);
    EXPECT_EQ(c.clip_rect, clip);
  }
  // Commands point into the caller's own string, not into a copy; "hello" starts after the four
  // bytes of "hi\n\n".
  EXPECT_EQ(commands[0].text_ptr, text.data());
  EXPECT_EQ(commands[0].text(), "hi");
  EXPECT_EQ(commands[0].position, (Vec2{100, 200}));
  // A command's size is the line's width by the line height.
  EXPECT_EQ(commands[0].size, (Vec2{20, 12.5}));
  EXPECT_EQ(commands[1].text_ptr, text.data() + 4);
  EXPECT_EQ(commands[1].text(), "hello");
  EXPECT_EQ(commands[1].position, (Vec2{100, 225}));
  EXPECT_EQ(commands[2].text(), "...");
  // The ellipsis is drawn right after "hello": 100 + 50 = 150.
  EXPECT_EQ(commands[2].position, (Vec2{150, 225}));
  EXPECT_EQ(commands[2].size, (Vec2{30, 12.5}));
}

TEST(TextLayoutCache, PushTextReportsARefusedPush) {
  FailingResource resource;
  // Only the queue uses the failing resource; Laid below lays out with the default allocator.
  DrawQueue queue = DrawQueue::init(Allocator{&resource});
  Laid laid(label("a\nb", 100, 100, false));
  resource.failAlways();
  const auto pushed = tarn_ui::pushText(queue, laid.layout, Color::white(), 0);
  ASSERT_FALSE(pushed.has_value());
  EXPECT_EQ(pushed.error(), Error::out_of_memory);
  // A refused push leaves no partial commands for the first line.
  EXPECT_EQ(queue.len(), 0u);
}

class TextLayoutCacheReuse : public testing::Test {
 protected:
  // On failure it returns an empty layout, so callers never dereference an error.
  TextLayout lay(const TextLabel& l) {
    auto r = cache.layout(l);
    EXPECT_TRUE(r.has_value());
    return r.has_value() ? *r : TextLayout{};
  }
  // True when laying `l` out again needed no measuring.
  bool hits(const TextLabel& l) {
    const int before = font.calls();
    lay(l);
    return font.calls() == before;
  }

  // Members are initialised in declaration order, so the font and resource exist before the cache
  // is built on them.
  FakeFont font;
  CountingResource resource;
  TextLayoutCache cache = TextLayoutCache::init(Allocator{&resource}, font.measurer());
};

TEST_F(TextLayoutCacheReuse, UnchangedLabelIsNotMeasuredAgain) {
  const TextLabel l = label("hello wide world", 50, 100, true, true);
  const TextLayout first = lay(l);
  EXPECT_GT(font.calls(), 0);
  const std::vector<std::string> first_lines = texts(first);
  const int calls = font.calls();
  const TextLayout second = lay(l);
  EXPECT_EQ(font.calls(), calls);
  EXPECT_EQ(texts(second), first_lines);
  // A hit also restores the line height, not only the lines.
  EXPECT_EQ(second.line_height, 12.5);
}

TEST_F(TextLayoutCacheReuse, HitFollowsTheBytesNotTheAddress) {
  std::string text = "hello world";
  TextLabel l = label(text, 50, 100, true);
  lay(l);
  // The same bytes elsewhere, in a moved box: a hit, with views into the new bytes and the new origin.
  const std::string copy = text;
  TextLabel moved = l;
  moved.text = copy;
  moved.box = Rect::fromSize(30, 40, 50, 100);
  const int calls = font.calls();
  const TextLayout again = lay(moved);
  EXPECT_EQ(font.calls(), calls);
  EXPECT_EQ(again.lineText(again.lines[1]).data(), copy.data() + 6);
  EXPECT_EQ(again.origin, (Vec2{30, 40}));
  // The bytes changed in place under the same address: a miss, laid out anew.
  text[5] = 'X';
  EXPECT_FALSE(hits(l));
  EXPECT_EQ(texts(lay(l)), (std::vector<std::string>{"hello", "Xworl", "d"}));
}

TEST_F(TextLayoutCacheReuse, EveryKeyFieldSeparatesEntries) {
  const TextLabel base = label("hello world", 50, 100, true);
  struct Case {
    const char* name;
    void (*change)(TextLabel&);
  };
  // Each change alters one key field. The "width" case moves the right edge (51 wide), and the
  // "length" case keeps the same address but views only "hello worl".
  const Case cases[] = {
      {"font", [](TextLabel& l) { l.font = 1; }},
      {"size", [](TextLabel& l) { l.font_size = 11; }},
      {"width", [](TextLabel& l) { l.box.right += 1; }},
      {"height", [](TextLabel& l) { l.box.bottom += 1; }},
      {"horizontal", [](TextLabel& l) { l.horizontal = HorizontalAlignment::right; }},
      {"vertical", [](TextLabel& l) { l.vertical = VerticalAlignment::bottom; }},
      {"wrap", [](TextLabel& l) { l.wrap = false; }},
      {"ellipsis", [](TextLabel& l) { l.ellipsis = true; }},
      {"length", [](TextLabel& l) { l.text = l.text.substr(0, 10); }},
  };
  lay(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLabel changed = base;
    c.change(changed);
    // The first layout of the changed label misses and stores an entry. The second hits it, and
    // the base label must still hit, since the default limits hold all of them.
    EXPECT_FALSE(hits(changed));
    EXPECT_TRUE(hits(changed));
    EXPECT_TRUE(hits(base));
  }
}

TEST_F(TextLayoutCacheReuse, SteadyStateFrameAllocatesNothing) {
  std::vector<std::string> texts_of_frame;
  // 300 distinct labels; the second frame only passes if the default limits keep all of them.
  for (int i = 0; i < 300; ++i) texts_of_frame.push_back("label number " + std::to_string(i) + " of the frame");
  DrawQueue queue = DrawQueue::init(Allocator{&resource});
  // ASSERT inside the lambda returns only from the lambda, leaving the frame half-drawn.
  auto frame = [&] {
    queue.clear();
    for (std::size_t i = 0; i < texts_of_frame.size(); ++i) {
      TextLabel l = label(texts_of_frame[i], 60, 40, i % 2 == 0, true);
      // Each label sits at a different x; since a hit follows the new box, the origin is not part
      // of the key.
      l.box = Rect::fromSize(static_cast<double>(i), 0, 60, 40);
      ASSERT_TRUE(tarn_ui::pushText(queue, lay(l), Color::white(), 0).has_value());
    }
  };
  frame();
  // Snapshots after the first frame. The second, identical frame must not allocate through the
  // resource or global new, and must not measure.
  const std::size_t allocations = resource.allocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  const int calls = font.calls();
  frame();
  EXPECT_EQ(resource.allocations, allocations);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
  EXPECT_EQ(font.calls(), calls);
  // Deinit of both the cache and the queue returns every block to the resource.
  cache.deinit();
  queue.deinit();
  EXPECT_EQ(resource.outstanding(), 0u);
}

TEST_F(TextLayoutCacheReuse, ClearForgetsEntriesAndKeepsStorage) {
  const TextLabel l = label("hello", 100, 100, false);
  lay(l);
  const std::size_t allocations = resource.allocations;
  // Clear forgets entries, so the next layout misses. Storing that layout again reuses the kept
  // blocks, so the allocation count does not change.
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(hits(l));
  EXPECT_EQ(resource.allocations, allocations);
}

TEST(TextLayoutCacheEviction, KeepsLabelsHitSinceTheHandPassed) {
  FakeFont font;
  // A limit of four entries, with one new label per frame, forces an eviction on most frames.
  TextLayoutCache cache = TextLayoutCache::init(Allocator{}, font.measurer(), {.max_entries = 4});
  const std::string names[] = {"stable", "one", "two", "three", "four", "five", "six", "seven", "eight"};
  auto hits = [&](std::string_view text) {
    const int before = font.calls();
    EXPECT_TRUE(cache.layout(label(text, 100, 100, false)).has_value());
    return font.calls() == before;
  };
  EXPECT_FALSE(hits(names[0]));
  // Each frame the stable label is drawn again beside a label that is new every frame.
  for (std::size_t frame = 1; frame < std::size(names); ++frame) {
    // The stable label, hit every frame since the eviction scan last passed it, is never the one
    // evicted.
    EXPECT_EQ(hits(names[0]), true) << frame;
    EXPECT_FALSE(hits(names[frame]));
    EXPECT_LE(cache.size(), 4u);
  }
  EXPECT_EQ(cache.size(), 4u);
  // names[1] was pushed out by the later labels, so it misses.
  EXPECT_FALSE(hits(names[1]));  // long evicted
}

TEST(TextLayoutCacheEviction, EvictsForLineAndByteLimits) {
  FakeFont font;
  TextLayoutCache cache =
      TextLayoutCache::init(Allocator{}, font.measurer(), {.max_entries = 16, .max_lines = 4, .max_text_bytes = 64});
  // Two lines each: the third label needs the lines of the first.
  EXPECT_TRUE(cache.layout(label("a\nb", 100, 100, false)).has_value());
  EXPECT_TRUE(cache.layout(label("c\nd", 100, 100, false)).has_value());
  EXPECT_EQ(cache.size(), 2u);
  // The first two labels hold all four lines, so keeping "e\nf" evicts one of them.
  const auto third = cache.layout(label("e\nf", 100, 100, false));
  EXPECT_EQ(texts(*third), (std::vector<std::string>{"e", "f"}));
  EXPECT_EQ(cache.size(), 2u);
  // Larger than a limit: laid out and returned, not kept, and nothing evicted for it.
  const auto many = cache.layout(label("1\n2\n3\n4\n5", 100, 100, false));
  EXPECT_EQ(texts(*many), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  const std::string long_text(65, 'x');
  EXPECT_EQ(texts(*cache.layout(label(long_text, 1000, 100, false))), (std::vector<std::string>{long_text}));
  EXPECT_EQ(cache.size(), 2u);
}

// Evictions in the middle of probe runs must leave every kept label findable: after each wave
// of new labels replaces the previous wave, the whole new wave hits.
TEST(TextLayoutCacheEviction, KeptLabelsStayFindableAfterEvictions) {
  FakeFont font;
  // A wave is exactly the entry limit, so laying out a wave evicts the whole previous wave.
  TextLayoutCache cache = TextLayoutCache::init(Allocator{}, font.measurer(), {.max_entries = 64});
  std::vector<std::string> names;
  for (int i = 0; i < 64 * 6; ++i) names.push_back("label " + std::to_string(i));
  for (std::size_t wave = 0; wave < 6; ++wave) {
    for (std::size_t i = 0; i < 64; ++i)
      ASSERT_TRUE(cache.layout(label(names[wave * 64 + i], 200, 20, false)).has_value());
    const int calls = font.calls();
    // The whole wave is laid out again; it must hit without a single measuring call.
    for (std::size_t i = 0; i < 64; ++i)
      ASSERT_TRUE(cache.layout(label(names[wave * 64 + i], 200, 20, false)).has_value());
    EXPECT_EQ(font.calls(), calls) << wave;
    EXPECT_EQ(cache.size(), 64u);
  }
}

// Many labels through a small cache (constant eviction, pool growth and compaction) give exactly the
// layouts of a cache that keeps nothing.
TEST(TextLayoutCacheEviction, SmallCacheAgreesWithNoCache) {
  FakeFont font;
  TextLayoutCache small =
      TextLayoutCache::init(Allocator{}, font.measurer(), {.max_entries = 12, .max_lines = 40, .max_text_bytes = 300});
  // A limit of 0 keeps nothing, so every layout from `none` is computed fresh, which makes it the
  // reference.
  TextLayoutCache none = TextLayoutCache::init(Allocator{}, font.measurer(), {.max_entries = 0});
  std::mt19937 rng(3);
  std::vector<std::string> pool;
  for (int i = 0; i < 40; ++i) {
    std::string s;
    const std::size_t words = 1 + rng() % 8;
    // Words are 1 to 6 copies of one letter, each followed by a space, so every text ends in a
    // space.
    for (std::size_t w = 0; w < words; ++w) s += std::string(1 + rng() % 6, static_cast<char>('a' + rng() % 26)) + " ";
    pool.push_back(s);
  }
  for (int round = 0; round < 4000; ++round) {
    // In 60% of rounds the pick comes from the first 8 texts, so hits happen among the evictions.
    const std::string& text = pool[rng() % 10 < 6 ? rng() % 8 : rng() % pool.size()];
    // Widths of 10, 40 or 70 px.
    TextLabel l = label(text, static_cast<double>(10 + rng() % 3 * 30), 60, true, rng() % 2 == 0);
    const auto a = small.layout(l);
    const std::vector<std::string> cached = texts(*a);
    // The lines are copied out of the first result into a vector before the second cache runs its
    // layout.
    const std::vector<TextLine> cached_lines(a.value().lines.begin(), a.value().lines.end());
    const auto b = none.layout(l);
    ASSERT_EQ(cached, texts(*b)) << round;
    for (std::size_t i = 0; i < cached_lines.size(); ++i) {
      EXPECT_EQ(cached_lines[i].position, b.value().lines[i].position);
      EXPECT_EQ(cached_lines[i].width, b.value().lines[i].width);
      EXPECT_EQ(cached_lines[i].ellipsis, b.value().lines[i].ellipsis);
    }
    ASSERT_LE(small.size(), 12u);
  }
  EXPECT_EQ(none.size(), 0u);
}

TEST(TextLayoutCacheMemory, RefusedAllocationLeavesTheCacheUnchanged) {
  FakeFont font;
  FailingResource resource;
  TextLayoutCache cache = TextLayoutCache::init(Allocator{&resource}, font.measurer());
  auto hits = [&](const TextLabel& l) {
    const int before = font.calls();
    EXPECT_TRUE(cache.layout(l).has_value());
    return font.calls() == before;
  };
  // Nothing allocated yet: the first layout fails whole.
  resource.failAlways();
  const auto refused = cache.layout(label("kept", 100, 100, false));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::out_of_memory);
  EXPECT_EQ(cache.size(), 0u);

  resource.allowAll();
  const TextLabel kept = label("kept", 100, 100, false);
  EXPECT_FALSE(hits(kept));
  EXPECT_EQ(cache.size(), 1u);

  // The scratch lines suffice but the text store must grow: laid out, not kept.
  resource.failAlways();
  const std::string longer(200, 'y');
  // The lines fit the scratch block kept from the first layout, so the layout is still returned;
  // only storing it fails.
  const auto uncached = cache.layout(label(longer, 1000, 100, false));
  ASSERT_TRUE(uncached.has_value());
  EXPECT_EQ(texts(*uncached), (std::vector<std::string>{longer}));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(hits(kept));

  // More lines than the scratch block holds: out of memory, the cache as it was.
  const auto too_many = cache.layout(label("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr", 100, 100, false));
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error(), Error::out_of_memory);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(hits(kept));

  resource.allowAll();
  // With allocation allowed again, the 200-byte label is stored as a second entry.
  EXPECT_FALSE(hits(label(longer, 1000, 100, false)));
  EXPECT_EQ(cache.size(), 2u);
  cache.deinit();
  EXPECT_EQ(resource.outstanding(), 0u);
}

TEST(TextLayoutCacheMemory, MoveTransfersEntriesAndDeinitReleasesThem) {
  FakeFont font;
  CountingResource resource;
  TextLayoutCache cache = TextLayoutCache::init(Allocator{&resource}, font.measurer());
  const TextLabel l = label("hello", 100, 100, false);
  ASSERT_TRUE(cache.layout(l).has_value());
  TextLayoutCache moved = std::move(cache);
  // A moved-from cache reports no entries.
  EXPECT_EQ(cache.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from cache is empty
  const int calls = font.calls();
  // Entries travel with the move; the moved-to cache hits without measuring.
  ASSERT_TRUE(moved.layout(l).has_value());
  EXPECT_EQ(font.calls(), calls);
  cache = std::move(moved);
  EXPECT_EQ(cache.size(), 1u);
  cache.deinit();
  EXPECT_EQ(resource.outstanding(), 0u);
  // After deinit the cache can still lay out.
  ASSERT_TRUE(cache.layout(l).has_value());  // usable again after deinit
}

// A proportional font with kerning: glyphs of different widths, some pairs set closer, and an
// overhang of 2 px added once per run, so a run never measures the sum of its parts (the layout
// must measure each candidate line as one run). A run still measures at least as wide as any run
// inside it. Counts the bytes it is handed.
struct KernFont {
  // Bytes handed to advance, summed over every call.
  std::size_t bytes = 0;

  // Widths at size 10. Continuation bytes are 0, any other byte of 0x80 or above is 16, spaces and
  // tabs are 4, narrow glyphs 3, wide ones 13, capitals 11 and the rest 8.
  static double glyph(char c) {
    if (isContinuation(c)) return 0.0;
    if (static_cast<unsigned char>(c) >= 0x80u) return 16.0;
    if (c == ' ' || c == '\t') return 4.0;
    if (c == 'i' || c == 'l' || c == '.' || c == '/') return 3.0;
    if (c == 'm' || c == 'w') return 13.0;
    return c >= 'A' && c <= 'Z' ? 11.0 : 8.0;
  }
  // Builds a two-char view of the pair (the terminator is not part of it) and checks the fixed
  // kerning list.
  static bool kerned(char a, char b) {
    const char pair[] = {a, b, '\0'};
    const std::string_view p(pair, 2);
    return p == "AV" || p == "VA" || p == "Te" || p == "To" || p == "Vo" || p == "Wa";
  }
  static double advance(void* context, FontId, double font_size, std::string_view text) {
    static_cast<KernFont*>(context)->bytes += text.size();
    // An empty run measures 0 and has no overhang.
    if (text.empty()) return 0.0;
    // For example, "AV" measures 2 + 11 + 11 - 3 = 21, while "A" and "V" apart measure 13 + 13 =
    // 26; the sum of parts is wrong in both directions.
    double width = 2.0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      width += glyph(text[i]);
      if (i > 0 && kerned(text[i - 1], text[i])) width -= 3.0;
    }
    // Widths are defined at size 10 and scale linearly with the font size.
    return width * font_size / 10.0;
  }
  static double lineHeight(void*, FontId, double font_size) { return font_size * 1.25; }
  TextMeasurer measurer() { return TextMeasurer{&advance, &lineHeight, this}; }
};

// FakeFont's widths, counting the bytes it is handed instead of its calls.
struct ByteCountingFont {
  std::size_t bytes = 0;

  // Measures with a throwaway FakeFont, so its call counters are never read.
  static double advance(void* context, FontId font, double font_size, std::string_view text) {
    static_cast<ByteCountingFont*>(context)->bytes += text.size();
    FakeFont uncounted;
    return FakeFont::advance(&uncounted, font, font_size, text);
  }
  static double lineHeight(void*, FontId, double font_size) { return font_size * 1.25; }
  TextMeasurer measurer() { return TextMeasurer{&advance, &lineHeight, this}; }
};

// The layout rule stated the slow, obvious way: each candidate line measured as one run, every word
// end in order, then every character boundary in order. Valid UTF-8 only.
struct ModelLine {
  // The same fields that expectModelLayout compares against a TextLine.
  std::size_t offset = 0;
  std::size_t length = 0;
  double width = 0.0;
  bool ellipsis = false;
  Vec2 position{};
};

// The reference layout, computed without any cache. It is used only with well-behaved measurers,
// which return a positive line height.
std::vector<ModelLine> modelLayout(const TextLabel& l, const TextMeasurer& m, std::string_view ellipsis_text) {
  const std::string_view text = l.text;
  if (text.empty()) return {};
  auto measure = [&](std::size_t begin, std::size_t end) {
    // An empty range measures 0 without calling the measurer, as an empty line should.
    return begin == end ? 0.0 : m.advance(m.context, l.font, l.font_size, text.substr(begin, end - begin));
  };
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  // Steps past one lead byte and its continuation bytes, which is one character in valid UTF-8.
  auto nextChar = [&](std::size_t i) {
    ++i;
    while (i < text.size() && isContinuation(text[i])) ++i;
    return i;
  };
  const double width = l.box.width();
  const double height = l.box.height();
  const double line_height = m.line_height(m.context, l.font, l.font_size);
  std::vector<ModelLine> lines;
  bool overflow = false;
  // The small epsilon makes an exact fit such as 25 / 12.5 give 2 lines, not floor(1.999...) = 1.
  // At least one line is always kept.
  const std::size_t max_lines =
      l.ellipsis ? std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(height / line_height + 1e-9)))
                 : std::numeric_limits<std::size_t>::max();
  auto emit = [&](std::size_t begin, std::size_t end, double w) {
    // When the limit is reached it marks overflow and returns false, which stops every later
    // paragraph.
    if (lines.size() == max_lines) return overflow = true, false;
    lines.push_back(ModelLine{begin, end - begin, w, false, {}});
    return true;
  };
  auto paragraph = [&](std::size_t begin, std::size_t end) {
    // An empty paragraph, or any paragraph without wrapping, is one line measured whole.
    if (begin == end || !l.wrap) return emit(begin, end, measure(begin, end));
    std::size_t start = begin;
    for (;;) {
      std::size_t taken = start;
      // Each step takes the spaces and then the word after them, and measures the whole run from
      // the line's start. The last run that fits becomes `taken`.
      for (std::size_t j = start; j < end;) {
        while (j < end && space(text[j])) ++j;
        while (j < end && !space(text[j])) ++j;
        if (measure(start, j) > width) break;
        taken = j;
      }
      // No word fits, so the model takes characters while the prefix fits. If not even one fits,
      // it takes one anyway so the line still moves forward.
      if (taken == start) {
        for (std::size_t k = nextChar(start); k <= end && measure(start, k) <= width; k = nextChar(k)) taken = k;
        if (taken == start) taken = nextChar(start);
      }
      std::size_t line_end = taken;
      // Trailing spaces are trimmed only at a wrap; at the paragraph's end they stay if they fit.
      if (taken < end) {
        while (line_end > start && space(text[line_end - 1])) --line_end;
      }
      if (!emit(start, line_end, measure(start, line_end))) return false;
      start = taken;
      while (start < end && space(text[start])) ++start;
      if (start >= end) return true;
    }
  };
  for (std::size_t pos = 0;;) {
    const std::size_t newline = text.find('\n', pos);
    std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    // A CR directly before the LF is left out of the paragraph, while a lone CR stays as a
    // character. A trailing newline leaves an empty last paragraph, so it gives an empty line.
    if (newline != std::string_view::npos && end > pos && text[end - 1] == '\r') --end;
    if (!paragraph(pos, end) || newline == std::string_view::npos) break;
    pos = newline + 1;
  }
  const double ellipsis_width = m.advance(m.context, l.font, l.font_size, ellipsis_text);
  for (std::size_t i = 0; l.ellipsis && i < lines.size(); ++i) {
    ModelLine& line = lines[i];
    // A line gets the ellipsis if it is the last kept line of overflowing text, or if, without
    // wrapping, it is wider than the box.
    if (!(overflow && i + 1 == lines.size()) && (l.wrap || line.width <= width)) continue;
    line.ellipsis = true;
    // If the whole line plus the ellipsis fits, the line is kept whole and the ellipsis is added
    // after it.
    if (line.width + ellipsis_width <= width) continue;
    std::size_t end = line.offset;
    // Every character boundary is tried and the last prefix that fits is kept. A box narrower than
    // the ellipsis keeps none.
    for (std::size_t k = nextChar(line.offset); k <= line.offset + line.length; k = nextChar(k)) {
      if (measure(line.offset, k) <= width - ellipsis_width) end = k;
    }
    while (end > line.offset && space(text[end - 1])) --end;
    line.length = end - line.offset;
    line.width = measure(line.offset, end);
  }
  // The block height counts the lines kept, so vertical alignment moves the block as a whole.
  const double total = static_cast<double>(lines.size()) * line_height;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double full = lines[i].width + (lines[i].ellipsis ? ellipsis_width : 0.0);
    // Alignment uses the line's width plus its ellipsis. Any horizontal value other than center or
    // right aligns left.
    const double x = l.horizontal == HorizontalAlignment::center  ? (width - full) / 2.0
                     : l.horizontal == HorizontalAlignment::right ? width - full
                                                                  : 0.0;
    const double top = l.vertical == VerticalAlignment::middle   ? (height - total) / 2.0
                       : l.vertical == VerticalAlignment::bottom ? height - total
                                                                 : 0.0;
    lines[i].position = Vec2{x, top + static_cast<double>(i) * line_height};
  }
  return lines;
}

void expectModelLayout(TextLayoutCache& cache, const TextLabel& l, const TextMeasurer& m) {
  const auto laid = cache.layout(l);
  ASSERT_TRUE(laid.has_value());
  const std::vector<ModelLine> model = modelLayout(l, m, tarn_ui::kDefaultEllipsis);
  ASSERT_EQ(laid.value().lines.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    const TextLine& line = laid.value().lines[i];
    EXPECT_EQ(line.offset, model[i].offset) << i;
    EXPECT_EQ(line.length, model[i].length) << i;
    // Widths are compared exactly, so the library must report each line's width from measuring
    // that line's bytes as one run, as the model does.
    EXPECT_EQ(line.width, model[i].width) << i;
    EXPECT_EQ(line.ellipsis, model[i].ellipsis) << i;
    EXPECT_EQ(line.position, model[i].position) << i;
  }
}

// Wrapping measures candidate lines by bisection and prediction instead of one word at a time; the
// breaks, widths, alignment and ellipses must be those of measuring every break in order.
TEST(TextLayoutCache, BreaksAsIfEveryBreakWereMeasuredInOrder) {
  const std::string_view texts_table[] = {
      "hello world",
      "aaa bbb ccc ddd eee",
      "   indented  text  with   double spaces ",
      "AVAVAV Tea Total Vows Wax AV.AV.AV",
      "https://example.com/a/very/long/path/to/somewhere?query=value&other=thing",
      "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u306f\u30b9\u30da\u30fc\u30b9\u304c\u306a\u3044",
      "mixed \u00e9t\u00e9 \u65e5\u672c\u8a9e and words\r\nsecond paragraph\n\nafter\tan empty one",
      "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm iiiiiiiiiiiiiiiii wwwwwwwwww",
      "a \U0001F600\U0001F601\U0001F602\U0001F603 b",
  };
  // From 0 (a character per line) up to 1e6 (no wrap).
  const double widths[] = {0, 12, 35, 70, 123, 301, 1e6};
  // A height of 30 holds floor(30 / 12.5) = 2 lines; 1000 holds every line.
  const double heights[] = {30, 1000};
  KernFont kern;
  FakeFont fake;
  const TextMeasurer measurers[] = {kern.measurer(), fake.measurer()};
  int index = 0;
  for (const TextMeasurer& m : measurers) {
    // Nothing is kept, so each comparison tests a fresh layout rather than a hit.
    TextLayoutCache cache = TextLayoutCache::init(Allocator{}, m, {.max_entries = 0});
    for (const std::string_view text : texts_table) {
      for (const double width : widths) {
        for (const double height : heights) {
          for (int flags = 0; flags < 4; ++flags) {
            // Bit 0 of flags turns on wrapping and bit 1 the ellipsis.
            TextLabel l = label(text, width, height, (flags & 1) != 0, (flags & 2) != 0);
            // Over any nine consecutive labels, all nine alignment pairs come up.
            l.horizontal = static_cast<HorizontalAlignment>(index % 3);
            l.vertical = static_cast<VerticalAlignment>((index / 3) % 3);
            ++index;
            SCOPED_TRACE(testing::PrintToString(text) + " width " + std::to_string(width) + " height " +
                         std::to_string(height) + " flags " + std::to_string(flags));
            expectModelLayout(cache, l, m);
          }
        }
      }
    }
  }
}

TEST(TextLayoutCache, RandomTextBreaksAsIfEveryBreakWereMeasuredInOrder) {
  // Only valid UTF-8 here, as the model requires; the kerning pairs and narrow and wide glyphs
  // make runs differ from the sum of their parts.
  const std::string_view tokens[] = {"a",  "AV", "Te", "mm", "i",      " ",      "  ",  "\t",
                                     "\n", ".",  "/",  "w",  "\u00e9", "\u65e5", "\r\n"};
  std::mt19937 rng(3);
  KernFont kern;
  const TextMeasurer m = kern.measurer();
  TextLayoutCache cache = TextLayoutCache::init(Allocator{}, m, {.max_entries = 0});
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t count = rng() % 40;
    for (std::size_t t = 0; t < count; ++t) text += tokens[rng() % std::size(tokens)];
    TextLabel l =
        label(text, static_cast<double>(rng() % 160), static_cast<double>(rng() % 60), rng() % 4 != 0, rng() % 2 == 0);
    l.horizontal = static_cast<HorizontalAlignment>(rng() % 3);
    l.vertical = static_cast<VerticalAlignment>(rng() % 3);
    SCOPED_TRACE(testing::PrintToString(text) + " width " + std::to_string(l.box.width()));
    expectModelLayout(cache, l, m);
  }
}

// A measurer that breaks the contract (widths that jump up and down with the run) gets some layout,
// not a hang or a line outside the text: the search for a line's end narrows on every measure.
TEST(TextLayoutCache, AWidthThatShrinksWithTheRunStillEndsEachLine) {
  // Each run's width is a hash of its bytes reduced to 0 to 199, so adding a byte can make a run
  // narrower.
  const auto jumpy = [](void*, FontId, double, std::string_view text) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return static_cast<double>(h % 200);
  };
  FakeFont fake;
  TextMeasurer m = fake.measurer();
  m.advance = jumpy;
  TextLayoutCache cache = TextLayoutCache::init(Allocator{}, m, {.max_entries = 0});
  std::mt19937 rng(5);
  const std::string_view tokens[] = {"ab", " ", "\u65e5", "xyz", "\n", "  "};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const std::size_t count = rng() % 60;
    for (std::size_t t = 0; t < count; ++t) text += tokens[rng() % std::size(tokens)];
    // A height of 1000 means lines are never dropped for height.
    const TextLabel l = label(text, static_cast<double>(rng() % 150), 1000, true, rng() % 2 == 0);
    SCOPED_TRACE(testing::PrintToString(text));
    const auto laid = cache.layout(l);
    ASSERT_TRUE(laid.has_value());
    std::size_t previous_end = 0;
    for (const TextLine& line : laid.value().lines) {
      EXPECT_GE(line.offset, previous_end);
      // Every line must lie inside the text, even with these widths.
      ASSERT_LE(line.offset + line.length, text.size());
      previous_end = line.offset + line.length;
    }
  }
}

// Wrapping long text hands the measurer a few bytes per byte of text, at any length: a line is not
// found by measuring the rest of its word, nor each word from the line's start.
TEST(TextLayoutCache, WrappingMeasuresEachByteAFewTimes) {
  struct Case {
    const char* name;
    std::string_view unit;
    double width;
    bool wrap;
    bool ellipsis;
  };
  const Case cases[] = {
      {"CJK without spaces", "\u65e5\u672c\u8a9e\u306e\u6587", 300, true, false},
      {"a long URL", "https://example.com/path?q=", 300, true, false},
      {"many words on one wide line", "word ", 1e12, true, false},
      {"many words in a narrow box", "word ", 300, true, false},
      {"mixed words and CJK", "lorem \u65e5\u672c\u8a9e\u306e\u6587\u7ae0 ipsum ", 170, true, false},
      {"a long line cut for the ellipsis", "word ", 300, false, true},
  };
  // Laying out wraps by measuring every word from the line's start, which would hand the measurer
  // about n^2/2 bytes for n bytes of text, far above this bound at 64 KiB.
  constexpr double kMaxBytesPerByte = 4.0;
  for (const Case& c : cases) {
    // 4 KiB and 64 KiB; a bound that held only for short text would fail at the larger size.
    for (const std::size_t length : {std::size_t{4} << 10, std::size_t{64} << 10}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes");
      std::string text;
      while (text.size() < length) text += c.unit;
      // The height is 1e12, so all lines fit and only the width can cut a line.
      const TextLabel l = label(text, c.width, 1e12, c.wrap, c.ellipsis);
      ByteCountingFont counting;
      KernFont kern;
      const TextMeasurer measurers[] = {counting.measurer(), kern.measurer()};
      for (const TextMeasurer& m : measurers) {
        // Each measurer gets its own cache that keeps nothing, so both really lay out the text.
        TextLayoutCache cache = TextLayoutCache::init(Allocator{}, m, {.max_entries = 0});
        ASSERT_TRUE(cache.layout(l).has_value());
      }
      // Each font counts only the bytes of its own layout, divided by the text length.
      EXPECT_LE(static_cast<double>(counting.bytes) / static_cast<double>(text.size()), kMaxBytesPerByte);
      EXPECT_LE(static_cast<double>(kern.bytes) / static_cast<double>(text.size()), kMaxBytesPerByte);
    }
  }
}

}  // namespace
