// The painter's moves of kept commands: an element a patch finds moved by whole pixels, and
// otherwise as it was painted, has its commands moved where they lie in the kept frame instead of
// being painted again, where that gives bit for bit what painting it again gives.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "tarn_ui_painter.hpp"
#include "tarn_ui_painter_internal.hpp"
#include "tarn_ui_screen_internal.hpp"

namespace tarn_ui {

using painter_detail::hasStateActions;
using painter_detail::intersect;
using painter_detail::isEmpty;
using painter_detail::isUpright;
using painter_detail::outsideClip;
using painter_detail::snapped;
using screen_detail::sameBits;

namespace {

// 2^40: coordinates below it on a grid of 1/256 pixel add and subtract exactly, and so do halves
// of their differences (a length of fewer than 2^50 steps of 1/512).
constexpr double kGridLimit = 1099511627776.0;

// On the 1/256 grid and below kGridLimit in magnitude (NaN and the infinities are not).
[[gnu::always_inline]] inline bool onGrid(double v) noexcept {
  if (!(std::fabs(v) < kGridLimit)) return false;
  const double steps = v * 256.0;  // exact: a power of two
  return static_cast<double>(static_cast<std::int64_t>(steps)) == steps;
}

// How far an edge pair (near, far) moved, along one axis, when painting it again gives the old
// commands moved by that much: 0 when both edges kept their bits, else a whole, nonzero
// distance by which both moved, the new edges on the grid (and so the old ones, each the new one
// less the distance, exactly): every sum and difference a paint makes of them and of lengths on
// the grid is exact, and moves by exactly the distance.
[[gnu::always_inline]] inline bool moveOf(double near0, double far0, double near1, double far1, double* d) noexcept {
  if (sameBits(near0, near1) && sameBits(far0, far1)) {
    *d = 0.0;
    return true;
  }
  const double move = near1 - near0;
  *d = move;
  return onGrid(near1) && onGrid(far1) && std::fabs(move) < kGridLimit && move != 0.0 &&
         static_cast<double>(static_cast<std::int64_t>(move)) == move && near1 - move == near0 && far1 - move == far0;
}

// Whether snapping (halves away from zero) an edge that moved by the whole distance d gives the
// old snapped edge moved by d: so it does on either side of zero, where it rounds the same way,
// and across it when the two snap so.
[[gnu::always_inline]] inline bool snapsAlike(double from, double to, double d) noexcept {
  return (from >= 0.0 && to >= 0.0) || (from <= 0.0 && to <= 0.0) ||
         painter_detail::roundHalfAway(to) == painter_detail::roundHalfAway(from) + d;
}

// A coordinate a paint makes as one rounded sum base + t, whose base (exact) moved by the whole
// distance d (not 0): whether the sum made from the moved base is v + d, the old one moved, and
// that value. t is not known, only that |base + t - v| is at most half v's unit in the last place
// u. When v + d is exact, lies in v's binade or a higher one (unit u' >= u, at most 1/2, so d is
// an even number of units), of the same sign, and is not a power of two (the sum cannot have
// rounded from the binade below), the moved sum lies within u/2 of v + d in that binade: it
// rounds to v + d (a tie resolves to it as the old one resolved to v, d being an even number of
// units). Anything else (a sum that reaches a lower binade, zero, NaN) is refused.
[[gnu::always_inline]] inline bool movedSum(double v, double d, double* out) noexcept {
  constexpr double kLimit = 2251799813685248.0;  // 2^51: units of at most 1/2
  const double s = v + d;
  if (!(std::fabs(s) < kLimit) || !(std::fabs(v) < kLimit) || v == 0.0 || s == 0.0 ||
      std::signbit(v) != std::signbit(s)) {
    return false;
  }
  constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t bits_v = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t bits_s = std::bit_cast<std::uint64_t>(s);
  const std::uint64_t binade_v = (bits_v >> 52) & 0x7FF;
  const std::uint64_t binade_s = (bits_s >> 52) & 0x7FF;
  if (binade_s < binade_v || (bits_s & kMantissa) == 0) return false;
  if (binade_s != binade_v) {
    // s is v + d exactly (TwoSum: the rounding error of the sum is 0). In v's binade it is: v and
    // d are whole numbers of v's unit.
    const double dv = s - v;
    const double vv = s - dv;
    if ((v - vv) + (d - dv) != 0.0) return false;
  }
  *out = s;
  return true;
}

}  // namespace

// Moves the commands the element at store index i pushed last frame (in the queue, where the frame
// keeps them) by as much as its rectangle moved since, and gives them the clip it inherits now,
// when that is bit for bit what painting it again pushes; false when it is not (what it wrote is
// then written over by the element's new commands). It is, for an upright element drawn without
// device scaling or overrides, in the same look and alpha, at the same draw order, that moved a
// whole number of pixels along each axis it moved on, with its edges and the look's lengths on
// the grid of onGrid (fills, frames and outlines are then exact sums of them), and whose text
// commands each come from one rounded sum that moves exactly (movedSum); an ellipsis, placed by
// a second sum, when it moves sideways, or a hollow frame, turn it down.
bool UiPainter::shiftAt(const UiCanvas& canvas, std::span<const UiElement> store, std::size_t i,
                        DrawQueue& queue) noexcept {
  Cached& cached = cached_[i];
  Painted& was = painted_[i];
  const UiElement& e = store[i];
  // What patchAt turns down (state actions), it paints the whole frame for: it is left to it.
  if (!was.valid || cached.count == 0 || scaled_ || override_count_ != 0 || !isUpright(e.transform) ||
      cached.had_actions || hasStateActions(cached.binding.interactable)) {
    return false;
  }
  const Rect& from = was.rect;
  const Rect& to = e.computed_rect;
  Vec2 d{};
  if (!moveOf(from.left, from.right, to.left, to.right, &d.x) ||
      !moveOf(from.top, from.bottom, to.top, to.bottom, &d.y)) {
    return false;
  }
  const ElementLook* element_look = cached.look;
  if (element_look == nullptr || !element_look->has_style || element_look->style != was.style ||
      was.style >= style_count_ || lookStateFor(e, *element_look) != was.state) {
    return false;
  }
  const Look& look = styles_[was.style][was.state];
  const bool moves = d.x != 0.0 || d.y != 0.0;
  if (moves) {
    GridLook& known = grid_looks_[(std::size_t(was.style) * 6 + std::size_t(was.state)) % grid_looks_.size()];
    if (known.look != &look) {
      known.look = &look;
      known.fits = onGrid(look.outline.width) && onGrid(look.label.padding.left) && onGrid(look.label.padding.top) &&
                   onGrid(look.label.padding.right) && onGrid(look.label.padding.bottom) &&
                   (look.frame.texture_id == 0 || look.frame.fill_center);
    }
    if (!known.fits) return false;
  }
  Inheritance own{};
  const std::size_t p = cached.parent_index;
  if (cached.plain && e.parent_id != 0 && p < i && store[p].id == e.parent_id) {
    // What inherit() makes of an element that neither fades, clips nor sets a layer: its parent's.
    if (cached_[p].culled_in == frame_mark_ ||
        (run_count_ > 0 && runs_[p / UiScreen::kBoundsRun].stale_in == frame_mark_)) {
      return false;  // parentCulled
    }
    const Inherited& parent = inherited_[p];
    own.clip = parent.clip;
    own.fade = parent.fade;
    own.layer = parent.layer;
    own.hidden = parent.hidden || !e.visible;
    own.clipped = parent.clipped;
    if (parent.handle == e.id) own.parent_handle_alpha = parent.handle_alpha;
    if (cached.has_children) {
      Inherited& mine = inherited_[i];
      mine.handle = 0;
      mine.handle_alpha = 1.0f;
      mine.fade = own.fade;
      mine.hidden = own.hidden;
      mine.layer = own.layer;
      mine.clipped = own.clipped;
      mine.clip = own.clip;
      mine.cull = false;  // a patch culls by nothing (cull_ is off)
    }
  } else {
    if (parentCulled(store, i)) return false;
    own = inheritAt(canvas, store, i);
  }
  if (own.hidden) return false;
  // What paintWith and paintElement turn away: an element more than a pixel outside its clip, a
  // rectangle (snapped, whose edges move by half a pixel at most) that meets nothing of it. One
  // with more than a pixel within the clip each way is neither.
  const Rect inside = intersect(to, own.clip);
  if (!(inside.right - inside.left > 1.0 && inside.bottom - inside.top > 1.0) &&
      ((own.clipped && outsideClip(e, own.clip)) || isEmpty(intersect(snap_to_pixels ? snapped(to) : to, own.clip)))) {
    return false;
  }
  if (std::bit_cast<std::uint32_t>(alphaOf(look, nullptr, cached.binding, own)) !=
      std::bit_cast<std::uint32_t>(was.alpha)) {
    return false;
  }
  if (snap_to_pixels &&
      ((d.x != 0.0 && !(snapsAlike(from.left, to.left, d.x) && snapsAlike(from.right, to.right, d.x))) ||
       (d.y != 0.0 && !(snapsAlike(from.top, to.top, d.y) && snapsAlike(from.bottom, to.bottom, d.y))))) {
    return false;
  }
  const std::int32_t order = UiScreen::paintOrder(own.layer, e.draw_order, layered_);
  const std::string_view text = element_look->has_text ? element_look->text : look.label.text;
  const std::span<DrawCommand> commands = queue.mutableCommands().subspan(positionOf(i), cached.count);
  // The label's commands come last (paintElement pushes it last).
  std::size_t label_at = commands.size();
  bool label_moved = true;
  for (std::size_t k = 0; k < commands.size(); ++k) {
    DrawCommand& c = commands[k];
    if (c.draw_order != order || c.geometry != DrawGeometry::rect) return false;
    c.clip_rect = own.clip;
    if (c.primitive_type == DrawPrimitiveType::text) {
      label_at = std::min(label_at, k);
      if (!moves || !label_moved) continue;
      // origin (an exact sum of the edge and the padding) + the line's place in the box, and, for
      // an ellipsis, + the line's width: a second sum, made again from the layout when it moves.
      const auto at = reinterpret_cast<std::uintptr_t>(c.text_ptr);
      const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
      const bool ellipsis = at < begin || at - begin >= text.size();
      label_moved = (d.x == 0.0 || (!ellipsis && movedSum(c.position.x, d.x, &c.position.x))) &&
                    (d.y == 0.0 || movedSum(c.position.y, d.y, &c.position.y));
    } else if (label_at != commands.size() ||
               (c.primitive_type != DrawPrimitiveType::quad && c.primitive_type != DrawPrimitiveType::nine_slice)) {
      return false;
    } else if (moves) {
      // Exact sums of the edges (see moveOf); an axis that did not move keeps its bits.
      if (d.x != 0.0) c.position.x += d.x;
      if (d.y != 0.0) c.position.y += d.y;
    }
  }
  if (!label_moved && !shiftText(e, look, text, cached.text_hint, commands.subspan(label_at))) return false;
  was.rect = to;
  cached.culled_in = 0;
  return true;
}

// The label's commands placed again from its layout (the text cache's, found by the element's
// hint where it still holds), as pushText places them: for a label whose lines do not each move
// exactly by d (see movedSum). False when the layout is not the one they were pushed from.
bool UiPainter::shiftText(const UiElement& e, const Look& look, std::string_view text, std::uint32_t& text_hint,
                          std::span<DrawCommand> commands) noexcept {
  const Result<TextLayout> laid = text_.layout(labelOf(e.computed_rect, look.label, text, look.label.font), &text_hint);
  if (!laid) return false;
  const TextLayout& layout = *laid;
  std::size_t k = 0;
  const auto place = [&](Vec2 at, double width, std::string_view bytes) {
    if (k == commands.size()) return false;
    DrawCommand& c = commands[k++];
    if (c.text_ptr != bytes.data() || c.text_len != bytes.size() ||
        !sameBits(c.size, Vec2{width, layout.line_height})) {
      return false;
    }
    c.position = at;
    return true;
  };
  for (const TextLine& line : layout.lines) {
    const std::string_view bytes = layout.lineText(line);
    const Vec2 at = layout.origin + line.position;
    if (!bytes.empty() && !place(at, line.width, bytes)) return false;
    if (line.ellipsis && !layout.ellipsis.empty() &&
        !place(Vec2{at.x + line.width, at.y}, layout.ellipsis_width, layout.ellipsis)) {
      return false;
    }
  }
  return k == commands.size();
}

}  // namespace tarn_ui
