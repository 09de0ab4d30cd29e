// script: the built-in session the showcase plays without a display. A fixed list of pointer
// gestures aimed at the screen's elements: hover and click Apply (the toast fades in), drag the
// volume slider, hover the locked button, drag the list and hold it still before letting go (it
// settles where it is), wait for the toast to fade out, flick the list (it coasts and settles),
// drag the scroll bar's thumb, press the bar's track (a page), rest until the bar fades, click
// Reset; then the keyboard: Tab to the slider, step it with the arrows, go down into the list and
// scroll it, Shift+Tab back to Apply and press Enter. Positions come from the screen's layout, so
// they follow its design; events are real SDL_Events that go through the SDL input backend like a
// mouse's or a keyboard's would.
//
// Every frame is 1/60 s. Some frames are key frames with a name; the showcase saves those as
// PNGs and the tests probe them.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>

#include "host.hpp"

namespace showcase {

inline constexpr double kFrameSeconds = 1.0 / 60.0;

enum class ScriptOp : std::uint8_t {
  move,      // moves the pointer to `target` in a straight line, one motion event per frame
  wait,      // frames without events
  press,     // left button down where the pointer is, in the next frame
  release,   // left button up where the pointer is, in the next frame
  keypress,  // `key` (an SDL keycode, with `modifiers`) down and up, in a frame of its own
};

// What a move's target is measured from, read when the move starts: places that depend on earlier
// gestures (where the thumb ended up) are found from the screen as it is then.
enum class ScriptAim : std::uint8_t {
  canvas,   // target is a canvas position
  pointer,  // target is an offset from where the pointer is
  thumb,    // target is an offset from the centre of the scroll bar's thumb
};

struct ScriptStep {
  ScriptOp op = ScriptOp::wait;
  Vec2 target{};
  int frames = 1;
  // Names the frame that ends a move or wait step as a key frame (the PNG's file name).
  const char* key_frame = nullptr;
  ScriptAim aim = ScriptAim::canvas;
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 modifiers = KMOD_NONE;
};

class ScriptedSession {
 public:
  static constexpr std::size_t kMaxSteps = 96;

  // Builds the steps from the screen's current layout (call after the screen's init).
  void init(SettingsScreen& screen) noexcept;

  // Plays the next frame into `host`. Returns false once the script has ended. Sets *key_frame to
  // the frame's name when it is a key frame, otherwise to null.
  bool step(ShowcaseHost& host, const char** key_frame) noexcept;

  // Whether step() draws only the key frames (off by default: every frame is drawn, as in a
  // window). The screen steps through every frame either way; a run that looks at key frames
  // alone skips most of the software renderer's work.
  void drawOnlyKeyFrames(bool on) noexcept { key_frames_only_ = on; }

  // The steps in order, for readers and tests.
  [[nodiscard]] std::span<const ScriptStep> steps() const noexcept { return {steps_.data(), count_}; }
  // Where the pointer is after the latest step, in canvas pixels, and in the output's pixels (the
  // same unless the host scales the screen to its output).
  [[nodiscard]] Vec2 pointer() const noexcept { return pointer_; }
  [[nodiscard]] Vec2 devicePointer(const ShowcaseHost& host) const noexcept;

 private:
  void add(ScriptStep step) noexcept;

  std::array<ScriptStep, kMaxSteps> steps_{};
  std::size_t count_ = 0;
  std::size_t cursor_ = 0;
  int step_frame_ = 0;
  Vec2 pointer_{20, 20};
  Vec2 move_from_{20, 20};
  Vec2 move_to_{20, 20};
  bool button_down_ = false;
  bool key_frames_only_ = false;
};

}  // namespace showcase
