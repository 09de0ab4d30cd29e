#include "host.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>

namespace inventory {

SDL_Texture* createIconAtlas(SDL_Renderer* renderer) noexcept {
  constexpr int kWidth = kIconSize * int(kKinds);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kIconSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return nullptr;
  constexpr std::uint8_t kColours[kKinds][3] = {{200, 205, 215}, {220, 60, 70},  {160, 110, 60}, {250, 130, 40},
                                               {230, 210, 150}, {150, 160, 180}, {120, 180, 90}, {215, 170, 90}};
  for (int y = 0; y < kIconSize; ++y) {
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < kWidth; ++x) {
      const int kind = x / kIconSize;
      // Centred on the cell, -1..1 on each axis.
      const double u = (x % kIconSize + 0.5) / (kIconSize / 2.0) - 1.0, v = (y + 0.5) / (kIconSize / 2.0) - 1.0;
      bool inside = false;
      switch (kind % 4) {
        case 0: inside = std::fabs(u - v) < 0.25 && std::fabs(u + v) < 1.6; break;  // a blade
        case 1: inside = u * u + v * v < 0.6; break;                                  // a round
        case 2: inside = std::fabs(u) < 0.7 && std::fabs(v) < 0.8 - 0.2 * u * u; break;  // a slab
        default: inside = std::fabs(u) + std::fabs(v) < 0.85; break;                   // a diamond
      }
      std::uint8_t* p = row + x * 4;
      const double shade = 1.0 - 0.35 * (u + v + 2.0) / 4.0;
      for (int c = 0; c < 3; ++c) p[c] = inside ? std::uint8_t(kColours[kind][c] * shade) : 0;
      p[3] = inside ? 255 : 0;
    }
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

bool InventoryHost::init(int width, int height, const char* font_path, std::FILE* log) noexcept {
  shutdown();
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "inventory: %s: %s\n", what, SDL_GetError());
    return false;
  };
  if (!target_.init(width, height)) return fail("cannot create the software renderer");
  if (!frames_.init(target_.renderer(), font_path, Vec2{double(width), double(height)}, stderr)) return false;
  atlas_ = createIconAtlas(target_.renderer());
  if (atlas_ == nullptr || !frames_.renderer().registerTexture(kAtlas, atlas_)) return fail("cannot create the icons");
  screen_.log = log;
  // Everything allocates from the default resource, only while the stores grow in the first frames.
  if (!screen_.init(Allocator{std::pmr::new_delete_resource()}, frames_.renderer().measurer())) {
    return fail("cannot build the screen");
  }
  ScreenDeviceScaling& device = screen_.screen.device;
  device.enabled = true;
  device.scaling.reference_size = Vec2{kDesign.width(), kDesign.height()};
  device.scaling.device_size = Vec2{double(width), double(height)};
  screen_.screen.layout();  // the first events hit laid-out elements
  return true;
}

void InventoryHost::shutdown() noexcept {
  screen_.painter.deinit();
  screen_.screen.deinit();
  frames_.shutdown();
  if (atlas_ != nullptr) SDL_DestroyTexture(atlas_);
  atlas_ = nullptr;
  target_.shutdown();
}

}  // namespace inventory
