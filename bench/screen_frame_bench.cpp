// Our side of the peer comparison (peer_imgui_bench.cpp): the same 1,000 widgets, labels, buttons
// and sliders in turn, in a scrolling list filling a 1920 x 1080 screen, built once on the screen
// layer and painted every frame with their text, then sorted. The pointer input is the peer's:
// one move over the first button every frame, pressed on even frames and released on odd ones.
//
// One frame: the frame's events through UiScreen::handleInput, update, layout, paint into a cleared
// queue, sort. Text is measured by a stand-in measurer (the commands carry text unrasterized; the
// peer's vertices include its glyphs), so the rows compare what each side hands its renderer.
// Counters: allocs_per_frame (the resource's and the global heap's, after warm-up), commands.
//
// The Tessellated rows add what a host with its own renderer pays next: the sorted queue turned into
// vertices, indices and batches by Tessellator, glyphs from a stand-in atlas with the measurer's
// advances (a lookup by code point; a real atlas adds its own lookup). Counters vertices, indices
// and batches; a frame that allocates once warm fails the row.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_calls.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

constexpr int kWidgets = 1000;
// About 10,000 elements: the rows, a fill per slider row and the list around them.
constexpr int kWidgetsFor10kElements = 7500;
constexpr int kWidgetsFor100kRows = 100000;
constexpr double kRowHeight = 26.0;
// The list view's rows for the list's 1,064-pixel view (ListView::rowsFor gives 42), a multiple of
// 3 so that every row keeps the kind (label, button, slider) of the items it shows.
constexpr int kPoolRows = 42;

// What each frame brings: nothing, the peer's pointer events, or a wheel turn over the list.
enum class Input { none, pointer, wheel };

double advance(void*, FontId, double size, std::string_view text) { return 0.5 * size * double(text.size()); }
double lineHeight(void*, FontId, double size) { return 1.25 * size; }

// The stand-in atlas: texture 1, one 16 x 16 cell per byte value, a white texel in the first cell.
constexpr std::uint32_t kAtlas = 1;
bool atlasGlyph(void*, FontId, double size, char32_t code, Glyph* out) {
  const double u = double(code % 16) / 16.0;
  const double v = double((code / 16) % 16) / 16.0;
  *out = Glyph{kAtlas,    Vec2{u, v}, Vec2{u + 1.0 / 16, v + 1.0 / 16}, Vec2{0, -0.75 * size}, Vec2{0.5 * size, size},
               0.5 * size};
  return true;
}
void atlasMetrics(void*, FontId, double size, double* ascent, double* line_height) {
  *ascent = size;
  *line_height = 1.25 * size;
}
bool atlasWhite(void*, std::uint32_t texture, Vec2* uv) {
  *uv = Vec2{0.5 / 256, 0.5 / 256};
  return texture == kAtlas;
}

