// Automatic layout: the fuzzer's bytes build a tree of nested containers and items with any
// settings (NaN, infinities, negatives, huge values included), parents in any order and the odd
// cycle, a measurer that answers anything, and an allocator that may refuse. After each apply and
// anchored pass: nothing the layout wrote is NaN or infinite, and a child of a single-line
// container whose children's outer boxes fit it (no overflow, as the header defines it) lies inside
// the container's padding box; in a wrapping row or grid, inside it along the main axis.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include <tarn_ui_layout_stack.hpp>

#include "test_resources.hpp"

namespace {

using tarn_ui::ElementId;
using tarn_ui::Rect;
using tarn_ui::StackItem;
using tarn_ui::StackLayout;
using tarn_ui::UiElement;
using tarn_ui::Vec2;

// Caps the tree size; chainEnds relies on this cap to tell a cycle from a long chain.
constexpr std::size_t kMaxElements = 160;
// A relative tolerance, scaled by the container's size in checkContainer.
constexpr double kSlack = 1e-6;

[[noreturn]] void fail(const char* what, ElementId id) {
  std::fprintf(stderr, "layout_stack: %s (element %llu)\n", what, static_cast<unsigned long long>(id));
  std::abort();
}

// Hands out the fuzzer's bytes in order, then zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] bool done() const { return pos_ >= bytes_.size(); }
  std::uint8_t byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  // Mostly ordinary lengths, sometimes the values that break arithmetic.
  double length() {
    static constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      -10.0,
                                      0.0,
                                      1e300,
                                      -0.0,
                                      0.5};
    const std::uint8_t b = byte();
    // Bytes 248..255 pick an odd value; any other byte gives an even length in 0..494, so 10 reads
    // as 20.
    if (b >= 248) return kOdd[b - 248];
    return static_cast<double>(b) * 2.0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Answers anything, but the same for the same element: the two passes must agree.
Vec2 measureAnything(void* context, ElementId element, double max_width) {
  // The result depends only on the element and the seed byte, so both passes get the same answer
  // for an element.
  const std::uint64_t h = (element + *static_cast<std::uint8_t*>(context)) * 0x9E3779B97F4A7C15ull;
  static constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -5.0, 1e300};
  // When the top four bits are zero (about one element in sixteen), the width is NaN, infinity, -5
  // or 1e300; otherwise it is 0..299.
  const double w = (h >> 60) == 0 ? kOdd[(h >> 8) % 4] : static_cast<double>((h >> 16) % 300);
  const double v = static_cast<double>((h >> 32) % 60);
  // Even elements respect a finite max_width; odd ones may exceed it.
  return Vec2{std::isfinite(max_width) && element % 2 == 0 ? std::fmin(w, max_width) : w, v};
}

// Whether the element's parent chain ends (no cycle above it).
bool chainEnds(const tarn_ui::UiCanvas& canvas, const UiElement& e) {
  const UiElement* at = &e;
  // With at most kMaxElements elements, a chain that has not ended after kMaxElements + 1 steps
  // must revisit an element.
  for (std::size_t i = 0; i <= kMaxElements; ++i) {
    at = canvas.findElement(at->parent_id);
    if (at == nullptr) return true;
  }
  return false;
}

bool finite(const tarn_ui::Offsets& o) {
  return std::isfinite(o.left) && std::isfinite(o.top) && std::isfinite(o.right) && std::isfinite(o.bottom);
}
bool finite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}
// NaN, negative and zero values become 0 and large ones are clamped, so padding of -10 counts as
// 0.
double lengthOf(double v) { return std::isfinite(v) && v > 0.0 ? std::fmin(v, tarn_ui::kMaxLayoutLength) : 0.0; }

