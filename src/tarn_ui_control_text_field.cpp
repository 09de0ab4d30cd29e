/*
 * Holds one line of editable UTF-8 text bound to a screen element that the screen treats as a
 * button. Input is sanitized and capped at max_bytes, and the caret and anchor are byte offsets
 * kept on code-point boundaries. display_ is rebuilt from the value, the mask and the input-method
 * composition spliced in at the caret, and every measurement and painted part works from display_.
 * The field learns of focus by polling the screen in handleInput and update, so it must be bound
 * before either is called. With a painter it makes clipped child parts once and places them in
 * update, which the host calls each frame.
 */
#include "tarn_ui_control_text_field.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "tarn_ui_control_common.hpp"

namespace tarn_ui {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Key codes at or above this are named keys. A key_down below it with no Ctrl, Super or Alt is
// taken, because its character comes later as a text event.
constexpr std::uint32_t kFirstNamedKey = 0x0100'0000;

// Continuation bytes have their top two bits set to 10; every other byte starts a code point.
bool isContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// The length of the well-formed UTF-8 sequence starting at s[i], or 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are not well formed).
std::size_t validSequence(std::string_view s, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = byte(i);
  if (c < 0x80u) return 1;
  std::size_t length = 0;
  unsigned low = 0x80u;
  unsigned high = 0xBFu;
  // The lead byte sets the length. low and high narrow only the second byte's range, because that
  // byte is where the forms the comment above excludes first show.
  if (c >= 0xC2u && c <= 0xDFu) {
    length = 2;
  } else if (c >= 0xE0u && c <= 0xEFu) {
    length = 3;
    if (c == 0xE0u) low = 0xA0u;
    if (c == 0xEDu) high = 0x9Fu;
  } else if (c >= 0xF0u && c <= 0xF4u) {
    length = 4;
    if (c == 0xF0u) low = 0x90u;
    if (c == 0xF4u) high = 0x8Fu;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the input counts as malformed.
  if (length > s.size() - i) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!isContinuation(s[i + k])) return 0;
  }
  return length;
}

// Calls sink(piece) for each piece of sanitized text while the pieces fit `room` bytes.
template <typename Sink>
SanitizedText sanitize(std::string_view input, std::size_t room, Sink&& sink) noexcept {
  // Each input position gives one piece. ASCII is kept, tab, newline and CR become a space, other
  // control bytes vanish, a well-formed sequence is copied, and a malformed byte becomes
  // kReplacement. Output stops before the first piece that does not fit, so it never ends inside a
  // code point.
  SanitizedText result{};
  std::size_t i = 0;
  while (i < input.size()) {
    const std::size_t length = validSequence(input, i);
    std::string_view piece = kReplacement;
    if (length == 1) {
      const char c = input[i];
      piece = input.substr(i, 1);
      if (c == '\t' || c == '\n' || c == '\r') {
        piece = " ";
      } else if (static_cast<unsigned char>(c) < 0x20u || c == 0x7f) {
        piece = {};  // NUL and the other control characters have no place in one line
      }
    } else if (length > 1) {
      piece = input.substr(i, length);
    }
    // Example: with room 3, "ab" followed by a two-byte character writes 2 bytes; the third piece
    // needs 2 bytes but only 1 is left, so cut is set and bytes is 2. An empty piece never cuts.
    if (piece.size() > room - result.bytes) {
      result.cut = true;
      return result;
    }
    sink(piece);
    result.bytes += piece.size();
    // A malformed byte advances by one, so each bad byte gets its own replacement.
    i += length == 0 ? 1 : length;
  }
  return result;
}

// Every non-ASCII byte counts as a word byte, so letters outside ASCII join words instead of
// splitting them.
bool isWordByte(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80u || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

// Steps back to the lead byte of the code point that ends at i; i must already be a boundary.
std::size_t previousBoundary(std::string_view s, std::size_t i) noexcept {
  if (i == 0) return 0;
  --i;
  while (i > 0 && isContinuation(s[i])) --i;
  return i;
}

std::size_t nextBoundary(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && isContinuation(s[i])) ++i;
  return i;
}

// Moves i back onto a lead byte. Example: five bytes with a two-byte code point at 3..4, so i = 4
// gives 3. An i past the end is first clamped to the size.
std::size_t clampToBoundary(std::string_view s, std::size_t i) noexcept {
  if (i > s.size()) i = s.size();
  while (i > 0 && i < s.size() && isContinuation(s[i])) --i;
  return i;
}

// Ctrl+Left: back over separators, then to the start of the word.
std::size_t wordLeft(std::string_view s, std::size_t i) noexcept {
  while (i > 0 && !isWordByte(s[previousBoundary(s, i)])) i = previousBoundary(s, i);
  while (i > 0 && isWordByte(s[previousBoundary(s, i)])) i = previousBoundary(s, i);
  return i;
}

// Ctrl+Right: over separators, then to the end of the word.
std::size_t wordRight(std::string_view s, std::size_t i) noexcept {
  while (i < s.size() && !isWordByte(s[i])) i = nextBoundary(s, i);
  while (i < s.size() && isWordByte(s[i])) i = nextBoundary(s, i);
  return i;
}

// Also maps negative numbers to zero, so paddings and widths read here are never negative.
double finiteOrZero(double v) noexcept { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

// An empty mask means no masking, and a mask longer than 4 bytes is replaced. At most 4 bytes per
// code point is what the display_ reserve in bindElement allows for.
std::string_view usableMask(std::string_view mask) noexcept { return mask.size() <= 4 ? mask : std::string_view{"*"}; }

}  // namespace

