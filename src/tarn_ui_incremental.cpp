#include "tarn_ui_incremental.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace tarn_ui {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Incremental work past this share of the store stops and the canvas's pass finishes the update.
// A walk costs about as much per element as the pass, so the worst case is the pass plus the
// walk of 1/16 of the store (and whatever cache the walk took from the pass).
constexpr std::size_t kWalkShareDivisor = 16;
// Small stores may always walk this many: their full pass costs little more.
constexpr std::size_t kWalkMinimum = 64;
// Ancestors whose subtree sizes a link updates; deeper trees only make the sizes fall short.
constexpr int kSizeDepth = 64;

// c + c/2 + 1 (at least `needed`), or 0 when the bytes would not fit in a size_t.
std::size_t grownCapacity(std::size_t capacity, std::size_t needed, std::size_t bytes_per_item) noexcept {
  const std::size_t max_items = std::numeric_limits<std::size_t>::max() / bytes_per_item;
  if (needed > max_items) return 0;
  const std::size_t grown = capacity > (max_items - 1) / 3 * 2 ? max_items : capacity + capacity / 2 + 1;
  return std::max(grown, needed);
}

// Grows a trivially copyable array to hold at least `needed` items, keeping the first `count`.
template <typename T>
bool growArray(std::pmr::memory_resource* resource, T*& data, std::size_t count, std::size_t& capacity,
               std::size_t needed) noexcept {
  if (needed <= capacity) return true;
  const std::size_t new_capacity = grownCapacity(capacity, needed, sizeof(T));
  if (new_capacity == 0) return false;
  void* block = nullptr;
  try {
    block = resource->allocate(new_capacity * sizeof(T), alignof(T));
  } catch (...) {
    return false;
  }
  if (count > 0) std::memcpy(block, data, count * sizeof(T));
  if (data != nullptr) resource->deallocate(data, capacity * sizeof(T), alignof(T));
  data = static_cast<T*>(block);
  capacity = new_capacity;
  return true;
}

template <typename T>
void releaseArray(std::pmr::memory_resource* resource, T*& data, std::size_t& capacity) noexcept {
  if (data != nullptr) resource->deallocate(data, capacity * sizeof(T), alignof(T));
  data = nullptr;
  capacity = 0;
}

bool sameBits(const Rect& a, const Rect& b) noexcept { return std::memcmp(&a, &b, sizeof(Rect)) == 0; }

// The store as a writable array: the canvas hands out writable elements one by one through
// findElement, and the elements themselves are not const objects.
UiElement* writableStore(UiCanvas& canvas) noexcept { return const_cast<UiElement*>(canvas.elements().data()); }

}  // namespace

LayoutTracker LayoutTracker::init(Allocator allocator) noexcept {
  LayoutTracker tracker;
  tracker.resource_ = allocator.resource();
  return tracker;
}

LayoutTracker::LayoutTracker(LayoutTracker&& other) noexcept
    : nodes_(std::exchange(other.nodes_, nullptr)),
      parents_(std::exchange(other.parents_, nullptr)),
      stack_(std::exchange(other.stack_, nullptr)),
      node_capacity_(std::exchange(other.node_capacity_, 0)),
      known_(std::exchange(other.known_, 0)),
      marks_(std::exchange(other.marks_, nullptr)),
      mark_count_(std::exchange(other.mark_count_, 0)),
      mark_capacity_(std::exchange(other.mark_capacity_, 0)),
      orphans_(std::exchange(other.orphans_, nullptr)),
      orphan_count_(std::exchange(other.orphan_count_, 0)),
      orphan_capacity_(std::exchange(other.orphan_capacity_, 0)),
      epoch_(std::exchange(other.epoch_, 0)),
      backward_links_(std::exchange(other.backward_links_, 0)),
      viewport_(other.viewport_),
      full_pending_(std::exchange(other.full_pending_, true)),
      marks_lost_(std::exchange(other.marks_lost_, false)),
      last_(std::exchange(other.last_, LayoutUpdateStats{})),
      resource_(other.resource_) {
  std::copy_n(other.moved_, kMaxMovedSubtrees, moved_);
  moved_count_ = std::exchange(other.moved_count_, 0);
}

