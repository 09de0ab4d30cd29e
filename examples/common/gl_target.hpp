// gl_target: the examples' OpenGL render target, headless. A hidden window on SDL's offscreen
// video driver (Mesa's llvmpipe, no display) with an OpenGL 3.3 core context whose framebuffer is
// the requested size; text by FreeType glyph atlases, commands tessellated and drawn by GlRenderer.
// What was last presented is read back with glReadPixels and flipped to top-down rows.
//
//   GlTarget gl; gl.init(width, height, font_path, log)   SDL video, the context, the font
//   screen's painter measures with gl.measurer()          line breaks where FreeType sets the glyphs
//   each frame: gl.beginFrame() before painting, gl.draw(commands) to draw the sorted queue
//   gl.addTexture(id, w, h, rgba) for each image the commands name (before drawing)
//   gl.pixel(x, y), gl.pixels(), gl.savePng(path, pointer) as for HeadlessTarget
// SDL_Init(SDL_INIT_VIDEO) is called by init and SDL_Quit by shutdown (the offscreen driver is
// asked for unless SDL_VIDEODRIVER names another).
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <tarn_ui.hpp>
#include <tarn_ui_freetype.hpp>
#include <tarn_ui_opengl.hpp>

#include "pixel_target.hpp"

namespace tarn_examples {

class GlTarget final : public PixelTarget {
 public:
  GlTarget() noexcept = default;
  GlTarget(const GlTarget&) = delete;
  GlTarget& operator=(const GlTarget&) = delete;
  ~GlTarget() override { shutdown(); }

  // A width x height target drawing text with the font at font_path. False when no GL 3.3 core
  // context can be had or the font cannot be read, with the reason on `log` when given.
  bool init(int width, int height, const char* font_path, std::FILE* log) noexcept;
  void shutdown() noexcept;

  [[nodiscard]] tarn_ui::TextMeasurer measurer() noexcept { return glyphs_.measurer(); }
  // An RGBA image (straight alpha, rows top-down) drawn as texture `id`, sampled nearest as SDL's
  // renderer does. False when it cannot be made or kMaxTextures are taken.
  bool addTexture(std::uint32_t id, int width, int height, const std::uint8_t* rgba) noexcept;
  // Before the frame's painting: the atlases keep every glyph the frame uses.
  void beginFrame() noexcept { glyphs_.beginFrame(); }
  // Clears to opaque black, tessellates `commands` (again when an atlas grew), uploads what the
  // atlases changed and draws.
  void draw(std::span<const tarn_ui::DrawCommand> commands) noexcept;
  // Draw calls (batches) of the last draw.
  [[nodiscard]] std::size_t batchCount() const noexcept { return tessellator_.batches().size(); }

  [[nodiscard]] int width() const noexcept override { return width_; }
  [[nodiscard]] int height() const noexcept override { return height_; }
  [[nodiscard]] Pixel pixel(int x, int y) const noexcept override;
  [[nodiscard]] std::vector<std::uint8_t> pixels() const noexcept override;

 private:
  static constexpr std::size_t kMaxTextures = 8;
  struct Texture {
    std::uint32_t id = 0;
    GLuint name = 0;
    tarn_ui::Vec2 size{};
  };
  static tarn_ui::Vec2 textureSize(void* self, std::uint32_t id) noexcept;

  // Reads the framebuffer into rows_ when a draw came since the last read.
  void readBack() const noexcept;

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool sdl_started_ = false;
  int width_ = 0;
  int height_ = 0;
  tarn_ui::freetype::FreeTypeGlyphs glyphs_{};
  tarn_ui::Tessellator tessellator_{};
  tarn_ui::opengl::GlRenderer renderer_{};
  std::vector<tarn_ui::opengl::PixelRect> page_changes_{};
  Texture textures_[kMaxTextures]{};
  std::size_t texture_count_ = 0;
  mutable std::vector<std::uint8_t> rows_{};  // top-down RGBA of the last draw
  mutable bool stale_ = false;
  // GL entry points the target itself calls (the renderer loads its own).
  decltype(&glClearColor) clear_color_ = nullptr;
  decltype(&glClear) clear_ = nullptr;
  decltype(&glDisable) disable_ = nullptr;
  decltype(&glPixelStorei) pixel_store_ = nullptr;
  decltype(&glReadPixels) read_pixels_ = nullptr;
  decltype(&glGenTextures) gen_textures_ = nullptr;
  decltype(&glDeleteTextures) delete_textures_ = nullptr;
  decltype(&glBindTexture) bind_texture_ = nullptr;
  decltype(&glTexImage2D) tex_image_ = nullptr;
  decltype(&glTexParameteri) tex_parameter_ = nullptr;
};

}  // namespace tarn_examples
