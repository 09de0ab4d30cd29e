#include "host.hpp"

#include <array>

namespace pause_menu {

bool MenuHost::init(int width, int height, const char* font_path, std::FILE* log) noexcept {
  shutdown();
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "pause_menu: %s: %s\n", what, SDL_GetError());
    return false;
  };
  if (!target_.init(width, height)) return fail("cannot create the software renderer");
  ui_renderer_ = sdl2::SdlRenderer::init(target_.renderer(), font_path);
  if (!ui_renderer_.isReady()) return fail("cannot start the renderer");
  if (!ui_renderer_.hasFont()) {
    std::fprintf(stderr, "pause_menu: no font at %s; text is not drawn\n", font_path == nullptr ? "(none)" : font_path);
  }
  input_ = sdl2::SdlInput::initWithDensity(1.0, 1.0, double(width), double(height));
  // Everything allocates from the default resource, only while the stores grow in the first frames.
  const Allocator allocator{std::pmr::new_delete_resource()};
  queue_ = DrawQueue::init(allocator);
  menu_.log = log;
  if (!menu_.init(allocator, ui_renderer_.measurer())) return fail("cannot build the menu");
  // Laid out at the menu's design size, drawn in the target's pixels (the menu picks the mode).
  menu_.screen.device.enabled = true;
  menu_.screen.device.scaling.reference_size = Vec2{kDesign.width(), kDesign.height()};
  menu_.screen.device.scaling.device_size = Vec2{double(width), double(height)};
  menu_.screen.layout();  // the first events hit laid-out elements
  return true;
}

void MenuHost::shutdown() noexcept {
  menu_.painter.deinit();
  menu_.screen.deinit();
  queue_.deinit();
  ui_renderer_.shutdown();
  target_.shutdown();
  frames_ = 0;
  paint_failures_ = 0;
}

void MenuHost::frame(std::span<const SDL_Event> events, double dt, bool draw) noexcept {
  std::array<InputEvent, 16> translated{};
  std::size_t count = 0;
  for (const SDL_Event& e : events) {
    if (count < translated.size() && input_.translate(e, &translated[count])) ++count;
  }
  frame(std::span<const InputEvent>{translated.data(), count}, dt, draw);
}

void MenuHost::frame(std::span<const InputEvent> events, double dt, bool draw) noexcept {
  SDL_Renderer* const renderer = target_.renderer();
  if (renderer == nullptr) return;
  ++frames_;
  UiScreen& screen = menu_.screen;
  for (const InputEvent& e : events) static_cast<void>(screen.handleInput(e));  // 1.
  screen.update(dt);                                                            // 2.
  screen.layout();                                                              // 3.
  if (!menu_.painter.paintFrame(screen, queue_)) ++paint_failures_;             // 4.
  if (!draw) return;                                                            // 5.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ui_renderer_.render(queue_.commands());
  SDL_RenderPresent(renderer);
}

}  // namespace pause_menu
