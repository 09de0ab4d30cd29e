/*
 * Turns SDL events into tarn_ui InputEvents, sets the IME candidate rectangle and wraps SDL's
 * clipboard. SdlInput keeps density factors and output sizes, which init, initWithDensity and
 * updateDensity fill in. translate uses them to turn window coordinates into output pixels, and
 * setTextInputRect uses them to turn output pixels back into window units. translate also
 * remembers the last pointer position for events that carry none, and it opens and closes game
 * controllers, recording their instance ids in opened_controllers. SdlClipboard owns the last
 * SDL-allocated clipboard string, so the view that text() returns stays valid until the next
 * text(), release or move assignment.
 */
#include "tarn_ui_sdl2_input.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace tarn_ui::sdl2 {

namespace {

// translate multiplies by the density and setTextInputRect divides by it, so only finite positive
// values pass; anything else becomes 1, which means no scaling.
double sanitizeDensity(double d) noexcept { return (std::isfinite(d) && d > 0.0) ? d : 1.0; }

// A bad size becomes 0, so touch positions collapse to 0 rather than carrying NaN or a negative
// scale.
double sanitizeSize(double s) noexcept { return (std::isfinite(s) && s > 0.0) ? s : 0.0; }

InputEvent pointerEvent(InputEventType type, Vec2 position, std::uint32_t button) noexcept {
  InputEvent e{};
  e.event_type = type;
  e.position = position;
  e.button = button;
  return e;
}

// Unlike pointerEvent, no button is set, so button stays at its zero default.
InputEvent eventAt(InputEventType type, Vec2 position) noexcept {
  InputEvent e{};
  e.event_type = type;
  e.position = position;
  return e;
}

// The named keys in tarn_ui's codes; every other key keeps SDL's keycode. Tab, Enter, Escape,
// Space, Backspace and Delete already carry their characters in both codings.
std::uint32_t keyCode(SDL_Keycode sym) noexcept {
  const auto named = [](Key k) { return static_cast<std::uint32_t>(k); };
  switch (sym) {
    case SDLK_LEFT: return named(Key::left);
    case SDLK_RIGHT: return named(Key::right);
    case SDLK_UP: return named(Key::up);
    case SDLK_DOWN: return named(Key::down);
    case SDLK_HOME: return named(Key::home);
    case SDLK_END: return named(Key::end);
    case SDLK_PAGEUP: return named(Key::page_up);
    case SDLK_PAGEDOWN: return named(Key::page_down);
    // SDL gives keypad Enter a keycode of its own; mapping it to Key::enter makes it read the same
    // as the main Enter key.
    case SDLK_KP_ENTER: return named(Key::enter);
    default: return static_cast<std::uint32_t>(sym);
  }
}

// SDL's KMOD_SHIFT, KMOD_CTRL, KMOD_ALT and KMOD_GUI each combine the left and right masks, so
// either side's key sets the bit.
std::uint8_t modifierBits(Uint16 mod) noexcept {
  std::uint8_t bits = 0;
  const auto add = [&](int sdl_mask, KeyModifier m) {
    if ((mod & sdl_mask) != 0) bits = static_cast<std::uint8_t>(bits | static_cast<std::uint8_t>(m));
  };
  add(KMOD_SHIFT, KeyModifier::shift);
  add(KMOD_CTRL, KeyModifier::ctrl);
  add(KMOD_ALT, KeyModifier::alt);
  add(KMOD_GUI, KeyModifier::super);
  return bits;
}

// Buttons not listed, such as the stick clicks, give nullopt, and translate then reports no event.
std::optional<GamepadButton> padButton(Uint8 button) noexcept {
  switch (static_cast<SDL_GameControllerButton>(button)) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::confirm;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::back;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::face_left;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::face_top;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::dpad_right;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::shoulder_left;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::shoulder_right;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::start;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::select;
    default: return std::nullopt;
  }
}