LayoutTracker& LayoutTracker::operator=(LayoutTracker&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  nodes_ = std::exchange(other.nodes_, nullptr);
  parents_ = std::exchange(other.parents_, nullptr);
  stack_ = std::exchange(other.stack_, nullptr);
  walked_ = std::exchange(other.walked_, nullptr);
  walked_count_ = std::exchange(other.walked_count_, 0);
  node_capacity_ = std::exchange(other.node_capacity_, 0);
  known_ = std::exchange(other.known_, 0);
  marks_ = std::exchange(other.marks_, nullptr);
  mark_count_ = std::exchange(other.mark_count_, 0);
  mark_capacity_ = std::exchange(other.mark_capacity_, 0);
  orphans_ = std::exchange(other.orphans_, nullptr);
  orphan_count_ = std::exchange(other.orphan_count_, 0);
  orphan_capacity_ = std::exchange(other.orphan_capacity_, 0);
  epoch_ = std::exchange(other.epoch_, 0);
  backward_links_ = std::exchange(other.backward_links_, 0);
  viewport_ = other.viewport_;
  full_pending_ = std::exchange(other.full_pending_, true);
  marks_lost_ = std::exchange(other.marks_lost_, false);
  last_ = std::exchange(other.last_, LayoutUpdateStats{});
  std::copy_n(other.moved_, kMaxMovedSubtrees, moved_);
  moved_count_ = std::exchange(other.moved_count_, 0);
  resource_ = other.resource_;
  return *this;
}

void LayoutTracker::deinit() noexcept {
  if (nodes_ != nullptr) {
    resource_->deallocate(nodes_, node_capacity_ * kBytesPerNode, alignof(Node));
  }
  nodes_ = nullptr;
  parents_ = nullptr;
  stack_ = nullptr;
  walked_ = nullptr;
  walked_count_ = 0;
  node_capacity_ = 0;
  releaseArray(resource_, marks_, mark_capacity_);
  releaseArray(resource_, orphans_, orphan_capacity_);
  mark_count_ = 0;
  orphan_count_ = 0;
  epoch_ = 0;
  viewport_ = Rect{};
  last_ = LayoutUpdateStats{};
  forgetIndex();
}

void LayoutTracker::forgetIndex() noexcept {
  known_ = 0;
  backward_links_ = 0;
  orphan_count_ = 0;
  mark_count_ = 0;
  marks_lost_ = false;
  full_pending_ = true;
}

void LayoutTracker::markChanged(ElementId id) noexcept {
  if (full_pending_ || marks_lost_ || id == 0) return;
  // More marks than elements means repeats; the full pass is then no dearer than the walk.
  if (mark_count_ >= known_) {
    full_pending_ = true;
    mark_count_ = 0;
    return;
  }
  if (!pushMark(id)) marks_lost_ = true;
}

bool LayoutTracker::pushMark(std::uint64_t value) noexcept {
  if (!growArray(resource_, marks_, mark_count_, mark_capacity_, mark_count_ + 1)) return false;
  marks_[mark_count_++] = value;
  return true;
}

bool LayoutTracker::pushOrphan(std::uint32_t index) noexcept {
  if (!growArray(resource_, orphans_, orphan_count_, orphan_capacity_, orphan_count_ + 1)) return false;
  orphans_[orphan_count_++] = index;
  nodes_[index].orphan = true;
  return true;
}

// The nodes, the parent indices, the work stack and the list of walked elements share one block:
// the stack needs a slot per node at most, and the list keeps what fits.
bool LayoutTracker::reserveNodes(std::size_t count) noexcept {
  if (count <= node_capacity_) return true;
  const std::size_t new_capacity = grownCapacity(node_capacity_, count, kBytesPerNode);
  if (new_capacity == 0) return false;
  void* block = nullptr;
  try {
    block = resource_->allocate(new_capacity * kBytesPerNode, alignof(Node));
  } catch (...) {
    return false;
  }
  auto* grown = static_cast<Node*>(block);
  auto* grown_parents = reinterpret_cast<std::uint32_t*>(static_cast<std::byte*>(block) + new_capacity * sizeof(Node));
  if (known_ > 0) {
    std::memcpy(static_cast<void*>(grown), nodes_, known_ * sizeof(Node));
    std::memcpy(grown_parents, parents_, known_ * sizeof(std::uint32_t));
  }
  if (nodes_ != nullptr) resource_->deallocate(nodes_, node_capacity_ * kBytesPerNode, alignof(Node));
  nodes_ = grown;
  parents_ = grown_parents;
  stack_ = grown_parents + new_capacity;
  walked_ = stack_ + new_capacity;
  walked_count_ = 0;
  node_capacity_ = new_capacity;
  return true;
}

