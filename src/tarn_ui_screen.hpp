// tarn_ui_screen: one interface with its widgets bound to its elements, routed and driven for you.
//
// A UiScreen owns a canvas and the widgets bound to its elements (buttons, sliders, scroll bars,
// scroll boxes, hover-only elements, faders). It routes pointer events to them, detects clicks,
// keeps scroll boxes, their content and their bars in step, and advances every widget in time.
// It is a host of the core: it uses only the core's public operations, and everything it does can
// still be done by hand.
//
// Each frame the host:
//   1. passes every InputEvent of the frame to handleInput, oldest first;
//   2. calls update(dt): coasting, scroll-bar fades, faders, held navigation keys and stick;
//   3. calls layout(): widget values into transforms, the automatic layout (setStack), the
//      canvas's layout pass, scroll sizes from the layout, and a new hit test at the last pointer
//      position (hover follows content);
//   4. paints (the painter, or its own code from the canvas's elements) and renders.
// Call layout() once after building the tree, so the first events hit laid-out elements.
//
// Device scaling (off by default): with `device.enabled` the elements are laid out in reference
// units (layout() keeps the canvas's viewport at the reference area), pointer positions arrive in
// device pixels and are mapped back before routing, and the painter draws in device pixels. The
// settings' lengths (wheel_step, drag_threshold) are then reference units.
//
// Fields the screen writes (one writer each): the `state` of every bound element (from its
// widget's interactable) and of a slider's handle and a scroll bar's thumb (their widget's state,
// when they are children of the slider's track or of the bar), the canvas's hovered_id and pressed_id, the
// `interactable` flag of bound elements (set when bound), the anchors of a slider's fill and handle, the offsets of a
// scroll box's content (moved by the change of scroll_offset), the `visible` flag of a scroll box's bars and of faded
// elements, and the bars' value and handle_size. The automatic layout (setStack) writes the anchors and offsets of
// every visible child of a container, and the offsets of a fitting container on the axes it fits (see
// tarn_ui_layout_stack.hpp): bound widgets' driven elements (a slider's fill and handle, a scroll box's content, a
// bar's thumb) must not be such children, or the two writers fight; a scroll box's content may itself be a fitting
// container. Moving focus into a scroll view sets the box's scroll_offset (or starts its coasting: see
// animate_scroll_into_view). Unbound elements keep the canvas's hover and press rules.
//
// Storage: bindings, widgets and their index grow through the allocator given to init; binding
// can fail with Error::out_of_memory and then changes nothing. Routing, update and layout allocate
// nothing. Widgets never move: a pointer returned by a bind call or a lookup stays valid until that
// element is unbound (or the screen is deinited), whatever else is created or bound.
//
// Focus: one element at a time has the keyboard and gamepad focus (focusedElement()). Tab and
// Shift+Tab go through the focusable elements in tab order; the arrow keys, the d-pad and the left
// stick move it spatially (findFocusInDirection over the last layout's rectangles), and repeat
// while held (settings.navigation_repeat, driven by update). Enter, Space and the confirm button
// press the focused button and click it on release; Escape and back call on_cancel. A gamepad event
// acts only on what its own controller (InputEvent::key) holds: another pad's confirm neither
// repeats nor releases the press, and its centred stick, d-pad release or disconnect lets go of
// nothing the first pad holds. A focused
// slider takes the arrows along its axis (and Home, End); a focused scroll box (or scroll bar, along
// its axis) scrolls with the arrows while it has room that way, and with Page Up, Page Down, Home
// and End. A pointer press
// focuses the focusable widget it presses. Focus moved by keys or setFocus scrolls every
// enclosing scroll view so the element is fully visible. Each move lists the focusable elements
// into scratch storage from the allocator, grown only when the canvas outgrew it (out of memory:
// the move does nothing). Rules of focusability: see canFocus; of groups: see FocusGroup.
//
// Layers: what is painted on top takes the pointer. Hit testing (pointer, wheel, taps) picks,
// among the elements under the point, the one the painter draws last: the highest paintOrder
// (the element's layer, then its draw_order), ties to the later one in the store. setLayer puts a
// subtree above (or below) the rest as one unit; the layer is inherited by every descendant that
// sets none of its own, so elements created later inside or outside stay where their layer puts
// them. Popups and modal dialogs (openPopup, openModal) are overlays: stacked above every layer,
// the latest on top. An element takes no hover, press, click, wheel or focus while it or any
// ancestor is hidden or disabled, and a bound widget under a disabled ancestor shows `disabled`;
// a press whose widget is hidden or disabled (itself or an ancestor) before its release ends
// without a click at the next layout. The canvas's own handleInput, used directly, keeps its rule.
//
// Overlays: a modal blocks the pointer everywhere outside it and the overlays above it (presses
// there do nothing, the wheel scrolls nothing below, nothing below is hovered), takes focus
// (initial_focus, or the first in tab order inside), keeps Tab and the arrows inside, and gives
// focus back to what had it when it closes. A popup (a dropdown's list, a context menu) is closed
// by a press outside it: the press closes every popup above what it lands in, and goes no further
// (it neither presses nor focuses what lies below). Escape and the gamepad's back close the
// topmost overlay; with none open they reach on_cancel. Opening shows the overlay's root and
// closing hides it (the screen writes its `visible`): a dimmed backdrop is a full-screen root with
// the dialog as its child.
//
// Hooks run inside handleInput, update and layout. A hook may create elements, bind, unbind and
// rebind (its own element included), enable and disable: the screen holds no pointer into the
// canvas across a hook, and a widget unbound by a hook is not called again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_incremental.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_layout_stack.hpp"
#include "tarn_ui_navigation.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_scaling.hpp"
#include "tarn_ui_screen_records.hpp"
#include "tarn_ui_scroll.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// A clickable element. A click is a press and a release of a press button (see ScreenSettings) on
// the same enabled button, not turned into a drag of an enclosing scroll box.
struct Button {
  Interactable interactable{};
  // Called once per click, after the interactable's released_callback, with the release point.
  ActionCallback on_click = noopActionCallback;
};

