// tarn_ui_control_text_field: a single-line text field bound to one element of a UiScreen.
//
// The element is bound as a button, so presses, hover and focus follow the screen's rules. The
// field owns its value (valid UTF-8 without NUL or controls, at most max_bytes), caret and
// selection (byte offsets on code-point boundaries), an input method's composition (shown at the
// caret, never in the value) and a horizontal scroll that keeps the caret in view.
// Bound with a painter, it paints through parts it creates under the element (TextFieldParts:
// a clip holding the selection, placeholder, text, composition underline and caret), each wearing
// a style of TextFieldStyles in the field's state, and writes their text, offsets and `visible`
// flags (marked changed) only when they change: paintFrame repaints only what moved, a blink the
// caret alone. Lengths are canvas units; under device scaling text is measured at the device size
// and brought back, so the caret falls between the glyphs drawn. bind reserves the storage and
// makes the parts; editing, update and painting allocate nothing afterwards.
// Frame: attached (screen.attach(field) after bind), the screen hands it each event first and its
// update after its own; the host calls screen.handleInput(e), screen.update(dt), screen.layout(),
// painter.paintFrame(screen, queue). By hand: field.handleInput(e) first, screen.handleInput(e)
// when it returns false (Tab, Up/Down, the gamepad but confirm, pointer events and every event
// while unfocused pass); field.update(dt) after screen.update(dt); then layout and paint.
// The screen and the painter stay at one address while the field is bound and outlive it (its
// destructor unbinds and detaches it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_draw.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_painter.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"
#include "tarn_ui_text.hpp"

namespace tarn_ui {

// The host's clipboard. `get` returns UTF-8 valid until the next call of get (the field copies what
// it keeps at once); `set` receives bytes valid only during the call. A null function does nothing.
struct TextClipboard {
  std::string_view (*get)(void* context) = nullptr;
  void (*set)(void* context, std::string_view utf8) = nullptr;
  void* context = nullptr;
};

// The value after an edit by the user, and whether the edit was cut short (by max_bytes).
using TextChangeHook = Hook<ElementId, std::string_view, bool>;
// Enter (submit) with the value, or Escape after the value went back to its text at focus.
using TextSubmitHook = Hook<ElementId, std::string_view>;
// The field gained (true) or lost (false) the focus: start or stop the platform's text input here.
using TextFocusHook = Hook<ElementId, bool>;

// The platform's on-screen keyboard, opened by the gamepad's confirm on the focused field (a
// console's or Steam's text input). `open` gets the field's element, its value and max_bytes; it
// returns true with `*entered` (valid during the call) when the text is there at once, and false
// when the user cancelled or the text comes later: the host then calls TextField::enterText.
struct TextKeyboard {
  bool (*open)(void* context, ElementId element, std::string_view value, std::size_t max_bytes,
               std::string_view* entered) = nullptr;
  void* context = nullptr;
};

// Sizes of the parts, in canvas units.
struct TextFieldLook {
  // Space between the element's left and right edges and the text.
  double padding = 4.0;
  double caret_width = 1.0;
  double underline_height = 1.0;
  // Measured by a field bound without a painter (with a painter: the text style's normal look).
  FontId font = 0;
  double font_size = 16.0;
};

// The painter styles the parts wear, each a look per LookState; kNoStyle paints nothing for that
// part. The text's and the placeholder's labels should align left, without wrap or ellipsis: the
// text is placed by the field, its box as wide as the text. The text style's normal look gives
// the font and size the field measures with; keep them the same in every state. The selection,
// the caret and the underline are fills. A part wears: disabled while the element is disabled,
// focused while the field has the focus, else the element's pressed, hover or normal. The element,
// when it has a style, wears its focused look while the field has the focus, however it came (a
// press too, where the screen shows focus only after keys).
struct TextFieldStyles {
  StyleId text = kNoStyle;
  StyleId placeholder = kNoStyle;
  StyleId selection = kNoStyle;
  StyleId caret = kNoStyle;
  StyleId composition = kNoStyle;

