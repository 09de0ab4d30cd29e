/*
 * Turns a span of draw commands into one vertex buffer, one index buffer and a list of batches,
 * where each batch is a run of indices sharing a texture, blend mode and clip rectangle.
 * `tessellate` resets the counts, converts each command's colour to bytes, and dispatches by
 * primitive type. Each draw routine opens or continues a batch through `beginBatch`, reserves
 * room, then appends vertices and clockwise triangles. All three buffers come from one polymorphic
 * memory resource and grow by doubling, and a failed allocation rolls the counts back to the
 * previous command. Coordinates that are not finite or are too large make a command draw nothing
 * rather than fail; glyphs, metrics, kerning, the white texel and texture sizes come from
 * callbacks sharing a context pointer.
 */
#include "tarn_ui_tessellate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace tarn_ui {

namespace {

// Beyond this a coordinate is refused (a float still holds whole pixels up to 2^24).
constexpr double kMaxCoordinate = 1e7;
// Texture coordinates are clamped to this range before becoming floats, so a huge but finite UV
// still converts.
constexpr double kMaxUv = 1e6;
// Vertex and index counts are kept within uint32, because indices and batch offsets are stored as
// uint32.
constexpr std::size_t kMaxElements = std::numeric_limits<std::uint32_t>::max();
// First vertex capacity; the index buffer starts at 3/2 of it (384).
constexpr std::size_t kFirstVertices = 256;
constexpr std::size_t kFirstBatches = 16;
// Glyph quads reserved at a time (at most as many as the text has bytes left).
constexpr std::size_t kGlyphsReserved = 64;
// Returned for every malformed UTF-8 sequence.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// False for NaN, infinities and magnitudes above kMaxCoordinate.
bool usable(double v) noexcept { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
bool usable(Vec2 v) noexcept { return usable(v.x) && usable(v.y); }
// Finite only, with no bound: used for UVs, which uvFloat clamps later.
bool finite(Vec2 v) noexcept { return std::isfinite(v.x) && std::isfinite(v.y); }

std::uint8_t toByte(float v) noexcept {
  const float clamped = std::fmax(std::fmin(v, 1.0f), 0.0f);  // NaN reads as 1 (fmin) then stays
  // lround rounds halves away from zero: 0.5 gives 127.5, stored as 128.
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

// std::round for |v| within a few times kMaxCoordinate, without a library call: glyphs round two
// coordinates each.
double roundBounded(double v) noexcept {
  // Halves round away from zero: 2.5 becomes 3.0 and -2.5 becomes -3.0, then truncation keeps 3
  // and -3.
  return static_cast<double>(static_cast<std::int64_t>(v < 0.0 ? v - 0.5 : v + 0.5));
}

float uvFloat(double v) noexcept { return static_cast<float>(std::clamp(v, -kMaxUv, kMaxUv)); }

// A NaN edge is unbounded on its side, so batches compare equal edge by edge.
Rect sanitizedClip(const Rect& c) noexcept {
  return Rect{std::isnan(c.left) ? kNoClip.left : c.left, std::isnan(c.top) ? kNoClip.top : c.top,
              std::isnan(c.right) ? kNoClip.right : c.right, std::isnan(c.bottom) ? kNoClip.bottom : c.bottom};
}

// Grows `*data` (holding `count` elements of `capacity`) to at least `needed`, doubling.
template <class T>
bool growBuffer(std::pmr::memory_resource* resource, T** data, std::size_t count, std::size_t* capacity,
                std::size_t needed, std::size_t first) noexcept {
  if (needed <= *capacity) return true;
  // Growth starts from the larger of the current capacity and `first`; with capacity 0, first 256
  // and needed 300, the size goes 256 then 512.
  std::size_t size = std::max(*capacity, first);
  while (size < needed) size *= 2;
  // Refuses a byte size that would overflow size_t.
  if (size > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
  void* block = nullptr;
  // A throwing allocation is reported as false, and the old block, count and capacity stay as they
  // were.
  try {
    block = resource->allocate(size * sizeof(T), alignof(T));
  } catch (...) {
    return false;
  }
  // Only the `count` live elements are copied.
  if (count > 0) std::memcpy(block, *data, count * sizeof(T));
  // The old block goes back with the same size and alignment it was allocated with, as
  // memory_resource requires.
  if (*data != nullptr) resource->deallocate(*data, *capacity * sizeof(T), alignof(T));
  *data = static_cast<T*>(block);
  *capacity = size;
  return true;
}

template <class T>
void freeBuffer(std::pmr::memory_resource* resource, T** data, std::size_t* capacity) noexcept {
  // Leaves a null pointer and zero capacity, so a second call frees nothing.
  if (*data != nullptr) resource->deallocate(*data, *capacity * sizeof(T), alignof(T));
  *data = nullptr;
  *capacity = 0;
}

// Order is uv0, then (u1,v0), uv1, (u0,v1), matching the corner order drawQuad builds from
// position and size.
std::array<Vec2, 4> quadUvs(Vec2 uv0, Vec2 uv1) noexcept { return {uv0, Vec2{uv1.x, uv0.y}, uv1, Vec2{uv0.x, uv1.y}}; }

}  // namespace

// Decodes one code point at `*index` (which must be inside `text`) and advances past it. Malformed
// input advances one byte only, so the next call restarts there. Example: bytes C3 A9 give lead
// bits 0x03, then (0x03<<6)|0x29 = 0xE9.
char32_t decodeUtf8(std::string_view text, std::size_t* index) noexcept {
  const std::size_t i = *index;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  *index = i + 1;
  if (lead < 0x80u) return lead;
  std::size_t length = 0;
  char32_t code = 0;
  // 0xC0 and 0xC1 are excluded because they can only begin overlong two-byte forms; leads above
  // 0xF4 would exceed U+10FFFF.
  if (lead >= 0xC2u && lead <= 0xDFu) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0u && lead <= 0xEFu) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0u && lead <= 0xF4u) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return kReplacementCharacter;
  }
  // A sequence cut off by the end of the text.
  if (length > text.size() - i) return kReplacementCharacter;
  for (std::size_t k = 1; k < length; ++k) {
    // A byte that is not a continuation byte; `*index` still points just past the lead, so that
    // byte is read again as a lead.
    if ((byte(i + k) & 0xC0u) != 0x80u) return kReplacementCharacter;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Overlong three- and four-byte forms, surrogates, and past the last code point.
  if ((length == 3 && code < 0x800u) || (length == 4 && code < 0x10000u) || (code >= 0xD800u && code <= 0xDFFFu) ||
      code > 0x10FFFFu) {
    return kReplacementCharacter;
  }
  *index = i + length;
  return code;
}

// Fills the four x, y, u and v edges of a 3x3 grid. Returns false for a non-positive or non-finite
// texture size, an unusable border or a non-finite UV.
bool nineSliceGrid(const DrawCommand& cmd, Vec2 texture_size, NineSliceGrid* out) noexcept {
  const double tw = texture_size.x;
  const double th = texture_size.y;
  if (!(std::isfinite(tw) && tw > 0.0 && std::isfinite(th) && th > 0.0)) return false;
  const double borders[4] = {cmd.slice_left, cmd.slice_top, cmd.slice_right, cmd.slice_bottom};
  for (const double b : borders) {
    if (!usable(b)) return false;
  }
  if (!finite(cmd.uv_min) || !finite(cmd.uv_max)) return false;
  // The region is clamped to the texture (a nine-slice does not tile), and the borders to the
  // region: a border wider than the region's half would read texels of its neighbours.
  const Vec2 uv_lo{std::clamp(cmd.uv_min.x, 0.0, 1.0), std::clamp(cmd.uv_min.y, 0.0, 1.0)};
  const Vec2 uv_hi{std::clamp(cmd.uv_max.x, 0.0, 1.0), std::clamp(cmd.uv_max.y, 0.0, 1.0)};
  // Negative borders become zero, and a pair that exceeds `room` is scaled by one factor: 30 and
  // 10 in a room of 20 give k = 0.5, so 15 and 5.
  const auto fit = [](double* a, double* b, double room) {
    *a = std::fmax(*a, 0.0);
    *b = std::fmax(*b, 0.0);
    if (*a + *b > room && *a + *b > 0.0) {
      const double k = room / (*a + *b);
      *a *= k;
      *b *= k;
    }
  };
  double bl = cmd.slice_left;
  double br = cmd.slice_right;
  double bt = cmd.slice_top;
  double bb = cmd.slice_bottom;
  // Room in texels is the UV span times the texture size: a span of 0.25 on a 128-texel texture
  // gives 32.
  fit(&bl, &br, std::fabs(uv_hi.x - uv_lo.x) * tw);
  fit(&bt, &bb, std::fabs(uv_hi.y - uv_lo.y) * th);
  // Then to the target, shrunk together where they overlap.
  const double w = std::fabs(cmd.size.x);
  const double h = std::fabs(cmd.size.y);
  // Borders are measured in texels and drawn at one pixel per texel, unless the target is too
  // small to hold them.
  fit(&bl, &br, w);
  fit(&bt, &bb, h);
  // A negative size extends left or up from `position`, as for quads.
  const double left = std::fmin(cmd.position.x, cmd.position.x + cmd.size.x);
  const double top = std::fmin(cmd.position.y, cmd.position.y + cmd.size.y);
  // With a flipped region (uv_max below uv_min), the inner edges step the other way, so each
  // border still reaches inward.
  const double du = uv_hi.x >= uv_lo.x ? 1.0 : -1.0;
  const double dv = uv_hi.y >= uv_lo.y ? 1.0 : -1.0;
  *out = NineSliceGrid{{left, left + bl, left + w - br, left + w},
                       {top, top + bt, top + h - bb, top + h},
                       {uv_lo.x, uv_lo.x + du * bl / tw, uv_hi.x - du * br / tw, uv_hi.x},
                       {uv_lo.y, uv_lo.y + dv * bt / th, uv_hi.y - dv * bb / th, uv_hi.y}};
  return true;
}

struct Tessellator::Corner {
  Vec2 position{};
  Vec2 uv{};
};

// Only stores the resource and callbacks; the buffers stay empty until the first reserve.
Tessellator Tessellator::init(Allocator allocator, GlyphSource glyph_source, TextureSizeSource texture_sizes) noexcept {
  Tessellator t;
  t.resource_ = allocator.resource();
  t.glyphs = glyph_source;
  t.textures = texture_sizes;
  return t;
}

// The source is left with null buffers and zero counts, so its release frees nothing.
Tessellator::Tessellator(Tessellator&& other) noexcept
    : glyphs(other.glyphs),
      textures(other.textures),
      vertices_(std::exchange(other.vertices_, nullptr)),
      indices_(std::exchange(other.indices_, nullptr)),
      batches_(std::exchange(other.batches_, nullptr)),
      vertex_count_(std::exchange(other.vertex_count_, 0)),
      index_count_(std::exchange(other.index_count_, 0)),
      batch_count_(std::exchange(other.batch_count_, 0)),
      vertex_capacity_(std::exchange(other.vertex_capacity_, 0)),
      index_capacity_(std::exchange(other.index_capacity_, 0)),
      batch_capacity_(std::exchange(other.batch_capacity_, 0)),
      resource_(other.resource_) {}

Tessellator& Tessellator::operator=(Tessellator&& other) noexcept {
  if (this != &other) {
    // Own buffers are freed with the old resource before the other's resource is adopted, since
    // each block must go back where it came from.
    deinit();
    glyphs = other.glyphs;
    textures = other.textures;
    resource_ = other.resource_;
    vertices_ = std::exchange(other.vertices_, nullptr);
    indices_ = std::exchange(other.indices_, nullptr);
    batches_ = std::exchange(other.batches_, nullptr);
    vertex_count_ = std::exchange(other.vertex_count_, 0);
    index_count_ = std::exchange(other.index_count_, 0);
    batch_count_ = std::exchange(other.batch_count_, 0);
    vertex_capacity_ = std::exchange(other.vertex_capacity_, 0);
    index_capacity_ = std::exchange(other.index_capacity_, 0);
    batch_capacity_ = std::exchange(other.batch_capacity_, 0);
  }
  return *this;
}

void Tessellator::deinit() noexcept { release(); }

void Tessellator::release() noexcept {
  freeBuffer(resource_, &vertices_, &vertex_capacity_);
  freeBuffer(resource_, &indices_, &index_capacity_);
  freeBuffer(resource_, &batches_, &batch_capacity_);
  vertex_count_ = 0;
  index_count_ = 0;
  batch_count_ = 0;
}

// The limit check subtracts instead of adding, so it cannot overflow. If only the index growth
// fails, the larger vertex buffer stays, which is harmless because no count changed.
bool Tessellator::reserve(std::size_t vertices, std::size_t indices) noexcept {
  if (vertices > kMaxElements - vertex_count_ || indices > kMaxElements - index_count_) return false;
  return growBuffer(resource_, &vertices_, vertex_count_, &vertex_capacity_, vertex_count_ + vertices,
                    kFirstVertices) &&
         growBuffer(resource_, &indices_, index_count_, &index_capacity_, index_count_ + indices,
                    kFirstVertices * 3 / 2);
}

// Continues the last batch when it matches, or opens a new one. A batch left empty (its command
// drew nothing) is dropped first, so the batch before it can continue.
bool Tessellator::beginBatch(std::uint32_t texture_id, BlendMode blend, const Rect& clip) noexcept {
  // Sanitizing first lets clips with NaN edges compare equal.
  const Rect c = sanitizedClip(clip);
  if (batch_count_ > 0 && batches_[batch_count_ - 1].index_count == 0) --batch_count_;
  if (batch_count_ > 0) {
    const DrawBatch& last = batches_[batch_count_ - 1];
    // A match keeps appending to the same batch.
    if (last.texture_id == texture_id && last.blend_mode == blend && last.clip_rect == c) return true;
  }
  if (!growBuffer(resource_, &batches_, batch_count_, &batch_capacity_, batch_count_ + 1, kFirstBatches)) return false;
  // A new batch starts at the current index count with no indices yet.
  batches_[batch_count_++] = DrawBatch{texture_id, blend, c, static_cast<std::uint32_t>(index_count_), 0};
  return true;
}

// The texture an untextured command draws with: the previous batch's, from its white texel, when
// it has one; texture 0 otherwise. `*uv` is where to sample.
bool Tessellator::untextured(const DrawCommand& cmd, Vec2* uv) noexcept {
  std::uint32_t texture = 0;
  *uv = Vec2{0.5, 0.5};
  if (batch_count_ > 0 && glyphs.white_texel != nullptr) {
    const std::uint32_t last = batches_[batch_count_ - 1].texture_id;
    if (last != 0) {
      // The callback runs only when the last batch's texture differs from the cached one;
      // tessellate clears the cache at the start of each pass.
      if (!white_known_ || white_texture_ != last) {
        white_texture_ = last;
        white_known_ = true;
        // A non-finite white UV counts as not found, which falls back to texture 0.
        white_found_ = glyphs.white_texel(glyphs.context, last, &white_uv_) && finite(white_uv_);
      }
      if (white_found_) {
        texture = last;
        *uv = white_uv_;
      }
    }
  }
  return beginBatch(texture, cmd.blend_mode, cmd.clip_rect);
}

// Indices of one triangle of the last vertices, turned clockwise on screen.
void Tessellator::pushTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) noexcept {
  const Vertex& va = vertices_[a];
  const Vertex& vb = vertices_[b];
  const Vertex& vc = vertices_[c];
  // Double-precision cross product. For (0,0), (1,0), (1,1) it is +1, which is clockwise with y
  // pointing down; a negative value swaps b and c, and a degenerate zero stays as it is.
  const double cross = (double(vb.x) - va.x) * (double(vc.y) - va.y) - (double(vb.y) - va.y) * (double(vc.x) - va.x);
  if (cross < 0.0) std::swap(b, c);
  indices_[index_count_++] = a;
  indices_[index_count_++] = b;
  indices_[index_count_++] = c;
  // Requires an open batch; it gains the three indices.
  batches_[batch_count_ - 1].index_count += 3;
}

