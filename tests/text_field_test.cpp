#include <tarn_ui_control_text_field.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tarn_ui_draw.hpp>
#include <tarn_ui_screen.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::CountingResource;

constexpr std::uint8_t kShift = static_cast<std::uint8_t>(KeyModifier::shift);
constexpr std::uint8_t kCtrl = static_cast<std::uint8_t>(KeyModifier::ctrl);
constexpr double kAdvance = 10.0;  // per code point at the fields' size, 16
constexpr double kLine = 20.0;
constexpr double kFontSize = 16.0;

// Every code point is kAdvance wide at size 16, whatever its bytes, and in proportion at other sizes.
double advance(void*, FontId, double size, std::string_view text) {
  double width = 0.0;
  for (const char c : text) width += ((static_cast<unsigned char>(c) & 0xC0u) == 0x80u) ? 0.0 : kAdvance;
  return width * size / kFontSize;
}
double lineHeight(void*, FontId, double size) { return kLine * size / kFontSize; }
constexpr TextMeasurer kMeasurer{&advance, &lineHeight, nullptr};

// Colours that tell the parts and their states apart in the commands.
constexpr Color kText{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kTextHover{1.0f, 1.0f, 0.5f, 1.0f};
constexpr Color kTextFocused{0.5f, 1.0f, 1.0f, 1.0f};
constexpr Color kTextDisabled{0.5f, 0.5f, 0.5f, 1.0f};
constexpr Color kPlaceholder{0.6f, 0.6f, 0.6f, 1.0f};
constexpr Color kSelection{0.2f, 0.4f, 0.9f, 0.6f};
constexpr Color kCaret{0.9f, 0.1f, 0.1f, 1.0f};
constexpr Color kUnderline{0.1f, 0.9f, 0.1f, 1.0f};
constexpr Color kBox{0.1f, 0.1f, 0.2f, 1.0f};
constexpr Color kBoxFocused{0.2f, 0.2f, 0.4f, 1.0f};

Look labelLook(Color color) {
  Look look;
  look.label.font_size = kFontSize;
  look.label.color = color;
  look.label.horizontal = HorizontalAlignment::left;
  return look;
}
Look fillLook(Color color) {
  Look look;
  look.fill = color;
  return look;
}

TextFieldStyles addStyles(UiPainter& painter) {
  Style text = Style::of(labelLook(kText));
  text[LookState::hover].label.color = kTextHover;
  text[LookState::focused].label.color = kTextFocused;
  text[LookState::disabled].label.color = kTextDisabled;
  TextFieldStyles styles;
  styles.text = *painter.addStyle(text);
  styles.placeholder = *painter.addStyle(Style::of(labelLook(kPlaceholder)));
  styles.selection = *painter.addStyle(Style::of(fillLook(kSelection)));
  styles.caret = *painter.addStyle(Style::of(fillLook(kCaret)));
  styles.composition = *painter.addStyle(Style::of(fillLook(kUnderline)));
  return styles;
}

struct Recorded {
  std::vector<std::string> changes;
  std::vector<bool> cuts;
  std::vector<std::string> submits;
  std::vector<std::string> cancels;
  std::string clipboard;
};

// A 400 x 300 screen with the field at (10, 10)-(110, 40) (92 units of text room inside the
// padding, 9 code points) and a button beside it to take the focus, painted by a painter: in
// full every frame, or with change tracking (incremental layout and paintFrame).
struct FieldScene {
  explicit FieldScene(std::size_t max_bytes = 64, bool tracked = false, TextMeasurer measurer = kMeasurer)
      : screen(UiScreen::init(Allocator{&resource}, Rect{0, 0, 400, 300})),
        painter(UiPainter::init(Allocator{&resource}, measurer)),
        queue(DrawQueue::init(Allocator{&resource})),
        field(TextField::init(Allocator{&resource})),
        tracked_(tracked) {
    screen.settings.incremental_layout = tracked;
    field_id = *screen.canvas().createChild(0, "field");
    other_id = *screen.canvas().createChild(0, "other");
    screen.canvas().findElement(field_id)->transform.offsets = Offsets{10, 10, 110, 40};
    screen.canvas().findElement(other_id)->transform.offsets = Offsets{10, 60, 110, 90};
    Style box = Style::of(fillLook(kBox));
    box[LookState::focused].fill = kBoxFocused;
    EXPECT_TRUE(painter.setStyle(field_id, *painter.addStyle(box)).has_value());
    EXPECT_TRUE(screen.bindButton(other_id).has_value());
    EXPECT_TRUE(field.bind(screen, painter, field_id, max_bytes, addStyles(painter)).has_value());
    field.clipboard = TextClipboard{
        [](void* context) { return std::string_view{static_cast<Recorded*>(context)->clipboard}; },
        [](void* context, std::string_view text) { static_cast<Recorded*>(context)->clipboard = std::string(text); },
        &recorded};
    field.on_change = TextChangeHook(
        [](void* context, ElementId, std::string_view value, bool cut) {
          static_cast<Recorded*>(context)->changes.emplace_back(value);
          static_cast<Recorded*>(context)->cuts.push_back(cut);
        },
        &recorded);
    field.on_submit =
        TextSubmitHook([](void* context, ElementId,
                          std::string_view value) { static_cast<Recorded*>(context)->submits.emplace_back(value); },
                       &recorded);
    field.on_cancel =
        TextSubmitHook([](void* context, ElementId,
                          std::string_view value) { static_cast<Recorded*>(context)->cancels.emplace_back(value); },
                       &recorded);
    screen.layout();
  }

  void focus() {
    ASSERT_TRUE(screen.setFocus(field_id));
    field.update(0.0);
  }
  // The host's frame order: the field first, the screen for what the field leaves.
  bool send(const InputEvent& event) {
    if (field.handleInput(event)) return true;
    return screen.handleInput(event);
  }
  void key(Key k, std::uint8_t modifiers = 0) {
    send(InputEvent::keyDown(k, modifiers));
    send(InputEvent::keyUp(k, modifiers));
  }
  void key(char c, std::uint8_t modifiers) {
    send(InputEvent::keyDown(static_cast<std::uint32_t>(c), modifiers));
    send(InputEvent::keyUp(static_cast<std::uint32_t>(c), modifiers));
  }
  void click(double x, double y = 25.0) {
    send(InputEvent::mouseMove(Vec2{x, y}));
    send(InputEvent::mouseDown(Vec2{x, y}, 1));
    send(InputEvent::mouseUp(Vec2{x, y}, 1));
  }
  // The rest of a host's frame: update, layout, paint.
  void frame(double dt) {
    screen.update(dt);
    field.update(dt);
    screen.layout();
    if (tracked_) {
      ASSERT_TRUE(painter.paintFrame(screen, queue).has_value());
    } else {
      queue.clear();
      ASSERT_TRUE(painter.paint(screen, queue).has_value());
      queue.sort();
    }
  }
  // The commands with their texts' bytes in place of the pointers (each scene has its own bytes).
  [[nodiscard]] std::vector<std::pair<DrawCommand, std::string>> commands() const {
    std::vector<std::pair<DrawCommand, std::string>> out;
    for (DrawCommand c : queue.commands()) {
      std::string text(c.text());
      c.text_ptr = nullptr;
      out.emplace_back(c, std::move(text));
    }
    return out;
  }
  // The first command of that colour (a fill, or a label's text), or null.
  [[nodiscard]] const DrawCommand* find(Color color) const {
    for (const DrawCommand& c : queue.commands()) {
      if (c.color == color) return &c;
    }
    return nullptr;
  }
  [[nodiscard]] const UiElement& part(ElementId id) { return *screen.canvas().findElement(id); }

  CountingResource resource;
  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  TextField field;
  ElementId field_id = 0;
  ElementId other_id = 0;
  Recorded recorded;

 private:
  bool tracked_ = false;
};

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || c == 0) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) return false;
    }
    i += n;
  }
  return true;
}

