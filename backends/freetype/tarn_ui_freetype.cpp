/*
 * Renders glyphs with FreeType into square 8-bit atlas images, one per font and pixel size, placed
 * by a ShelfPacker, and hands them to the tessellator and the painter through GlyphSource and
 * TextMeasurer callbacks. A lookup runs glyph → page (found, or created with a white block at its
 * corner) → entry (cached, or loaded, rendered, packed and copied into the image). It then turns
 * the entry's pixel rectangle into texture coordinates using the page's current side. Everything
 * lives in one State taken from the caller's memory resource, and the callbacks carry a raw
 * pointer to it. The frame counter advanced by beginFrame marks shelves as used, so eviction
 * spares glyphs drawn in the current frame. The changes list and the resized flag tell the host
 * what to upload until clearChanges.
 */
#include "tarn_ui_freetype.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory_resource>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarn_ui::freetype {

namespace {

// Clamp range for pixel sizes; every page's pixel size lies in 4..256.
constexpr int kMinFontPixels = 4;
constexpr int kMaxFontPixels = 256;
// Number of font slots; loadFont fails once all of them hold other ids.
constexpr std::size_t kMaxFonts = 16;
// Pixels between glyphs, so that linear filtering never reads a neighbour.
constexpr int kPadding = 1;
// Side of the white block at each page's top-left corner; white_texel points at its centre, so
// filtering there reads only white.
constexpr int kWhiteSide = 2;

int fontPixels(double font_size) noexcept {
  if (!std::isfinite(font_size)) return 16;
  return static_cast<int>(std::round(std::fmax(std::fmin(font_size, double(kMaxFontPixels)), double(kMinFontPixels))));
}

}  // namespace

// The square is at least 8 pixels and the limit is never below it; for example (4, 2) gives a size
// of 8 and a limit of 8.
ShelfPacker::ShelfPacker(int initial_size, int max_size) noexcept
    : size_(std::max(initial_size, 8)), max_size_(std::max(max_size, std::max(initial_size, 8))) {}

// The max means an older frame never lowers last_used; an index at or past count_ is ignored.
void ShelfPacker::touch(std::size_t shelf, std::uint64_t frame) noexcept {
  if (shelf < count_) shelves_[shelf].last_used = std::max(shelves_[shelf].last_used, frame);
}

// The lowest shelf that takes the rectangle without wasting more than a third of its height; else
// count_ when a new shelf fits below the last; else kNone.
std::size_t ShelfPacker::fitShelf(int width, int height) const noexcept {
  // Picks the shortest shelf that is tall enough, has the width left and is at most 1.5 × height +
  // 1 tall; for height 10, shelves of 10 to 16 qualify. Among equal heights the earliest wins.
  std::size_t best = kNone;
  for (std::size_t i = 0; i < count_; ++i) {
    const Shelf& s = shelves_[i];
    if (s.height >= height && s.height * 2 <= height * 3 + 2 && size_ - s.used >= width &&
        (best == kNone || s.height < shelves_[best].height)) {
      best = i;
    }
  }
  // With no fitting shelf, a new one is possible only while fewer than kMaxShelves exist.
  if (best != kNone || count_ == kMaxShelves) return best;
  // Shelves are stacked in creation order, so the free space starts at the bottom of the last one.
  const int top = count_ == 0 ? 0 : shelves_[count_ - 1].y + shelves_[count_ - 1].height;
  // Returning count_ tells pack to open a new shelf at that top.
  return size_ - top >= height && size_ >= width ? count_ : kNone;
}

bool ShelfPacker::fits(int width, int height) const noexcept {
  // Clamps to 1 x 1 the same way pack does, so the growth loop in entry and the later pack agree.
  return fitShelf(std::max(width, 1), std::max(height, 1)) != kNone;
}

bool ShelfPacker::grow() noexcept {
  if (size_ >= max_size_) return false;
  // Doubles, capped at the limit: 64 with a limit of 128 gives 128, and 64 with a limit of 100
  // gives 100. Only size_ changes, so every placed rectangle keeps its x and y.
  size_ = std::min(size_ * 2, max_size_);
  return true;
}