// room is limited to out's spare capacity, so the appends stay inside the storage bindElement
// reserved.
SanitizedText appendSanitizedUtf8(std::string_view input, std::size_t room, std::pmr::string& out) noexcept {
  if (room > out.capacity() - out.size()) room = out.capacity() - out.size();
  return sanitize(input, room, [&](std::string_view piece) { out.append(piece); });
}

TextField TextField::init(Allocator allocator) noexcept { return TextField(allocator); }

TextField::TextField(Allocator allocator) noexcept
    : value_(allocator), revert_(allocator), display_(allocator), scratch_(allocator) {}

// The comma runs other.unbind() before any member is taken: what is moved is an unbound field.
TextField::TextField(TextField&& other) noexcept
    : measurer(((void)other.unbind(), other.measurer)),
      look(other.look),
      placeholder(other.placeholder),
      mask(other.mask),
      read_only(other.read_only),
      blink_half_period(other.blink_half_period),
      double_click_time(other.double_click_time),
      clipboard(other.clipboard),
      on_change(other.on_change),
      on_submit(other.on_submit),
      on_cancel(other.on_cancel),
      on_focus(other.on_focus),
      keyboard(other.keyboard),
      value_(std::move(other.value_)),
      revert_(std::move(other.revert_)),
      display_(std::move(other.display_)),
      scratch_(std::move(other.scratch_)),
      max_bytes_(other.max_bytes_),
      caret_(other.caret_),
      anchor_(other.anchor_),
      clock_(other.clock_) {}

TextField& TextField::operator=(TextField&& other) noexcept {
  if (this == &other) return *this;
  // Cleared first, so the unbind's focus-loss report goes to the emptied hook and not to the
  // host's.
  on_focus = {};
  (void)unbind();
  // The object is rebuilt in place by the move constructor, which unbinds other before taking its
  // members.
  std::destroy_at(this);
  std::construct_at(this, std::move(other));
  return *this;
}

TextField::~TextField() {
  // As in move assignment: the hook is emptied before unbind can report the loss of focus.
  on_focus = {};
  (void)unbind();
}

// Binding without a painter turns the field host-painted. Parts from an earlier painted binding
// are hidden and forgotten, and the element is handed back to its own state.
Result<void> TextField::bind(UiScreen& screen, ElementId element, std::size_t max_bytes) noexcept {
  const Result<void> bound = bindElement(screen, element, max_bytes);
  if (!bound) return bound;
  if (painter_ != nullptr) {
    hideParts();
    painter_ = nullptr;
    parts_ = {};
  }
  return {};
}

// All four buffers are reserved before the binding changes, so later edits stay within capacity. A
// failed reserve or button bind returns with the earlier binding untouched.
Result<void> TextField::bindElement(UiScreen& screen, ElementId element, std::size_t max_bytes) noexcept {
  if (element == 0) return Error::invalid_element;
  // This cap keeps max_bytes * 4 + kMaxText from overflowing. A max_bytes of 0 becomes 1.
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() / 8;
  if (max_bytes == 0) max_bytes = 1;
  if (max_bytes > kLargest) max_bytes = kLargest;
  try {
    value_.reserve(max_bytes);
    revert_.reserve(max_bytes);
    scratch_.reserve(max_bytes);
    display_.reserve(max_bytes * 4 + InputEvent::kMaxText);
  } catch (...) {
    return Error::out_of_memory;
  }
  const Result<Button*> bound = screen.bindButton(element);
  if (!bound) return bound.error();
  // Rebinding elsewhere releases the old element and its parts. The screen attachment is dropped
  // only when the screen changes. Rebinding the same element on the same screen keeps parts_, so
  // makeParts only restyles them.
  if (screen_ != nullptr && (screen_ != &screen || element_ != element)) {
    if (screen_ != &screen) (void)screen_->detach(this);
    (void)screen_->unbind(element_);
    hideParts();
    parts_ = {};
  }
  screen_ = &screen;
  element_ = element;
  max_bytes_ = max_bytes;
  focused_ = false;
  state_known_ = false;
  // A value kept from before is cut to the new limit at a boundary. The caret then goes to its end
  // with no selection.
  if (value_.size() > max_bytes_) value_.resize(clampToBoundary(value(), max_bytes_));
  setSelection(value_.size(), value_.size());
  rebuildDisplay();
  scroll_dirty_ = true;
  return {};
}

Result<void> TextField::bind(UiScreen& screen, UiPainter& painter, ElementId element, std::size_t max_bytes,
                             const TextFieldStyles& styles) noexcept {
  if (element == 0) return Error::invalid_element;
  // Parts made through another painter are hidden, since makeParts would only style them through
  // this one.
  if (painter_ != nullptr && painter_ != &painter) {
    hideParts();
    parts_ = {};
  }
  const Result<void> bound = bindElement(screen, element, max_bytes);
  if (!bound) return bound;
  painter_ = &painter;
  return makeParts(painter, styles);
}

// Copies the label with its text, padding, wrap and ellipsis cleared, left-aligned and vertically
// centred. The placeholder uses a fainter copy. Stops at the first style the painter refuses and
// returns out_of_memory.
Result<TextFieldStyles> TextFieldStyles::from(UiPainter& painter, const LookLabel& label, Color selection) noexcept {
  LookLabel text = label;
  text.text = {};
  text.horizontal = HorizontalAlignment::left;
  text.vertical = VerticalAlignment::middle;
  text.wrap = text.ellipsis = false;
  text.padding = {};
  LookLabel faint = text;
  faint.color.a *= 0.55f;
  const auto add = [&](const Look& look, StyleId* out) {
    const Result<StyleId> id = painter.addStyle(Style::of(look));
    if (id) *out = *id;
    return static_cast<bool>(id);
  };
  TextFieldStyles styles;
  if (!add(Look{.label = text}, &styles.text) || !add(Look{.label = faint}, &styles.placeholder) ||
      !add(Look{.fill = selection}, &styles.selection) || !add(Look{.fill = label.color}, &styles.caret) ||
      !add(Look{.fill = label.color}, &styles.composition)) {
    return Error::out_of_memory;
  }
  return styles;
}

