#include "tarn_ui_sdl2_renderer.hpp"

#include <tarn_ui_tessellate.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "sdl2_renderer_state.hpp"

namespace tarn_ui::sdl2 {

using namespace renderer_detail;

namespace {

bool finite(Vec2 v) noexcept { return std::isfinite(v.x) && std::isfinite(v.y); }

double along(const Vert& p, Axis axis) noexcept {
  switch (axis) {
    case Axis::x: return p.x;
    case Axis::y: return p.y;
    case Axis::u: return p.u;
    case Axis::v:
    default: return p.v;
  }
}

void setAlong(Vert* p, Axis axis, double value) noexcept {
  switch (axis) {
    case Axis::x: p->x = value; break;
    case Axis::y: p->y = value; break;
    case Axis::u: p->u = value; break;
    case Axis::v:
    default: p->v = value; break;
  }
}

// Where the edge p-q crosses `axis` = c. Computed from the end point that comes first by position,
// so the two polygons on either side of a cut, which walk the edge in opposite directions, get the
// same bits: neighbouring pieces share their vertices exactly and leave no seam.
Vert crossing(const Vert& p, const Vert& q, double fp, double fq, Axis axis, double c) noexcept {
  const bool flip = q.x < p.x || (q.x == p.x && q.y < p.y);
  const Vert& lo = flip ? q : p;
  const Vert& hi = flip ? p : q;
  const double flo = flip ? fq : fp;
  const double fhi = flip ? fp : fq;
  const double t = flo / (flo - fhi);
  const auto tf = static_cast<float>(t);
  Vert out{lo.x + (hi.x - lo.x) * t,  lo.y + (hi.y - lo.y) * t,  lo.u + (hi.u - lo.u) * t,  lo.v + (hi.v - lo.v) * t,
           lo.r + (hi.r - lo.r) * tf, lo.g + (hi.g - lo.g) * tf, lo.b + (hi.b - lo.b) * tf, lo.a + (hi.a - lo.a) * tf};
  setAlong(&out, axis, c);
  return out;
}

// The part of `in` where `axis` >= c (keep_above) or <= c; points on the line belong to both parts.
void cut(const Polygon& in, Polygon* out, Axis axis, double c, bool keep_above) noexcept {
  out->n = 0;
  if (in.n < 3) return;
  const auto side = [&](const Vert& p) {
    const double d = along(p, axis) - c;
    return keep_above ? d : -d;
  };
  const Vert* prev = &in.v[in.n - 1];
  double fprev = side(*prev);
  for (std::size_t i = 0; i < in.n; ++i) {
    const Vert& cur = in.v[i];
    const double fcur = side(cur);
    if ((fprev < 0.0 && fcur > 0.0) || (fprev > 0.0 && fcur < 0.0)) {
      out->push(crossing(*prev, cur, fprev, fcur, axis, c));
    }
    if (fcur >= 0.0) out->push(cur);
    prev = &cur;
    fprev = fcur;
  }
  if (out->n < 3) out->n = 0;
}

void bounds(const Polygon& p, Axis axis, double* lo, double* hi) noexcept {
  *lo = along(p.v[0], axis);
  *hi = *lo;
  for (std::size_t i = 1; i < p.n; ++i) {
    *lo = std::fmin(*lo, along(p.v[i], axis));
    *hi = std::fmax(*hi, along(p.v[i], axis));
  }
}

double cross(const Vert& o, const Vert& a, const Vert& b) noexcept {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool isConvex(const Polygon& p) noexcept {
  bool positive = false;
  bool negative = false;
  for (std::size_t i = 0; i < p.n; ++i) {
    const double c = cross(p.v[i], p.v[(i + 1) % p.n], p.v[(i + 2) % p.n]);
    positive = positive || c > 0.0;
    negative = negative || c < 0.0;
  }
  return !(positive && negative);
}

// Whether triangles `a` and `b` share an edge. SDL's software renderer looks at each pair of
// triangles drawn one after the other in one call that share an edge, and draws a pair that its
// loose test takes for an axis-aligned rectangle as a scaled copy of the texture: wrong for
// triangles that only touch such a rectangle (half of a diamond becomes a square), and for some
// blend and colour combinations it allocates a temporary surface on every draw. Such pairs go to
// separate calls.
bool sharesEdge(const SDL_Vertex* a, const SDL_Vertex* b) noexcept {
  int shared = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a[i].position.x == b[j].position.x && a[i].position.y == b[j].position.y) {
        ++shared;
        break;
      }
    }
  }
  return shared >= 2;
}