struct Step {
  enum Kind { type, press, press_char, select } kind = type;
  std::string text{};
  Key key = Key::left;
  std::uint8_t modifiers = 0;
  std::size_t anchor = 0;
  std::size_t caret = 0;
};
Step typed(std::string text) { return Step{Step::type, std::move(text)}; }
Step press(Key k, std::uint8_t modifiers = 0) { return Step{Step::press, {}, k, modifiers}; }
Step chord(char c) { return Step{Step::press_char, std::string(1, c), Key::left, kCtrl}; }
Step select(std::size_t anchor, std::size_t caret) { return Step{Step::select, {}, Key::left, 0, anchor, caret}; }

void run(FieldScene& s, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::type: s.send(InputEvent::typed(step.text)); break;
      case Step::press: s.key(step.key, step.modifiers); break;
      case Step::press_char: s.key(step.text[0], step.modifiers); break;
      case Step::select: s.field.setSelection(step.anchor, step.caret); break;
    }
  }
}

TEST(TextField, Editing) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Step> steps;
    std::string value;
    std::size_t anchor;
    std::size_t caret;
    bool read_only = false;
  };
  const std::string hello = "hello brave world";
  const Case cases[] = {
      {"typing inserts at the caret", "ac", {select(1, 1), typed("b")}, "abc", 2, 2},
      {"Backspace takes a whole two-byte code point", "a\xC3\xA9", {press(Key::backspace)}, "a", 1, 1},
      {"Delete takes a whole four-byte code point",
       "a\xF0\x9F\x98\x80"
       "b",
       {select(1, 1), press(Key::delete_)},
       "ab",
       1,
       1},
      {"Backspace at the start and Delete at the end do nothing",
       "ab",
       {select(0, 0), press(Key::backspace), press(Key::end), press(Key::delete_)},
       "ab",
       2,
       2},
      {"Left steps over a whole code point", "x\xC3\xA9", {press(Key::left)}, "x\xC3\xA9", 1, 1},
      {"Right steps over a whole code point",
       "\xE2\x82\xAC",
       {press(Key::home), press(Key::right)},
       "\xE2\x82\xAC",
       3,
       3},
      {"Ctrl+Left goes to word starts", hello, {press(Key::left, kCtrl), press(Key::left, kCtrl)}, hello, 6, 6},
      {"Ctrl+Right goes to word ends",
       hello,
       {press(Key::home), press(Key::right, kCtrl), press(Key::right, kCtrl)},
       hello,
       11,
       11},
      {"Home and End", "abc", {press(Key::home)}, "abc", 0, 0},
      {"Shift+Left selects", "abc", {press(Key::left, kShift), press(Key::left, kShift)}, "abc", 3, 1},
      {"Shift+Ctrl+Left selects a word", hello, {press(Key::left, kShift | kCtrl)}, hello, 17, 12},
      {"typing replaces the selection", "abcd", {select(1, 3), typed("X")}, "aXd", 2, 2},
      {"Left collapses a selection to its start",
       "abcd",
       {select(3, 1), press(Key::right), press(Key::left)},
       "abcd",
       2,
       2},
      {"Backspace deletes the selection", "abcd", {select(0, 2), press(Key::backspace)}, "cd", 0, 0},
      {"Ctrl+Backspace deletes the word before the caret",
       hello,
       {press(Key::backspace, kCtrl)},
       "hello brave ",
       12,
       12},
      {"Ctrl+A then Delete empties", "abc", {chord('a'), press(Key::delete_)}, "", 0, 0},
      {"read-only: typing and deleting do nothing, moving still works",
       "abc",
       {typed("x"), press(Key::backspace), press(Key::left, kShift)},
       "abc",
       3,
       2,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldScene s;
    s.field.setValue(c.initial);
    s.field.read_only = c.read_only;
    s.focus();
    run(s, c.steps);
    EXPECT_EQ(std::string(s.field.value()), c.value);
    EXPECT_EQ(s.field.anchor(), c.anchor);
    EXPECT_EQ(s.field.caret(), c.caret);
    EXPECT_EQ(s.screen.focusedElement(), s.field_id);
  }
}

