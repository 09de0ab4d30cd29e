#include "script.hpp"

#include <cmath>

namespace pause_menu {

namespace {

SDL_Event motionEvent(Vec2 at, bool button_down) noexcept {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<Sint32>(std::lround(at.x));
  e.motion.y = static_cast<Sint32>(std::lround(at.y));
  e.motion.state = button_down ? SDL_BUTTON_LMASK : 0u;
  return e;
}

SDL_Event buttonEvent(Vec2 at, bool down) noexcept {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<Sint32>(std::lround(at.x));
  e.button.y = static_cast<Sint32>(std::lround(at.y));
  return e;
}

SDL_Event padEvent(SDL_GameControllerButton button, bool down) noexcept {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = static_cast<Uint8>(button);
  e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event axisEvent(SDL_GameControllerAxis axis, double value) noexcept {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = static_cast<Sint16>(std::lround(value * 32767.0));
  return e;
}

}  // namespace

Vec2 centre(Rect r) noexcept { return Vec2{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; }

Rect rectOf(const PauseMenu& menu, ElementId element) noexcept {
  const UiElement* e = menu.screen.canvas().findElement(element);
  return e == nullptr ? Rect{} : e->computed_rect;
}

void ScriptedSession::add(ScriptStep step) noexcept {
  if (count_ < steps_.size()) steps_[count_++] = step;
}

void ScriptedSession::init(const PauseMenu& menu) noexcept {
  *this = ScriptedSession{};
  const Rect track = rectOf(menu, menu.track);
  const Vec2 handle = centre(rectOf(menu, menu.handle));
  const Rect list = rectOf(menu, menu.saves);
  const Vec2 list_middle = centre(list);
  // The third row the list shows once it has come to rest.
  const Vec2 third_row{list_middle.x, list.top + 2.5 * kRowPitch};

  using enum ScriptOp;
  add({wait, {}, 2, "01-idle"});
  add({move, centre(rectOf(menu, menu.resume)), 12});
  add({wait, {}, 3, "02-hover-resume"});
  add({press});
  add({wait, {}, 3, "03-press-resume"});
  add({release});
  add({wait, {}, 3, "04-resume-clicked"});
  // The handle pressed at its centre (the value stays where it is) and dragged to a quarter.
  add({move, handle, 10});
  add({press});
  add({move, Vec2{track.left + 0.25 * track.width(), handle.y}, 16, "05-volume-drag"});
  add({release});
  add({wait, {}, 3, "06-volume-set"});
  // A flick: 144 pixels up in four frames, released at once, so the list coasts for 0.6 s and
  // comes to rest with a row at its top. The list's middle and steps of 36 are whole multiples of
  // 3: whole device pixels at 2/3 and 4/3 of the design size, so the flick is the same there.
  add({move, list_middle, 10});
  add({press});
  add({move, Vec2{0, -144}, 4, nullptr, true});
  add({release});
  add({wait, {}, 6, "07-saves-coasting"});
  add({wait, {}, 40, "08-saves-at-rest"});
  add({move, third_row, 8});
  add({press});
  add({wait, {}, 2});
  add({release});
  add({wait, {}, 3, "09-slot-clicked"});
  add({move, centre(rectOf(menu, menu.quit)), 12});
  add({press});
  add({wait, {}, 2});
  add({release});
  add({wait, {}, 3, "10-quit-clicked"});
}

void ScriptedSession::initGamepad() noexcept {
  *this = ScriptedSession{};
  uses_pointer_ = false;
  using enum ScriptOp;
  const auto tap = [this](SDL_GameControllerButton button, int hold_frames) {
    add({pad, {}, 1, nullptr, false, button});
    add({wait, {}, hold_frames});
    add({pad, {}, 0, nullptr, false, button});
  };
  add({wait, {}, 2, "g01-no-focus"});
  // With nothing focused, the first move focuses the first element in tab order.
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2);
  add({wait, {}, 3, "g02-focus-resume"});
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2);
  add({wait, {}, 3, "g03-focus-options"});
  add({pad, {}, 1, nullptr, false, SDL_CONTROLLER_BUTTON_A});
  add({wait, {}, 3, "g04-press-options"});
  add({pad, {}, 0, nullptr, false, SDL_CONTROLLER_BUTTON_A});
  add({wait, {}, 3, "g05-options-clicked"});
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2);
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2);
  add({wait, {}, 3, "g06-focus-volume"});
  // Held right for a second: a step at once, then repeats after the delay.
  add({stick, Vec2{1.0, 0.0}});
  add({wait, {}, 60});
  add({stick, Vec2{0.0, 0.0}});
  add({wait, {}, 3, "g07-volume-up"});
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2);
  add({wait, {}, 3, "g08-focus-first-slot"});
  // Held down for a second and a half: focus runs down the rows and the list follows it.
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 90);
  add({wait, {}, 3, "g09-saves-following"});
  add({wait, {}, 45, "g10-saves-at-rest"});
  tap(SDL_CONTROLLER_BUTTON_A, 2);
  add({wait, {}, 3, "g11-slot-confirmed"});
}

bool ScriptedSession::step(MenuHost& host, const char** key_frame) noexcept {
  if (key_frame != nullptr) *key_frame = nullptr;
  if (cursor_ >= count_) return false;
  std::array<SDL_Event, 4> events{};
  std::size_t event_count = 0;
  const char* name = nullptr;
  while (cursor_ < count_) {
    const ScriptStep& s = steps_[cursor_];
    if (s.op == ScriptOp::press || s.op == ScriptOp::release) {
      button_down_ = s.op == ScriptOp::press;
      if (event_count < events.size()) events[event_count++] = buttonEvent(device_pointer_, button_down_);
      ++cursor_;
      continue;
    }
    if (s.op == ScriptOp::pad || s.op == ScriptOp::stick) {
      if (event_count + 1 < events.size()) {
        if (s.op == ScriptOp::pad) {
          events[event_count++] = padEvent(s.pad, s.frames != 0);
        } else {
          events[event_count++] = axisEvent(SDL_CONTROLLER_AXIS_LEFTX, s.target.x);
          events[event_count++] = axisEvent(SDL_CONTROLLER_AXIS_LEFTY, s.target.y);
        }
      }
      ++cursor_;
      continue;
    }
    if (step_frame_ == 0) {
      move_from_ = pointer_;
      move_to_ = s.relative ? pointer_ + s.target : s.target;
    }
    ++step_frame_;
    const int frames = s.frames > 0 ? s.frames : 1;
    if (s.op == ScriptOp::move) {
      pointer_ = Vec2::lerp(move_from_, move_to_, double(step_frame_) / double(frames));
      device_pointer_ = host.menu().screen.deviceMapping().mapPoint(pointer_).point;
      if (event_count < events.size()) events[event_count++] = motionEvent(device_pointer_, button_down_);
    }
    if (step_frame_ >= frames) {
      name = s.key_frame;
      step_frame_ = 0;
      ++cursor_;
    }
    break;
  }
  host.frame(std::span<const SDL_Event>{events.data(), event_count}, kFrameSeconds,
             !key_frames_only_ || name != nullptr);
  if (key_frame != nullptr) *key_frame = name;
  return true;
}

}  // namespace pause_menu
