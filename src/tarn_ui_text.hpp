// tarn_ui_text: text measurement supplied by the host, and the text layout built on it.
//
// The library has no fonts. The host supplies a TextMeasurer (the SDL backend has one over
// SDL_ttf); layout asks it for the advance of runs of UTF-8 text and for the line height, in pixels
// at the requested size. A font is named by a FontId, the host's number; a text draw command
// carries it in its texture_id field.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn_ui {

// The host's font number; 0 is the host's default font.
using FontId = std::uint32_t;

// Both functions must not throw and must return a finite, non-negative value for any input,
// including empty or invalid UTF-8 (layout treats anything else as 0). They are called with the
// context given here.
struct TextMeasurer {
  // The horizontal advance of `text` set in `font` at `font_size` pixels.
  double (*advance)(void* context, FontId font, double font_size, std::string_view text) = nullptr;
  // The distance between two baselines of `font` at `font_size` pixels.
  double (*line_height)(void* context, FontId font, double font_size) = nullptr;
  void* context = nullptr;
};

}  // namespace tarn_ui
