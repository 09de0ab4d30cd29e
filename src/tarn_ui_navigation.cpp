/*
 * Chooses where focus moves and turns raw input into navigation moves. findFocusInDirection maps
 * every rectangle into a Frame for the direction, so one scoring path serves all four directions.
 * Best keeps the winner of a single pass, and a second pass handles wrapping. findFocusInTabOrder
 * turns candidates into TabKeys and uses their defaulted ordering to find, in one pass, both the
 * neighbour and the end to wrap to. DirectionRepeater::feed sends events to the per-source press
 * and release methods, which keep bitmasks of held directions and per-controller PadState slots;
 * start and releaseUnheld set and clear the single active direction that update times.
 */
#include "tarn_ui_navigation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarn_ui {

namespace {

// Only the enumerators 0..3 pass; any other value cast into the enum fails, and the callers then
// return 0 or nullopt.
bool isDirection(NavDirection d) noexcept {
  return static_cast<unsigned>(d) <= static_cast<unsigned>(NavDirection::down);
}

bool isFinite(const Rect& r) noexcept {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

struct Extent {
  double lo = 0.0;
  double hi = 0.0;
  // Halves first: the sum of two large finite edges must not overflow.
  [[nodiscard]] double centre() const noexcept { return lo * 0.5 + hi * 0.5; }
};

// Orders the edges, so an inverted rectangle (left > right) gives the same extent as the upright
// one.
Extent extent(double a, double b) noexcept { return a <= b ? Extent{a, b} : Extent{b, a}; }

// A rectangle seen from the direction of travel: `along` grows in the direction, `across` is the
// other axis. Moving left or up mirrors the along axis, so every direction becomes "towards +along".
struct Frame {
  Extent along{};
  Extent across{};
};

Frame frameOf(const Rect& r, NavDirection d) noexcept {
  const Extent x = extent(r.left, r.right);
  const Extent y = extent(r.top, r.bottom);
  switch (d) {
    case NavDirection::right: return Frame{x, y};
    // Mirrors the axis: x {10, 30} becomes along {-30, -10}, so the left edge 10 is now the high
    // end, and "beyond hi" means further left.
    case NavDirection::left: return Frame{Extent{-x.hi, -x.lo}, y};
    case NavDirection::down: return Frame{y, x};
    case NavDirection::up: return Frame{Extent{-y.hi, -y.lo}, x};
  }
  // Reached only for an out-of-range direction; findFocusInDirection rejects those before calling,
  // and DirectionRepeater never calls this.
  return Frame{};
}

// The gap between two extents, 0 when they overlap or touch.
double gap(const Extent& a, const Extent& b) noexcept { return std::max(0.0, std::max(b.lo - a.hi, a.lo - b.hi)); }

// Touching counts as overlapping (b.lo == a.hi), so the wrap band includes rows that only share an
// edge.
bool overlaps(const Extent& a, const Extent& b) noexcept { return b.lo <= a.hi && a.lo <= b.hi; }

// Lower score wins; equal scores go to the lower tree index, then to the earlier span position
// (the caller walks the span forwards, so a strict comparison keeps the earlier one).
struct Best {
  std::size_t index = 0;
  double score = 0.0;
  std::uint32_t tree_index = 0;
  bool found = false;

  void offer(std::size_t i, double s, std::uint32_t tree) noexcept {
    // The negated test means a NaN score, which compares false both ways, replaces nothing once a
    // winner exists.
    if (found && !(s < score || (s == score && tree < tree_index))) return;
    index = i;
    score = s;
    tree_index = tree;
    found = true;
  }
};

// Gives left 1, right 2, up 4, down 8; every caller passes a checked or stored valid direction, so
// the shift stays below 4.
std::uint8_t bitOf(NavDirection d) noexcept { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(d)); }

std::optional<NavDirection> keyDirection(std::uint32_t key) noexcept {
  switch (static_cast<Key>(key)) {
    case Key::left: return NavDirection::left;
    case Key::right: return NavDirection::right;
    case Key::up: return NavDirection::up;
    case Key::down: return NavDirection::down;
    default: return std::nullopt;
  }
}

std::optional<NavDirection> padDirection(std::uint32_t button) noexcept {
  switch (static_cast<GamepadButton>(button)) {
    case GamepadButton::dpad_left: return NavDirection::left;
    case GamepadButton::dpad_right: return NavDirection::right;
    case GamepadButton::dpad_up: return NavDirection::up;
    case GamepadButton::dpad_down: return NavDirection::down;
    default: return std::nullopt;
  }
}

// The stick lets go at this fraction of the dead zone.
constexpr double kStickRelease = 0.8;

}  // namespace

