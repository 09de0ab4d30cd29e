// png_writer: saves 8-bit RGBA pixels as a PNG file with libpng.
#pragma once

#include <cstdint>

namespace tarn_examples {

// `pixels` holds `height` rows of `width` RGBA quadruples, rows `pitch` bytes apart. The alpha
// channel is dropped: screenshots are opaque. False when the file cannot be written.
bool writePng(const char* path, int width, int height, const std::uint8_t* pixels, int pitch) noexcept;

}  // namespace tarn_examples
