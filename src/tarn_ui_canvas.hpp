// tarn_ui_canvas: the element store of one interface, its layout pass and pointer routing.
//
// The canvas owns every element in one contiguous store, in creation order; elements form a tree
// only through `parent_id`. Identifiers are issued 1, 2, 3, ... and never reissued (0 means none).
// The store grows through the caller's allocator, from capacity c to c + c/2 + 1; only creation
// allocates, and a refused allocation leaves the store, its capacity and all references unchanged.
// Once identifiers stop ascending (a host that sets next_id), an index joins the store: a hash
// table of 16-byte slots (a power of two of at least twice the capacity) and 16 bytes per element
// of capacity for the parents layout resolved, in one block taken with the store at each growth.
// Layout, lookup, hit testing and input routing allocate nothing.
//
// Each frame the host:
//   1. edits elements through findElement (transform, flags, draw_order, user_data);
//   2. calls updateLayout: one pass in store order, each element against its parent's rectangle;
//   3. calls handleInput once per pointer event, in the order the events happened;
//   4. reads hovered_id, pressed_id and each element's state.
// Later elements lie above earlier ones for hit testing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "tarn_ui_result.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// 0 is never issued and means "no element" in every identifier field.
using ElementId = std::uint64_t;

enum class ElementState : std::uint8_t {
  normal = 0,
  hover = 1,
  pressed = 2,
  disabled = 3,
  active = 4,  // never assigned by the library
};

struct UiElement {
  // Must not be rewritten by the host: lookups and layout rely on identifiers staying as issued. A
  // rewritten identifier is not undefined behaviour, but lookups may then miss the element or find
  // another one, and children may be laid out against the wrong parent.
  ElementId id = 0;
  // The caller's bytes, not copied; they must outlive the element. The canvas never reads them.
  std::string_view name{};
  UiTransform2d transform{};
  // A display state: it neither gates hit testing nor affects layout.
  ElementState state = ElementState::normal;
  bool visible = true;
  bool enabled = true;
  // A new element takes no part in hit testing until the host sets this.
  bool interactable = false;
  // Written by updateLayout; all zero until the first pass after creation.
  Rect computed_rect{};
  std::int32_t draw_order = 0;
  ElementId parent_id = 0;
  std::uint64_t user_data = 0;

  static constexpr UiElement init(ElementId id, std::string_view name) noexcept {
    UiElement e{};
    e.id = id;
    e.name = name;
    return e;
  }

  // Inclusive on all four edges; a NaN coordinate never hits. Uses the axis-aligned layout
  // rectangle, so rotation, scale and pivot do not change where an element can be hit.
  [[nodiscard]] constexpr bool hitTest(Vec2 point) const noexcept {
    if (!visible || !enabled || !interactable) return false;
    return point.x >= computed_rect.left && point.x <= computed_rect.right && point.y >= computed_rect.top &&
           point.y <= computed_rect.bottom;
  }
};

enum class InputEventType : std::uint8_t {
  mouse_move = 0,
  mouse_down = 1,
  mouse_up = 2,
  key_down = 3,  // passed through unrouted
  key_up = 4,    // passed through unrouted
  scroll = 5,    // passed through unrouted
  touch = 6,     // a finger went down; passed through unrouted
  // Everything below is passed through unrouted as well.
  touch_move = 7,  // the finger of an earlier `touch` moved
  touch_up = 8,    // the finger of an earlier `touch` lifted
  gamepad_button_down = 9,
  gamepad_button_up = 10,
  gamepad_axis = 11,
  gamepad_connected = 12,
  gamepad_disconnected = 13,  // buttons and axes of that pad are released without further events
  // Text the user typed or an input method committed, as UTF-8 in InputEvent::text.
  text = 14,
  // An input method's pre-edit: the whole uncommitted string in InputEvent::text (empty when the
  // composition ends without committing), the caret at byte `button` within it and `key` bytes
  // selected from there. A later `text` event commits it.
  composition = 15,
};

// Codes of InputEvent::key for key events. A key that types a character carries that character's
// code point (tab, enter, escape, space, backspace and delete among the named ones, letters and
// digits as their characters); keys without a character carry codes above the Unicode range, from
// 0x0100'0000. A host may put other codes of its own in `key`; the library reads only these.
enum class Key : std::uint32_t {
  backspace = 0x08,
  tab = 0x09,
  enter = 0x0d,
  escape = 0x1b,
  space = 0x20,
  delete_ = 0x7f,
  left = 0x0100'0000,
  right = 0x0100'0001,
  up = 0x0100'0002,
  down = 0x0100'0003,
  home = 0x0100'0004,
  end = 0x0100'0005,
  page_up = 0x0100'0006,
  page_down = 0x0100'0007,
};

