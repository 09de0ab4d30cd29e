// host: the pause menu run headless, on SDL's software renderer drawing into an RGBA surface (no
// display, no SDL_Init, no environment variable needed), or on OpenGL through SDL's offscreen
// driver (tarn_examples::GlTarget).
//
//   MenuHost host; host.init(width, height, font_path, log[, RendererKind::gl])
//                                                              the menu, the renderer, the target
//   every frame: host.frame(sdl_events, dt)                    tarn_examples::FrameHost's five steps
//   host.target().pixel(x, y), .savePng(path, pointer)         what was last presented
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include <frame_host.hpp>
#include <gl_target.hpp>
#include <headless_target.hpp>
#include <tarn_ui.hpp>

#include "pause_menu.hpp"

namespace pause_menu {

// The build passes the font it found; elsewhere Debian's place for DejaVu Sans is tried.
#ifdef TARN_UI_PAUSE_MENU_FONT
inline constexpr const char* kDefaultFont = TARN_UI_PAUSE_MENU_FONT;
#else
inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

using tarn_examples::Pixel;
using tarn_examples::RendererKind;

class MenuHost {
 public:
  MenuHost() noexcept = default;
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;
  ~MenuHost() { shutdown(); }

  // A width x height target, the renderer with the font at font_path, and the menu, whose hooks
  // print to `log`; the menu is laid out at kDesign's size and scaled to the target. Events are
  // in the target's pixels. The painter measures text as `renderer` draws it. False on failure,
  // with the reason on stderr.
  bool init(int width, int height, const char* font_path, std::FILE* log,
            RendererKind renderer = RendererKind::sdl) noexcept;
  void shutdown() noexcept;

  // One frame of dt seconds with the events that arrived since the last one (see the list above).
  // With `draw` false the menu steps as in any frame but step 5 is skipped and the target keeps
  // what it showed (each drawn frame is drawn whole, so skipped ones change none of the next).
  void frame(std::span<const SDL_Event> events, double dt, bool draw = true) noexcept {
    frames_.frame(menu_.screen, menu_.painter, events, dt, draw);
  }
  void frame(std::span<const InputEvent> events, double dt, bool draw = true) noexcept {
    frames_.frame(menu_.screen, menu_.painter, events, dt, draw);
  }

  [[nodiscard]] PauseMenu& menu() noexcept { return menu_; }
  [[nodiscard]] const PauseMenu& menu() const noexcept { return menu_; }
  [[nodiscard]] std::uint64_t frameCount() const noexcept { return frames_.frameCount(); }
  // The commands of the last frame, sorted (the painter's alone: nothing else pushes into it).
  [[nodiscard]] const DrawQueue& queue() const noexcept { return frames_.queue(); }
  // Frames whose painting ran out of memory (some commands were not drawn).
  [[nodiscard]] std::uint64_t paintFailures() const noexcept { return frames_.paintFailures(); }
  [[nodiscard]] int width() const noexcept { return target().width(); }
  [[nodiscard]] int height() const noexcept { return target().height(); }
  // What was last presented (pixels, PNG files), by either renderer.
  [[nodiscard]] const tarn_examples::PixelTarget& target() const noexcept {
    return renderer_ == RendererKind::gl ? static_cast<const tarn_examples::PixelTarget&>(gl_target_) : target_;
  }
  // Draw calls of the last drawn frame under OpenGL; 0 under SDL.
  [[nodiscard]] std::size_t batchCount() const noexcept {
    return renderer_ == RendererKind::gl ? gl_target_.batchCount() : 0;
  }

 private:
  RendererKind renderer_ = RendererKind::sdl;
  tarn_examples::HeadlessTarget target_{};
  tarn_examples::GlTarget gl_target_{};
  tarn_examples::FrameHost frames_{};
  PauseMenu menu_{};
};

}  // namespace pause_menu