// While focused the field takes what edits it and leaves navigation to the screen; unfocused it
// takes nothing.
TEST(TextField, WhichEventsItTakes) {
  struct Case {
    const char* name;
    InputEvent event;
    bool focused;
    bool taken;
  };
  const Case cases[] = {
      {"Left moves the caret, not the focus", InputEvent::keyDown(Key::left), true, true},
      {"Right's release", InputEvent::keyUp(Key::right), true, true},
      {"Space is a character, not a press", InputEvent::keyDown(Key::space), true, true},
      {"Enter submits", InputEvent::keyDown(Key::enter), true, true},
      {"a letter's key (its text comes apart)", InputEvent::keyDown('q'), true, true},
      {"text", InputEvent::typed("q"), true, true},
      {"composition", InputEvent::composing("k", 1), true, true},
      {"Tab passes to the screen", InputEvent::keyDown(Key::tab), true, false},
      {"Up passes to the screen", InputEvent::keyDown(Key::up), true, false},
      {"a host's Ctrl shortcut passes", InputEvent::keyDown('s', kCtrl), true, false},
      {"Escape with nothing to revert passes", InputEvent::keyDown(Key::escape), true, false},
      {"gamepad passes", InputEvent::padDown(0, GamepadButton::confirm), true, false},
      {"pointer events are only watched", InputEvent::mouseDown(Vec2{20, 20}, 1), true, false},
      {"unfocused: text passes", InputEvent::typed("q"), false, false},
      {"unfocused: Left passes", InputEvent::keyDown(Key::left), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldScene s;
    if (c.focused) s.focus();
    EXPECT_EQ(s.field.handleInput(c.event), c.taken);
  }
  // Tab left to the screen moves the focus on; the field notices, says so (the host stops the
  // platform's text input there) and stops taking keys.
  FieldScene s;
  std::vector<bool> focus_calls;
  s.field.on_focus = TextFocusHook(
      [](void* context, ElementId, bool focused) { static_cast<std::vector<bool>*>(context)->push_back(focused); },
      &focus_calls);
  s.focus();
  s.key(Key::tab);
  EXPECT_EQ(s.screen.focusedElement(), s.other_id);
  EXPECT_FALSE(s.field.handleInput(InputEvent::typed("x")));
  EXPECT_FALSE(s.field.focused());
  EXPECT_EQ(focus_calls, (std::vector<bool>{true, false}));
  // A press on the field focuses it through the screen; the field follows at its next event.
  s.click(30);
  s.field.update(0.0);
  EXPECT_TRUE(s.field.focused());
  EXPECT_EQ(focus_calls, (std::vector<bool>{true, false, true}));
}

TEST(TextField, ClipboardThroughHostHooks) {
  FieldScene s;
  s.field.setValue("hello world");
  s.focus();
  s.field.setSelection(0, 5);
  s.key('c', kCtrl);
  EXPECT_EQ(s.recorded.clipboard, "hello");
  EXPECT_EQ(std::string(s.field.value()), "hello world");
  s.key('x', kCtrl);
  EXPECT_EQ(std::string(s.field.value()), " world");
  s.key(Key::end);
  s.key('v', kCtrl);
  EXPECT_EQ(std::string(s.field.value()), " worldhello");
  EXPECT_EQ(s.field.caret(), 11u);
  ASSERT_EQ(s.recorded.changes.size(), 2u);  // the cut and the paste; setValue is the host's own

  // A masked field copies and cuts nothing.
  s.field.mask = "*";
  s.field.refresh();
  s.recorded.clipboard = "kept";
  s.key('a', kCtrl);
  s.key('x', kCtrl);
  EXPECT_EQ(s.recorded.clipboard, "kept");
  EXPECT_EQ(std::string(s.field.value()), " worldhello");
  EXPECT_EQ(std::string(s.field.displayText()), "***********");
}

// Bytes from the platform or the clipboard are not trusted: the value stays valid UTF-8 without
// NUL or controls, and never grows past its maximum.
TEST(TextField, BadInput) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string input;
    bool paste;
    std::size_t max_bytes;
    std::string value;
    bool cut;
  };
  const Case cases[] = {
      {"a stray continuation byte",
       "a\x80"
       "b",
       false, 64, "a" + fffd + "b", false},
      {"an invalid lead byte", "\xFF", true, 64, fffd, false},
      {"an overlong slash", "\xC0\xAF", true, 64, fffd + fffd, false},
      {"an overlong three-byte form", "\xE0\x80\xAF", true, 64, fffd + fffd + fffd, false},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", true, 64, fffd + fffd + fffd + fffd, false},
      {"a surrogate half", "\xED\xA0\x80", true, 64, fffd + fffd + fffd, false},
      {"a sequence cut short at the end", "x\xE2\x82", false, 64, "x" + fffd + fffd, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", true, 64, fffd + fffd + fffd + fffd, false},
      {"embedded NUL dropped", std::string("a\0b", 3), true, 64, "ab", false},
      {"controls dropped, tab and newline become spaces",
       "a\tb\nc\x01"
       "d\x7f",
       true, 64, "a b cd", false},
      {"a paste past the maximum is cut at a code point", "ab\xC3\xA9", true, 3, "ab", true},
      {"a 10 MB paste is cut to the maximum", std::string(10u << 20, 'z'), true, 64, std::string(64, 'z'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldScene s(c.max_bytes);
    s.focus();
    if (c.paste) {
      s.recorded.clipboard = c.input;
      s.key('v', kCtrl);
    } else {
      s.send(InputEvent::typed(c.input));
    }
    EXPECT_EQ(std::string(s.field.value()), c.value);
    EXPECT_TRUE(validUtf8(s.field.value()));
    ASSERT_FALSE(s.recorded.cuts.empty());
    EXPECT_EQ(s.recorded.cuts.back(), c.cut);
  }
  // setValue reports a cut by its return value.
  FieldScene s(4);
  EXPECT_TRUE(s.field.setValue("abc\xE2\x82\xAC"));
  EXPECT_EQ(std::string(s.field.value()), "abc");
  EXPECT_FALSE(s.field.setValue("abcd"));
}

TEST(TextField, HostSelectionIsClamped) {
  struct Case {
    const char* name;
    std::size_t anchor;
    std::size_t caret;
    std::size_t expected_anchor;
    std::size_t expected_caret;
  };
  // "a" then a three-byte euro sign then "b": boundaries at 0, 1, 4 and 5.
  const Case cases[] = {
      {"past the end", 99, 1000, 5, 5},
      {"inside a sequence moves back to its start", 2, 3, 1, 1},
      {"the largest size_t", static_cast<std::size_t>(-1), 0, 5, 0},
      {"in range stays", 4, 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldScene s;
    s.field.setValue(
        "a\xE2\x82\xAC"
        "b");
    s.field.setSelection(c.anchor, c.caret);
    EXPECT_EQ(s.field.anchor(), c.expected_anchor);
    EXPECT_EQ(s.field.caret(), c.expected_caret);
  }
}

TEST(TextField, CompositionShowsAtTheCaretUntilCommitted) {
  FieldScene s;
  s.field.setValue("ab");
  s.focus();
  s.key(Key::left);
  ASSERT_TRUE(s.send(InputEvent::composing("\xE3\x81\x8B", 3)));
  EXPECT_EQ(std::string(s.field.value()), "ab");  // not in the value
  EXPECT_EQ(std::string(s.field.displayText()),
            "a\xE3\x81\x8B"
            "b");
  EXPECT_EQ(s.field.displayOffset(s.field.caret()) + s.field.compositionCaret(), 4u);
  EXPECT_TRUE(s.recorded.changes.empty());
  // Keys belong to the input method while it composes.
  s.key(Key::backspace);
  EXPECT_EQ(std::string(s.field.value()), "ab");
  // The commit replaces the composition.
  s.send(InputEvent::typed("\xE4\xBB\xAE"));
  EXPECT_EQ(std::string(s.field.value()),
            "a\xE4\xBB\xAE"
            "b");
  EXPECT_EQ(std::string(s.field.displayText()),
            "a\xE4\xBB\xAE"
            "b");
  EXPECT_EQ(s.field.caret(), 4u);

  struct Cancel {
    const char* name;
    void (*cancel)(FieldScene&);
  };
  const Cancel cancels[] = {
      {"an empty composition", [](FieldScene& f) { f.send(InputEvent::composing("", 0)); }},
      {"Escape", [](FieldScene& f) { f.key(Key::escape); }},
      {"losing the focus",
       [](FieldScene& f) {
         f.key(Key::tab);
         f.field.update(0.0);
       }},
  };
  for (const Cancel& c : cancels) {
    SCOPED_TRACE(c.name);
    FieldScene f;
    f.field.setValue("xy");
    f.focus();
    f.send(InputEvent::composing("k\xC3\xA9", 99, 99));  // caret and selection clamped to the pre-edit
    EXPECT_EQ(f.field.compositionCaret(), 3u);
    c.cancel(f);
    EXPECT_TRUE(f.field.composition().empty());
    EXPECT_EQ(std::string(f.field.value()), "xy");
    EXPECT_EQ(std::string(f.field.displayText()), "xy");
    EXPECT_TRUE(f.recorded.changes.empty());
    EXPECT_TRUE(f.recorded.cancels.empty());  // only the composition was cancelled
  }
}

TEST(TextField, SubmitAndCancel) {
  FieldScene s;
  s.field.setValue("start");
  s.focus();
  s.send(InputEvent::typed("ed"));
  s.key(Key::enter);
  ASSERT_EQ(s.recorded.submits.size(), 1u);
  EXPECT_EQ(s.recorded.submits[0], "started");
  // Escape goes back to the text at focus, says so, and is taken.
  EXPECT_TRUE(s.send(InputEvent::keyDown(Key::escape)));
  EXPECT_EQ(std::string(s.field.value()), "start");
  ASSERT_EQ(s.recorded.cancels.size(), 1u);
  EXPECT_EQ(s.recorded.cancels[0], "start");
  EXPECT_EQ(s.recorded.changes.back(), "start");
  // A second Escape has nothing to revert and reaches the screen.
  EXPECT_FALSE(s.field.handleInput(InputEvent::keyDown(Key::escape)));
  // Focus taken again keeps what it had then as the text to revert to.
  s.send(InputEvent::typed("!"));
  s.key(Key::tab);
  s.focus();
  s.send(InputEvent::typed("?"));
  s.key(Key::escape);
  EXPECT_EQ(std::string(s.field.value()), "start!");
}

TEST(TextField, PointerPlacesSelectsAndDoubleClicksWords) {
  // Text starts at x = 14 (10 + padding 4); each code point is 10 wide.
  FieldScene s;
  s.field.setValue("one two");
  s.focus();
  s.click(14 + 26);  // nearer the boundary after "one" than before the last "e"
  EXPECT_EQ(s.field.caret(), 3u);
  EXPECT_EQ(s.field.anchor(), 3u);
  // Drag from 1 to 5.
  s.field.update(1.0);
  s.send(InputEvent::mouseMove(Vec2{14 + 10, 25}));
  s.send(InputEvent::mouseDown(Vec2{14 + 10, 25}, 1));
  s.send(InputEvent::mouseMove(Vec2{14 + 52, 25}));
  s.send(InputEvent::mouseUp(Vec2{14 + 52, 25}, 1));
  EXPECT_EQ(s.field.anchor(), 1u);
  EXPECT_EQ(s.field.caret(), 5u);
  // A second press on the spot soon after selects the word under it.
  s.field.update(1.0);
  s.click(14 + 55);
  s.click(14 + 55);
  EXPECT_EQ(std::string(s.field.selectedText()), "two");
  // Presses further apart in time are two single clicks.
  s.field.update(1.0);
  s.click(14 + 15);
  s.field.update(1.0);
  s.click(14 + 15);
  EXPECT_EQ(s.field.anchor(), s.field.caret());
  // A press on the other element does not move the caret.
  s.click(50, 75);
  EXPECT_EQ(s.field.caret(), 2u);
}

TEST(TextField, LongValueScrollsToKeepTheCaretVisible) {
  FieldScene s;
  s.field.setValue(std::string(20, 'w'));  // 200 wide in 92 of room, 91 left of the caret's width
  s.focus();
  EXPECT_DOUBLE_EQ(s.field.scroll_x, 200.0 - 91.0);
  s.key(Key::home);
  EXPECT_DOUBLE_EQ(s.field.scroll_x, 0.0);
  for (int i = 0; i < 12; ++i) s.key(Key::right);
  EXPECT_DOUBLE_EQ(s.field.scroll_x, 120.0 - 91.0);
  // Deleting the tail pulls the text back so no room is wasted at the right.
  s.key(Key::end);
  for (int i = 0; i < 15; ++i) s.key(Key::backspace);
  EXPECT_DOUBLE_EQ(s.field.scroll_x, 0.0);
}

// The painter draws the field's parts inside the clip (the element less the padding): the
// placeholder, then the selection under the text and the caret over it.
TEST(TextField, PaintedByThePainter) {
  FieldScene s;
  s.field.placeholder = "Name";
  s.field.refresh();
  s.frame(0.0);
  const DrawCommand* placeholder = s.find(kPlaceholder);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->text(), "Name");
  EXPECT_DOUBLE_EQ(placeholder->position.x, 14);
  EXPECT_EQ(s.find(kCaret), nullptr);  // unfocused

  s.field.setValue("abcd");
  s.focus();
  s.field.setSelection(1, 3);
  s.frame(0.0);
  EXPECT_EQ(s.find(kPlaceholder), nullptr);
  const DrawCommand* selection = s.find(kSelection);
  const DrawCommand* text = s.find(kTextFocused);
  const DrawCommand* caret = s.find(kCaret);
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(caret, nullptr);
  EXPECT_DOUBLE_EQ(selection->position.x, 14 + 10);
  EXPECT_DOUBLE_EQ(selection->size.x, 20);
  EXPECT_DOUBLE_EQ(selection->position.y, 15);  // centred: (30 - 20) / 2 below the top
  EXPECT_EQ(text->text(), "abcd");
  EXPECT_DOUBLE_EQ(text->position.x, 14);
  EXPECT_DOUBLE_EQ(caret->position.x, 14 + 30);
  EXPECT_LT(selection, text);  // under the text
  EXPECT_LT(text, caret);
  for (const DrawCommand* c : {selection, text, caret}) {
    EXPECT_DOUBLE_EQ(c->clip_rect.left, 14);
    EXPECT_DOUBLE_EQ(c->clip_rect.right, 106);
  }

  // A mask draws one mark per code point and keeps the caret where its code point is.
  s.field.mask = "*";
  s.field.setValue("\xC3\xA9\xC3\xA9");
  s.frame(0.0);
  ASSERT_NE(s.find(kTextFocused), nullptr);
  EXPECT_EQ(s.find(kTextFocused)->text(), "**");
  EXPECT_DOUBLE_EQ(s.find(kCaret)->position.x, 14 + 20);

  // A long value scrolls inside the clip: the text starts left of it, the caret stays inside.
  s.field.mask = {};
  s.field.setValue(std::string(20, 'w'));
  s.frame(0.0);
  ASSERT_NE(s.find(kCaret), nullptr);
  EXPECT_DOUBLE_EQ(s.find(kTextFocused)->position.x, 14 - (200 - 91));
  EXPECT_DOUBLE_EQ(s.find(kTextFocused)->clip_rect.left, 14);
  EXPECT_DOUBLE_EQ(s.find(kCaret)->position.x, 14 + 91);  // its width inside the clip

  // Under device scaling it is drawn in device pixels, as the painter draws labels: at 2x the
  // selection, the text and the caret lie twice as far and the text is twice as large.
  s.field.setValue("abcd");
  s.field.setSelection(1, 3);
  s.screen.device.enabled = true;
  s.screen.device.mode_wins = true;
  s.screen.device.scaling.mode = ScaleToDeviceMode::uniform_scale_to_fit;
  s.screen.device.scaling.reference_size = Vec2{400, 300};
  s.screen.device.scaling.device_size = Vec2{800, 600};
  s.frame(0.0);
  ASSERT_NE(s.find(kSelection), nullptr);
  ASSERT_NE(s.find(kCaret), nullptr);
  EXPECT_DOUBLE_EQ(s.find(kSelection)->position.x, 2 * (14 + 10));
  EXPECT_DOUBLE_EQ(s.find(kSelection)->size.x, 2 * 20);
  EXPECT_DOUBLE_EQ(s.find(kTextFocused)->font_size, 2 * kFontSize);
  EXPECT_DOUBLE_EQ(s.find(kCaret)->position.x, 2 * (14 + 30));
  EXPECT_DOUBLE_EQ(s.find(kCaret)->clip_rect.right, 2 * 106);

  // A composition shows in the text with its underline, and hides the selection.
  s.send(InputEvent::composing("xy", 2));
  s.frame(0.0);
  ASSERT_NE(s.find(kUnderline), nullptr);
  EXPECT_EQ(s.find(kTextFocused)->text(), "abcxyd");  // at the caret
  EXPECT_DOUBLE_EQ(s.find(kUnderline)->position.x, 2 * (14 + 30));
  EXPECT_DOUBLE_EQ(s.find(kUnderline)->size.x, 2 * 20);
  EXPECT_EQ(s.find(kSelection), nullptr);
}

// The parts and the element wear the field's state: a press focuses the field and shows it as
// focused, although the screen shows focus only after keys.
TEST(TextField, PartsWearTheFieldsState) {
  struct Case {
    const char* name;
    void (*act)(FieldScene&);
    Color text;
    Color box;
  };
  const Case cases[] = {
      {"normal", [](FieldScene&) {}, kText, kBox},
      {"hovered",
       [](FieldScene& f) {
         f.send(InputEvent::mouseMove(Vec2{50, 25}));
       },
       kTextHover, kBox},
      {"focused by a press", [](FieldScene& f) { f.click(50); }, kTextFocused, kBoxFocused},
      {"focused by Tab", [](FieldScene& f) { f.key(Key::tab); }, kTextFocused, kBoxFocused},
      {"disabled", [](FieldScene& f) { (void)f.screen.setEnabled(f.field_id, false); }, kTextDisabled, kBox},
      {"focus gone",
       [](FieldScene& f) {
         f.click(50);
         f.frame(0.0);
         f.click(50, 75);
       },
       kText, kBox},
  };
  for (const bool tracked : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(tracked ? "tracked" : "full");
      FieldScene s(64, tracked);
      s.field.setValue("abc");
      s.frame(0.0);
      c.act(s);
      s.frame(0.0);
      EXPECT_NE(s.find(c.text), nullptr);
      EXPECT_NE(s.find(c.box), nullptr);
      EXPECT_EQ(s.find(kSelection), nullptr);
    }
  }
}

// With change tracking a frame repaints only the parts that changed: a blink only the caret. Every
// tracked frame equals the full pass of a twin scene.
TEST(TextField, TrackedFramesRepaintOnlyWhatChanged) {
  FieldScene full(64, false);
  FieldScene tracked(64, true);
  constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);
  struct Frame {
    const char* name;
    void (*act)(FieldScene&);
    double dt;
    std::size_t painted;  // elements the tracked frame paints again
  };
  const Frame steps[] = {
      {"first frame", [](FieldScene& f) { f.field.setValue("steady"); }, 0.0, kAnyCount},
      {"focus", [](FieldScene& f) { f.click(50); }, 0.0, kAnyCount},
      {"steady", [](FieldScene&) {}, 0.3, 0},
      {"blink: the caret hides", [](FieldScene&) {}, 0.3, 1},
      {"steady while hidden", [](FieldScene&) {}, 0.1, 0},
      {"blink: the caret shows", [](FieldScene&) {}, 0.5, 1},
      {"typing", [](FieldScene& f) { f.send(InputEvent::typed("x")); }, 0.0, kAnyCount},
      {"caret moves", [](FieldScene& f) { f.key(Key::left); }, 0.0, kAnyCount},
      {"selection", [](FieldScene& f) { f.key(Key::home, kShift); }, 0.0, kAnyCount},
      {"composition", [](FieldScene& f) { f.send(InputEvent::composing("ka", 2)); }, 0.0, kAnyCount},
      {"commit", [](FieldScene& f) { f.send(InputEvent::typed("K")); }, 0.0, kAnyCount},
      {"long value scrolls", [](FieldScene& f) { f.send(InputEvent::typed("abcdefghijklmnop")); }, 0.0, kAnyCount},
      {"blink while scrolled", [](FieldScene&) {}, 0.6, 1},
      {"focus leaves", [](FieldScene& f) { f.click(50, 75); }, 0.0, kAnyCount},
  };
  for (const Frame& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(full);
    step.act(tracked);
    full.frame(step.dt);
    tracked.frame(step.dt);
    EXPECT_EQ(tracked.commands(), full.commands());
    if (step.painted != kAnyCount) {
      EXPECT_EQ(tracked.painter.lastFramePainted(), step.painted);
    }
    EXPECT_EQ(tracked.field.caretVisible(), full.field.caretVisible());
  }
}

