// host: the frame loop around the settings screen, shared by the headless run and the window.
//
//   ShowcaseHost::init(renderer, input, font, log)   once an SDL_Renderer exists
//   ShowcaseHost::initGl(gl_target, input, log)      or to draw with OpenGL (GlTarget, FreeType text)
//   every frame: host.frame(sdl_events, dt)           the five steps listed in settings_screen.hpp
//   ShowcaseHost::shutdown()                          before the SDL_Renderer is destroyed
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory_resource>
#include <span>

#include <gl_target.hpp>
#include <headless_target.hpp>
#include <tarn_ui.hpp>
#include <tarn_ui_sdl2_input.hpp>
#include <tarn_ui_sdl2_renderer.hpp>

#include "settings_screen.hpp"

namespace showcase {

// The build passes the font it found; elsewhere Debian's place for DejaVu Sans is tried.
#ifdef TARN_UI_SHOWCASE_FONT
inline constexpr const char* kDefaultFont = TARN_UI_SHOWCASE_FONT;
#else
inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

using tarn_examples::GlTarget;
using tarn_examples::HeadlessTarget;
using tarn_examples::Pixel;

class ShowcaseHost {
 public:
  // Creates the textures, the backends and the screen on `renderer` (not owned). False on failure,
  // with the reason on `log` when given.
  bool init(SDL_Renderer* renderer, sdl2::SdlInput input, const char* font_path, FILE* log) noexcept;
  // The same drawing into `target` (not owned, initialised with the font): the screen measures
  // text with FreeType's metrics and step 5 tessellates and draws with OpenGL.
  bool initGl(GlTarget* target, sdl2::SdlInput input, FILE* log) noexcept;
  void shutdown() noexcept;
  ~ShowcaseHost() { shutdown(); }

  // Draws the screen, laid out at kCanvasWidth x kCanvasHeight as before, into an output of
  // device_size pixels through the screen's device scaling: `scale` device pixels per canvas pixel
  // from the top-left corner, or (scale 0) as large as fits, centred. Pointer positions are then
  // device pixels. Call after init.
  void scaleTo(Vec2 device_size, double scale) noexcept;

  // One frame of `dt` seconds with the events that arrived since the last one; the target is
  // cleared, drawn and presented. With `draw` false the screen steps as in any frame but the
  // target is left as it is (each drawn frame is drawn whole, so skipped ones change none of the
  // next). Does nothing when init failed.
  void frame(std::span<const SDL_Event> events, double dt, bool draw = true) noexcept;

  [[nodiscard]] SettingsScreen& screen() noexcept { return screen_; }
  [[nodiscard]] const SettingsScreen& screen() const noexcept { return screen_; }
  [[nodiscard]] sdl2::SdlInput& input() noexcept { return input_; }
  // The commands of the last frame, sorted (the painter's alone: nothing else pushes into it).
  [[nodiscard]] const DrawQueue& queue() const noexcept { return queue_; }
  [[nodiscard]] bool hasFont() const noexcept { return gl_ != nullptr || ui_renderer_.hasFont(); }
  // Frames whose paint ran out of memory (some commands missing).
  [[nodiscard]] std::uint64_t droppedPaints() const noexcept { return dropped_paints_; }

 private:
  SDL_Renderer* renderer_ = nullptr;
  GlTarget* gl_ = nullptr;
  SDL_Texture* panel_texture_ = nullptr;
  SDL_Texture* badge_texture_ = nullptr;
  sdl2::SdlRenderer ui_renderer_{};
  sdl2::SdlInput input_{};
  SettingsScreen screen_{};
  DrawQueue queue_{};
  bool screen_ready_ = false;
  std::uint64_t dropped_paints_ = 0;
};

}  // namespace showcase