// Three or four corners in outline order as (0,1,2) and (0,2,3). The batch is open and the room
// reserved.
void Tessellator::emit(const Corner* corners, std::size_t count) noexcept {
  // The cast fits because reserve keeps counts within uint32.
  const auto base = static_cast<std::uint32_t>(vertex_count_);
  for (std::size_t i = 0; i < count; ++i) {
    vertices_[vertex_count_++] = Vertex{static_cast<float>(corners[i].position.x),
                                        static_cast<float>(corners[i].position.y),
                                        uvFloat(corners[i].uv.x),
                                        uvFloat(corners[i].uv.y),
                                        color_[0],
                                        color_[1],
                                        color_[2],
                                        color_[3]};
  }
  pushTriangle(base, base + 1, base + 2);
  // A fan from corner 0, which is correct for convex outlines.
  if (count == 4) pushTriangle(base, base + 2, base + 3);
}

// A quad's or triangle's corners with the command's texture coordinates, or the white texel's.
bool Tessellator::drawCorners(const DrawCommand& cmd, const std::array<Vec2, 4>& points, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    // An unusable corner skips the command and returns true, since only allocation failure is an
    // error.
    if (!usable(points[i])) return true;
  }
  if (!finite(cmd.uv_min) || !finite(cmd.uv_max)) return true;
  std::array<Vec2, 4> uv = quadUvs(cmd.uv_min, cmd.uv_max);
  if (cmd.texture_id == 0) {
    Vec2 white{};
    if (!untextured(cmd, &white)) return false;
    uv = {white, white, white, white};
  } else if (!beginBatch(cmd.texture_id, cmd.blend_mode, cmd.clip_rect)) {
    return false;
  }
  // Four corners need 6 indices and three need 3.
  if (!reserve(count, (count - 2) * 3)) return false;
  const Corner corners[4] = {{points[0], uv[0]}, {points[1], uv[1]}, {points[2], uv[2]}, {points[3], uv[3]}};
  emit(corners, count);
  return true;
}