bool ShelfPacker::pack(int width, int height, std::uint64_t frame, Place* out) noexcept {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Such a rectangle can never fit, even at full size.
  if (width > max_size_ || height > max_size_) return false;
  *out = Place{};
  std::size_t shelf = fitShelf(width, height);
  // Grows until some shelf fits or the limit is reached; out->grew reports whether the square
  // changed.
  while (shelf == kNone && grow()) {
    out->grew = true;
    shelf = fitShelf(width, height);
  }
  // Opens the new shelf at the bottom with the rectangle's exact height.
  if (shelf == count_) {
    const int top = count_ == 0 ? 0 : shelves_[count_ - 1].y + shelves_[count_ - 1].height;
    shelves_[count_++] = Shelf{top, height, 0, 0};
  }
  if (shelf == kNone) {
    // Full at the largest size: empty the least recently used shelf tall enough, if it was not
    // used in this frame (its rectangles may already be in this frame's vertices).
    for (std::size_t i = 0; i < count_; ++i) {
      const Shelf& s = shelves_[i];
      // The strict `< frame` spares shelves used this frame. The white block's shelf was packed
      // with the largest frame value, so it is never chosen.
      if (s.height >= height && s.last_used < frame && (shelf == kNone || s.last_used < shelves_[shelf].last_used)) {
        shelf = i;
      }
    }
    if (shelf == kNone) return false;
    // Only the fill is reset; the caller must clear the shelf's pixels and drop the entries that
    // were on it.
    shelves_[shelf].used = 0;
    out->evicted = true;
  }
  Shelf& s = shelves_[shelf];
  out->x = s.used;
  out->y = s.y;
  out->shelf = shelf;
  s.used += width;
  // The max keeps a touch made for a later frame.
  s.last_used = std::max(s.last_used, frame);
  return true;
}

