// tarn_ui_scroll: slider, scroll bar, scroll box and fader.
//
// Plain value records owned by the host: nothing allocates, nothing is torn down, every operation
// takes constant time (snapping to elements is linear in the host's snap positions). The widgets
// draw nothing and hit-test nothing: the host decides which presses reach a widget and supplies the
// pointer positions and rectangles (in canvas pixels) and time steps (in seconds). Each widget
// embeds one Interactable and forwards presses to it; its value and offset hooks are called
// synchronously, after the new value or offset is stored, with the interactable's element_id.
//
// Per gesture the host calls: handlePressed, any number of inputPositionUpdate, handleReleased.
// A press runs the interactable's pressed hook first and starts the widget's gesture (drag or page)
// after it, and only if the press still stands: a hook may end it by releasing the widget or its
// interactable, or by disabling the interactable (a modal dialog the press opened, say). Such a
// cancelled press still returns true, since it was accepted and its hook ran, but starts nothing:
// a drag still under way ends without a commit (a hook that releases the widget commits it, as any
// release does), and nothing else of the widget changes.
// Per frame it calls update(dt) on every Fader, ScrollBar and ScrollBox with the frame's time step
// in seconds, after the frame's input. ScrollBar and ScrollBox ignore a step that is NaN, zero or
// negative, and an infinite one finishes whatever countdown, fade or coasting is running.
//
// Clamps of float values are fmax(fmin(v, upper), lower): the upper bound first, and a NaN operand
// of either yields the other operand, so a NaN value clamps to the upper bound.
//
// "Unchanged" (for the hooks that run only on a change) means equal, 0 and -0 alike, or the same
// bits: a NaN written back as it was stored is unchanged. So a hook that writes the value or offset
// back, into its own widget or into one it keeps in step, ends once the writes stop changing it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tarn_ui_interactable.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

enum class Orientation : std::uint8_t {
  horizontal = 0,  // left edge is the minimum
  vertical = 1,    // top edge is the minimum (y grows downward; not inverted)
};

// A float value between min_value and max_value, set by dragging along a track or directly.
//
// Bounds are the caller's to keep ordered; when they are not, operations still return normally
// and store the clamp formula's result: with min_value above max_value every written value is
// min_value; with a NaN max_value only the lower bound applies, with a NaN min_value only the
// upper one; with both NaN the value is stored as given.
struct Slider {
  Interactable interactable{};
  float value = 0.0f;
  float min_value = 0.0f;
  float max_value = 1.0f;
  // Stored for the host; values are continuous and never snapped.
  float step_value = 0.01f;
  // From an accepted press until the release; position updates and the release act only then.
  bool is_dragging = false;
  bool is_active = false;
  // Element references for the host; no operation reads them.
  ElementId track_entity = 0;
  ElementId fill_entity = 0;
  ElementId manipulator_entity = 0;
  // Called when a value is committed: by setValue when the stored value changes, and by the
  // release that ends a drag (always, changed or not).
  ValueChangeCallback on_value_changed = noopValueChangeCallback;
  // Called on every setValueChanging, including each position update of a drag.
  ValueChangeCallback on_value_changing = noopValueChangeCallback;
  std::string_view value_changed_action{};
  std::string_view value_changing_action{};

  static Slider init(ElementId element_id) noexcept;

  // Stores the clamped value and calls on_value_changed, unless it is unchanged (equal to the stored
  // value, or the same NaN).
  void setValue(float new_value) noexcept;
  // Stores the clamped value and calls on_value_changing every time.
  void setValueChanging(float new_value) noexcept;
  // (value - min) / (max - min), not clamped; 0 when the range is empty or reversed, NaN when a
  // bound is NaN.
  [[nodiscard]] float getNormalizedValue() const noexcept;
  // Refused (false, nothing called) when the interactable does not handle events. Otherwise
  // forwards the press and starts a drag, wherever the point lies; the value does not move yet.
  // When the pressed hook ends the press, returns true with no drag under way.
  bool handlePressed(Vec2 point) noexcept;
  // During a drag, maps the point onto the track: exactly min_value at the left (top) edge and
  // max_value at the right (bottom) edge, the nearer bound beyond either end. In between the value
  // is min + t * (max - min) rounded to float after each step; when max - min overflows float it is
  // min * (1 - t) + max * t in double, rounded once. A track shorter than 0.001
  // pixels (empty, inverted or NaN) counts as 0.001 pixels long.
  void inputPositionUpdate(Vec2 point, Rect track_rect, Orientation orientation) noexcept;
  // Ends a drag: forwards the release and calls on_value_changed with the current value.
  // With no drag under way it ends a press of the interactable alone (a pressed hook releasing its
  // own press), forwarding the release and committing nothing; returns false and does nothing when
  // there is neither.
  bool handleReleased(Vec2 point) noexcept;
};

