/*
 * An SDL software renderer draws into an in-memory RGBA32 surface, and pixels are read straight
 * from that surface. savePng, shared by every PixelTarget, writes the target's pixels to a PNG
 * with an arrow drawn into a copy at an optional pointer position.
 */
#include "headless_target.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "png_writer.hpp"

namespace tarn_examples {

namespace {

// The arrow savePng draws: 'X' outline, '.' fill, its tip at the pointer.
// clang-format off
constexpr std::array<const char*, 17> kArrow{
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      XX",
};
// clang-format on

}  // namespace

bool HeadlessTarget::init(int width, int height) noexcept {
  shutdown();
  // RGBA32 keeps the bytes R, G, B, A in memory on any byte order, which pixel and pixels rely on.
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface_ == nullptr) return false;
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  // When the renderer fails the surface stays, freed by shutdown or the next init.
  return renderer_ != nullptr;
}

void HeadlessTarget::shutdown() noexcept {
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
}

Pixel HeadlessTarget::pixel(int x, int y) const noexcept {
  if (surface_ == nullptr || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
  // Rows are stepped by pitch, which may exceed width * 4.
  const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> HeadlessTarget::pixels() const noexcept {
  std::vector<std::uint8_t> out;
  if (surface_ == nullptr) return out;
  const std::size_t row = std::size_t(surface_->w) * 4;
  try {
    out.resize(row * std::size_t(surface_->h));
  } catch (const std::bad_alloc&) {
    return out;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(surface_->pixels);
  for (std::size_t y = 0; y < std::size_t(surface_->h); ++y) {
    // Copying row by row drops any pitch padding, so out is packed at width * 4 bytes a row, as
    // savePng's stride expects.
    std::copy_n(bytes + y * std::size_t(surface_->pitch), row, out.data() + y * row);
  }
  return out;
}

bool PixelTarget::savePng(const char* path, std::optional<tarn_ui::Vec2> pointer) const noexcept {
  std::vector<std::uint8_t> copy = pixels();  // the arrow goes into the file only
  if (copy.empty()) return false;
  const int w = width();
  const int h = height();
  const int tip_x = pointer ? int(std::lround(pointer->x)) : 0;
  const int tip_y = pointer ? int(std::lround(pointer->y)) : 0;
  // Each arrow row is laid out rightward from the tip, one pixel lower per row; spaces and pixels
  // off the image are skipped, and alpha is left as it was.
  for (std::size_t row = 0; pointer && row < kArrow.size(); ++row) {
    for (std::size_t col = 0; kArrow[row][col] != '\0'; ++col) {
      const int x = tip_x + int(col);
      const int y = tip_y + int(row);
      if (kArrow[row][col] == ' ' || x < 0 || y < 0 || x >= w || y >= h) continue;
      const std::uint8_t v = kArrow[row][col] == 'X' ? 0 : 255;
      std::uint8_t* p = copy.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
      p[0] = v;
      p[1] = v;
      p[2] = v;
    }
  }
  return writePng(path, w, h, copy.data(), w * 4);
}

}  // namespace tarn_examples
