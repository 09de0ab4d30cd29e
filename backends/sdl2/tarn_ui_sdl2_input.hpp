// tarn_ui_sdl2_input: SDL2 events to tarn_ui::InputEvent, positions in canvas pixels.
//
// SDL reports mouse positions in window coordinates, which on a high-density display are fewer
// than the renderer's output pixels; the canvas is laid out in output pixels. SdlInput keeps the
// ratio between the two (the pixel density) and applies it to every position it translates.
//
//   init:     SdlInput::init(window, renderer) measures the density; initWithDensity(sx, sy) for a
//             host without a window (a software renderer on a surface: density 1). For gamepads,
//             the host must have initialised SDL with SDL_INIT_GAMECONTROLLER.
//   use:      for every SDL_Event, translate(event, &out); when it returns true, hand `out` to
//             UiCanvas::handleInput (pointer events) or to your own key, wheel and pad handling.
//             Call updateDensity(window, renderer) when the window reports a size change.
//   shutdown: nothing to release. The record holds no SDL object and allocates nothing; game
//             controllers it opened stay open until they are removed or SDL_Quit closes them.
//
// Coding of the InputEvent fields: `button` is SDL's mouse button (SDL_BUTTON_LEFT is 1);
// `delta` is the vertical wheel amount (positive away from the user, whatever the platform's
// "natural" scrolling setting). Every event that is not a pointer event carries the latest
// pointer position.
//
// Keys: `key` is a tarn_ui::Key for the named keys (arrows, Home, End, Page Up/Down, Tab, Enter
// and keypad Enter, Escape, Space, Backspace, Delete) and SDL's keycode for every other key (the
// character for character keys, SDL's own codes with bit 30 set for the rest); `modifiers` holds
// KeyModifier bits for Shift, Ctrl, Alt and the GUI key. The system's key repeat arrives as
// further key_down events.
//
// Text: SDL_TEXTINPUT becomes a `text` event with the committed UTF-8, SDL_TEXTEDITING a
// `composition` event with the pre-edit string; SDL gives the composition's caret and selection in
// code points, translated into bytes of the string (clamped to it). Key events keep arriving beside
// them as before: a host that edits text reads characters from `text` events, not from key codes.
// SDL sends text only between startTextInput and stopTextInput (SDL starts it by default on
// desktop platforms: stop it at start-up and start it while a text field has the focus).
// SDL_TEXTEDITING_EXT (opted into by a hint) is not translated.
//
// Touch: a finger going down is `touch`, moving `touch_move`, lifting `touch_up`. `key` is the
// low 32 bits of the finger id and `button` repeats the phase, coded as the mouse event types
// (mouse_down, mouse_move, mouse_up). SDL also synthesises mouse events from touches by default,
// and those route like any mouse.
//
// Game controllers: a controller that connects (SDL_CONTROLLERDEVICEADDED, also sent at start-up
// for those already plugged in) is opened and reported as gamepad_connected; one that is removed
// is closed (only if this record opened it: a host's own handles are left alone) and reported as
// gamepad_disconnected. Up to kMaxControllers are opened; further ones are not reported. Button and axis events carry
// the controller's joystick instance id in `key`. Buttons: A is GamepadButton::confirm, B back, X face_left, Y
// face_top, the d-pad, the shoulders, Start and Back (select); other buttons are not translated. Axes: both sticks and
// triggers as GamepadAxis in `button`, the value in `delta` (-1..1 for sticks, positive right and down; 0..1 for
// triggers).
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <string_view>

#include <tarn_ui_canvas.hpp>
#include <tarn_ui_control_text_field.hpp>
#include <tarn_ui_screen.hpp>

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
  // Instance ids of the controllers this record opened, -1 in a free slot. A copy of the record
  // shares them: let one copy translate the events.
  static constexpr std::size_t kMaxControllers = 8;
  std::array<SDL_JoystickID, kMaxControllers> opened_controllers = freeSlots();

  // Measures the density from the window's size and the renderer's output size.
  static SdlInput init(SDL_Window* window, SDL_Renderer* renderer) noexcept;
  // A fixed density (non-positive or non-finite values count as 1) and output size.
  static SdlInput initWithDensity(double density_x, double density_y, double output_width,
                                  double output_height) noexcept;

  void updateDensity(SDL_Window* window, SDL_Renderer* renderer) noexcept;

  // Writes the output's size in pixels and its density into a screen's device scaling (the
  // screen's `device` field): call it after init and after every updateDensity, so a window
  // resize or a move to another monitor takes effect on the screen's next frame. The positions
  // translate() gives are output pixels, which the screen maps back to its reference units.
  void applyTo(ScreenDeviceScaling& device) const noexcept {
    device.scaling.device_size = Vec2{output_width, output_height};
    device.scaling.pixel_density = density_x;
  }

  // Fills `out` and returns true for mouse motion, buttons, wheel, keys, finger events and the
  // game-controller events above; returns false and leaves `out` untouched for every other event
  // (and for a controller that cannot be opened).
  bool translate(const SDL_Event& event, InputEvent* out) noexcept;

  // Text input for a focused text field: start shows the on-screen keyboard where there is one and
  // enables text and composition events; stop ends them.
  static void startTextInput() noexcept { SDL_StartTextInput(); }
  static void stopTextInput() noexcept { SDL_StopTextInput(); }
  [[nodiscard]] static bool textInputActive() noexcept { return SDL_IsTextInputActive() == SDL_TRUE; }
  // Tells the input method where the caret is (a rectangle in canvas pixels, converted to window
  // coordinates with the density), so its candidate window opens beside it. Non-finite edges are ignored.
  void setTextInputRect(Rect caret) const noexcept;

 private:
  static constexpr std::array<SDL_JoystickID, kMaxControllers> freeSlots() noexcept {
    std::array<SDL_JoystickID, kMaxControllers> slots{};
    slots.fill(-1);
    return slots;
  }
};

// The system clipboard as UTF-8. Copying allocates through SDL (a NUL-terminated copy of the
// text); reading keeps SDL's string until the next read or until the record is destroyed. Move-only.
class SdlClipboard {
 public:
  SdlClipboard() noexcept = default;
  SdlClipboard(const SdlClipboard&) = delete;
  SdlClipboard& operator=(const SdlClipboard&) = delete;
  SdlClipboard(SdlClipboard&& other) noexcept : held_(other.held_) { other.held_ = nullptr; }
  SdlClipboard& operator=(SdlClipboard&& other) noexcept;
  ~SdlClipboard() { release(); }

  // The clipboard's text, empty when it holds none (or SDL fails). Valid until the next text() or
  // the record's destruction.
  [[nodiscard]] std::string_view text() noexcept;
  // Replaces the clipboard's text; bytes after an embedded NUL are lost (SDL takes a C string).
  // False when SDL refuses or the copy cannot be allocated.
  bool setText(std::string_view utf8) noexcept;
  // The clipboard hooks of a TextField over this record, which must outlive the field's use of them.
  [[nodiscard]] TextClipboard hooks() noexcept {
    return TextClipboard{
        [](void* self) { return static_cast<SdlClipboard*>(self)->text(); },
        [](void* self, std::string_view utf8) { (void)static_cast<SdlClipboard*>(self)->setText(utf8); }, this};
  }

 private:
  void release() noexcept;
  char* held_ = nullptr;
};

}  // namespace tarn_ui::sdl2
