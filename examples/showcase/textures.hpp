// textures: the two small images the settings screen draws with, made in code so the showcase
// needs no asset files and every run gets the same pixels.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

namespace showcase {

// White images with an alpha shape; commands tint them through their colour. Null on failure.
// The caller destroys them (SDL_DestroyTexture) before the renderer.
// A 32 x 32 rounded box with 12-pixel corners: nine-slice it with borders of 12.
SDL_Texture* createPanelTexture(SDL_Renderer* renderer) noexcept;
// A 32 x 32 rounded square with a darker band along its top, so its rotation shows.
SDL_Texture* createBadgeTexture(SDL_Renderer* renderer) noexcept;

// The same images as RGBA bytes, rows top-down (for renderers other than SDL's).
inline constexpr int kTextureSize = 32;
using TexturePixels = std::array<std::uint8_t, std::size_t(kTextureSize) * kTextureSize * 4>;
TexturePixels panelPixels() noexcept;
TexturePixels badgePixels() noexcept;

}  // namespace showcase
