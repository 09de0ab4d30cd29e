// A host that only knows the installed package: one frame of layout, input and drawing.
#include <tarn_ui.hpp>

#include <cstdio>

int main() {
  using namespace tarn_ui;
  UiCanvas canvas = UiCanvas::init(Allocator{}, Rect::fromSize(0, 0, 800, 600));
  const auto root = canvas.createElement("root");
  const auto button = canvas.createChild(*root, "button");
  // Both results are checked here, after the button's creation has already used the root's
  // identifier; exit code 1 means either creation failed.
  if (!root || !button) return 1;
  // The root is stretched with zero offsets, so it fills the 800x600 viewport and the button's
  // centred 100x40 rect is laid out inside it by updateLayout.
  canvas.findElement(*root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  UiElement* e = canvas.findElement(*button);
  e->transform = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100, 40));
  e->interactable = true;
  canvas.updateLayout();
  // The point 400,300 is the viewport's centre and so lies inside the centred button, which should
  // become hovered_id.
  if (!canvas.handleInput(InputEvent{InputEventType::mouse_move, Vec2{400, 300}})) return 2;

  DrawQueue queue = DrawQueue::init(Allocator{});
  const auto& r = canvas.findElement(*button)->computed_rect;
  if (!queue.push(DrawCommand::drawQuad(Vec2{r.left, r.top}, Vec2{r.width(), r.height()}, Color::white(), 0, Vec2{0, 0},
                                        Vec2{1, 1}, 0, BlendMode::alpha))) {
    return 3;
  }
  queue.sort();
  std::printf("consumer: hovered %llu, %llu command(s)\n", static_cast<unsigned long long>(canvas.hovered_id),
              static_cast<unsigned long long>(queue.len()));
  // Exit code 0 only when the button is hovered and exactly one command is queued.
  return canvas.hovered_id == *button && queue.len() == 1 ? 0 : 4;
}