enum class ScrollBarVisibility : std::uint8_t {
  always = 0,
  auto_hide = 1,
  never = 2,
};

enum class SnapMode : std::uint8_t {
  none = 0,
  grid = 1,
  to_element = 2,
};

// A bar with a handle that shows and sets a scroll position along one axis, and can fade out when
// idle. The host passes the bar's rectangle (the track) with each press and position update; the
// handle lies inside it along `orientation`.
//
// value runs from 0 (handle at the track's left/top end) to 1 (handle at the right/bottom end);
// every operation that writes it leaves it in 0..1. ScrollBox::scrollBarValue and
// ScrollBox::scrollOffsetForBarValue map it to and from a scroll box's offset.
//
// Gestures: a press on the handle starts a drag; a press on the track beside the handle moves the
// value one page towards the press and starts no drag; the release ends either kind of press.
struct ScrollBar {
  Interactable interactable{};
  float value = 0.0f;
  // The handle's length as a fraction of the track.
  float handle_size = 0.1f;
  float min_handle_pixel_size = 20.0f;
  Orientation orientation = Orientation::vertical;
  // From a press on the handle until the release; set and cleared together.
  bool is_dragging = false;
  bool is_active = false;
  // value and the pointer's x (horizontal) or y (vertical) at the latest accepted press.
  float pressed_value = 0.0f;
  float pressed_pos_along_axis = 0.0f;
  // Whether the latest accepted press landed on the handle (a drag) or on the track (a page).
  bool pressed_on_handle = false;
  bool is_auto_fade_enabled = false;
  // current_fade is falling towards 0.
  bool is_fading = false;
  // Idle seconds before the fade starts.
  float auto_fade_delay = 1.0f;
  // Fade level lost per second while fading; below 0.001 (zero, negative, NaN) counts as 0.001.
  float auto_fade_speed = 1.0f;
  // Counts down from auto_fade_delay while idle; the fade starts when it reaches 0.
  float seconds_remaining_before_fade = 1.0f;
  float initial_scroll_bar_alpha = 1.0f;
  float initial_handle_alpha = 1.0f;
  // 1 fully shown, 0 fully faded; the alphas to draw are the initial alphas times this.
  float current_fade = 1.0f;
  // Element references for the host; no operation reads them.
  ElementId handle_entity = 0;
  ElementId scrollable_entity = 0;
  // Called when a value is committed: by setValue and a track press when the value changes, and
  // by the release that ends a handle drag (always, changed or not).
  ValueChangeCallback on_value_changed = noopValueChangeCallback;
  // Called on every position update of a handle drag, also when the value did not move.
  ValueChangeCallback on_value_changing = noopValueChangeCallback;
  std::string_view value_changed_action{};
  std::string_view value_changing_action{};

  static ScrollBar init(ElementId element_id) noexcept;

  // The handle's length in pixels: handle_size times the track's length, at least
  // min_handle_pixel_size, at most the track's length (the track wins when it is shorter than the
  // minimum). The track's length is the bar's width (horizontal) or height (vertical); an empty,
  // inverted or NaN length counts as 0. A NaN handle_size gives the minimum; a result below 0
  // (negative sizes) gives 0.
  [[nodiscard]] double handleLength(Rect bar_rect) const noexcept;
  // The handle's rectangle for the current value: it spans the bar across the axis and starts
  // value * (track length - handle length) after the track's left (top) edge. A value outside 0..1
  // written directly is clamped here (NaN gives 1).
  [[nodiscard]] Rect handleRect(Rect bar_rect) const noexcept;
  // The alphas to draw: initial_scroll_bar_alpha * current_fade and initial_handle_alpha * current_fade.
  [[nodiscard]] float scrollBarAlpha() const noexcept { return initial_scroll_bar_alpha * current_fade; }
  [[nodiscard]] float handleAlpha() const noexcept { return initial_handle_alpha * current_fade; }

