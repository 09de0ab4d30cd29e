// Layers and overlays: which element is on top for the pointer and the painter alike, what a
// hidden or disabled ancestor takes out of input, and popups and modal dialogs stacked above all.
#include "tarn_ui_screen.hpp"

#include "tarn_ui_screen_internal.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

namespace tarn_ui {

using screen_detail::kNoLayer;
using screen_detail::Resolved;

namespace {

constexpr std::int8_t overlayLayer(std::size_t position) noexcept {
  return static_cast<std::int8_t>(UiScreen::kMaxLayer + 1 + static_cast<std::int32_t>(position));
}

}  // namespace

// ---- layers ----

Result<void> UiScreen::setLayer(ElementId element, std::int32_t layer) noexcept {
  if (element == 0) return Error::invalid_element;
  Entry* entry = settingsEntry(element);
  if (entry == nullptr) return Error::out_of_memory;
  const auto clamped = static_cast<std::int8_t>(std::clamp(layer, kMinLayer, kMaxLayer));
  if (entry->layer == clamped) return {};
  if (entry->layer == kNoLayer) ++layer_roots_;
  entry->layer = clamped;
  bindingsChanged();
  return {};
}

bool UiScreen::clearLayer(ElementId element) noexcept {
  Entry* entry = index_.find(element);
  if (entry == nullptr || entry->layer == kNoLayer) return false;
  entry->layer = kNoLayer;
  --layer_roots_;
  bindingsChanged();
  return true;
}

std::optional<std::int32_t> UiScreen::ownLayer(ElementId element) const noexcept {
  if (overlay_count_ > 0) {
    const std::int32_t position = overlayIndexOf(element);
    if (position >= 0) return overlayLayer(static_cast<std::size_t>(position));
  }
  if (layer_roots_ == 0) return std::nullopt;
  const Entry* entry = index_.find(element);
  if (entry == nullptr || entry->layer == kNoLayer) return std::nullopt;
  return entry->layer;
}

namespace {

// The overlap of two clips; a NaN edge on either side makes it take no point.
double nanOr(double a, double b, bool higher) noexcept {
  if (a != a || b != b) return std::numeric_limits<double>::quiet_NaN();
  return higher ? (a > b ? a : b) : (a < b ? a : b);
}

Rect overlap(Rect a, Rect b) noexcept {
  return Rect{nanOr(a.left, b.left, true), nanOr(a.top, b.top, true), nanOr(a.right, b.right, false),
              nanOr(a.bottom, b.bottom, false)};
}

}  // namespace

// One element on top of what its parent passes down: the innermost layer and overlay win, and
// a scroll view clips its descendants.
Resolved UiScreen::resolveOne(const UiElement& e, Resolved parent) const noexcept {
  Resolved r = parent;
  r.hidden = parent.hidden || !e.visible;
  r.disabled = parent.disabled || !e.enabled;
  r.clip = parent.inner;
  r.inner = boxes_.live() > 0 && kindOf(e.id) == WidgetKind::scroll_box ? overlap(r.clip, e.computed_rect) : r.clip;
  if (overlay_count_ > 0) {
    const std::int32_t position = overlayIndexOf(e.id);
    if (position >= 0) {
      r.overlay = static_cast<std::int8_t>(position);
      r.layer = overlayLayer(static_cast<std::size_t>(position));
      return r;
    }
  }
  if (layer_roots_ > 0) {
    const Entry* entry = index_.find(e.id);
    if (entry != nullptr && entry->layer != kNoLayer) r.layer = entry->layer;
  }
  return r;
}

// Walks up to the root, or to an ancestor already resolved in this epoch, then resolves the chain
// back down, memoizing each element on it: a hit test resolves every element at most once. A
// cycle of parents is cut where the walk has seen as many elements as the store holds.
Resolved UiScreen::resolve(std::size_t index) const noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  if (resolved_capacity_ < elements.size()) return resolveUncached(index);
  if (resolved_[index].epoch == resolve_epoch_) return resolved_[index];
  std::size_t length = 0;
  std::size_t j = index;
  Resolved base{};
  for (;;) {
    chain_[length++] = static_cast<std::uint32_t>(j);
    const ElementId parent_id = elements[j].parent_id;
    if (parent_id == 0) break;
    const UiElement* parent = canvas_.findElement(parent_id);
    if (parent == nullptr) break;
    const auto pj = static_cast<std::size_t>(parent - elements.data());
    if (resolved_[pj].epoch == resolve_epoch_) {
      base = resolved_[pj];
      break;
    }
    if (length >= elements.size()) break;
    j = pj;
  }
  while (length > 0) {
    const std::size_t k = chain_[--length];
    base = resolveOne(elements[k], base);
    base.epoch = resolve_epoch_;
    resolved_[k] = base;
  }
  return base;
}

