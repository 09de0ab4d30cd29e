// tarn_ui_scroll: slider, scroll bar, scroll box and fader.
//
// Plain value records owned by the host: nothing allocates, nothing is torn down, every operation
// takes constant time. The widgets draw nothing and hit-test nothing: the host decides which
// presses reach a widget and supplies the pointer positions and rectangles (in canvas pixels) and
// time steps (in seconds). Each widget embeds one Interactable and forwards presses to it; its
// value and offset hooks are called synchronously, after the new value or offset is stored, with
// the interactable's element_id.
//
// Per gesture the host calls: handlePressed, any number of inputPositionUpdate, handleReleased.
// Per frame it calls Fader::update with the frame's time step.
//
// Clamps of float values are fmax(fmin(v, upper), lower): the upper bound first, and a NaN operand
// of either yields the other operand, so a NaN value clamps to the upper bound.
#pragma once

#include <cstdint>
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

  // Stores the clamped value and calls on_value_changed, unless it equals the stored value exactly.
  void setValue(float new_value) noexcept;
  // Stores the clamped value and calls on_value_changing every time.
  void setValueChanging(float new_value) noexcept;
  // (value - min) / (max - min), not clamped; 0 when the range is empty or reversed.
  [[nodiscard]] float getNormalizedValue() const noexcept;
  // Refused (false, nothing called) when the interactable does not handle events. Otherwise
  // forwards the press and starts a drag, wherever the point lies; the value does not move yet.
  bool handlePressed(Vec2 point) noexcept;
  // During a drag, maps the point onto the track: the minimum at the left (top) edge, the maximum
  // at the right (bottom) edge, the nearer bound beyond either end. A track shorter than 0.001
  // pixels (empty, inverted or NaN) counts as 0.001 pixels long.
  void inputPositionUpdate(Vec2 point, Rect track_rect, Orientation orientation) noexcept;
  // Ends a drag: forwards the release and calls on_value_changed with the current value.
  // Returns false and does nothing when no drag is under way.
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

struct ScrollBar {
  Interactable interactable{};
  float value = 0.0f;
  // The handle's length as a fraction of the track.
  float handle_size = 0.1f;
  float min_handle_pixel_size = 20.0f;
  Orientation orientation = Orientation::vertical;
  bool is_dragging = false;
  bool is_active = false;
  float pressed_value = 0.0f;
  float pressed_pos_along_axis = 0.0f;
  bool pressed_on_handle = false;
  bool is_auto_fade_enabled = false;
  bool is_fading = false;
  float auto_fade_delay = 1.0f;
  float auto_fade_speed = 1.0f;
  float seconds_remaining_before_fade = 1.0f;
  float initial_scroll_bar_alpha = 1.0f;
  float initial_handle_alpha = 1.0f;
  float current_fade = 1.0f;
  ElementId handle_entity = 0;
  ElementId scrollable_entity = 0;
  ValueChangeCallback on_value_changed = noopValueChangeCallback;
  ValueChangeCallback on_value_changing = noopValueChangeCallback;
  std::string_view value_changed_action{};
  std::string_view value_changing_action{};

  static ScrollBar init(ElementId element_id) noexcept;
};

// A viewport whose content the user drags in two dimensions. The offset moves with the pointer
// and is not bounded during a drag.
struct ScrollBox {
  Interactable interactable{};
  Vec2 scroll_offset{};
  bool is_horizontal_scrolling_enabled = true;
  bool is_vertical_scrolling_enabled = true;
  bool is_scrolling_constrained = true;
  SnapMode snap_mode = SnapMode::none;
  Vec2 snap_grid{1.0, 1.0};
  Vec2 scroll_sensitivity{1.0, 1.0};
  float momentum_duration = 0.0f;
  bool momentum_is_active = false;
  float momentum_time_accumulator = 0.0f;
  // Zeroed by a press; each position update adds a fixed 0.016 (updates carry no time step).
  float dragging_time_accumulator = 0.0f;
  float stopping_time_accumulator = 0.0f;
  // The change made by the latest position update, after sensitivity and axis disabling.
  Vec2 last_offset_change{};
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
  ScrollOffsetCallback on_scroll_offset_changed = noopScrollOffsetCallback;
  // Called on every accepted position update, even when the offset did not move.
  ScrollOffsetCallback on_scroll_offset_changing = noopScrollOffsetCallback;
  std::string_view scroll_offset_changed_action{};
  std::string_view scroll_offset_changing_action{};

  static ScrollBox init(ElementId element_id) noexcept;

  // Refused (false, nothing changes) when the interactable does not handle events. Otherwise
  // forwards the press and (re)starts a drag at `point`: remembers the offset, zeroes the drag
  // accumulators and stops any coasting. The offset does not move and no hook of the box is called.
  bool handlePressed(Vec2 point) noexcept;
  // During a drag, moves the offset by the pointer's movement since the previous press or update,
  // times scroll_sensitivity, with disabled axes zeroed; then calls on_scroll_offset_changing.
  void inputPositionUpdate(Vec2 point) noexcept;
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
  // target) ends the fade unchanged. dt is not checked.
  void update(float dt) noexcept;
};

}  // namespace tarn_ui