struct ScreenSettings {
  // Bit b set: a mouse_down whose `button` is b starts a press, and only the mouse_up of that same
  // button ends it (a touch press ends with its touch_up). Other buttons (and buttons from 32 on)
  // neither press nor disturb a press in progress. The default takes 0 (hosts that leave `button`
  // unset) and 1 (SDL's left button).
  std::uint32_t press_buttons = 0b11;
  // Pixels a scroll event's delta of 1 scrolls (positive delta moves the content down or right).
  double wheel_step = 48.0;
  // Pixels the pointer may move while a button inside a scroll box is pressed before the press
  // becomes a drag of the scroll box (the button then is released without a click).
  double drag_threshold = 8.0;
  // Directional moves (arrows, d-pad, stick) with nothing in that direction go round to the far
  // end of the row or column (see findFocusInDirection).
  bool wrap_focus = false;
  // Tab past the last element goes back to the first (Shift+Tab past the first to the last).
  bool wrap_tab = true;
  // The stick's dead zone, and the delay and rate at which a held arrow, d-pad or stick repeats.
  RepeatSettings navigation_repeat{};
  // Scrolling a focused element into view coasts there (the box's own motion over its
  // momentum_duration, starting at the speed that travels exactly the distance) instead of
  // jumping. A box without coasting (momentum_duration not above 0) jumps.
  bool animate_scroll_into_view = false;
  // layout() recomputes only the elements marked changed (and their descendants, and new
  // elements) through a LayoutTracker, instead of every element. The screen marks what it writes
  // itself (slider fill and handle, scroll content, bar handles); the host marks its own transform
  // and parent_id writes with markChanged. An unmarked write keeps the old rectangle until the
  // next full pass (markAllChanged, or this setting off).
  bool incremental_layout = false;
};

// The screen's device-scaling stage (see tarn_ui_scaling.hpp). Plain values the host rewrites at
// any time, a window resize or a move to another display included: the next event, layout and paint
// use them, and nothing allocates.
struct ScreenDeviceScaling {
  // Off: canvas units are device pixels, events are routed as they come and the painter draws
  // the canvas's rectangles as they are. Nothing below is read.
  bool enabled = false;
  // Reference and device sizes, pixel density and projection. `scaling.mode` is the mode only while
  // `mode_wins` is set; otherwise the mode is the `transform.scale_to_device` of the root element
  // (the first element in store order without a parent; `none` when there is none).
  DeviceScaling scaling{};
  bool mode_wins = false;
};

// A control the screen drives (a tab view, a text field, a tooltip): attached, it sees each event
// the host gives UiScreen::handleInput before the screen routes it, and true from `input` takes the
// event; `update` runs at the end of UiScreen::update. A control with `navigate` is offered each
// directional move (the arrows, the d-pad and the left stick, on the press and on each repeat, the
// screen's DirectionRepeater timing them) before the screen acts on it, and true takes the move;
// such a control's `input` does not see the events those moves come from (carriesDirection), so the
// three sources act alike. Any function may be null. ScreenControl::of(control) calls the
// control's own handleInput(const InputEvent&), update(double) and navigate(NavDirection),
// whichever it has.
struct ScreenControl {
  void* self = nullptr;
  bool (*input)(void* self, const InputEvent& event) noexcept = nullptr;
  void (*update)(void* self, double dt) noexcept = nullptr;
  bool (*navigate)(void* self, NavDirection direction) noexcept = nullptr;

  template <class T>
  static ScreenControl of(T& control) noexcept {
    ScreenControl c;
    c.self = &control;
    if constexpr (requires(T & t, const InputEvent& e) { t.handleInput(e); }) {
      c.input = [](void* p, const InputEvent& event) noexcept { return static_cast<T*>(p)->handleInput(event); };
    }
    if constexpr (requires(T & t) { t.update(0.0); }) {
      c.update = [](void* p, double dt) noexcept { static_cast<T*>(p)->update(dt); };
    }
    if constexpr (requires(T & t) { t.navigate(NavDirection::left); }) {
      c.navigate = [](void* p, NavDirection direction) noexcept { return static_cast<T*>(p)->navigate(direction); };
    }
    return c;
  }
};

// Why an overlay closed, for its on_close hook.
enum class OverlayClose : std::uint8_t {
  by_host = 0,          // closeOverlay, or an overlay below it closed
  cancelled = 1,        // Escape or the gamepad's back
  pressed_outside = 2,  // a popup, by a press outside it
};

using OverlayHook = Hook<ElementId, OverlayClose>;

struct OverlaySettings {
  // Blocks the pointer outside the overlay and keeps focus inside; a popup instead closes on a
  // press outside it.
  bool modal = false;
  // Focused on opening when it can take focus. 0: a modal focuses the first element in tab order
  // inside it; a popup leaves focus where it is.
  ElementId initial_focus = 0;
  // Called after the overlay closed (hidden, taken off the stack, focus given back), with its root.
  OverlayHook on_close{};
};