std::optional<GamepadAxis> padAxis(Uint8 axis) noexcept {
  switch (static_cast<SDL_GameControllerAxis>(axis)) {
    case SDL_CONTROLLER_AXIS_LEFTX: return GamepadAxis::left_x;
    case SDL_CONTROLLER_AXIS_LEFTY: return GamepadAxis::left_y;
    case SDL_CONTROLLER_AXIS_RIGHTX: return GamepadAxis::right_x;
    case SDL_CONTROLLER_AXIS_RIGHTY: return GamepadAxis::right_y;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return GamepadAxis::trigger_left;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return GamepadAxis::trigger_right;
    default: return std::nullopt;
  }
}

// SDL's axes run -32768..32767: the negative end is one step longer, so it is clamped to -1.
double axisValue(Sint16 value) noexcept { return std::max(-1.0, double(value) / 32767.0); }

// The instance id's bits are kept as they are, so an id of -1 becomes 0xFFFFFFFF.
std::uint32_t controllerKey(SDL_JoystickID id) noexcept { return static_cast<std::uint32_t>(id); }

// The byte offset of code point `count` in `utf8` (its length when there are fewer); a negative
// count is 0.
std::uint32_t codePointOffset(std::string_view utf8, Sint32 count) noexcept {
  // Example: for "aé" (bytes 61 C3 A9) and count 2, the first pass moves i to 1 and stops at C3,
  // which is a lead byte. The second pass moves i to 2 and then skips the continuation byte A9, so
  // the result is 3. A count of 0 or less never enters the loop and gives 0.
  std::size_t i = 0;
  for (Sint32 seen = 0; seen < count && i < utf8.size(); ++seen) {
    // This steps over the lead byte; the loop below then skips continuation bytes, which have the
    // form 10xxxxxx.
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0u) == 0x80u) ++i;
  }
  return static_cast<std::uint32_t>(i);
}

// The bytes of a fixed SDL text array up to its NUL (or its end, should SDL leave none).
template <std::size_t N>
std::string_view sdlText(const char (&text)[N]) noexcept {
  // The scan is bounded by N, so an array with no NUL yields all N bytes.
  std::size_t n = 0;
  while (n < N && text[n] != '\0') ++n;
  return std::string_view{text, n};
}

}  // namespace

// The defaults start every member before updateDensity reads the window and renderer sizes.
SdlInput SdlInput::init(SDL_Window* window, SDL_Renderer* renderer) noexcept {
  SdlInput input{};
  input.updateDensity(window, renderer);
  return input;
}

SdlInput SdlInput::initWithDensity(double density_x, double density_y, double output_width,
                                   double output_height) noexcept {
  SdlInput input{};
  input.density_x = sanitizeDensity(density_x);
  input.density_y = sanitizeDensity(density_y);
  input.output_width = sanitizeSize(output_width);
  input.output_height = sanitizeSize(output_height);
  return input;
}

// Example: a 800 x 600 window with a 1600 x 1200 output gives density 2 on each axis. With no
// renderer, or when the query fails, the output size is taken to be the window size, which gives
// density 1. With no window, the density is 1 but the output size still comes from the renderer.
void SdlInput::updateDensity(SDL_Window* window, SDL_Renderer* renderer) noexcept {
  int window_w = 0;
  int window_h = 0;
  int output_w = 0;
  int output_h = 0;
  if (window != nullptr) SDL_GetWindowSize(window, &window_w, &window_h);
  if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &output_w, &output_h) != 0) {
    output_w = window_w;
    output_h = window_h;
  }
  density_x = window_w > 0 ? sanitizeDensity(double(output_w) / double(window_w)) : 1.0;
  density_y = window_h > 0 ? sanitizeDensity(double(output_h) / double(window_h)) : 1.0;
  output_width = sanitizeSize(double(output_w));
  output_height = sanitizeSize(double(output_h));
}