Result<void> TextField::bind(UiScreen& screen, UiPainter& painter, ElementId element, std::size_t max_bytes) noexcept {
  StyleId own = kNoStyle;
  // The element must already have a style in the painter; without one there is nothing to derive
  // the styles from.
  const Style* style = painter.styleOf(element, &own) ? std::as_const(painter).style(own) : nullptr;
  if (style == nullptr) return Error::invalid_element;
  const Look& focused = (*style)[LookState::focused];
  // The selection colour is the focused outline's colour when that outline has width, otherwise
  // the normal label colour, made translucent below.
  Color selection = focused.outline.width > 0.0 ? focused.outline.color : (*style)[LookState::normal].label.color;
  selection.a *= 0.4f;
  const Result<TextFieldStyles> styles = TextFieldStyles::from(painter, (*style)[LookState::normal].label, selection);
  if (!styles) return styles.error();
  return bind(screen, painter, element, max_bytes, *styles);
}

namespace {
// findParts recognises a clip left by an earlier binding by this name.
constexpr std::string_view kClipName = "text_field.clip";
}  // namespace

// The parts an earlier binding made under the element (by this field or another, since unbound):
// the clip by its name, the rest its children in store order. Bind-time only: a scan of the store.
void TextField::findParts() noexcept {
  const std::span<const UiElement> elements = screen_->canvas().elements();
  TextFieldParts found{};
  std::size_t next = 0;
  // The slots follow the order in which makeParts creates the children, so store order maps each
  // child back to its role.
  ElementId* const slots[] = {&found.selection, &found.placeholder, &found.text, &found.composition, &found.caret};
  for (const UiElement& e : elements) {
    if (found.clip == 0) {
      if (e.parent_id == element_ && e.name == kClipName) found.clip = e.id;
    } else if (e.parent_id == found.clip && next < std::size(slots)) {
      *slots[next++] = e.id;
    }
  }
  // Only a full set of five is adopted. Otherwise parts_ stays empty and makeParts creates new
  // ones.
  if (next == std::size(slots)) parts_ = found;
}

// The parts are made once per element; binding the same element again gives them the new styles.
Result<void> TextField::makeParts(UiPainter& painter, const TextFieldStyles& styles) noexcept {
  // Marking everything dirty and the state unknown makes the next update restyle, re-text and
  // re-place every part.
  styles_ = styles;
  state_known_ = false;
  parts_dirty_ = display_changed_ = true;
  UiCanvas& canvas = screen_->canvas();
  if (parts_.clip == 0) findParts();
  const UiElement* clip = parts_.clip == 0 ? nullptr : canvas.findElement(parts_.clip);
  const auto styleOf = [&](const TextFieldParts& p, ElementId part) {
    if (part == p.selection) return styles.selection;
    if (part == p.placeholder) return styles.placeholder;
    if (part == p.text) return styles.text;
    if (part == p.composition) return styles.composition;
    return styles.caret;
  };
  // The parts already exist: the clip is shown again, since hideParts hid it, and each part gets
  // the new style.
  if (clip != nullptr && clip->parent_id == element_) {
    control_detail::writeVisible(*screen_, parts_.clip, true);
    for (const ElementId part : {parts_.selection, parts_.placeholder, parts_.text, parts_.composition, parts_.caret}) {
      if (part == 0) continue;
      if (const Result<void> styled = painter.setStyle(part, styleOf(parts_, part)); !styled) return styled;
    }
    return {};
  }
  parts_ = {};
  const double pad = finiteOrZero(look.padding);
  const Result<ElementId> made_clip = painter.createChild(
      *screen_, element_, kClipName, UiTransform2d::init(Anchors::stretch(), Offsets{pad, 0.0, -pad, 0.0}));
  if (!made_clip) return made_clip.error();
  if (const Result<void> clipped = painter.setClip(*made_clip, true); !clipped) return clipped;
  parts_.clip = *made_clip;
  // Laid out from the clip's left edge, centred on its middle (the placeholder spans its width).
  const UiTransform2d at_left = UiTransform2d::init(Anchors{0.0, 0.5, 0.0, 0.5}, Offsets{});
  const UiTransform2d across = UiTransform2d::init(Anchors{0.0, 0.5, 1.0, 0.5}, Offsets{});
  struct Made {
    ElementId* id;
    const char* name;
    StyleId style;
    const UiTransform2d* transform;
  };
  const Made made[] = {{&parts_.selection, "text_field.selection", styles.selection, &at_left},
                       {&parts_.placeholder, "text_field.placeholder", styles.placeholder, &across},
                       {&parts_.text, "text_field.text", styles.text, &at_left},
                       {&parts_.composition, "text_field.composition", styles.composition, &at_left},
                       {&parts_.caret, "text_field.caret", styles.caret, &at_left}};
  for (const Made& m : made) {
    const Result<ElementId> id = painter.createChild(*screen_, parts_.clip, m.name, *m.transform, m.style);
    if (!id) return id.error();
    *m.id = *id;
    canvas.findElement(*id)->visible = false;  // placed and shown by update
    // Each part has its look entry now, so wearing the field's state allocates nothing later.
    if (const Result<void> worn = painter.setLookState(*id, LookState::normal); !worn) return worn;
  }
  return {};
}

