// tarn_ui_freetype: glyphs rendered by FreeType into 8-bit alpha atlases, for the tessellator's
// GlyphSource, and a TextMeasurer with the same metrics so the painter breaks lines where the
// glyphs will stand.
//
//   init:     FreeTypeGlyphs::init(allocator, first_texture_id), then loadFont(id, path) for each
//             FontId the commands name (0 is the default font).
//   use:      each frame: beginFrame(); paint with measurer(); tessellate with glyphSource(); if
//             grewThisFrame(), tessellate again (a page that grew moved every glyph's texture
//             coordinates); upload each page's changes() (or the whole page when it is new or grew),
//             then clearChanges(); draw.
//   shutdown: the destructor (or shutdown()) closes the fonts and frees the pages.
// One page per font and pixel size (font sizes round to whole pixels, clamped to 4..256), its
// texture id first_texture_id + the page's index. A page starts at AtlasLimits::initial_size
// square and packs glyphs on shelves; full, it doubles up to max_size, then evicts the shelf used
// least recently (never one used since beginFrame). A glyph that still finds no room is not drawn.
// Each page keeps a 2 x 2 white block at its top-left corner for untextured geometry.
// What allocates: loadFont, and the first use of a glyph or a size (its page, its entry); FreeType
// allocates through its own allocator. A frame whose glyphs were all drawn before allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tarn_ui_draw.hpp>
#include <tarn_ui_result.hpp>
#include <tarn_ui_tessellate.hpp>
#include <tarn_ui_text.hpp>

namespace tarn_ui::freetype {

// A rectangle in pixels of one texture.
struct AtlasRect {
  std::uint32_t texture_id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Packs rectangles on shelves (rows of one height, filled left to right) in a square that doubles
// up to a limit; when full, empties the least recently used shelf that was not used in the current
// frame. Pure bookkeeping: the caller owns the pixels.
class ShelfPacker {
 public:
  struct Place {
    int x = 0;
    int y = 0;
    // The shelf the rectangle went on; `evicted` is set when that shelf was emptied for it (every
    // rectangle the caller had on it is gone).
    std::size_t shelf = 0;
    bool evicted = false;
    bool grew = false;
  };

  static constexpr std::size_t kMaxShelves = 512;

  ShelfPacker(int initial_size, int max_size) noexcept;
  // A place for a width x height rectangle (at least 1 x 1), in frame `frame`; false when none is
  // free even after growing and evicting. Growth keeps every placed rectangle where it is.
  bool pack(int width, int height, std::uint64_t frame, Place* out) noexcept;
  // Whether a width x height rectangle fits now, without growing or evicting.
  [[nodiscard]] bool fits(int width, int height) const noexcept;
  // Doubles the square (up to the limit); false when already at the limit.
  bool grow() noexcept;
  // Marks the shelf used in `frame`, keeping it from eviction during that frame.
  void touch(std::size_t shelf, std::uint64_t frame) noexcept;
  [[nodiscard]] int size() const noexcept { return size_; }
  [[nodiscard]] int maxSize() const noexcept { return max_size_; }
  [[nodiscard]] int shelfTop(std::size_t shelf) const noexcept { return shelf < count_ ? shelves_[shelf].y : 0; }
  [[nodiscard]] int shelfHeight(std::size_t shelf) const noexcept {
    return shelf < count_ ? shelves_[shelf].height : 0;
  }

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int used = 0;
    std::uint64_t last_used = 0;
  };
  static constexpr std::size_t kNone = kMaxShelves + 1;
  [[nodiscard]] std::size_t fitShelf(int width, int height) const noexcept;

  Shelf shelves_[kMaxShelves];
  std::size_t count_ = 0;
  int size_ = 0;
  int max_size_ = 0;
};

struct AtlasLimits {
  int initial_size = 256;
  int max_size = 2048;
};

// One atlas page: the pixels of one font at one pixel size, row by row, width() bytes a row.
struct AtlasPage {
  std::uint32_t texture_id = 0;
  FontId font = 0;
  int pixel_size = 0;
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels{};
};

class FreeTypeGlyphs {
 public:
  static FreeTypeGlyphs init(Allocator allocator, std::uint32_t first_texture_id, AtlasLimits limits = {}) noexcept;

  FreeTypeGlyphs() noexcept;
  FreeTypeGlyphs(FreeTypeGlyphs&& other) noexcept;
  FreeTypeGlyphs& operator=(FreeTypeGlyphs&& other) noexcept;
  FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
  FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;
  ~FreeTypeGlyphs();

  void shutdown() noexcept;
  // Opens `path` for `font` (replacing an earlier one, whose pages are dropped); false when FreeType
  // cannot read it or on out of memory.
  bool loadFont(FontId font, const char* path) noexcept;
  void beginFrame() noexcept;

  // Valid while this object lives and is not moved.
  [[nodiscard]] GlyphSource glyphSource() noexcept;
  [[nodiscard]] TextMeasurer measurer() noexcept;

  // The page of each texture id, in id order; views valid until the next glyph lookup.
  [[nodiscard]] std::size_t pageCount() const noexcept;
  [[nodiscard]] AtlasPage page(std::size_t index) const noexcept;
  // Rectangles whose pixels changed since clearChanges, and whether a page was created or grew
  // since then (upload those whole).
  [[nodiscard]] std::span<const AtlasRect> changes() const noexcept;
  [[nodiscard]] bool pagesResized() const noexcept;
  void clearChanges() noexcept;
  [[nodiscard]] bool grewThisFrame() const noexcept;

  // The glyph as the tessellator gets it; false when the font has none or it cannot be placed.
  bool glyph(FontId font, double font_size, char32_t code_point, Glyph* out) noexcept;

 private:
  struct State;
  State* state_ = nullptr;  // from the allocator given to init
};

}  // namespace tarn_ui::freetype