  // Styles for the parts made from `label` (the field's own label, say): the text in its font, size
  // and colour; the placeholder the same at 55% opacity; the caret and the underline filled with its
  // colour; the selection filled with `selection`. Added to the painter (a bind-time call).
  // Errors: out_of_memory (some styles may have been added).
  static Result<TextFieldStyles> from(UiPainter& painter, const LookLabel& label, Color selection) noexcept;
};

// The children bind creates under the element, in paint order (later ones above): `clip` (no
// style; clips the others) holds the rest, laid out from its left edge and centred vertically.
struct TextFieldParts {
  ElementId clip = 0;
  ElementId selection = 0;
  ElementId placeholder = 0;
  ElementId text = 0;
  ElementId composition = 0;
  ElementId caret = 0;
};

class TextField {
 public:
  // Allocates nothing and cannot fail; bind reserves the storage.
  static TextField init(Allocator allocator) noexcept;

  TextField() noexcept = default;
  TextField(const TextField&) = delete;
  TextField& operator=(const TextField&) = delete;
  // Moving unbinds `other` first (the painter painted its bytes): the field moved into holds its
  // value, settings, hooks and allocator, unbound; bind it again. Assigning unbinds this one first.
  TextField(TextField&& other) noexcept;
  TextField& operator=(TextField&& other) noexcept;
  // Unbinds (without calling on_focus): the screen and the painter must still be alive.
  ~TextField();

  // Binds `element` as a button of `screen` (replacing its widget, as bindButton does) and reserves
  // room for max_bytes of value (at least 1); a value already set is cut to fit. Binding a bound
  // field again unbinds its old element. Errors: invalid_element (0), out_of_memory (nothing
  // bound, the field as before). Without a painter nothing is painted: the host draws the field
  // from value(), displayText(), measure() and scroll_x.
  Result<void> bind(UiScreen& screen, ElementId element, std::size_t max_bytes) noexcept;
  // The same, painted by `painter`: creates the parts under `element` (once: binding the element
  // again, by this field or another, reuses them and gives them `styles`). The parts of an element the field leaves
  // stay, hidden. Errors: as above, and out_of_memory from creating the parts (then the element
  // is bound, painted only as far as its parts were made).
  Result<void> bind(UiScreen& screen, UiPainter& painter, ElementId element, std::size_t max_bytes,
                    const TextFieldStyles& styles) noexcept;
  // The same, with the parts' styles made from the element's own style (TextFieldStyles::from its
  // normal look's label, the selection in its focused outline's colour at 40% opacity, or the
  // label's without an outline). Errors: as above, and invalid_element when the element wears no style.
  Result<void> bind(UiScreen& screen, UiPainter& painter, ElementId element, std::size_t max_bytes) noexcept;
  // Unbinds the element from the screen, detaches the field from it (UiScreen::attach) and hides
  // the parts; the value stays. False when not bound.
  bool unbind() noexcept;

  // Takes the event when the field acts on it, only while focused: text and composition events;
  // Left/Right (Ctrl: by word; Shift: extending the selection), Home/End, Backspace/Delete (by code
  // point, Ctrl: by word), Ctrl (or the super key) with A, C, X, V; Enter (on_submit); Escape when
  // it has something to undo (a composition, or a value changed since the focus came: reverted,
  // then on_change and on_cancel), so that a further Escape reaches the screen; the key events of
  // characters (their text arrives apart, as text events) without Ctrl or Alt. Tab, Up/Down,
  // Page Up/Down, other shortcuts and the gamepad pass. While an input method composes, every key
  // but those that pass is taken and ignored. Pointer events (mouse only, not touch) are watched
  // and never taken: a press places the caret (Shift extends), a drag selects, a second press at
  // the spot within double_click_time selects the word. The offset under the pointer is the
  // nearest code-point boundary, found by bisection: a press measures O(log n) prefixes. The
  // gamepad's confirm on the focused, editable field opens `keyboard` when it is set (taken, with
  // its release); otherwise it passes.
  bool handleInput(const InputEvent& event) noexcept;
  // Follows the screen's focus and the element's state, blinks the caret (showing or hiding the
  // caret part only), keeps the caret in view and places the parts. A negative or non-finite dt
  // counts as 0.
  void update(double dt) noexcept;

