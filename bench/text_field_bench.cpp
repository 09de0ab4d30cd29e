// The text field painted by the painter with change tracking (incremental layout, paintFrame), in a
// screen of 200 labelled buttons around it.
//
// BM_TextFieldKeystroke/N: a character typed in the middle of an N-character value and erased
// again, each followed by the host's frame (update, layout, paintFrame): two keystrokes an
// iteration. Its cost is a few measurements of the value and one layout of its label, so it grows
// in proportion to N (100, 1,000, 10,000), never with N squared. The measurer sums an advance per
// byte, as a real font's does per glyph.
// BM_TextFieldBlinkFrame: steady frames of the focused field whose caret blinks (a toggle every
// fifth frame): only the caret is painted again.
// Counters: allocs (the resource's and the global heap's over the timed frames, after warm-up; the
// run fails if there is one), painted_per_frame (elements paintFrame painted again).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include <tarn_ui.hpp>

#include "global_new_calls.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

double advance(void*, FontId, double size, std::string_view text) {
  double width = 0.0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0u) == 0x80u ? 0.0 : 0.5 * size;
  return width;
}
double lineHeight(void*, FontId, double size) { return 1.25 * size; }

class FieldScreen {
 public:
  FieldScreen(std::pmr::memory_resource* resource, std::size_t length)
      : screen_(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 1280, 720))),
        painter_(UiPainter::init(Allocator{resource}, TextMeasurer{&advance, &lineHeight, nullptr})),
        queue_(DrawQueue::init(Allocator{resource})),
        field_(TextField::init(Allocator{resource})) {
    screen_.settings.incremental_layout = true;
    Look button;
    button.fill = Color{0.2f, 0.3f, 0.6f, 1.0f};
    button.label.font_size = 14;
    Look text;
    text.label.horizontal = HorizontalAlignment::left;
    Look fill;
    fill.fill = Color::white();
    const Result<StyleId> buttons = painter_.addStyle(Style::of(button));
    const Result<StyleId> texts = painter_.addStyle(Style::of(text));
    const Result<StyleId> fills = painter_.addStyle(Style::of(fill));
    ok_ = buttons && texts && fills;
    if (!ok_) return;
    for (int i = 0; i < 200 && ok_; ++i) {
      std::snprintf(label_, sizeof label_, "Button %d", i);
      const double x = 10.0 + 120.0 * (i % 10);
      const double y = 80.0 + 30.0 * (i / 10);
      const Result<ElementId> b = painter_.createChild(
          screen_, 0, "button", UiTransform2d::init(Anchors{}, Offsets{x, y, x + 110, y + 26}), *buttons, label_);
      ok_ = b && screen_.bindButton(*b);
    }
    const Result<ElementId> element =
        painter_.createChild(screen_, 0, "field", UiTransform2d::init(Anchors{}, Offsets{10, 10, 410, 50}), *buttons);
    ok_ = ok_ && element;
    if (!ok_) return;
    TextFieldStyles styles;
    styles.text = styles.placeholder = *texts;
    styles.selection = styles.caret = styles.composition = *fills;
    ok_ = field_.bind(screen_, painter_, *element, length + 64, styles).has_value();
    std::string value(length, 'w');
    (void)field_.setValue(value);
    ok_ = ok_ && screen_.setFocus(*element);
    field_.update(0.0);  // takes the focus, which puts the caret at the end
    field_.setCaret(length / 2);
    length_ = length;
  }

  void frame(double dt) {
    screen_.update(dt);
    field_.update(dt);
    screen_.layout();
    if (!painter_.paintFrame(screen_, queue_)) ok_ = false;
    painted_ += painter_.lastFramePainted();
  }
  void send(const InputEvent& event) {
    if (!field_.handleInput(event)) (void)screen_.handleInput(event);
  }
  void keystrokes() {
    send(InputEvent::typed("x"));
    frame(0.0);
    if (field_.value().size() != length_ + 1) ok_ = false;
    send(InputEvent::keyDown(Key::backspace));
    send(InputEvent::keyUp(Key::backspace));
    frame(0.0);
  }

  [[nodiscard]] bool ok() const noexcept { return ok_; }
  std::size_t painted_ = 0;

 private:
  UiScreen screen_;
  UiPainter painter_;
  DrawQueue queue_;
  TextField field_;
  char label_[32]{};
  std::size_t length_ = 0;
  bool ok_ = true;
};

// Runs `step` after a warm-up, and reports allocations (failing on any) and elements painted.
template <typename Step>
void measure(benchmark::State& state, const tarn_ui_test::CountingResource& resource, FieldScreen& screen,
             std::size_t frames_per_step, Step step) {
  if (!screen.ok()) return state.SkipWithError("the screen could not be built");
  for (int i = 0; i < 20; ++i) step();
  const std::size_t resource_calls = resource.allocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  screen.painted_ = 0;
  for (auto _ : state) step();
  const std::size_t allocs = resource.allocations - resource_calls + tarn_ui_test::global_new_calls - global_calls;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(frames_per_step);
  state.counters["allocs"] = static_cast<double>(allocs);
  state.counters["painted_per_frame"] = static_cast<double>(screen.painted_) / (frames > 0 ? frames : 1.0);
  if (!screen.ok()) return state.SkipWithError("a frame ran out of memory");
  if (allocs != 0) state.SkipWithError("a warm frame allocated");
}

void BM_TextFieldKeystroke(benchmark::State& state) {
  tarn_ui_test::CountingResource resource;
  FieldScreen screen(&resource, static_cast<std::size_t>(state.range(0)));
  measure(state, resource, screen, 2, [&] { screen.keystrokes(); });
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_TextFieldBlinkFrame(benchmark::State& state) {
  tarn_ui_test::CountingResource resource;
  FieldScreen screen(&resource, 1000);
  measure(state, resource, screen, 1, [&] { screen.frame(0.106); });
}

}  // namespace

BENCHMARK(BM_TextFieldKeystroke)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TextFieldBlinkFrame);