void checkContainer(const tarn_ui::UiCanvas& canvas, const tarn_ui::StackLayouts& stacks, const UiElement& box,
                    const StackLayout& layout) {
  const Rect r = box.computed_rect;
  // Containers with a non-finite, inverted or very large rectangle are not checked.
  if (!finite(r) || r.width() < 0.0 || r.height() < 0.0 || r.width() > 1e6 || r.height() > 1e6) return;
  const bool row = layout.direction == tarn_ui::StackDirection::row;
  const Rect inner{r.left + lengthOf(layout.padding.left), r.top + lengthOf(layout.padding.top),
                   r.right - lengthOf(layout.padding.right), r.bottom - lengthOf(layout.padding.bottom)};
  // Padding larger than the box leaves no inner area to check against.
  if (inner.width() < 0.0 || inner.height() < 0.0) return;
  const double inner_main = row ? inner.width() : inner.height();
  const double inner_cross = row ? inner.height() : inner.width();
  double used = 0.0;
  double widest_cross = 0.0;
  double widest_main = 0.0;
  int count = 0;
  for (const UiElement& e : canvas.elements()) {
    // Children are visible elements that name this box as parent; a box that is its own parent is
    // skipped.
    if (e.parent_id != box.id || !e.visible || e.id == box.id) continue;
    // The outer box: the rectangle plus the item's margins.
    const StackItem* item = stacks.item(e.id);
    const tarn_ui::Insets m = item != nullptr ? item->margin : tarn_ui::Insets{};
    const double outer_w = e.computed_rect.width() + lengthOf(m.left) + lengthOf(m.right);
    const double outer_h = e.computed_rect.height() + lengthOf(m.top) + lengthOf(m.bottom);
    used += row ? outer_w : outer_h;
    widest_main = std::fmax(widest_main, row ? outer_w : outer_h);
    widest_cross = std::fmax(widest_cross, row ? outer_h : outer_w);
    ++count;
  }
  if (count == 0) return;
  // Gaps sit only between children: three children 50 wide with a gap of 10 use 170.
  used += lengthOf(layout.gap) * (count - 1);
  // The tolerance grows with the inner box, so rounding error on large boxes is not flagged.
  const double slack = kSlack * (1.0 + inner_main + inner_cross);
  const bool line = layout.flow == tarn_ui::StackFlow::line;
  // A line fits when the children's total along the main axis and the widest across it both fit. A
  // wrap fits when each child alone fits along the main axis. Any other flow is never checked.
  const bool fits = line ? used <= inner_main + slack && widest_cross <= inner_cross + slack
                         : layout.flow == tarn_ui::StackFlow::wrap && widest_main <= inner_main + slack;
  if (!fits) return;
  for (const UiElement& e : canvas.elements()) {
    if (e.parent_id != box.id || !e.visible || e.id == box.id) continue;
    const Rect c = e.computed_rect;
    const bool main_inside = row ? c.left >= inner.left - slack && c.right <= inner.right + slack
                                 : c.top >= inner.top - slack && c.bottom <= inner.bottom + slack;
    const bool cross_inside = row ? c.top >= inner.top - slack && c.bottom <= inner.bottom + slack
                                  : c.left >= inner.left - slack && c.right <= inner.right + slack;
    // Wrapped layouts are checked only along the main axis.
    if (!main_inside || (line && !cross_inside)) fail("a child that fits lies outside its container", e.id);
  }
}

