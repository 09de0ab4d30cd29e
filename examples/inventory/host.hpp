// host: the inventory screen run headless on SDL's software renderer (no display needed), laid
// out at kDesign's size and scaled to fit a target of any size (letterboxed when the shapes
// differ), with its icons in a texture atlas drawn here at start.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <span>

#include <screen_host.hpp>

#include "inventory.hpp"

namespace inventory {

// The build passes the font it found; elsewhere Debian's place for DejaVu Sans is tried.
#ifdef TARN_UI_INVENTORY_FONT
inline constexpr const char* kDefaultFont = TARN_UI_INVENTORY_FONT;
#else
inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

// The icon atlas: kKinds cells of kIconSize pixels in a row, a shape and a colour for each kind.
inline constexpr int kIconSize = 64;
SDL_Texture* createIconAtlas(SDL_Renderer* renderer) noexcept;

// The screen run headless (tarn_examples::ScreenHost) on SDL's renderer, with the icon atlas.
class InventoryHost : public tarn_examples::ScreenHost<InventoryScreen> {
 public:
  bool init(int width, int height, const char* font_path, std::FILE* log) noexcept {
    return ScreenHost::init(
        "inventory", width, height, kDesign, font_path, log, tarn_examples::RendererKind::sdl,
        [](ScreenHost& host) { return host.adoptTexture(kAtlas, createIconAtlas(host.sdlRenderer())); });
  }
};

}  // namespace inventory