// Resolves the element's parent as the full pass does (the first element with that identifier)
// and puts the element at the head of its parent's child list. An element whose parent does not
// exist yet waits in orphans_ until a later element takes that identifier.
bool LayoutTracker::link(const UiCanvas& canvas, std::uint32_t index) noexcept {
  const std::span<const UiElement> elements = canvas.elements();
  Node& node = nodes_[index];
  node.parent_id = elements[index].parent_id;
  parents_[index] = kNone;
  node.next_sibling = kNone;
  node.prev_sibling = kNone;
  if (node.parent_id == 0) return true;
  const UiElement* parent = canvas.findElement(node.parent_id);
  if (parent == nullptr) return node.orphan || pushOrphan(index);
  const auto p = static_cast<std::uint32_t>(parent - elements.data());
  parents_[index] = p;
  if (p >= index) ++backward_links_;
  node.next_sibling = nodes_[p].first_child;
  if (node.next_sibling != kNone) nodes_[node.next_sibling].prev_sibling = index;
  nodes_[p].first_child = index;
  addToAncestors(index, node.subtree);
  return true;
}

// Subtree sizes from the element's parent up, at most kSizeDepth ancestors (a parent cycle ends
// there too).
void LayoutTracker::addToAncestors(std::uint32_t index, std::int64_t delta) noexcept {
  std::uint32_t p = parents_[index];
  for (int depth = 0; p != kNone && depth < kSizeDepth; ++depth, p = parents_[p]) {
    nodes_[p].subtree = static_cast<std::uint32_t>(std::int64_t(nodes_[p].subtree) + delta);
  }
}

void LayoutTracker::unlink(std::uint32_t index) noexcept {
  Node& node = nodes_[index];
  const std::uint32_t parent = parents_[index];
  if (parent == kNone) return;
  if (parent >= index) --backward_links_;
  addToAncestors(index, -std::int64_t(node.subtree));
  if (node.prev_sibling != kNone) {
    nodes_[node.prev_sibling].next_sibling = node.next_sibling;
  } else {
    nodes_[parent].first_child = node.next_sibling;
  }
  if (node.next_sibling != kNone) nodes_[node.next_sibling].prev_sibling = node.prev_sibling;
  parents_[index] = kNone;
}

bool LayoutTracker::indexNewElements(const UiCanvas& canvas, std::size_t first_new) noexcept {
  const std::size_t count = canvas.size();
  // Every new node is blank before any is linked: a new element may parent an earlier new one.
  for (std::size_t i = first_new; i < count; ++i) {
    nodes_[i] = Node{0, kNone, kNone, kNone, 0, 1, false};
    parents_[i] = kNone;
  }
  known_ = count;
  for (std::size_t i = first_new; i < count; ++i) {
    if (!link(canvas, static_cast<std::uint32_t>(i))) return false;
  }
  return true;
}

// Elements waiting for a parent that the new elements may have brought. One that finds it is
// linked under it; the new parent is laid out this update, and its walk takes the element along.
bool LayoutTracker::adoptOrphans(const UiCanvas& canvas) noexcept {
  for (std::size_t k = 0; k < orphan_count_;) {
    const std::uint32_t index = orphans_[k];
    Node& node = nodes_[index];
    bool settled = parents_[index] != kNone || node.parent_id == 0;
    if (!settled && canvas.findElement(node.parent_id) != nullptr) {
      node.orphan = false;
      if (!link(canvas, index)) return false;
      settled = true;
    }
    if (!settled) {
      ++k;
      continue;
    }
    node.orphan = false;
    orphans_[k] = orphans_[--orphan_count_];
  }
  return true;
}

