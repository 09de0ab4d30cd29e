/*
 * Draws two 32 x 32 images in code. makePixels visits each pixel centre and lets a shading lambda
 * set a grey value and an alpha, both 1 by default, so anything left unset is opaque white; it
 * then packs the pair as RGBA bytes. roundedCoverage gives a rounded square's alpha from its
 * signed distance: the panel uses 12-pixel corners, and the badge uses 6 with rows above y = 11
 * set to 0.55 grey. makeTexture copies those bytes into an SDL surface and converts it to a
 * texture.
 */
#include "textures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace showcase {

namespace {

constexpr int kSize = kTextureSize;

// Coverage (0..1) of the pixel centred at (x, y) by a rounded square filling the image, by the
// signed distance to its outline: a one-pixel soft edge.
double roundedCoverage(double x, double y, double radius) noexcept {
  const double half = kSize / 2.0;
  // q is how far the point lies past an inner square whose corners are the arc centres. For radius
  // 12 at pixel (0.5, 0.5), qx = qy = 15.5 - 4 = 11.5 and distance = hypot(11.5, 11.5) - 12 ≈
  // 4.26, so coverage is 0; at the centre qx = qy = -4 and distance = -16, so coverage is 1.
  const double qx = std::fabs(x - half) - (half - radius);
  const double qy = std::fabs(y - half) - (half - radius);
  const double outside = std::hypot(std::fmax(qx, 0.0), std::fmax(qy, 0.0));
  const double inside = std::fmin(std::fmax(qx, qy), 0.0);
  const double distance = outside + inside - radius;
  return std::fmax(std::fmin(0.5 - distance, 1.0), 0.0);
}

template <class Shade>
TexturePixels makePixels(Shade shade) noexcept {
  TexturePixels pixels{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      std::uint8_t* p = pixels.data() + (y * kSize + x) * 4;
      double value = 1.0;
      double alpha = 1.0;
      shade(x + 0.5, y + 0.5, &value, &alpha);
      // The badge's 0.55 becomes lround(140.25) = 140.
      const auto v = static_cast<std::uint8_t>(std::lround(value * 255.0));
      p[0] = v;
      p[1] = v;
      p[2] = v;
      p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return pixels;
}

SDL_Texture* makeTexture(SDL_Renderer* renderer, const TexturePixels& pixels) noexcept {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return nullptr;
  for (int y = 0; y < kSize; ++y) {
    // Rows are copied one by one because the surface pitch may be wider than 32 * 4 bytes.
    std::copy_n(pixels.data() + y * kSize * 4, kSize * 4,
                static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  // The surface is freed either way, and a failed conversion returns null.
  SDL_FreeSurface(surface);
  return texture;
}

}  // namespace

TexturePixels panelPixels() noexcept {
  return makePixels([](double x, double y, double*, double* alpha) { *alpha = roundedCoverage(x, y, 12.0); });
}

TexturePixels badgePixels() noexcept {
  return makePixels([](double x, double y, double* value, double* alpha) {
    *alpha = roundedCoverage(x, y, 6.0);
    *value = y < 11.0 ? 0.55 : 1.0;
  });
}

SDL_Texture* createPanelTexture(SDL_Renderer* renderer) noexcept { return makeTexture(renderer, panelPixels()); }

SDL_Texture* createBadgeTexture(SDL_Renderer* renderer) noexcept { return makeTexture(renderer, badgePixels()); }

}  // namespace showcase
