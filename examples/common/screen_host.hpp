// screen_host: one screen record run headless, as the examples' programs and tests run it: the
// target (SDL's software renderer drawing into an RGBA surface, or OpenGL on SDL's offscreen
// driver), the frame loop and the record, laid out at a design size and scaled to the target.
//
//   ScreenHost<Menu> host; host.init("menu", width, height, kDesign, font_path, log[, RendererKind::gl])
//   every frame: host.frame(sdl_events, dt)            FrameHost's five steps
//   host.target().pixel(x, y), .savePng(path, pointer)  what was last presented
//
// The record is any struct with a `UiScreen screen`, a `UiPainter painter`, a `std::FILE* log`
// for its hooks and `bool init(Allocator, TextMeasurer)` that builds the screen.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory_resource>
#include <span>

#include <tarn_ui.hpp>

#include "frame_host.hpp"
#include "gl_target.hpp"
#include "headless_target.hpp"

namespace tarn_examples {

template <class Screen>
class ScreenHost {
 public:
  // Runs once the renderer exists and before the screen is built: textures are registered here.
  using Prepare = bool (*)(ScreenHost& host);

  ScreenHost() noexcept = default;
  ScreenHost(const ScreenHost&) = delete;
  ScreenHost& operator=(const ScreenHost&) = delete;
  ~ScreenHost() { shutdown(); }

  // A width x height target, the renderer with the font at font_path, and the screen laid out at
  // `design`'s size and scaled to the target, its hooks printing to `log`. Events are in the
  // target's pixels; the painter measures text as `renderer` draws it. False on failure, with the
  // reason on stderr after `name`.
  bool init(const char* name, int width, int height, tarn_ui::Rect design, const char* font_path, std::FILE* log,
            RendererKind renderer = RendererKind::sdl, Prepare prepare = nullptr) noexcept {
    shutdown();
    const auto fail = [name](const char* what) {
      std::fprintf(stderr, "%s: %s: %s\n", name, what, SDL_GetError());
      return false;
    };
    renderer_ = renderer;
    const tarn_ui::Vec2 size{double(width), double(height)};
    if (renderer == RendererKind::gl) {
      if (!gl_target_.init(width, height, font_path, stderr) || !frames_.initGl(&gl_target_, size, stderr)) {
        return false;
      }
    } else {
      if (!target_.init(width, height)) return fail("cannot create the software renderer");
      if (!frames_.init(target_.renderer(), font_path, size, stderr)) return false;
    }
    if (prepare != nullptr && !prepare(*this)) return fail("cannot prepare the textures");
    screen_.log = log;
    // Everything allocates from the default resource, only while the stores grow in the first frames.
    if (!screen_.init(tarn_ui::Allocator{std::pmr::new_delete_resource()}, frames_.measurer())) {
      return fail("cannot build the screen");
    }
    tarn_ui::ScreenDeviceScaling& device = screen_.screen.device;
    device.enabled = true;
    device.scaling.reference_size = tarn_ui::Vec2{design.width(), design.height()};
    device.scaling.device_size = size;
    screen_.screen.layout();  // the first events hit laid-out elements
    return true;
  }

  void shutdown() noexcept {
    screen_.painter.deinit();
    screen_.screen.deinit();
    frames_.shutdown();
    for (SDL_Texture*& texture : textures_) {
      if (texture != nullptr) SDL_DestroyTexture(texture);
      texture = nullptr;
    }
    gl_target_.shutdown();
    target_.shutdown();
  }

  // Under SDL's renderer: the commands' texture `id` draws `texture`, destroyed with the host.
  bool adoptTexture(std::uint32_t id, SDL_Texture* texture) noexcept {
    for (SDL_Texture*& slot : textures_) {
      if (slot != nullptr) continue;
      slot = texture;
      return texture != nullptr && frames_.renderer().registerTexture(id, texture);
    }
    if (texture != nullptr) SDL_DestroyTexture(texture);
    return false;
  }

  // One frame of dt seconds with the events that arrived since the last one. With `draw` false
  // the screen steps as in any frame but nothing is drawn and the target keeps what it showed.
  void frame(std::span<const SDL_Event> events, double dt, bool draw = true) noexcept {
    frames_.frame(screen_.screen, screen_.painter, events, dt, draw);
  }
  void frame(std::span<const tarn_ui::InputEvent> events, double dt, bool draw = true) noexcept {
    frames_.frame(screen_.screen, screen_.painter, events, dt, draw);
  }

  [[nodiscard]] Screen& screen() noexcept { return screen_; }
  [[nodiscard]] const Screen& screen() const noexcept { return screen_; }
  [[nodiscard]] SDL_Renderer* sdlRenderer() noexcept { return target_.renderer(); }
  [[nodiscard]] const FrameHost& frames() const noexcept { return frames_; }
  [[nodiscard]] int width() const noexcept { return target().width(); }
  [[nodiscard]] int height() const noexcept { return target().height(); }
  // What was last presented (pixels, PNG files), by either renderer.
  [[nodiscard]] const PixelTarget& target() const noexcept {
    return renderer_ == RendererKind::gl ? static_cast<const PixelTarget&>(gl_target_) : target_;
  }
  // Draw calls of the last drawn frame under OpenGL; 0 under SDL.
  [[nodiscard]] std::size_t batchCount() const noexcept {
    return renderer_ == RendererKind::gl ? gl_target_.batchCount() : 0;
  }

 private:
  RendererKind renderer_ = RendererKind::sdl;
  HeadlessTarget target_{};
  GlTarget gl_target_{};
  FrameHost frames_{};
  std::array<SDL_Texture*, 4> textures_{};
  Screen screen_{};
};

}  // namespace tarn_examples