// Each path that returns false does so before writing to *out, so the caller's event stays
// untouched for null output, unmapped controls, a full controller table or an unhandled event
// type.
bool SdlInput::translate(const SDL_Event& event, InputEvent* out) noexcept {
  if (out == nullptr) return false;
  // SDL reports mouse positions in window units; scaling them here puts them in the same output
  // pixels the renderer draws in.
  const auto scaled = [&](double x, double y) { return Vec2{x * density_x, y * density_y}; };
  switch (event.type) {
    case SDL_MOUSEMOTION:
      // The position is stored so that keys, text, gamepad events and older-SDL wheel events can
      // report where the pointer last was.
      last_position = scaled(event.motion.x, event.motion.y);
      *out = pointerEvent(InputEventType::mouse_move, last_position, 0);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      last_position = scaled(event.button.x, event.button.y);
      const InputEventType type =
          event.type == SDL_MOUSEBUTTONDOWN ? InputEventType::mouse_down : InputEventType::mouse_up;
      *out = pointerEvent(type, last_position, event.button.button);
      return true;
    }
    case SDL_MOUSEWHEEL: {
#if SDL_VERSION_ATLEAST(2, 26, 0)
      const Vec2 at = scaled(event.wheel.mouseX, event.wheel.mouseY);
#else
      const Vec2 at = last_position;
#endif
#if SDL_VERSION_ATLEAST(2, 0, 18)
      // preciseY carries fractional scrolling from precise devices, which the integer y would
      // round away.
      double amount = event.wheel.preciseY;
#else
      double amount = event.wheel.y;
#endif
      // When the device reports inverted scrolling, the sign is undone so that delta keeps one
      // direction across devices.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
      *out = pointerEvent(InputEventType::scroll, at, 0);
      out->delta = amount;
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      *out = eventAt(event.type == SDL_KEYDOWN ? InputEventType::key_down : InputEventType::key_up, last_position);
      out->key = keyCode(event.key.keysym.sym);
      out->modifiers = modifierBits(event.key.keysym.mod);
      return true;
    }
    case SDL_TEXTINPUT: {
      *out = eventAt(InputEventType::text, last_position);
      out->setText(sdlText(event.text.text));
      return true;
    }
    case SDL_TEXTEDITING: {
      const std::string_view text = sdlText(event.edit.text);
      *out = eventAt(InputEventType::composition, last_position);
      out->setText(text);
      // Offsets are counted in the text as the event now holds it, not in SDL's array.
      const std::string_view kept = out->textView();
      const std::uint32_t caret = codePointOffset(kept, event.edit.start);
      const std::uint32_t end = codePointOffset(kept, event.edit.start + std::max<Sint32>(event.edit.length, 0));
      // button holds the caret's byte offset and key holds the selection's byte length. Example:
      // for "aé" with start 1 and length 1, caret is 1 and end is 3, so key is 2. A negative
      // length counts as 0.
      out->button = caret;
      out->key = end - caret;
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const bool down = event.type == SDL_FINGERDOWN;
      const bool up = event.type == SDL_FINGERUP;
      const InputEventType type = down ? InputEventType::touch
                                  : up ? InputEventType::touch_up
                                       : InputEventType::touch_move;
      const InputEventType phase = down ? InputEventType::mouse_down
                                   : up ? InputEventType::mouse_up
                                        : InputEventType::mouse_move;
      // SDL gives finger positions as fractions of the window, 0..1; multiplying by the output
      // size gives output pixels directly, with no density step.
      const Vec2 at{double(event.tfinger.x) * output_width, double(event.tfinger.y) * output_height};
      *out = pointerEvent(type, at, static_cast<std::uint32_t>(phase));
      // Only the low 32 bits of the 64-bit finger id fit in key, so ids that differ only above
      // those bits share a key.
      out->key = static_cast<std::uint32_t>(static_cast<std::uint64_t>(event.tfinger.fingerId) & 0xffffffffu);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const std::optional<GamepadButton> button = padButton(event.cbutton.button);
      if (!button) return false;
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      *out = eventAt(down ? InputEventType::gamepad_button_down : InputEventType::gamepad_button_up, last_position);
      out->button = static_cast<std::uint32_t>(*button);
      out->key = controllerKey(event.cbutton.which);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const std::optional<GamepadAxis> axis = padAxis(event.caxis.axis);
      if (!axis) return false;
      *out = eventAt(InputEventType::gamepad_axis, last_position);
      out->button = static_cast<std::uint32_t>(*axis);
      out->key = controllerKey(event.caxis.which);
      out->delta = axisValue(event.caxis.value);
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is a device index here; the other controller events carry the instance id.
      const auto slot = std::find(opened_controllers.begin(), opened_controllers.end(), SDL_JoystickID{-1});
      if (slot == opened_controllers.end()) return false;
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (controller == nullptr) return false;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      // When SDL hands back a controller that is already recorded, the extra reference is dropped
      // and the existing slot is kept.
      if (std::find(opened_controllers.begin(), opened_controllers.end(), id) != opened_controllers.end()) {
        SDL_GameControllerClose(controller);  // already ours: SDL counted a second reference
      } else {
        *slot = id;
      }
      *out = eventAt(InputEventType::gamepad_connected, last_position);
      out->key = controllerKey(id);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // For removal, which is the instance id, the same value that DEVICEADDED stored.
      const SDL_JoystickID id = event.cdevice.which;
      const auto slot = std::find(opened_controllers.begin(), opened_controllers.end(), id);
      // Only controllers this input opened are closed and their slots freed; a disconnect is still
      // reported for any other id.
      if (id != -1 && slot != opened_controllers.end()) {
        if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(id)) SDL_GameControllerClose(controller);
        *slot = -1;
      }
      *out = eventAt(InputEventType::gamepad_disconnected, last_position);
      out->key = controllerKey(id);
      return true;
    }
    default: return false;
  }
}

