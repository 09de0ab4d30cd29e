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

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host.hpp"

namespace pause_menu {

inline constexpr double kFrameSeconds = 1.0 / 60.0;

enum class ScriptOp : std::uint8_t {
  move,     // to `target` in a straight line, one motion event per frame
  wait,     // frames without events
  press,    // left button down where the pointer is, in the next frame
  release,  // left button up where the pointer is, in the next frame
  pad,      // game controller button `pad` down, or up when `frames` is 0, in the next frame
  stick,    // the left stick to `target` (each axis -1..1), in the next frame
};

struct ScriptStep {
  ScriptOp op = ScriptOp::wait;
  Vec2 target{};
  int frames = 1;
  // Names the frame that ends a move or a wait as a key frame (the PNG's file name).
  const char* key_frame = nullptr;
  // The target is an offset from where the pointer is when the move starts.
  bool relative = false;
  SDL_GameControllerButton pad = SDL_CONTROLLER_BUTTON_INVALID;
};

class ScriptedSession {
 public:
  static constexpr std::size_t kMaxSteps = 64;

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

  [[nodiscard]] std::span<const ScriptStep> steps() const noexcept { return {steps_.data(), count_}; }
  // Where the pointer is after the latest frame, in the menu's design units and in the pixels of
  // the host's target (where the events put it).
  [[nodiscard]] Vec2 pointer() const noexcept { return pointer_; }
  [[nodiscard]] Vec2 devicePointer() const noexcept { return device_pointer_; }
  // Whether the session moves a pointer (the gamepad session does not).
  [[nodiscard]] bool usesPointer() const noexcept { return uses_pointer_; }

 private:
  void add(ScriptStep step) noexcept;

  std::array<ScriptStep, kMaxSteps> steps_{};
  std::size_t count_ = 0;
  std::size_t cursor_ = 0;
  int step_frame_ = 0;
  Vec2 pointer_{40, 40};
  Vec2 device_pointer_{40, 40};
  Vec2 move_from_{40, 40};
  Vec2 move_to_{40, 40};
  bool button_down_ = false;
  bool uses_pointer_ = true;
  bool key_frames_only_ = false;
};

// A rectangle's centre, and an element's rectangle from the last layout (empty when unknown).
[[nodiscard]] Vec2 centre(Rect r) noexcept;
[[nodiscard]] Rect rectOf(const PauseMenu& menu, ElementId element) noexcept;

}  // namespace pause_menu