struct FreeTypeGlyphs::State {
  // One cached glyph: its rectangle in the page image, its pen offsets, its advance in pixels, its
  // shelf (for eviction) and its FreeType index (for kerning).
  struct Entry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int left = 0;  // bitmap offset from the pen, x right
    int top = 0;   // from the baseline, y up (FreeType's sign)
    double advance = 0.0;
    std::size_t shelf = 0;
    FT_UInt index = 0;
    bool has_bitmap = false;
  };
  // One font at one pixel size. The image is always packer.size() squared, because resize grows
  // the image before the packer is grown.
  struct Page {
    FontId font = 0;
    int pixels = 0;
    ShelfPacker packer{256, 2048};
    std::pmr::vector<std::uint8_t> image;
    std::pmr::unordered_map<char32_t, Entry> glyphs;
    double ascent = 0.0;
    double line_height = 0.0;
    Page(FontId f, int px, AtlasLimits limits, std::pmr::memory_resource* r)
        : font(f), pixels(px), packer(limits.initial_size, limits.max_size), image(r), glyphs(r) {}
  };
  // current_pixels records the size last set on the face, so setSize can skip the FreeType call; 0
  // means none has been set.
  struct Font {
    FontId id = 0;
    FT_Face face = nullptr;
    int current_pixels = 0;
  };

  explicit State(std::pmr::memory_resource* r) : resource(r), pages(r), changes(r) {}

  std::pmr::memory_resource* resource;
  FT_Library library = nullptr;
  // Fixed slots; a null face marks a free slot.
  std::array<Font, kMaxFonts> fonts{};
  std::pmr::vector<Page> pages;
  std::pmr::vector<AtlasRect> changes;
  // Page i has texture id first_texture + i.
  std::uint32_t first_texture = 1;
  AtlasLimits limits{};
  std::uint64_t frame = 1;
  // Set when a page is created, when an image grows, or when a change could not be listed; cleared
  // only by clearChanges.
  bool resized = false;
  bool grew_this_frame = false;
  // The page the last lookup used: the next one is most likely the same.
  std::size_t last_page = 0;

  Font* findFont(FontId id) noexcept {
    for (Font& f : fonts) {
      if (f.face != nullptr && f.id == id) return &f;
    }
    return nullptr;
  }

  Page* page(FontId font, int pixels) noexcept {
    // Tries the cached page first, then scans, then creates; every path that returns a page leaves
    // last_page on it.
    if (last_page < pages.size() && pages[last_page].font == font && pages[last_page].pixels == pixels) {
      return &pages[last_page];
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].font == font && pages[i].pixels == pixels) {
        last_page = i;
        return &pages[i];
      }
    }
    Font* f = findFont(font);
    // Sets the size here so the ascender and height read below are this page's metrics.
    if (f == nullptr || !setSize(f, pixels)) return nullptr;
    try {
      pages.emplace_back(font, pixels, limits, resource);
      Page& p = pages.back();
      const int side = p.packer.size();
      // Zeroed side × side bytes, for example 64 × 64 = 4096.
      p.image.assign(std::size_t(side) * std::size_t(side), 0);
      ShelfPacker::Place white{};
      // As the first rectangle, the white block lands at (0, 0), which the memset below relies on.
      // Its frame value keeps its shelf from eviction for good. The throw reuses the cleanup path.
      if (!p.packer.pack(kWhiteSide, kWhiteSide, ~std::uint64_t{0}, &white)) throw std::bad_alloc();
      for (int y = 0; y < kWhiteSide; ++y) std::memset(&p.image[std::size_t(y * side)], 0xFF, kWhiteSide);
      p.ascent = double(f->face->size->metrics.ascender) / 64.0;
      p.line_height = double(f->face->size->metrics.height) / 64.0;
    } catch (...) {
      // Pops only a page whose image was never allocated. If emplace_back itself threw, the last
      // page is an older one with a filled image, and it stays.
      if (!pages.empty() && pages.back().image.empty()) pages.pop_back();
      return nullptr;
    }
    // A new page must be uploaded whole.
    resized = true;
    last_page = pages.size() - 1;
    return &pages.back();
  }

  // A FreeType face holds one size at a time, shared by all pages of its font, so lookups re-set
  // it whenever it differs.
  static bool setSize(Font* f, int pixels) noexcept {
    if (f->current_pixels == pixels) return true;
    if (FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(pixels)) != 0) return false;
    f->current_pixels = pixels;
    return true;
  }

  // The page's image at `new_side` square, keeping every row where it was.
  bool resize(Page& p, int new_side) noexcept {
    const auto old_side = std::size_t(p.packer.size());
    const auto side = std::size_t(new_side);
    try {
      // The new buffer is built before the swap, so a failed allocation leaves the old image
      // untouched.
      std::pmr::vector<std::uint8_t> grown(side * side, 0, resource);
      // Each row is copied from the old stride to the new one; going from 64 to 128, row y moves
      // from offset y*64 to y*128. Glyph x and y stay the same, and only their texture coordinates
      // change.
      for (std::size_t y = 0; y < old_side; ++y) std::memcpy(&grown[y * side], &p.image[y * old_side], old_side);
      p.image = std::move(grown);
    } catch (...) {
      return false;
    }
    resized = true;
    grew_this_frame = true;
    return true;
  }

  void addChange(const AtlasRect& r) noexcept {
    try {
      changes.push_back(r);
    } catch (...) {
      resized = true;  // the change is not listed: have the host upload the whole page
    }
  }

  const Entry* entry(Page& p, std::size_t page_index, char32_t code) noexcept {
    const auto found = p.glyphs.find(code);
    if (found != p.glyphs.end()) {
      // A hit touches its shelf, so no lookup later in this frame can evict it.
      p.packer.touch(found->second.shelf, frame);
      return &found->second;
    }
    Font* f = findFont(p.font);
    if (f == nullptr || !setSize(f, p.pixels)) return nullptr;
    // Index 0 means the font has no such glyph; the lookup fails and nothing is drawn.
    const FT_UInt index = FT_Get_Char_Index(f->face, FT_ULong(code));
    if (index == 0 || FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return nullptr;
    const FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Entry e{};
    e.index = index;
    // FreeType advances are 26.6 fixed point; 640 / 64 = 10 pixels.
    e.advance = double(slot->advance.x) / 64.0;
    e.left = slot->bitmap_left;
    e.top = slot->bitmap_top;
    e.width = int(bitmap.width);
    e.height = int(bitmap.rows);
    // Only gray bitmaps are copied; any other glyph keeps just its advance and offsets.
    e.has_bitmap = e.width > 0 && e.height > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    if (e.has_bitmap) {
      // The image grows first, the packer after it: a refused allocation leaves both as they were.
      while (!p.packer.fits(e.width + kPadding, e.height + kPadding) && p.packer.size() < p.packer.maxSize()) {
        if (!resize(p, std::min(p.packer.size() * 2, p.packer.maxSize()))) return nullptr;
        static_cast<void>(p.packer.grow());
      }
      ShelfPacker::Place place{};
      // Even after growing, pack may still evict a shelf or fail.
      if (!p.packer.pack(e.width + kPadding, e.height + kPadding, frame, &place)) return nullptr;
      const auto side = std::size_t(p.packer.size());
      if (place.evicted) {
        // Drops every glyph that sat on the emptied shelf. Glyphs without bitmaps keep the default
        // shelf 0 and hold no pixels, so they are spared.
        for (auto it = p.glyphs.begin(); it != p.glyphs.end();) {
          it = it->second.has_bitmap && it->second.shelf == place.shelf ? p.glyphs.erase(it) : std::next(it);
        }
        // Cleared whole, so that filtering at the edge of a new glyph never reads an old one.
        const auto top = std::size_t(p.packer.shelfTop(place.shelf));
        const auto rows = std::size_t(p.packer.shelfHeight(place.shelf));
        std::memset(&p.image[top * side], 0, rows * side);
        // The whole cleared band is listed as changed: full width, the shelf's rows.
        addChange(AtlasRect{first_texture + std::uint32_t(page_index), 0, int(top), int(side), int(rows)});
      }
      e.x = place.x;
      e.y = place.y;
      e.shelf = place.shelf;
      for (int row = 0; row < e.height; ++row) {
        // The pitch can differ from the width, so rows are copied one at a time.
        const unsigned char* src = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
        std::memcpy(&p.image[std::size_t(e.y + row) * side + std::size_t(e.x)], src, std::size_t(e.width));
      }
      addChange(AtlasRect{first_texture + std::uint32_t(page_index), e.x, e.y, e.width, e.height});
    }
    try {
      // Inserting the map node may allocate; on failure the lookup fails.
      return &p.glyphs.emplace(code, e).first->second;
    } catch (...) {
      return nullptr;
    }
  }

  bool glyph(FontId font, double font_size, char32_t code, Glyph* out) noexcept {
    Page* p = page(font, fontPixels(font_size));
    if (p == nullptr) return false;
    // page() leaves last_page on the page it returned, so this is that page's index.
    const std::size_t index = last_page;
    const Entry* e = entry(*p, index, code);
    if (e == nullptr) return false;
    // Coordinates use the current side, so a page that grew gives new ones: x = 10 is 0.15625 on a
    // 64 side and 0.078125 on a 128 side. The y offset is -top, so a top of 12 puts the bitmap 12
    // pixels above the pen.
    const double side = double(p->packer.size());
    *out = Glyph{first_texture + std::uint32_t(index),
                 Vec2{double(e->x) / side, double(e->y) / side},
                 Vec2{double(e->x + e->width) / side, double(e->y + e->height) / side},
                 Vec2{double(e->left), -double(e->top)},
                 e->has_bitmap ? Vec2{double(e->width), double(e->height)} : Vec2{},
                 e->advance};
    return true;
  }

  // Kerning is looked up only between glyphs already cached on the page; any other pair gives 0.
  double kerning(FontId font, double font_size, char32_t left, char32_t right) noexcept {
    Font* f = findFont(font);
    if (f == nullptr || !FT_HAS_KERNING(f->face)) return 0.0;
    Page* p = page(font, fontPixels(font_size));
    if (p == nullptr) return 0.0;
    const auto l = p->glyphs.find(left);
    const auto r = p->glyphs.find(right);
    // Another page of the same font may have changed the face's size since these entries were
    // made.
    if (l == p->glyphs.end() || r == p->glyphs.end() || !setSize(f, p->pixels)) return 0.0;
    FT_Vector delta{};
    if (FT_Get_Kerning(f->face, l->second.index, r->second.index, FT_KERNING_DEFAULT, &delta) != 0) return 0.0;
    // Converts 26.6 fixed point to pixels.
    return double(delta.x) / 64.0;
  }

  // Sums advances and kerning exactly as the tessellator places glyphs.
  double advance(FontId font, double font_size, std::string_view text) noexcept {
    double width = 0.0;
    char32_t previous = 0;
    Glyph g{};
    for (std::size_t i = 0; i < text.size();) {
      const char32_t code = decodeUtf8(text, &i);
      // A code point without a glyph is skipped without resetting previous, so the kerning pair
      // spans it.
      if (!glyph(font, font_size, code, &g)) continue;
      if (previous != 0) width += kerning(font, font_size, previous, code);
      width += g.advance;
      previous = code;
    }
    // Negative kerning can never make the reported width negative.
    return std::fmax(width, 0.0);
  }

  void release() noexcept {
    for (Font& f : fonts) {
      if (f.face != nullptr) FT_Done_Face(f.face);
      f = Font{};
    }
    pages.clear();
    // Returns the vectors' memory to the resource before State itself is freed.
    pages.shrink_to_fit();
    changes.clear();
    changes.shrink_to_fit();
    if (library != nullptr) FT_Done_FreeType(library);
    library = nullptr;
  }
};