void SdlInput::setTextInputRect(Rect caret) const noexcept {
  // The caret arrives in output pixels; dividing by the density gives the window units that
  // SDL_SetTextInputRect takes.
  const double left = caret.left / density_x;
  const double top = caret.top / density_y;
  const double width = caret.width() / density_x;
  const double height = caret.height() / density_y;
  constexpr double kLimit = 1e9;  // keeps the conversion to int defined
  // One unusable value skips the call entirely, leaving SDL's previous rectangle in place.
  for (const double v : {left, top, width, height}) {
    if (!std::isfinite(v) || std::fabs(v) > kLimit) return;
  }
  // Width and height are raised to at least one unit, so a zero-width caret still gives SDL a
  // non-empty rectangle.
  SDL_Rect rect{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                static_cast<int>(std::lround(std::max(width, 1.0))),
                static_cast<int>(std::lround(std::max(height, 1.0)))};
  SDL_SetTextInputRect(&rect);
}

// The string this object holds is freed first, then ownership moves over and other is left empty,
// so no string is freed twice.
SdlClipboard& SdlClipboard::operator=(SdlClipboard&& other) noexcept {
  if (this != &other) {
    release();
    held_ = other.held_;
    other.held_ = nullptr;
  }
  return *this;
}

void SdlClipboard::release() noexcept {
  if (held_ != nullptr) SDL_free(held_);
  held_ = nullptr;
}

// Each call frees the previous string, so an earlier view from text() is dangling once this runs
// again.
std::string_view SdlClipboard::text() noexcept {
  release();
  held_ = SDL_GetClipboardText();  // an empty string (not null) when there is none, null on failure
  return held_ == nullptr ? std::string_view{} : std::string_view{held_};
}

bool SdlClipboard::setText(std::string_view utf8) noexcept {
  // SDL takes a NUL-terminated string and a string_view need not end in one, so the text is copied
  // with a terminator. Empty input gives a one-byte empty string.
  auto* copy = static_cast<char*>(SDL_malloc(utf8.size() + 1));
  if (copy == nullptr) return false;
  std::copy(utf8.begin(), utf8.end(), copy);
  copy[utf8.size()] = '\0';
  const bool ok = SDL_SetClipboardText(copy) == 0;
  // The temporary copy is freed whether or not SDL accepted the text.
  SDL_free(copy);
  return ok;
}

}  // namespace tarn_ui::sdl2
