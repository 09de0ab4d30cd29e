// tarn_ui_navigation: moving keyboard and gamepad focus between elements.
//
// Three independent pieces a screen combines: the directional choice (arrow keys, d-pad, stick),
// the tab order (Tab and Shift+Tab), and DirectionRepeater, which turns held keys, d-pad buttons
// and the left stick into single moves and timed repeats. All three are plain functions or value
// records: nothing allocates, nothing keeps a reference, every choice is one pass over the
// candidates (O(n)).
//
// The candidates are the caller's: each frame it lists the elements that can take focus (ids,
// computed rectangles in canvas pixels, tree positions, groups, tab indices) in a span and asks
// which one focus moves to. A result of 0 means focus stays where it is.
//
// Per frame: feed every InputEvent to the repeater (feed returns a move on a fresh press), then
// call update(dt) once (it returns repeats), and hand each move to findFocusInDirection. Tab and
// Shift+Tab key_down events go to findFocusInTabOrder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

enum class NavDirection : std::uint8_t {
  left = 0,
  right = 1,
  up = 2,  // towards smaller y
  down = 3,
};

// One element that can take focus.
struct FocusCandidate {
  // 0 is never chosen.
  ElementId id = 0;
  // The element's computed_rect. Inverted edges are taken in order; a candidate with a NaN or
  // infinite edge is never chosen by direction (the tab order still reaches it).
  Rect rect{};
  // Position in the element tree (store order of the canvas): ties go to the lower index.
  std::uint32_t tree_index = 0;
  // The focus group the element belongs to (a panel, a scroll view; typically the element id of
  // the innermost such container), 0 for none. Only compared for equality, so groups do not nest:
  // to keep moves inside an outer group, pass only that group's candidates.
  ElementId group_id = 0;
  // Explicit tab order: positive indices come first, in ascending order; then 0 (the default) in
  // tree order; a negative index is skipped by Tab but still reachable by direction.
  std::int32_t tab_index = 0;
};

struct NavigationOptions {
  // Only candidates whose group_id equals the current element's compete: the move stays inside
  // the group (and wraps inside it when `wrap` is set).
  bool contain_in_group = false;
  // When nothing lies in the direction, go round to the far end of the current row or column.
  bool wrap = false;
};

// The candidate that focus moves to from `current` in `direction`, or 0 when there is none.
//
// Which candidates lie in the direction (shown for right; the other directions by symmetry):
// the candidate's centre lies beyond the current rectangle's right edge (strictly), so a
// neighbour may overlap the current element by less than half its own width. A candidate below
// or above that overlaps more is not "to the right" even when it is staggered a little rightwards;
// one in another row whose centre does pass the edge counts, and pays for its row offset below.
//
// Score, lower is better: along + 2 * across, where
//   along  = the gap between the current's right edge and the candidate's left edge, 0 when they
//            overlap;
//   across = the gap between their vertical extents, 0 when they overlap (the candidate lies in
//            the current element's row band).
// So the nearest candidate in the same row wins; a candidate off the row pays twice its offset.
// Equal scores go to the lower tree_index, then to the earlier position in the span.
//
// The candidate with the id of `current` is skipped, and so is every candidate with id 0 (also
// when wrapping; so is every candidate of another group under contain_in_group).
// With `wrap`, when no candidate lies in the direction: among the candidates in the current's row
// band (vertical extents overlapping, edges touching included), the one whose centre lies farthest
// the other way (the leftmost, for right); ties as above. 0 when the band holds no other candidate.
// A current rectangle with a NaN or infinite edge yields 0.
[[nodiscard]] ElementId findFocusInDirection(std::span<const FocusCandidate> candidates, const FocusCandidate& current,
                                             NavDirection direction, const NavigationOptions& options = {}) noexcept;

struct TabOptions {
  // Past the last candidate Tab goes back to the first (and Shift+Tab from the first to the last).
  bool wrap = true;
  // Only candidates of current_group compete (a dialog keeps Tab inside itself).
  bool contain_in_group = false;
  ElementId current_group = 0;
};

// The next candidate in tab order after `current_id` (or the previous one, `backward`), or 0.
//
// Tab order: candidates with a positive tab_index by ascending tab_index, then those with
// tab_index 0; equal tab indices in tree order (tree_index, then position in the span). Negative
// tab indices are skipped. When `current_id` is 0 or names no candidate, the first candidate in
// tab order is returned (the last, backward). When the current element has a negative tab index,
// it keeps its tree position among the tab_index 0 candidates, so Tab continues from where it is.
// At the end of the order: the first again with `wrap`, else 0.
[[nodiscard]] ElementId findFocusInTabOrder(std::span<const FocusCandidate> candidates, ElementId current_id,
                                            bool backward, const TabOptions& options = {}) noexcept;

