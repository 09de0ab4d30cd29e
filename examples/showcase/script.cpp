#include "script.hpp"

#include <cmath>

namespace showcase {

namespace {

Vec2 centre(Rect r) noexcept { return Vec2{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; }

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

SDL_Event keyEvent(SDL_Keycode key, Uint16 modifiers, bool down) noexcept {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = modifiers;
  return e;
}

}  // namespace

void ScriptedSession::add(ScriptStep step) noexcept {
  if (count_ < steps_.size()) steps_[count_++] = step;
}

void ScriptedSession::init(SettingsScreen& screen) noexcept {
  screen.ui().layout();
  count_ = 0;
  cursor_ = 0;
  step_frame_ = 0;
  pointer_ = Vec2{20, 20};
  move_from_ = pointer_;
  button_down_ = false;

  const SettingsElements& e = screen.elements();
  const Vec2 apply = centre(screen.rectOf(e.apply));
  const Vec2 reset = centre(screen.rectOf(e.reset));
  const Vec2 confirm_yes = centre(screen.rectOf(e.confirm_yes));
  const Vec2 subtitles = centre(screen.rectOf(e.subtitles));
  const Rect quality = screen.rectOf(e.quality);
  // The list opens under the button, an item every 28 units.
  const auto quality_item = [&](int i) {
    return Vec2{(quality.left + quality.right) / 2.0, quality.bottom + 14.0 + 28.0 * i};
  };
  const Vec2 locked = centre(screen.rectOf(e.locked));
  const Rect track = screen.rectOf(e.track);
  const Vec2 handle = centre(screen.rectOf(e.handle));
  const Rect list = screen.rectOf(e.list);
  const Vec2 list_grip{(list.left + list.right) / 2.0, list.bottom - 30.0};
  const Vec2 list_middle = centre(list);

  using enum ScriptOp;
  using enum ScriptAim;
  add({wait, {}, 2, "01-idle"});
  add({move, apply, 12, nullptr});
  add({wait, {}, 4, "02-hover-apply"});
  add({press, {}, 1, nullptr});
  add({wait, {}, 4, "03-press-apply"});
  add({release, {}, 1, nullptr});
  add({wait, {}, 7, "04-toast-fading-in"});
  add({wait, {}, 16, "05-toast-shown"});
  add({move, handle, 10, nullptr});
  add({press, {}, 1, nullptr});
  add({move, Vec2{track.left + 0.85 * track.width(), handle.y}, 16, "06-slider-drag"});
  add({release, {}, 1, nullptr});
  add({move, locked, 12, nullptr});
  add({wait, {}, 4, "07-hover-locked"});
  add({move, list_grip, 10, nullptr});
  add({press, {}, 1, nullptr});
  // 400 pixels: not a whole number of rows, so a row straddles the box's top edge.
  add({move, Vec2{list_grip.x, list_grip.y - 400.0}, 24, "08-list-drag"});
  // Held still for more than ScrollBox::kMomentumHoldLimit: the release does not coast.
  add({wait, {}, 8, nullptr});
  add({release, {}, 1, nullptr});
  add({wait, {}, 4, "09-list-settled"});
  add({wait, {}, 9, "10-toast-fading-out"});
  add({wait, {}, 30, nullptr});
  // A flick: 30 pixels a frame up to the release, which follows at once, so the list coasts
  // (0.6 s, slowing evenly) and comes to rest further down the content.
  add({move, list_middle, 10, nullptr});
  add({press, {}, 1, nullptr});
  add({move, Vec2{0, -120}, 4, nullptr, pointer});
  add({release, {}, 1, nullptr});
  add({wait, {}, 6, "11-list-coasting"});
  add({wait, {}, 40, "12-list-coasted"});
  // The thumb, wherever the flick left it: pressed at its centre and dragged up.
  add({move, {}, 10, nullptr, thumb});
  add({press, {}, 1, nullptr});
  add({move, Vec2{0, -50}, 12, "13-thumb-drag", pointer});
  add({release, {}, 1, nullptr});
  // A press on the track below the thumb moves the list one page down.
  add({move, Vec2{0, 70}, 6, nullptr, thumb});
  add({press, {}, 1, nullptr});
  add({release, {}, 1, nullptr});
  add({wait, {}, 4, "14-bar-paged"});
  // Off the bar and idle: a second later the bar fades out, in half a second.
  add({move, list_middle, 8, nullptr});
  add({wait, {}, 100, "15-bar-faded"});
  add({move, reset, 10, nullptr});
  add({press, {}, 1, nullptr});
  add({wait, {}, 2, nullptr});
  add({release, {}, 1, nullptr});
  // Reset asks first: the dialog's own Reset confirms.
  add({wait, {}, 4, nullptr});
  add({move, confirm_yes, 10, nullptr});
  add({press, {}, 1, nullptr});
  add({release, {}, 1, nullptr});
  add({wait, {}, 4, "16-after-reset"});
  // The keyboard. The click left the focus on Reset, not shown; Tab moves it to the next widget in
  // tab order (Locked is disabled: the slider) and shows it. The arrows step the slider, Down goes
  // on into the list and then scrolls it, Shift+Tab goes back to Apply and Enter clicks it.
  const auto keys = [&](SDL_Keycode key, int times, Uint16 modifiers = KMOD_NONE) {
    for (int i = 0; i < times; ++i) add({keypress, {}, 1, nullptr, canvas, key, modifiers});
  };
  keys(SDLK_TAB, 1);
  add({wait, {}, 4, "17-tab-to-slider"});
  keys(SDLK_RIGHT, 3);
  add({wait, {}, 4, "18-slider-keys"});
  keys(SDLK_DOWN, 1);
  add({wait, {}, 4, "19-focus-list"});
  keys(SDLK_DOWN, 2);
  add({wait, {}, 4, "20-list-keys"});
  keys(SDLK_TAB, 3, KMOD_LSHIFT);
  add({wait, {}, 4, "21-focus-apply"});
  keys(SDLK_RETURN, 1);
  add({wait, {}, 8, "22-enter-apply"});
  // Tab to Reset and Enter: the dialog opens over the dimmed screen, focus on Cancel; Escape
  // closes it unchanged and gives the focus back to Reset.
  keys(SDLK_TAB, 1);
  keys(SDLK_RETURN, 1);
  add({wait, {}, 4, "23-confirm-open"});
  keys(SDLK_ESCAPE, 1);
  add({wait, {}, 4, "24-confirm-escaped"});
  // The controls beside the title: the pointer checks Subtitles, opens Quality and chooses Low,
  // then rests on Reset until its tip shows; Enter opens Quality again (focus is back on its
  // button), Down and Enter choose Medium.
  add({move, subtitles, 10, nullptr});
  add({press, {}, 1, nullptr});
  add({release, {}, 1, nullptr});
  add({wait, {}, 4, "25-subtitles-checked"});
  add({move, centre(quality), 10, nullptr});
  add({press, {}, 1, nullptr});
  add({release, {}, 1, nullptr});
  add({wait, {}, 4, "26-quality-open"});
  add({move, quality_item(0), 8, nullptr});
  add({press, {}, 1, nullptr});
  add({release, {}, 1, nullptr});
  add({wait, {}, 4, "27-quality-chosen"});
  add({move, reset, 10, nullptr});
  add({wait, {}, 40, "28-reset-tip"});
  keys(SDLK_RETURN, 1);
  keys(SDLK_DOWN, 1);
  keys(SDLK_RETURN, 1);
  add({wait, {}, 4, "29-quality-keys"});
}

// Whole canvas pixels first, so that a scaled run replays the very positions of an unscaled one.
Vec2 ScriptedSession::devicePointer(const ShowcaseHost& host) const noexcept {
  const Vec2 whole{std::round(pointer_.x), std::round(pointer_.y)};
  return host.screen().ui().deviceMapping().mapPoint(whole).point;
}

bool ScriptedSession::step(ShowcaseHost& host, const char** key_frame) noexcept {
  if (key_frame != nullptr) *key_frame = nullptr;
  if (cursor_ >= count_) return false;
  std::array<SDL_Event, 4> events{};
  std::size_t event_count = 0;
  const char* name = nullptr;
  while (cursor_ < count_) {
    const ScriptStep& s = steps_[cursor_];
    if (s.op == ScriptOp::keypress) {
      for (const bool down : {true, false}) {
        if (event_count < events.size()) events[event_count++] = keyEvent(s.key, s.modifiers, down);
      }
      ++cursor_;
      break;  // a frame of its own, so that repeated keys are apart
    }
    if (s.op == ScriptOp::press || s.op == ScriptOp::release) {
      button_down_ = s.op == ScriptOp::press;
      if (event_count < events.size()) events[event_count++] = buttonEvent(devicePointer(host), button_down_);
      ++cursor_;
      continue;
    }
    if (step_frame_ == 0) {
      move_from_ = pointer_;
      move_to_ = s.target;
      if (s.aim == ScriptAim::pointer) move_to_ = pointer_ + s.target;
      if (s.aim == ScriptAim::thumb) move_to_ = centre(host.screen().rectOf(host.screen().elements().thumb)) + s.target;
    }
    ++step_frame_;
    const int frames = s.frames > 0 ? s.frames : 1;
    if (s.op == ScriptOp::move) {
      pointer_ = Vec2::lerp(move_from_, move_to_, double(step_frame_) / double(frames));
      if (event_count < events.size()) events[event_count++] = motionEvent(devicePointer(host), button_down_);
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

}  // namespace showcase