// Example for right, current x 0..100 y 0..40: A at x 120..200 y 0..40 scores 20 + 0 = 20; B at x
// 110..150 y 60..100 scores 10 + 2*20 = 50; A wins.
ElementId findFocusInDirection(std::span<const FocusCandidate> candidates, const FocusCandidate& current,
                               NavDirection direction, const NavigationOptions& options) noexcept {
  if (!isDirection(direction) || !isFinite(current.rect)) return 0;
  const Frame from = frameOf(current.rect, direction);
  const auto competes = [&](const FocusCandidate& c) {
    if (c.id == 0 || c.id == current.id || !isFinite(c.rect)) return false;
    return !options.contain_in_group || c.group_id == current.group_id;
  };

  Best best{};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const FocusCandidate& c = candidates[i];
    if (!competes(c)) continue;
    const Frame to = frameOf(c.rect, direction);
    // Tests the centre, not the near edge: with current x 0..100, a candidate x 80..140 (centre
    // 110) qualifies with along 0, but one at x 40..140 (centre 90) does not.
    if (!(to.along.centre() > from.along.hi)) continue;
    const double along = std::max(0.0, to.along.lo - from.along.hi);
    const double across = gap(from.across, to.across);
    best.offer(i, along + 2.0 * across, c.tree_index);
  }
  if (best.found) return candidates[best.index].id;
  if (!options.wrap) return 0;

  // Round the end of the row (or column): the farthest candidate the other way in the same band.
  Best wrapped{};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const FocusCandidate& c = candidates[i];
    if (!competes(c)) continue;
    const Frame to = frameOf(c.rect, direction);
    if (!overlaps(from.across, to.across)) continue;
    // Scores by mirrored along centre, so the lowest wins: for right, the leftmost centre in the
    // band. The direction test is not applied here, because pass one already found nothing ahead.
    wrapped.offer(i, to.along.centre(), c.tree_index);
  }
  return wrapped.found ? candidates[wrapped.index].id : 0;
}

namespace {

// Position in tab order: positive tab indices first, by index; then index 0; ties by tree index,
// then span position.
struct TabKey {
  // 0 for a positive tab index, 1 otherwise; compared first, so every positive index sorts ahead
  // of index 0.
  int band = 0;
  std::int32_t tab_index = 0;
  std::uint32_t tree_index = 0;
  // Last in the comparison; positions differ, so two distinct candidates never have equal keys.
  std::size_t position = 0;

  friend constexpr auto operator<=>(const TabKey&, const TabKey&) noexcept = default;
};

TabKey tabKey(const FocusCandidate& c, std::size_t position) noexcept {
  if (c.tab_index > 0) return TabKey{0, c.tab_index, c.tree_index, position};
  // Negative indices also land here. competes drops them, but a current element with one still
  // gets a key and a tree position to continue from.
  return TabKey{1, 0, c.tree_index, position};
}

}  // namespace

ElementId findFocusInTabOrder(std::span<const FocusCandidate> candidates, ElementId current_id, bool backward,
                              const TabOptions& options) noexcept {
  const auto competes = [&](const FocusCandidate& c) {
    if (c.id == 0 || c.tab_index < 0) return false;
    return !options.contain_in_group || c.group_id == options.current_group;
  };

  // Searches every candidate, not only those that compete, so a current element outside the group
  // or with a negative index still anchors the order. The first match is used.
  std::optional<TabKey> from{};
  if (current_id != 0) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i].id == current_id) {
        from = tabKey(candidates[i], i);
        break;
      }
    }
  }

  // One pass keeps both the neighbour after `from` and the end to wrap to.
  std::optional<TabKey> neighbour{};
  std::optional<TabKey> end{};
  ElementId neighbour_id = 0;
  ElementId end_id = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const FocusCandidate& c = candidates[i];
    if (!competes(c)) continue;
    const TabKey k = tabKey(c, i);
    // With no anchor, every competitor is beyond, so the neighbour equals the end. Example: keys
    // A(0,2) B(0,5) C(1,0); forward from B gives C, and forward from C finds nothing, so wrap
    // gives A.
    const bool beyond = !from || (backward ? k < *from : k > *from);
    if (beyond && (!neighbour || (backward ? k > *neighbour : k < *neighbour))) {
      neighbour = k;
      neighbour_id = c.id;
    }
    // Forward keeps the smallest key, backward the largest, so Shift+Tab wraps from the first
    // element to the last.
    if (!end || (backward ? k > *end : k < *end)) {
      end = k;
      end_id = c.id;
    }
  }
  if (neighbour) return neighbour_id;
  return options.wrap ? end_id : 0;
}

