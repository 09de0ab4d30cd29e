/*
 * Runs the examples' frame sequence against one of two targets: an SDL_Renderer drawn through
 * SdlRenderer, or a GlTarget. init and initGl each reset the host, keep the target and call start,
 * which makes the input translator and the draw queue. The SDL_Event overload of frame translates
 * events and passes them to the other overload. That overload feeds the screen, steps and lays it
 * out, paints into the queue and, when asked, draws it.
 */
#include "frame_host.hpp"

#include <array>
#include <memory_resource>

namespace tarn_examples {

bool FrameHost::init(SDL_Renderer* renderer, const char* font_path, tarn_ui::Vec2 output_size,
                     std::FILE* log) noexcept {
  // Releases any earlier renderer and queue and zeroes the counters, so init can be called again
  // on the same host.
  shutdown();
  renderer_ = renderer;
  ui_renderer_ = tarn_ui::sdl2::SdlRenderer::init(renderer, font_path);
  if (!ui_renderer_.isReady()) {
    if (log != nullptr) std::fprintf(log, "cannot start the renderer: %s\n", SDL_GetError());
    return false;
  }
  // A missing font does not fail init: frames still draw, only without text.
  if (!ui_renderer_.hasFont() && log != nullptr) {
    std::fprintf(log, "no font at %s; text is not drawn\n", font_path == nullptr ? "(none)" : font_path);
  }
  start(output_size);
  return true;
}

bool FrameHost::initGl(GlTarget* target, tarn_ui::Vec2 output_size, std::FILE* log) noexcept {
  shutdown();
  if (target == nullptr || target->width() == 0) {
    if (log != nullptr) std::fprintf(log, "cannot start the renderer: no GL target\n");
    return false;
  }
  gl_ = target;
  start(output_size);
  return true;
}

void FrameHost::start(tarn_ui::Vec2 output_size) noexcept {
  // Density 1.0 on both axes, so events are read in pixels of output_size.
  input_ = tarn_ui::sdl2::SdlInput::initWithDensity(1.0, 1.0, output_size.x, output_size.y);
  // Allocates from the default resource, only while it grows in the first frames.
  queue_ = tarn_ui::DrawQueue::init(tarn_ui::Allocator{std::pmr::new_delete_resource()});
}

void FrameHost::shutdown() noexcept {
  queue_.deinit();
  ui_renderer_.shutdown();
  renderer_ = nullptr;
  gl_ = nullptr;
  frames_ = 0;
  paint_failures_ = 0;
}

void FrameHost::frame(tarn_ui::UiScreen& screen, tarn_ui::UiPainter& painter, std::span<const SDL_Event> events,
                      double dt, bool draw) noexcept {
  std::array<tarn_ui::InputEvent, 16> translated{};
  std::size_t count = 0;
  for (const SDL_Event& e : events) {
    // Once 16 events are translated, later SDL events are not translated at all; events that
    // translate rejects take no slot.
    if (count < translated.size() && input_.translate(e, &translated[count])) ++count;
  }
  frame(screen, painter, std::span<const tarn_ui::InputEvent>{translated.data(), count}, dt, draw);
}

void FrameHost::frame(tarn_ui::UiScreen& screen, tarn_ui::UiPainter& painter,
                      std::span<const tarn_ui::InputEvent> events, double dt, bool draw) noexcept {
  // Before init or after shutdown a frame does nothing and is not counted.
  if (renderer_ == nullptr && gl_ == nullptr) return;
  ++frames_;
  for (const tarn_ui::InputEvent& e : events) static_cast<void>(screen.handleInput(e));  // 1.
  screen.update(dt);                                                                     // 2.
  screen.layout();                                                                       // 3.
  if (gl_ != nullptr) gl_->beginFrame();                                                 // 4.
  // A failed paint is only counted; whatever the queue holds is still drawn below.
  if (!painter.paintFrame(screen, queue_)) ++paint_failures_;
  if (!draw) return;  // 5.
  if (gl_ != nullptr) {
    gl_->draw(queue_.commands());
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  ui_renderer_.render(queue_.commands());
  SDL_RenderPresent(renderer_);
}

}  // namespace tarn_examples