// What changed on a screen since a reader last looked (see UiScreen::changesSince).
struct ScreenChanges {
  // The serial to remember for the next call.
  std::uint64_t serial = 0;
  // True: anything may have changed (rectangles, flags, fades, bindings, or a screen not in
  // incremental mode). False: only the painted state of `elements` did (none when empty).
  bool everything = true;
  std::span<const ElementId> elements{};
  // With everything false: elements whose whole subtree (the element included) may have new
  // rectangles, from a layout that moved nothing else (a scrolled list's content). A reader that
  // does not follow subtrees must treat a non-empty list as everything.
  std::span<const ElementId> subtrees{};
};

// Everything bound to one element, from one lookup; null pointers for what is not bound.
struct ScreenBinding {
  WidgetKind kind = WidgetKind::none;
  const Interactable* interactable = nullptr;
  const Slider* slider = nullptr;
  const ScrollBar* scroll_bar = nullptr;
  const ScrollBox* scroll_box = nullptr;
  const Fader* fader = nullptr;
};

class UiScreen {
 public:
  // Allocates nothing and cannot fail. Everything is later taken from allocator's memory resource,
  // which must outlive the screen (and every screen it is moved into).
  static UiScreen init(Allocator allocator, Rect viewport) noexcept;

  UiScreen() noexcept = default;
  UiScreen(const UiScreen&) = delete;
  UiScreen& operator=(const UiScreen&) = delete;
  UiScreen(UiScreen&& other) noexcept;
  UiScreen& operator=(UiScreen&& other) noexcept;
  ~UiScreen() { deinit(); }

  // Releases the canvas and every binding; widget pointers die with it.
  void deinit() noexcept;

  // The element store. Create and edit elements here; the screen reads it on every call.
  [[nodiscard]] UiCanvas& canvas() noexcept { return canvas_; }
  [[nodiscard]] const UiCanvas& canvas() const noexcept { return canvas_; }

  // Binding makes the element interactable (the canvas's flag) and gives the widget's interactable
  // the element's identifier. An element has at most one widget: binding a bound element replaces
  // its widget as unbind would (its fader stays). The element need not exist yet.
  // Errors: out_of_memory, with the screen unchanged.
  Result<Interactable*> bindHoverable(ElementId element) noexcept;
  Result<Button*> bindButton(ElementId element, ActionCallback on_click = {}) noexcept;
  // `track` takes the presses; a press jumps the value to the pointer, then drags. The screen keeps
  // `fill`'s far anchor (right, or bottom when vertical) and `handle`'s anchors on both sides of
  // the axis at the normalized value; either may be 0. `handle` is made interactable too.
  Result<Slider*> bindSlider(ElementId track, Orientation orientation = Orientation::horizontal, ElementId fill = 0,
                             ElementId handle = 0) noexcept;
  // The element is the bar's track. When `handle` is not 0 the screen anchors it over the bar's
  // handle rectangle. A bar given to bindScrollBox follows that box and moves it.
  Result<ScrollBar*> bindScrollBar(ElementId bar, Orientation orientation = Orientation::vertical,
                                   ElementId handle = 0) noexcept;
  // `view` is the visible area and takes the drags; `content` is its child that scrolls. Bars given
  // here that are not bound yet are bound as scroll bars of the matching orientation.
  Result<ScrollBox*> bindScrollBox(ElementId view, ElementId content, ElementId vertical_bar = 0,
                                   ElementId horizontal_bar = 0) noexcept;
  // A fader advanced by update; while its level is 0 the element is hidden. Independent of the
  // element's widget. Starts fully shown (level 1).
  Result<Fader*> bindFader(ElementId element) noexcept;

  // Removes the element's widget, fader, focus settings, layer and selected flag. A press or drag under way ends
  // without a hook; the element keeps its flags and state as they are. False when nothing was bound.
  bool unbind(ElementId element) noexcept;

  // O(1) lookups; nullptr when the element has no such widget.
  [[nodiscard]] WidgetKind kindOf(ElementId element) const noexcept;
  [[nodiscard]] Interactable* interactable(ElementId element) noexcept;
  [[nodiscard]] Button* button(ElementId element) noexcept;
  [[nodiscard]] Slider* slider(ElementId element) noexcept;
  [[nodiscard]] ScrollBar* scrollBar(ElementId element) noexcept;
  [[nodiscard]] ScrollBox* scrollBox(ElementId element) noexcept;
  [[nodiscard]] Fader* fader(ElementId element) noexcept;
  [[nodiscard]] const Interactable* interactable(ElementId element) const noexcept;
  [[nodiscard]] const Slider* slider(ElementId element) const noexcept;
  [[nodiscard]] const ScrollBar* scrollBar(ElementId element) const noexcept;
  [[nodiscard]] const ScrollBox* scrollBox(ElementId element) const noexcept;
  [[nodiscard]] const Fader* fader(ElementId element) const noexcept;
  [[nodiscard]] ScreenBinding binding(ElementId element) const noexcept;
  // Changes whenever a widget or fader is bound or unbound: what binding() returned before stays
  // valid while it is unchanged.
  [[nodiscard]] std::uint64_t bindingGeneration() const noexcept { return generation_; }
  // Calls f(element, interactable) for every bound widget, in no particular order.
  template <class F>
  void forEachInteractable(F&& f) const;

  // Enables or disables the element (hit testing) and its widget's interactable together. Disabling
  // a pressed widget ends the press without a hook. Enabling an enabled element changes nothing;
  // enabling a disabled widget gives it the state the pointer gives it now (hover when the
  // pointer is over it). Disabling takes the element's descendants out of input too: they show
  // `disabled` from the next layout. False when the element does not exist.
  bool setEnabled(ElementId element, bool enabled) noexcept;

