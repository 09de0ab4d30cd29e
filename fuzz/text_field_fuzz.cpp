// The text field with arbitrary bytes: typed, pasted (also past the maximum), composed with any
// caret and selection, keys with any modifiers, host selections out of range, pointer presses and
// drags at hostile positions, masks, read-only, focus moving away and back, hostile time steps,
// the gamepad's keyboard, device scaling, and painting through the painter (in full and with change
// tracking). After every step the value must be well-formed UTF-8 without NUL, within the
// maximum, and the caret and anchor on code-point boundaries within it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include <tarn_ui_control_text_field.hpp>

namespace {

using namespace tarn_ui;

// Every byte advances 7 units and every line is 18 high, so layout depends only on byte counts.
double advance(void*, FontId, double, std::string_view text) { return 7.0 * static_cast<double>(text.size()); }
double lineHeight(void*, FontId, double) { return 18.0; }

// Standard UTF-8 validation. NUL is also rejected. Lead bytes C0, C1 and F5 or above fail. After
// E0 the second byte must be at least A0, and after F0 at least 90, which rules out overlong
// forms. After ED it must be at most 9F, which rules out surrogates, and after F4 at most 8F,
// which rules out anything past U+10FFFF.
bool wellFormed(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    std::size_t n = 0;
    unsigned low = 0x80u;
    unsigned high = 0xBFu;
    if (c < 0x80u) {
      n = 1;
    } else if (c >= 0xC2u && c <= 0xDFu) {
      n = 2;
    } else if (c >= 0xE0u && c <= 0xEFu) {
      n = 3;
      low = c == 0xE0u ? 0xA0u : low;
      high = c == 0xEDu ? 0x9Fu : high;
    } else if (c >= 0xF0u && c <= 0xF4u) {
      n = 4;
      low = c == 0xF0u ? 0x90u : low;
      high = c == 0xF4u ? 0x8Fu : high;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string fails.
    if (n > s.size() - i) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      // Only the second byte has the narrowed range; later continuation bytes take the full
      // 80..BF.
      if (b < (k == 1 ? low : 0x80u) || b > (k == 1 ? high : 0xBFu)) return false;
    }
    i += n;
  }
  return true;
}

bool onBoundary(std::string_view s, std::size_t i) {
  // A boundary is the end itself or any byte that is not a continuation byte (10xxxxxx); an index
  // past the end is never one.
  return i <= s.size() && (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u);
}