bool Tessellator::drawQuad(const DrawCommand& cmd) noexcept {
  if (cmd.geometry == DrawGeometry::corners) {
    // The corners geometry packs its four points into position, line_start, line_end and size.
    return drawCorners(cmd, {cmd.position, cmd.line_start, cmd.line_end, cmd.size}, 4);
  }
  // Only size is checked here; drawCorners then checks the summed far corner. A negative size
  // reverses the outline, and pushTriangle restores the winding.
  if (!usable(cmd.size)) return true;
  const Vec2 far = cmd.position + cmd.size;
  return drawCorners(cmd, {cmd.position, Vec2{far.x, cmd.position.y}, far, Vec2{cmd.position.x, far.y}}, 4);
}

bool Tessellator::drawTriangle(const DrawCommand& cmd) noexcept {
  // Three points come from position, line_start and line_end; the fourth is unused.
  return drawCorners(cmd, {cmd.position, cmd.line_start, cmd.line_end, Vec2{}}, 3);
}

bool Tessellator::drawLine(const DrawCommand& cmd) noexcept {
  if (!usable(cmd.line_start) || !usable(cmd.line_end) || !usable(cmd.line_width)) return true;
  const Vec2 d = cmd.line_end - cmd.line_start;
  const double length = std::hypot(d.x, d.y);
  const double half = std::fabs(cmd.line_width) / 2.0;
  if (!(length > 0.0) || !(half > 0.0)) return true;
  // The normal has length `half`: start (0,0), end (10,0) and width 4 give d (10,0), length 10 and
  // n (0,2).
  const Vec2 n{-d.y / length * half, d.x / length * half};
  DrawCommand q = DrawCommand::drawQuadCorners(
      RectPoints{cmd.line_start - n, cmd.line_end - n, cmd.line_start + n, cmd.line_end + n}, cmd.color, cmd.texture_id,
      cmd.uv_min, cmd.uv_max, cmd.draw_order, cmd.blend_mode);
  // The factory call takes no clip, so it is copied afterwards.
  q.clip_rect = cmd.clip_rect;
  return drawQuad(q);
}

