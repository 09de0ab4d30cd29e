// tarn_ui_control_tooltip: a tip shown by an element after the pointer rests on it.
//
// A Tooltip watches one target element and shows a tip element (usually a child of the root,
// anchored at its parent's top-left, sized by its own offsets) once the pointer has hovered the
// target, or a widget inside it, for settings.delay seconds, and at once when keys or the gamepad
// move the focus onto it (focusVisible). The tip is placed at the pointer plus settings.offset (for
// focus: under the target's left edge), moved to stay inside the canvas's viewport, and put on
// settings.layer so it lies above the rest. It hides when the pointer leaves the target or presses, and after a press
// it stays hidden until the pointer leaves and comes back. Hover is the screen's
// (hoveredWidget()): bind gives the target a hoverable when it has no widget of its own.
//
// Per frame the host passes each event to handleInput (it takes none: pass it on to the screen
// too), then calls update(dt) after the screen's handleInput and update, before layout; or it
// attaches the tooltip to the screen once (UiScreen::attach), which does both. A press
// held at update hides the tip as well, so a host that skips handleInput misses only the presses
// that begin and end between two updates.
//
// Fields the tooltip writes (one writer each): the tip's `visible` flag and its transform's
// anchors and offsets (marked changed for incremental layout). The tip takes no pointer input
// unless the host makes it interactable.
//
// Storage: nothing of its own; bind allocates through the screen (the hoverable, the layer).
// The tooltip keeps no hook on the screen, so it may be moved, and destroyed whenever; it keeps a
// pointer to the screen: bind it again after moving the screen.
#pragma once

#include <cstdint>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

struct TooltipSettings {
  // Seconds the pointer rests on the target before the tip shows.
  double delay = 0.5;
  // From the pointer to the tip's top-left corner, in canvas units.
  Vec2 offset{12.0, 16.0};
  // The tip's layer (UiScreen::setLayer), above the rest by default.
  std::int32_t layer = UiScreen::kMaxLayer;
};

class Tooltip {
 public:
  // Watches `target` and hides `tip` until it is due. Errors: invalid_element (either is 0, or
  // they are the same), out_of_memory (the target's hoverable or the tip's layer was refused).
  Result<void> bind(UiScreen& screen, ElementId target, ElementId tip) noexcept;
  // Advances the hover time by dt seconds (NaN or negative: none) and shows, places or hides the
  // tip. Does nothing before bind.
  void update(double dt) noexcept;
  // A button, touch, key or pad press while the pointer hovers the target hides the tip. Always
  // false: the event goes on to the screen.
  bool handleInput(const InputEvent& event) noexcept;
  // Hides the tip now; it shows again only after the pointer leaves the target and comes back.
  void hide() noexcept;

  [[nodiscard]] bool shown() const noexcept { return shown_; }
  [[nodiscard]] ElementId target() const noexcept { return target_; }
  [[nodiscard]] ElementId tip() const noexcept { return tip_; }

  TooltipSettings settings{};

 private:
  [[nodiscard]] bool hovered() const noexcept;
  [[nodiscard]] ElementId focusedInside() const noexcept;
  void show(Vec2 at) noexcept;
  void setShown(bool shown) noexcept;

  UiScreen* screen_ = nullptr;
  ElementId target_ = 0;
  ElementId tip_ = 0;
  double hovered_for_ = 0.0;
  bool shown_ = false;
  // A press over the target hid the tip: it waits for the pointer to leave (or the focus to move).
  bool suppressed_ = false;
  // The element keys or the gamepad focused inside the target, whose tip is shown or was hidden.
  ElementId focus_seen_ = 0;
};

}  // namespace tarn_ui