Vert vert(Vec2 p, Vec2 uv, SDL_Color c) noexcept {
  return Vert{p.x, p.y, uv.x, uv.y, float(c.r), float(c.g), float(c.b), float(c.a)};
}

}  // namespace

void SdlRenderer::State::release() noexcept {
  for (TextEntry& e : text_cache) dropText(&e);
  for (FontSlot& f : fonts) {
    if (f.font != nullptr) TTF_CloseFont(f.font);
    f = FontSlot{};
  }
  textures = {};
  if (white != nullptr) SDL_DestroyTexture(white);
  white = nullptr;
  for (FontFile& f : font_files) {
    SDL_free(f.path);
    f = FontFile{};
  }
  SDL_free(scratch);
  scratch = nullptr;
  scratch_size = 0;
  if (owns_ttf) TTF_Quit();
  owns_ttf = false;
}

SDL_Texture* SdlRenderer::State::findTexture(std::uint32_t id) const noexcept {
  for (const TextureSlot& slot : textures) {
    if (slot.id == id) return slot.texture;
  }
  return nullptr;
}

// Sets the clip to the whole pixels inside `clip`, or none when it covers the output. Returns
// false when no pixel is inside (the command is skipped).
bool SdlRenderer::State::applyClip(const Rect& clip) noexcept {
  // A NaN edge reads as unbounded on its side (fmax/fmin return the other operand).
  const double left = std::fmax(std::ceil(clip.left), 0.0);
  const double top = std::fmax(std::ceil(clip.top), 0.0);
  const double right = std::fmin(std::floor(clip.right), double(output_w));
  const double bottom = std::fmin(std::floor(clip.bottom), double(output_h));
  const double l = std::fmin(left, double(output_w));
  const double t = std::fmin(top, double(output_h));
  const double r = std::fmax(right, 0.0);
  const double b = std::fmax(bottom, 0.0);
  if (r <= l || b <= t) return false;
  clip_left = l;
  clip_top = t;
  clip_right = r;
  clip_bottom = b;
  if (l <= 0.0 && t <= 0.0 && r >= double(output_w) && b >= double(output_h)) {
    SDL_RenderSetClipRect(renderer, nullptr);
    return true;
  }
  const SDL_Rect rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
  SDL_RenderSetClipRect(renderer, &rect);
  return true;
}

// The SDL mode for `mode`; may rewrite `color` where a fallback needs it (see the header).
SDL_BlendMode SdlRenderer::State::blendFor(BlendMode mode, bool textured, SDL_Color* color) const noexcept {
  switch (mode) {
    case BlendMode::additive: return SDL_BLENDMODE_ADD;
    case BlendMode::multiply: return native_multiply ? SDL_BLENDMODE_MUL : SDL_BLENDMODE_MOD;
    case BlendMode::premultiplied:
      if (native_premultiplied) return premultiplied_mode;
      if (textured) return SDL_BLENDMODE_BLEND;
      if (color->a == 0) {
        // src + dst: pure addition of the colour.
        color->a = 255;
        return SDL_BLENDMODE_ADD;
      }
      color->r = static_cast<Uint8>(std::min(255, (color->r * 255 + color->a / 2) / color->a));
      color->g = static_cast<Uint8>(std::min(255, (color->g * 255 + color->a / 2) / color->a));
      color->b = static_cast<Uint8>(std::min(255, (color->b * 255 + color->a / 2) / color->a));
      return SDL_BLENDMODE_BLEND;
    case BlendMode::alpha:
    default: return SDL_BLENDMODE_BLEND;
  }
}

