// The screen layer: routing, time, layout, binding and hooks that act on the screen, with hostile
// coordinates, buttons and time steps, and two gamepads; with change tracking off and on. Then a
// border-only frame painted with hostile borders.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "screen_ops.hpp"

namespace {

// A border-only frame with hostile borders, region, texture size and element size: every cell
// painted lies inside the element and reads only texels of the frame's region.
bool borderOnlyFrameStaysInside(const std::uint8_t* data, std::size_t size) {
  using namespace tarn_ui;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kPool[] = {
      0, 4, 20, 500, -6, 0.25, 0.5, 1, 2, -1, 1e300, -1e300, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
  std::size_t pos = 0;
  const auto value = [&] { return kPool[(pos < size ? data[pos++] : 0) % std::size(kPool)]; };
  UiScreen screen = UiScreen::init(Allocator{}, Rect::fromSize(0, 0, 400, 300));
  UiPainter painter = UiPainter::init(Allocator{}, TextMeasurer{});
  painter.snap_to_pixels = false;
  DrawQueue queue = DrawQueue::init(Allocator{});
  const ElementId id = *screen.canvas().createElement("framed");
  screen.canvas().findElement(id)->transform =
      UiTransform2d::init(Anchors::default_(), Offsets{value(), value(), value(), value()});
  Look look;
  look.frame = LookFrame{
      7,     Vec2{value(), value()}, Vec2{value(), value()}, value(), value(), value(), value(), Color::white(),
      false, Vec2{value(), value()}};
  const auto style = painter.addStyle(Style::of(look));
  if (!style || !painter.setStyle(id, *style)) return true;
  screen.layout();
  if (!painter.paint(screen, queue)) return true;
  const Rect r = screen.canvas().findElement(id)->computed_rect;
  const auto within = [](double v, double a, double b) {
    const double slack = 1e-12 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
    return v >= std::fmin(a, b) - slack && v <= std::fmax(a, b) + slack;
  };
  for (const DrawCommand& c : queue.commands()) {
    if (c.primitive_type != DrawPrimitiveType::quad) continue;
    const LookFrame& f = look.frame;
    if (!within(c.position.x, r.left, r.right) || !within(c.position.x + c.size.x, r.left, r.right) ||
        !within(c.position.y, r.top, r.bottom) || !within(c.position.y + c.size.y, r.top, r.bottom) ||
        !within(c.uv_min.x, f.uv_min.x, f.uv_max.x) || !within(c.uv_max.x, f.uv_min.x, f.uv_max.x) ||
        !within(c.uv_min.y, f.uv_min.y, f.uv_max.y) || !within(c.uv_max.y, f.uv_min.y, f.uv_max.y)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool incremental : {false, true}) {
    if (!tarn_ui_test::runScreenOps({data, size}, incremental).empty()) std::abort();
  }
  if (!borderOnlyFrameStaysInside(data, size)) std::abort();
  return 0;
}
