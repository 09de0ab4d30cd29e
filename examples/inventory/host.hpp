// host: the inventory screen run headless on SDL's software renderer (no display needed), laid
// out at kDesign's size and scaled to fit a target of any size (letterboxed when the shapes
// differ), with its icons in a texture atlas drawn here at start.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <span>

#include <frame_host.hpp>
#include <headless_target.hpp>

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

class InventoryHost {
 public:
  InventoryHost() noexcept = default;
  InventoryHost(const InventoryHost&) = delete;
  InventoryHost& operator=(const InventoryHost&) = delete;
  ~InventoryHost() { shutdown(); }

  // A width x height target, the renderer and the screen, whose hooks print to `log`. False on
  // failure, with the reason on stderr.
  bool init(int width, int height, const char* font_path, std::FILE* log) noexcept;
  void shutdown() noexcept;
  void frame(std::span<const SDL_Event> events, double dt, bool draw = true) noexcept {
    frames_.frame(screen_.screen, screen_.painter, events, dt, draw);
  }

  [[nodiscard]] InventoryScreen& screen() noexcept { return screen_; }
  [[nodiscard]] const InventoryScreen& screen() const noexcept { return screen_; }
  [[nodiscard]] const tarn_examples::HeadlessTarget& target() const noexcept { return target_; }
  [[nodiscard]] const tarn_examples::FrameHost& frames() const noexcept { return frames_; }

 private:
  tarn_examples::HeadlessTarget target_{};
  tarn_examples::FrameHost frames_{};
  SDL_Texture* atlas_ = nullptr;
  InventoryScreen screen_{};
};

}  // namespace inventory