void TextField::hideParts() noexcept {
  // The text part's label is emptied. The element, which wearState may have held in its focused
  // look, goes back to following its own state.
  if (screen_ == nullptr) return;
  if (painter_ != nullptr) {
    if (parts_.text != 0) (void)painter_->setText(parts_.text, {});  // no view of this field's bytes stays
    if (painter_->styleOf(element_, nullptr)) painter_->followState(element_);
  }
  if (parts_.clip != 0) control_detail::writeVisible(*screen_, parts_.clip, false);
}

// Reports lost focus while element_ is still set, then clears every binding field. The value stays
// and can be bound again.
bool TextField::unbind() noexcept {
  if (screen_ == nullptr) return false;
  (void)screen_->detach(this);
  (void)screen_->unbind(element_);
  hideParts();
  if (focused_) on_focus(element_, false);
  screen_ = nullptr;
  painter_ = nullptr;
  parts_ = {};
  element_ = 0;
  focused_ = false;
  dragging_ = false;
  composition_length_ = 0;
  composition_caret_ = 0;
  // Rebuilt because the composition was dropped.
  rebuildDisplay();
  return true;
}

const UiElement* TextField::elementRecord() const noexcept {
  return screen_ == nullptr ? nullptr : screen_->canvas().findElement(element_);
}

// Example: an element 200 wide with padding 8 gives 184; a negative result or no element gives 0.
double TextField::innerWidth() const noexcept {
  const UiElement* e = elementRecord();
  if (e == nullptr) return 0.0;
  return finiteOrZero(e->computed_rect.width() - 2.0 * finiteOrZero(look.padding));
}

TextMeasurer TextField::activeMeasurer() const noexcept {
  // A painted field measures with the painter's text cache, so caret and selection match the
  // glyphs actually painted.
  return painter_ != nullptr ? std::as_const(*painter_).textCache().measurer() : measurer;
}

namespace {
struct FontChoice {
  FontId font = 0;
  // Used only when no text style is known; look's font and size are read instead.
  double size = 16.0;
};
// The text style's normal look names the font painted (and so measured); without one, look's.
FontChoice fontOf(const UiPainter* painter, StyleId text, const TextFieldLook& look) noexcept {
  const Style* style = painter == nullptr ? nullptr : painter->style(text);
  if (style == nullptr) return FontChoice{look.font, look.font_size};
  return FontChoice{(*style)[LookState::normal].label.font, (*style)[LookState::normal].label.font_size};
}
}  // namespace

// Width of the first display_bytes of the display text. Returns 0 for no bytes or no advance
// callback.
double TextField::measure(std::size_t display_bytes) const noexcept {
  const TextMeasurer m = activeMeasurer();
  if (m.advance == nullptr || display_bytes == 0) return 0.0;
  const FontChoice f = fontOf(painter_, styles_.text, look);
  const std::string_view text = displayText().substr(0, display_bytes);
  if (screen_ != nullptr && screen_->device.enabled) {
    // Measured as the painter lays labels out, at the device size, and brought back to canvas units.
    const DeviceMapping map = screen_->deviceMapping();
    return finiteOrZero(map.referenceWidth(m.advance(m.context, f.font, map.deviceFontSize(f.size), text)));
  }
  return finiteOrZero(m.advance(m.context, f.font, f.size, text));
}

double TextField::lineHeight() const noexcept {
  const TextMeasurer m = activeMeasurer();
  const FontChoice f = fontOf(painter_, styles_.text, look);
  // With no line_height callback, the font size stands in for the line height.
  if (m.line_height == nullptr) return finiteOrZero(f.size);
  if (screen_ != nullptr && screen_->device.enabled) {
    const DeviceMapping map = screen_->deviceMapping();
    const double device = m.line_height(m.context, f.font, map.deviceFontSize(f.size));
    // A zero or negative vertical scale gives 0 rather than dividing by it.
    return map.scale.y > 0.0 ? finiteOrZero(device / map.scale.y) : 0.0;
  }
  return finiteOrZero(m.line_height(m.context, f.font, f.size));
}

// Maps a value offset to a display offset. With mask "*", a 5-byte value of 3 code points maps
// offset 5 to 3. A 4-byte composition at caret 2 shifts offsets past 2 by 4, while the caret's own
// offset stays before it.
std::size_t TextField::displayOffset(std::size_t value_offset) const noexcept {
  if (value_offset > value_.size()) value_offset = value_.size();
  std::size_t offset = value_offset;
  const std::string_view m = usableMask(mask);
  if (!m.empty()) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < value_offset; ++i) points += isContinuation(value_[i]) ? 0u : 1u;
    offset = points * m.size();
  }
  if (composition_length_ > 0 && value_offset > caret_) offset += composition_length_;
  return offset;
}

void TextField::rebuildDisplay() noexcept {
  display_changed_ = parts_dirty_ = true;
  display_.clear();
  const std::string_view m = usableMask(mask);
  const std::string_view v = value();
  const std::string_view composing = composition();
  // The loop runs to v.size() inclusive, so a composition at the end of the value is still spliced
  // in. Masked text gets one mask per code point, at its lead byte.
  for (std::size_t i = 0; i <= v.size(); ++i) {
    if (i == caret_) display_.append(composing);
    if (i == v.size()) break;
    if (m.empty()) {
      display_.push_back(v[i]);
    } else if (!isContinuation(v[i])) {
      display_.append(m);
    }
  }
}

// Rebuilds everything that depends on the value, mask and composition and re-scrolls, for changes
// the field cannot see by itself.
void TextField::refresh() noexcept {
  rebuildDisplay();
  scroll_dirty_ = true;
  keepCaretVisible();
  visualChange();
}