FreeTypeGlyphs::FreeTypeGlyphs() noexcept = default;
// Leaves the source with a null state, so its destructor does nothing.
FreeTypeGlyphs::FreeTypeGlyphs(FreeTypeGlyphs&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
FreeTypeGlyphs& FreeTypeGlyphs::operator=(FreeTypeGlyphs&& other) noexcept {
  if (this != &other) {
    // Frees this object's own state before taking the other's.
    shutdown();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}
FreeTypeGlyphs::~FreeTypeGlyphs() { shutdown(); }

FreeTypeGlyphs FreeTypeGlyphs::init(Allocator allocator, std::uint32_t first_texture_id, AtlasLimits limits) noexcept {
  FreeTypeGlyphs g;
  std::pmr::memory_resource* r = allocator.resource();
  void* block = nullptr;
  try {
    block = r->allocate(sizeof(State), alignof(State));
  } catch (...) {
    // On failure the object has a null state, and every call on it returns false, zero or empty.
    return g;
  }
  // Placement-new into the resource's block; shutdown mirrors it with an explicit destructor call
  // and deallocate.
  g.state_ = new (block) State(r);
  g.state_->first_texture = first_texture_id;
  g.state_->limits = limits;
  if (FT_Init_FreeType(&g.state_->library) != 0) g.shutdown();
  return g;
}

void FreeTypeGlyphs::shutdown() noexcept {
  if (state_ == nullptr) return;
  std::pmr::memory_resource* r = state_->resource;
  state_->release();
  state_->~State();
  r->deallocate(state_, sizeof(State), alignof(State));
  state_ = nullptr;
}

bool FreeTypeGlyphs::loadFont(FontId font, const char* path) noexcept {
  if (state_ == nullptr || path == nullptr) return false;
  FT_Face face = nullptr;
  // The face is opened first, so a failure leaves any earlier font for this id in place.
  if (FT_New_Face(state_->library, path, 0, &face) != 0) return false;
  // Reuses the slot of the same id; otherwise takes the first free one.
  State::Font* slot = state_->findFont(font);
  if (slot == nullptr) {
    for (State::Font& f : state_->fonts) {
      if (f.face == nullptr) {
        slot = &f;
        break;
      }
    }
  }
  if (slot == nullptr) {
    FT_Done_Face(face);
    return false;
  }
  if (slot->face != nullptr) {
    FT_Done_Face(slot->face);
    // The old pages stay (their texture ids are the host's) but will never match again.
    for (State::Page& p : state_->pages) {
      if (p.font == font) {
        // Gives the pages a font id that lookups of this id never match, and empties their glyph
        // maps.
        p.font = ~FontId{0};
        p.glyphs.clear();
      }
    }
  }
  *slot = State::Font{font, face, 0};
  return true;
}

void FreeTypeGlyphs::beginFrame() noexcept {
  if (state_ == nullptr) return;
  ++state_->frame;
  state_->grew_this_frame = false;
}

bool FreeTypeGlyphs::glyph(FontId font, double font_size, char32_t code_point, Glyph* out) noexcept {
  return state_ != nullptr && out != nullptr && state_->glyph(font, font_size, code_point, out);
}

GlyphSource FreeTypeGlyphs::glyphSource() noexcept {
  GlyphSource s{};
  // The callbacks hold the raw state pointer, so they stop working after a move or shutdown.
  s.context = state_;
  s.glyph = [](void* c, FontId font, double size, char32_t code, Glyph* out) {
    return c != nullptr && static_cast<State*>(c)->glyph(font, size, code, out);
  };
  s.metrics = [](void* c, FontId font, double size, double* ascent, double* line_height) {
    *ascent = 0.0;
    *line_height = 0.0;
    State::Page* p = c == nullptr ? nullptr : static_cast<State*>(c)->page(font, fontPixels(size));
    if (p == nullptr) return;
    *ascent = p->ascent;
    *line_height = p->line_height;
  };
  s.kerning = [](void* c, FontId font, double size, char32_t left, char32_t right) {
    return c == nullptr ? 0.0 : static_cast<State*>(c)->kerning(font, size, left, right);
  };
  s.white_texel = [](void* c, std::uint32_t texture, Vec2* uv) {
    auto* st = static_cast<State*>(c);
    // Only this object's ids are accepted: with a first id of 100 and 2 pages, 101 passes and 102
    // fails.
    if (st == nullptr || texture < st->first_texture || texture - st->first_texture >= st->pages.size()) return false;
    const double side = double(st->pages[texture - st->first_texture].packer.size());
    *uv = Vec2{double(kWhiteSide) / 2.0 / side, double(kWhiteSide) / 2.0 / side};
    return true;
  };
  return s;
}

TextMeasurer FreeTypeGlyphs::measurer() noexcept {
  TextMeasurer m{};
  m.context = state_;
  m.advance = [](void* c, FontId font, double size, std::string_view text) {
    return c == nullptr ? 0.0 : static_cast<State*>(c)->advance(font, size, text);
  };
  m.line_height = [](void* c, FontId font, double size) {
    State::Page* p = c == nullptr ? nullptr : static_cast<State*>(c)->page(font, fontPixels(size));
    // Creates the page if needed, so measuring alone also builds pages.
    return p == nullptr ? 0.0 : std::fmax(p->line_height, 0.0);
  };
  return m;
}

std::size_t FreeTypeGlyphs::pageCount() const noexcept { return state_ == nullptr ? 0 : state_->pages.size(); }

AtlasPage FreeTypeGlyphs::page(std::size_t index) const noexcept {
  if (state_ == nullptr || index >= state_->pages.size()) return {};
  const State::Page& p = state_->pages[index];
  const int side = p.packer.size();
  // pixels views the page's image and goes stale once a later lookup grows that image.
  return AtlasPage{state_->first_texture + std::uint32_t(index), p.font, p.pixels, side, side, p.image};
}

std::span<const AtlasRect> FreeTypeGlyphs::changes() const noexcept {
  return state_ == nullptr ? std::span<const AtlasRect>{} : std::span<const AtlasRect>{state_->changes};
}
bool FreeTypeGlyphs::pagesResized() const noexcept { return state_ != nullptr && state_->resized; }
void FreeTypeGlyphs::clearChanges() noexcept {
  if (state_ == nullptr) return;
  // Also clears resized, so the host must have uploaded every listed change before calling this.
  state_->changes.clear();
  state_->resized = false;
}
bool FreeTypeGlyphs::grewThisFrame() const noexcept { return state_ != nullptr && state_->grew_this_frame; }

}  // namespace tarn_ui::freetype