  // Stores the value clamped to 0..1 (NaN gives 1) and, unless it is unchanged (equal to the stored
  // value), shows the bar and calls on_value_changed.
  void setValue(float new_value) noexcept;
  // Shows the bar fully and restarts the idle countdown: current_fade 1, is_fading false,
  // seconds_remaining_before_fade = auto_fade_delay. Every press, position update, release and
  // value change calls it; a host calls it for other activity (a wheel scroll, say).
  void show() noexcept;
  // Refused (false, nothing changes, the interactable is not called) when the interactable does not
  // handle events. Otherwise forwards the press, shows the bar, records pressed_value and
  // pressed_pos_along_axis, and returns true. The press is on the handle when its position along
  // the axis lies within handleRect's extent, edges included (the host has already decided that it
  // hit the bar, so the other axis is not tested):
  //  - on the handle: starts a drag (is_dragging, is_active); the value does not move yet;
  //  - on the track: no drag; the value moves one page, handle length / (track length - handle
  //    length), towards the value that centres the handle on the press, stopping at that value;
  //    on_value_changed is called if the value changed. A handle that fills the track leaves no
  //    page to move, and a NaN position moves nothing.
  // A press during a drag starts over from the new point; one on the track ends the drag without
  // the release's on_value_changed. A press the pressed hook ends returns true having shown nothing
  // and moved nothing, with no drag under way.
  bool handlePressed(Vec2 point, Rect bar_rect) noexcept;
  // During a handle drag: value = pressed_value + (position along the axis - pressed_pos_along_axis)
  // / (track length - handle length), clamped to 0..1; the handle follows the pointer. With no room
  // to travel, or a NaN position, the value stays as it is. Shows the bar and calls
  // on_value_changing every time. Does nothing when no drag is under way.
  void inputPositionUpdate(Vec2 point, Rect bar_rect) noexcept;
  // Ends a press of the bar (a handle drag or a track press): clears is_dragging and is_active,
  // forwards the release, shows the bar, and for a handle drag calls on_value_changed with the
  // current value. Returns true when it ended a press; false, with nothing changed and the
  // interactable not called, when the bar was neither dragging nor pressed.
  bool handleReleased(Vec2 point) noexcept;
  // Auto-fade. Fade disabled: shows the bar. Otherwise, while the bar is dragged, pressed or
  // hovered it stays shown; while idle seconds_remaining_before_fade counts down by dt, and the
  // part of the step beyond zero (at most dt, so a negative delay fades no faster) already fades:
  // current_fade falls by time * auto_fade_speed to 0, where it stays (is_fading false again)
  // until show(). A current_fade that is NaN or not above 0 counts as faded and is stored as 0.
  void update(float dt) noexcept;
};