// The texture a command samples; false when it names one that is not registered (or unusable).
bool SdlRenderer::State::source(std::uint32_t texture_id, Source* out) const noexcept {
  if (texture_id == 0) {
    *out = Source{white, 1.0, false};
    return true;
  }
  SDL_Texture* texture = findTexture(texture_id);
  int w = 0;
  int h = 0;
  if (texture == nullptr || SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  *out = Source{texture, double(std::max(w, h)), true};
  return true;
}

// Prepares the source's blend mode for one command and returns the vertex colour to draw with.
SDL_Color SdlRenderer::State::begin(const Source& src, BlendMode mode, Color color) noexcept {
  SDL_Color c = toSdl(color);
  SDL_SetTextureBlendMode(src.texture, blendFor(mode, src.textured, &c));
  batch_texture = src.texture;
  batch_len = 0;
  return c;
}

void SdlRenderer::State::flush() noexcept {
  if (batch_len > 0) SDL_RenderGeometry(renderer, batch_texture, batch.data(), int(batch_len), nullptr, 0);
  batch_len = 0;
}

void SdlRenderer::State::emitTriangle(const Vert& a, const Vert& b, const Vert& c) noexcept {
  std::array<SDL_Vertex, 3> t{};
  const Vert* in[3] = {&a, &b, &c};
  for (std::size_t i = 0; i < 3; ++i) {
    const Vert& p = *in[i];
    // Clamped here, last: SDL refuses the whole call for a coordinate a rounding step outside 0..1.
    t[i] = SDL_Vertex{
        SDL_FPoint{static_cast<float>(p.x), static_cast<float>(p.y)},
        SDL_Color{static_cast<Uint8>(std::lround(std::clamp(p.r, 0.0f, 255.0f))),
                  static_cast<Uint8>(std::lround(std::clamp(p.g, 0.0f, 255.0f))),
                  static_cast<Uint8>(std::lround(std::clamp(p.b, 0.0f, 255.0f))),
                  static_cast<Uint8>(std::lround(std::clamp(p.a, 0.0f, 255.0f)))},
        SDL_FPoint{static_cast<float>(std::clamp(p.u, 0.0, 1.0)), static_cast<float>(std::clamp(p.v, 0.0, 1.0))}};
  }
  if (batch_len == batch.size() || (batch_len > 0 && sharesEdge(&batch[batch_len - 3], t.data()))) flush();
  std::copy(t.begin(), t.end(), batch.begin() + std::ptrdiff_t(batch_len));
  batch_len += 3;
}

// A convex piece as a fan around its centroid (a quad becomes four triangles, never the two that
// SDL's software renderer would redraw as a scaled copy). Alternate triangles first, so that
// consecutive ones share only the centre and most of the fan goes to SDL in one call.
void SdlRenderer::State::emitPiece(const Polygon& piece) noexcept {
  if (piece.n < 3) return;
  if (piece.n == 3) return emitTriangle(piece.v[0], piece.v[1], piece.v[2]);
  Vert mid{};
  const double k = 1.0 / double(piece.n);
  const auto kf = static_cast<float>(k);
  for (std::size_t i = 0; i < piece.n; ++i) {
    const Vert& p = piece.v[i];
    mid = Vert{mid.x + p.x * k,  mid.y + p.y * k,  mid.u + p.u * k,  mid.v + p.v * k,
               mid.r + p.r * kf, mid.g + p.g * kf, mid.b + p.b * kf, mid.a + p.a * kf};
  }
  for (std::size_t start = 0; start < 2; ++start) {
    for (std::size_t i = start; i < piece.n; i += 2) emitTriangle(mid, piece.v[i], piece.v[(i + 1) % piece.n]);
  }
}

// Cuts a piece along a grid of square cells fixed in the output (the same grid for every piece of
// the command, so pieces that meet are cut at the same points) whose area keeps every triangle
// within the rasterizer's budget for this texture.
void SdlRenderer::State::cutCells(const Polygon& piece, const Source& src) noexcept {
  const double cell = std::fmax(std::floor(std::sqrt(kAreaTexelBudget / src.side)), 1.0);
  double x0 = 0.0;
  double x1 = 0.0;
  double y0 = 0.0;
  double y1 = 0.0;
  bounds(piece, Axis::x, &x0, &x1);
  bounds(piece, Axis::y, &y0, &y1);
  Polygon column_rest = piece;
  Polygon column{};
  Polygon rest{};
  for (double cx = (std::floor(x0 / cell) + 1.0) * cell;; cx += cell) {
    const bool last_column = !(cx < x1);
    if (last_column) {
      column = column_rest;
    } else {
      cut(column_rest, &column, Axis::x, cx, false);
      cut(column_rest, &rest, Axis::x, cx, true);
      column_rest = rest;
    }
    Polygon row_rest = column;
    Polygon row{};
    for (double cy = (std::floor(y0 / cell) + 1.0) * cell;; cy += cell) {
      const bool last_row = !(cy < y1);
      if (last_row) {
        row = row_rest;
      } else {
        cut(row_rest, &row, Axis::y, cy, false);
        cut(row_rest, &rest, Axis::y, cy, true);
        row_rest = rest;
      }
      emitPiece(row);
      if (last_row || row_rest.n == 0) break;
    }
    if (last_column || column_rest.n == 0) break;
  }
}

// Repeats the texture where the coordinates leave 0..1: the piece is cut along every whole u and
// v, and each tile is drawn with its coordinates brought back into 0..1. Coordinates within kUvSnap
// of a tile edge are clamped to it instead.
void SdlRenderer::State::cutTiles(const Polygon& piece, const Source& src) noexcept {
  double u0 = 0.0;
  double u1 = 0.0;
  double v0 = 0.0;
  double v1 = 0.0;
  bounds(piece, Axis::u, &u0, &u1);
  bounds(piece, Axis::v, &v0, &v1);
  const double first_u = std::floor(u0 + kUvSnap);
  const double first_v = std::floor(v0 + kUvSnap);
  const double end_u = std::fmax(std::ceil(u1 - kUvSnap), first_u + 1.0);
  const double end_v = std::fmax(std::ceil(v1 - kUvSnap), first_v + 1.0);
  const bool countable = std::fabs(first_u) < kMaxTileIndex && std::fabs(end_u) < kMaxTileIndex &&
                         std::fabs(first_v) < kMaxTileIndex && std::fabs(end_v) < kMaxTileIndex &&
                         (end_u - first_u) * (end_v - first_v) <= kMaxTiles;
  if (!countable) return cutCells(piece, src);  // clamped at emission
  Polygon column_rest = piece;
  Polygon column{};
  Polygon rest{};
  for (double tu = first_u; tu < end_u; tu += 1.0) {
    if (tu + 1.0 < end_u) {
      cut(column_rest, &column, Axis::u, tu + 1.0, false);
      cut(column_rest, &rest, Axis::u, tu + 1.0, true);
      column_rest = rest;
    } else {
      column = column_rest;
    }
    if (column.n == 0) continue;
    Polygon row_rest = column;
    Polygon row{};
    for (double tv = first_v; tv < end_v; tv += 1.0) {
      if (tv + 1.0 < end_v) {
        cut(row_rest, &row, Axis::v, tv + 1.0, false);
        cut(row_rest, &rest, Axis::v, tv + 1.0, true);
        row_rest = rest;
      } else {
        row = row_rest;
      }
      if (row.n == 0) continue;
      for (std::size_t i = 0; i < row.n; ++i) {
        row.v[i].u -= tu;
        row.v[i].v -= tv;
      }
      cutCells(row, src);
    }
  }
}

// The one path for textured and turned geometry: cut to the clip rectangle (so SDL only ever sees
// on-screen coordinates), tile, cut into cells, then hand SDL the triangles.
void SdlRenderer::State::drawPolygon(const Polygon& shape, const Source& src) noexcept {
  for (std::size_t i = 0; i < shape.n; ++i) {
    const Vert& p = shape.v[i];
    if (!usable(Vec2{p.x, p.y}) || !finite(Vec2{p.u, p.v})) return;
  }
  Polygon a{};
  Polygon b{};
  cut(shape, &a, Axis::x, clip_left, true);
  cut(a, &b, Axis::x, clip_right, false);
  cut(b, &a, Axis::y, clip_top, true);
  cut(a, &b, Axis::y, clip_bottom, false);
  if (b.n < 3) return;
  if (!src.textured) {
    // The white texel: any coordinate samples it.
    for (std::size_t i = 0; i < b.n; ++i) {
      b.v[i].u = 0.5;
      b.v[i].v = 0.5;
    }
    return cutCells(b, src);
  }
  cutTiles(b, src);
}

// Four corners in outline order with their texture coordinates: one convex piece, or two
// triangles (first, second, third) and (first, third, fourth) when the outline is not convex.
void SdlRenderer::State::drawCorners(const std::array<Vec2, 4>& p, const std::array<Vec2, 4>& uv, const Source& src,
                                     SDL_Color color) noexcept {
  Polygon quad{};
  for (std::size_t i = 0; i < 4; ++i) quad.push(vert(p[i], uv[i], color));
  if (isConvex(quad)) return drawPolygon(quad, src);
  Polygon t{};
  t.push(quad.v[0]);
  t.push(quad.v[1]);
  t.push(quad.v[2]);
  drawPolygon(t, src);
  t.v[1] = quad.v[2];
  t.v[2] = quad.v[3];
  drawPolygon(t, src);
}

// Untextured axis-aligned rectangles are filled rectangles, SDL's fastest path, cut to the clip
// rectangle first. False when nothing is left to draw.
bool SdlRenderer::State::fillRect(Vec2 position, Vec2 size, BlendMode mode, Color color) noexcept {
  const Vec2 far = position + size;
  const double x0 = std::fmax(std::fmin(position.x, far.x), clip_left);
  const double x1 = std::fmin(std::fmax(position.x, far.x), clip_right);
  const double y0 = std::fmax(std::fmin(position.y, far.y), clip_top);
  const double y1 = std::fmin(std::fmax(position.y, far.y), clip_bottom);
  if (!(x1 > x0) || !(y1 > y0)) return false;
  SDL_Color c = toSdl(color);
  SDL_SetRenderDrawBlendMode(renderer, blendFor(mode, false, &c));
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  const SDL_FRect rect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                       static_cast<float>(y1 - y0)};
  SDL_RenderFillRectF(renderer, &rect);
  return true;
}

