// script_player: a scripted session for the examples' headless runs and tests. A list of steps
// (pointer moves, waits, button presses, keys, game-controller buttons, the stick, typed text and
// an input method's composition) played one frame at a time as real SDL_Events, which then go
// through the SDL input backend as a mouse's, a keyboard's or a game controller's would.
//
// Pointer targets are in the screen's canvas units (its design units under device scaling); the
// events carry them mapped to the host's output by the screen's device mapping. A move aimed at an
// element reads the element's rectangle when the move starts, so a place that depends on earlier
// steps (where a scroll bar's thumb ended up) is found as the screen is then.
//
//   ScriptPlayer script{Vec2{20, 20}};
//   script.wait(2, "01-idle");
//   script.moveTo(button, 12);  script.click();  script.wait(3, "02-clicked");
//   while (script.next(screen, &frame)) host.frame(frame.events(), kFrameSeconds);
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <tarn_ui.hpp>

namespace tarn_examples {

inline constexpr double kFrameSeconds = 1.0 / 60.0;

enum class ScriptOp : std::uint8_t {
  move,      // to the target in a straight line, one motion event per frame
  wait,      // frames without events
  press,     // left button down where the pointer is, in the next frame
  release,   // left button up where the pointer is, in the next frame
  keypress,  // a key down and up, in a frame of its own
  pad,       // a game-controller button down (or up), in the next frame
  stick,     // the left stick to the target (each axis -1..1), in the next frame
  text,      // typed text, in a frame of its own
  compose,   // an input method's composition text, in a frame of its own
};

// What a move's target is measured from when the move starts.
enum class ScriptAim : std::uint8_t {
  canvas,   // a canvas position
  pointer,  // an offset from where the pointer is
  element,  // an offset from the centre of `element`'s rectangle
};

struct ScriptStep {
  ScriptOp op = ScriptOp::wait;
  tarn_ui::Vec2 target{};
  int frames = 1;
  // Names the frame that ends a move or a wait as a key frame (the PNG's file name).
  const char* key_frame = nullptr;
  ScriptAim aim = ScriptAim::canvas;
  tarn_ui::ElementId element = 0;
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 modifiers = KMOD_NONE;
  SDL_GameControllerButton pad = SDL_CONTROLLER_BUTTON_INVALID;
  bool down = false;         // pad: the button goes down (true) or up
  const char* text = nullptr;  // text, compose (at most 31 bytes, as SDL's events hold)
  int caret = 0;               // compose: the caret within the text, in code points
};

// The events of one frame and its key frame's name (null when it is none).
struct ScriptFrame {
  std::array<SDL_Event, 8> buffer{};
  std::size_t count = 0;
  const char* key_frame = nullptr;

  [[nodiscard]] std::span<const SDL_Event> events() const noexcept { return {buffer.data(), count}; }
};

class ScriptPlayer {
 public:
  static constexpr std::size_t kMaxSteps = 160;

  // The pointer starts at `pointer` (canvas units). With `whole_units`, the pointer is rounded to
  // whole canvas units before it is mapped, so that a run scaled to another output replays the
  // very positions of an unscaled one.
  explicit ScriptPlayer(tarn_ui::Vec2 pointer = {}, bool whole_units = false) noexcept
      : pointer_(pointer), move_from_(pointer), move_to_(pointer), whole_units_(whole_units) {}

  // Steps, appended in order. Past kMaxSteps they are dropped, and overflowed() says so.
  void add(const ScriptStep& step) noexcept;
  void wait(int frames, const char* key_frame = nullptr) noexcept;
  void moveTo(tarn_ui::Vec2 target, int frames, const char* key_frame = nullptr) noexcept;
  void moveBy(tarn_ui::Vec2 offset, int frames, const char* key_frame = nullptr) noexcept;
  void moveTo(tarn_ui::ElementId element, int frames, const char* key_frame = nullptr,
              tarn_ui::Vec2 offset = {}) noexcept;
  void press() noexcept;
  void release() noexcept;
  // Press, hold for `hold` frames, release.
  void click(int hold = 0) noexcept;
  void key(SDL_Keycode key, int times = 1, Uint16 modifiers = KMOD_NONE) noexcept;
  // A game-controller button down, held for `hold` frames, then up.
  void tap(SDL_GameControllerButton button, int hold = 2) noexcept;
  void pad(SDL_GameControllerButton button, bool down) noexcept;
  void stick(tarn_ui::Vec2 axes) noexcept;
  void type(const char* utf8) noexcept;
  void compose(const char* utf8, int caret) noexcept;

  // Fills `frame` with the next frame's events and key frame. False once the script has ended.
  bool next(const tarn_ui::UiScreen& screen, ScriptFrame* frame) noexcept;

  [[nodiscard]] std::span<const ScriptStep> steps() const noexcept { return {steps_.data(), count_}; }
  [[nodiscard]] bool overflowed() const noexcept { return overflowed_; }
  // Where the pointer is after the latest frame, in canvas units and in the output's pixels.
  [[nodiscard]] tarn_ui::Vec2 pointer() const noexcept { return pointer_; }
  [[nodiscard]] tarn_ui::Vec2 devicePointer(const tarn_ui::UiScreen& screen) const noexcept;

 private:
  std::array<ScriptStep, kMaxSteps> steps_{};
  std::size_t count_ = 0;
  std::size_t cursor_ = 0;
  int step_frame_ = 0;
  tarn_ui::Vec2 pointer_{};
  tarn_ui::Vec2 move_from_{};
  tarn_ui::Vec2 move_to_{};
  bool whole_units_ = false;
  bool button_down_ = false;
  bool overflowed_ = false;
};

// A rectangle's centre, and an element's rectangle from the last layout (empty when unknown).
[[nodiscard]] tarn_ui::Vec2 centre(tarn_ui::Rect r) noexcept;
[[nodiscard]] tarn_ui::Rect rectOf(const tarn_ui::UiScreen& screen, tarn_ui::ElementId element) noexcept;

}  // namespace tarn_examples