// A viewport whose content the user drags in two dimensions. The offset moves with the pointer
// and is not bounded during a drag.
//
// Offset convention: scroll_offset is where the content's top-left corner sits relative to the
// view's top-left corner, in pixels. Dragging the pointer right or down moves the content, and so
// the offset, right or down. Content larger than the view is fully in range when the offset lies in
// minScrollOffset() .. (0, 0), that is view_size - content_size .. 0 per axis; content that fits
// the view has the range 0 .. 0 on that axis (it rests at the view's top-left).
//
// Motion after a drag: the release either starts coasting or brings the offset to rest at once;
// update(dt) advances coasting and brings it to rest when the coasting ends. Coming to rest means:
// snap by snap_mode (only on axes whose scrolling is enabled), then clamp the constrained axes
// into range (see is_scrolling_constrained), store, and call on_scroll_offset_changed once.
//  - grid: each axis to the nearest multiple of snap_grid, halves away from zero (-15 on a grid of
//    10 gives -20); an axis whose cell is not finite and positive is not snapped.
//  - to_element: to the nearest of snap_positions by squared distance over the enabled axes; ties
//    go to the earlier position, NaN positions are never nearest; linear in their number.
// A NaN offset stays NaN through snapping and becomes 0 on a constrained axis.
struct ScrollBox {
  Interactable interactable{};
  Vec2 scroll_offset{};
  bool is_horizontal_scrolling_enabled = true;
  bool is_vertical_scrolling_enabled = true;
  // Holds the offset in range when it comes to rest, while coasting, in update and in
  // setScrollOffset. It holds only the axes whose sizes the host has set: an axis whose view_size
  // and content_size are both 0 (never set) moves freely, so a host that only presses and drags
  // sees no spring back to 0. A view with no content, or content with no view, is set.
  bool is_scrolling_constrained = true;
  SnapMode snap_mode = SnapMode::none;
  Vec2 snap_grid{1.0, 1.0};
  Vec2 scroll_sensitivity{1.0, 1.0};
  // Seconds the coasting after a flick lasts; coasting is off unless it is finite and above 0.
  float momentum_duration = 0.0f;
  // The box is coasting with momentum_velocity; cleared by a press and when the coasting ends.
  bool momentum_is_active = false;
  // Seconds coasted since the release, at most momentum_duration. Each coasting step moves by the
  // difference between this stored value and the one it stores, so the steps add up exactly.
  float momentum_time_accumulator = 0.0f;
  // Zeroed by a press; each position update adds a fixed 0.016 (updates carry no time step).
  float dragging_time_accumulator = 0.0f;
  // During a drag: seconds of update(dt) since the offset last moved. A release after
  // kMomentumHoldLimit seconds of stillness does not coast.
  float stopping_time_accumulator = 0.0f;
  // The change made by the latest position update, after sensitivity and axis disabling.
  Vec2 last_offset_change{};
  // During a drag: scroll_offset - pressed_scroll_offset as seen by the latest update(dt), to tell
  // whether the offset moved since the previous frame. While coasting: the distance coasted so far
  // (before any clamp into range).
  Vec2 offset_change_accumulator{};
  ScrollBarVisibility h_scroll_bar_visibility = ScrollBarVisibility::auto_hide;
  ScrollBarVisibility v_scroll_bar_visibility = ScrollBarVisibility::auto_hide;
  bool is_dragging = false;
  bool is_active = false;
  Vec2 pressed_scroll_offset{};
  // The unscaled pointer position of the latest accepted press or position update.
  Vec2 last_drag_point{};
  ElementId content_entity = 0;
  ElementId h_scroll_bar_entity = 0;
  ElementId v_scroll_bar_entity = 0;
  // Called when the offset comes to rest (a release that starts no coasting, the end of coasting),
  // when update clamps an offset at rest, and by setScrollOffset when the offset changes.
  ScrollOffsetCallback on_scroll_offset_changed = noopScrollOffsetCallback;
  // Called on every accepted position update, even when the offset did not move, and on every
  // coasting step except the one that ends the coasting.
  ScrollOffsetCallback on_scroll_offset_changing = noopScrollOffsetCallback;
  std::string_view scroll_offset_changed_action{};
  std::string_view scroll_offset_changing_action{};
  // Set by the host whenever the layout changes: the visible area's size and the content's size in
  // pixels (for example the widths and heights of the box's and content_entity's computed rects).
  // They give the range of the offset, the scroll bars' visibility and the bar mapping. A NaN or
  // negative overflow (content_size - view_size) counts as none. While both stay 0 on an axis (the
  // default), the constraint leaves that axis alone; its range and bar mapping are still 0 .. 0.
  Vec2 view_size{};
  Vec2 content_size{};
  // Candidate rest offsets for SnapMode::to_element, in scroll_offset's convention (to align a
  // content element whose top-left lies at p inside the content with the view's top-left, pass -p).
  // The host keeps the array alive while the box may come to rest; empty means no snapping.
  std::span<const Vec2> snap_positions{};
  // Pixels per second at the start of the current coasting; it decays linearly to 0 over
  // momentum_duration. An axis that runs into the end of its range while constrained stops (0).
  Vec2 momentum_velocity{};

  // Stillness at the end of a drag, in seconds, after which the release does not coast.
  static constexpr float kMomentumHoldLimit = 0.1f;
  // The per-update time step that position updates assume (dragging_time_accumulator's increment);
  // a release's flick velocity is last_offset_change / kDragUpdateSeconds.
  static constexpr float kDragUpdateSeconds = 0.016f;

  static ScrollBox init(ElementId element_id) noexcept;