bool Tessellator::drawNineSlice(const DrawCommand& cmd) noexcept {
  // The far corner is checked too, since two usable values can sum beyond the bound.
  if (!usable(cmd.position) || !usable(cmd.size) || !usable(cmd.position + cmd.size)) return true;
  // Without a texture, the command is drawn as a plain rectangle through the white-texel path.
  if (cmd.texture_id == 0) {
    DrawCommand q = cmd;
    q.primitive_type = DrawPrimitiveType::quad;
    q.geometry = DrawGeometry::rect;
    return drawQuad(q);
  }
  // Without a texture-size callback, nothing is drawn.
  if (textures.texture_size == nullptr) return true;
  const Vec2 texture = textures.texture_size(textures.context, cmd.texture_id);
  NineSliceGrid grid{};
  if (!nineSliceGrid(cmd, texture, &grid)) return true;
  const double* xs = grid.xs;
  const double* ys = grid.ys;
  const double* us = grid.us;
  const double* vs = grid.vs;
  // Nine cells of 4 vertices and 6 indices give 36 and 54, reserved up front even when cells are
  // skipped.
  if (!beginBatch(cmd.texture_id, cmd.blend_mode, cmd.clip_rect) || !reserve(36, 54)) return false;
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 3; ++col) {
      // Empty cells are skipped, such as the first column when the left border is zero.
      if (!(xs[col + 1] > xs[col]) || !(ys[row + 1] > ys[row])) continue;
      const Corner corners[4] = {{Vec2{xs[col], ys[row]}, Vec2{us[col], vs[row]}},
                                 {Vec2{xs[col + 1], ys[row]}, Vec2{us[col + 1], vs[row]}},
                                 {Vec2{xs[col + 1], ys[row + 1]}, Vec2{us[col + 1], vs[row + 1]}},
                                 {Vec2{xs[col], ys[row + 1]}, Vec2{us[col], vs[row + 1]}}};
      emit(corners, 4);
    }
  }
  return true;
}

