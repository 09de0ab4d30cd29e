// A host that only knows the installed package with its sdl2 component: an SDL mouse event routed
// to a button, and the button's quad drawn by the SDL renderer on a surface (no display needed).
#include <tarn_ui.hpp>
#include <tarn_ui_sdl2_input.hpp>
#include <tarn_ui_sdl2_renderer.hpp>

#include <cstdint>
#include <cstdio>

namespace {

// Builds a 64x64 canvas with a centred 32x32 button, routes an SDL mouse motion at 32,32 into it,
// draws the button's white quad through the SDL renderer and reads back the centre pixel; each
// failing step returns its own code from 1 to 5.
int run(SDL_Renderer* sdl_renderer, SDL_Surface* surface) {
  using namespace tarn_ui;
  UiCanvas canvas = UiCanvas::init(Allocator{}, Rect::fromSize(0, 0, 64, 64));
  const auto root = canvas.createElement("root");
  const auto button = canvas.createChild(*root, "button");
  if (!root || !button) return 1;
  canvas.findElement(*root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  UiElement* e = canvas.findElement(*button);
  e->transform = UiTransform2d::init(Anchors::center(), Offsets::fromSize(32, 32));
  e->interactable = true;
  canvas.updateLayout();

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 32;
  motion.motion.y = 32;
  sdl2::SdlInput input = sdl2::SdlInput::initWithDensity(1, 1, 64, 64);
  InputEvent event{};
  // The SDL event is translated into an InputEvent first; failure to translate or to handle it
  // returns 2.
  if (!input.translate(motion, &event) || !canvas.handleInput(event)) return 2;

  DrawQueue queue = DrawQueue::init(Allocator{});
  const Rect& r = canvas.findElement(*button)->computed_rect;
  if (!queue.push(DrawCommand::drawQuad(Vec2{r.left, r.top}, Vec2{r.width(), r.height()}, Color::white(), 0, Vec2{0, 0},
                                        Vec2{1, 1}, 0, BlendMode::alpha))) {
    return 3;
  }
  queue.sort();
  sdl2::SdlRenderer renderer = sdl2::SdlRenderer::init(sdl_renderer, nullptr);
  if (!renderer.isReady()) return 4;
  renderer.render(queue.commands());
  // Presenting lets the software renderer's drawing reach the surface before its pixels are read.
  SDL_RenderPresent(sdl_renderer);

  // Rows are addressed by pitch because a row may be padded beyond 64 * 4 bytes; pixel 32,32 falls
  // inside the button's rect from 16 to 48.
  const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + 32 * surface->pitch;
  std::uint32_t pixel = 0;
  // Copying into a uint32 avoids reading the pixel through a cast pointer.
  SDL_memcpy(&pixel, row + 32 * 4, sizeof pixel);
  std::uint8_t red = 0, green = 0, blue = 0;
  // The channels are decoded with the surface's own format, so the check below does not depend on
  // byte order.
  SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
  std::printf("consumer_sdl2: hovered %llu, centre pixel %u,%u,%u\n",
              static_cast<unsigned long long>(canvas.hovered_id), red, green, blue);
  return canvas.hovered_id == *button && red == 255 && green == 255 && blue == 255 ? 0 : 5;
}

}  // namespace

int main(int, char**) {
  // A 32-bit ARGB8888 surface gives the 4 bytes per pixel used in the read-back, and the software
  // renderer draws into it without any window.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return 10;
  SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(surface);
  if (sdl_renderer == nullptr) return 11;
  const int rc = run(sdl_renderer, surface);
  // The renderer is destroyed before the surface it draws into is freed.
  SDL_DestroyRenderer(sdl_renderer);
  SDL_FreeSurface(surface);
  SDL_Quit();
  return rc;
}
