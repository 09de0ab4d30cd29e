#include "host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "png_writer.hpp"

namespace pause_menu {

namespace {

// The arrow savePng draws: 'X' outline, '.' fill, its tip at the pointer.
// clang-format off
constexpr std::array<const char*, 17> kArrow{
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      XX",
};
// clang-format on

}  // namespace

bool MenuHost::init(int width, int height, const char* font_path, std::FILE* log) noexcept {
  shutdown();
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "pause_menu: %s: %s\n", what, SDL_GetError());
    return false;
  };
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  renderer_ = surface_ == nullptr ? nullptr : SDL_CreateSoftwareRenderer(surface_);
  if (renderer_ == nullptr) return fail("cannot create the software renderer");
  ui_renderer_ = sdl2::SdlRenderer::init(renderer_, font_path);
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
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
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
  if (renderer_ == nullptr) return;
  ++frames_;
  UiScreen& screen = menu_.screen;
  for (const InputEvent& e : events) static_cast<void>(screen.handleInput(e));  // 1.
  screen.update(dt);                                                            // 2.
  screen.layout();                                                              // 3.
  if (!menu_.painter.paintFrame(screen, queue_)) ++paint_failures_;             // 4.
  if (!draw) return;                                                            // 5.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  ui_renderer_.render(queue_.commands());
  SDL_RenderPresent(renderer_);
}

Pixel MenuHost::pixel(int x, int y) const noexcept {
  if (surface_ == nullptr || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
  const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> MenuHost::pixels() const noexcept {
  std::vector<std::uint8_t> out;
  if (surface_ == nullptr) return out;
  const std::size_t row = std::size_t(surface_->w) * 4;
  try {
    out.resize(row * std::size_t(surface_->h));
  } catch (const std::bad_alloc&) {
    return out;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(surface_->pixels);
  for (std::size_t y = 0; y < std::size_t(surface_->h); ++y) {
    std::copy_n(bytes + y * std::size_t(surface_->pitch), row, out.data() + y * row);
  }
  return out;
}

bool MenuHost::savePng(const char* path, std::optional<Vec2> pointer) const noexcept {
  std::vector<std::uint8_t> copy = pixels();  // the arrow goes into the file only
  if (copy.empty()) return false;
  const int w = surface_->w;
  const int h = surface_->h;
  const int tip_x = pointer ? int(std::lround(pointer->x)) : 0;
  const int tip_y = pointer ? int(std::lround(pointer->y)) : 0;
  for (std::size_t row = 0; pointer && row < kArrow.size(); ++row) {
    for (std::size_t col = 0; kArrow[row][col] != '\0'; ++col) {
      const int x = tip_x + int(col);
      const int y = tip_y + int(row);
      if (kArrow[row][col] == ' ' || x < 0 || y < 0 || x >= w || y >= h) continue;
      const std::uint8_t v = kArrow[row][col] == 'X' ? 0 : 255;
      std::uint8_t* p = copy.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
      p[0] = v;
      p[1] = v;
      p[2] = v;
    }
  }
  return writePng(path, w, h, copy.data(), w * 4);
}

}  // namespace pause_menu