// A steady frame of a focused blinking field (input, update, layout, paint) takes nothing from the
// allocator, and neither do edits within the reserved room.
TEST(TextField, BlinkingFrameAllocatesNothing) {
  for (const bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "tracked" : "full");
    FieldScene s(64, tracked);
    s.field.setValue("steady");
    s.focus();
    const auto frame = [&] {
      s.send(InputEvent::mouseMove(Vec2{50, 25}));
      s.frame(0.3);
    };
    frame();
    frame();
    // Warm the text cache with the edited values once.
    s.send(InputEvent::typed("x"));
    frame();
    s.key(Key::backspace);
    frame();
    const std::size_t before = s.resource.allocations;
    std::vector<bool> shown;
    shown.reserve(8);
    for (int i = 0; i < 8; ++i) {
      frame();
      shown.push_back(s.field.caretVisible());
    }
    EXPECT_EQ(s.resource.allocations, before);
    EXPECT_NE(shown[0], shown[2]);  // 0.6 s: the caret has gone or come back
    // Typing shows the caret at once.
    s.send(InputEvent::typed("x"));
    frame();
    EXPECT_TRUE(s.field.caretVisible());
    s.key(Key::backspace);
    frame();
    EXPECT_EQ(s.resource.allocations, before);
  }
}

