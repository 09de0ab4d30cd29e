/*
 * Sets up a hidden window with an OpenGL 3.3 core context and loads the few GL entry points the
 * target calls itself. It then builds a GlRenderer, FreeType glyph atlases and a Tessellator that
 * asks this target for image sizes. draw tessellates a command list, uploads the atlas pages that
 * changed, clears and renders, then marks the framebuffer stale. pixel and pixels read it back on
 * demand into rows_, flipped to top-down. Every failure in init goes through shutdown, which
 * leaves the target empty for another init.
 */
#include "gl_target.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory_resource>
#include <new>

namespace tarn_examples {

namespace {

// Glyph atlases take texture ids from here up; the examples register none of their own.
constexpr std::uint32_t kFirstAtlasTexture = 1000;

// Casts the address SDL reports for `name` to F; false when there is none, which fails init.
template <typename F>
bool load(F* out, const char* name) noexcept {
  *out = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return *out != nullptr;
}

}  // namespace

bool GlTarget::init(int width, int height, const char* font_path, std::FILE* log) noexcept {
  shutdown();
  // Logs, then releases whatever was already made (SDL video, window, context), so a failed init
  // leaves nothing started.
  const auto fail = [&](const char* what, const char* why) {
    if (log != nullptr) std::fprintf(log, "%s: %s\n", what, why);
    shutdown();
    return false;
  };
  if (width <= 0 || height <= 0) return fail("cannot create the GL target", "empty size");
  // Only a hint, and only when the environment names no driver, so a chosen driver wins.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no SDL video", SDL_GetError());
  sdl_started_ = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  window_ = SDL_CreateWindow("tarn_ui", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) return fail("no GL window", SDL_GetError());
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) return fail("no OpenGL 3.3 core context", SDL_GetError());
  int drawable_w = 0;
  int drawable_h = 0;
  SDL_GL_GetDrawableSize(window_, &drawable_w, &drawable_h);
  // Rejected because readBack and pixel index rows_ as exactly width x height.
  if (drawable_w != width || drawable_h != height) return fail("no GL target", "the framebuffer has another size");
  if (!load(&clear_color_, "glClearColor") || !load(&clear_, "glClear") || !load(&disable_, "glDisable") ||
      !load(&pixel_store_, "glPixelStorei") || !load(&read_pixels_, "glReadPixels") ||
      !load(&gen_textures_, "glGenTextures") || !load(&delete_textures_, "glDeleteTextures") ||
      !load(&bind_texture_, "glBindTexture") || !load(&tex_image_, "glTexImage2D") ||
      !load(&tex_parameter_, "glTexParameteri")) {
    return fail("no GL functions", SDL_GetError());
  }
  renderer_ = tarn_ui::opengl::GlRenderer::init();
  if (!renderer_.ok()) return fail("cannot start the GL renderer", "shader or buffers failed");
  // Allocates from the default resource, only while atlases and buffers grow in the first frames.
  const tarn_ui::Allocator allocator{std::pmr::new_delete_resource()};
  glyphs_ = tarn_ui::freetype::FreeTypeGlyphs::init(allocator, kFirstAtlasTexture);
  if (font_path == nullptr || !glyphs_.loadFont(0, font_path)) {
    return fail("cannot read the font", font_path == nullptr ? "(none)" : font_path);
  }
  // textureSize gets `this` as its context; the pointer stays valid because a GlTarget can be
  // neither copied nor moved.
  tessellator_ =
      tarn_ui::Tessellator::init(allocator, glyphs_.glyphSource(), tarn_ui::TextureSizeSource{&textureSize, this});
  width_ = width;
  height_ = height;
  try {
    // The 64 reserved here is the cap draw works with: a page with more changed rectangles is
    // uploaded whole.
    page_changes_.reserve(64);
    rows_.assign(std::size_t(width) * std::size_t(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return fail("cannot create the GL target", "out of memory");
  }
  stale_ = false;
  return true;
}

void GlTarget::shutdown() noexcept {
  tessellator_.deinit();
  glyphs_.shutdown();
  if (context_ != nullptr) {
    renderer_.shutdown();  // its GL objects go with the context current
    // Texture names are deleted while the context still exists; texture_count_ is nonzero only
    // after addTexture succeeded with a context.
    for (std::size_t i = 0; i < texture_count_; ++i) delete_textures_(1, &textures_[i].name);
    SDL_GL_DeleteContext(context_);
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  texture_count_ = 0;
  context_ = nullptr;
  window_ = nullptr;
  sdl_started_ = false;
  width_ = 0;
  height_ = 0;
  rows_.clear();
  stale_ = false;
}

// The slot is counted only once the renderer has registered the id, so a refused texture leaves
// the slot free and its GL name deleted.
bool GlTarget::addTexture(std::uint32_t id, int width, int height, const std::uint8_t* rgba) noexcept {
  if (context_ == nullptr || texture_count_ == kMaxTextures || width <= 0 || height <= 0 || rgba == nullptr) {
    return false;
  }
  Texture& t = textures_[texture_count_];
  gen_textures_(1, &t.name);
  bind_texture_(GL_TEXTURE_2D, t.name);
  // Alignment 1 lets rows of any width be read unpadded; width 3 gives 12-byte rows.
  pixel_store_(GL_UNPACK_ALIGNMENT, 1);
  tex_image_(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  tex_parameter_(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  tex_parameter_(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  tex_parameter_(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  tex_parameter_(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (!renderer_.registerTexture(id, t.name, false)) {
    delete_textures_(1, &t.name);
    return false;
  }
  t.id = id;
  t.size = tarn_ui::Vec2{double(width), double(height)};
  ++texture_count_;
  return true;
}

// Linear search over at most kMaxTextures entries; an id never added gives a zero size.
tarn_ui::Vec2 GlTarget::textureSize(void* self, std::uint32_t id) noexcept {
  const auto* target = static_cast<const GlTarget*>(self);
  for (std::size_t i = 0; i < target->texture_count_; ++i) {
    if (target->textures_[i].id == id) return target->textures_[i].size;
  }
  return {};
}

void GlTarget::draw(std::span<const tarn_ui::DrawCommand> commands) noexcept {
  if (context_ == nullptr) return;
  // A page that grew moved every glyph's texture coordinates: the first pass is thrown away.
  if (!tessellator_.tessellate(commands)) return;
  if (glyphs_.grewThisFrame() && !tessellator_.tessellate(commands)) return;
  const bool whole = glyphs_.pagesResized();
  const std::span<const tarn_ui::freetype::AtlasRect> changes = glyphs_.changes();
  for (std::size_t i = 0; i < glyphs_.pageCount(); ++i) {
    const tarn_ui::freetype::AtlasPage page = glyphs_.page(i);
    page_changes_.clear();
    for (const tarn_ui::freetype::AtlasRect& r : changes) {
      // Keeps only this page's rectangles, and no more than the capacity reserved in init.
      if (r.texture_id == page.texture_id && page_changes_.size() < page_changes_.capacity()) {
        page_changes_.push_back(tarn_ui::opengl::PixelRect{r.x, r.y, r.width, r.height});
      }
    }
    // A full list may have dropped rectangles, so it counts as overflow: 70 changes on one page
    // keep 64, and the page is uploaded whole.
    const bool overflow = page_changes_.size() == page_changes_.capacity();
    // Pages with no change are skipped unless the pages were resized.
    if (!whole && !overflow && page_changes_.empty()) continue;
    // An empty list uploads the page whole (new, grown, or more changes than the list holds).
    const std::span<const tarn_ui::opengl::PixelRect> rects =
        whole || overflow ? std::span<const tarn_ui::opengl::PixelRect>{} : std::span{page_changes_};
    static_cast<void>(
        renderer_.updateAlphaTexture(page.texture_id, page.width, page.height, page.pixels.data(), rects));
  }
  // Cleared after every page is uploaded, so the next frame lists only its own changes.
  glyphs_.clearChanges();
  // Scissoring is turned off so the clear covers the whole framebuffer.
  disable_(GL_SCISSOR_TEST);
  clear_color_(0, 0, 0, 1);
  clear_(GL_COLOR_BUFFER_BIT);
  renderer_.render(tessellator_, width_, height_);
  stale_ = true;
}

// Though const, it fills the mutable rows_ and clears stale_, so one draw costs one glReadPixels
// however many pixels are read.
void GlTarget::readBack() const noexcept {
  if (!stale_ || context_ == nullptr || rows_.empty()) return;
  stale_ = false;
  pixel_store_(GL_PACK_ALIGNMENT, 1);
  read_pixels_(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows_.data());
  // GL's rows run bottom-up; swap them in place to top-down.
  const std::size_t row = std::size_t(width_) * 4;
  // For height 4, rows 0 and 3 are swapped, then 1 and 2; the middle row of an odd height stays,
  // and height 1 swaps nothing.
  for (std::size_t top = 0, bottom = std::size_t(height_) - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(rows_.begin() + std::ptrdiff_t(top * row), rows_.begin() + std::ptrdiff_t((top + 1) * row),
                     rows_.begin() + std::ptrdiff_t(bottom * row));
  }
}

Pixel GlTarget::pixel(int x, int y) const noexcept {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  readBack();
  if (rows_.empty()) return {};
  const std::uint8_t* p = rows_.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> GlTarget::pixels() const noexcept {
  readBack();
  try {
    // A copy; when it cannot be allocated the result is an empty vector, which savePng treats as
    // failure.
    return rows_;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace tarn_examples