bool carriesDirection(const InputEvent& event) noexcept {
  switch (event.event_type) {
    case InputEventType::key_down:
    case InputEventType::key_up: return keyDirection(event.key).has_value();
    case InputEventType::gamepad_button_down:
    case InputEventType::gamepad_button_up: return padDirection(event.button).has_value();
    case InputEventType::gamepad_axis:
      return event.button == static_cast<std::uint32_t>(GamepadAxis::left_x) ||
             event.button == static_cast<std::uint32_t>(GamepadAxis::left_y);
    default: return false;
  }
}

std::optional<NavDirection> pressedDirection(const InputEvent& event) noexcept {
  if (event.event_type == InputEventType::key_down) return keyDirection(event.key);
  if (event.event_type == InputEventType::gamepad_button_down) return padDirection(event.button);
  return std::nullopt;
}

std::optional<NavDirection> DirectionRepeater::feed(const InputEvent& event) noexcept {
  switch (event.event_type) {
    case InputEventType::key_down:
      // For gamepad events, key names the controller, button the button or axis, and delta the
      // axis value.
      if (const auto d = keyDirection(event.key)) return pressKey(*d);
      return std::nullopt;
    case InputEventType::key_up:
      if (const auto d = keyDirection(event.key)) releaseKey(*d);
      return std::nullopt;
    case InputEventType::gamepad_button_down:
      if (const auto d = padDirection(event.button)) return pressPad(*d, event.key);
      return std::nullopt;
    case InputEventType::gamepad_button_up:
      if (const auto d = padDirection(event.button)) releasePad(*d, event.key);
      return std::nullopt;
    case InputEventType::gamepad_axis: {
      const bool x = event.button == static_cast<std::uint32_t>(GamepadAxis::left_x);
      if (!x && event.button != static_cast<std::uint32_t>(GamepadAxis::left_y)) return std::nullopt;
      // An axis event carries one axis; the other is read from the stored slot. When every slot
      // holds something, the event is dropped.
      const PadState* p = padState(event.key, true);
      if (p == nullptr) return std::nullopt;
      return x ? setStick(event.delta, p->stick_y, event.key) : setStick(p->stick_x, event.delta, event.key);
    }
    case InputEventType::gamepad_disconnected: releaseController(event.key); return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<NavDirection> DirectionRepeater::pressKey(NavDirection direction) noexcept {
  // A key_down for an already held key makes no move; repeats come only from update.
  if (!isDirection(direction) || (held_keys & bitOf(direction)) != 0) return std::nullopt;
  held_keys = static_cast<std::uint8_t>(held_keys | bitOf(direction));
  return start(direction);
}

void DirectionRepeater::releaseKey(NavDirection direction) noexcept {
  if (!isDirection(direction)) return;
  held_keys = static_cast<std::uint8_t>(held_keys & ~bitOf(direction));
  releaseUnheld();
}

std::optional<NavDirection> DirectionRepeater::pressPad(NavDirection direction, std::uint32_t pad) noexcept {
  if (!isDirection(direction)) return std::nullopt;
  PadState* p = padState(pad, true);
  if (p == nullptr || (p->held & bitOf(direction)) != 0) return std::nullopt;
  p->held = static_cast<std::uint8_t>(p->held | bitOf(direction));
  // Rebuilt from all slots rather than cleared bitwise, because another controller may hold the
  // same direction.
  updateHeldPad();
  // Restarts the timer even when this direction was already active from another source, so a
  // second source's press is a fresh move.
  return start(direction);
}

void DirectionRepeater::releasePad(NavDirection direction, std::uint32_t pad) noexcept {
  PadState* p = padState(pad, false);
  if (!isDirection(direction) || p == nullptr) return;
  p->held = static_cast<std::uint8_t>(p->held & ~bitOf(direction));
  updateHeldPad();
  releaseUnheld();
}

std::optional<NavDirection> DirectionRepeater::setStick(double x, double y, std::uint32_t pad) noexcept {
  PadState* p = padState(pad, true);
  if (p == nullptr) return std::nullopt;
  p->stick_x = std::isnan(x) ? 0.0 : x;
  p->stick_y = std::isnan(y) ? 0.0 : y;
  // NaN takes the default; a negative zone counts as 0, so only a centred stick is at rest.
  const double dead_zone =
      std::isnan(settings.dead_zone) ? RepeatSettings{}.dead_zone : std::max(settings.dead_zone, 0.0);
  const double ax = std::fabs(p->stick_x);
  const double ay = std::fabs(p->stick_y);
  const double larger = std::max(ax, ay);

  std::optional<NavDirection> wanted = p->stick_direction;
  // Hysteresis with the default zone 0.5: the stick pushes above 0.5 and lets go at 0.4 or below;
  // between the two, the previous direction is kept.
  if (larger > dead_zone) {
    // A tie goes horizontal; x 0.6, y -0.7 gives up, because y is larger and negative.
    if (ax >= ay) {
      wanted = p->stick_x > 0.0 ? NavDirection::right : NavDirection::left;
    } else {
      wanted = p->stick_y > 0.0 ? NavDirection::down : NavDirection::up;
    }
  } else if (larger <= dead_zone * kStickRelease) {
    wanted.reset();
  }
  // An unchanged direction is no new press, so a stick held still makes no move here.
  if (wanted == p->stick_direction) return std::nullopt;
  p->stick_direction = wanted;
  if (wanted) return start(*wanted);
  releaseUnheld();
  return std::nullopt;
}

void DirectionRepeater::releaseController(std::uint32_t pad) noexcept {
  PadState* p = padState(pad, false);
  if (p == nullptr) return;
  *p = PadState{};
  // The slot keeps the controller's id but now holds nothing, so padState may give it to another
  // controller.
  p->pad = pad;
  updateHeldPad();
  releaseUnheld();
}

std::optional<NavDirection> DirectionRepeater::update(double dt) noexcept {
  if (!active_direction) return std::nullopt;
  // A NaN, negative or infinite dt adds nothing, but a due repeat can still fire from time already
  // elapsed.
  if (std::isfinite(dt) && dt > 0.0) elapsed += dt;
  const double rate = settings.repeat_rate;
  // A non-positive or NaN rate stops repeats only; presses still move through feed.
  if (!(rate > 0.0)) return std::nullopt;
  const double interval = 1.0 / rate;  // 0 for an infinite rate: a repeat every update
  const double delay = settings.repeat_delay > 0.0 ? settings.repeat_delay : 0.0;  // NaN counts as 0
  const double due = repeating ? interval : delay;
  if (!(elapsed >= due)) return std::nullopt;
  elapsed -= due;
  // Missed repeats are dropped, keeping the phase: at most one move per update.
  elapsed = interval > 0.0 ? std::fmod(elapsed, interval) : 0.0;
  repeating = true;
  return active_direction;
}

void DirectionRepeater::reset() noexcept {
  // Settings survive a reset; every other field returns to its default.
  const RepeatSettings kept = settings;
  *this = DirectionRepeater{};
  settings = kept;
}

std::optional<NavDirection> DirectionRepeater::start(NavDirection direction) noexcept {
  active_direction = direction;
  repeating = false;
  elapsed = 0.0;
  return direction;
}

DirectionRepeater::PadState* DirectionRepeater::padState(std::uint32_t pad, bool take) noexcept {
  PadState* idle = nullptr;
  for (PadState& p : pads) {
    if (p.pad == pad) return &p;
    // Idle means no d-pad button and no stick direction, whatever axis values are stored; taking
    // the slot clears them.
    if (idle == nullptr && p.held == 0 && !p.stick_direction) idle = &p;
  }
  if (!take || idle == nullptr) return nullptr;
  *idle = PadState{};
  idle->pad = pad;
  return idle;
}

void DirectionRepeater::updateHeldPad() noexcept {
  std::uint8_t held = 0;
  for (const PadState& p : pads) held = static_cast<std::uint8_t>(held | p.held);
  held_pad = held;
}

void DirectionRepeater::releaseUnheld() noexcept {
  if (!active_direction) return;
  const NavDirection d = *active_direction;
  // The active direction stops only when no key, no d-pad and no stick still holds it.
  if (((held_keys | held_pad) & bitOf(d)) != 0) return;
  for (const PadState& p : pads) {
    if (p.stick_direction == d) return;
  }
  active_direction.reset();
  repeating = false;
  elapsed = 0.0;
}

}  // namespace tarn_ui