// The same rule without the scratch (the store outgrew it since the last layout): the ancestors
// are gathered innermost first, then resolved from the outermost down.
Resolved UiScreen::resolveUncached(std::size_t index) const noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  constexpr std::size_t kMaxDepth = 256;
  std::array<const UiElement*, kMaxDepth> chain{};
  std::size_t length = 0;
  for (const UiElement* at = &elements[index]; at != nullptr && length < kMaxDepth;) {
    chain[length++] = at;
    at = at->parent_id == 0 ? nullptr : canvas_.findElement(at->parent_id);
  }
  Resolved r{};
  while (length > 0) r = resolveOne(*chain[--length], r);
  return r;
}

void UiScreen::newResolveEpoch() const noexcept {
  if (++resolve_epoch_ != 0) return;
  for (std::size_t i = 0; i < resolved_capacity_; ++i) resolved_[i].epoch = 0;
  resolve_epoch_ = 1;
}

namespace {

using screen_detail::HitNode;

// Nodes of every level of the bounds over `count` elements, kHitFanOut to a node.
std::size_t hitNodeCount(std::size_t count, std::size_t fan_out) noexcept {
  std::size_t total = 0;
  for (std::size_t level = (count + fan_out - 1) / fan_out; level > 0;
       level = level == 1 ? 0 : (level + fan_out - 1) / fan_out) {
    total += level;
  }
  return total;
}

// The block behind the memo for `capacity` elements: the bounds' nodes, then the walk's chain and
// the paint orders as 32-bit words.
std::size_t scratchBlockBytes(std::size_t capacity, std::size_t fan_out) noexcept {
  static_assert(sizeof(HitNode) % alignof(std::uint32_t) == 0, "the words start right after the nodes");
  return sizeof(HitNode) * hitNodeCount(capacity, fan_out) + sizeof(std::uint32_t) * 2 * capacity;
}

constexpr Rect kWholePlane{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};

void include(HitNode& node, const Rect& r) noexcept {
  node.box.left = r.left < node.box.left ? r.left : node.box.left;
  node.box.top = r.top < node.box.top ? r.top : node.box.top;
  node.box.right = r.right > node.box.right ? r.right : node.box.right;
  node.box.bottom = r.bottom > node.box.bottom ? r.bottom : node.box.bottom;
}

}  // namespace

void UiScreen::reserveResolveScratch() noexcept {
  const std::size_t needed = canvas_.size();
  if (resolved_capacity_ >= needed) return;
  const std::size_t grown = std::max(needed, resolved_capacity_ * 2);
  Resolved* resolved = nullptr;
  void* block = nullptr;
  try {
    resolved = static_cast<Resolved*>(resource_->allocate(sizeof(Resolved) * grown, alignof(Resolved)));
    block = resource_->allocate(scratchBlockBytes(grown, kHitFanOut), alignof(HitNode));
  } catch (...) {
    if (resolved != nullptr) resource_->deallocate(resolved, sizeof(Resolved) * grown, alignof(Resolved));
    return;  // hit testing walks instead, and scans the whole store
  }
  releaseResolveScratch();
  for (std::size_t i = 0; i < grown; ++i) new (resolved + i) Resolved{};
  resolved_ = resolved;
  const std::size_t nodes = hitNodeCount(grown, kHitFanOut);
  hit_nodes_ = static_cast<HitNode*>(block);
  for (std::size_t i = 0; i < nodes; ++i) new (hit_nodes_ + i) HitNode{};
  chain_ = reinterpret_cast<std::uint32_t*>(hit_nodes_ + nodes);
  order_key_ = reinterpret_cast<std::int32_t*>(chain_ + grown);
  resolved_capacity_ = grown;
  ordered_count_ = 0;
  hit_levels_ = 0;
}

