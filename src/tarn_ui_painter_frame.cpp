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
  // Recorded from here on (a kept frame is one paintFrame painted: a paint of the host's clears
  // the flag and the frame both).
  record_painted_ = true;
  ++frame_mark_;  // every element's inherited_ entry is made anew
  queue.clear();
  const Result<void> painted = paintAll(screen, queue);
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

// More than a pixel outside the clip on some side: paintAt and paintElement push nothing for an
// element drawn there, snapped or not. NaN edges never pass.
bool outside(const Rect& r, const Rect& c) noexcept {
  return r.right < c.left - 1.0 || r.left > c.right + 1.0 || r.bottom < c.top - 1.0 || r.top > c.bottom + 1.0;
}

}  // namespace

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
// listed ones are those marked listed_mark_, the first at store index first_listed). Parents come before
// their children in the store here (the screen reports moved subtrees only then), so one pass
// finds every element under a root. Elements off their clip before and after are passed over,
// one by one or, through the screen's run bounds, a run of the store at a time.
bool UiPainter::paintMoved(const UiScreen& screen, std::span<const ElementId> subtrees, std::size_t first_listed,
                           std::size_t& count, DrawQueue& queue) noexcept {
  constexpr std::size_t kRun = UiScreen::kBoundsRun;
  constexpr std::uint32_t kRootsClip = std::numeric_limits<std::uint32_t>::max();
  const UiCanvas& canvas = screen.canvas();
  const std::span<const UiElement> store = canvas.elements();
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
  std::size_t first = first_listed;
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
  for (std::size_t i = first; i < store.size(); ++i) {
    if (may_pass_runs && i % kRun == 0) {
      Run& run = runs_[i / kRun];
      const std::size_t end = std::min(i + kRun, store.size());
      const bool none_listed = run.listed_in != listed_mark_;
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
    Cached& cached = cached_[i];
    const bool listed = cached.listed_in == listed_mark_;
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
  // The listed elements are marked (paintMoved walks the store in order and finds them by their
  // marks) or, without moved subtrees, gathered and sorted into store order.
  std::size_t count = 0;
  std::size_t first_listed = store.size();
  std::size_t last_listed = 0;
  const std::uint64_t listed = ++listed_mark_;
  const bool gather = subtrees.empty();
  std::size_t guess = 0;
  const auto add = [&](ElementId id, bool dirty) {
    // The screen lists a moved subtree's elements mostly one after another in the store: the one
    // after the last found is tried before the canvas's lookup.
    std::size_t i = guess;
    if (i >= store.size() || store[i].id != id) {
      const UiElement* e = canvas.findElement(id);
      if (e == nullptr) return true;  // never painted
      i = static_cast<std::size_t>(e - store.data());
    }
    guess = i + 1;
    if (i >= cached_capacity_ || cached_[i].id != id) return false;
    if (dirty) painted_[i].valid = false;  // a new style or text: painted again, never moved
    cached_[i].listed_in = listed;
    first_listed = std::min(first_listed, i);
    last_listed = std::max(last_listed, i);
    if (gather) {
      patches_[count++].index = i;
    } else if (run_count_ > 0) {
      runs_[i / UiScreen::kBoundsRun].listed_in = listed;
    }
    return true;
  };
  for (const ElementId id : elements) {
    if (!add(id, false)) return false;
  }
  for (std::size_t k = 0; k < dirty_count_; ++k) {
    if (!add(dirty_[k], true)) return false;
  }
  const auto before = [](const Patch& a, const Patch& b) { return a.index < b.index; };
  if (gather && count > 1 && !std::is_sorted(patches_, patches_ + count, before)) {
    if (last_listed - first_listed < 4 * count) {
      // Listed close together (a list's rows): read back in store order from their marks.
      count = 0;
      for (std::size_t i = first_listed; i <= last_listed; ++i) {
        if (cached_[i].listed_in == listed) patches_[count++].index = i;
      }
    } else {
      std::sort(patches_, patches_ + count, before);
      count = static_cast<std::size_t>(
          std::unique(patches_, patches_ + count, [](const Patch& a, const Patch& b) { return a.index == b.index; }) -
          patches_);
    }
  } else if (gather) {
    count = static_cast<std::size_t>(
        std::unique(patches_, patches_ + count, [](const Patch& a, const Patch& b) { return a.index == b.index; }) -
        patches_);
  }

  patch_.clear();
  grid_looks_.fill(GridLook{});
  if (!subtrees.empty()) {
    if (!paintMoved(screen, subtrees, first_listed, count, queue)) return false;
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
    // Commands at the draw orders of those they replace keep the queue in order.
    const std::span<DrawCommand> target = queue.mutableCommands();
    bool orders_kept = true;
    for (std::size_t k = 0; k < count; ++k) {
      const Patch& patch = patches_[k];
      DrawCommand* const to = target.data() + positionOf(patch.index);
      const DrawCommand* const from = made.data() + patch.first;
      for (std::size_t j = 0; j < patch.count; ++j) orders_kept = orders_kept && from[j].draw_order == to[j].draw_order;
      std::copy_n(from, patch.count, to);
    }
    if (!orders_kept) sortIfOutOfOrder(queue);
    return true;
  }
  // Some elements push more or fewer commands than before. The old commands between them (gap k
  // runs up to the k-th patched element's) move, where they lie, by as many places as the patched
  // elements before them grew: those that move left first, from the front (each lands past
  // where the ones before it lie, moved or not), then those that move right, from the back;
  // then the new commands go where they now start.
  const std::size_t old_len = queue.len();
  std::int64_t growth = 0;
  for (std::size_t k = 0; k < count; ++k) {
    growth += std::int64_t(patches_[k].count) - std::int64_t(cached_[patches_[k].index].count);
  }
  const auto total = static_cast<std::size_t>(std::int64_t(old_len) + growth);
  while (queue.len() < total) {
    if (!queue.push(DrawCommand{})) return false;  // room, written over below
  }
  DrawCommand* const q = queue.mutableCommands().data();
  const auto gapStart = [&](std::size_t k) {
    return k == 0 ? std::size_t{0} : positionOf(patches_[k - 1].index) + cached_[patches_[k - 1].index].count;
  };
  const auto gapEnd = [&](std::size_t k) { return k == count ? old_len : positionOf(patches_[k].index); };
  const auto grown = [&](std::size_t k) {
    return std::int64_t(patches_[k].count) - std::int64_t(cached_[patches_[k].index].count);
  };
  std::int64_t shift = 0;
  for (std::size_t k = 1; k <= count; ++k) {
    shift += grown(k - 1);
    if (shift < 0) {
      std::copy(q + gapStart(k), q + gapEnd(k), q + std::int64_t(gapStart(k)) + shift);
    }
  }
  shift = growth;
  for (std::size_t k = count; k >= 1; --k) {
    if (shift > 0) std::copy_backward(q + gapStart(k), q + gapEnd(k), q + std::int64_t(gapEnd(k)) + shift);
    shift -= grown(k - 1);
  }
  for (std::size_t k = 0; k < count; ++k) {
    // Gap k moved by `shift`, the growth of the patched elements before it.
    const Patch& patch = patches_[k];
    std::copy_n(made.begin() + std::ptrdiff_t(patch.first), patch.count, q + std::int64_t(gapEnd(k)) + shift);
    shift += grown(k);
  }
  if (total < old_len) {
    // The queue has no call that shortens it: it is emptied and its first `total` commands pushed
    // again where they stand (within its capacity: nothing grows or fails).
    queue.clear();
    for (std::size_t i = 0; i < total; ++i) static_cast<void>(queue.push(q[i]));
  }
  notePositions(store.size(), count);
  sortIfOutOfOrder(queue);
  return true;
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
