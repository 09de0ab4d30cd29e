#include "tarn_ui_sdl2_renderer.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace tarn_ui::sdl2 {

namespace {

// Coordinates beyond this are refused: SDL converts vertex positions to int internally.
constexpr double kMaxCoordinate = 1e7;
constexpr int kMinFontPixels = 4;
constexpr int kMaxFontPixels = 256;

bool usable(double v) noexcept { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
bool usable(Vec2 v) noexcept { return usable(v.x) && usable(v.y); }

Uint8 toByte(float v) noexcept {
  const float clamped = std::fmax(std::fmin(v, 1.0f), 0.0f);  // NaN reads as 1 (fmin) then stays
  return static_cast<Uint8>(std::lround(clamped * 255.0f));
}

SDL_Color toSdl(Color c) noexcept { return SDL_Color{toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

SDL_Vertex vertex(Vec2 p, SDL_Color color, double u, double v) noexcept {
  return SDL_Vertex{SDL_FPoint{static_cast<float>(p.x), static_cast<float>(p.y)}, color,
                    SDL_FPoint{static_cast<float>(u), static_cast<float>(v)}};
}

// FNV-1a over the bytes and the size: a cheap filter before comparing bytes.
std::uint64_t textKey(std::string_view text, int pixels) noexcept {
  std::uint64_t h = 1469598103934665603ull;
  for (const char ch : text) {
    h ^= static_cast<unsigned char>(ch);
    h *= 1099511628211ull;
  }
  h ^= static_cast<std::uint64_t>(pixels);
  h *= 1099511628211ull;
  return h;
}

int fontPixels(double font_size) noexcept {
  if (!std::isfinite(font_size)) return 16;
  const double r = std::round(std::fmax(std::fmin(font_size, double(kMaxFontPixels)), double(kMinFontPixels)));
  return static_cast<int>(r);
}

// The command's four corners in the order top-left, top-right, bottom-right, bottom-left.
struct Corners {
  std::array<Vec2, 4> p{};
};

bool isAxisAligned(const Corners& c) noexcept {
  return c.p[0].y == c.p[1].y && c.p[2].y == c.p[3].y && c.p[0].x == c.p[3].x && c.p[1].x == c.p[2].x;
}

Corners axisAlignedCorners(Vec2 position, Vec2 size) noexcept {
  const Vec2 br = position + size;
  return Corners{{position, Vec2{br.x, position.y}, br, Vec2{position.x, br.y}}};
}

}  // namespace

DrawCommand quadFromPoints(const RectPoints& points, Color color, std::uint32_t texture_id, Vec2 uv_min, Vec2 uv_max,
                           std::int32_t order, BlendMode blend) noexcept {
  DrawCommand c = DrawCommand::drawQuad(points.top_left, Vec2::zero(), color, texture_id, uv_min, uv_max, order, blend);
  c.line_start = points.top_right;
  c.line_end = points.bottom_left;
  return c;
}

DrawCommand textCommand(std::string_view text, Vec2 position, Vec2 box, double font_size, Color color,
                        std::int32_t order) noexcept {
  DrawCommand c = DrawCommand::drawQuad(position, box, color, 0, Vec2{0, 0}, Vec2{1, 1}, order, BlendMode::alpha);
  c.primitive_type = DrawPrimitiveType::text;
  c.text_ptr = text.data();
  c.text_len = text.size();
  c.font_size = font_size;
  return c;
}

DrawCommand nineSliceCommand(Rect target, std::uint32_t texture_id, double border_left, double border_top,
                             double border_right, double border_bottom, Color color, std::int32_t order) noexcept {
  DrawCommand c = DrawCommand::drawQuad(Vec2{target.left, target.top}, Vec2{target.width(), target.height()}, color,
                                        texture_id, Vec2{0, 0}, Vec2{1, 1}, order, BlendMode::alpha);
  c.primitive_type = DrawPrimitiveType::nine_slice;
  c.slice_left = border_left;
  c.slice_top = border_top;
  c.slice_right = border_right;
  c.slice_bottom = border_bottom;
  return c;
}

struct SdlRenderer::State {
  struct TextureSlot {
    std::uint32_t id = 0;
    SDL_Texture* texture = nullptr;
  };
  struct FontSlot {
    int pixels = 0;
    TTF_Font* font = nullptr;
  };
  struct TextEntry {
    std::uint64_t key = 0;
    int pixels = 0;
    std::size_t len = 0;
    std::array<char, kMaxCachedTextBytes> bytes{};
    SDL_Texture* texture = nullptr;  // null: the slot is free
    int width = 0;
    int height = 0;
    std::uint64_t last_used = 0;
  };
  // A text texture ready to draw; `owned` ones (too long to cache) are destroyed after use.
  struct TextImage {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    bool owned = false;
  };

  SDL_Renderer* renderer = nullptr;
  // A 1 x 1 white texture that untextured geometry (rotated quads, lines) is drawn with: SDL's
  // software renderer honours blend modes only for textured geometry.
  SDL_Texture* white = nullptr;
  // A copy of the path given to init (SDL_strdup), since sizes are opened as they are first drawn.
  char* font_path = nullptr;
  bool owns_ttf = false;
  bool native_premultiplied = false;
  bool native_multiply = false;
  SDL_BlendMode premultiplied_mode = SDL_BLENDMODE_BLEND;
  std::uint64_t frame = 0;
  int output_w = 0;
  int output_h = 0;
  // The current command's clip rectangle in whole pixels, within the output.
  double clip_left = 0.0;
  double clip_top = 0.0;
  double clip_right = 0.0;
  double clip_bottom = 0.0;
  std::array<TextureSlot, kMaxTextures> textures{};
  std::array<FontSlot, kMaxFontSizes> fonts{};
  std::array<TextEntry, kTextCacheSize> text_cache{};

  void release() noexcept;
  SDL_Texture* findTexture(std::uint32_t id) const noexcept;
  TTF_Font* font(int pixels) noexcept;
  TextImage renderText(std::string_view text, int pixels) noexcept;
  TextImage textImage(std::string_view text, int pixels) noexcept;
  bool applyClip(const Rect& clip) noexcept;
  SDL_BlendMode blendFor(BlendMode mode, bool textured, SDL_Color* color) const noexcept;
  bool cutToClip(Corners* c, Vec2* uv_min, Vec2* uv_max) const noexcept;
  void drawQuadCorners(const Corners& corners, Vec2 uv_min, Vec2 uv_max, BlendMode mode, Color color,
                       SDL_Texture* texture) noexcept;
  void drawCorners(const Corners& c, const DrawCommand& cmd, SDL_Texture* texture) noexcept;
  void drawQuad(const DrawCommand& cmd) noexcept;
  void drawLine(const DrawCommand& cmd) noexcept;
  void drawText(const DrawCommand& cmd) noexcept;
  void drawNineSlice(const DrawCommand& cmd) noexcept;
};

void SdlRenderer::State::release() noexcept {
  for (TextEntry& e : text_cache) {
    if (e.texture != nullptr) SDL_DestroyTexture(e.texture);
    e = TextEntry{};
  }
  for (FontSlot& f : fonts) {
    if (f.font != nullptr) TTF_CloseFont(f.font);
    f = FontSlot{};
  }
  textures = {};
  if (white != nullptr) SDL_DestroyTexture(white);
  white = nullptr;
  SDL_free(font_path);
  font_path = nullptr;
  if (owns_ttf) TTF_Quit();
  owns_ttf = false;
}

SDL_Texture* SdlRenderer::State::findTexture(std::uint32_t id) const noexcept {
  for (const TextureSlot& slot : textures) {
    if (slot.id == id) return slot.texture;
  }
  return nullptr;
}

TTF_Font* SdlRenderer::State::font(int pixels) noexcept {
  if (font_path == nullptr || font_path[0] == '\0') return nullptr;
  for (const FontSlot& f : fonts) {
    if (f.pixels == pixels) return f.font;
  }
  for (FontSlot& f : fonts) {
    if (f.pixels != 0) continue;
    f.pixels = pixels;
    f.font = TTF_OpenFont(font_path, pixels);  // null stays cached: the file is not retried
    if (f.font != nullptr) TTF_SetFontHinting(f.font, TTF_HINTING_LIGHT);
    return f.font;
  }
  return nullptr;
}

SdlRenderer::State::TextImage SdlRenderer::State::renderText(std::string_view text, int pixels) noexcept {
  TTF_Font* f = font(pixels);
  if (f == nullptr || text.empty()) return {};
  // SDL_ttf wants a terminated string: copy into a stack buffer, longer texts go to SDL_malloc.
  std::array<char, kMaxCachedTextBytes + 1> local{};
  char* buffer = local.data();
  if (text.size() > kMaxCachedTextBytes) {
    buffer = static_cast<char*>(SDL_malloc(text.size() + 1));
    if (buffer == nullptr) return {};
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, buffer, SDL_Color{255, 255, 255, 255});
  if (buffer != local.data()) SDL_free(buffer);
  if (surface == nullptr) return {};
  TextImage image{SDL_CreateTextureFromSurface(renderer, surface), surface->w, surface->h, false};
  SDL_FreeSurface(surface);
  return image;
}

SdlRenderer::State::TextImage SdlRenderer::State::textImage(std::string_view text, int pixels) noexcept {
  if (text.empty()) return {};
  if (text.size() > kMaxCachedTextBytes) {
    TextImage image = renderText(text, pixels);
    image.owned = true;
    return image;
  }
  const std::uint64_t key = textKey(text, pixels);
  TextEntry* victim = &text_cache[0];
  for (TextEntry& e : text_cache) {
    if (e.texture != nullptr && e.key == key && e.pixels == pixels && e.len == text.size() &&
        std::memcmp(e.bytes.data(), text.data(), text.size()) == 0) {
      e.last_used = frame;
      return TextImage{e.texture, e.width, e.height, false};
    }
    if (victim->texture != nullptr && (e.texture == nullptr || e.last_used < victim->last_used)) victim = &e;
  }
  const TextImage image = renderText(text, pixels);
  if (image.texture == nullptr) return {};
  if (victim->texture != nullptr) SDL_DestroyTexture(victim->texture);
  victim->key = key;
  victim->pixels = pixels;
  victim->len = text.size();
  std::memcpy(victim->bytes.data(), text.data(), text.size());
  victim->texture = image.texture;
  victim->width = image.width;
  victim->height = image.height;
  victim->last_used = frame;
  return image;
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

// Cuts an axis-aligned quad to the clip rectangle, its texture coordinates with it, so the
// rasterizer sees only on-screen coordinates however large the quad. False when nothing is left.
bool SdlRenderer::State::cutToClip(Corners* c, Vec2* uv_min, Vec2* uv_max) const noexcept {
  const double x0 = c->p[0].x;
  const double x1 = c->p[1].x;
  const double y0 = c->p[0].y;
  const double y1 = c->p[3].y;
  if (x0 == x1 || y0 == y1) return false;
  const auto clampX = [&](double x) { return std::fmax(std::fmin(x, clip_right), clip_left); };
  const auto clampY = [&](double y) { return std::fmax(std::fmin(y, clip_bottom), clip_top); };
  const double cx0 = clampX(x0);
  const double cx1 = clampX(x1);
  const double cy0 = clampY(y0);
  const double cy1 = clampY(y1);
  if (cx0 == cx1 || cy0 == cy1) return false;
  *c = Corners{{Vec2{cx0, cy0}, Vec2{cx1, cy0}, Vec2{cx1, cy1}, Vec2{cx0, cy1}}};
  const Vec2 uv0 = *uv_min;
  const Vec2 uv1 = *uv_max;
  *uv_min = Vec2{uv0.x + (cx0 - x0) / (x1 - x0) * (uv1.x - uv0.x), uv0.y + (cy0 - y0) / (y1 - y0) * (uv1.y - uv0.y)};
  *uv_max = Vec2{uv0.x + (cx1 - x0) / (x1 - x0) * (uv1.x - uv0.x), uv0.y + (cy1 - y0) / (y1 - y0) * (uv1.y - uv0.y)};
  return true;
}

// One quad in the order top-left, top-right, bottom-right, bottom-left. Untextured axis-aligned
// quads are filled rectangles (SDL's fastest path); everything else is textured geometry, with the
// white texel standing in for "no texture" so every renderer applies the blend mode the same way.
void SdlRenderer::State::drawQuadCorners(const Corners& corners, Vec2 uv_min, Vec2 uv_max, BlendMode mode, Color color,
                                         SDL_Texture* texture) noexcept {
  for (const Vec2& p : corners.p) {
    if (!usable(p)) return;
  }
  SDL_Color sdl_color = toSdl(color);
  const SDL_BlendMode blend = blendFor(mode, texture != nullptr, &sdl_color);
  Corners q = corners;
  if (isAxisAligned(q)) {
    if (!cutToClip(&q, &uv_min, &uv_max)) return;
    if (texture == nullptr) {
      SDL_SetRenderDrawBlendMode(renderer, blend);
      SDL_SetRenderDrawColor(renderer, sdl_color.r, sdl_color.g, sdl_color.b, sdl_color.a);
      const SDL_FRect rect{
          static_cast<float>(std::fmin(q.p[0].x, q.p[1].x)), static_cast<float>(std::fmin(q.p[0].y, q.p[3].y)),
          static_cast<float>(std::fabs(q.p[1].x - q.p[0].x)), static_cast<float>(std::fabs(q.p[3].y - q.p[0].y))};
      SDL_RenderFillRectF(renderer, &rect);
      return;
    }
  }
  SDL_Texture* source = texture;
  if (source == nullptr) {
    source = white;
    // Spanning the texel: equal coordinates at every corner can read as a plain fill to SDL's
    // software renderer, which then ignores the texture's blend mode.
    uv_min = Vec2{0.0, 0.0};
    uv_max = Vec2{1.0, 1.0};
  }
  SDL_SetTextureBlendMode(source, blend);
  // Four triangles around the centre rather than two: SDL's software renderer turns a pair of
  // triangles that form a rectangle into a scaled copy, which allocates a temporary surface for
  // some blend and colour combinations on every draw, and which loses a small texture altogether
  // when it has to clip.
  const Vec2 mid{(q.p[0].x + q.p[2].x) / 2.0, (q.p[0].y + q.p[2].y) / 2.0};
  const std::array<SDL_Vertex, 5> v{
      vertex(q.p[0], sdl_color, uv_min.x, uv_min.y), vertex(q.p[1], sdl_color, uv_max.x, uv_min.y),
      vertex(q.p[2], sdl_color, uv_max.x, uv_max.y), vertex(q.p[3], sdl_color, uv_min.x, uv_max.y),
      vertex(mid, sdl_color, (uv_min.x + uv_max.x) / 2.0, (uv_min.y + uv_max.y) / 2.0)};
  static constexpr std::array<int, 12> kIndices{4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
  SDL_RenderGeometry(renderer, source, v.data(), 5, kIndices.data(), 12);
}

void SdlRenderer::State::drawCorners(const Corners& c, const DrawCommand& cmd, SDL_Texture* texture) noexcept {
  drawQuadCorners(c, cmd.uv_min, cmd.uv_max, cmd.blend_mode, cmd.color, texture);
}

void SdlRenderer::State::drawQuad(const DrawCommand& cmd) noexcept {
  SDL_Texture* texture = nullptr;
  if (cmd.texture_id != 0) {
    texture = findTexture(cmd.texture_id);
    if (texture == nullptr) return;
  }
  if (cmd.size.x == 0.0 && cmd.size.y == 0.0) {
    const Vec2 tl = cmd.position;
    const Vec2 tr = cmd.line_start;
    const Vec2 bl = cmd.line_end;
    drawCorners(Corners{{tl, tr, tr + bl - tl, bl}}, cmd, texture);
    return;
  }
  drawCorners(axisAlignedCorners(cmd.position, cmd.size), cmd, texture);
}

void SdlRenderer::State::drawLine(const DrawCommand& cmd) noexcept {
  SDL_Texture* texture = nullptr;
  if (cmd.texture_id != 0) {
    texture = findTexture(cmd.texture_id);
    if (texture == nullptr) return;
  }
  if (!usable(cmd.line_start) || !usable(cmd.line_end) || !usable(cmd.line_width)) return;
  const Vec2 d = cmd.line_end - cmd.line_start;
  const double length = std::hypot(d.x, d.y);
  const double half = std::fabs(cmd.line_width) / 2.0;
  if (!(length > 0.0) || !(half > 0.0)) return;
  const Vec2 n{-d.y / length * half, d.x / length * half};
  drawCorners(Corners{{cmd.line_start - n, cmd.line_end - n, cmd.line_end + n, cmd.line_start + n}}, cmd, texture);
}

void SdlRenderer::State::drawText(const DrawCommand& cmd) noexcept {
  if (!usable(cmd.position) || !usable(cmd.size)) return;
  const TextImage image = textImage(cmd.text(), fontPixels(cmd.font_size));
  if (image.texture == nullptr) return;
  // On whole pixels, so glyphs stay crisp.
  Vec2 at{std::round(cmd.position.x), std::round(cmd.position.y)};
  if (cmd.size.x > 0.0 && cmd.size.y > 0.0) {
    at.x = std::floor(cmd.position.x + (cmd.size.x - double(image.width)) / 2.0);
    at.y = std::floor(cmd.position.y + (cmd.size.y - double(image.height)) / 2.0);
  }
  // Glyphs are copied one to one (a plain blit keeps them exactly as SDL_ttf rendered them), with
  // the command's colour as the texture's colour and alpha modulation.
  SDL_Color color = toSdl(cmd.color);
  SDL_Texture* source = image.texture;
  SDL_SetTextureBlendMode(source, blendFor(cmd.blend_mode, true, &color));
  SDL_SetTextureColorMod(source, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(source, color.a);
  const SDL_FRect target{static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(image.width),
                         static_cast<float>(image.height)};
  SDL_RenderCopyF(renderer, source, nullptr, &target);
  if (image.owned) SDL_DestroyTexture(image.texture);
}

void SdlRenderer::State::drawNineSlice(const DrawCommand& cmd) noexcept {
  if (cmd.texture_id == 0) {
    drawCorners(axisAlignedCorners(cmd.position, cmd.size), cmd, nullptr);
    return;
  }
  SDL_Texture* texture = findTexture(cmd.texture_id);
  int tw = 0;
  int th = 0;
  if (texture == nullptr || SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) {
    return;
  }
  if (!usable(cmd.position) || !usable(cmd.size)) return;
  const double borders[4] = {cmd.slice_left, cmd.slice_top, cmd.slice_right, cmd.slice_bottom};
  for (const double b : borders) {
    if (!usable(b)) return;
  }
  // Borders as given (negative ones count as 0), shrunk together where they overlap.
  const double w = std::fabs(cmd.size.x);
  const double h = std::fabs(cmd.size.y);
  double bl = std::fmax(cmd.slice_left, 0.0);
  double br = std::fmax(cmd.slice_right, 0.0);
  double bt = std::fmax(cmd.slice_top, 0.0);
  double bb = std::fmax(cmd.slice_bottom, 0.0);
  if (bl + br > w && bl + br > 0.0) {
    const double k = w / (bl + br);
    bl *= k;
    br *= k;
  }
  if (bt + bb > h && bt + bb > 0.0) {
    const double k = h / (bt + bb);
    bt *= k;
    bb *= k;
  }
  // A negative size extends left or up from `position`, as for quads.
  const double left = std::fmin(cmd.position.x, cmd.position.x + cmd.size.x);
  const double top = std::fmin(cmd.position.y, cmd.position.y + cmd.size.y);
  const double xs[4] = {left, left + bl, left + w - br, left + w};
  const double ys[4] = {top, top + bt, top + h - bb, top + h};
  const double us[4] = {cmd.uv_min.x, cmd.uv_min.x + bl / tw, cmd.uv_max.x - br / tw, cmd.uv_max.x};
  const double vs[4] = {cmd.uv_min.y, cmd.uv_min.y + bt / th, cmd.uv_max.y - bb / th, cmd.uv_max.y};
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 3; ++col) {
      const Corners cell =
          axisAlignedCorners(Vec2{xs[col], ys[row]}, Vec2{xs[col + 1] - xs[col], ys[row + 1] - ys[row]});
      drawQuadCorners(cell, Vec2{us[col], vs[row]}, Vec2{us[col + 1], vs[row + 1]}, cmd.blend_mode, cmd.color, texture);
    }
  }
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
  if (font_path != nullptr && font_path[0] != '\0') s.font_path = SDL_strdup(font_path);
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
  static_cast<void>(s.font(16));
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
  ++s.frame;
  if (SDL_GetRendererOutputSize(s.renderer, &s.output_w, &s.output_h) != 0) return;
  for (const DrawCommand& cmd : commands) {
    if (!s.applyClip(cmd.clip_rect)) continue;
    switch (cmd.primitive_type) {
      case DrawPrimitiveType::quad: s.drawQuad(cmd); break;
      case DrawPrimitiveType::line: s.drawLine(cmd); break;
      case DrawPrimitiveType::text: s.drawText(cmd); break;
      case DrawPrimitiveType::nine_slice: s.drawNineSlice(cmd); break;
      case DrawPrimitiveType::triangle:
      default: break;
    }
  }
  SDL_RenderSetClipRect(s.renderer, nullptr);
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::measureText(std::string_view text, double font_size, Vec2* size) noexcept {
  if (!state_ || size == nullptr) return false;
  const State::TextImage image = state_->textImage(text, fontPixels(font_size));
  if (image.texture == nullptr) return false;
  *size = Vec2{double(image.width), double(image.height)};
  if (image.owned) SDL_DestroyTexture(image.texture);
  return true;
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