// Bits of InputEvent::modifiers: the modifier keys held when a key event happened.
enum class KeyModifier : std::uint8_t {
  shift = 1,
  ctrl = 2,
  alt = 4,
  super = 8,  // the Windows, Command or Meta key
};

[[nodiscard]] constexpr bool hasModifier(std::uint8_t modifiers, KeyModifier m) noexcept {
  return (modifiers & static_cast<std::uint8_t>(m)) != 0;
}

// Codes of InputEvent::button for gamepad button events, by role where the library gives the
// button one (confirm, back) and by place on the pad otherwise.
enum class GamepadButton : std::uint32_t {
  confirm = 0,    // the bottom face button: A on an Xbox pad, cross on a PlayStation pad
  back = 1,       // the right face button: B, circle
  face_left = 2,  // X, square
  face_top = 3,   // Y, triangle
  dpad_up = 4,
  dpad_down = 5,
  dpad_left = 6,
  dpad_right = 7,
  shoulder_left = 8,
  shoulder_right = 9,
  start = 10,   // menu, options
  select = 11,  // view, share
};

// Codes of InputEvent::button for gamepad_axis events. Sticks give -1..1, positive to the right
// and downwards (the canvas's y direction); triggers give 0..1.
enum class GamepadAxis : std::uint32_t {
  left_x = 0,
  left_y = 1,
  right_x = 2,
  right_y = 3,
  trigger_left = 4,
  trigger_right = 5,
};

// Routing reads only the type and position; the other fields are for the host and the screen.
// `button`: the mouse button of a mouse event (the host's numbering), a GamepadButton or a
//           GamepadAxis of a gamepad event.
// `key`:    a Key (or the host's own code) for key events; the finger of a touch event; the
//           controller (the host's device number) of a gamepad event.
// `delta`:  the amount of a scroll event; the axis value of a gamepad_axis event.
// `modifiers`: KeyModifier bits of a key event; 0 when the host does not report them.
// `text`, `text_length`: the UTF-8 bytes of a text or composition event, a copy held in the event
//           (at most kMaxText bytes, not NUL-terminated); empty for every other type. The builders
//           cut a longer string at a code-point boundary; a hand-filled length above kMaxText
//           reads as kMaxText (see textView).
//
// The builders below are the recommended way to make an event by hand: each sets the type and the
// fields that type reads, and leaves the others at their defaults. A hand-filled `touch` in
// particular needs `button` set to mouse_down's code to route as a press on a UiScreen (a touch
// whose `button` is coded mouse_move, the default 0, or mouse_up routes as that phase); touchDown
// does that.
struct InputEvent {
  InputEventType event_type = InputEventType::mouse_move;
  Vec2 position{};
  std::uint32_t button = 0;
  std::uint32_t key = 0;
  double delta = 0.0;
  std::uint8_t modifiers = 0;
  std::uint8_t text_length = 0;
  static constexpr std::size_t kMaxText = 32;
  std::array<char, kMaxText> text{};

