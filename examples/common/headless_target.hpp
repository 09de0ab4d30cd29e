// headless_target: the examples' window-less render target. An RGBA surface drawn by SDL's
// software renderer, which needs no display, no SDL_Init and no environment variable; what was
// last presented can be read back pixel by pixel or saved as a PNG (see PixelTarget).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "pixel_target.hpp"

namespace tarn_examples {

class HeadlessTarget final : public PixelTarget {
 public:
  HeadlessTarget() noexcept = default;
  HeadlessTarget(const HeadlessTarget&) = delete;
  HeadlessTarget& operator=(const HeadlessTarget&) = delete;
  ~HeadlessTarget() override { shutdown(); }

  // A width x height target. False on failure (SDL_GetError says why).
  bool init(int width, int height) noexcept;
  void shutdown() noexcept;

  [[nodiscard]] SDL_Renderer* renderer() const noexcept { return renderer_; }
  [[nodiscard]] int width() const noexcept override { return surface_ == nullptr ? 0 : surface_->w; }
  [[nodiscard]] int height() const noexcept override { return surface_ == nullptr ? 0 : surface_->h; }
  [[nodiscard]] Pixel pixel(int x, int y) const noexcept override;
  [[nodiscard]] std::vector<std::uint8_t> pixels() const noexcept override;

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace tarn_examples
