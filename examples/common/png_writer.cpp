#include "png_writer.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace tarn_examples {

namespace {

// Everything setjmp can jump over lives here, so no object with a destructor is skipped.
bool writeRows(png_structp png, png_infop info, std::FILE* file, int width, int height, const std::uint8_t* pixels,
               int pitch) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows carry a fourth byte per pixel (alpha) that the RGB file leaves out.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<std::ptrdiff_t>(y) * pitch);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool writePng(const char* path, int width, int height, const std::uint8_t* pixels, int pitch) noexcept {
  if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  const bool ok = info != nullptr && writeRows(png, info, file, width, height, pixels, pitch);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

}  // namespace tarn_examples