// The parts are placed again at the next update; a field painted by the host has its element
// marked instead, for the host's own change tracking.
void TextField::visualChange() noexcept {
  parts_dirty_ = true;
  if (painter_ == nullptr && screen_ != nullptr && element_ != 0) screen_->markChanged(element_);
}

// Chooses scroll_x so the caret fits in the inner width less the caret's width, and no blank space
// shows on the right while the text is long enough. Example: inner 100 and caret width 2 give room
// 98. With total 300 and caret at 250, scroll becomes 152. With total 50, the value of -48 is
// clamped to 0.
void TextField::keepCaretVisible() noexcept {
  const double inner = innerWidth();
  // Recorded so update can tell when the element's width changes.
  scrolled_width_ = inner;
  scroll_dirty_ = false;
  const double before = scroll_x;
  if (inner <= 0.0 || !std::isfinite(scroll_x)) scroll_x = 0.0;
  if (inner > 0.0) {
    // The caret's own width stays inside too: at the end of a long value it is not clipped away.
    const double room = std::fmax(inner - finiteOrZero(look.caret_width), 0.0);
    const double caret_x = measure(displayOffset(caret_) + composition_caret_);
    const double total = measure(display_.size());
    if (caret_x - scroll_x > room) scroll_x = caret_x - room;
    if (caret_x < scroll_x) scroll_x = caret_x;
    if (total - scroll_x < room) scroll_x = total - room;
    if (!(scroll_x > 0.0)) scroll_x = 0.0;
  }
  if (scroll_x != before) visualChange();
}

// Every edit shows the caret solid and restarts the blink. Only user edits reach on_change,
// together with whether input was cut.
void TextField::changed(bool user, bool cut) noexcept {
  rebuildDisplay();
  caret_on_ = true;
  blink_time_ = 0.0;
  keepCaretVisible();
  visualChange();
  if (user) on_change(element_, value(), cut);
}

// With extend, the anchor stays and the selection grows. The composition is rebuilt because it
// sits at the caret.
void TextField::moveCaret(std::size_t to, bool extend) noexcept {
  caret_ = clampToBoundary(value(), to);
  if (!extend) anchor_ = caret_;
  if (composition_length_ > 0) rebuildDisplay();
  caret_on_ = true;
  blink_time_ = 0.0;
  keepCaretVisible();
  visualChange();
}

void TextField::setSelection(std::size_t anchor, std::size_t caret) noexcept {
  anchor_ = clampToBoundary(value(), anchor);
  moveCaret(caret, true);
}

// A programmatic set: it drops any composition, does not call on_change, and returns whether the
// input was cut. Writing into scratch_ first keeps value_ within its reserve.
bool TextField::setValue(std::string_view utf8) noexcept {
  composition_length_ = 0;
  composition_caret_ = 0;
  scratch_.clear();
  const SanitizedText s = appendSanitizedUtf8(utf8, max_bytes_, scratch_);
  value_.assign(scratch_);
  caret_ = anchor_ = value_.size();
  changed(false, s.cut);
  return s.cut;
}

void TextField::insertText(std::string_view utf8, bool user) noexcept {
  const std::size_t from = selectionStart();
  const std::size_t to = selectionEnd();
  scratch_.clear();
  // Room is the limit minus the bytes kept outside the selection. Example: max 10, value 8, 3
  // bytes selected gives room 5.
  const std::size_t room = max_bytes_ - (value_.size() - (to - from));
  const SanitizedText s = appendSanitizedUtf8(utf8, room, scratch_);
  // With a selection, an insert where nothing fits still removes the selection.
  if (s.bytes == 0 && from == to) {
    if (s.cut && user) on_change(element_, value(), true);  // nothing fitted: still say so
    return;
  }
  value_.replace(from, to - from, scratch_);
  caret_ = anchor_ = from + s.bytes;
  changed(user, s.cut);
}

// Always a user edit, so on_change is called.
void TextField::eraseRange(std::size_t from, std::size_t to) noexcept {
  if (to <= from) return;
  value_.erase(from, to - from);
  caret_ = anchor_ = from;
  changed(true, false);
}

void TextField::clearComposition() noexcept {
  if (composition_length_ == 0) return;
  composition_length_ = 0;
  composition_caret_ = 0;
  composition_selection_ = 0;
  rebuildDisplay();
  keepCaretVisible();
  visualChange();
}

// Fills the fixed composition_ buffer through the same sanitizing, cut at the buffer's size.
// event.button gives the caret inside the composition and event.key the selected length, both
// moved back onto boundaries. Example: a 6-byte composition with button 9 puts the caret at 6. An
// empty composition ends composing.
void TextField::setComposition(const InputEvent& event) noexcept {
  std::size_t length = 0;
  (void)sanitize(event.textView(), composition_.size(), [&](std::string_view piece) {
    for (const char c : piece) composition_[length++] = c;
  });
  if (length == 0) {
    clearComposition();
    return;
  }
  composition_length_ = length;
  const std::string_view composing = composition();
  composition_caret_ = clampToBoundary(composing, event.button);
  const std::size_t end = clampToBoundary(composing, std::size_t{composition_caret_} + event.key);
  composition_selection_ = end - composition_caret_;
  rebuildDisplay();
  caret_on_ = true;
  blink_time_ = 0.0;
  keepCaretVisible();
  visualChange();
}

