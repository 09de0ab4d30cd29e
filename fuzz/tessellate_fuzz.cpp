// The tessellator over queues decoded from the fuzzer's bytes: every primitive and geometry, with
// coordinates, sizes, widths, texture coordinates, font sizes and clip edges drawn from a pool that
// mixes interface values with 0, -0, huge and tiny magnitudes, infinities and NaN, and text of
// arbitrary bytes. After each tessellation: every vertex finite, every index in range, every
// triangle clockwise, and the batches covering the indices in order, each exactly once. A second
// tessellation of the same queue must allocate nothing and give the same buffers.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <tarn_ui_tessellate.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // empty() turns true once every byte is consumed; after that each read below yields 0, so a
  // command cut short by the end of input still decodes in full, with zeros.
  [[nodiscard]] bool empty() const { return at_ >= size_; }
  // Past the end this returns 0, which value() maps to kPool[0] = 0.0 and channel() maps to 0.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  double value() {
    static constexpr std::array<double, 16> kPool = {0.0,
                                                     -0.0,
                                                     1.0,
                                                     -1.0,
                                                     0.5,
                                                     16.0,
                                                     100.0,
                                                     -37.25,
                                                     1e-300,
                                                     1e7,
                                                     -1e7,
                                                     1e300,
                                                     9e6,
                                                     std::numeric_limits<double>::infinity(),
                                                     -std::numeric_limits<double>::infinity(),
                                                     std::numeric_limits<double>::quiet_NaN()};
    const std::uint8_t b = byte();
    // Bytes 0 to 15 pick a pool entry; the rest map linearly, so byte 16 gives (16 - 128) * 7.5 =
    // -840 and byte 255 gives 952.5.
    if (b < 16) return kPool[b];
    return double(int(b) - 128) * 7.5;  // ordinary coordinates
  }
  Vec2 vec() { return Vec2{value(), value()}; }
  float channel() {
    const std::uint8_t b = byte();
    // Byte 255 gives NaN; bytes 0 to 254 give 0 to 1.27, so channels above 1 also occur.
    return b == 255 ? std::numeric_limits<float>::quiet_NaN() : float(b) / 200.0f;
  }
  const char* text(std::size_t* length) {
    *length = std::min<std::size_t>(byte() % 12, size_ - at_);
    const char* p = reinterpret_cast<const char*>(data_ + at_);
    at_ += *length;
    return p;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Glyphs whose metrics come from the code point, some with non-finite or huge values, in two
// atlas pages (one with a white texel).
bool glyph(void*, FontId font, double size, char32_t code, Glyph* out) {
  // Every code point with code % 7 == 3 has no glyph, so the tessellator must cope with a missing
  // glyph.
  if (code % 7 == 3) return false;
  const double k = double(code % 13);
  *out = Glyph{1 + code % 2,       Vec2{k / 16, 0},      Vec2{(k + 1) / 16, 1},
               Vec2{k - 3, -size}, Vec2{size / 2, size}, size / 2 + k};
  if (code % 31 == 5) out->advance = std::numeric_limits<double>::quiet_NaN();
  if (code % 37 == 6) out->size.x = std::numeric_limits<double>::infinity();
  if (font == 3) out->offset.y = 1e300;
  return true;
}
void metrics(void*, FontId font, double size, double* ascent, double* line_height) {
  *ascent = font == 2 ? std::numeric_limits<double>::quiet_NaN() : size * 0.8;
  *line_height = size * 1.2;
}
double kerning(void*, FontId, double, char32_t left, char32_t right) {
  // Pairs whose code point sum is a multiple of 5 get -1e300; the rest get -1, 0 or 1.
  return (left + right) % 5 == 0 ? -1e300 : double((left + right) % 3) - 1.0;
}
bool white(void*, std::uint32_t texture, Vec2* uv) {
  // Only texture 1 has a white texel. For the others the source returns false, and the tessellator
  // must do without one.
  if (texture != 1) return false;
  *uv = Vec2{0.001, 0.001};
  return true;
}
Vec2 textureSize(void*, std::uint32_t texture) {
  // decode() draws texture ids 0..4, so 0 and 4 get 64x32, 1 a zero width, 2 a NaN width and 3 an
  // extreme aspect.
  switch (texture % 4) {
    case 0: return Vec2{64, 32};
    case 1: return Vec2{0, 10};
    case 2: return Vec2{std::numeric_limits<double>::quiet_NaN(), 1};
    default: return Vec2{1e300, 1e-300};
  }
}

DrawCommand decode(Bytes& in) {
  DrawCommand c{};
  // % 6 yields 0..5; value 5 names no primitive, so the tessellator also sees an out-of-range
  // type.
  c.primitive_type = static_cast<DrawPrimitiveType>(in.byte() % 6);  // 5 is no primitive
  c.geometry = static_cast<DrawGeometry>(in.byte() % 2);
  c.blend_mode = static_cast<BlendMode>(in.byte() % 4);
  c.texture_id = in.byte() % 5;
  c.position = in.vec();
  c.size = in.vec();
  c.line_start = in.vec();
  c.line_end = in.vec();
  c.line_width = in.value();
  c.uv_min = in.vec();
  c.uv_max = in.vec();
  c.color = Color{in.channel(), in.channel(), in.channel(), in.channel()};
  c.font_size = in.value();
  c.slice_left = in.value();
  c.slice_top = in.value();
  c.slice_right = in.value();
  c.slice_bottom = in.value();
  // A clip rectangle is set only when the low two bits are zero, one byte in four. Otherwise it
  // keeps the value from c{}.
  if ((in.byte() & 3) == 0) c.clip_rect = Rect{in.value(), in.value(), in.value(), in.value()};
  std::size_t length = 0;
  // The text points into the fuzzer input and is bounded only by text_len.
  c.text_ptr = in.text(&length);
  c.text_len = length;
  return c;
}

void check(const Tessellator& t) {
  const auto vertices = t.vertices();
  const auto indices = t.indices();
  for (const Vertex& v : vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) std::abort();
  }
  if (indices.size() % 3 != 0) std::abort();
  for (const std::uint32_t i : indices) {
    if (i >= vertices.size()) std::abort();
  }
  for (std::size_t i = 0; i < indices.size(); i += 3) {
    const Vertex& a = vertices[indices[i]];
    const Vertex& b = vertices[indices[i + 1]];
    const Vertex& c = vertices[indices[i + 2]];
    // Cross product in double of edges a->b and a->c. Only a negative sign aborts, so degenerate
    // triangles with zero area pass.
    const double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    if (cross < 0.0) std::abort();
  }
  std::size_t next = 0;
  for (const DrawBatch& b : t.batches()) {
    // Batches must start where the previous one ended, beginning at 0, and each must hold whole
    // triangles and at least one.
    if (b.index_offset != next || b.index_count == 0 || b.index_count % 3 != 0) std::abort();
    if (std::isnan(b.clip_rect.left) || std::isnan(b.clip_rect.top) || std::isnan(b.clip_rect.right) ||
        std::isnan(b.clip_rect.bottom)) {
      std::abort();
    }
    next += b.index_count;
  }
  // Together with the contiguity test, this proves the batches cover every index exactly once, in
  // order.
  if (next != indices.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  std::vector<DrawCommand> commands;
  while (!in.empty() && commands.size() < 256) commands.push_back(decode(in));
  tarn_ui_test::CountingResource resource;
  // The counting resource records every allocation, so the second pass can be checked for
  // allocations. Both sources get null user data, which the callbacks above ignore.
  Tessellator t = Tessellator::init(Allocator{&resource}, GlyphSource{&glyph, &metrics, &kerning, &white, nullptr},
                                    TextureSizeSource{&textureSize, nullptr});
  if (!t.tessellate(commands)) std::abort();
  check(t);
  // The first pass's vertices are copied out, because the second pass may overwrite the same
  // buffer.
  const std::vector<Vertex> first(t.vertices().begin(), t.vertices().end());
  const std::size_t allocations = resource.allocations;
  if (!t.tessellate(commands)) std::abort();
  // Reusing the capacity from the first pass, a repeat over the same queue must allocate nothing
  // and yield as many vertices.
  if (resource.allocations != allocations || t.vertices().size() != first.size()) std::abort();
  // The vertex bytes must match exactly. They were all checked finite above, so no NaN can make
  // equal values differ. Indices and batches are not compared.
  if (!first.empty() && std::memcmp(first.data(), t.vertices().data(), first.size() * sizeof(Vertex)) != 0) {
    std::abort();
  }
  return 0;
}