void UiScreen::releaseResolveScratch() noexcept {
  if (resolved_capacity_ == 0) return;
  resource_->deallocate(resolved_, sizeof(Resolved) * resolved_capacity_, alignof(Resolved));
  resource_->deallocate(hit_nodes_, scratchBlockBytes(resolved_capacity_, kHitFanOut), alignof(HitNode));
  resolved_ = nullptr;
  chain_ = nullptr;
  hit_nodes_ = nullptr;
  order_key_ = nullptr;
  resolved_capacity_ = 0;
  ordered_count_ = 0;
  hit_levels_ = 0;
}

// Each element's paint order, and the bounds over the store that hit testing prunes by: level 0
// gathers kHitFanOut elements a node, each level above kHitFanOut nodes of the one below. Linear
// in the store; nothing is sorted.
void UiScreen::computeHitOrder() noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  ordered_count_ = 0;
  hit_levels_ = 0;
  if (resolved_capacity_ < elements.size() || elements.empty()) return;
  const bool layered_now = layered();
  newResolveEpoch();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    order_key_[i] = paintOrder(layered_now ? resolve(i).layer : 0, elements[i].draw_order, layered_now);
  }
  const std::size_t runs = (elements.size() + kHitFanOut - 1) / kHitFanOut;
  std::size_t count = runs;
  std::size_t levels = 1;
  std::size_t start = count;
  hit_level_start_[0] = 0;
  while (count > 1) {
    if (levels == kMaxHitLevels) return;  // past any store the 32-bit indices can number
    count = (count + kHitFanOut - 1) / kHitFanOut;
    hit_level_start_[levels++] = start;
    start += count;
  }
  hit_level_start_[levels] = start;
  hit_levels_ = levels;
  ordered_count_ = elements.size();
  gatherHitBounds(0, runs);
}

// The order of the element at store index i taken again (its draw_order may have changed with a
// mark), and its run's node noted for the next layout's refresh: the layout moved its rectangle.
// Elements past the ordered ones are left to computeHitOrder.
void UiScreen::noteBoundsMoved(std::size_t i, std::size_t end) noexcept {
  if (i >= ordered_count_) return;
  const bool layered_now = layered();
  order_key_[i] = paintOrder(layered_now ? resolve(i).layer : 0, canvas_.elements()[i].draw_order, layered_now);
  bounds_stale_first_ = std::min(bounds_stale_first_, i);
  bounds_stale_end_ = std::max(bounds_stale_end_, std::min(end, ordered_count_));
}

// The nodes of runs [first_run, end_run) of level 0 from the rectangles and the paint orders as they
// stand, then the nodes above them, level by level. Only a rectangle with every edge a number and
// no side inverted can be hit; one with a NaN edge is still painted (the painter passes runs over by
// these boxes): its node takes the whole plane.
void UiScreen::gatherHitBounds(std::size_t first_run, std::size_t end_run) noexcept {
  const std::span<const UiElement> elements = canvas_.elements();
  for (std::size_t run = first_run; run < end_run; ++run) {
    HitNode node{};
    const std::size_t end = std::min((run + 1) * kHitFanOut, ordered_count_);
    for (std::size_t i = run * kHitFanOut; i < end; ++i) {
      node.max_order = order_key_[i] > node.max_order ? order_key_[i] : node.max_order;
      const Rect& r = elements[i].computed_rect;
      if (r.left <= r.right && r.top <= r.bottom) {
        include(node, r);
      } else if (r.left != r.left || r.top != r.top || r.right != r.right || r.bottom != r.bottom) {
        include(node, kWholePlane);
      }
    }
    hit_nodes_[run] = node;
  }
  std::size_t first = first_run;
  std::size_t end = end_run;
  for (std::size_t level = 1; level < hit_levels_; ++level) {
    const HitNode* below = hit_nodes_ + hit_level_start_[level - 1];
    const std::size_t below_count = hit_level_start_[level] - hit_level_start_[level - 1];
    HitNode* nodes = hit_nodes_ + hit_level_start_[level];
    first /= kHitFanOut;
    end = (end + kHitFanOut - 1) / kHitFanOut;
    for (std::size_t j = first; j < end; ++j) {
      HitNode gathered{};
      for (std::size_t k = j * kHitFanOut; k < below_count && k < (j + 1) * kHitFanOut; ++k) {
        include(gathered, below[k].box);
        gathered.max_order = below[k].max_order > gathered.max_order ? below[k].max_order : gathered.max_order;
      }
      nodes[j] = gathered;
    }
  }
}