  // Marks the element selected (a checked toggle, the chosen radio button or tab) for painters:
  // the painter wears the style's selected look in place of normal and hover (see the painter's
  // header). The element need not be bound or exist yet; binding keeps the flag, unbind forgets
  // it. A change is logged like a state change, so tracked frames patch only this element.
  // Errors: invalid_element (0), out_of_memory (nothing changed).
  Result<void> setSelected(ElementId element, bool selected) noexcept;
  [[nodiscard]] bool isSelected(ElementId element) const noexcept {
    if (selected_count_ == 0) return false;
    const Entry* entry = index_.find(element);
    return entry != nullptr && entry->selected;
  }

  // ---- layers and overlays (see the top of this file) ----

  // Layers host subtrees may take; overlays lie above all of them.
  static constexpr std::int32_t kMinLayer = -63;
  static constexpr std::int32_t kMaxLayer = 63;
  // Puts the element's subtree on `layer` (clamped to kMinLayer..kMaxLayer), for painting and hit
  // testing alike; descendants with a layer of their own keep theirs. Layer 0 is the default.
  // Errors: invalid_element (0), out_of_memory (nothing changed). unbind forgets it.
  Result<void> setLayer(ElementId element, std::int32_t layer) noexcept;
  // The element inherits its parent's layer again. False when it had none of its own.
  bool clearLayer(ElementId element) noexcept;
  // The layer the element is painted and hit-tested on: its own, its nearest ancestor's, or 0;
  // an overlay's root and descendants are above kMaxLayer.
  [[nodiscard]] std::int32_t layerOf(ElementId element) const noexcept;
  // The layer the element gives its subtree: an overlay's for an open overlay's root, else the one
  // setLayer gave it; none when it inherits. Painters cache it while bindingGeneration() holds.
  [[nodiscard]] std::optional<std::int32_t> ownLayer(ElementId element) const noexcept;
  // The order the painter gives the element's commands and hit testing compares: draw_order
  // alone while no layer is set and no overlay is open; otherwise the layer in the high bits and
  // draw_order (clamped to +-kMaxLayeredDrawOrder) below.
  static constexpr std::int32_t kMaxLayeredDrawOrder = (1 << 23) - 1;
  [[nodiscard]] bool layered() const noexcept { return layer_roots_ > 0 || overlay_count_ > 0; }
  [[nodiscard]] static constexpr std::int32_t paintOrder(std::int32_t layer, std::int32_t draw_order,
                                                         bool layered) noexcept {
    if (!layered) return draw_order;
    const std::int32_t d = draw_order > kMaxLayeredDrawOrder    ? kMaxLayeredDrawOrder
                           : draw_order < -kMaxLayeredDrawOrder ? -kMaxLayeredDrawOrder
                                                                : draw_order;
    return layer * (1 << 24) + d;
  }
  [[nodiscard]] std::int32_t paintOrder(ElementId element) const noexcept;

  // Opens the element's subtree as an overlay on top of every layer and open overlay (opening an
  // open one brings it to the top with its new settings). Shows the root, moves focus as the
  // settings say. Errors: invalid_element (0 or no such element), out_of_memory (more than
  // kMaxOverlays open, or the settings' storage refused: nothing changed).
  static constexpr std::size_t kMaxOverlays = 32;
  Result<void> openOverlay(ElementId root, const OverlaySettings& overlay) noexcept;
  Result<void> openModal(ElementId root, ElementId initial_focus = 0, OverlayHook on_close = {}) noexcept {
    return openOverlay(root, OverlaySettings{true, initial_focus, on_close});
  }
  Result<void> openPopup(ElementId root, OverlayHook on_close = {}) noexcept {
    return openOverlay(root, OverlaySettings{false, 0, on_close});
  }
  // Closes the overlay and every one above it, topmost first: each is hidden, taken off the stack
  // and its on_close called (by_host). Focus inside a closed overlay goes back to what had it when
  // it opened (when that can still take focus; otherwise nowhere). False when it was not open.
  bool closeOverlay(ElementId root) noexcept;
  [[nodiscard]] bool isOverlayOpen(ElementId root) const noexcept;
  // The topmost open overlay's root, 0 when none; the topmost modal's root, 0 when none.
  [[nodiscard]] ElementId topOverlay() const noexcept;
  [[nodiscard]] ElementId topModal() const noexcept;
  [[nodiscard]] std::size_t overlayCount() const noexcept { return overlay_count_; }
  // Whether the element takes pointer input now: it and every ancestor visible and enabled, and
  // not below an open modal.
  [[nodiscard]] bool takesInput(ElementId element) const noexcept;