// The events DirectionRepeater::feed reads a direction from: arrow keys and d-pad buttons, down or
// up, and the left stick's two axes (a disconnect only releases, and is not one of them).
[[nodiscard]] bool carriesDirection(const InputEvent& event) noexcept;
// The direction an arrow key's key_down or a d-pad button's gamepad_button_down presses; nullopt
// for every other event (a stick's push needs the stick's state: see DirectionRepeater::setStick).
[[nodiscard]] std::optional<NavDirection> pressedDirection(const InputEvent& event) noexcept;

struct RepeatSettings {
  // A stick counts as pushed when an axis passes this (0..1); it lets go when the larger axis
  // falls to 0.8 of it or below, so a stick resting on the edge does not chatter. NaN takes the
  // default, a negative zone counts as 0.
  double dead_zone = 0.5;
  // Seconds from the first move to the first repeat; NaN or negative counts as 0.
  double repeat_delay = 0.4;
  // Repeats per second after the delay; 0 (or a negative or NaN rate) turns repeating off.
  double repeat_rate = 10.0;
};

// Turns held directions into moves: one on the press, then repeats after a delay at a rate.
//
// The sources that feed it: the arrow keys, and the d-pad and the left stick of each controller
// (InputEvent::key of a gamepad event names it). The latest press decides the direction; it repeats
// while any source still holds that direction and stops when none does (a direction still held
// elsewhere does not start moving on its own, as with keyboard repeat). A controller's events act
// only on its own d-pad and stick: one pad's release or centred stick does not let go of what
// another holds. A stick counts as pushed in the direction of its larger axis (horizontal on a
// tie); turning it from one direction to another is a fresh press. The host's own key repeat (a
// key_down for a key already held) is not a press.
//
// Up to kPads controllers hold a d-pad button or a pushed stick at once; the d-pad and stick of a
// further one are ignored until one of those lets go of everything.
//
// At most one repeat per update: a long frame does not queue up moves. A NaN, negative or infinite
// step counts as 0 for the timing. A NaN axis value counts as 0.
struct DirectionRepeater {
  static constexpr std::size_t kPads = 8;

  // What one controller holds.
  struct PadState {
    std::uint32_t pad = 0;  // the controller (its events' InputEvent::key)
    std::uint8_t held = 0;  // bit (1 << direction) per held d-pad button
    double stick_x = 0.0;   // the left stick, each axis as the last event gave it
    double stick_y = 0.0;
    std::optional<NavDirection> stick_direction{};
  };

  RepeatSettings settings{};

  // Arrow keys, d-pad buttons and left stick axes of key, gamepad and gamepad_disconnected
  // events (a disconnect releases that controller's d-pad and stick). Returns the move a fresh
  // press makes; nullopt for every other event, which changes nothing.
  std::optional<NavDirection> feed(const InputEvent& event) noexcept;

  // The same as feed, by source; `pad` is the controller.
  std::optional<NavDirection> pressKey(NavDirection direction) noexcept;
  void releaseKey(NavDirection direction) noexcept;
  std::optional<NavDirection> pressPad(NavDirection direction, std::uint32_t pad = 0) noexcept;
  void releasePad(NavDirection direction, std::uint32_t pad = 0) noexcept;
  // The controller's left stick, each axis in -1..1 (values beyond are taken as they come).
  std::optional<NavDirection> setStick(double x, double y, std::uint32_t pad = 0) noexcept;
  // Releases the controller's d-pad and centres its stick (it was disconnected).
  void releaseController(std::uint32_t pad) noexcept;

  // Advances the repeat clock by dt seconds; returns the direction when a repeat is due.
  std::optional<NavDirection> update(double dt) noexcept;

  // Releases everything and stops repeating (focus lost, screen changed).
  void reset() noexcept;

  // State, for reading; reset() restores these values.
  std::uint8_t held_keys = 0;  // bit (1 << direction) per held arrow key
  std::uint8_t held_pad = 0;   // the same for the d-pads, of every controller together
  // The controllers seen, in no particular order; a slot that holds nothing may be given to
  // another controller (its stick then counts as centred, which changes no move).
  std::array<PadState, kPads> pads{};
  std::optional<NavDirection> active_direction{};
  bool repeating = false;  // the first repeat of the active direction has happened
  double elapsed = 0.0;    // seconds since the last move

 private:
  std::optional<NavDirection> start(NavDirection direction) noexcept;
  // The controller's slot; with `take`, a slot that holds nothing is given to it when it has none
  // (nullptr when every slot holds something).
  PadState* padState(std::uint32_t pad, bool take) noexcept;
  void updateHeldPad() noexcept;
  // Stops repeating when no source holds the active direction any more.
  void releaseUnheld() noexcept;
};

}  // namespace tarn_ui