bool Tessellator::drawText(const DrawCommand& cmd) noexcept {
  if (glyphs.glyph == nullptr || glyphs.metrics == nullptr) return true;
  if (!usable(cmd.position) || !usable(cmd.size)) return true;
  const double pixels = cmd.font_size;
  if (!std::isfinite(pixels) || !(pixels > 0.0)) return true;
  const std::string_view text = cmd.text();
  if (text.empty()) return true;
  // A text command carries its font in texture_id; each glyph's own texture_id selects the atlas
  // page.
  const auto font = FontId{cmd.texture_id};
  double ascent = 0.0;
  double line_height = 0.0;
  glyphs.metrics(glyphs.context, font, pixels, &ascent, &line_height);
  // Bad metrics are treated as zero.
  if (!usable(ascent)) ascent = 0.0;
  if (!usable(line_height)) line_height = 0.0;
  const auto kern = [&](char32_t left, char32_t right) {
    if (glyphs.kerning == nullptr) return 0.0;
    const double k = glyphs.kerning(glyphs.context, font, pixels, left, right);
    return usable(k) ? k : 0.0;
  };
  Vec2 at{std::round(cmd.position.x), std::round(cmd.position.y)};
  // The text is centred in a positive box, with the width measured by the same skip and kerning
  // rules as placement. Example: x 10, box width 100 and text width 40 give floor(10 + 30) = 40.
  if (cmd.size.x > 0.0 && cmd.size.y > 0.0) {
    // The line's advance, measured as it will be placed.
    double width = 0.0;
    char32_t previous = 0;
    Glyph g{};
    for (std::size_t i = 0; i < text.size();) {
      const char32_t code = decodeUtf8(text, &i);
      // A missing glyph is skipped without updating `previous`, so kerning pairs the glyphs on
      // either side of it.
      if (!glyphs.glyph(glyphs.context, font, pixels, code, &g) || !usable(g.advance)) continue;
      width += (previous != 0 ? kern(previous, code) : 0.0) + g.advance;
      previous = code;
    }
    at.x = std::floor(cmd.position.x + (cmd.size.x - width) / 2.0);
    at.y = std::floor(cmd.position.y + (cmd.size.y - line_height) / 2.0);
  }
  // Glyph offsets are relative to the baseline, which is the top plus the rounded ascent.
  const double baseline = at.y + std::round(ascent);
  double pen = at.x;
  char32_t previous = 0;
  Glyph g{};
  // Glyphs are many and alike: room is reserved for several at once, and the batch is looked up
  // again only when the atlas page changes.
  std::size_t room = 0;
  std::uint32_t page = 0;
  bool page_open = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t code = decodeUtf8(text, &i);
    if (!glyphs.glyph(glyphs.context, font, pixels, code, &g) || !usable(g.advance)) continue;
    if (previous != 0) pen += kern(previous, code);
    previous = code;
    const double at_pen = pen;
    pen += g.advance;
    // Once the pen leaves the usable range, the rest of the text is dropped without an error.
    if (!usable(pen)) return true;
    // Glyphs with no visible size, such as spaces, still advance the pen.
    if (!(g.size.x > 0.0) || !(g.size.y > 0.0) || !usable(g.size) || !usable(g.offset)) continue;
    const double x0 = roundBounded(at_pen + g.offset.x);
    const double y0 = roundBounded(baseline + g.offset.y);
    if (!finite(g.uv_min) || !finite(g.uv_max) || !usable(Vec2{x0 + g.size.x, y0 + g.size.y})) continue;
    if (!page_open || g.texture_id != page) {
      if (!beginBatch(g.texture_id, cmd.blend_mode, cmd.clip_rect)) return false;
      page = g.texture_id;
      page_open = true;
    }
    if (room == 0) {
      // Each remaining glyph takes at least one byte, so the bytes left plus the current one bound
      // the glyphs left. Example: a 10-byte text after its first one-byte glyph gives 10, which
      // reserves 40 vertices and 60 indices.
      room = std::min<std::size_t>(text.size() - i + 1, kGlyphsReserved);
      if (!reserve(4 * room, 6 * room)) return false;
    }
    --room;
    emitGlyph(x0, y0, g);
  }
  return true;
}