  // Routes one event: mouse_move, mouse_down, mouse_up, scroll, and touch, touch_move and touch_up
  // like the press button (a `touch` whose `button` is coded mouse_move or mouse_up routes as that
  // phase); key and gamepad events to the focus (see the top of this file). Other events are left
  // to the host. Returns whether a widget, an element or the focus took it: every arrow, d-pad and
  // left-stick event is taken; Tab when focus moved, Enter, Space and confirm when they pressed
  // or released a button, Escape and back when on_cancel is set, the others when they acted.
  // With device scaling on, the position of these events is in device pixels and is mapped back to
  // reference units first (deviceMapping().unmapPoint). A position with no reference point (an
  // empty mapping, or beyond a projection's horizon) is a pointer leaving: the event routes as a
  // move to a position that hits nothing (pointer() reads NaN, hover ends, a drag holds its last
  // value, nothing is pressed, a wheel scrolls nothing), except that the release of a held press
  // still ends it, outside every element (no click).
  bool handleInput(const InputEvent& event) noexcept;
  // Advances every scroll box, scroll bar and fader by dt seconds (NaN, zero or negative: no time
  // passes for the scroll widgets, as their own update says), then the repeat of a held arrow,
  // d-pad or stick (at most one move per call).
  void update(double dt) noexcept;
  // Widget values into transforms, the automatic layout, canvas.updateLayout(), scroll sizes from the rectangles, bars
  // from their boxes, element states from the widgets, and the pointer hit-tested again. Focus on
  // an element that can no longer take it is dropped (on_focus_changed(element, 0)).
  void layout() noexcept;
  // With settings.incremental_layout: the element's transform or parent_id was written, so the
  // next layout recomputes it and its descendants. markAllChanged: everything.
  // Marks also what else the host may have written on the element (flags, draw_order, its
  // widget's value or state): the next layout writes the widget's value and state back into the
  // canvas and painters draw the element anew.
  // Either one also makes the next layout run the automatic layout again, with or without
  // incremental layout (a label's new text, a child's new size or visibility, a container's child
  // moved by hand: mark the element). Stacks otherwise keep a container's placement while its
  // size and its children's sizes stand.
  void markChanged(ElementId element) noexcept;
  // markChanged for a write that leaves the element's enabled flag as it was (its transform,
  // visibility or draw order): the widgets under it keep their disabled states, so the next layout
  // does not write every widget it lays out again under it.
  void markMoved(ElementId element) noexcept;
  void markAllChanged() noexcept;
  // The debug check for missed marks (LayoutTracker::findUnmarkedChange over this screen's canvas):
  // the first element, in store order, whose rectangle a full pass would change; 0 when none.
  // Allocates one rectangle per element for the call. Errors: out_of_memory.
  [[nodiscard]] Result<ElementId> findUnmarkedChange() const noexcept { return tracker_.findUnmarkedChange(canvas_); }
  // Elements the last layout recomputed (every element without incremental_layout).
  [[nodiscard]] std::size_t lastLayoutCount() const noexcept { return last_layout_count_; }
  // Boxes around the store's runs of kBoundsRun elements as the last layout left them (hit
  // testing prunes by them): run r holds elements [r * kBoundsRun, (r + 1) * kBoundsRun), and its
  // box surrounds the rectangles of those with no side inverted (a box holding no point when there
  // are none); a rectangle with a NaN edge makes it the whole plane. Empty when elements were
  // created since. Valid until the next layout.
  static constexpr std::size_t kBoundsRun = 16;
  [[nodiscard]] std::span<const screen_detail::HitNode> runBounds() const noexcept {
    if (hit_levels_ == 0 || ordered_count_ != canvas_.size()) return {};
    return {hit_nodes_, (ordered_count_ + kBoundsRun - 1) / kBoundsRun};
  }
  // Whether the last layout hit-tested the pointer again. With incremental_layout it does so only
  // when the pointer moved or something other than element states changed since the pointer was
  // last hit-tested; otherwise after every layout (while hasPointer()).
  [[nodiscard]] bool lastLayoutHitTested() const noexcept { return last_layout_hit_tested_; }
  // For painters that keep their last frame: what changed since the serial a reader got from the
  // previous call (0: never called). With incremental_layout the screen lists the elements whose
  // `state` it wrote, whose shown focus moved or whose rectangle a layout recomputed (the
  // descendants of a moved element included), and reports everything for any other change it
  // made or was told of (a full layout pass, a flag or fade it wrote, a binding, markChanged);
  // without it, every call reports everything. The list reaches back to the start of the
  // previous layout: a reader that skipped a frame sees everything.
  [[nodiscard]] ScreenChanges changesSince(std::uint64_t serial) const noexcept;

  // The topmost element under the pointer that takes it, clipped by enclosing scroll views; 0 when
  // none. Uses the rectangles of the last layout.
  [[nodiscard]] ElementId hitTest(Vec2 point) const noexcept;
  // The element whose widget shows hover (0: none), and the one whose widget holds the pointer
  // between a press and its release (0: none).
  [[nodiscard]] ElementId hoveredWidget() const noexcept { return hover_widget_; }
  [[nodiscard]] ElementId capturedWidget() const noexcept { return captured_; }
  // The latest pointer position routed; (0, 0) before any.
  [[nodiscard]] Vec2 pointer() const noexcept { return pointer_; }
  // Whether any pointer event was routed yet: layout hit-tests the pointer again only then.
  [[nodiscard]] bool hasPointer() const noexcept { return pointer_known_; }

  // ---- automatic layout ----

  // Stacks, wrapping rows and grids (tarn_ui_layout_stack.hpp): layout() runs them right before the
  // anchored pass, in full without incremental_layout, otherwise only after a settings change,
  // markChanged, markAllChanged, new elements or a new viewport (marking the children it moved).
  // Errors: invalid_element (0), out_of_memory (nothing changed).
  Result<void> setStack(ElementId element, const StackLayout& layout) noexcept {
    return stacks_.setStack(element, layout);
  }
  Result<void> setStackItem(ElementId element, const StackItem& item) noexcept {
    return stacks_.setItem(element, item);
  }
  void clearStack(ElementId element) noexcept { stacks_.clearStack(element); }
  void clearStackItem(ElementId element) noexcept { stacks_.clearItem(element); }
  [[nodiscard]] const StackLayouts& stacks() const noexcept { return stacks_; }
  // Sizes content-fitting items (UiPainter::contentMeasurer() measures their labels). Its context
  // must outlive the screen's use of it.
  void setContentMeasurer(ContentMeasurer measurer) noexcept {
    measurer_ = measurer;
    stacks_.markDirty();
  }

