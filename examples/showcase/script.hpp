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

#include <span>

#include <script_player.hpp>

#include "host.hpp"

namespace showcase {

using tarn_examples::kFrameSeconds;
using tarn_examples::ScriptOp;
using tarn_examples::ScriptStep;

class ScriptedSession {
 public:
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
  [[nodiscard]] std::span<const ScriptStep> steps() const noexcept { return script_.steps(); }
  // Where the pointer is after the latest step, in canvas pixels, and in the output's pixels (the
  // same unless the host scales the screen to its output).
  [[nodiscard]] Vec2 pointer() const noexcept { return script_.pointer(); }
  [[nodiscard]] Vec2 devicePointer(const ShowcaseHost& host) const noexcept {
    return script_.devicePointer(host.screen().ui());
  }

 private:
  // Whole canvas pixels, so that a scaled run replays the very positions of an unscaled one.
  tarn_examples::ScriptPlayer script_{Vec2{20, 20}, true};
  bool key_frames_only_ = false;
};

}  // namespace showcase