void run(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  tarn_ui_test::FailingResource resource;
  {
    tarn_ui::UiCanvas canvas = tarn_ui::UiCanvas::init(&resource, Rect::fromSize(0, 0, 800, 600));
    tarn_ui::StackLayouts stacks = tarn_ui::StackLayouts::init(&resource);
    std::vector<ElementId> ids;
    while (!reader.done() && ids.size() < kMaxElements) {
      const std::uint8_t op = reader.byte();
      // The first element, and one op in seven, sits at the root (parent 0); the others pick an
      // earlier element.
      const ElementId parent = ids.empty() || op % 7 == 0 ? 0 : ids[reader.byte() % ids.size()];
      const auto created = canvas.createChild(parent, "e");
      // A refused creation ends the build, and layout still runs on what exists.
      if (!created) break;
      const ElementId id = *created;
      ids.push_back(id);
      UiElement& e = *canvas.findElement(id);
      // One op in three stretches to the parent; the rest use the default anchors.
      e.transform.anchors = op % 3 == 0 ? tarn_ui::Anchors::stretch() : tarn_ui::Anchors{};
      e.transform.offsets = tarn_ui::Offsets{reader.length(), reader.length(), reader.length(), reader.length()};
      // One op in eleven is hidden, which exempts it from the container checks.
      e.visible = op % 11 != 0;
      if (op % 2 == 0) {
        StackLayout layout;
        const std::uint8_t b = reader.byte();
        // Bit 0 picks the direction, bits 1-2 (mod 3) the flow, bits 3-4 the align, bits 5-6 the
        // justify and bit 7 fit_width.
        layout.direction = static_cast<tarn_ui::StackDirection>(b & 1);
        layout.flow = static_cast<tarn_ui::StackFlow>((b >> 1) % 3);
        layout.align = static_cast<tarn_ui::StackAlign>((b >> 3) & 3);
        layout.justify = static_cast<tarn_ui::StackJustify>((b >> 5) & 3);
        layout.fit_width = (b & 0x80) != 0;
        layout.fit_height = (reader.byte() & 1) != 0;
        layout.gap = reader.length();
        layout.line_gap = reader.length();
        layout.padding = tarn_ui::Insets{reader.length(), reader.length(), reader.length(), reader.length()};
        layout.columns = reader.byte() % 5;
        layout.cell_size = Vec2{reader.length(), reader.length()};
        layout.fit_origin = Vec2{reader.length() / 256.0, reader.length() / 256.0};
        // One stack in sixteen meets a refused allocation; setStack's result is ignored so the
        // build goes on.
        if (reader.byte() % 16 == 0) resource.failNext();
        static_cast<void>(stacks.setStack(id, layout));
      }
      if (op % 5 != 0) {
        StackItem item;
        const std::uint8_t b = reader.byte();
        // Item bits: 0 and 1 are the sizing modes, 2 is grow, 3-4 the minimums, 5-6 the maximums
        // and 7 the margins; each unset bit leaves that field at its default.
        item.width = static_cast<tarn_ui::ItemSizing>(b & 1);
        item.height = static_cast<tarn_ui::ItemSizing>((b >> 1) & 1);
        item.size = Vec2{reader.length(), reader.length()};
        item.grow = (b & 4) != 0 ? reader.length() / 64.0 : 0.0;
        item.min_size = Vec2{(b & 8) != 0 ? reader.length() : 0.0, (b & 16) != 0 ? reader.length() : 0.0};
        item.max_size = Vec2{(b & 32) != 0 ? reader.length() : tarn_ui::kNoLimit,
                             (b & 64) != 0 ? reader.length() : tarn_ui::kNoLimit};
        if ((b & 128) != 0) item.margin = {reader.length(), reader.length(), reader.length(), reader.length()};
        static_cast<void>(stacks.setItem(id, item));
      }
      // Reparents to any element, itself included, after both were set up, so cycles can arise.
      if (op % 13 == 0 && ids.size() > 1) e.parent_id = ids[reader.byte() % ids.size()];  // maybe a cycle
    }
    std::uint8_t seed = reader.byte();
    // The measurer receives the seed's address as its context and reads the seed on every call.
    const tarn_ui::ContentMeasurer measurer{&measureAnything, &seed};
    for (int pass = 0; pass < 2; ++pass) {
      // One pass in eight refuses an allocation; a failed apply skips the anchored pass and its
      // checks.
      if (reader.byte() % 8 == 0) resource.failNext();
      if (!stacks.apply(canvas, measurer)) continue;
      canvas.updateLayout();
      for (const UiElement& e : canvas.elements()) {
        const UiElement* parent = canvas.findElement(e.parent_id);
        // Placed means a parent stack positioned the element: it is visible and has a distinct
        // parent with a stack layout.
        const bool placed = e.visible && parent != nullptr && parent != &e && stacks.stack(parent->id) != nullptr;
        const StackLayout* own = stacks.stack(e.id);
        const tarn_ui::Offsets& o = e.transform.offsets;
        if (placed && !finite(o)) fail("the layout wrote a non-finite offset", e.id);
        // A container that no stack places keeps its own offsets, so only the axes it fits to must
        // come out finite.
        if (own != nullptr && !placed) {
          const bool width_ok = !own->fit_width || (std::isfinite(o.left) && std::isfinite(o.right));
          const bool height_ok = !own->fit_height || (std::isfinite(o.top) && std::isfinite(o.bottom));
          if (!width_ok || !height_ok) fail("a fitting container got a non-finite offset", e.id);
        }
        // The anchored pass reads a parent stored later from the pass before: check the second.
        if (own != nullptr && pass == 1 && chainEnds(canvas, e)) checkContainer(canvas, stacks, e, *own);
      }
    }
  }
  // Once the block has destroyed the canvas and stacks, nothing may still be allocated.
  if (resource.outstanding() != 0) fail("every block is released", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run(std::span<const std::uint8_t>(data, size));
  return 0;
}
