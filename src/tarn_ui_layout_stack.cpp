/*
 * Keeps the per-element stack and item settings and one scratch block, and decides on each apply
 * how much of the previous pass can be reused. Settings calls only mark the record dirty and drop
 * the plan. apply grows the scratch and compares the store size, the measurer and its revision,
 * and the canvas against what it saw last. It hands those verdicts to a StackPass and then records
 * what it saw. The resource given to init serves both the table and the scratch block.
 */
#include "tarn_ui_layout_stack.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tarn_ui_layout_stack_pass.hpp"

namespace tarn_ui {

StackLayouts StackLayouts::init(Allocator allocator) noexcept {
  StackLayouts layouts;
  layouts.resource_ = allocator.resource();
  layouts.table_ = StackSettingsTable{layouts.resource_};
  return layouts;
}

// Members start at their defaults, with no scratch block, so the deinit inside the move assignment
// releases nothing.
StackLayouts::StackLayouts(StackLayouts&& other) noexcept { *this = std::move(other); }

StackLayouts& StackLayouts::operator=(StackLayouts&& other) noexcept {
  // Without this guard, deinit would free the block and table that this record is about to take.
  if (this == &other) return *this;
  // Frees with this record's own resource_, which is only replaced at the end.
  deinit();
  table_ = std::move(other.table_);
  stacks_ = std::exchange(other.stacks_, 0);
  scratch_ = std::exchange(other.scratch_, nullptr);
  scratch_capacity_ = std::exchange(other.scratch_capacity_, 0);
  last_written_ = std::exchange(other.last_written_, 0);
  seen_size_ = std::exchange(other.seen_size_, 0);
  // The source is left dirty and unplanned, so its next apply relinks. Its seen viewport, measurer
  // and revision are not reset, because the checks that read them are bypassed while dirty_ is set
  // or planned_ is false.
  seen_viewport_ = other.seen_viewport_;
  dirty_ = std::exchange(other.dirty_, true);
  planned_ = std::exchange(other.planned_, false);
  listed_ = std::exchange(other.listed_, 0);
  dirty_measures_ = std::exchange(other.dirty_measures_, true);
  dirty_placements_ = std::exchange(other.dirty_placements_, true);
  seen_canvas_ = std::exchange(other.seen_canvas_, nullptr);
  seen_measurer_ = other.seen_measurer_;
  seen_revision_ = other.seen_revision_;
  resource_ = other.resource_;
  return *this;
}

void StackLayouts::deinit() noexcept {
  table_.deinit();
  // Frees with the same byte count and alignment that reserveScratch allocated with.
  if (scratch_ != nullptr) resource_->deallocate(scratch_, StackScratch::bytesFor(scratch_capacity_), alignof(Rect));
  stacks_ = 0;
  scratch_ = nullptr;
  scratch_capacity_ = 0;
  last_written_ = 0;
  seen_size_ = 0;
  dirty_ = true;
  planned_ = false;
  listed_ = 0;
  dirty_measures_ = true;
  dirty_placements_ = true;
  seen_canvas_ = nullptr;
}

Result<void> StackLayouts::setStack(ElementId element, const StackLayout& layout) noexcept {
  if (element == 0) return Error::invalid_element;
  StackEntry* entry = table_.findOrInsert(element);
  if (entry == nullptr) return Error::out_of_memory;
  // stacks_ counts entries with has_stack, so setting an existing container again does not count
  // it twice.
  if (!entry->has_stack) ++stacks_;
  entry->has_stack = true;
  entry->stack = layout;
  // Any settings change drops the plan, so the next apply relinks, remeasures and places every
  // container again.
  dirty_ = true;
  planned_ = false;
  return {};
}

Result<void> StackLayouts::setItem(ElementId element, const StackItem& item) noexcept {
  if (element == 0) return Error::invalid_element;
  StackEntry* entry = table_.findOrInsert(element);
  if (entry == nullptr) return Error::out_of_memory;
  entry->has_item = true;
  entry->item = item;
  dirty_ = true;
  planned_ = false;
  return {};
}

void StackLayouts::clearStack(ElementId element) noexcept {
  StackEntry* entry = table_.find(element);
  if (entry == nullptr || !entry->has_stack) return;
  entry->has_stack = false;
  // Forgetting the written offsets means a later setStack treats the element's current offsets as
  // placed by the host.
  entry->has_written = false;
  --stacks_;
  dirty_ = true;
  planned_ = false;
  table_.eraseIfEmpty(entry);
}

void StackLayouts::clearItem(ElementId element) noexcept {
  StackEntry* entry = table_.find(element);
  if (entry == nullptr || !entry->has_item) return;
  entry->has_item = false;
  dirty_ = true;
  planned_ = false;
  table_.eraseIfEmpty(entry);
}

const StackLayout* StackLayouts::stack(ElementId element) const noexcept {
  const StackEntry* entry = table_.find(element);
  return entry != nullptr && entry->has_stack ? &entry->stack : nullptr;
}

const StackItem* StackLayouts::item(ElementId element) const noexcept {
  const StackEntry* entry = table_.find(element);
  return entry != nullptr && entry->has_item ? &entry->item : nullptr;
}

bool StackLayouts::needsApply(const UiCanvas& canvas) const noexcept {
  // memcmp compares the viewport bit for bit: -0 against +0 counts as a change, while an unchanged
  // NaN does not.
  return dirty_ || canvas.size() != seen_size_ || std::memcmp(&canvas.viewport, &seen_viewport_, sizeof(Rect)) != 0;
}

bool StackLayouts::reserveScratch(std::size_t count) noexcept {
  if (count <= scratch_capacity_) return true;
  // Grows by half plus one, and at least to count. For example, capacity 10 asked for 11 becomes
  // 16, and capacity 0 asked for 5 becomes 5.
  const std::size_t grown_capacity = std::max(count, scratch_capacity_ + scratch_capacity_ / 2 + 1);
  if (grown_capacity > StackScratch::kMaxElements) return false;
  void* block = nullptr;
  // A throwing resource is reported as false. The old block is freed only once the new one exists,
  // so a failure keeps both it and the plan.
  try {
    block = resource_->allocate(StackScratch::bytesFor(grown_capacity), alignof(Rect));
  } catch (...) {
    return false;
  }
  if (scratch_ != nullptr) resource_->deallocate(scratch_, StackScratch::bytesFor(scratch_capacity_), alignof(Rect));
  scratch_ = block;
  scratch_capacity_ = grown_capacity;
  planned_ = false;  // the plan lived in the old block
  return true;
}

Result<void> StackLayouts::apply(UiCanvas& canvas, ContentMeasurer measurer, LayoutTracker* tracker) noexcept {
  // Reset first, so a failed apply, or one without containers, reports 0 written.
  last_written_ = 0;
  const std::size_t n = canvas.size();
  if (stacks_ > 0 && n > 0) {
    // Returning here leaves dirty_ and the seen size untouched, so needsApply still asks for
    // another apply.
    if (!reserveScratch(n)) return Error::out_of_memory;
    const bool plan_valid = planned_ && seen_size_ == n;
    const std::uint64_t revision = measurer.revision != nullptr ? measurer.revision(measurer.context) : 0;
    // A measurer without a revision never lets measures stand. Otherwise its function, context and
    // revision pointers must all match those of the last apply.
    const bool measures_stand = plan_valid && !dirty_measures_ && measurer.revision != nullptr &&
                                revision == seen_revision_ && measurer.measure == seen_measurer_.measure &&
                                measurer.context == seen_measurer_.context &&
                                measurer.revision == seen_measurer_.revision;
    StackPass pass{table_, canvas, StackScratch::over(scratch_, scratch_capacity_), measurer, tracker};
    // Only this record writes the children's transforms, on the canvas it last laid out.
    const bool placements_stand = plan_valid && !dirty_placements_ && seen_canvas_ == &canvas;
    // Without a valid plan, kNoPlan makes the pass relink the whole store.
    last_written_ = pass.run(plan_valid ? listed_ : StackPass::kNoPlan, measures_stand, placements_stand);
    listed_ = pass.containers();
    planned_ = true;
    // The dirty flags clear only after a pass has run, so a markDirty made while no container
    // exists is kept for the first one.
    dirty_measures_ = false;
    dirty_placements_ = false;
    seen_canvas_ = &canvas;
    seen_measurer_ = measurer;
    seen_revision_ = revision;
  }
  // Cleared even when there is no container or the store is empty, so needsApply stays false until
  // something changes.
  dirty_ = false;
  seen_size_ = n;
  seen_viewport_ = canvas.viewport;
  return {};
}

}  // namespace tarn_ui