  // The event's text bytes; never reads past the array, whatever text_length holds.
  [[nodiscard]] constexpr std::string_view textView() const noexcept {
    return std::string_view{text.data(), text_length < kMaxText ? text_length : kMaxText};
  }
  // Copies the longest prefix of `utf8` that fits kMaxText bytes and ends on a code-point
  // boundary (the bytes themselves are not validated: a receiver must still check them).
  constexpr void setText(std::string_view utf8) noexcept {
    std::size_t n = utf8.size() < kMaxText ? utf8.size() : kMaxText;
    if (n < utf8.size()) {
      // Step back over continuation bytes so a sequence is never split.
      while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0u) == 0x80u) --n;
    }
    text = {};
    for (std::size_t i = 0; i < n; ++i) text[i] = utf8[i];
    text_length = static_cast<std::uint8_t>(n);
  }

  // `button` in the host's numbering (see ScreenSettings::press_buttons for the ones that press).
  static constexpr InputEvent mouseMove(Vec2 position) noexcept {
    return InputEvent{InputEventType::mouse_move, position};
  }
  static constexpr InputEvent mouseDown(Vec2 position, std::uint32_t button) noexcept {
    return InputEvent{InputEventType::mouse_down, position, button};
  }
  static constexpr InputEvent mouseUp(Vec2 position, std::uint32_t button) noexcept {
    return InputEvent{InputEventType::mouse_up, position, button};
  }
  // `delta` in steps of the wheel: positive moves the content down (or right).
  static constexpr InputEvent scroll(Vec2 position, double delta) noexcept {
    return InputEvent{InputEventType::scroll, position, 0, 0, delta};
  }
  // One finger's press, move and lift; `finger` is the host's finger number.
  static constexpr InputEvent touchDown(std::uint32_t finger, Vec2 position) noexcept {
    return InputEvent{InputEventType::touch, position, static_cast<std::uint32_t>(InputEventType::mouse_down), finger};
  }
  static constexpr InputEvent touchMove(std::uint32_t finger, Vec2 position) noexcept {
    return InputEvent{InputEventType::touch_move, position, 0, finger};
  }
  static constexpr InputEvent touchUp(std::uint32_t finger, Vec2 position) noexcept {
    return InputEvent{InputEventType::touch_up, position, 0, finger};
  }
  // A Key, or the code point of a key that types a character (or the host's own code).
  static constexpr InputEvent keyDown(Key key, std::uint8_t modifiers = 0) noexcept {
    return keyDown(static_cast<std::uint32_t>(key), modifiers);
  }
  static constexpr InputEvent keyDown(std::uint32_t key, std::uint8_t modifiers = 0) noexcept {
    return InputEvent{InputEventType::key_down, Vec2{}, 0, key, 0.0, modifiers};
  }
  static constexpr InputEvent keyUp(Key key, std::uint8_t modifiers = 0) noexcept {
    return keyUp(static_cast<std::uint32_t>(key), modifiers);
  }
  static constexpr InputEvent keyUp(std::uint32_t key, std::uint8_t modifiers = 0) noexcept {
    return InputEvent{InputEventType::key_up, Vec2{}, 0, key, 0.0, modifiers};
  }
  // `pad`: the controller, in the host's device numbering; events of one pad act only on what that
  // pad holds.
  static constexpr InputEvent padDown(std::uint32_t pad, GamepadButton button) noexcept {
    return InputEvent{InputEventType::gamepad_button_down, Vec2{}, static_cast<std::uint32_t>(button), pad};
  }
  static constexpr InputEvent padUp(std::uint32_t pad, GamepadButton button) noexcept {
    return InputEvent{InputEventType::gamepad_button_up, Vec2{}, static_cast<std::uint32_t>(button), pad};
  }
  // `value`: -1..1 for a stick, 0..1 for a trigger.
  static constexpr InputEvent padAxis(std::uint32_t pad, GamepadAxis axis, double value) noexcept {
    return InputEvent{InputEventType::gamepad_axis, Vec2{}, static_cast<std::uint32_t>(axis), pad, value};
  }
  static constexpr InputEvent padConnected(std::uint32_t pad) noexcept {
    return InputEvent{InputEventType::gamepad_connected, Vec2{}, 0, pad};
  }
  static constexpr InputEvent padDisconnected(std::uint32_t pad) noexcept {
    return InputEvent{InputEventType::gamepad_disconnected, Vec2{}, 0, pad};
  }
  // Committed text; cut to kMaxText bytes at a code-point boundary.
  static constexpr InputEvent typed(std::string_view utf8) noexcept {
    InputEvent e{InputEventType::text};
    e.setText(utf8);
    return e;
  }
  // An input method's pre-edit string with its caret and selection in bytes (as the platform
  // reports them; a receiver clamps them to the string).
  static constexpr InputEvent composing(std::string_view utf8, std::uint32_t caret,
                                        std::uint32_t selection_length = 0) noexcept {
    InputEvent e{InputEventType::composition};
    e.setText(utf8);
    e.button = caret;
    e.key = selection_length;
    return e;
  }
};

class UiCanvas {
 public:
  // Allocates nothing and cannot fail. The store is later taken from allocator's memory resource,
  // which must outlive the canvas (and every canvas it is moved into).
  static UiCanvas init(Allocator allocator, Rect viewport) noexcept;

  UiCanvas() noexcept = default;
  UiCanvas(const UiCanvas&) = delete;
  UiCanvas& operator=(const UiCanvas&) = delete;
  UiCanvas(UiCanvas&& other) noexcept;
  UiCanvas& operator=(UiCanvas&& other) noexcept;
  ~UiCanvas() { deinit(); }

  // Releases the store and leaves an empty canvas; element names are the caller's and stay.
  void deinit() noexcept;

  // Appends an element and returns its identifier. The identifier is taken before anything can
  // fail, so a failed creation spends it. Within capacity a creation never fails for memory; the
  // first one to break the ascending order of identifiers also tries to take the index block. The first element has no
  // parent; every later one made here is parented to identifier 1 (whether or not element 1 exists). Errors:
  // out_of_memory (store unchanged), identifiers_exhausted (next_id is at its maximum).
  Result<ElementId> createElement(std::string_view name) noexcept;
  // As createElement, with `parent_id` stored unchanged: it is not looked up, may name no element
  // or a future one, and 0 makes a root-level element.
  Result<ElementId> createChild(ElementId parent_id, std::string_view name) noexcept;

