// The painter's kept frame: what paintFrame keeps of the last frame, and the patches that paint
// only what changed (the listed elements, and the subtrees the layout moved) into it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tarn_ui_painter.hpp"
#include "tarn_ui_painter_internal.hpp"
#include "tarn_ui_screen_internal.hpp"

namespace tarn_ui {

using painter_detail::bounds;
using painter_detail::hasStateActions;
using painter_detail::intersect;
using painter_detail::isEmpty;
using painter_detail::isUpright;
using painter_detail::outsideClip;
using painter_detail::snapped;

void UiPainter::markDirty(ElementId id) noexcept {
  ++content_revision_;
  if (dirty_overflow_) return;
  if (dirty_count_ == dirty_capacity_) {
    // Grows with the looks (never inside a frame); past that, the frame is painted whole.
    if (!growArray(dirty_, dirty_capacity_, look_count_ + 1) || dirty_count_ == dirty_capacity_) {
      dirty_overflow_ = true;
      return;
    }
  }
  dirty_[dirty_count_++] = id;
}

namespace {

using screen_detail::sameBits;

// Everything painting reads of a mapping is made from these.
bool sameMapping(const DeviceMapping& a, const DeviceMapping& b) noexcept {
  if (a.mode != b.mode || !sameBits(a.scale, b.scale) || !sameBits(a.offset, b.offset) ||
      !sameBits(a.reference_size, b.reference_size) || !sameBits(a.device_size, b.device_size)) {
    return false;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!sameBits(a.matrix.m[r][c], b.matrix.m[r][c])) return false;
    }
  }
  return true;
}

}  // namespace

// Whether the queue still holds the frame this painter left there, painted from what is current.
bool UiPainter::frameKept(const UiScreen& screen, const DrawQueue& queue) const noexcept {
  const UiCanvas& canvas = screen.canvas();
  return frame_valid_ && frame_queue_ == &queue && queue.commands().data() == frame_data_ &&
         queue.len() == frame_length_ && cached_screen_ == &screen &&
         cached_screen_generation_ == screen.bindingGeneration() && cached_look_generation_ == look_generation_ &&
         frame_style_generation_ == style_generation_ && cached_elements_ == canvas.elements().data() &&
         frame_element_count_ == canvas.size() && frame_snap_ == snap_to_pixels &&
         frame_sprites_.resolve == sprites.resolve && frame_sprites_.context == sprites.context &&
         frame_fonts_.resolve == fonts.resolve && frame_fonts_.context == fonts.context &&
         scaled_ == screen.device.enabled && layered_ == screen.layered() &&
         (!scaled_ || sameMapping(map_, screen.deviceMapping()));
}

void UiPainter::keepFrame(const UiScreen& screen, const DrawQueue& queue) noexcept {
  frame_queue_ = &queue;
  frame_data_ = queue.commands().data();
  frame_length_ = queue.len();
  frame_style_generation_ = style_generation_;
  frame_element_count_ = screen.canvas().size();
  frame_snap_ = snap_to_pixels;
  frame_sprites_ = sprites;
  frame_fonts_ = fonts;
  dirty_count_ = 0;
  dirty_overflow_ = false;
}

Result<bool> UiPainter::paintFrame(const UiScreen& screen, DrawQueue& queue) noexcept {
  const ScreenChanges changes = screen.changesSince(frame_serial_);
  // A serial below the one seen is another screen's count (one built where the last one stood).
  if (!changes.everything && changes.serial >= frame_serial_ && frameKept(screen, queue)) {
    if (changes.elements.empty() && changes.subtrees.empty() && dirty_count_ == 0 && !dirty_overflow_) {
      frame_serial_ = changes.serial;
      last_frame_painted_ = 0;
      return false;
    }
    if (!dirty_overflow_ && patchFrame(screen, queue, changes.elements, changes.subtrees)) {
      frame_serial_ = changes.serial;
      keepFrame(screen, queue);
      return true;
    }
  }
  ++frame_mark_;  // every element's inherited_ entry is made anew
  queue.clear();
  const Result<void> painted = paint(screen, queue);
  queue.sort();
  noteRuns(screen.canvas());
  frame_serial_ = changes.serial;
  frame_valid_ = painted.has_value();
  keepFrame(screen, queue);
  last_frame_painted_ = screen.canvas().size();
  if (!painted) return painted.error();
  return true;
}