// Focus is polled from the screen. On gain, the value is saved for Escape and the caret goes to
// the end, unless the press that focused the field is dragging. On loss, the composition and
// selection are dropped. on_focus comes last, after the state is settled.
void TextField::syncFocus() noexcept {
  const bool now = screen_ != nullptr && element_ != 0 && screen_->focusedElement() == element_;
  if (now == focused_) return;
  focused_ = now;
  if (now) {
    revert_.assign(value_);  // within the reserved capacity
    if (!dragging_) caret_ = anchor_ = value_.size();
  } else {
    clearComposition();
    dragging_ = false;
    anchor_ = caret_;
  }
  caret_on_ = true;
  blink_time_ = 0.0;
  keepCaretVisible();
  visualChange();
  on_focus(element_, now);
}

// The code-point boundary nearest x (canvas units from the text's start). Prefix widths grow
// with the prefix (TextMeasurer's contract), so bisection over the bytes finds the first boundary
// at or past x in O(log n) measurements, each of one prefix.
std::size_t TextField::offsetAt(double x) const noexcept {
  const std::string_view v = value();
  if (!(x > 0.0) || v.empty()) return 0;
  // A point past the whole text maps to the end.
  if (measure(displayOffset(v.size())) < x) return v.size();
  std::size_t lo = 0;         // measures below x
  std::size_t hi = v.size();  // measures at or past x
  // The loop stops once lo and hi are adjacent boundaries.
  while (nextBoundary(v, lo) < hi) {
    std::size_t mid = clampToBoundary(v, lo + (hi - lo) / 2);
    // Rounding back to a boundary can land on lo; the next boundary keeps the search moving.
    if (mid <= lo) mid = nextBoundary(v, lo);
    if (measure(displayOffset(mid)) < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double before = measure(displayOffset(lo));
  const double after = measure(displayOffset(hi));
  // Picks the nearer side, with ties going to hi. Example: before 10, after 20 and x 14 give lo.
  return x - before < after - x ? lo : hi;
}

// Returns false for every pointer event, so the screen still handles presses as on a button,
// including giving focus.
bool TextField::handlePointer(const InputEvent& event) noexcept {
  const UiElement* e = elementRecord();
  if (e == nullptr) return false;
  Vec2 p = event.position;
  if (screen_->device.enabled) {
    const MappedPoint mapped = screen_->deviceMapping().unmapPoint(p);
    if (!mapped.valid) {
      // A release outside the mapped area still ends a drag.
      if (event.event_type == InputEventType::mouse_up) dragging_ = false;
      return false;
    }
    p = mapped.point;
  }
  // x is measured from the text's start: the padding is removed and the scroll added.
  const double x = p.x - (e->computed_rect.left + finiteOrZero(look.padding)) + scroll_x;
  switch (event.event_type) {
    case InputEventType::mouse_down: {
      // press_buttons is a bitmask indexed by button number; buttons 32 and above never press.
      const bool press = event.button < 32 && ((screen_->settings.press_buttons >> event.button) & 1u) != 0;
      if (!press || screen_->hitTest(p) != element_) return false;
      clearComposition();
      const std::size_t at = offsetAt(x);
      const double dx = p.x - last_press_position_.x;
      const double dy = p.y - last_press_position_.y;
      const bool near = std::fabs(dx) <= 4.0 && std::fabs(dy) <= 4.0;
      // A second press counts as a double press when it falls within 4 units and double_click_time
      // of the last one, on a non-empty value.
      if (near && clock_ - last_press_time_ <= double_click_time && !value_.empty()) {
        // A second press on the spot selects the word (or the run of separators) under it.
        const std::string_view v = value();
        // At the end of the value, the last code point is probed instead.
        const std::size_t probe = at < v.size() ? at : previousBoundary(v, at);
        const bool word = isWordByte(v[probe]);
        std::size_t from = probe;
        std::size_t to = nextBoundary(v, probe);
        while (from > 0 && isWordByte(v[previousBoundary(v, from)]) == word) from = previousBoundary(v, from);
        while (to < v.size() && isWordByte(v[to]) == word) to = nextBoundary(v, to);
        anchor_ = from;
        moveCaret(to, true);
        dragging_ = false;
        // The stored time is pushed far back, so a third press starts a new pair instead of
        // selecting again.
        last_press_time_ = -1.0e9;
        return false;
      }
      last_press_time_ = clock_;
      last_press_position_ = p;
      moveCaret(at, hasModifier(event.modifiers, KeyModifier::shift));
      dragging_ = true;
      return false;
    }
    case InputEventType::mouse_move:
      if (dragging_) moveCaret(offsetAt(x), true);
      return false;
    case InputEventType::mouse_up: dragging_ = false; return false;
    default: return false;
  }
}

// Returns whether the field takes the key; the ones it rejects go on to the screen.
bool TextField::handleKey(const InputEvent& event) noexcept {
  const std::uint32_t key = event.key;
  const auto named = static_cast<Key>(key);
  // These keys are left for the screen's focus navigation.
  if (named == Key::tab || named == Key::up || named == Key::down || named == Key::page_up || named == Key::page_down) {
    return false;
  }
  const bool down = event.event_type == InputEventType::key_down;
  const bool shift = hasModifier(event.modifiers, KeyModifier::shift);
  const bool command =
      hasModifier(event.modifiers, KeyModifier::ctrl) || hasModifier(event.modifiers, KeyModifier::super);
  const bool alt = hasModifier(event.modifiers, KeyModifier::alt);
  if (composition_length_ > 0) {
    // The input method owns the keys while it composes; Escape drops the composition.
    if (down && named == Key::escape) clearComposition();
    return true;
  }
  // Letters are lowercased so Ctrl+A and Ctrl+Shift+A act alike.
  const std::uint32_t letter = (key >= 'A' && key <= 'Z') ? key + ('a' - 'A') : key;
  const bool shortcut = command && (letter == 'a' || letter == 'c' || letter == 'x' || letter == 'v');
  const bool editing = named == Key::left || named == Key::right || named == Key::home || named == Key::end ||
                       named == Key::backspace || named == Key::delete_ || named == Key::enter;
  // A release is taken whenever its press would be, except Escape, whose press may pass on to the
  // screen.
  if (!down) {
    if (named == Key::escape) return false;
    return editing || shortcut || (key < kFirstNamedKey && !command && !alt);
  }
  const std::string_view v = value();
  const bool selected = caret_ != anchor_;
  if (shortcut) {
    // A masked field never copies or cuts, so hidden text does not reach the clipboard.
    const bool hidden = !mask.empty();
    if (letter == 'a') {
      anchor_ = 0;
      moveCaret(v.size(), true);
    } else if (letter == 'c' || letter == 'x') {
      if (selected && !hidden && clipboard.set != nullptr) clipboard.set(clipboard.context, selectedText());
      if (letter == 'x' && selected && !hidden && !read_only) eraseRange(selectionStart(), selectionEnd());
    } else if (!read_only && clipboard.get != nullptr) {
      insertText(clipboard.get(clipboard.context), true);
    }
    return true;
  }
  // The next stop forward or back: a code point, or a word with Ctrl.
  const auto stop = [&](bool forward) {
    if (forward) return command ? wordRight(v, caret_) : nextBoundary(v, caret_);
    return command ? wordLeft(v, caret_) : previousBoundary(v, caret_);
  };
  switch (named) {
    case Key::left:
    case Key::right: {
      const bool forward = named == Key::right;
      // With a selection and no Shift, the arrows collapse it to the selection's edge without
      // moving further.
      if (selected && !shift) {
        moveCaret(forward ? selectionEnd() : selectionStart(), false);
      } else {
        moveCaret(stop(forward), shift);
      }
      return true;
    }
    case Key::home: moveCaret(0, shift); return true;
    case Key::end: moveCaret(v.size(), shift); return true;
    case Key::backspace:
    case Key::delete_: {
      // Taken even when read-only, so the screen does not act on the key.
      if (read_only) return true;
      const bool forward = named == Key::delete_;
      if (selected) {
        eraseRange(selectionStart(), selectionEnd());
      } else if (forward) {
        eraseRange(caret_, stop(true));
      } else {
        eraseRange(stop(false), caret_);
      }
      return true;
    }
    case Key::enter: on_submit(element_, value()); return true;
    case Key::escape: {
      // Reverts to the text at focus; with nothing to revert, Escape goes on to the screen.
      if (value() == std::string_view{revert_.data(), revert_.size()}) return false;
      value_.assign(revert_);
      caret_ = anchor_ = value_.size();
      changed(true, false);
      on_cancel(element_, value());
      return true;
    }
    default: return key < kFirstNamedKey && !command && !alt;  // characters arrive as text events
  }
}

bool TextField::handleInput(const InputEvent& event) noexcept {
  if (screen_ == nullptr) return false;
  // Called first, so focused_ matches the screen before the event is routed.
  syncFocus();
  switch (event.event_type) {
    case InputEventType::mouse_down:
    case InputEventType::mouse_move:
    case InputEventType::mouse_up: return handlePointer(event);
    case InputEventType::text:
      if (!focused_) return false;
      if (!read_only) {
        clearComposition();  // the committed text takes the composition's place
        insertText(event.textView(), true);
      }
      return true;
    case InputEventType::composition:
      if (!focused_) return false;
      if (!read_only) setComposition(event);
      return true;
    case InputEventType::key_down:
    case InputEventType::key_up: return focused_ && handleKey(event);
    case InputEventType::gamepad_button_down:
    case InputEventType::gamepad_button_up: return handlePad(event);
    default: return false;
  }
}

// Confirm on the focused, editable field opens the platform's keyboard; its release is taken too,
// so that the screen sees neither half of the press. Every other button passes.
bool TextField::handlePad(const InputEvent& event) noexcept {
  if (event.button != static_cast<std::uint32_t>(GamepadButton::confirm)) return false;
  // A release is taken only when its press was, and the flag is cleared as it is read.
  if (event.event_type == InputEventType::gamepad_button_up) return std::exchange(pad_confirm_, false);
  if (!focused_ || read_only || keyboard.open == nullptr) return false;
  pad_confirm_ = true;
  clearComposition();
  std::string_view entered{};
  // Text entered on the platform keyboard replaces the whole value through enterText.
  if (keyboard.open(keyboard.context, element_, value(), max_bytes_, &entered)) enterText(entered);
  return true;
}

// Selects the whole value and inserts over it, so the entered text replaces it under the usual
// limit and on_change.
void TextField::enterText(std::string_view utf8) noexcept {
  if (screen_ == nullptr || read_only) return;
  clearComposition();
  anchor_ = 0;
  caret_ = value_.size();
  insertText(utf8, true);
}

// Called every frame. It re-syncs focus, re-scrolls after a change of scale or width, runs the
// blink and, for a painted field, updates the parts.
void TextField::update(double dt) noexcept {
  if (screen_ == nullptr) return;
  syncFocus();
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  clock_ += dt;
  // Text is measured at the device size: a new scale moves the glyphs, so the caret and scroll follow.
  const Vec2 scale = screen_->device.enabled ? screen_->deviceMapping().scale : Vec2{1.0, 1.0};
  if (!(scale == measured_scale_)) {
    measured_scale_ = scale;
    scroll_dirty_ = parts_dirty_ = true;
  }
  if (scroll_dirty_ || innerWidth() != scrolled_width_) keepCaretVisible();
  if (!focused_ || !(blink_half_period > 0.0)) {
    caret_on_ = true;
    blink_time_ = 0.0;
  } else {
    blink_time_ += dt;
    if (blink_time_ >= blink_half_period) {
      // Counts the whole half-periods passed; only an odd count flips the caret. Example:
      // half-period 0.5 and an elapsed 1.1 give 2 halves and leave 0.1, so nothing flips.
      const double halves = std::floor(blink_time_ / blink_half_period);
      blink_time_ -= halves * blink_half_period;
      if (!std::isfinite(blink_time_) || blink_time_ < 0.0) blink_time_ = 0.0;
      if (std::fmod(halves, 2.0) != 0.0) {
        caret_on_ = !caret_on_;
        // A host-painted field repaints its element; the painted one shows or hides the caret only.
        if (painter_ == nullptr) visualChange();
      }
    }
  }
  // A host-painted field stops here, since it has no parts to update.
  if (painter_ == nullptr || parts_.clip == 0) return;
  wearState();
  if (parts_dirty_) {
    placeParts();
  } else {
    // When nothing else changed, only the caret's visibility is written, which is what blinking
    // needs.
    control_detail::writeVisible(*screen_, parts_.caret, caretVisible() && !read_only);
  }
}

// Order of precedence: disabled, then focused, then pressed, then hover.
LookState TextField::currentState() const noexcept {
  const UiElement* e = elementRecord();
  if (e != nullptr && e->state == ElementState::disabled) return LookState::disabled;
  if (focused_) return LookState::focused;
  if (e != nullptr && e->state == ElementState::pressed) return LookState::pressed;
  if (e != nullptr && e->state == ElementState::hover) return LookState::hover;
  return LookState::normal;
}

// The parts wear the field's state; the element itself its focused look while the field has the
// focus, however it came (the screen shows focus only after keys or the gamepad moved it).
void TextField::wearState() noexcept {
  const LookState now = currentState();
  // Skipped while the state is unchanged, so look entries are written only on a change.
  if (state_known_ && now == look_state_) return;
  state_known_ = true;
  look_state_ = now;
  for (const ElementId part : {parts_.selection, parts_.placeholder, parts_.text, parts_.composition, parts_.caret}) {
    (void)painter_->setLookState(part, now);  // each part's entry was made by bind: nothing fails
  }
  if (!painter_->styleOf(element_, nullptr)) return;
  if (now == LookState::focused) {
    (void)painter_->setLookState(element_, LookState::focused);
  } else {
    painter_->followState(element_);
  }
}

// Writes a part's offsets (from the clip's left edge and middle) and whether it shows; only what
// differs is written and marked changed. The caret is placed while hidden too: a blink shows it.
void TextField::place(ElementId part, double x0, double x1, double y0, double y1, bool shown) noexcept {
  UiElement* e = screen_->canvas().findElement(part);
  if (e == nullptr) return;
  const Offsets offsets{x0, y0, x1, y1};
  if (!(e->transform.offsets == offsets)) {
    e->transform.offsets = offsets;
    screen_->markChanged(part);
  }
  control_detail::writeVisible(*screen_, part, shown);
}

void TextField::placeParts() noexcept {
  parts_dirty_ = false;
  // The clip's inset is rewritten here, so a change to look.padding shows at the next placement.
  UiElement* clip = screen_->canvas().findElement(parts_.clip);
  if (clip == nullptr) return;
  const double pad = finiteOrZero(look.padding);
  const Offsets inset{pad, 0.0, -pad, 0.0};
  if (!(clip->transform.offsets == inset)) {
    clip->transform.offsets = inset;
    screen_->markChanged(parts_.clip);
  }
  const std::string_view shown = displayText();
  if (display_changed_) {
    display_changed_ = false;
    (void)painter_->setText(parts_.text, shown);  // the entry exists: nothing fails
  }
  const std::string_view held = painter_->textOf(parts_.placeholder);
  // The placeholder is compared by pointer and size, so reassigning the placeholder view triggers
  // a new label.
  if (held.data() != placeholder.data() || held.size() != placeholder.size()) {
    (void)painter_->setText(parts_.placeholder, placeholder);
  }
  const double half = lineHeight() * 0.5;
  const double origin = -scroll_x;
  const double total = measure(display_.size());
  const double caret_width = finiteOrZero(look.caret_width);
  // The text's box is its own width and a little more, so that no label rule wraps or cuts it.
  place(parts_.text, origin, origin + total + caret_width + 1.0, -half, half, !shown.empty());
  // The placeholder spans the clip through its anchors, so zero offsets are enough.
  place(parts_.placeholder, 0.0, 0.0, -half, half, shown.empty() && !placeholder.empty());
  const bool composing = composition_length_ > 0;
  // No selection is drawn while composing.
  const bool selected = !composing && selectionStart() != selectionEnd();
  if (selected) {
    place(parts_.selection, origin + measure(displayOffset(selectionStart())),
          origin + measure(displayOffset(selectionEnd())), -half, half, true);
  } else {
    place(parts_.selection, 0.0, 0.0, 0.0, 0.0, false);
  }
  if (composing) {
    const std::size_t start = displayOffset(caret_);
    const double underline = finiteOrZero(look.underline_height);
    // The composition underline is a strip underline_height tall along the bottom of the line.
    place(parts_.composition, origin + measure(start), origin + measure(start + composition_length_), half - underline,
          half, true);
  } else {
    place(parts_.composition, 0.0, 0.0, 0.0, 0.0, false);
  }
  // The caret's x includes the caret inside the composition.
  const double x = origin + measure(displayOffset(caret_) + composition_caret_);
  place(parts_.caret, x, x + caret_width, -half, half, caretVisible() && !read_only);
}

}  // namespace tarn_ui