  // Replaces the value with text the user entered elsewhere (the platform's keyboard), as a paste
  // over the whole value: sanitized, cut to max_bytes, on_change called. Ignored while read_only.
  void enterText(std::string_view utf8) noexcept;

  // Replaces the value (sanitized like typed text, cut to max_bytes); the caret goes to the end.
  // Returns whether the text was cut. No change hook runs.
  bool setValue(std::string_view utf8) noexcept;
  // Byte offsets, clamped to the value and moved back to a code-point boundary.
  void setSelection(std::size_t anchor, std::size_t caret) noexcept;
  void setCaret(std::size_t caret) noexcept { setSelection(caret, caret); }

  [[nodiscard]] std::string_view value() const noexcept { return {value_.data(), value_.size()}; }
  [[nodiscard]] std::size_t caret() const noexcept { return caret_; }
  [[nodiscard]] std::size_t anchor() const noexcept { return anchor_; }
  [[nodiscard]] std::size_t selectionStart() const noexcept { return caret_ < anchor_ ? caret_ : anchor_; }
  [[nodiscard]] std::size_t selectionEnd() const noexcept { return caret_ < anchor_ ? anchor_ : caret_; }
  [[nodiscard]] std::string_view selectedText() const noexcept {
    return value().substr(selectionStart(), selectionEnd() - selectionStart());
  }
  [[nodiscard]] std::string_view composition() const noexcept { return {composition_.data(), composition_length_}; }
  // The input method's caret, in bytes of composition().
  [[nodiscard]] std::size_t compositionCaret() const noexcept { return composition_caret_; }
  [[nodiscard]] std::size_t maxBytes() const noexcept { return max_bytes_; }
  [[nodiscard]] ElementId element() const noexcept { return element_; }
  [[nodiscard]] bool focused() const noexcept { return focused_; }
  [[nodiscard]] bool caretVisible() const noexcept { return focused_ && caret_on_; }
  // What is drawn: the value (or its mask) with the composition at the caret. Valid until the next
  // edit, composition or change of mask.
  [[nodiscard]] std::string_view displayText() const noexcept { return {display_.data(), display_.size()}; }
  // The display's byte offset of a value offset (different under a mask, and past the caret by the
  // composition).
  [[nodiscard]] std::size_t displayOffset(std::size_t value_offset) const noexcept;
  // Horizontal advance of the display's first `display_bytes` bytes, in canvas units: the painter's
  // measurer and the text style's font when bound with a painter, else `measurer` and look's font;
  // at the device size under device scaling.
  [[nodiscard]] double measure(std::size_t display_bytes) const noexcept;
  [[nodiscard]] const TextFieldParts& parts() const noexcept { return parts_; }
  // The state the parts wear (see TextFieldStyles).
  [[nodiscard]] LookState lookState() const noexcept { return look_state_; }

  // Measures text for a field bound without a painter; without it every advance is 0.
  TextMeasurer measurer{};
  // Read when the parts are placed: after a change (or of the text style's font), call refresh().
  TextFieldLook look{};
  // Shown in the placeholder colour while the value and the composition are empty. Not copied.
  std::string_view placeholder{};
  // Non-empty: each code point of the value is displayed as this (e.g. "*" or "\u2022"), at most 4
  // bytes; copying and cutting are refused. Call refresh() after changing it.
  std::string_view mask{};
  // Selection, copy and caret movement still work; nothing edits the value but setValue.
  bool read_only = false;
  // Seconds the caret stays shown, then hidden; 0 or less keeps it shown.
  double blink_half_period = 0.53;
  // Seconds between two presses that select a word.
  double double_click_time = 0.4;
  TextClipboard clipboard{};
  TextChangeHook on_change{};
  TextSubmitHook on_submit{};
  TextSubmitHook on_cancel{};
  TextFocusHook on_focus{};
  TextKeyboard keyboard{};
  // Distance in canvas units the text is scrolled left; written by the field.
  double scroll_x = 0.0;