void SdlRenderer::State::drawQuad(const DrawCommand& cmd) noexcept {
  Source src{};
  if (!source(cmd.texture_id, &src)) return;
  const Vec2 uv0 = cmd.uv_min;
  const Vec2 uv1 = cmd.uv_max;
  const std::array<Vec2, 4> uv{uv0, Vec2{uv1.x, uv0.y}, uv1, Vec2{uv0.x, uv1.y}};
  if (cmd.geometry == DrawGeometry::corners) {
    const std::array<Vec2, 4> p{cmd.position, cmd.line_start, cmd.line_end, cmd.size};
    for (const Vec2& v : p) {
      if (!usable(v)) return;
    }
    const SDL_Color color = begin(src, cmd.blend_mode, cmd.color);
    drawCorners(p, uv, src, color);
    return flush();
  }
  if (!usable(cmd.position) || !usable(cmd.size) || !usable(cmd.position + cmd.size)) return;
  if (!src.textured) {
    static_cast<void>(fillRect(cmd.position, cmd.size, cmd.blend_mode, cmd.color));
    return;
  }
  const Vec2 a = cmd.position;
  const Vec2 c = cmd.position + cmd.size;
  const SDL_Color color = begin(src, cmd.blend_mode, cmd.color);
  drawCorners({a, Vec2{c.x, a.y}, c, Vec2{a.x, c.y}}, uv, src, color);
  flush();
}