  // ---- focus ----

  // Whether the element can take focus now: it has a widget, is focusable (buttons, sliders,
  // scroll bars and scroll boxes by default, hoverables not; see setFocusable), is enabled, its
  // interactable handles events, it and every ancestor are visible, and every ancestor is enabled
  // (a disabled panel keeps focus out of its children).
  [[nodiscard]] bool canFocus(ElementId element) const noexcept;
  // Opts a bound element in or out of focus, whatever its widget's default. The setting may be
  // given before binding. Errors: invalid_element (0), out_of_memory (nothing changed).
  Result<void> setFocusable(ElementId element, bool focusable) noexcept;
  // Tab order: positive indices first, ascending; then 0 (the default) in store order; negative:
  // skipped by Tab, still reached by the arrows. Errors as setFocusable.
  Result<void> setTabIndex(ElementId element, std::int32_t tab_index) noexcept;
  // Makes the element's descendants a focus group (see FocusGroup); none removes it. The element
  // need not be bound. Errors as setFocusable.
  Result<void> setFocusGroup(ElementId element, FocusGroup group) noexcept;

  // The focused element, 0 for none. After each layout it can take focus (canFocus).
  [[nodiscard]] ElementId focusedElement() const noexcept { return focus_; }
  // Whether the focus should be drawn: set when keys or the gamepad navigate (Tab, arrows, d-pad,
  // stick, the keys a focused widget takes), cleared by every pointer press. The painter shows
  // LookState::focused only while it is set.
  [[nodiscard]] bool focusVisible() const noexcept { return focus_visible_; }
  void setFocusVisible(bool visible) noexcept { showFocus(visible); }
  // Focuses the element and scrolls it into view; 0 clears the focus. False, with nothing changed,
  // when the element cannot take focus. focusVisible is left as it is.
  bool setFocus(ElementId element) noexcept;
  // What the arrow keys and Tab do, for a host that maps its own input: moves focus as the keys
  // would (without adjusting a focused slider or scroll box), shows it, and scrolls it into view.
  // With no element focused, either one focuses the first element in tab order (the last when
  // backward). False when focus did not move.
  bool moveFocus(NavDirection direction) noexcept;
  bool moveFocusInTabOrder(bool backward) noexcept;
  // The element a key or gamepad press holds pressed until its release; 0 when none.
  [[nodiscard]] ElementId keyPressedWidget() const noexcept { return key_pressed_; }

  ScreenSettings settings{};
  // Attaches a control (see ScreenControl): controls see events in the order attached, and the
  // first that takes one ends its way. Attaching the same control again changes nothing. The
  // control must stay where it is until detached, the screen deinitialized or moved (a moved
  // screen keeps its controls, which must be bound to it again). Errors: invalid_element (a null
  // self), out_of_memory (nothing attached). Not a per-frame call: the list grows here.
  Result<void> attach(ScreenControl control) noexcept;
  template <class T>
  Result<void> attach(T& control) noexcept {
    return attach(ScreenControl::of(control));
  }
  // Detaches the control whose self is `control`; false when it was not attached. Safe from inside
  // a control's own input or update.
  bool detach(const void* control) noexcept;
  [[nodiscard]] std::size_t controlCount() const noexcept;
  // Whether `element` is `root` or lies in its subtree (false for 0, a missing element or a cycle).
  [[nodiscard]] bool isInSubtree(ElementId element, ElementId root) const noexcept;

  // Called after focus moved, with the element that had it and the one that has it (0: none).
  Hook<ElementId, ElementId> on_focus_changed{};
  // Called by Escape and the gamepad's back button with the focused element (0: none).
  Hook<ElementId> on_cancel{};
  // The mapping from reference units to device pixels in effect now (see ScreenDeviceScaling),
  // computed on each call from `device` and the root's mode; the default mapping (the identity)
  // while device scaling is off.
  [[nodiscard]] DeviceMapping deviceMapping() const noexcept;
  ScreenDeviceScaling device{};

 private:
  using Entry = screen_detail::IndexEntry;

  [[nodiscard]] Interactable* interactableOf(const Entry& entry) noexcept;
  void freeWidget(Entry& entry) noexcept;
  void cancelInteraction(const Entry& entry) noexcept;
  void leave() noexcept;
  template <class Offer>
  bool offerControls(Offer offer) noexcept;
  bool controlsTake(const InputEvent& event) noexcept;
  bool controlsNavigate(NavDirection direction) noexcept;
  void updateControls(double dt) noexcept;
  void closeControlHoles() noexcept;
  void recycleIfIdle() noexcept;

  [[nodiscard]] bool isClipped(const UiElement& element, Vec2 point) const noexcept;
  [[nodiscard]] ElementId widgetFor(ElementId element) const noexcept;
  [[nodiscard]] ElementId enclosingScrollBox(ElementId element) const noexcept;
  [[nodiscard]] Rect rectOf(ElementId element) const noexcept;
  void syncState(ElementId widget_element) noexcept;
  void writeState(ElementId widget_element) noexcept;
  // The same with the places the element, its parent and its part (a slider's handle) were last
  // found at, refreshed when they moved on.
  void writeState(ElementId widget_element, screen_detail::StoreHint& at, screen_detail::StoreHint& parent_at,
                  screen_detail::StoreHint& part_at) noexcept;
  // The element with the identifier: at the store index `at` when it still stands there, else as
  // findElement finds it, with `at` refreshed (kNoHint when there is none).
  [[nodiscard]] UiElement* elementAt(ElementId id, screen_detail::StoreHint& at) noexcept;
  [[nodiscard]] bool followsCanvasRules(ElementId element) const noexcept;
  void setElementState(UiElement& element, ElementState state) noexcept;
  void showFocus(bool visible) noexcept;
  void bindingsChanged() noexcept;
  bool reserveChangeLists(std::size_t new_widgets) noexcept;
  void writeSliderTransforms(screen_detail::SliderBinding& binding) noexcept;
  void syncBarFromBox(ElementId box_element) noexcept;
  void syncBoxFromBar(ElementId bar_element, float value_before) noexcept;

