#include "tarn_ui_sdl2_input.hpp"

#include <cmath>

namespace tarn_ui::sdl2 {

namespace {

double sanitizeDensity(double d) noexcept { return (std::isfinite(d) && d > 0.0) ? d : 1.0; }

double sanitizeSize(double s) noexcept { return (std::isfinite(s) && s > 0.0) ? s : 0.0; }

InputEvent pointerEvent(InputEventType type, Vec2 position, std::uint32_t button) noexcept {
  InputEvent e{};
  e.event_type = type;
  e.position = position;
  e.button = button;
  return e;
}

}  // namespace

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

bool SdlInput::translate(const SDL_Event& event, InputEvent* out) noexcept {
  if (out == nullptr) return false;
  const auto scaled = [&](double x, double y) { return Vec2{x * density_x, y * density_y}; };
  switch (event.type) {
    case SDL_MOUSEMOTION:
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
      double amount = event.wheel.preciseY;
#else
      double amount = event.wheel.y;
#endif
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
      *out = pointerEvent(InputEventType::scroll, at, 0);
      out->delta = amount;
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      InputEvent e{};
      e.event_type = event.type == SDL_KEYDOWN ? InputEventType::key_down : InputEventType::key_up;
      e.position = last_position;
      e.key = static_cast<std::uint32_t>(event.key.keysym.sym);
      *out = e;
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const InputEventType phase = event.type == SDL_FINGERDOWN ? InputEventType::mouse_down
                                   : event.type == SDL_FINGERUP ? InputEventType::mouse_up
                                                                : InputEventType::mouse_move;
      const Vec2 at{double(event.tfinger.x) * output_width, double(event.tfinger.y) * output_height};
      *out = pointerEvent(InputEventType::touch, at, static_cast<std::uint32_t>(phase));
      out->key = static_cast<std::uint32_t>(static_cast<std::uint64_t>(event.tfinger.fingerId) & 0xffffffffu);
      return true;
    }
    default: return false;
  }
}

}  // namespace tarn_ui::sdl2