void check(const TextField& field) {
  const std::string_view v = field.value();
  if (!wellFormed(v) || v.size() > field.maxBytes()) std::abort();
  if (!onBoundary(v, field.caret()) || !onBoundary(v, field.anchor())) std::abort();
  if (!wellFormed(field.composition()) || field.compositionCaret() > field.composition().size()) std::abort();
  // The horizontal scroll must stay finite and non-negative even after hostile padding, offsets or
  // device sizes.
  if (!std::isfinite(field.scroll_x) || field.scroll_x < 0.0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t pos = 0;
  const auto byte = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };
  const auto bytes = [&](std::size_t n) {
    // The view is clamped to the bytes left and aliases the input, so each string the field
    // receives comes straight from the fuzzer's data.
    if (n > size - pos) n = size - pos;
    const std::string_view s{reinterpret_cast<const char*>(data + pos), n};
    pos += n;
    return s;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kPool[] = {0,  1,     15,     40,   95,    200,
                              -5, 1e300, -1e300, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
  const auto value = [&] { return kPool[byte() % std::size(kPool)]; };
  constexpr Key kKeys[] = {Key::left,  Key::right,  Key::home, Key::end,   Key::backspace, Key::delete_,
                           Key::enter, Key::escape, Key::tab,  Key::space, Key::up,        Key::page_down};

  UiScreen screen = UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 400, 300));
  const ElementId id = *screen.canvas().createChild(0, "field");
  const ElementId other = *screen.canvas().createChild(0, "other");
  screen.canvas().findElement(id)->transform.offsets = Offsets{10, 10, 110, 40};
  screen.canvas().findElement(other)->transform.offsets = Offsets{10, 60, 110, 90};
  // The second element is a bound button, which gives focus somewhere to go; if binding fails the
  // input is skipped.
  if (!screen.bindButton(other)) return 0;
  // The first byte chooses between full and incremental layout for the whole run.
  screen.settings.incremental_layout = byte() % 2 == 0;
  UiPainter painter = UiPainter::init(Allocator{}, TextMeasurer{&advance, &lineHeight, nullptr});
  Look label;
  label.label.horizontal = HorizontalAlignment::left;
  Look fill;
  fill.fill = Color::white();
  TextFieldStyles styles;
  styles.text = *painter.addStyle(Style::of(label));
  styles.placeholder = styles.text;
  styles.selection = styles.caret = styles.composition = *painter.addStyle(Style::of(fill));
  TextField field = TextField::init(Allocator{});
  // The maximum is 1 to 64 bytes, so ordinary pastes and typing often overflow it.
  if (!field.bind(screen, painter, id, 1 + byte() % 64u, styles)) return 0;
  field.placeholder = "Name";
  std::string clipboard;
  std::string entered;
  // The gamepad keyboard hook hands back whatever `entered` holds; it reports success only when
  // that text is non-empty.
  field.keyboard = TextKeyboard{[](void* c, ElementId, std::string_view, std::size_t, std::string_view* out) {
                                  *out = *static_cast<std::string*>(c);
                                  return !out->empty();
                                },
                                &entered};
  field.clipboard =
      TextClipboard{[](void* c) { return std::string_view{*static_cast<std::string*>(c)}; },
                    [](void* c, std::string_view t) { static_cast<std::string*>(c)->assign(t); }, &clipboard};
  screen.layout();
  (void)screen.setFocus(id);
  DrawQueue queue = DrawQueue::init(Allocator{});

  const auto send = [&](const InputEvent& e) {
    // The field sees each event first; only events it declines reach the screen's routing.
    if (!field.handleInput(e)) (void)screen.handleInput(e);
  };
  while (pos < size) {
    switch (byte() % 14) {
      case 0: send(InputEvent::typed(bytes(byte() % 40u))); break;
      case 1: {
        clipboard.assign(bytes(byte()));
        // One paste in eight appends 65536 copies of one byte, far past any maximum of 64.
        if (byte() % 8 == 0) clipboard.append(std::size_t{1} << 16, static_cast<char>(byte()));
        send(InputEvent::keyDown('v', static_cast<std::uint8_t>(KeyModifier::ctrl)));
        break;
      }
      case 2: {
        // The caret and selection come from raw bytes 0..255 and may lie past the composed text.
        const std::uint32_t caret = byte();
        const std::uint32_t selection = byte();
        send(InputEvent::composing(bytes(byte() % 40u), caret, selection));
        break;
      }
      case 3: {
        const Key k = kKeys[byte() % std::size(kKeys)];
        send(InputEvent::keyDown(k, byte()));
        break;
      }
      case 4: {
        const char c = "acxvqz"[byte() % 6];
        send(InputEvent::keyDown(static_cast<std::uint32_t>(c), byte()));
        break;
      }
      case 5: {
        // One time in four the anchor is scaled by a million, up to 255000000, far out of range.
        const std::size_t anchor = byte() * std::size_t{byte() % 4u == 0 ? 1000000u : 1u};
        field.setSelection(anchor, byte());
        break;
      }
      case 6: {
        const Vec2 at{value(), value()};
        const std::uint8_t phase = byte() % 3;
        send(phase == 0   ? InputEvent::mouseDown(at, 1)
             : phase == 1 ? InputEvent::mouseMove(at)
                          : InputEvent::mouseUp(at, 1));
        break;
      }
      case 7: field.update(value()); break;
      case 8: (void)field.setValue(bytes(byte())); break;
      case 9: {
        const std::uint8_t what = byte() % 4;
        // This toggles between a three-byte mask and none; refresh() follows every change in this
        // case.
        if (what == 0) field.mask = field.mask.empty() ? std::string_view{"\xE2\x80\xA2"} : std::string_view{};
        if (what == 1) field.read_only = !field.read_only;
        if (what == 2) field.blink_half_period = value();
        if (what == 3) field.look.padding = value();
        field.refresh();
        break;
      }
      case 10: (void)screen.setFocus(byte() % 2 ? id : other); break;
      case 11: {
        if (byte() % 2 == 0) {
          screen.canvas().findElement(id)->transform.offsets = Offsets{value(), value(), value(), value()};
          // markChanged makes incremental layout pick up the hostile offsets.
          screen.markChanged(id);
        }
        // update(0.0) advances no time but lets the field update before layout and painting read
        // it.
        field.update(0.0);
        screen.layout();
        (void)painter.paintFrame(screen, queue);
        break;
      }
      case 12: {
        entered.assign(bytes(byte()));
        // The press and release on pad 0 drive the gamepad keyboard path, which takes `entered`
        // through the hook.
        send(InputEvent::padDown(0, GamepadButton::confirm));
        send(InputEvent::padUp(0, GamepadButton::confirm));
        break;
      }
      case 13: {
        screen.device.enabled = !screen.device.enabled;
        screen.device.mode_wins = true;
        screen.device.scaling.mode = ScaleToDeviceMode::uniform_scale_to_fit;
        screen.device.scaling.reference_size = Vec2{400, 300};
        // Hostile device sizes feed uniform scaling, and markAllChanged forces a full relayout.
        screen.device.scaling.device_size = Vec2{value(), value()};
        screen.markAllChanged();
        break;
      }
      default: break;
    }
    // The invariants must hold after every step, including steps that did nothing.
    check(field);
  }
  return 0;
}