  bool routeMissedPointer(const InputEvent& event) noexcept;
  bool routeMove(Vec2 point, bool forward_to_capture) noexcept;
  bool routePress(Vec2 point, std::uint32_t source) noexcept;
  bool routeRelease(Vec2 point) noexcept;
  bool routeWheel(const InputEvent& event) noexcept;
  void moveHover(ElementId widget_element) noexcept;
  void startBoxTakeover(Vec2 point) noexcept;
  void writeTransforms(bool every_widget) noexcept;
  bool markFadedSubtrees() noexcept;
  void writeVisible(UiElement& element, bool visible) noexcept;
  bool writeField(ElementId element, double& field, double value) noexcept;
  bool writeBarHandles() noexcept;
  void layoutPass(bool incremental) noexcept;
  void readScrollSizes() noexcept;

  [[nodiscard]] bool focusableEntry(const Entry& entry) const noexcept;
  [[nodiscard]] screen_detail::FocusNode focusAbove(const UiElement& element, ElementId scope,
                                                    const screen_detail::FocusNode* resolved,
                                                    std::size_t resolved_count) const noexcept;
  bool reserveFocusScratch(std::size_t elements) noexcept;
  [[nodiscard]] ElementId overlayScope(ElementId current) const noexcept;
  void scopeGroups(ElementId current, ElementId& open, ElementId& contained) const noexcept;
  [[nodiscard]] std::span<const FocusCandidate> collectCandidates(ElementId scope) noexcept;
  [[nodiscard]] Entry* settingsEntry(ElementId element) noexcept;
  void changeFocus(ElementId next, bool scroll) noexcept;
  bool focusFirst(bool backward) noexcept;
  void scrollIntoView(ElementId element) noexcept;
  bool routeKey(const InputEvent& event) noexcept;
  bool routePad(const InputEvent& event) noexcept;
  bool navigate(NavDirection direction) noexcept;
  [[nodiscard]] ElementId scrollTargetOf(ElementId element, std::optional<NavDirection> direction) const noexcept;
  bool adjustSlider(ElementId element, NavDirection direction) noexcept;
  bool setSliderValue(ElementId element, double target) noexcept;
  bool scrollFocusedBox(ElementId element, NavDirection direction, double amount) noexcept;
  bool scrollFocusedBoxTo(ElementId element, bool to_end) noexcept;
  bool pressFocused(std::uint32_t code, std::optional<std::uint32_t> pad) noexcept;
  bool releaseKeyPress(std::uint32_t code, std::optional<std::uint32_t> pad, bool click) noexcept;
  void endKeyPress() noexcept;
  bool cancel() noexcept;

  struct Overlay {
    ElementId root = 0;
    bool modal = false;
    ElementId focus_before = 0;
    OverlayHook on_close{};
  };
  // Hit testing's view of the element at store index i (see Resolved); memoized per hit test
  // while the scratch arrays cover the store.
  [[nodiscard]] screen_detail::Resolved resolve(std::size_t index) const noexcept;
  [[nodiscard]] screen_detail::Resolved resolveUncached(std::size_t index) const noexcept;
  [[nodiscard]] screen_detail::Resolved resolveOne(const UiElement& e, screen_detail::Resolved parent) const noexcept;
  [[nodiscard]] bool inputAllowed(const screen_detail::Resolved& r) const noexcept;
  void reserveResolveScratch() noexcept;
  void releaseResolveScratch() noexcept;
  void newResolveEpoch() const noexcept;
  void computeHitOrder() noexcept;
  void noteBoundsMoved(std::size_t i, std::size_t end) noexcept;
  void gatherHitBounds(std::size_t first_run, std::size_t end_run) noexcept;
  void refreshHitBounds() noexcept;
  [[nodiscard]] ElementId hitTestBounded(Vec2 point, std::size_t known, ElementId best,
                                         std::int32_t best_order) const noexcept;
  [[nodiscard]] bool underDisabled(ElementId element) const noexcept;
  [[nodiscard]] bool underDisabled(const UiElement& element) const noexcept;
  // The same with the place its parent was last found at (see elementAt).
  [[nodiscard]] bool underDisabled(const UiElement& element, screen_detail::StoreHint& parent_at) noexcept;
  [[nodiscard]] std::int32_t overlayIndexOf(ElementId root) const noexcept;
  [[nodiscard]] std::int32_t modalFloor() const noexcept;
  bool closePopupsOutside(Vec2 point) noexcept;
  void closeOverlaysFrom(std::size_t position, OverlayClose reason) noexcept;
  void endPress(Vec2 point, bool allow_click) noexcept;
  void endBlockedPress() noexcept;
  [[nodiscard]] bool releasesPress(const InputEvent& event, bool is_press_button) const noexcept;