// Turns the marked identifiers into store indices and relinks marked elements whose parent_id
// changed. Identifiers that name no element are dropped.
bool LayoutTracker::resolveMarks(const UiCanvas& canvas) noexcept {
  const UiElement* base = canvas.elements().data();
  std::size_t kept = 0;
  for (std::size_t k = 0; k < mark_count_; ++k) {
    const UiElement* e = canvas.findElement(marks_[k]);
    if (e == nullptr) continue;
    const auto index = static_cast<std::uint32_t>(e - base);
    if (e->parent_id != nodes_[index].parent_id) {
      unlink(index);
      if (!link(canvas, index)) return false;
    }
    marks_[kept++] = index;
  }
  mark_count_ = kept;
  return true;
}

void LayoutTracker::nextEpoch() noexcept {
  if (++epoch_ != 0) return;
  for (std::size_t i = 0; i < known_; ++i) nodes_[i].stamp = 0;
  epoch_ = 1;
}

// Store order, each element against its parent's rectangle as it stands at that moment: the same
// arithmetic on the same operands as UiCanvas::updateLayout, with the parent's index read from
// the index instead of looked up. Every parent_id is checked (against the linked parent's own
// identifier, which that pass reads anyway) and relinked where it changed.
bool LayoutTracker::fullPass(UiCanvas& canvas) noexcept {
  UiElement* store = writableStore(canvas);
  const std::size_t count = canvas.size();
  const Rect viewport = canvas.viewport;
  for (std::size_t i = 0; i < count; ++i) {
    UiElement& e = store[i];
    std::uint32_t p = parents_[i];
    const bool changed =
        p != kNone ? store[p].id != e.parent_id : e.parent_id != 0 && e.parent_id != nodes_[i].parent_id;
    if (changed) {
      unlink(static_cast<std::uint32_t>(i));
      if (!link(canvas, static_cast<std::uint32_t>(i))) return false;
      p = parents_[i];
    }
    e.computed_rect = e.transform.computeLocalRect(p == kNone ? viewport : store[p].computed_rect);
  }
  last_ = LayoutUpdateStats{count, true};
  return true;
}

// Lays out every marked element and new element, then their descendants, parents before
// children. Marks are taken in store order, so that in a parent-first store a marked ancestor's
// walk covers its marked descendants, which are then skipped. A child reached from its parent is
// always laid out again, so a child stored before its parent still ends up against the parent's
// new rectangle. Returns false, with part of the work done, when the walk grew past its share of
// the store (which is also how parent cycles end) or the stack filled.
bool LayoutTracker::layoutMarked(UiCanvas& canvas, std::size_t first_new) noexcept {
  const std::size_t count = canvas.size();
  const std::size_t budget = std::max<std::size_t>(count / kWalkShareDivisor, kWalkMinimum);
  if (mark_count_ + (count - first_new) > budget) return false;
  std::sort(marks_, marks_ + mark_count_);
  // Subtrees that add up past the share go to the full pass at once, rather than after a walk.
  std::size_t planned = count - first_new;
  for (std::size_t k = 0; k < mark_count_; ++k) {
    if (k == 0 || marks_[k] != marks_[k - 1]) planned += nodes_[marks_[k]].subtree;
  }
  if (planned > budget) return false;
  nextEpoch();
  UiElement* store = writableStore(canvas);
  const Rect viewport = canvas.viewport;
  std::size_t done = 0;
  walked_count_ = 0;
  const auto walk = [&](std::uint32_t root) {
    if (nodes_[root].stamp == epoch_) return true;
    std::size_t depth = 0;
    stack_[depth++] = root;
    while (depth > 0) {
      const std::uint32_t i = stack_[--depth];
      Node& node = nodes_[i];
      node.stamp = epoch_;
      UiElement& e = store[i];
      const std::uint32_t p = parents_[i];
      e.computed_rect = e.transform.computeLocalRect(p == kNone ? viewport : store[p].computed_rect);
      // Past the list's room (elements reached twice in a small store) the full pass is as cheap.
      if (done == node_capacity_) return false;
      walked_[done] = i;
      if (++done > budget) return false;
      for (std::uint32_t c = node.first_child; c != kNone; c = nodes_[c].next_sibling) {
        if (depth == node_capacity_) return false;
        stack_[depth++] = c;
      }
    }
    return true;
  };
  for (std::size_t k = 0; k < mark_count_; ++k) {
    if (!walk(static_cast<std::uint32_t>(marks_[k]))) return false;
  }
  for (std::size_t i = first_new; i < count; ++i) {
    if (!walk(static_cast<std::uint32_t>(i))) return false;
  }
  last_ = LayoutUpdateStats{done, false};
  walked_count_ = done;
  return true;
}