void SdlRenderer::State::drawTriangle(const DrawCommand& cmd) noexcept {
  Source src{};
  if (!source(cmd.texture_id, &src)) return;
  if (!usable(cmd.position) || !usable(cmd.line_start) || !usable(cmd.line_end)) return;
  const SDL_Color color = begin(src, cmd.blend_mode, cmd.color);
  Polygon t{};
  t.push(vert(cmd.position, cmd.uv_min, color));
  t.push(vert(cmd.line_start, Vec2{cmd.uv_max.x, cmd.uv_min.y}, color));
  t.push(vert(cmd.line_end, cmd.uv_max, color));
  drawPolygon(t, src);
  flush();
}

void SdlRenderer::State::drawLine(const DrawCommand& cmd) noexcept {
  Source src{};
  if (!source(cmd.texture_id, &src)) return;
  if (!usable(cmd.line_start) || !usable(cmd.line_end) || !usable(cmd.line_width)) return;
  const Vec2 d = cmd.line_end - cmd.line_start;
  const double length = std::hypot(d.x, d.y);
  const double half = std::fabs(cmd.line_width) / 2.0;
  if (!(length > 0.0) || !(half > 0.0)) return;
  const Vec2 n{-d.y / length * half, d.x / length * half};
  const Vec2 uv0 = cmd.uv_min;
  const Vec2 uv1 = cmd.uv_max;
  const SDL_Color color = begin(src, cmd.blend_mode, cmd.color);
  drawCorners({cmd.line_start - n, cmd.line_end - n, cmd.line_end + n, cmd.line_start + n},
              {uv0, Vec2{uv1.x, uv0.y}, uv1, Vec2{uv0.x, uv1.y}}, src, color);
  flush();
}