  // Rebuilds the displayed text and places the parts again after a change of mask, placeholder or look.
  void refresh() noexcept;

 private:
  explicit TextField(Allocator allocator) noexcept;
  Result<void> bindElement(UiScreen& screen, ElementId element, std::size_t max_bytes) noexcept;
  void syncFocus() noexcept;
  void insertText(std::string_view utf8, bool user) noexcept;
  void eraseRange(std::size_t from, std::size_t to) noexcept;
  void moveCaret(std::size_t to, bool extend) noexcept;
  void changed(bool user, bool cut) noexcept;
  void visualChange() noexcept;
  void rebuildDisplay() noexcept;
  void keepCaretVisible() noexcept;
  bool handleKey(const InputEvent& event) noexcept;
  bool handlePointer(const InputEvent& event) noexcept;
  void setComposition(const InputEvent& event) noexcept;
  void clearComposition() noexcept;
  [[nodiscard]] std::size_t offsetAt(double x) const noexcept;
  [[nodiscard]] double innerWidth() const noexcept;
  [[nodiscard]] double lineHeight() const noexcept;
  [[nodiscard]] const UiElement* elementRecord() const noexcept;
  [[nodiscard]] TextMeasurer activeMeasurer() const noexcept;
  [[nodiscard]] LookState currentState() const noexcept;
  Result<void> makeParts(UiPainter& painter, const TextFieldStyles& styles) noexcept;
  void hideParts() noexcept;
  void findParts() noexcept;
  void placeParts() noexcept;
  void wearState() noexcept;
  void place(ElementId part, double x0, double x1, double y0, double y1, bool shown) noexcept;
  bool handlePad(const InputEvent& event) noexcept;

  std::pmr::string value_{};
  std::pmr::string revert_{};
  std::pmr::string display_{};
  std::pmr::string scratch_{};
  UiScreen* screen_ = nullptr;
  UiPainter* painter_ = nullptr;
  TextFieldStyles styles_{};
  TextFieldParts parts_{};
  LookState look_state_ = LookState::normal;
  ElementId element_ = 0;
  std::size_t max_bytes_ = 0;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::array<char, InputEvent::kMaxText> composition_{};
  std::size_t composition_length_ = 0;
  std::size_t composition_caret_ = 0;
  std::size_t composition_selection_ = 0;
  double clock_ = 0.0;
  double blink_time_ = 0.0;
  double last_press_time_ = -1.0e9;
  Vec2 last_press_position_{};
  double scrolled_width_ = -1.0;
  // The device scale the parts were placed at.
  Vec2 measured_scale_{1.0, 1.0};
  bool focused_ = false;
  bool caret_on_ = true;
  bool dragging_ = false;
  bool scroll_dirty_ = true;
  // The parts need placing again; the display's bytes changed since the text part was given them.
  bool parts_dirty_ = true;
  bool display_changed_ = true;
  bool state_known_ = false;
  bool pad_confirm_ = false;
};

// Appends the valid UTF-8 of `input` to `out` while it fits `room` bytes: each byte that starts no
// valid sequence becomes U+FFFD, NUL and other control characters are dropped (tab, CR and LF
// become a space). Returns the bytes appended and whether input was left over. `out` must have the
// capacity reserved (nothing allocates).
struct SanitizedText {
  std::size_t bytes = 0;
  bool cut = false;
};
SanitizedText appendSanitizedUtf8(std::string_view input, std::size_t room, std::pmr::string& out) noexcept;

}  // namespace tarn_ui
