// tarn_ui_incremental: layout that recomputes only the elements that changed, beside the canvas's
// full pass (UiCanvas::updateLayout, which stays as it is and remains the reference).
//
// A LayoutTracker follows one canvas. It keeps, in storage from the caller's allocator, each
// element's parent index and child list (built from parent links as elements appear), the marks
// of the frame and a work stack. Each frame the host:
//   1. edits elements, and marks every element whose transform or parent_id it wrote
//      (markChanged), or calls markAll when most of the interface changed;
//   2. calls update(canvas) instead of canvas.updateLayout().
// Elements created since the last update are found and laid out without a mark, and a changed
// canvas viewport recomputes everything. With nothing marked an update compares the canvas's size
// and viewport with the last ones and returns; with k marks it recomputes those k elements and
// their descendants, and once that work passes 1/16 of the store it finishes with the full pass
// instead, so an update never costs much more than updateLayout.
// The tracker allocates when the canvas has grown past what it has seen and when a frame marks
// more elements than any before; a refused allocation falls back to the full pass (see update).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// What the last LayoutTracker::update did, for tests, benchmarks and frame statistics.
struct LayoutUpdateStats {
  // Elements whose computed_rect was written (the whole store for a full pass).
  std::size_t recomputed = 0;
  // True when the update ran the full pass: markAll, a changed viewport, a fallback after a
  // refused allocation, or marks whose subtrees grew past the share where the pass is cheaper.
  bool full_pass = false;
  // A full pass that could only have moved the marked subtrees: the marks were few and every
  // parent stands before its children in the store, so the pass gave every other element the
  // rectangle it had. lastMovedSubtrees lists the marked elements then.
  bool subtrees_only = false;
};

class LayoutTracker {
 public:
  // Allocates nothing and cannot fail; the first update builds the index. The allocator's memory
  // resource must outlive the tracker (and every tracker it is moved into).
  static LayoutTracker init(Allocator allocator) noexcept;

  LayoutTracker() noexcept = default;
  LayoutTracker(const LayoutTracker&) = delete;
  LayoutTracker& operator=(const LayoutTracker&) = delete;
  LayoutTracker(LayoutTracker&& other) noexcept;
  LayoutTracker& operator=(LayoutTracker&& other) noexcept;
  ~LayoutTracker() { deinit(); }

  // Releases all storage and leaves an empty tracker; the next update does a full pass.
  void deinit() noexcept;

  // The element's transform or parent_id changed: the next update recomputes its rectangle and
  // those of all its descendants. Marking an unknown identifier or the same one twice is harmless;
  // more marks in one frame than the store had elements turn into markAll. May grow the marks
  // list; when that is refused the next update does a full pass and reports out_of_memory, so a
  // mark is never lost. Marks made before the first update are not needed and not kept.
  void markChanged(ElementId id) noexcept;
  // Everything changed: the next update does the full pass and re-reads every parent_id.
  void markAll() noexcept { full_pending_ = true; }

  // Brings every computed_rect up to date with the marks, the elements created since the last
  // update and the canvas's viewport (a viewport that differs bit for bit from the last one laid
  // out recomputes everything). Always leaves the rectangles laid out; the marks are consumed.
  //
  // Results: for trees where every parent stands before its children in the store (elements made
  // parent first, as createChild makes them), the rectangles are bit-identical to updateLayout's.
  // A child stored before its parent is laid out against the parent's rectangle as this update
  // leaves it, where the full pass would still use the parent's rectangle from the frame before;
  // the two agree again one frame later. A parent cycle (or an element that is its own parent)
  // under a mark makes the update the full pass, which is also what markAll gives for any order.
  //
  // Missed marks: a transform or parent_id written without a mark keeps its old rectangle (and
  // so do its descendants) until the next markAll or full pass; findUnmarkedChange finds them.
  //
  // Errors: out_of_memory when the index could not grow to the canvas's size (or the store holds
  // 2^32 - 1 elements or more, past what the index can number) or a mark could not be stored.
  // The rectangles are still right: the update ran the canvas's full pass and dropped the index.
  // The next update rebuilds it (a full pass); while allocations keep failing, every update is
  // the full pass and reports out_of_memory.
  //
  // One tracker follows one canvas: a canvas that shrank (deinit, a move from another one) is
  // noticed and re-indexed; handing the tracker a different canvas of the same size is not.
  Result<void> update(UiCanvas& canvas) noexcept;

  // A debug check for missed marks: lays the canvas out into scratch storage as updateLayout would
  // and returns the identifier of the first element, in store order, whose computed_rect differs
  // bit for bit from it; 0 when none does. Changes nothing. Allocates one Rect per element from
  // the tracker's allocator for the call (out_of_memory when refused). Meaningful when parents
  // precede their children (see update); costs one lookup per element with a parent.
  [[nodiscard]] Result<ElementId> findUnmarkedChange(const UiCanvas& canvas) const noexcept;