// An upright glyph rectangle (positive size, so clockwise as it stands); room reserved.
void Tessellator::emitGlyph(double x0, double y0, const Glyph& g) noexcept {
  // Writes into room reserved by drawText and needs an open batch.
  const auto base = static_cast<std::uint32_t>(vertex_count_);
  const float left = static_cast<float>(x0);
  const float top = static_cast<float>(y0);
  const float right = static_cast<float>(x0 + g.size.x);
  const float bottom = static_cast<float>(y0 + g.size.y);
  const float u0 = uvFloat(g.uv_min.x);
  const float v0 = uvFloat(g.uv_min.y);
  const float u1 = uvFloat(g.uv_max.x);
  const float v1 = uvFloat(g.uv_max.y);
  Vertex* v = vertices_ + vertex_count_;
  v[0] = Vertex{left, top, u0, v0, color_[0], color_[1], color_[2], color_[3]};
  v[1] = Vertex{right, top, u1, v0, color_[0], color_[1], color_[2], color_[3]};
  v[2] = Vertex{right, bottom, u1, v1, color_[0], color_[1], color_[2], color_[3]};
  v[3] = Vertex{left, bottom, u0, v1, color_[0], color_[1], color_[2], color_[3]};
  vertex_count_ += 4;
  std::uint32_t* idx = indices_ + index_count_;
  idx[0] = base;
  idx[1] = base + 1;
  idx[2] = base + 2;
  // Fixed order with no cross-product check, because the size is positive.
  idx[3] = base;
  idx[4] = base + 2;
  idx[5] = base + 3;
  index_count_ += 6;
  batches_[batch_count_ - 1].index_count += 6;
}

