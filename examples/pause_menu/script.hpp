// script: the sessions the pause menu plays without a display, as SDL_Events that go through the
// SDL input backend like a real mouse's or game controller's would.
//  - pointer: hovers and clicks Resume, drags the volume down to a quarter, flicks the save list
//    (it coasts, then comes to rest with a row at the top), clicks a save slot and clicks Quit.
//    Targets come from the menu's layout, in its design units; the events carry them mapped to
//    the host's target by the screen's device mapping.
//  - gamepad: the d-pad brings focus to Resume and Options, confirm clicks Options, the d-pad goes
//    down to the volume, the stick held right turns it up, the d-pad goes down into the save list
//    and, held, runs down its rows (the list coasts after the focus), and confirm clicks a slot.
//
// Every frame is 1/60 s. Some frames are key frames with a name: the program saves them as PNGs
// and the test probes them.
#pragma once

#include <span>

#include <script_player.hpp>

#include "host.hpp"

namespace pause_menu {

using tarn_examples::centre;
using tarn_examples::kFrameSeconds;
using tarn_examples::ScriptOp;
using tarn_examples::ScriptStep;

class ScriptedSession {
 public:
  // Builds the pointer session from the menu's current layout (after the host's init).
  void init(const PauseMenu& menu) noexcept;
  // Builds the gamepad session.
  void initGamepad() noexcept;
  // Plays the next frame into `host`; false once the script has ended. *key_frame is the frame's
  // name when it is a key frame, otherwise null.
  bool step(MenuHost& host, const char** key_frame) noexcept;
  // Whether step() draws only the key frames (off by default: every frame is drawn, as in a
  // window). The menu steps through every frame either way; a run that looks at key frames alone
  // skips most of the software renderer's work.
  void drawOnlyKeyFrames(bool on) noexcept { key_frames_only_ = on; }

  [[nodiscard]] std::span<const ScriptStep> steps() const noexcept { return script_.steps(); }
  // Where the pointer is after the latest frame, in the menu's design units and in the pixels of
  // the host's target (where the events put it).
  [[nodiscard]] Vec2 pointer() const noexcept { return script_.pointer(); }
  [[nodiscard]] Vec2 devicePointer() const noexcept { return device_pointer_; }
  // Whether the session moves a pointer (the gamepad session does not).
  [[nodiscard]] bool usesPointer() const noexcept { return uses_pointer_; }

 private:
  tarn_examples::ScriptPlayer script_{Vec2{40, 40}};
  Vec2 device_pointer_{40, 40};
  bool uses_pointer_ = true;
  bool key_frames_only_ = false;
};

// An element's rectangle from the last layout (empty when unknown).
[[nodiscard]] inline Rect rectOf(const PauseMenu& menu, ElementId element) noexcept {
  return tarn_examples::rectOf(menu.screen, element);
}

}  // namespace pause_menu