  [[nodiscard]] LayoutUpdateStats lastUpdate() const noexcept { return last_; }
  // The store indices of the elements the last update recomputed, in the order it laid them out
  // (an element reached twice, from a mark and from its parent, appears twice); empty after a
  // full pass and after an update with nothing to do. Valid until the next update.
  [[nodiscard]] std::span<const std::uint32_t> lastRecomputedIndices() const noexcept {
    return {walked_, last_.full_pass ? 0 : walked_count_};
  }
  // The store indices of the marked elements, in store order, when the last update was a full pass
  // with subtrees_only set: the rectangles of their subtrees are the only ones it may have changed
  // (a marked element may lie under another). Empty otherwise. Valid until the next update.
  [[nodiscard]] std::span<const std::uint32_t> lastMovedSubtrees() const noexcept {
    return {moved_, last_.subtrees_only ? moved_count_ : 0};
  }
  // At most this many marked subtrees are reported by lastMovedSubtrees; more make the full pass
  // report everything.
  static constexpr std::size_t kMaxMovedSubtrees = 16;
  // Elements the index covers, and how many it can cover before it grows.
  [[nodiscard]] std::size_t indexed() const noexcept { return known_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return node_capacity_; }
  [[nodiscard]] Allocator allocator() const noexcept { return Allocator{resource_}; }

 private:
  // Per store index: the links of the child lists. The parent's store index, as the canvas
  // resolves parent_id, lives apart in parents_, the one array the full pass reads.
  struct Node {
    ElementId parent_id = 0;  // the parent_id the links were made from
    std::uint32_t first_child = 0;
    std::uint32_t next_sibling = 0;
    std::uint32_t prev_sibling = 0;
    std::uint32_t stamp = 0;  // the epoch of the update that last laid this element out
    // The element and its linked descendants: what a walk from it lays out. Kept within
    // kSizeDepth ancestors of each link, so it may fall short in deeper trees (and in parent
    // cycles); it only chooses between the walk and the full pass.
    std::uint32_t subtree = 1;
    bool orphan = false;  // in orphans_: parent_id names no element yet
  };

  void addToAncestors(std::uint32_t index, std::int64_t delta) noexcept;

  bool reserveNodes(std::size_t count) noexcept;
  bool pushMark(std::uint64_t value) noexcept;
  bool pushOrphan(std::uint32_t index) noexcept;
  bool link(const UiCanvas& canvas, std::uint32_t index) noexcept;
  void unlink(std::uint32_t index) noexcept;
  bool indexNewElements(const UiCanvas& canvas, std::size_t first_new) noexcept;
  bool adoptOrphans(const UiCanvas& canvas) noexcept;
  bool resolveMarks(const UiCanvas& canvas) noexcept;
  bool fullPass(UiCanvas& canvas) noexcept;
  bool layoutMarked(UiCanvas& canvas, std::size_t first_new) noexcept;
  void nextEpoch() noexcept;
  void noteMovedSubtrees(bool nothing_new) noexcept;
  void forgetIndex() noexcept;
  Result<void> fallBack(UiCanvas& canvas) noexcept;

  static constexpr std::size_t kBytesPerNode = sizeof(Node) + 3 * sizeof(std::uint32_t);

  Node* nodes_ = nullptr;
  std::uint32_t* parents_ = nullptr;
  std::uint32_t* stack_ = nullptr;
  std::uint32_t* walked_ = nullptr;  // these four share the nodes' block
  std::size_t walked_count_ = 0;
  std::size_t node_capacity_ = 0;
  std::size_t known_ = 0;           // store indices [0, known_) are indexed
  std::uint64_t* marks_ = nullptr;  // identifiers, turned into store indices during update
  std::size_t mark_count_ = 0;
  std::size_t mark_capacity_ = 0;
  std::uint32_t* orphans_ = nullptr;
  std::size_t orphan_count_ = 0;
  std::size_t orphan_capacity_ = 0;
  std::uint32_t epoch_ = 0;
  // Linked elements stored before their parent: while there are none, no parent cycle exists and
  // the canvas's pass lays every element out against its parent's new rectangle.
  std::size_t backward_links_ = 0;
  std::uint32_t moved_[kMaxMovedSubtrees]{};
  std::size_t moved_count_ = 0;
  Rect viewport_{};
  bool full_pending_ = true;  // the first update lays everything out
  bool marks_lost_ = false;   // a mark could not be stored
  LayoutUpdateStats last_{};
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
};

}  // namespace tarn_ui