Result<void> Tessellator::tessellate(std::span<const DrawCommand> commands) noexcept {
  // Counts are reset but the buffers are kept, so their capacity is reused on the next pass.
  vertex_count_ = 0;
  index_count_ = 0;
  batch_count_ = 0;
  white_known_ = false;
  Color converted{};
  bool have_color = false;
  for (const DrawCommand& cmd : commands) {
    // Neighbouring commands mostly share a colour (NaN components never compare equal: converted again).
    if (!have_color || !(cmd.color == converted)) {
      converted = cmd.color;
      have_color = true;
      color_[0] = toByte(cmd.color.r);
      color_[1] = toByte(cmd.color.g);
      color_[2] = toByte(cmd.color.b);
      color_[3] = toByte(cmd.color.a);
    }
    const std::size_t vertices = vertex_count_;
    const std::size_t indices = index_count_;
    const std::size_t batches = batch_count_;
    // The last batch is copied because the command may extend it, or drop it as empty and reuse
    // its slot, before failing.
    const DrawBatch last = batches > 0 ? batches_[batches - 1] : DrawBatch{};
    bool ok = true;
    switch (cmd.primitive_type) {
      case DrawPrimitiveType::quad: ok = drawQuad(cmd); break;
      case DrawPrimitiveType::line: ok = drawLine(cmd); break;
      case DrawPrimitiveType::text: ok = drawText(cmd); break;
      case DrawPrimitiveType::triangle: ok = drawTriangle(cmd); break;
      case DrawPrimitiveType::nine_slice: ok = drawNineSlice(cmd); break;
      // An unknown primitive type draws nothing.
      default: break;
    }
    if (!ok) {
      // Back to the commands before this one.
      vertex_count_ = vertices;
      index_count_ = indices;
      batch_count_ = batches;
      // Batches the failed command opened fall away with the count, and the one it touched gets
      // its earlier state back; output of earlier commands stays in the buffers.
      if (batches > 0) batches_[batches - 1] = last;
      return Error::out_of_memory;
    }
  }
  // A batch opened for a command that drew nothing is dropped.
  if (batch_count_ > 0 && batches_[batch_count_ - 1].index_count == 0) --batch_count_;
  return {};
}

}  // namespace tarn_ui
