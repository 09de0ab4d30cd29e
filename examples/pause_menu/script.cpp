#include "script.hpp"

namespace pause_menu {

void ScriptedSession::init(const PauseMenu& menu) noexcept {
  *this = ScriptedSession{};
  tarn_examples::ScriptPlayer& s = script_;
  const Rect track = rectOf(menu, menu.track);
  const Vec2 handle = centre(rectOf(menu, menu.handle));
  const Rect list = rectOf(menu, menu.saves);
  const Vec2 list_middle = centre(list);
  // The third row the list shows once it has come to rest.
  const Vec2 third_row{list_middle.x, list.top + 2.5 * kRowPitch};

  s.wait(2, "01-idle");
  s.moveTo(menu.resume, 12);
  s.wait(3, "02-hover-resume");
  s.press();
  s.wait(3, "03-press-resume");
  s.release();
  s.wait(3, "04-resume-clicked");
  // The handle pressed at its centre (the value stays where it is) and dragged to a quarter.
  s.moveTo(handle, 10);
  s.press();
  s.moveTo(Vec2{track.left + 0.25 * track.width(), handle.y}, 16, "05-volume-drag");
  s.release();
  s.wait(3, "06-volume-set");
  // A flick: 144 pixels up in four frames, released at once, so the list coasts for 0.6 s and
  // comes to rest with a row at its top. The list's middle and steps of 36 are whole multiples of
  // 3: whole device pixels at 2/3 and 4/3 of the design size, so the flick is the same there.
  s.moveTo(list_middle, 10);
  s.press();
  s.moveBy(Vec2{0, -144}, 4);
  s.release();
  s.wait(6, "07-saves-coasting");
  s.wait(40, "08-saves-at-rest");
  s.moveTo(third_row, 8);
  s.click(2);
  s.wait(3, "09-slot-clicked");
  s.moveTo(menu.quit, 12);
  s.click(2);
  s.wait(3, "10-quit-clicked");
}

void ScriptedSession::initGamepad() noexcept {
  *this = ScriptedSession{};
  uses_pointer_ = false;
  tarn_examples::ScriptPlayer& s = script_;
  s.wait(2, "g01-no-focus");
  // With nothing focused, the first move focuses the first element in tab order.
  s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.wait(3, "g02-focus-resume");
  s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.wait(3, "g03-focus-options");
  s.pad(SDL_CONTROLLER_BUTTON_A, true);
  s.wait(3, "g04-press-options");
  s.pad(SDL_CONTROLLER_BUTTON_A, false);
  s.wait(3, "g05-options-clicked");
  s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.wait(3, "g06-focus-volume");
  // Held right for a second: a step at once, then repeats after the delay.
  s.stick(Vec2{1.0, 0.0});
  s.wait(60);
  s.stick(Vec2{0.0, 0.0});
  s.wait(3, "g07-volume-up");
  s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.wait(3, "g08-focus-first-slot");
  // Held down for a second and a half: focus runs down the rows and the list follows it.
  s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 90);
  s.wait(3, "g09-saves-following");
  s.wait(45, "g10-saves-at-rest");
  s.tap(SDL_CONTROLLER_BUTTON_A);
  s.wait(3, "g11-slot-confirmed");
}

bool ScriptedSession::step(MenuHost& host, const char** key_frame) noexcept {
  tarn_examples::ScriptFrame frame;
  const bool more = script_.next(host.screen().screen, &frame);
  if (key_frame != nullptr) *key_frame = frame.key_frame;
  if (!more) return false;
  if (uses_pointer_) device_pointer_ = script_.devicePointer(host.screen().screen);
  host.frame(frame.events(), kFrameSeconds, !key_frames_only_ || frame.key_frame != nullptr);
  return true;
}

}  // namespace pause_menu
