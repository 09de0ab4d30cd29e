// tarn_ui_layout_stack: automatic layout (stacks, wrapping rows, grids, fit to content) that
// writes the anchors and offsets of its containers' children before the anchored pass runs.
//
// A container is an element with a StackLayout. Its visible children get top-left anchors and
// offsets equal to their placed rectangle relative to the container's (the layout is those eight
// fields' one writer; pivot, rotation and scale stay the host's and still apply). In a single line
// aligned at the centre or the end, the cross axis is anchored at the container's centre or end
// instead (while the container holds its padding), so the children follow a change of its cross
// extent in the anchored pass without being written. A hidden child
// (visible == false) takes no space and keeps its transform, like display: none. Elements outside
// containers keep their anchors. Units are the canvas's (reference units under device scaling).
// An apply links children to containers in one pass over the store (or, with no setting changed
// and the store as large as before, checks the last linkage against each element's identifier,
// parent and visibility and keeps it), measures containers bottom-up (with the linkage kept, only
// those above a label whose measured size changed, none while the measurer's revision stands),
// then places them top-down: a container outside containers against its anchored rectangle,
// computed now from its parent chain's transforms (an ancestor moved this frame is followed at
// once), a nested one against the rectangle its parent gave it. A container whose children's sizes
// and whose extents are those of its last placement keeps it without visiting its children (a
// line justified at the start without weights does not depend on its main extent; one aligned at
// the start, centre or end not on its cross extent): the children must then still hold what the
// last apply wrote, so a host that writes one calls markDirty. Linear in the elements (but for
// the freeze loop, see StackItem). Settings live in a table keyed by ElementId, scratch arrays are
// sized to the store, both from the allocator given to init; an apply allocates only when the store
// outgrew the scratch. Frame order: host edits, apply (UiScreen::layout calls it), anchored pass.
// Sizes are measured before anything is placed: a wrapping row nested in another container wraps
// at its fixed or maximum width (one line without either), not at the width a stretch gives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_incremental.hpp"
#include "tarn_ui_layout_stack_settings.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

// Overflow: a child lies inside its container's rectangle (less padding) unless the children's
// sizes force it out: the sum of the items' clamped main sizes plus gaps passes the inner main
// size (no shrinking), an item's clamped cross size passes the line, lines pass the inner cross
// size, or padding passes the container's size (the inner size is then 0). A container whose
// rectangle is inverted, NaN or infinite lays out as if 0 wide or high.
class StackLayouts {
 public:
  // Allocates nothing and cannot fail. The allocator's resource must outlive the record.
  static StackLayouts init(Allocator allocator) noexcept;

  StackLayouts() noexcept = default;
  StackLayouts(const StackLayouts&) = delete;
  StackLayouts& operator=(const StackLayouts&) = delete;
  StackLayouts(StackLayouts&& other) noexcept;
  StackLayouts& operator=(StackLayouts&& other) noexcept;
  ~StackLayouts() { deinit(); }
  void deinit() noexcept;

  // Makes the element a container, or changes its settings. Errors: invalid_element (0),
  // out_of_memory (nothing changed).
  Result<void> setStack(ElementId element, const StackLayout& layout) noexcept;
  // Sets how the element sizes as a child of a container (it may be set before it has one).
  Result<void> setItem(ElementId element, const StackItem& item) noexcept;
  // The element is no container any more: its children keep the transforms last written.
  void clearStack(ElementId element) noexcept;
  void clearItem(ElementId element) noexcept;
  // Null when not set. Read-only: setStack and setItem change them.
  [[nodiscard]] const StackLayout* stack(ElementId element) const noexcept;
  [[nodiscard]] const StackItem* item(ElementId element) const noexcept;
  [[nodiscard]] std::size_t containerCount() const noexcept { return stacks_; }

  // Something the layout reads changed: a child's size, text or visibility, a transform above a
  // container, the tree. Settings calls mark it themselves. Also after writing a child's anchors or
  // offsets by hand: the next apply places every child again.
  void markDirty() noexcept { dirty_ = dirty_measures_ = dirty_placements_ = true; }
  // Whether an apply could write anything new: marked dirty, or the canvas's size or viewport
  // changed since the last successful apply (new elements, a resized screen).
  [[nodiscard]] bool needsApply(const UiCanvas& canvas) const noexcept;

  // Lays every container out (see the top of this file) and writes the transforms. An element
  // whose anchors or offsets changed bit for bit is marked in `tracker` (when given); unchanged
  // ones are not touched. Errors: out_of_memory when the scratch arrays could not grow to the
  // store's size (nothing written; the last transforms stand).
  Result<void> apply(UiCanvas& canvas, ContentMeasurer measurer, LayoutTracker* tracker = nullptr) noexcept;

  // Elements whose transform the last apply changed.
  [[nodiscard]] std::size_t lastWritten() const noexcept { return last_written_; }

  // The table entry of each element with settings (tarn_ui_layout_stack_settings.hpp).
  using Entry = StackEntry;

 private:
  bool reserveScratch(std::size_t count) noexcept;

  StackSettingsTable table_{};
  std::size_t stacks_ = 0;
  void* scratch_ = nullptr;  // one block: the per-element arrays of StackScratch
  std::size_t scratch_capacity_ = 0;
  std::size_t last_written_ = 0;
  std::size_t seen_size_ = 0;
  Rect seen_viewport_{};
  bool dirty_ = true;
  // The scratch holds the last apply's linkage (children lists, copies of the settings), valid
  // while no setting changed and the store has the same size; an apply still checks every
  // element's identifier, parent and visibility against it before using it.
  bool planned_ = false;
  std::uint32_t listed_ = 0;  // containers in the plan
  // The contents measured by the last apply stand while the plan does, the measurer is the same,
  // it has a revision and that revision has not moved, and nothing was marked dirty.
  bool dirty_measures_ = true;
  // The children's transforms hold what the last apply wrote: nothing was marked dirty since, and
  // the canvas is the same.
  bool dirty_placements_ = true;
  const UiCanvas* seen_canvas_ = nullptr;
  ContentMeasurer seen_measurer_{};
  std::uint64_t seen_revision_ = 0;
  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
};

}  // namespace tarn_ui
