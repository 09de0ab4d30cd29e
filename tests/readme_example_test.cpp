// The README's frame example, compiled and run as written there, so the README stays true.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include <tarn_ui.hpp>

namespace {

// --- README example begins ---
using namespace tarn_ui;

struct Menu {
  int resumed = 0;
  void onResume(ElementId, Vec2) { ++resumed; }
};

// Your fonts: the SDL backend's renderer.measurer() gives one over SDL_ttf.
double advance(void*, FontId, double size, std::string_view text) { return 0.5 * size * double(text.size()); }
double lineHeight(void*, FontId, double size) { return 1.25 * size; }

int runFrames(Menu& menu) {
  // Once. Everything allocates through the std::pmr resource you give it (any will do).
  Allocator allocator{std::pmr::new_delete_resource()};
  UiScreen screen = UiScreen::init(allocator, Rect::fromSize(0, 0, 800, 600));
  screen.settings.incremental_layout = true;  // lay out and paint only what changed
  UiPainter painter = UiPainter::init(allocator, TextMeasurer{&advance, &lineHeight, nullptr});
  DrawQueue queue = DrawQueue::init(allocator);

  UiCanvas& canvas = screen.canvas();
  const ElementId root = *canvas.createElement("root");  // a Result: check it if memory can run out
  const ElementId resume = *canvas.createChild(root, "resume");
  canvas.findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  canvas.findElement(resume)->transform = UiTransform2d::init(Anchors::center(), Offsets::fromSize(160, 40));

  Look button;
  button.fill = Color{0.25f, 0.42f, 0.75f, 1};
  button.label.text = "Resume";
  Style style = Style::of(button);
  style[LookState::hover].fill = Color{0.36f, 0.56f, 0.94f, 1};
  style[LookState::pressed].fill = Color{0.15f, 0.27f, 0.52f, 1};
  (void)painter.setStyle(resume, *painter.addStyle(style));
  (void)screen.bindButton(resume, ActionCallback::to<&Menu::onResume>(menu));  // a hook with context
  screen.layout();

  // Every frame:
  const InputEvent events[] = {{InputEventType::mouse_move, {400, 300}},  // from your backend
                               {InputEventType::mouse_down, {400, 300}},
                               {InputEventType::mouse_up, {400, 300}}};
  for (const InputEvent& e : events) screen.handleInput(e);  // 1. route: hover, press, click
  screen.update(1.0 / 60.0);                                 // 2. coasting, fades
  screen.layout();                                           // 3. lay out, hover follows content
  (void)painter.paintFrame(screen, queue);                   // 4. paint and sort, or keep the last frame
  for (const DrawCommand& c : queue.commands()) {  // 5. your renderer, first to last
    (void)c;  // quads, text, nine-slices, triangles: see tarn_ui_draw.hpp
  }
  return static_cast<int>(queue.len());
}
// --- README example ends ---

TEST(ReadmeExample, RunsAndClicks) {
  Menu menu;
  const int commands = runFrames(menu);
  EXPECT_EQ(menu.resumed, 1);
  EXPECT_EQ(commands, 2);  // the button's fill and its label's one line
}

}  // namespace