void SdlRenderer::State::drawNineSlice(const DrawCommand& cmd) noexcept {
  if (!usable(cmd.position) || !usable(cmd.size)) return;
  if (cmd.texture_id == 0) {
    static_cast<void>(fillRect(cmd.position, cmd.size, cmd.blend_mode, cmd.color));
    return;
  }
  Source src{};
  int tw = 0;
  int th = 0;
  if (!source(cmd.texture_id, &src) || SDL_QueryTexture(src.texture, nullptr, nullptr, &tw, &th) != 0) return;
  NineSliceGrid grid{};
  if (!nineSliceGrid(cmd, Vec2{double(tw), double(th)}, &grid)) return;
  const double* xs = grid.xs;
  const double* ys = grid.ys;
  const double* us = grid.us;
  const double* vs = grid.vs;
  const SDL_Color color = begin(src, cmd.blend_mode, cmd.color);
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 3; ++col) {
      if (!(xs[col + 1] > xs[col]) || !(ys[row + 1] > ys[row])) continue;
      const Vec2 a{xs[col], ys[row]};
      const Vec2 c{xs[col + 1], ys[row + 1]};
      drawCorners({a, Vec2{c.x, a.y}, c, Vec2{a.x, c.y}},
                  {Vec2{us[col], vs[row]}, Vec2{us[col + 1], vs[row]}, Vec2{us[col + 1], vs[row + 1]},
                   Vec2{us[col], vs[row + 1]}},
                  src, color);
    }
  }
  flush();
}