// After the canvas's pass over marks too many to walk: with no new element and every parent before
// its children (so no cycle either), the pass recomputed the marked subtrees and gave every other
// element the very rectangle it had, which lets readers repaint those subtrees alone.
void LayoutTracker::noteMovedSubtrees(bool nothing_new) noexcept {
  moved_count_ = 0;
  if (!nothing_new || backward_links_ != 0 || mark_count_ == 0) return;
  std::sort(marks_, marks_ + mark_count_);
  const std::size_t distinct = static_cast<std::size_t>(std::unique(marks_, marks_ + mark_count_) - marks_);
  if (distinct > kMaxMovedSubtrees) return;
  for (std::size_t k = 0; k < distinct; ++k) moved_[k] = static_cast<std::uint32_t>(marks_[k]);
  moved_count_ = distinct;
  last_.subtrees_only = true;
}

// The canvas's own pass, with the index dropped: the next update rebuilds it.
Result<void> LayoutTracker::fallBack(UiCanvas& canvas) noexcept {
  canvas.updateLayout();
  forgetIndex();
  viewport_ = canvas.viewport;
  last_ = LayoutUpdateStats{canvas.size(), true};
  return Error::out_of_memory;
}

Result<void> LayoutTracker::update(UiCanvas& canvas) noexcept {
  const std::size_t count = canvas.size();
  walked_count_ = 0;
  if (count == known_ && mark_count_ == 0 && !full_pending_ && !marks_lost_ && sameBits(viewport_, canvas.viewport)) {
    last_ = LayoutUpdateStats{};
    return {};
  }
  if (count >= kNone) return fallBack(canvas);
  if (count < known_) forgetIndex();
  if (marks_lost_) return fallBack(canvas);
  const std::size_t first_new = known_;
  if (count > known_) {
    if (!reserveNodes(std::max(count, canvas.capacity()))) return fallBack(canvas);
    if (!indexNewElements(canvas, first_new)) return fallBack(canvas);
    if (first_new > 0 && !adoptOrphans(canvas)) return fallBack(canvas);
  }
  if (!full_pending_) {
    // A changed viewport, or a walk past its share, ends in the canvas's own pass: the marks are
    // resolved by then, so the index needs no check of every parent.
    if (!resolveMarks(canvas)) return fallBack(canvas);
    if (!sameBits(viewport_, canvas.viewport)) {
      canvas.updateLayout();
      last_ = LayoutUpdateStats{count, true};
    } else if (!layoutMarked(canvas, first_new)) {
      canvas.updateLayout();
      last_ = LayoutUpdateStats{count, true};
      noteMovedSubtrees(first_new == count);
    }
  } else if (!fullPass(canvas)) {
    return fallBack(canvas);
  }
  mark_count_ = 0;
  full_pending_ = false;
  viewport_ = canvas.viewport;
  return {};
}

Result<ElementId> LayoutTracker::findUnmarkedChange(const UiCanvas& canvas) const noexcept {
  const std::span<const UiElement> elements = canvas.elements();
  if (elements.empty()) return ElementId{0};
  if (elements.size() > std::numeric_limits<std::size_t>::max() / sizeof(Rect)) return Error::out_of_memory;
  Rect* scratch = nullptr;
  try {
    scratch = static_cast<Rect*>(resource_->allocate(elements.size() * sizeof(Rect), alignof(Rect)));
  } catch (...) {
    return Error::out_of_memory;
  }
  ElementId found = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const UiElement& e = elements[i];
    Rect parent = canvas.viewport;
    if (e.parent_id != 0) {
      if (const UiElement* p = canvas.findElement(e.parent_id)) {
        const auto j = static_cast<std::size_t>(p - elements.data());
        parent = j < i ? scratch[j] : p->computed_rect;
      }
    }
    scratch[i] = e.transform.computeLocalRect(parent);
    if (!sameBits(scratch[i], e.computed_rect)) {
      found = e.id;
      break;
    }
  }
  resource_->deallocate(scratch, elements.size() * sizeof(Rect), alignof(Rect));
  return found;
}

}  // namespace tarn_ui