// The bounds after a layout that moved only the noted elements (and, for a moved subtree, what
// lies after its root in a parent-first store): their runs' nodes and those above them, or every
// node when the paint orders are out of date.
void UiScreen::refreshHitBounds() noexcept {
  const bool whole = changes_.everythingSerial() > bounds_serial_ || ordered_count_ != canvas_.size();
  if (whole) {
    computeHitOrder();
  } else if (bounds_stale_first_ < bounds_stale_end_) {
    gatherHitBounds(bounds_stale_first_ / kHitFanOut, (bounds_stale_end_ + kHitFanOut - 1) / kHitFanOut);
  }
  bounds_stale_first_ = std::numeric_limits<std::size_t>::max();
  bounds_stale_end_ = 0;
  bounds_serial_ = changes_.serial();
}

bool UiScreen::inputAllowed(const Resolved& r) const noexcept {
  if (r.hidden || r.disabled) return false;
  const std::int32_t floor = modalFloor();
  return floor < 0 || r.overlay >= floor;
}

std::int32_t UiScreen::layerOf(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  if (e == nullptr) return 0;
  newResolveEpoch();
  return resolve(static_cast<std::size_t>(e - canvas_.elements().data())).layer;
}

std::int32_t UiScreen::paintOrder(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  if (e == nullptr) return 0;
  return paintOrder(layerOf(element), e->draw_order, layered());
}

bool UiScreen::takesInput(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  if (e == nullptr) return false;
  newResolveEpoch();
  return inputAllowed(resolve(static_cast<std::size_t>(e - canvas_.elements().data())));
}

bool UiScreen::underDisabled(ElementId element) const noexcept {
  const UiElement* e = canvas_.findElement(element);
  return e != nullptr && underDisabled(*e);
}

bool UiScreen::underDisabled(const UiElement& e) const noexcept {
  screen_detail::StoreHint parent_at = screen_detail::kNoHint;
  return const_cast<UiScreen*>(this)->underDisabled(e, parent_at);
}

bool UiScreen::underDisabled(const UiElement& e, screen_detail::StoreHint& parent_at) noexcept {
  if (e.parent_id == 0) return false;
  const UiElement* parent = elementAt(e.parent_id, parent_at);
  if (parent == nullptr) return false;
  // The memo of the latest hit test or layout. A flag a hook wrote since may not show until the
  // next layout, which writes the states under it again.
  const auto at = static_cast<std::size_t>(parent - canvas_.elements().data());
  // A parent already resolved in this epoch (the siblings before) is read in place.
  if (resolved_capacity_ >= canvas_.size() && resolved_[at].epoch == resolve_epoch_) return resolved_[at].disabled;
  return resolve(at).disabled;
}

// ---- overlays ----