// Under device scaling the text is drawn at the device size, where a font's advances need not be
// the reference ones times the scale: a press finds the boundary among the glyphs drawn.
TEST(TextField, PressPlacesTheCaretAmongTheGlyphsDrawnAtTheDeviceSize) {
  // 10 per code point at 16, 21 (not 20) at 32: 10.5 reference units a code point at 2x.
  const TextMeasurer hinted{[](void*, FontId, double size, std::string_view text) {
                              return advance(nullptr, 0, kFontSize, text) * (size > kFontSize ? 2.1 : 1.0);
                            },
                            &lineHeight, nullptr};
  FieldScene s(64, false, hinted);
  s.screen.device.enabled = true;
  s.screen.device.mode_wins = true;
  s.screen.device.scaling.mode = ScaleToDeviceMode::uniform_scale_to_fit;
  s.screen.device.scaling.reference_size = Vec2{400, 300};
  s.screen.device.scaling.device_size = Vec2{800, 600};
  s.screen.layout();
  s.field.setValue("abcdefgh");
  s.focus();
  struct Case {
    const char* name;
    double x;  // reference units from the text's start
    std::size_t caret;
  };
  const Case cases[] = {
      {"nearer the third boundary (31.5) than the fourth (42)", 35.5, 3},
      {"just past the middle of the fourth code point", 37.0, 4},
      {"in the padding before the text", -3.0, 0},
      {"past the end (84)", 90.0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.field.update(1.0);  // no double click
    s.click(2.0 * (14 + c.x), 2.0 * 25);
    EXPECT_EQ(s.field.caret(), c.caret);
  }
  s.frame(0.0);
  ASSERT_NE(s.find(kCaret), nullptr);
  EXPECT_DOUBLE_EQ(s.find(kCaret)->position.x, 2.0 * 14 + 21.0 * 8);  // drawn where the glyphs end
  // A new scale (a window resized) measures again without an edit: this measurer gives 2.1 times
  // the advance at any larger size, 168 pixels at 3x too.
  s.screen.device.scaling.device_size = Vec2{1200, 900};
  s.frame(0.0);
  ASSERT_NE(s.find(kCaret), nullptr);
  EXPECT_NEAR(s.find(kCaret)->position.x, 3.0 * 14 + 168.0, 1e-9);
}

// A press measures O(log n) prefixes, not every one: placing the caret in a long value stays cheap.
TEST(TextField, PressMeasuresLogarithmicallyManyPrefixes) {
  std::size_t calls = 0;
  const TextMeasurer counting{[](void* context, FontId font, double size, std::string_view text) {
                                ++*static_cast<std::size_t*>(context);
                                return advance(nullptr, font, size, text);
                              },
                              &lineHeight, &calls};
  FieldScene s(4096, false, counting);
  s.field.setValue(std::string(4000, 'm'));
  s.focus();  // the caret at the end, the text scrolled 40000 - 91 to the left
  s.field.update(0.0);
  calls = 0;
  s.click(14 + 47);  // 39956 from the text's start: nearest the boundary after 3996 code points
  EXPECT_EQ(s.field.caret(), 3996u);
  EXPECT_LE(calls, 2u * 12u + 8u);  // two bisections of 4000 bytes at most, and the caret's scroll
}

// The gamepad's confirm on the focused field opens the platform's keyboard; what it returns goes
// in as a paste over the whole value would.
TEST(TextField, GamepadConfirmOpensThePlatformKeyboard) {
  struct Keyboard {
    bool answer = true;
    std::string entered;
    std::vector<std::string> opened;
    std::size_t max_bytes = 0;
    ElementId element = 0;
  };
  struct Case {
    const char* name;
    bool focused;
    bool read_only;
    bool hooked;
    bool answer;
    std::string entered;
    bool taken;
    std::string value;
    std::size_t changes;
    bool cut;
  };
  const Case cases[] = {
      {"entered text replaces the value, sanitized and cut", true, false, true, true, "new\x01name too long", true,
       "newname ", 1, true},
      {"cancelled: the value stays", true, false, true, false, "", true, "old", 0, false},
      {"unfocused: passes to the screen", false, false, true, true, "x", false, "old", 0, false},
      {"read-only: passes", true, true, true, true, "x", false, "old", 0, false},
      {"no keyboard: passes", true, false, false, true, "x", false, "old", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldScene s(8);
    Keyboard keyboard{c.answer, c.entered, {}, 0, 0};
    if (c.hooked) {
      s.field.keyboard = TextKeyboard{[](void* context, ElementId element, std::string_view value,
                                         std::size_t max_bytes, std::string_view* entered) {
                                        auto& k = *static_cast<Keyboard*>(context);
                                        k.opened.emplace_back(value);
                                        k.max_bytes = max_bytes;
                                        k.element = element;
                                        *entered = k.entered;
                                        return k.answer;
                                      },
                                      &keyboard};
    }
    s.field.setValue("old");
    s.field.read_only = c.read_only;
    if (c.focused) s.focus();
    EXPECT_EQ(s.field.handleInput(InputEvent::padDown(0, GamepadButton::confirm)), c.taken);
    EXPECT_EQ(s.field.handleInput(InputEvent::padUp(0, GamepadButton::confirm)), c.taken);
    EXPECT_EQ(std::string(s.field.value()), c.value);
    EXPECT_EQ(s.recorded.changes.size(), c.changes);
    if (c.changes > 0) {
      EXPECT_EQ(s.recorded.cuts.back(), c.cut);
    }
    if (c.taken) {
      EXPECT_EQ(keyboard.opened, (std::vector<std::string>{"old"}));
      EXPECT_EQ(keyboard.max_bytes, 8u);
      EXPECT_EQ(keyboard.element, s.field_id);
    }
    EXPECT_FALSE(s.field.handleInput(InputEvent::padDown(0, GamepadButton::back)));
  }
  // A keyboard that answers later: the host hands the text over through enterText.
  FieldScene s;
  s.field.setValue("old");
  s.focus();
  s.field.keyboard =
      TextKeyboard{[](void*, ElementId, std::string_view, std::size_t, std::string_view*) { return false; }, nullptr};
  EXPECT_TRUE(s.send(InputEvent::padDown(0, GamepadButton::confirm)));
  s.field.enterText("later");
  EXPECT_EQ(std::string(s.field.value()), "later");
  EXPECT_EQ(s.recorded.changes, (std::vector<std::string>{"later"}));
}

// Attached, the screen hands the field each event first and its time after its own update; the
// field detaches itself when unbound or destroyed, so the screen never calls a dead control.
TEST(TextField, AttachedTheScreenDrivesIt) {
  FieldScene s;
  ASSERT_TRUE(s.screen.attach(s.field).has_value());
  s.screen.handleInput(InputEvent::mouseMove(Vec2{50, 25}));
  s.screen.handleInput(InputEvent::mouseDown(Vec2{50, 25}, 1));
  s.screen.handleInput(InputEvent::mouseUp(Vec2{50, 25}, 1));
  s.screen.update(0.0);
  EXPECT_TRUE(s.field.focused());
  s.screen.handleInput(InputEvent::typed("hi"));
  s.screen.handleInput(InputEvent::keyDown(Key::left));
  s.screen.update(0.0);
  EXPECT_EQ(std::string(s.field.value()), "hi");
  EXPECT_EQ(s.field.caret(), 1u);
  EXPECT_EQ(s.screen.focusedElement(), s.field_id);  // Left moved the caret, not the focus
  s.screen.update(0.6);                              // the blink comes with the screen's update
  EXPECT_FALSE(s.field.caretVisible());
  s.screen.handleInput(InputEvent::keyDown(Key::tab));
  s.screen.update(0.0);
  EXPECT_FALSE(s.field.focused());
  EXPECT_TRUE(s.field.unbind());
  EXPECT_EQ(s.screen.controlCount(), 0u);
  {
    TextField second = TextField::init(Allocator{&s.resource});
    ASSERT_TRUE(second.bind(s.screen, s.painter, s.other_id, 8, TextFieldStyles{}).has_value());
    ASSERT_TRUE(s.screen.attach(second).has_value());
  }
  EXPECT_EQ(s.screen.controlCount(), 0u);
  s.screen.handleInput(InputEvent::typed("x"));
  s.screen.update(0.1);
}

// A moved field is unbound, with the value, settings and allocator it had: the painter keeps no
// view of the bytes that moved, and binding the new one again paints it as before.
TEST(TextField, MovingUnbinds) {
  FieldScene s;
  s.field.setValue("moved");
  s.field.placeholder = "Name";
  s.focus();
  s.frame(0.0);
  const TextFieldParts parts = s.field.parts();
  TextField moved(std::move(s.field));
  EXPECT_EQ(s.field.element(), 0u);
  EXPECT_EQ(moved.element(), 0u);
  EXPECT_EQ(s.screen.kindOf(s.field_id), WidgetKind::none);
  EXPECT_EQ(std::string(moved.value()), "moved");
  EXPECT_EQ(moved.placeholder, "Name");
  EXPECT_TRUE(s.painter.textOf(parts.text).empty());
  s.frame(0.0);
  EXPECT_EQ(s.find(kTextFocused), nullptr);  // the parts are hidden
  TextField assigned = TextField::init(Allocator{&s.resource});
  assigned = std::move(moved);
  ASSERT_TRUE(assigned.bind(s.screen, s.painter, s.field_id, 64, addStyles(s.painter)).has_value());
  EXPECT_EQ(assigned.parts().text, parts.text);  // the element's parts again
  assigned.update(0.0);
  s.frame(0.0);
  ASSERT_NE(s.find(kText), nullptr);
  EXPECT_EQ(s.find(kText)->text(), "moved");
}

TEST(TextField, BindRefusedLeavesTheFieldUnbound) {
  tarn_ui_test::FailingResource failing;
  UiScreen screen = UiScreen::init(Allocator{&failing}, Rect{0, 0, 100, 100});
  const ElementId id = *screen.canvas().createChild(0, "field");
  const ElementId second = *screen.canvas().createChild(0, "second");
  TextField field = TextField::init(Allocator{&failing});
  const Result<void> no_element = field.bind(screen, 0, 32);
  ASSERT_FALSE(no_element.has_value());
  EXPECT_EQ(no_element.error(), Error::invalid_element);
  failing.failAlways();
  const Result<void> refused = field.bind(screen, id, 32);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::out_of_memory);
  EXPECT_EQ(field.element(), 0u);
  EXPECT_FALSE(field.handleInput(InputEvent::typed("x")));
  failing.allowAll();
  ASSERT_TRUE(field.bind(screen, id, 32).has_value());
  EXPECT_EQ(screen.kindOf(id), WidgetKind::button);
  // Binding elsewhere releases the first element; unbinding releases the second and keeps the value.
  EXPECT_FALSE(field.setValue("kept"));
  ASSERT_TRUE(field.bind(screen, second, 2).has_value());
  EXPECT_EQ(screen.kindOf(id), WidgetKind::none);
  EXPECT_EQ(std::string(field.value()), "ke");  // cut to the new maximum
  EXPECT_TRUE(field.unbind());
  EXPECT_EQ(screen.kindOf(second), WidgetKind::none);
  EXPECT_FALSE(field.unbind());
  EXPECT_EQ(std::string(field.value()), "ke");
}

}  // namespace
