/*
 * Paints the inventory icons into one RGBA surface, a row of kKinds square cells, and turns it
 * into a texture with alpha blending. Each pixel's cell gives its kind. The kind picks the colour,
 * and the kind modulo 4 picks one of four shapes tested in the cell's own coordinates, so kinds 0
 * and 4 share a shape but differ in colour. Pixels outside the shape stay fully transparent.
 */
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
  constexpr std::uint8_t kColours[kKinds][3] = {{200, 205, 215}, {220, 60, 70},   {160, 110, 60}, {250, 130, 40},
                                                {230, 210, 150}, {150, 160, 180}, {120, 180, 90}, {215, 170, 90}};
  for (int y = 0; y < kIconSize; ++y) {
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < kWidth; ++x) {
      const int kind = x / kIconSize;
      // Centred on the cell, -1..1 on each axis.
      const double u = (x % kIconSize + 0.5) / (kIconSize / 2.0) - 1.0, v = (y + 0.5) / (kIconSize / 2.0) - 1.0;
      bool inside = false;
      switch (kind % 4) {
        case 0: inside = std::fabs(u - v) < 0.25 && std::fabs(u + v) < 1.6; break;       // a blade
        case 1: inside = u * u + v * v < 0.6; break;                                     // a round
        case 2: inside = std::fabs(u) < 0.7 && std::fabs(v) < 0.8 - 0.2 * u * u; break;  // a slab
        default: inside = std::fabs(u) + std::fabs(v) < 0.85; break;                     // a diamond
      }
      std::uint8_t* p = row + x * 4;
      // Darkens toward the bottom right: u = v = -1 keeps full colour, u = v = 0 gives 0.825, and
      // u = v = 1 gives 0.65.
      const double shade = 1.0 - 0.35 * (u + v + 2.0) / 4.0;
      for (int c = 0; c < 3; ++c) p[c] = inside ? std::uint8_t(kColours[kind][c] * shade) : 0;
      p[3] = inside ? 255 : 0;
    }
  }
  // The surface is freed whether or not the texture was made, and a null texture is returned as it
  // is.
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

}  // namespace inventory
