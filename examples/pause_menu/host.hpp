// host: the pause menu run headless, on SDL's software renderer drawing into an RGBA surface (no
// display, no SDL_Init, no environment variable needed), or on OpenGL through SDL's offscreen
// driver (tarn_examples::GlTarget).
//
//   MenuHost host; host.init(width, height, font_path, log[, RendererKind::gl])
//                                                              the menu, the renderer, the target
//   every frame: host.frame(sdl_events, dt)                    tarn_examples::FrameHost's five steps
//   host.target().pixel(x, y), .savePng(path, pointer)         what was last presented
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include <screen_host.hpp>
#include <tarn_ui.hpp>

#include "pause_menu.hpp"

namespace pause_menu {

// The build passes the font it found; elsewhere Debian's place for DejaVu Sans is tried.
#ifdef TARN_UI_PAUSE_MENU_FONT
inline constexpr const char* kDefaultFont = TARN_UI_PAUSE_MENU_FONT;
#else
inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

using tarn_examples::Pixel;
using tarn_examples::RendererKind;

// The menu run headless (tarn_examples::ScreenHost): laid out at kDesign's size, scaled to the target.
class MenuHost : public tarn_examples::ScreenHost<PauseMenu> {
 public:
  bool init(int width, int height, const char* font_path, std::FILE* log,
            RendererKind renderer = RendererKind::sdl) noexcept {
    return ScreenHost::init("pause_menu", width, height, kDesign, font_path, log, renderer);
  }
};

}  // namespace pause_menu