std::int32_t UiScreen::overlayIndexOf(ElementId root) const noexcept {
  for (std::size_t i = 0; i < overlay_count_; ++i) {
    if (overlays_[i].root == root) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t UiScreen::modalFloor() const noexcept {
  for (std::size_t i = overlay_count_; i-- > 0;) {
    if (overlays_[i].modal) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool UiScreen::isOverlayOpen(ElementId root) const noexcept { return root != 0 && overlayIndexOf(root) >= 0; }

ElementId UiScreen::topOverlay() const noexcept { return overlay_count_ == 0 ? 0 : overlays_[overlay_count_ - 1].root; }

ElementId UiScreen::topModal() const noexcept {
  const std::int32_t floor = modalFloor();
  return floor < 0 ? 0 : overlays_[static_cast<std::size_t>(floor)].root;
}

Result<void> UiScreen::openOverlay(ElementId root, const OverlaySettings& overlay) noexcept {
  if (root == 0 || canvas_.findElement(root) == nullptr) return Error::invalid_element;
  const std::int32_t open_at = overlayIndexOf(root);
  if (open_at < 0 && overlay_count_ == kMaxOverlays) return Error::out_of_memory;
  ++depth_;
  Overlay record;
  record.root = root;
  record.modal = overlay.modal;
  record.focus_before = focus_;
  record.on_close = overlay.on_close;
  if (open_at >= 0) {
    // Brought to the top: it keeps the focus it would give back.
    const auto at = static_cast<std::size_t>(open_at);
    record.focus_before = overlays_[at].focus_before;
    for (std::size_t i = at; i + 1 < overlay_count_; ++i) overlays_[i] = overlays_[i + 1];
    --overlay_count_;
  }
  overlays_[overlay_count_++] = record;
  if (UiElement* e = canvas_.findElement(root)) writeVisible(*e, true);
  if (settings.incremental_layout) tracker_.markChanged(root);
  bindingsChanged();
  // A press held below a modal ends without a click; hover below it ends at the next hit test.
  if (overlay.modal) endBlockedPress();
  ElementId next = 0;
  if (overlay.initial_focus != 0 && canFocus(overlay.initial_focus)) {
    next = overlay.initial_focus;
  } else if (overlay.modal) {
    TabOptions options;
    next = findFocusInTabOrder(collectCandidates(root), 0, false, options);
  }
  if (next != 0) changeFocus(next, true);
  if (pointer_known_) routeMove(pointer_, false);
  leave();
  return {};
}

bool UiScreen::closeOverlay(ElementId root) noexcept {
  const std::int32_t position = root == 0 ? -1 : overlayIndexOf(root);
  if (position < 0) return false;
  ++depth_;
  closeOverlaysFrom(static_cast<std::size_t>(position), OverlayClose::by_host);
  leave();
  return true;
}

// Closes the overlays from `position` up, topmost first. Each one's hook runs once it is closed,
// and may open or close others: the loop reads the stack afresh after each.
void UiScreen::closeOverlaysFrom(std::size_t position, OverlayClose reason) noexcept {
  while (overlay_count_ > position) {
    const Overlay closed = overlays_[--overlay_count_];
    if (UiElement* e = canvas_.findElement(closed.root)) writeVisible(*e, false);
    if (settings.incremental_layout) tracker_.markChanged(closed.root);
    bindingsChanged();
    // Focus inside the closed overlay (or lost meanwhile) goes back to what had it.
    if (focus_ == 0 || isInSubtree(focus_, closed.root)) {
      changeFocus(canFocus(closed.focus_before) ? closed.focus_before : 0, false);
    }
    if (captured_ != 0 && isInSubtree(captured_, closed.root)) endPress(Vec2{}, false);
    const OverlayHook hook = closed.on_close;
    hook(closed.root, overlay_count_ == position ? reason : OverlayClose::by_host);
  }
  if (pointer_known_) routeMove(pointer_, false);
}

bool UiScreen::isInSubtree(ElementId element, ElementId root) const noexcept {
  std::size_t steps = canvas_.size() + 1;
  for (ElementId id = element; id != 0 && steps-- > 0;) {
    if (id == root) return true;
    const UiElement* e = canvas_.findElement(id);
    if (e == nullptr) return false;
    id = e->parent_id;
  }
  return false;
}

// A press outside the topmost popups closes them, down to the overlay it lands in (or the topmost
// modal); whether any closed. The press lands in an overlay when it is inside the overlay root's
// rectangle or on an element of the overlay's subtree.
bool UiScreen::closePopupsOutside(Vec2 point) noexcept {
  std::size_t keep = overlay_count_;
  const ElementId hit = hitTest(point);
  while (keep > 0 && !overlays_[keep - 1].modal) {
    const ElementId root = overlays_[keep - 1].root;
    const UiElement* e = canvas_.findElement(root);
    const Rect r = e == nullptr ? Rect{} : e->computed_rect;
    const bool inside = (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom) ||
                        (hit != 0 && isInSubtree(hit, root));
    if (inside) break;
    --keep;
  }
  if (keep == overlay_count_) return false;
  closeOverlaysFrom(keep, OverlayClose::pressed_outside);
  return true;
}

}  // namespace tarn_ui
