// pixel_target: what the examples' headless targets share. A target of width x height pixels
// whose last presented frame can be read back, top row first, or saved as a PNG; the software
// target (HeadlessTarget) and the OpenGL one (GlTarget) both are one, so tests and programs read
// either alike.
#pragma once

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

class PixelTarget {
 public:
  virtual ~PixelTarget() = default;

  [[nodiscard]] virtual int width() const noexcept = 0;
  [[nodiscard]] virtual int height() const noexcept = 0;
  // The pixel at (x, y) of what was last presented; all zero outside the target.
  [[nodiscard]] virtual Pixel pixel(int x, int y) const noexcept = 0;
  // What was last presented, RGBA rows without padding, top row first; empty when memory ran out.
  [[nodiscard]] virtual std::vector<std::uint8_t> pixels() const noexcept = 0;
  // Writes what was last presented as a PNG, with an arrow pointer drawn in at `pointer` when
  // given (in the file only). False when the file cannot be written.
  bool savePng(const char* path, std::optional<tarn_ui::Vec2> pointer) const noexcept;

 protected:
  PixelTarget() noexcept = default;
  PixelTarget(const PixelTarget&) = default;
  PixelTarget& operator=(const PixelTarget&) = default;
};

}  // namespace tarn_examples