SdlRenderer::SdlRenderer() noexcept = default;
SdlRenderer::SdlRenderer(SdlRenderer&& other) noexcept = default;
SdlRenderer& SdlRenderer::operator=(SdlRenderer&& other) noexcept {
  if (this != &other) {
    shutdown();
    state_ = std::move(other.state_);
  }
  return *this;
}
SdlRenderer::~SdlRenderer() { shutdown(); }

SdlRenderer SdlRenderer::init(SDL_Renderer* renderer, const char* font_path) noexcept {
  SdlRenderer r;
  if (renderer == nullptr) return r;
  r.state_.reset(new (std::nothrow) State{});
  if (!r.state_) return r;
  State& s = *r.state_;
  s.renderer = renderer;
  if (font_path != nullptr && font_path[0] != '\0') s.font_files[0].path = SDL_strdup(font_path);
  // SDL_ttf counts TTF_Init calls: each renderer holds one and returns it in shutdown, so one
  // renderer's shutdown never closes the library under another's fonts.
  s.owns_ttf = TTF_Init() == 0;
  s.premultiplied_mode =
      SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                 SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  s.white = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
  const Uint32 white_texel = 0xffffffffu;
  if (s.white == nullptr || SDL_UpdateTexture(s.white, nullptr, &white_texel, 4) != 0) {
    r.shutdown();
    return r;
  }
  // Probed for textures and for filled rectangles, the two ways primitives are drawn.
  s.native_premultiplied = SDL_SetTextureBlendMode(s.white, s.premultiplied_mode) == 0 &&
                           SDL_SetRenderDrawBlendMode(renderer, s.premultiplied_mode) == 0;
  s.native_multiply = SDL_SetTextureBlendMode(s.white, SDL_BLENDMODE_MUL) == 0 &&
                      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_MUL) == 0;
  SDL_SetTextureBlendMode(s.white, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  // Opens the common size now so a missing font shows in hasFont() rather than at the first text.
  static_cast<void>(s.font(0, 16));
  return r;
}

void SdlRenderer::shutdown() noexcept {
  if (!state_) return;
  state_->release();
  state_.reset();
}

bool SdlRenderer::registerTexture(std::uint32_t id, SDL_Texture* texture) noexcept {
  if (!state_ || id == 0) return false;
  for (State::TextureSlot& slot : state_->textures) {
    if (slot.id != id) continue;
    slot.texture = texture;
    if (texture == nullptr) slot.id = 0;
    return true;
  }
  if (texture == nullptr) return true;
  for (State::TextureSlot& slot : state_->textures) {
    if (slot.id != 0) continue;
    slot = State::TextureSlot{id, texture};
    return true;
  }
  return false;
}

void SdlRenderer::render(std::span<const DrawCommand> commands) noexcept {
  if (!state_) return;
  State& s = *state_;
  if (SDL_GetRendererOutputSize(s.renderer, &s.output_w, &s.output_h) != 0) return;
  for (const DrawCommand& cmd : commands) {
    if (!s.applyClip(cmd.clip_rect)) continue;
    switch (cmd.primitive_type) {
      case DrawPrimitiveType::quad: s.drawQuad(cmd); break;
      case DrawPrimitiveType::line: s.drawLine(cmd); break;
      case DrawPrimitiveType::text: s.drawText(cmd); break;
      case DrawPrimitiveType::triangle: s.drawTriangle(cmd); break;
      case DrawPrimitiveType::nine_slice: s.drawNineSlice(cmd); break;
      default: break;
    }
  }
  SDL_RenderSetClipRect(s.renderer, nullptr);
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::hasFont() const noexcept {
  if (!state_) return false;
  for (const State::FontSlot& f : state_->fonts) {
    if (f.font != nullptr) return true;
  }
  return false;
}

bool SdlRenderer::hasNativePremultiplied() const noexcept { return state_ && state_->native_premultiplied; }

}  // namespace tarn_ui::sdl2
