/*
 * Records a script as a fixed array of steps and replays it frame by frame as synthesized SDL
 * events. The builder methods only append through add(). Across calls, next() keeps its place with
 * cursor_, along with the pointer position, whether the left button is held, and, for a move or
 * wait in progress, its frame count and end points. Press, release, pad and stick steps add their
 * events and fall through to whatever step follows, so they share that step's frame. Key, text and
 * composition steps end their frame at once. A move or wait spends one frame per call until its
 * count is reached.
 */
#include "script_player.hpp"

#include <cmath>

namespace tarn_examples {

using tarn_ui::Rect;
using tarn_ui::Vec2;

namespace {

// The button mask is set while the left button is held, so a move after press() arrives as a drag.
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

// A null text becomes an empty string; SDL_strlcpy cuts longer text to fit the event's fixed
// buffer and always terminates it.
SDL_Event textEvent(const char* text) noexcept {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text == nullptr ? "" : text, sizeof(e.text.text));
  return e;
}

SDL_Event composeEvent(const char* text, int caret) noexcept {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  SDL_strlcpy(e.edit.text, text == nullptr ? "" : text, sizeof(e.edit.text));
  e.edit.start = caret;
  e.edit.length = 0;
  return e;
}

}  // namespace

Vec2 centre(Rect r) noexcept { return Vec2{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; }

// An unknown element gives a default-constructed Rect rather than a failure.
Rect rectOf(const tarn_ui::UiScreen& screen, tarn_ui::ElementId element) noexcept {
  const tarn_ui::UiElement* e = screen.canvas().findElement(element);
  return e == nullptr ? Rect{} : e->computed_rect;
}

// Past kMaxSteps a step is dropped and only the flag records it; the steps already stored still
// play.
void ScriptPlayer::add(const ScriptStep& step) noexcept {
  if (count_ < steps_.size()) {
    steps_[count_++] = step;
  } else {
    overflowed_ = true;
  }
}

void ScriptPlayer::wait(int frames, const char* key_frame) noexcept {
  add({.op = ScriptOp::wait, .frames = frames, .key_frame = key_frame});
}

void ScriptPlayer::moveTo(Vec2 target, int frames, const char* key_frame) noexcept {
  add({.op = ScriptOp::move, .target = target, .frames = frames, .key_frame = key_frame});
}

void ScriptPlayer::moveBy(Vec2 offset, int frames, const char* key_frame) noexcept {
  add({.op = ScriptOp::move, .target = offset, .frames = frames, .key_frame = key_frame, .aim = ScriptAim::pointer});
}

void ScriptPlayer::moveTo(tarn_ui::ElementId element, int frames, const char* key_frame, Vec2 offset) noexcept {
  add({.op = ScriptOp::move,
       .target = offset,
       .frames = frames,
       .key_frame = key_frame,
       .aim = ScriptAim::element,
       .element = element});
}

void ScriptPlayer::press() noexcept { add({.op = ScriptOp::press}); }
void ScriptPlayer::release() noexcept { add({.op = ScriptOp::release}); }

// With hold 0 no wait sits between the two steps, so the button goes down and up in the same
// frame. With hold 2 the release lands two frames after the press, together with the next step's
// first frame.
void ScriptPlayer::click(int hold) noexcept {
  press();
  if (hold > 0) wait(hold);
  release();
}

// Each repetition is its own step, and next() returns after every keypress, so times = 3 takes
// three frames.
void ScriptPlayer::key(SDL_Keycode key, int times, Uint16 modifiers) noexcept {
  for (int i = 0; i < times; ++i) add({.op = ScriptOp::keypress, .key = key, .modifiers = modifiers});
}

void ScriptPlayer::tap(SDL_GameControllerButton button, int hold) noexcept {
  pad(button, true);
  if (hold > 0) wait(hold);
  pad(button, false);
}

void ScriptPlayer::pad(SDL_GameControllerButton button, bool down) noexcept {
  add({.op = ScriptOp::pad, .pad = button, .down = down});
}

void ScriptPlayer::stick(Vec2 axes) noexcept { add({.op = ScriptOp::stick, .target = axes}); }
void ScriptPlayer::type(const char* utf8) noexcept { add({.op = ScriptOp::text, .text = utf8}); }

void ScriptPlayer::compose(const char* utf8, int caret) noexcept {
  add({.op = ScriptOp::compose, .text = utf8, .caret = caret});
}

// Rounding happens in canvas units before the device mapping: (10.4, 20.6) becomes (10, 21) and is
// then mapped to the output's pixels.
Vec2 ScriptPlayer::devicePointer(const tarn_ui::UiScreen& screen) const noexcept {
  const Vec2 at = whole_units_ ? Vec2{std::round(pointer_.x), std::round(pointer_.y)} : pointer_;
  return screen.deviceMapping().mapPoint(at).point;
}

// Resets the frame first, so a call after the end yields an empty frame and false.
bool ScriptPlayer::next(const tarn_ui::UiScreen& screen, ScriptFrame* frame) noexcept {
  *frame = ScriptFrame{};
  if (cursor_ >= count_) return false;
  // Events beyond the buffer's eight slots are dropped without notice.
  const auto push = [frame](const SDL_Event& e) {
    if (frame->count < frame->buffer.size()) frame->buffer[frame->count++] = e;
  };
  while (cursor_ < count_) {
    const ScriptStep& s = steps_[cursor_];
    switch (s.op) {
      case ScriptOp::press:
      case ScriptOp::release:
        button_down_ = s.op == ScriptOp::press;
        push(buttonEvent(devicePointer(screen), button_down_));
        ++cursor_;
        continue;
      case ScriptOp::pad:
        push(padEvent(s.pad, s.down));
        ++cursor_;
        continue;
      case ScriptOp::stick:
        push(axisEvent(SDL_CONTROLLER_AXIS_LEFTX, s.target.x));
        push(axisEvent(SDL_CONTROLLER_AXIS_LEFTY, s.target.y));
        ++cursor_;
        continue;
      // Frames of their own, so that repeated keys are apart.
      case ScriptOp::keypress:
        push(keyEvent(s.key, s.modifiers, true));
        push(keyEvent(s.key, s.modifiers, false));
        ++cursor_;
        return true;
      case ScriptOp::text:
        push(textEvent(s.text));
        ++cursor_;
        return true;
      case ScriptOp::compose:
        push(composeEvent(s.text, s.caret));
        ++cursor_;
        return true;
      case ScriptOp::move:
      case ScriptOp::wait:
        break;
    }
    // End points are fixed on a step's first frame only. A pointer offset or an element's
    // rectangle is therefore read where things stand when the move starts, not when the step was
    // added.
    if (step_frame_ == 0) {
      move_from_ = pointer_;
      move_to_ = s.target;
      if (s.aim == ScriptAim::pointer) move_to_ = pointer_ + s.target;
      if (s.aim == ScriptAim::element) move_to_ = centre(rectOf(screen, s.element)) + s.target;
    }
    ++step_frame_;
    // A count of zero or less plays as one frame.
    const int frames = s.frames > 0 ? s.frames : 1;
    if (s.op == ScriptOp::move) {
      // The pointer moves by the fraction of frames done: a 4-frame move from (0, 0) to (100, 0)
      // puts it at x = 25, 50, 75 and 100. A wait only counts frames and adds no event.
      pointer_ = Vec2::lerp(move_from_, move_to_, double(step_frame_) / double(frames));
      push(motionEvent(devicePointer(screen), button_down_));
    }
    // The key frame's name goes on the frame that finishes the step, and the counter resets for
    // the next move or wait.
    if (step_frame_ >= frames) {
      frame->key_frame = s.key_frame;
      step_frame_ = 0;
      ++cursor_;
    }
    break;
  }
  // Also reached when the script ends right after press, release, pad or stick steps, whose events
  // still go out in this last frame.
  return true;
}

}  // namespace tarn_examples