// What the runs hold after a whole frame: which painted, which may be turned. Without room for
// them no run is passed over.
void UiPainter::noteRuns(const UiCanvas& canvas) noexcept {
  const std::span<const UiElement> store = canvas.elements();
  const std::size_t runs = (store.size() + UiScreen::kBoundsRun - 1) / UiScreen::kBoundsRun;
  run_count_ = 0;
  if (store.size() > cached_capacity_ || !growArray(runs_, run_capacity_, runs)) return;
  for (std::size_t r = 0; r < runs; ++r) runs_[r] = Run{};
  for (std::size_t i = 0; i < store.size(); ++i) {
    const UiTransform2d& t = store[i].transform;
    Run& run = runs_[i / UiScreen::kBoundsRun];
    run.painted += cached_[i].count > 0 ? 1u : 0u;
    run.turned = run.turned || !(t.rotation == 0.0 && t.scale.x == 1.0 && t.scale.y == 1.0);
  }
  run_count_ = runs;
}

// Whether the element's parent (one stored before it) was left unpainted by a patch since the
// last whole frame, alone or with its run, so that what it passes down is out of date.
bool UiPainter::parentCulled(std::span<const UiElement> store, std::size_t i) const noexcept {
  const UiElement& e = store[i];
  if (e.parent_id == 0) return false;
  std::size_t p = cached_[i].parent_index;
  if (p >= i || store[p].id != e.parent_id) {
    const UiElement* parent = static_cast<const UiScreen*>(cached_screen_)->canvas().findElement(e.parent_id);
    if (parent == nullptr) return false;
    p = static_cast<std::size_t>(parent - store.data());
    if (p >= i) return false;
  }
  return cached_[p].culled_in == frame_mark_ ||
         (run_count_ > 0 && runs_[p / UiScreen::kBoundsRun].stale_in == frame_mark_);
}

// Paints the element at store index i into patch_ and records it as patches_[slot]. False when
// the patch cannot stand for a whole paint: the element's widget has state actions (they change
// other elements), or what its parent passes down is out of date.
bool UiPainter::patchAt(const UiCanvas& canvas, std::span<const UiElement> store, std::size_t i,
                        std::size_t slot) noexcept {
  Cached& cached = cached_[i];
  // A state with state actions changes other elements, and the overrides of every widget; so do
  // actions the host removed since the last paint (their overrides are still collected).
  if (cached.had_actions || hasStateActions(cached.binding.interactable) || parentCulled(store, i)) return false;
  Patch& patch = patches_[slot];
  patch.index = i;
  patch.first = patch_.len();
  if (!paintAt(canvas, store, i, patch_)) return false;
  patch.count = patch_.len() - patch.first;
  cached.culled_in = 0;
  if (run_count_ > 0) {
    const UiTransform2d& t = store[i].transform;
    Run& run = runs_[i / UiScreen::kBoundsRun];
    run.turned = run.turned || !(t.rotation == 0.0 && t.scale.x == 1.0 && t.scale.y == 1.0);
  }
  return true;
}

