// SdlRenderer's text: fonts opened by pixel size, text images rendered by SDL_ttf and cached,
// measuring for the painter, and the text command.
#include <algorithm>
#include <cstring>

#include "sdl2_renderer_state.hpp"

namespace tarn_ui::sdl2 {

using namespace renderer_detail;

namespace {

// FNV-1a over the bytes, the pixel size and the font: a cheap filter before comparing bytes.
std::uint64_t textKey(std::string_view text, int pixels, FontId font) noexcept {
  std::uint64_t h = 1469598103934665603ull;
  for (const char ch : text) {
    h ^= static_cast<unsigned char>(ch);
    h *= 1099511628211ull;
  }
  h ^= static_cast<std::uint64_t>(pixels);
  h *= 1099511628211ull;
  h ^= font;
  h *= 1099511628211ull;
  return h;
}

// The byte length of the longest prefix of `text` that does not split a UTF-8 sequence.
std::size_t utf8Boundary(std::string_view text, std::size_t len) noexcept {
  while (len > 0 && len < text.size() && (static_cast<unsigned char>(text[len]) & 0xC0u) == 0x80u) --len;
  return len;
}

}  // namespace

TTF_Font* SdlRenderer::State::font(FontId id, int pixels) noexcept {
  const char* path = nullptr;
  for (const FontFile& f : font_files) {
    if (f.path != nullptr && f.id == id) path = f.path;
  }
  if (path == nullptr) return nullptr;
  // A free slot, or else the least recently used size: closed and opened again when next needed.
  // Cached texts of a closed size stay: they are keyed on the font id and pixel size, which draw
  // the same image when the size is opened again.
  FontSlot* slot = nullptr;
  for (FontSlot& f : fonts) {
    if (f.pixels == pixels && f.id == id) {
      f.last_used = ++font_clock;
      return f.font;
    }
    if (slot == nullptr || (slot->pixels != 0 && (f.pixels == 0 || f.last_used < slot->last_used))) slot = &f;
  }
  if (slot->font != nullptr) TTF_CloseFont(slot->font);
  *slot = FontSlot{id, pixels, TTF_OpenFont(path, pixels), ++font_clock};  // null stays: the file is not retried
  if (slot->font != nullptr) TTF_SetFontHinting(slot->font, TTF_HINTING_LIGHT);
  return slot->font;
}

// Closes the sizes of font `id` and drops its cached texts.
void SdlRenderer::State::forgetFont(FontId id) noexcept {
  for (FontSlot& f : fonts) {
    if (f.pixels == 0 || f.id != id) continue;
    if (f.font != nullptr) TTF_CloseFont(f.font);
    f = FontSlot{};
  }
  for (TextEntry& e : text_cache) {
    if (e.texture != nullptr && e.font == id) dropText(&e);
  }
}

// SDL_ttf reads terminated strings (and stops at an embedded NUL, when drawing as when measuring).
const char* SdlRenderer::State::terminated(std::string_view text) noexcept {
  if (text.size() >= scratch_size) {
    std::size_t size = std::max(scratch_size, kTextScratchMin);
    while (size <= text.size() && size < (std::size_t(1) << 62)) size *= 2;
    if (size <= text.size()) return nullptr;
    char* grown = static_cast<char*>(SDL_realloc(scratch, size));
    if (grown == nullptr) return nullptr;
    scratch = grown;
    scratch_size = size;
  }
  if (!text.empty()) std::memcpy(scratch, text.data(), text.size());
  scratch[text.size()] = '\0';
  return scratch;
}

// Renders `text`, cut at the last whole character that fits kMaxTextWidth pixels.
SdlRenderer::State::TextImage SdlRenderer::State::renderText(std::string_view text, TTF_Font* f) noexcept {
  if (terminated(text) == nullptr) return {};
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(f, scratch, &w, &h) != 0) return {};
  if (w > int(kMaxTextWidth)) {
    // The longest prefix that fits: its width grows with its length, so a binary search over
    // lengths, each cut back to the start of a UTF-8 sequence. The empty prefix always fits.
    const auto fits = [&](std::size_t len) {
      len = utf8Boundary(text, len);
      const char kept = scratch[len];
      scratch[len] = '\0';
      const bool ok = TTF_SizeUTF8(f, scratch, &w, &h) == 0 && w <= int(kMaxTextWidth);
      scratch[len] = kept;
      return ok;
    };
    std::size_t lo = 0;
    std::size_t hi = text.size();
    while (hi - lo > 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      (fits(mid) ? lo : hi) = mid;
    }
    scratch[utf8Boundary(text, lo)] = '\0';
  }
  if (scratch[0] == '\0') return {};
  ++text_renders;
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, scratch, SDL_Color{255, 255, 255, 255});
  if (surface == nullptr) return {};
  TextImage image{SDL_CreateTextureFromSurface(renderer, surface), surface->w, surface->h, true};
  SDL_FreeSurface(surface);
  return image;
}

void SdlRenderer::State::dropText(TextEntry* e) noexcept {
  if (e->texture != nullptr) SDL_DestroyTexture(e->texture);
  SDL_free(e->bytes);
  text_cache_bytes -= e->cost;
  *e = TextEntry{};
}

