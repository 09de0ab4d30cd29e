// headless_target: the examples' window-less render target. An RGBA surface drawn by SDL's
// software renderer, which needs no display, no SDL_Init and no environment variable; what was
// last presented can be read back pixel by pixel or saved as a PNG.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <tarn_ui.hpp>

namespace tarn_examples {

struct Pixel {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  friend constexpr bool operator==(const Pixel&, const Pixel&) noexcept = default;
};

class HeadlessTarget {
 public:
  HeadlessTarget() noexcept = default;
  HeadlessTarget(const HeadlessTarget&) = delete;
  HeadlessTarget& operator=(const HeadlessTarget&) = delete;
  ~HeadlessTarget() { shutdown(); }

  // A width x height target. False on failure (SDL_GetError says why).
  bool init(int width, int height) noexcept;
  void shutdown() noexcept;

  [[nodiscard]] SDL_Renderer* renderer() const noexcept { return renderer_; }
  [[nodiscard]] int width() const noexcept { return surface_ == nullptr ? 0 : surface_->w; }
  [[nodiscard]] int height() const noexcept { return surface_ == nullptr ? 0 : surface_->h; }

  // The pixel at (x, y) of what was last presented; all zero outside the target.
  [[nodiscard]] Pixel pixel(int x, int y) const noexcept;
  // What was last presented, RGBA rows without padding; empty when memory ran out.
  [[nodiscard]] std::vector<std::uint8_t> pixels() const noexcept;
  // Writes what was last presented as a PNG, with an arrow pointer drawn in at `pointer` when
  // given (in the file only). False when the file cannot be written.
  bool savePng(const char* path, std::optional<tarn_ui::Vec2> pointer) const noexcept;

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace tarn_examples