  UiCanvas canvas_{};
  LayoutTracker tracker_{};
  StackLayouts stacks_{};
  ContentMeasurer measurer_{};
  std::uint64_t measured_revision_ = 0;  // the measurer's revision at the last stack layout
  std::size_t last_layout_count_ = 0;
  bool incremental_last_ = false;
  bool last_layout_hit_tested_ = false;
  screen_detail::ChangeLog changes_{};
  screen_detail::TouchList touched_{};
  // The change serial when the last layout started, and the binding generation it synced.
  std::uint64_t layout_start_serial_ = 0;
  std::uint64_t synced_generation_ = ~0ull;
  // The change serial of the last layout that moved rectangles.
  std::uint64_t geometry_serial_ = 0;
  // The serial and the position of the pointer's last hit test.
  std::uint64_t hit_serial_ = 0;
  Vec2 hit_pointer_{};
  screen_detail::BindingIndex index_{};
  screen_detail::StablePool<Button> buttons_{};  // buttons and hoverables
  screen_detail::StablePool<screen_detail::SliderBinding> sliders_{};
  screen_detail::StablePool<ScrollBar> bars_{};
  screen_detail::StablePool<screen_detail::BoxBinding> boxes_{};
  screen_detail::StablePool<Fader> faders_{};

  Vec2 pointer_{};
  bool pointer_known_ = false;
  ElementId hover_widget_ = 0;
  ElementId captured_ = 0;
  // The element the press landed on, and where; and the scroll box a button press may turn into.
  ElementId press_element_ = 0;
  Vec2 press_point_{};
  ElementId takeover_box_ = 0;
  std::uint64_t generation_ = 0;
  // Nesting of routing calls (a hook may route again); released slots are recycled at depth 0.
  int depth_ = 0;
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();

  ElementId focus_ = 0;
  bool focus_visible_ = false;
  // The button a key or gamepad press holds, and which key (or pad button) of which controller
  // (none: the keyboard) must release it.
  ElementId key_pressed_ = 0;
  std::uint32_t key_press_code_ = 0;
  std::optional<std::uint32_t> key_press_from_pad_{};
  DirectionRepeater repeater_{};
  // Which input started the press under way: a mouse button, or kTouchPress.
  static constexpr std::uint32_t kTouchPress = 0xFFFFFFFFu;
  std::uint32_t press_source_ = 0;
  // Open overlays, bottom first, and how many elements have a layer of their own.
  std::array<Overlay, kMaxOverlays> overlays_{};
  std::size_t overlay_count_ = 0;
  std::size_t layer_roots_ = 0;
  // Elements whose selected flag is set: painters skip the lookup while there are none.
  std::size_t selected_count_ = 0;
  // Attached controls, in order; a detach while they run leaves a hole (self null) closed after.
  ScreenControl* controls_ = nullptr;
  std::uint32_t control_count_ = 0;
  std::uint32_t control_capacity_ = 0;
  bool controls_running_ = false;
  bool control_holes_ = false;
  // Hit testing's memo, one slot per store index, and the chain of a walk; grown by layout.
  mutable screen_detail::Resolved* resolved_ = nullptr;
  mutable std::uint32_t* chain_ = nullptr;
  std::size_t resolved_capacity_ = 0;
  mutable std::uint32_t resolve_epoch_ = 1;  // slots start at 0: none valid
  // The paint order of each store index as of the last layout that moved, created or reordered
  // anything (the first ordered_count_ entries hold), and the bounds hit testing prunes by, built
  // by the same layout: level 0 has one node per kHitFanOut elements of the store, each level above
  // one per kHitFanOut nodes of the level below, up to a single node. Level l's nodes start at
  // hit_level_start_[l]; hit_levels_ levels hold.
  static constexpr std::size_t kHitFanOut = kBoundsRun;
  static constexpr std::size_t kMaxHitLevels = 9;  // 16^8 elements: the store's whole range
  std::int32_t* order_key_ = nullptr;
  screen_detail::HitNode* hit_nodes_ = nullptr;
  std::array<std::size_t, kMaxHitLevels + 1> hit_level_start_{};
  std::size_t hit_levels_ = 0;
  std::size_t ordered_count_ = 0;
  std::uint64_t bounds_serial_ = 0;
  // Store indices [first, end) whose rectangles layouts moved since the bounds were built (none
  // when first >= end), with the paint orders of those that may have a new draw_order taken again.
  std::size_t bounds_stale_first_ = std::numeric_limits<std::size_t>::max();
  std::size_t bounds_stale_end_ = 0;
  // A host enabled or disabled (or marked) an element without a widget: the next layout writes
  // the states of the widgets it lays out again, since a disabled ancestor shows on them.
  bool sync_subtrees_ = false;
  std::size_t laid_out_size_ = 0;
  // Scratch of every focus move, one block grown to the canvas's size: the candidates, then one
  // FocusNode per store index. The capacity counts the block in FocusCandidate-sized units.
  FocusCandidate* candidates_ = nullptr;
  std::size_t candidate_capacity_ = 0;
};

template <class F>
void UiScreen::forEachInteractable(F&& f) const {
  for (std::uint32_t i = 0; i < buttons_.used(); ++i) {
    if (buttons_.at(i).owner != 0) f(buttons_.at(i).owner, buttons_.at(i).value.interactable);
  }
  for (std::uint32_t i = 0; i < sliders_.used(); ++i) {
    if (sliders_.at(i).owner != 0) f(sliders_.at(i).owner, sliders_.at(i).value.slider.interactable);
  }
  for (std::uint32_t i = 0; i < bars_.used(); ++i) {
    if (bars_.at(i).owner != 0) f(bars_.at(i).owner, bars_.at(i).value.interactable);
  }
  for (std::uint32_t i = 0; i < boxes_.used(); ++i) {
    if (boxes_.at(i).owner != 0) f(boxes_.at(i).owner, boxes_.at(i).value.box.interactable);
  }
}

}  // namespace tarn_ui
