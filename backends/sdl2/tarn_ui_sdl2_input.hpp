// tarn_ui_sdl2_input: SDL2 events to tarn_ui::InputEvent, positions in canvas pixels.
//
// SDL reports mouse positions in window coordinates, which on a high-density display are fewer
// than the renderer's output pixels; the canvas is laid out in output pixels. SdlInput keeps the
// ratio between the two (the pixel density) and applies it to every position it translates.
//
//   init:     SdlInput::init(window, renderer) measures the density; initWithDensity(sx, sy) for a
//             host without a window (a software renderer on a surface: density 1).
//   use:      for every SDL_Event, translate(event, &out); when it returns true, hand `out` to
//             UiCanvas::handleInput (pointer events) or to your own key and wheel handling.
//             Call updateDensity(window, renderer) when the window reports a size change.
//   shutdown: nothing to release. The record holds no SDL object and allocates nothing.
//
// Coding of the InputEvent fields: `button` is SDL's mouse button (SDL_BUTTON_LEFT is 1);
// `key` is the SDL_Keycode, and key events carry the latest pointer position; `delta` is the
// vertical wheel amount (positive away from the user, whatever the platform's "natural" scrolling
// setting). Finger events become `touch` events whose `button` is the phase, coded as the mouse
// event types (mouse_down, mouse_move, mouse_up) and whose `key` is the low 32 bits of the finger
// id; SDL also synthesises mouse events from touches by default, and those route like any mouse.
#pragma once

#include <SDL.h>

#include <tarn_ui_canvas.hpp>

namespace tarn_ui::sdl2 {

struct SdlInput {
  // Output pixels per window coordinate, per axis; positive and finite.
  double density_x = 1.0;
  double density_y = 1.0;
  // Output size in pixels, used to place finger events (SDL gives them as 0..1 fractions).
  double output_width = 0.0;
  double output_height = 0.0;
  // The latest translated pointer position, given to wheel events on SDL versions that do not
  // report where the wheel turned.
  Vec2 last_position{};

  // Measures the density from the window's size and the renderer's output size.
  static SdlInput init(SDL_Window* window, SDL_Renderer* renderer) noexcept;
  // A fixed density (non-positive or non-finite values count as 1) and output size.
  static SdlInput initWithDensity(double density_x, double density_y, double output_width,
                                  double output_height) noexcept;

  void updateDensity(SDL_Window* window, SDL_Renderer* renderer) noexcept;

  // Fills `out` and returns true for mouse motion, buttons, wheel, keys and finger events;
  // returns false and leaves `out` untouched for every other event.
  bool translate(const SDL_Event& event, InputEvent* out) noexcept;
};

}  // namespace tarn_ui::sdl2