  // The first element in store order with this identifier, or nullptr (always for 0).
  // Cost: while identifiers have been appended in increasing order, a search between bounds that
  // are as far apart as the identifiers skipped between the first and the last element (one probe
  // when none were skipped); once they repeat or descend, a probe of the identifier index (a
  // linear scan instead only between a creation whose index block the resource refused and the
  // next growth, which takes it or fails).
  // Invalidated by the next createElement, createChild or deinit.
  [[nodiscard]] UiElement* findElement(ElementId id) noexcept;
  [[nodiscard]] const UiElement* findElement(ElementId id) const noexcept;

  // One pass in store order: each element against its parent's computed_rect as it stands at that
  // moment, or against the viewport when it has no parent or the parent is missing. A parent that
  // stands later in the store contributes its rectangle from the previous pass. Each parent is
  // found as findElement finds it: one subtraction while identifiers are dense.
  void updateLayout() noexcept;

  // Routes one pointer event (mouse_move, mouse_down, mouse_up); other events return false and
  // change nothing. Returns whether an element took the event.
  //   mouse_move: the topmost element hit becomes `hover` and hovered_id; the previous hovered
  //               element goes from hover back to normal (any other state is kept).
  //   mouse_down: no hit test; presses the element named by hovered_id.
  //   mouse_up:   settles the pressed element by a hit test at the release position
  //               (hover if hit, normal if not) and clears pressed_id.
  bool handleInput(const InputEvent& event) noexcept;

  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  // Read-only view of the store in creation order; invalidated like findElement's result.
  [[nodiscard]] std::span<const UiElement> elements() const noexcept { return {elements_, count_}; }
  [[nodiscard]] Allocator allocator() const noexcept { return Allocator{resource_}; }

  // Laid out against by elements without a parent; the host may assign it at any time.
  Rect viewport{};
  // The identifier the next creation issues. A host that rewrites it (to restore a saved tree, say)
  // keeps lookups correct; once identifiers are no longer appended in increasing order, lookups
  // and layout go through the identifier index, still constant time per element on average.
  // At 0 or at the largest value every creation is refused with identifiers_exhausted.
  ElementId next_id = 1;
  // Written by every mouse_move: the topmost element hit, or 0. A release does not change it.
  ElementId hovered_id = 0;
  // Set by a mouse_down on an existing hovered element, cleared (0) by every mouse_up.
  ElementId pressed_id = 0;

 private:
  // An identifier and the store position of the first element that carries it; id 0 marks a free slot.
  struct IndexSlot {
    ElementId id = 0;
    std::size_t position = 0;
  };

  // An element's parent as the last layout pass resolved it (position kNotFound: none or missing).
  struct ParentLink {
    ElementId parent_id = 0;
    std::size_t position = 0;
  };
  static_assert(sizeof(IndexSlot) == 16 && sizeof(ParentLink) == 16 && alignof(ParentLink) == alignof(IndexSlot));

  Result<ElementId> append(ElementId parent_id, std::string_view name) noexcept;
  bool grow(bool indexed) noexcept;
  bool buildIndex(std::size_t capacity) noexcept;
  void adoptIndex(void* block, std::size_t slots, std::size_t capacity) noexcept;
  void releaseIndex() noexcept;
  void indexInsert(ElementId id, std::size_t position) noexcept;
  [[nodiscard]] std::size_t indexFind(ElementId id) const noexcept;
  [[nodiscard]] std::size_t indexOf(ElementId id) const noexcept;

  UiElement* elements_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  // Open addressing with linear probing, index_slots_ a power of two at least twice capacity_:
  // present exactly when identifiers have stopped ascending (but for a refused block, retried at
  // the next growth). Entries keep the first element in store order for each identifier.
  IndexSlot* index_ = nullptr;
  std::size_t index_slots_ = 0;
  // In the index's block, after the table: one link per element of index_capacity_ (the store's
  // capacity), so that a layout pass without creations in between needs no probe. The first
  // links_valid_ are valid; every creation resets it to 0.
  std::size_t index_capacity_ = 0;
  ParentLink* links_ = nullptr;
  std::size_t links_valid_ = 0;
  // True while every append has had a larger identifier than the one before: the store is then
  // sorted by identifier and lookups search it instead of probing the index.
  bool ids_ascending_ = true;
  // Kept as the allocator's resource: polymorphic_allocator cannot be reassigned on a move.
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
};

}  // namespace tarn_ui