// The cached image of `text`, rendering it on a miss. The cache evicts the least recently drawn
// texts until the new one fits kTextCacheBytes; an image that cannot be kept is returned owned.
SdlRenderer::State::TextImage SdlRenderer::State::textImage(std::string_view text, FontId id, int pixels) noexcept {
  if (text.empty()) return {};
  const std::uint64_t key = textKey(text, pixels, id);
  for (TextEntry& e : text_cache) {
    if (e.texture != nullptr && e.key == key && e.pixels == pixels && e.font == id && e.len == text.size() &&
        std::memcmp(e.bytes, text.data(), text.size()) == 0) {
      e.last_used = ++text_clock;
      return TextImage{e.texture, e.width, e.height, false};
    }
  }
  TTF_Font* f = font(id, pixels);
  if (f == nullptr) return {};
  TextImage image = renderText(text, f);
  if (image.texture == nullptr) return {};
  const std::size_t cost = std::size_t(image.width) * std::size_t(image.height) * 4 + text.size();
  if (cost > kTextCacheBytes) return image;
  // Room for the new entry: a free slot and the bytes, taking the least recently drawn first.
  TextEntry* slot = nullptr;
  for (;;) {
    TextEntry* oldest = nullptr;
    slot = nullptr;
    for (TextEntry& e : text_cache) {
      if (e.texture == nullptr) {
        slot = &e;
      } else if (oldest == nullptr || e.last_used < oldest->last_used) {
        oldest = &e;
      }
    }
    if (slot != nullptr && text_cache_bytes + cost <= kTextCacheBytes) break;
    if (oldest == nullptr) return image;
    dropText(oldest);
  }
  char* bytes = static_cast<char*>(SDL_malloc(text.size()));
  if (bytes == nullptr) return image;
  std::memcpy(bytes, text.data(), text.size());
  *slot = TextEntry{key, id, pixels, text.size(), bytes, image.texture, image.width, image.height, cost, ++text_clock};
  text_cache_bytes += cost;
  image.owned = false;
  return image;
}

void SdlRenderer::State::drawText(const DrawCommand& cmd) noexcept {
  if (!usable(cmd.position) || !usable(cmd.size)) return;
  const TextImage image = textImage(cmd.text(), FontId{cmd.texture_id}, fontPixels(cmd.font_size));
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
  SDL_Texture* source_texture = image.texture;
  SDL_SetTextureBlendMode(source_texture, blendFor(cmd.blend_mode, true, &color));
  SDL_SetTextureColorMod(source_texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(source_texture, color.a);
  const SDL_FRect target{static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(image.width),
                         static_cast<float>(image.height)};
  SDL_RenderCopyF(renderer, source_texture, nullptr, &target);
  if (image.owned) SDL_DestroyTexture(image.texture);
}

double SdlRenderer::State::measureAdvance(void* context, FontId font, double font_size,
                                          std::string_view text) noexcept {
  auto* s = static_cast<State*>(context);
  if (s == nullptr || text.empty()) return 0.0;
  TTF_Font* f = s->font(font, fontPixels(font_size));
  if (f == nullptr) return 0.0;
  const char* z = s->terminated(text);
  int w = 0;
  int h = 0;
  if (z == nullptr || TTF_SizeUTF8(f, z, &w, &h) != 0) return 0.0;
  return double(std::max(w, 0));
}

double SdlRenderer::State::measureLineHeight(void* context, FontId font, double font_size) noexcept {
  auto* s = static_cast<State*>(context);
  if (s == nullptr) return 0.0;
  TTF_Font* f = s->font(font, fontPixels(font_size));
  if (f == nullptr) return 0.0;
  return double(std::max(TTF_FontLineSkip(f), 0));
}

bool SdlRenderer::measureText(std::string_view text, double font_size, Vec2* size) noexcept {
  if (!state_ || size == nullptr) return false;
  TTF_Font* f = state_->font(0, fontPixels(font_size));
  const char* z = f == nullptr ? nullptr : state_->terminated(text);
  int w = 0;
  int h = 0;
  if (z == nullptr || TTF_SizeUTF8(f, z, &w, &h) != 0) return false;
  *size = Vec2{double(w), double(h)};
  return true;
}

bool SdlRenderer::registerFont(FontId id, const char* path) noexcept {
  if (!state_ || id == 0) return false;
  State& s = *state_;
  State::FontFile* slot = nullptr;
  for (std::size_t i = 1; i < s.font_files.size(); ++i) {
    State::FontFile& f = s.font_files[i];
    if (f.path != nullptr && f.id == id) slot = &f;
  }
  const bool remove = path == nullptr || path[0] == '\0';
  if (slot == nullptr && !remove) {
    for (std::size_t i = 1; i < s.font_files.size() && slot == nullptr; ++i) {
      if (s.font_files[i].path == nullptr) slot = &s.font_files[i];
    }
    if (slot == nullptr) return false;
  }
  char* copy = remove ? nullptr : SDL_strdup(path);
  if (!remove && copy == nullptr) return false;
  s.forgetFont(id);
  if (slot != nullptr) {
    SDL_free(slot->path);
    *slot = State::FontFile{copy == nullptr ? FontId{0} : id, copy};
  }
  return true;
}

TextMeasurer SdlRenderer::measurer() const noexcept {
  return TextMeasurer{&State::measureAdvance, &State::measureLineHeight, state_.get()};
}

SdlRenderer::TextCacheStats SdlRenderer::textCacheStats() const noexcept {
  TextCacheStats stats{};
  if (!state_) return stats;
  stats.renders = state_->text_renders;
  stats.bytes = state_->text_cache_bytes;
  for (const State::TextEntry& e : state_->text_cache) stats.entries += e.texture != nullptr ? 1 : 0;
  return stats;
}

}  // namespace tarn_ui::sdl2