  // Refused (false, nothing changes) when the interactable does not handle events. Otherwise
  // forwards the press and (re)starts a drag at `point`: remembers the offset, zeroes the drag
  // accumulators and stops any coasting. The offset does not move and no hook of the box is called.
  // When the pressed hook ends the press, returns true with no drag under way and nothing else
  // changed (coasting goes on).
  bool handlePressed(Vec2 point) noexcept;
  // During a drag, moves the offset by the pointer's movement since the previous press or update,
  // times scroll_sensitivity, with disabled axes zeroed; then calls on_scroll_offset_changing.
  void inputPositionUpdate(Vec2 point) noexcept;
  // Ends a drag: clears is_dragging and is_active and forwards the release to the interactable; the
  // release point itself moves nothing. The drag was moving when last_offset_change is not (0, 0)
  // and stopping_time_accumulator is below kMomentumHoldLimit; then, if momentum_duration is finite
  // and above 0, coasting starts with momentum_velocity = last_offset_change / kDragUpdateSeconds
  // (non-finite components count as 0), momentum_time_accumulator and offset_change_accumulator 0,
  // and no hook is called yet. Otherwise the offset comes to rest at once (snap, constrain,
  // on_scroll_offset_changed once, also when nothing moved). Returns true. Without a drag it ends a
  // press of the interactable alone (a pressed hook releasing its own press): forwards the release,
  // moves nothing, calls no hook of the box, returns true. With neither it returns false: nothing
  // changes, the interactable is not called and no hook is called.
  bool handleReleased(Vec2 point) noexcept;
  // One frame of motion (dt in seconds; NaN, zero or negative does nothing):
  //  - dragging: tracks stillness only (see stopping_time_accumulator); the offset is not touched;
  //  - coasting: with t0 = momentum_time_accumulator, t1 = min(t0 + dt, momentum_duration) and
  //    T = momentum_duration, each axis moves by v * (g(t1) - g(t0)) where g(t) = t - t*t / (2T),
  //    so the speed falls linearly from v to 0 and the flick travels v * T / 2 in all, whatever
  //    the frame steps. A constrained axis is clamped into range after each step, and stops when
  //    pushed past its end. Then, if t1 reached T (or both axes stopped, or
  //    momentum_duration is no longer valid), the coasting ends and the offset comes to rest
  //    (on_scroll_offset_changed); otherwise on_scroll_offset_changing is called once;
  //  - at rest: a constrained axis outside its range (the content shrank, the host wrote it, it
  //    is NaN, or its sizes were just set) is clamped into range and on_scroll_offset_changed is
  //    called; no snapping here.
  void update(float dt) noexcept;
  // Stores `offset` (its constrained axes clamped into range), stops any coasting and calls
  // on_scroll_offset_changed if the stored offset changed (per axis: not equal and not the same NaN).
  // A drag under way continues from it.
  void setScrollOffset(Vec2 offset) noexcept;

  // The lower end of the offset's range per axis: min(0, view_size - content_size), NaN giving 0.
  // The upper end is always (0, 0).
  [[nodiscard]] Vec2 minScrollOffset() const noexcept;
  // always: shown; never: hidden; auto_hide: shown when the content overflows the view along the
  // bar's axis (content_size > view_size; NaN sizes do not overflow).
  [[nodiscard]] bool isScrollBarVisible(Orientation axis) const noexcept;
  // The handle_size for a scroll bar along `axis`: view_size / content_size clamped to 0..1, and
  // 1 when the content is empty, negative or NaN or the ratio is NaN.
  [[nodiscard]] float scrollBarHandleSize(Orientation axis) const noexcept;
  // The scroll bar value for the offset along `axis`: -offset / overflow, clamped to 0..1, so
  // offset 0 gives 0 and minScrollOffset() gives 1; 0 when the content does not overflow. A NaN
  // offset gives 1 (clamp rule: NaN takes the upper bound).
  [[nodiscard]] float scrollBarValue(Orientation axis) const noexcept;
  // scroll_offset with the `axis` component replaced by -clamp(value, 0, 1) * overflow (NaN value
  // gives 1, the far end); that component is 0 when the content does not overflow. Pass the
  // result to setScrollOffset.
  [[nodiscard]] Vec2 scrollOffsetForBarValue(Orientation axis, float value) const noexcept;
};

// A fade level moving linearly towards a target; the host polls fade_value each frame.
struct Fader {
  // 1 is fully faded in. The host may write it directly (for example 0 before fading in).
  float fade_value = 1.0f;
  float fade_target = 1.0f;
  // Change of fade_value per second.
  float fade_speed = 1.0f;
  bool is_fading = false;
  // Render-to-texture settings for the host; no operation reads them.
  bool use_render_to_texture = false;
  std::int32_t render_target_width = 0;
  std::int32_t render_target_height = 0;

  static constexpr Fader init() noexcept { return Fader{}; }

  // Starts or redirects a fade from the current level: the target is clamped to 0..1 (NaN gives
  // 1), the speed is at least 0.001 (zero, negative and NaN give 0.001).
  void fade(float target, float speed) noexcept;
  void fadeIn(float speed) noexcept { fade(1.0f, speed); }
  // Moves fade_value by dt * fade_speed towards the target. The step that reaches or passes the
  // target lands exactly on it and ends the fade; a level already at the target (or a NaN level or
  // target) ends the fade unchanged. dt is not checked, but a step that is not a number (a NaN dt,
  // or dt 0 with an infinite speed) moves nothing and the fade goes on.
  void update(float dt) noexcept;
};

}  // namespace tarn_ui