namespace {

// 2^40: coordinates below it on a grid of 1/256 pixel add and subtract exactly, and so do halves
// of their differences (a length of fewer than 2^50 steps of 1/512).
constexpr double kGridLimit = 1099511627776.0;

// On the 1/256 grid and below kGridLimit in magnitude (NaN and the infinities are not).
bool onGrid(double v) noexcept {
  if (!(std::fabs(v) < kGridLimit)) return false;
  const double steps = v * 256.0;  // exact: a power of two
  return static_cast<double>(static_cast<std::int64_t>(steps)) == steps;
}

// How far an edge pair (near, far) moved, along one axis, when painting it again gives the old
// commands moved by that much: 0 when both edges kept their bits, else a whole, nonzero
// distance by which both moved, all four edges on the grid (so every sum and difference a paint
// makes of them and of lengths on the grid is exact, and moves by exactly the distance).
bool moveOf(double near0, double far0, double near1, double far1, double* d) noexcept {
  if (sameBits(near0, near1) && sameBits(far0, far1)) {
    *d = 0.0;
    return true;
  }
  if (!onGrid(near0) || !onGrid(far0) || !onGrid(near1) || !onGrid(far1)) return false;
  const double move = near1 - near0;  // exact, as is the test below
  *d = move;
  return move != 0.0 && far1 - far0 == move && static_cast<double>(static_cast<std::int64_t>(move)) == move;
}

// A coordinate a paint makes as one rounded sum base + t, whose base (exact) moved by the whole
// distance d (not 0): whether the sum made from the moved base is v + d, the old one moved, and
// that value. t is not known, only that |base + t - v| is at most half v's unit in the last place
// u. When v + d is exact, lies in v's binade or a higher one (unit u' >= u, at most 1/2, so d is
// an even number of units), of the same sign, and is not a power of two (the sum cannot have
// rounded from the binade below), the moved sum lies within u/2 of v + d in that binade: it
// rounds to v + d (a tie resolves to it as the old one resolved to v, d being an even number of
// units). Anything else (a sum that reaches a lower binade, zero, NaN) is refused.
bool movedSum(double v, double d, double* out) noexcept {
  constexpr double kLimit = 2251799813685248.0;  // 2^51: units of at most 1/2
  const double s = v + d;
  if (!(std::fabs(s) < kLimit) || !(std::fabs(v) < kLimit) || v == 0.0 || s == 0.0 ||
      std::signbit(v) != std::signbit(s)) {
    return false;
  }
  // s is v + d exactly (TwoSum: the rounding error of the sum is 0).
  const double dv = s - v;
  const double vv = s - dv;
  if ((v - vv) + (d - dv) != 0.0) return false;
  constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t bits_v = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t bits_s = std::bit_cast<std::uint64_t>(s);
  if (((bits_s >> 52) & 0x7FF) < ((bits_v >> 52) & 0x7FF) || (bits_s & kMantissa) == 0) return false;
  *out = s;
  return true;
}

// More than a pixel outside the clip on some side: paintAt and paintElement push nothing for an
// element drawn there, snapped or not. NaN edges never pass.
bool outside(const Rect& r, const Rect& c) noexcept {
  return r.right < c.left - 1.0 || r.left > c.right + 1.0 || r.bottom < c.top - 1.0 || r.top > c.bottom + 1.0;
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
  if (!was.valid || cached.count == 0 || scaled_ || override_count_ != 0 || !isUpright(e.transform)) return false;
  // What patchAt turns down, it paints the whole frame for.
  if (cached.had_actions || hasStateActions(cached.binding.interactable) || parentCulled(store, i)) return false;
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
  if (moves && (!onGrid(look.outline.width) || !onGrid(look.label.padding.left) || !onGrid(look.label.padding.top) ||
                !onGrid(look.label.padding.right) || !onGrid(look.label.padding.bottom) ||
                (look.frame.texture_id != 0 && !look.frame.fill_center))) {
    return false;
  }
  const Inheritance own = inheritAt(canvas, store, i);
  if (own.hidden || (own.clipped && outsideClip(e, own.clip))) return false;
  if (std::bit_cast<std::uint32_t>(alphaOf(look, nullptr, cached.binding, own)) !=
      std::bit_cast<std::uint32_t>(was.alpha)) {
    return false;
  }
  const Rect rect = snap_to_pixels ? snapped(to) : to;
  if (isEmpty(intersect(rect, own.clip))) return false;
  if (snap_to_pixels && moves) {
    // Snapping moves a half away from zero: a rectangle that crossed zero may snap differently.
    const Rect old = snapped(from);
    if (rect.left != old.left + d.x || rect.right != old.right + d.x || rect.top != old.top + d.y ||
        rect.bottom != old.bottom + d.y) {
      return false;
    }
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

// The clip the element at store index `owner` (painted by this patch) passes down to its
// children, in the canvas's units; false when it passes none.
bool UiPainter::childClip(std::span<const UiElement> store, std::size_t owner, Rect* out) const noexcept {
  static_cast<void>(store);
  // The entry holds what the element passes down: its clip already cut by its own rectangle when
  // it clips (in device pixels, which are the canvas's units whenever a patch passes anything over).
  const Inherited& p = inherited_[owner];
  if (!p.clipped) return false;
  *out = p.clip;
  return true;
}

// The listed elements (patches_[0, count), in store order) and every element under a moved
// subtree, painted in store order into patch_, each recorded in patches_ from the front (the
// listed ones are read from the back of the array, where they were moved). Parents come before
// their children in the store here (the screen reports moved subtrees only then), so one pass
// finds every element under a root. Elements off their clip before and after are passed over,
// one by one or, through the screen's run bounds, a run of the store at a time.
bool UiPainter::paintMoved(const UiScreen& screen, std::span<const ElementId> subtrees, std::size_t& count,
                           DrawQueue& queue) noexcept {
  constexpr std::size_t kRun = UiScreen::kBoundsRun;
  constexpr std::uint32_t kRootsClip = std::numeric_limits<std::uint32_t>::max();
  const UiCanvas& canvas = screen.canvas();
  const std::span<const UiElement> store = canvas.elements();
  const std::size_t listed_at = patch_capacity_ - count;
  std::copy_backward(patches_, patches_ + count, patches_ + patch_capacity_);
  const std::uint64_t mark = ++moved_mark_;
  std::array<std::size_t, screen_detail::ChangeLog::kSubtrees> roots{};
  std::size_t root_count = 0;
  for (const ElementId id : subtrees) {
    const UiElement* e = canvas.findElement(id);
    if (e == nullptr) continue;
    const auto i = static_cast<std::size_t>(e - store.data());
    if (i >= cached_capacity_ || cached_[i].id != id || root_count == roots.size()) return false;
    cached_[i].moved_in = mark;
    roots[root_count++] = i;
  }
  std::sort(roots.begin(), roots.begin() + std::ptrdiff_t(root_count));
  root_count =
      static_cast<std::size_t>(std::unique(roots.begin(), roots.begin() + std::ptrdiff_t(root_count)) - roots.begin());
  std::size_t first = count > 0 ? patches_[listed_at].index : store.size();
  if (root_count > 0) first = std::min(first, roots[0]);
  // Elements under a moved root that painted nothing last frame and lie off their clip now are
  // passed over (see outside): device scaling and overrides, which move what is drawn, paint them.
  const bool may_pass = !scaled_ && override_count_ == 0;
  // The clip tested against: the one passed down by clip_owner, the nearest ancestor painted by
  // this patch (its clip holds the clips of everything passed over below it).
  std::size_t clip_owner = store.size();
  bool has_clip = false;
  Rect clip{};
  // Runs are tested against the box around the clips the roots painted so far pass down, which
  // holds the clip of every element under them (kRootsClip stands for it).
  const std::span<const screen_detail::HitNode> run_bounds = screen.runBounds();
  const bool may_pass_runs = may_pass && run_count_ > 0 && run_bounds.size() == run_count_;
  bool roots_clipped = true;
  Rect roots_clip{};
  std::size_t roots_done = 0;
  std::size_t made = 0;
  std::size_t next_listed = listed_at;
  for (std::size_t i = first; i < store.size(); ++i) {
    if (may_pass_runs && i % kRun == 0) {
      Run& run = runs_[i / kRun];
      const std::size_t end = std::min(i + kRun, store.size());
      const bool none_listed = next_listed == patch_capacity_ || patches_[next_listed].index >= end;
      const bool no_root = roots_done == root_count || roots[roots_done] >= end;
      if (roots_done > 0 && roots_clipped && none_listed && no_root && run.painted == 0 && !run.turned &&
          outside(run_bounds[i / kRun].box, roots_clip)) {
        run.passed_in = mark;
        run.stale_in = frame_mark_;
        i = end - 1;
        continue;
      }
      if (run.stale_in == frame_mark_) {
        // Passed over by an earlier patch: what its elements pass down stays out of date until
        // this one paints them.
        for (std::size_t j = i; j < end; ++j) cached_[j].culled_in = frame_mark_;
        run.stale_in = 0;
      }
    }
    const bool listed = next_listed < patch_capacity_ && patches_[next_listed].index == i;
    if (listed) ++next_listed;
    Cached& cached = cached_[i];
    const UiElement& e = store[i];
    if (cached.id != e.id) return false;
    bool moved = cached.moved_in == mark;  // a root
    if (moved) ++roots_done;
    if (!moved && e.parent_id != 0) {
      std::size_t p = cached.parent_index;
      if (p >= i || store[p].id != e.parent_id) {
        const UiElement* parent = canvas.findElement(e.parent_id);
        p = parent == nullptr ? i : static_cast<std::size_t>(parent - store.data());
      }
      // A parent in a run passed over may or may not lie under a root: its child is taken to.
      const bool parent_passed = p < i && run_count_ > 0 && runs_[p / kRun].passed_in == mark;
      if (p < i && (parent_passed || cached_[p].moved_in == mark)) {
        moved = true;
        cached.moved_in = mark;
        if (!listed && may_pass && cached.count == 0) {
          const std::uint32_t owner =
              parent_passed ? kRootsClip
                            : (cached_[p].culled_in == frame_mark_ ? cached_[p].clip_from : std::uint32_t(p));
          bool test = false;
          if (owner == kRootsClip) {
            test = roots_clipped;
            clip_owner = store.size();
            clip = roots_clip;
          } else {
            if (owner != clip_owner) {
              clip_owner = owner;
              has_clip = childClip(store, owner, &clip);
            }
            test = has_clip;
          }
          const UiTransform2d& t = e.transform;
          // A turned element draws its four corners: their bounds are tested.
          const bool upright = t.rotation == 0.0 && t.scale.x == 1.0 && t.scale.y == 1.0;
          if (test && (upright ? outside(e.computed_rect, clip)
                               : outside(bounds(t.computeTransformedPoints(store[p].computed_rect)), clip))) {
            cached.culled_in = frame_mark_;
            cached.clip_from = owner;
            continue;
          }
        }
      }
    }
    if (!moved && !listed) continue;
    if (!shiftAt(canvas, store, i, queue)) {
      if (!patchAt(canvas, store, i, made)) return false;
      ++made;
    }
    if (cached.moved_in == mark && roots_done > 0 && roots[roots_done - 1] == i) {
      Rect c{};
      // A NaN edge would drop out of the box below: such a clip passes nothing over.
      if (!childClip(store, i, &c) || c.left != c.left || c.top != c.top || c.right != c.right ||
          c.bottom != c.bottom) {
        roots_clipped = false;
      } else {
        roots_clip = roots_done == 1
                         ? c
                         : Rect{std::fmin(roots_clip.left, c.left), std::fmin(roots_clip.top, c.top),
                                std::fmax(roots_clip.right, c.right), std::fmax(roots_clip.bottom, c.bottom)};
      }
    }
  }
  count = made;
  return true;
}

// Paints the listed elements and the moved subtrees again, in store order, and writes their
// commands over their old ones, or splices them in when their number changed. False when that
// cannot stand for a whole paint (the queue may then hold part of the work: the caller paints
// everything).
bool UiPainter::patchFrame(const UiScreen& screen, DrawQueue& queue, std::span<const ElementId> elements,
                           std::span<const ElementId> subtrees) noexcept {
  if (!painted_in_order_) return false;
  const UiCanvas& canvas = screen.canvas();
  const std::span<const UiElement> store = canvas.elements();
  const std::size_t room = elements.size() + dirty_count_ + (subtrees.empty() ? 0 : store.size());
  if (!growArray(patches_, patch_capacity_, room)) return false;
  std::size_t count = 0;
  const auto add = [&](ElementId id) {
    const UiElement* e = canvas.findElement(id);
    if (e == nullptr) return true;  // never painted
    const auto i = static_cast<std::size_t>(e - store.data());
    if (i >= cached_capacity_ || cached_[i].id != id) return false;
    patches_[count++].index = i;
    return true;
  };
  for (const ElementId id : elements) {
    if (!add(id)) return false;
  }
  const std::size_t listed = count;
  for (std::size_t k = 0; k < dirty_count_; ++k) {
    if (!add(dirty_[k])) return false;
  }
  // A new style or text: painted again, never moved.
  for (std::size_t k = listed; k < count; ++k) painted_[patches_[k].index].valid = false;
  std::sort(patches_, patches_ + count, [](const Patch& a, const Patch& b) { return a.index < b.index; });
  count = static_cast<std::size_t>(
      std::unique(patches_, patches_ + count, [](const Patch& a, const Patch& b) { return a.index == b.index; }) -
      patches_);

  patch_.clear();
  if (!subtrees.empty()) {
    if (!paintMoved(screen, subtrees, count, queue)) return false;
  } else {
    std::size_t made = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = patches_[k].index;  // read before patchAt writes patches_[made], made <= k
      if (shiftAt(canvas, store, i, queue)) continue;
      if (!patchAt(canvas, store, i, made)) return false;
      ++made;
    }
    count = made;
  }
  bool same_counts = true;
  for (std::size_t k = 0; k < count; ++k) {
    same_counts = same_counts && patches_[k].count == cached_[patches_[k].index].count;
  }
  last_frame_painted_ = count;
  const std::span<const DrawCommand> made = patch_.commands();
  if (same_counts) {
    const std::span<DrawCommand> target = queue.mutableCommands();
    for (std::size_t k = 0; k < count; ++k) {
      const Patch& patch = patches_[k];
      std::copy_n(made.begin() + std::ptrdiff_t(patch.first), patch.count,
                  target.begin() + std::ptrdiff_t(positionOf(patch.index)));
    }
    sortIfOutOfOrder(queue);
    return true;
  }
  // Some elements push more or fewer commands than before: the frame is put together again from
  // the old commands between them and the new ones.
  splice_.clear();
  const std::span<const DrawCommand> old = queue.commands();
  std::size_t from = 0;
  const auto copy = [&](std::span<const DrawCommand> commands) {
    for (const DrawCommand& c : commands) {
      if (!splice_.push(c)) return false;
    }
    return true;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const Patch& patch = patches_[k];
    const Cached& cached = cached_[patch.index];
    const std::size_t at = positionOf(patch.index);
    if (!copy(old.subspan(from, at - from)) || !copy(made.subspan(patch.first, patch.count))) return false;
    from = at + cached.count;
  }
  if (!copy(old.subspan(from))) return false;
  queue.clear();
  for (const DrawCommand& c : splice_.commands()) {
    if (!queue.push(c)) return false;
  }
  notePositions(store.size(), count);
  sortIfOutOfOrder(queue);
  return true;
}

// The queue position of the commands of the element at store index i: its own, plus its run's
// shift (see Run::shift).
std::size_t UiPainter::positionOf(std::size_t i) const noexcept {
  const std::int64_t shift = run_count_ > 0 ? runs_[i / UiScreen::kBoundsRun].shift : 0;
  return static_cast<std::size_t>(std::int64_t{cached_[i].first} + shift);
}

// After a splice: the new counts of the patched elements (patches_[0, count)), and the positions
// that moved. Elements before the first patched one keep theirs; those of the runs from its run
// to the last patched one's are counted again; the runs after move by the difference, through
// their shift, without visiting their elements.
void UiPainter::notePositions(std::size_t store_size, std::size_t count) noexcept {
  constexpr std::size_t kRun = UiScreen::kBoundsRun;
  if (count == 0) return;
  const bool by_runs = run_count_ > 0;
  const std::size_t begin = by_runs ? patches_[0].index / kRun * kRun : 0;
  const std::size_t end = by_runs ? std::min((patches_[count - 1].index / kRun + 1) * kRun, store_size) : store_size;
  std::size_t position = begin == 0 ? 0 : positionOf(begin);
  const std::size_t old_end = end == store_size ? 0 : positionOf(end);
  std::size_t k = 0;
  for (std::size_t r = begin / kRun; by_runs && r * kRun < end; ++r) {
    runs_[r].painted = 0;
    runs_[r].shift = 0;
  }
  for (std::size_t i = begin; i < end; ++i) {
    if (k < count && patches_[k].index == i) cached_[i].count = static_cast<std::uint32_t>(patches_[k++].count);
    cached_[i].first = static_cast<std::uint32_t>(position);
    position += cached_[i].count;
    if (by_runs) runs_[i / kRun].painted += cached_[i].count > 0 ? 1u : 0u;
  }
  if (end == store_size || position == old_end) return;
  const std::int64_t moved = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(old_end);
  for (std::size_t r = end / kRun; r < run_count_; ++r) runs_[r].shift += moved;
}

// A patched element may now draw where it drew nothing, or at a new draw_order: the queue, in
// the order a full paint pushes, is then sorted as the full paint sorts it, and its positions no
// longer hold for the next patch.
void UiPainter::sortIfOutOfOrder(DrawQueue& queue) noexcept {
  std::int32_t last_order = std::numeric_limits<std::int32_t>::min();
  for (const DrawCommand& c : queue.commands()) {
    if (c.draw_order < last_order) {
      painted_in_order_ = false;
      queue.sort();
      return;
    }
    last_order = c.draw_order;
  }
}

}  // namespace tarn_ui
