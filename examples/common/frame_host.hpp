// frame_host: the frame loop every example runs around its screen, headless or in a window.
//
//   FrameHost host; host.init(renderer, font_path, output_size, log)   once an SDL_Renderer exists
//                   or host.initGl(gl_target, output_size, log)          to draw with OpenGL
//   every frame: host.frame(screen, painter, sdl_events, dt)
//
// One frame, in order:
//   1. every event of the frame, translated by SdlInput, to screen.handleInput (the controls
//      attached to the screen see it first);
//   2. screen.update(dt): coasting, fades, the attached controls' time;
//   3. screen.layout(): widget values into transforms, stacks, layout, hover follows content;
//   4. painter.paintFrame: the draw queue painted and sorted, or kept where nothing changed;
//   5. the target cleared, the commands rendered by SdlRenderer, presented; or with a GlTarget,
//      tessellated (again when a glyph atlas grew) and drawn by GlRenderer.
// With a GlTarget the atlases start each frame before step 4 and the painter should measure text
// with measurer(), FreeType's metrics, so lines break where the glyphs are drawn.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include <tarn_ui.hpp>
#include <tarn_ui_sdl2_input.hpp>
#include <tarn_ui_sdl2_renderer.hpp>

#include "gl_target.hpp"

namespace tarn_examples {

// Which renderer draws an example's frames: SDL's (SdlRenderer, SDL_ttf text) or OpenGL's
// (tessellated, FreeType text).
enum class RendererKind : std::uint8_t { sdl, gl };

class FrameHost {
 public:
  FrameHost() noexcept = default;
  FrameHost(const FrameHost&) = delete;
  FrameHost& operator=(const FrameHost&) = delete;
  ~FrameHost() { shutdown(); }

  // Draws on `renderer` (not owned) with the font at font_path; events are in the pixels of an
  // output of output_size. False on failure, with the reason on `log` when given.
  bool init(SDL_Renderer* renderer, const char* font_path, tarn_ui::Vec2 output_size, std::FILE* log) noexcept;
  // Draws into `target` (not owned, already initialised) instead.
  bool initGl(GlTarget* target, tarn_ui::Vec2 output_size, std::FILE* log) noexcept;
  void shutdown() noexcept;

  // One frame of dt seconds with the events that arrived since the last one (see the list above).
  // With `draw` false the screen steps as in any frame but step 5 is skipped.
  void frame(tarn_ui::UiScreen& screen, tarn_ui::UiPainter& painter, std::span<const SDL_Event> events, double dt,
             bool draw = true) noexcept;
  // The same with events already translated (a test's own, or another backend's).
  void frame(tarn_ui::UiScreen& screen, tarn_ui::UiPainter& painter, std::span<const tarn_ui::InputEvent> events,
             double dt, bool draw = true) noexcept;

  [[nodiscard]] tarn_ui::sdl2::SdlRenderer& renderer() noexcept { return ui_renderer_; }
  [[nodiscard]] tarn_ui::sdl2::SdlInput& input() noexcept { return input_; }
  // The text metrics of whichever renderer draws: the painter measures with these.
  [[nodiscard]] tarn_ui::TextMeasurer measurer() noexcept {
    return gl_ != nullptr ? gl_->measurer() : ui_renderer_.measurer();
  }
  // The commands of the last frame, sorted.
  [[nodiscard]] const tarn_ui::DrawQueue& queue() const noexcept { return queue_; }
  [[nodiscard]] std::uint64_t frameCount() const noexcept { return frames_; }
  // Frames whose painting ran out of memory (some commands were not drawn).
  [[nodiscard]] std::uint64_t paintFailures() const noexcept { return paint_failures_; }

 private:
  void start(tarn_ui::Vec2 output_size) noexcept;

  SDL_Renderer* renderer_ = nullptr;
  GlTarget* gl_ = nullptr;
  tarn_ui::sdl2::SdlRenderer ui_renderer_{};
  tarn_ui::sdl2::SdlInput input_{};
  tarn_ui::DrawQueue queue_{};
  std::uint64_t frames_ = 0;
  std::uint64_t paint_failures_ = 0;
};

}  // namespace tarn_examples