class ScreenPeer {
 public:
  // `pooled`: the list through ListView, with rows only for the items in view (see kPoolRows).
  ScreenPeer(std::pmr::memory_resource* resource, bool incremental, int widgets, bool dialog = false,
             bool controls = false, bool pooled = false)
      : labels_(static_cast<std::size_t>(pooled ? poolRows() : widgets)),
        toggles_(controls ? static_cast<std::size_t>(widgets) : 0),
        screen_(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 1920, 1080))),
        painter_(UiPainter::init(Allocator{resource}, TextMeasurer{&advance, &lineHeight, nullptr})),
        queue_(DrawQueue::init(Allocator{resource})),
        tessellator_(Tessellator::init(Allocator{resource},
                                       GlyphSource{&atlasGlyph, &atlasMetrics, nullptr, &atlasWhite, nullptr})) {
    screen_.settings.incremental_layout = incremental;
    incremental_ = incremental;
    UiCanvas& c = screen_.canvas();
    const ElementId root = *c.createElement("root");
    c.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    const ElementId list = place(root, Anchors::stretch(), Offsets{8, 8, -8, -8});
    const ElementId content = place(list, Anchors{0, 0, 1, 0}, Offsets{0, 0, -14, pooled ? 0.0 : kRowHeight * widgets});
    const ElementId bar = place(list, Anchors{1, 0, 1, 1}, Offsets{-12, 0, 0, 0});
    const ElementId thumb = place(bar, Anchors::stretch(), Offsets::zero());

    Look panel;
    panel.fill = Color{0.12f, 0.13f, 0.17f, 1};
    Look text;
    text.label.font_size = 13;
    text.label.horizontal = HorizontalAlignment::left;
    Look button = text;
    button.fill = Color{0.25f, 0.42f, 0.75f, 1};
    button.label.horizontal = HorizontalAlignment::center;
    Style button_style = Style::of(button);
    button_style[LookState::selected].fill = Color{0.30f, 0.76f, 0.55f, 1};
    button_style[LookState::hover].fill = Color{0.36f, 0.56f, 0.94f, 1};
    button_style[LookState::pressed].fill = Color{0.15f, 0.27f, 0.52f, 1};
    Look track;
    track.fill = Color{0.11f, 0.12f, 0.15f, 1};
    Look fill;
    fill.fill = Color{0.30f, 0.76f, 0.55f, 1};
    const StyleId panel_id = *painter_.addStyle(Style::of(panel));
    const StyleId text_id = *painter_.addStyle(Style::of(text));
    const StyleId button_id = *painter_.addStyle(button_style);
    const StyleId track_id = *painter_.addStyle(Style::of(track));
    const StyleId fill_id = *painter_.addStyle(Style::of(fill));
    ok_ = painter_.setStyle(list, panel_id) && painter_.setStyle(bar, track_id) && painter_.setStyle(thumb, fill_id);

    const int rows = pooled ? poolRows() : widgets;
    for (int i = 0; i < rows; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      static constexpr std::array<const char*, 3> kFormats = {"Label %d", "Button %d", "Slider %d"};
      std::snprintf(labels_[slot].data(), labels_[slot].size(), kFormats[slot % 3], i);
      const double top = kRowHeight * i;
      const ElementId row = place(content, Anchors{0, 0, 0, 0}, Offsets{4, top + 2, 304, top + kRowHeight - 2});
      ok_ = ok_ && painter_.setText(row, std::string_view{labels_[slot].data()});
      switch (i % 3) {
        case 0: ok_ = ok_ && painter_.setStyle(row, text_id); break;
        case 1:
          // Buttons, or with `controls` checkboxes whose checked look is the style's selected one.
          ok_ = ok_ && painter_.setStyle(row, button_id) &&
                (controls ? toggles_[slot].bind(screen_, row).has_value() : screen_.bindButton(row).has_value());
          if (i == 1) target_ = row;
          break;
        default: {
          const ElementId bar_fill = place(row, Anchors{0, 0, 0, 1}, Offsets::zero());
          ok_ = ok_ && painter_.setStyle(row, track_id) && painter_.setStyle(bar_fill, fill_id);
          Result<Slider*> slider = screen_.bindSlider(row, Orientation::horizontal, bar_fill);
          ok_ = ok_ && slider.has_value();
          if (slider) (*slider)->value = float(i % 100) / 100.0f;
          break;
        }
      }
      pool_.push_back(row);
    }
    ok_ = ok_ && screen_.bindScrollBox(list, content, bar).has_value() &&
          screen_.bindScrollBar(bar, Orientation::vertical, thumb).has_value();
    if (ScrollBar* b = screen_.scrollBar(bar)) b->scrollable_entity = list;
    if (pooled) {
      ok_ = ok_ && ListView::rowsFor(1080 - 16, kRowHeight) <= static_cast<std::size_t>(kPoolRows) &&
            list_
                .bind(screen_, list, pool_, static_cast<std::size_t>(widgets), kRowHeight,
                      ListViewHook::to<&ScreenPeer::bindRow>(*this))
                .has_value() &&
            screen_.attach(list_).has_value();
    }
    if (dialog) {
      // A modal confirmation over the list: a dimmed backdrop, a box, and the pointer's button in it.
      Look dim;
      dim.fill = Color{0, 0, 0, 0.5f};
      const ElementId backdrop = place(root, Anchors::stretch(), Offsets::zero());
      const ElementId box = place(backdrop, Anchors::center(), Offsets::fromSize(400, 200));
      target_ = place(box, Anchors{0.5, 1, 0.5, 1}, Offsets{-60, -60, 60, -20});
      ok_ = ok_ && painter_.setStyle(backdrop, *painter_.addStyle(Style::of(dim))) &&
            painter_.setStyle(box, panel_id) && painter_.setStyle(target_, button_id) &&
            painter_.setText(target_, "Confirm") && screen_.bindButton(target_).has_value() &&
            screen_.openModal(backdrop, target_).has_value();
    }
    screen_.layout();
    const Rect r = c.findElement(target_)->computed_rect;
    pointer_ = Vec2{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The frames of the timed loop, out of line, so that callgrind counts the instructions of warm
  // frames alone (scripts/bench.sh --callgrind).
  [[gnu::noinline]] void timedFrame(std::uint64_t index, Input input, bool tessellate) {
    frame(index, input, tessellate);
  }

  void frame(std::uint64_t index, Input input, bool tessellate = false) {
    paint(index, input);
    if (tessellate) ok_ = ok_ && tessellator_.tessellate(queue_.commands()).has_value();
  }

  // Out of line, so that a profiler can take one frame at a time (scripts/bench.sh --callgrind).
  [[gnu::noinline]] void paint(std::uint64_t index, Input input) {
    if (input == Input::wheel) {
      // Down one notch and back up on the next frame: the list's content moves every frame.
      InputEvent wheel{InputEventType::scroll, pointer_};
      wheel.delta = (index & 1U) == 0 ? -1.0 : 1.0;
      screen_.handleInput(wheel);
    }
    if (input == Input::pointer) {
      const Vec2 at{pointer_.x + double(index & 1U), pointer_.y};
      screen_.handleInput({InputEventType::mouse_move, at});
      screen_.handleInput({(index & 1U) == 0 ? InputEventType::mouse_down : InputEventType::mouse_up, at});
    }
    screen_.update(1.0 / 60.0);
    screen_.layout();
    if (incremental_) {
      static_cast<void>(painter_.paintFrame(screen_, queue_));
      return;
    }
    queue_.clear();
    static_cast<void>(painter_.paint(screen_, queue_));
    queue_.sort();
  }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::uint64_t commands() const { return queue_.len(); }
  [[nodiscard]] std::size_t elements() const { return screen_.canvas().size(); }
  [[nodiscard]] const Tessellator& tessellator() const { return tessellator_; }

 private:
  ElementId place(ElementId parent, Anchors anchors, Offsets offsets) {
    const Result<ElementId> id = screen_.canvas().createChild(parent, "e");
    if (!id) {
      ok_ = false;
      return 0;
    }
    screen_.canvas().findElement(*id)->transform = UiTransform2d::init(anchors, offsets);
    return *id;
  }

  // The pool's rows show item i in row i % kPoolRows, whose kind is i % 3 as in the retained list:
  // the hook writes the label (and a slider's value) of the item a row takes.
  static int poolRows() { return kPoolRows; }
  void bindRow(ElementId row, std::size_t item) {
    const std::size_t slot = item % static_cast<std::size_t>(kPoolRows);
    static constexpr std::array<const char*, 3> kFormats = {"Label %zu", "Button %zu", "Slider %zu"};
    std::snprintf(labels_[slot].data(), labels_[slot].size(), kFormats[item % 3], item);
    ok_ = ok_ && painter_.setOwnedText(row, std::string_view{labels_[slot].data()}).has_value();
    if (Slider* slider = screen_.slider(row)) slider->value = float(item % 100) / 100.0f;
  }

  std::vector<std::array<char, 16>> labels_;
  std::vector<ElementId> pool_;
  ListView list_;
  std::vector<Toggle> toggles_;  // built in place, never moved: the screen's hooks point at them
  UiScreen screen_;
  UiPainter painter_;
  DrawQueue queue_;
  Tessellator tessellator_;
  ElementId target_ = 0;
  Vec2 pointer_{};
  bool ok_ = true;
  bool incremental_ = false;
};

void runFrames(benchmark::State& state, Input with_input, bool incremental = false, int widgets = kWidgets,
               bool dialog = false, bool controls = false, bool tessellate = false, bool pooled = false) {
  tarn_ui_test::CountingResource resource;
  ScreenPeer peer(&resource, incremental, widgets, dialog, controls, pooled);
  if (!peer.ok()) return state.SkipWithError("the screen could not be built");
  std::uint64_t index = 0;
  for (int i = 0; i < 10; ++i) peer.frame(index++, with_input, tessellate);
  const std::size_t resource_calls = resource.allocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  for (auto _ : state) peer.timedFrame(index++, with_input, tessellate);
  const double frames = static_cast<double>(state.iterations());
  const std::size_t allocations = resource.allocations - resource_calls + tarn_ui_test::global_new_calls - global_calls;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / (frames > 0 ? frames : 1.0);
  if (tessellate) {
    state.counters["vertices"] = static_cast<double>(peer.tessellator().vertices().size());
    state.counters["indices"] = static_cast<double>(peer.tessellator().indices().size());
    state.counters["batches"] = static_cast<double>(peer.tessellator().batches().size());
    if (!peer.ok()) return state.SkipWithError("tessellation ran out of memory");
    if (allocations != 0) return state.SkipWithError("a warm tessellated frame allocated");
  }
  state.counters["commands"] = static_cast<double>(peer.commands());
  state.counters["elements"] = static_cast<double>(peer.elements());
}

void BM_ScreenFrame(benchmark::State& state) { runFrames(state, Input::pointer); }
void BM_ScreenFrameNoInput(benchmark::State& state) { runFrames(state, Input::none); }
// The same with change tracking (incremental layout and UiPainter::paintFrame): only what the
// frame changed is laid out and painted again, and an unchanged frame keeps the last commands.
void BM_ScreenFrameIncremental(benchmark::State& state) { runFrames(state, Input::pointer, true); }
void BM_ScreenFrameNoInputIncremental(benchmark::State& state) { runFrames(state, Input::none, true); }
// A frame that scrolls the list one wheel notch: its content is laid out again, and with change
// tracking only the rows entering, leaving or staying in view are painted again. The 100,000-row
// list shows the same rows: what grows with it is what still visits every element (the layout
// pass, the bounds of hit testing, the runs the painter passes over).
void BM_ScreenFrameScrollingIncremental(benchmark::State& state) { runFrames(state, Input::wheel, true); }
void BM_ScreenFrameScrollingIncremental100k(benchmark::State& state) {
  runFrames(state, Input::wheel, true, kWidgetsFor100kRows);
}
void BM_ScreenFrameScrolling(benchmark::State& state) { runFrames(state, Input::wheel); }
// The same list through ListView: rows only for the items in view, whatever the list's length, so
// a notch costs the same at 1,000 and 100,000 items.
void BM_ScreenFrameScrollingVirtual(benchmark::State& state) {
  runFrames(state, Input::wheel, true, kWidgets, false, false, false, true);
}
void BM_ScreenFrameScrollingVirtual100k(benchmark::State& state) {
  runFrames(state, Input::wheel, true, kWidgetsFor100kRows, false, false, false, true);
}
// An unchanged frame of a screen of about 10,000 elements.
void BM_ScreenFrameNoInputIncremental10k(benchmark::State& state) {
  runFrames(state, Input::none, true, kWidgetsFor10kElements);
}
void BM_ScreenFrameNoInput10k(benchmark::State& state) { runFrames(state, Input::none, false, kWidgetsFor10kElements); }
// The pointer frames with the buttons as checkboxes (Toggle): each click flips the first one.
void BM_ScreenFrameTogglesIncremental(benchmark::State& state) {
  runFrames(state, Input::pointer, true, kWidgets, false, true);
}
// The pointer and unchanged frames with a modal dialog open over the list, the pointer on its button.
void BM_ScreenFrameDialogIncremental(benchmark::State& state) {
  runFrames(state, Input::pointer, true, kWidgets, true);
}
void BM_ScreenFrameDialogNoInputIncremental(benchmark::State& state) {
  runFrames(state, Input::none, true, kWidgets, true);
}
// Route, update, layout, paint, sort and tessellate: what the peer's frame does up to its draw data.
void BM_ScreenFrameTessellated(benchmark::State& state) {
  runFrames(state, Input::pointer, false, kWidgets, false, false, true);
}
void BM_ScreenFrameTessellatedIncremental(benchmark::State& state) {
  runFrames(state, Input::pointer, true, kWidgets, false, false, true);
}

}  // namespace

BENCHMARK(BM_ScreenFrame);
BENCHMARK(BM_ScreenFrameTessellated);
BENCHMARK(BM_ScreenFrameTessellatedIncremental);
BENCHMARK(BM_ScreenFrameNoInput);
BENCHMARK(BM_ScreenFrameIncremental);
BENCHMARK(BM_ScreenFrameNoInputIncremental);
BENCHMARK(BM_ScreenFrameScrolling);
BENCHMARK(BM_ScreenFrameScrollingIncremental);
BENCHMARK(BM_ScreenFrameScrollingIncremental100k);
BENCHMARK(BM_ScreenFrameScrollingVirtual);
BENCHMARK(BM_ScreenFrameScrollingVirtual100k);
BENCHMARK(BM_ScreenFrameNoInputIncremental10k);
BENCHMARK(BM_ScreenFrameNoInput10k);
BENCHMARK(BM_ScreenFrameDialogIncremental);
BENCHMARK(BM_ScreenFrameTogglesIncremental);
BENCHMARK(BM_ScreenFrameDialogNoInputIncremental);
