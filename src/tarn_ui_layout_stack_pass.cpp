#include "tarn_ui_layout_stack_pass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

// The per-element steps, inlined into their loops (a call each costs as much as their work).
#if defined(__GNUC__)
#define TARN_UI_STACK_HOT [[gnu::always_inline]] inline
#else
#define TARN_UI_STACK_HOT inline
#endif

namespace tarn_ui {

namespace {

constexpr std::uint32_t kNone = 0xFFFF'FFFFu;

// The progress of one apply (StackScratch::flags).
enum Flag : std::uint16_t {
  // rect[] holds the element's rectangle for this apply. A linked child whose container is
  // placed is resolved without it (see resolved()): its rectangle is computed when first needed.
  kResolved = 1,
  kPlaced = 2,    // a container whose children were placed
  kMeasured = 4,  // a leaf whose content was measured
  kVisiting = 8,  // a container on the measure walk's stack
  kFitDone = 16,  // a container whose fit size is known
  kExpanded = 32,
  kOnChain = 64,      // on the resolve walk's stack
  kRefit = 256,       // a container to measure again: a child's content or fit size changed
  kPlacedRect = 512,  // rect[] holds the rectangle its container placed it at
};

// The linkage (StackScratch::kind).
enum Kind : std::uint8_t {
  kContainer = 1,  // an element with a StackLayout (the first one in the store with its identifier)
  kLinked = 2,     // a visible child of a container
  kVisible = 4,    // the element's visible flag when linked
  kKnown = 8,      // a leaf whose content an earlier apply measured (fit[] holds it)
  kWrapped = 16,   // a linked child whose measure width is finite (StackKid::measure_width)
};

// std::fmin and std::fmax, inline (the library calls cost more than the layout around them): a
// NaN operand yields the other one; between equal operands (+0 and -0) the second is returned.
inline double minOf(double a, double b) noexcept { return a < b || std::isnan(b) ? a : b; }
inline double maxOf(double a, double b) noexcept { return a > b || std::isnan(b) ? a : b; }

// A length setting: 0 for NaN, infinities and negatives, capped at kMaxLayoutLength.
double length(double v) noexcept { return std::isfinite(v) && v > 0.0 ? minOf(v, kMaxLayoutLength) : 0.0; }
// A maximum: NaN means no limit, a negative one 0.
double maxLength(double v) noexcept {
  if (std::isnan(v)) return kNoLimit;
  return v > 0.0 ? v : 0.0;
}
// CSS's clamp: a max below the min yields the min.
double clampSize(double v, double lo, double hi) noexcept { return maxOf(lo, minOf(hi, v)); }
// The same for operands known not to be NaN (lengths read through length() and maxLength(), sums
// of them): plain comparisons give the same result.
double clampKnown(double v, double lo, double hi) noexcept {
  const double m = hi < v ? hi : v;
  return lo > m ? lo : m;
}
double fraction(double v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Whether two records of four doubles hold the same bits (-0 differs from +0, a NaN equals
// itself): an unchanged transform is never written again.
template <class T>
bool sameBits(const T& a, const T& b) noexcept {
  static_assert(sizeof(T) == 4 * sizeof(std::uint64_t));
  const auto x = std::bit_cast<std::array<std::uint64_t, 4>>(a);
  const auto y = std::bit_cast<std::array<std::uint64_t, 4>>(b);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}
bool sameBits(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool sameBits(Vec2 a, Vec2 b) noexcept {
  const auto x = std::bit_cast<std::array<std::uint64_t, 2>>(a);
  const auto y = std::bit_cast<std::array<std::uint64_t, 2>>(b);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// Whether the transform has these anchors and offsets, bit for bit (as sameBits).
TARN_UI_STACK_HOT bool placedAt(const UiTransform2d& t, const Anchors& n, const Offsets& o) noexcept {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const Anchors& a = t.anchors;
  const Offsets& was = t.offsets;
  return (((bits(a.left) ^ bits(n.left)) | (bits(a.top) ^ bits(n.top)) | (bits(a.right) ^ bits(n.right)) |
           (bits(a.bottom) ^ bits(n.bottom))) |
          ((bits(was.left) ^ bits(o.left)) | (bits(was.top) ^ bits(o.top)) | (bits(was.right) ^ bits(o.right)) |
           (bits(was.bottom) ^ bits(o.bottom)))) == 0;
}

// The settings of a child without a StackItem, on either axis.
constexpr StackKid kDefaultKid{};

// Whether a line places the child as one without settings: the lengths positionItems reads hold
// the defaults' bits, so reading the defaults instead gives the same results.
bool placesAsDefault(const StackKid& it) noexcept {
  const auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  const StackKid& d = kDefaultKid;
  return same(it.lead_main, d.lead_main) && same(it.lead_cross, d.lead_cross) && same(it.margin_main, d.margin_main) &&
         same(it.margin_cross, d.margin_cross) && same(it.min_cross, d.min_cross) && same(it.max_cross, d.max_cross);
}

// A StackItem's lengths as the layout reads them.
struct ItemLengths {
  Vec2 size{};
  Vec2 min{};
  Vec2 max{kNoLimit, kNoLimit};
  double grow = 0.0;
  Insets margin{};
  bool fixed_w = false;
  bool fixed_h = false;
};

ItemLengths lengthsOf(const StackItem& it) noexcept {
  ItemLengths l;
  l.size = Vec2{length(it.size.x), length(it.size.y)};
  l.min = Vec2{length(it.min_size.x), length(it.min_size.y)};
  l.max = Vec2{maxLength(it.max_size.x), maxLength(it.max_size.y)};
  l.grow = length(it.grow);
  l.margin = Insets{length(it.margin.left), length(it.margin.top), length(it.margin.right), length(it.margin.bottom)};
  l.fixed_w = it.width == ItemSizing::fixed;
  l.fixed_h = it.height == ItemSizing::fixed;
  return l;
}

// The lengths on a container's axes (row: main is x).
StackKid orient(const ItemLengths& l, bool row) noexcept {
  StackKid k;
  k.size_main = row ? l.size.x : l.size.y;
  k.size_cross = row ? l.size.y : l.size.x;
  k.min_main = row ? l.min.x : l.min.y;
  k.max_main = row ? l.max.x : l.max.y;
  k.min_cross = row ? l.min.y : l.min.x;
  k.max_cross = row ? l.max.y : l.max.x;
  k.grow = l.grow;
  k.margin_main = row ? l.margin.left + l.margin.right : l.margin.top + l.margin.bottom;
  k.margin_cross = row ? l.margin.top + l.margin.bottom : l.margin.left + l.margin.right;
  k.lead_main = row ? l.margin.left : l.margin.top;
  k.lead_cross = row ? l.margin.top : l.margin.left;
  k.measure_width = l.fixed_w ? l.size.x : l.max.x;
  k.fixed_main = row ? l.fixed_w : l.fixed_h;
  k.fixed_cross = row ? l.fixed_h : l.fixed_w;
  return k;
}

// The inner main length a container wraps at while measuring: its fixed size, else its maximum.
double availableMain(const StackBox& box, const ItemLengths& it) noexcept {
  const bool fixed = box.row ? it.fixed_w : it.fixed_h;
  const double outer = fixed ? (box.row ? it.size.x : it.size.y) : (box.row ? it.max.x : it.max.y);
  const double pad = box.row ? box.pad.left + box.pad.right : box.pad.top + box.pad.bottom;
  return maxOf(0.0, outer - pad);
}

// Cells per line of a grid with `count` items over `available` main length (infinite: unknown).
std::uint32_t gridColumns(const StackBox& box, double available, double gap, std::uint32_t count) noexcept {
  if (box.columns > 0) return box.columns;
  const double cell = box.row ? box.cell.x : box.cell.y;
  if (cell <= 0.0) return 1;
  if (!std::isfinite(available)) return std::max<std::uint32_t>(count, 1);
  const double fit = std::floor((available + gap) / (cell + gap));
  if (!(fit >= 1.0)) return 1;
  return fit >= static_cast<double>(std::max<std::uint32_t>(count, 1)) ? std::max<std::uint32_t>(count, 1)
                                                                       : static_cast<std::uint32_t>(fit);
}

}  // namespace

StackScratch StackScratch::over(void* block, std::size_t capacity) noexcept {
  StackScratch s;
  auto* p = static_cast<std::byte*>(block);
  const auto take = [&](auto*& out, std::size_t size) {
    out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(p);
    p += size * capacity;
  };
  take(s.link_id, sizeof(ElementId));
  take(s.link_parent, sizeof(ElementId));
  take(s.items, sizeof(StackKid));
  take(s.boxes, sizeof(StackBox));
  take(s.rect, sizeof(Rect));
  take(s.fit, sizeof(Vec2));
  take(s.item, sizeof(StackItemSizes));
  take(s.parent, sizeof(std::uint32_t));
  take(s.next, sizeof(std::uint32_t));
  take(s.head, sizeof(std::uint32_t));
  take(s.tail, sizeof(std::uint32_t));
  take(s.cslot, sizeof(std::uint32_t));
  take(s.order, sizeof(std::uint32_t));
  take(s.stack, sizeof(std::uint32_t));
  take(s.morder, sizeof(std::uint32_t));
  take(s.flags, sizeof(std::uint16_t));
  take(s.kind, sizeof(std::uint8_t));
  return s;
}

StackPass::StackPass(StackSettingsTable& table, UiCanvas& canvas, StackScratch scratch, ContentMeasurer measurer,
                     LayoutTracker* tracker) noexcept
    : table_(table),
      canvas_(canvas),
      // The canvas hands out writable elements one by one through findElement; the store itself
      // is not const, so writing through the span's pointer is sound.
      elements_(const_cast<UiElement*>(canvas.elements().data())),
      count_(static_cast<std::uint32_t>(canvas.size())),
      s_(scratch),
      measurer_(measurer),
      tracker_(tracker) {}

TARN_UI_STACK_HOT bool StackPass::linkedContainer(std::uint32_t k) const noexcept {
  return (s_.kind[k] & kContainer) != 0;
}

// Whether the element's rectangle is known this apply: computed, or placed by its container (every
// linked child is written when its container is placed, so its flags need no writing then).
TARN_UI_STACK_HOT bool StackPass::resolved(std::uint32_t k) const noexcept {
  return (s_.flags[k] & kResolved) != 0 || ((s_.kind[k] & kLinked) != 0 && (s_.flags[s_.parent[k]] & kPlaced) != 0);
}

// A resolved element's rectangle. A placed leaf's is computed when first needed: against its
// container's, which is always computed (containers are never lazy) and does not change once placed.
// It replaces any rectangle the leaf had before its container placed it (as the end of a cycle).
TARN_UI_STACK_HOT const Rect& StackPass::rectOf(std::uint32_t k) noexcept {
  if ((s_.flags[k] & kPlacedRect) == 0 && (s_.kind[k] & kLinked) != 0 && (s_.flags[s_.parent[k]] & kPlaced) != 0) {
    s_.rect[k] = elements_[k].transform.computeLocalRect(s_.rect[s_.parent[k]]);
    s_.flags[k] |= kResolved | kPlacedRect;
  }
  return s_.rect[k];
}

TARN_UI_STACK_HOT const StackBox& StackPass::boxOf(std::uint32_t container) const noexcept {
  return s_.boxes[s_.cslot[container]];
}

StackEntry& StackPass::entryOf(std::uint32_t container) const noexcept { return table_.slots()[boxOf(container).slot]; }

std::size_t StackPass::run(std::uint32_t listed, bool measures_stand, bool placements_stand) noexcept {
  if (listed != kNoPlan && linkageHolds()) {
    containers_ = listed;
    measures_stand_ = measures_stand;
    placements_stand_ = placements_stand;
    std::memset(s_.flags, 0, count_ * sizeof(std::uint16_t));
    if (measures_stand) {
      // Every size the last run measured stands: fit[], the items' sizes and the lines' sums.
      for (std::uint32_t i = 0; i < containers_; ++i) s_.flags[s_.morder[i]] |= kFitDone;
    } else {
      remeasureLeaves();
      refitChanged();
    }
  } else {
    collect();
    link();
    std::memset(s_.flags, 0, count_ * sizeof(std::uint16_t));
    orderMeasures();
    std::memset(s_.flags, 0, count_ * sizeof(std::uint16_t));
    measureAll();
  }
  for (std::uint32_t i = 0; i < containers_; ++i) {
    const std::uint32_t c = s_.order[i];
    if ((s_.flags[c] & kPlaced) != 0) continue;
    if (!resolved(c)) resolve(c);
    place(c);
  }
  return written_;
}

// Whether every element has the identifier, parent and visibility it had when linked (the store's
// size and the settings are the caller's to compare).
bool StackPass::linkageHolds() const noexcept {
  const UiElement* const elements = elements_;
  const ElementId* const ids = s_.link_id;
  const ElementId* const parents = s_.link_parent;
  const std::uint8_t* const kind = s_.kind;
  std::uint64_t differ = 0;  // any bit set: some element changed
  for (std::uint32_t i = 0; i < count_; ++i) {
    const UiElement& e = elements[i];
    const std::uint64_t visible = (kind[i] & kVisible) != 0 ? 1u : 0u;
    differ |= (e.id ^ ids[i]) | (e.parent_id ^ parents[i]) | ((e.visible ? 1u : 0u) ^ visible);
  }
  return differ == 0;
}

// The containers that exist in the store, each at the first element carrying its identifier.
void StackPass::collect() noexcept {
  std::memset(s_.kind, 0, count_ * sizeof(std::uint8_t));
  StackEntry* const slots = table_.slots();
  for (std::size_t slot = 0; slot < table_.slotCount(); ++slot) {
    const StackEntry& entry = slots[slot];
    if (entry.id == 0 || !entry.has_stack) continue;
    const UiElement* e = canvas_.findElement(entry.id);
    if (e == nullptr) continue;
    const auto k = static_cast<std::uint32_t>(e - elements_);
    if (linkedContainer(k)) continue;
    s_.kind[k] = kContainer;
    s_.cslot[k] = static_cast<std::uint32_t>(slot);  // numbered by link()
    s_.head[k] = kNone;
    s_.tail[k] = kNone;
  }
}

TARN_UI_STACK_HOT std::uint32_t StackPass::parentIndex(std::uint32_t i) noexcept {
  const ElementId parent_id = elements_[i].parent_id;
  if (parent_id == 0) return kNone;
  // While identifiers are dense the parent sits at its identifier's distance from the first one.
  const ElementId guess = parent_id - elements_[0].id;
  std::uint32_t p = kNone;
  if (guess < count_ && elements_[guess].id == parent_id) {
    p = static_cast<std::uint32_t>(guess);
  } else if (const UiElement* e = canvas_.findElement(parent_id)) {
    p = static_cast<std::uint32_t>(e - elements_);
  }
  return p == i ? kNone : p;
}

// One pass in store order: parents resolved, visible children appended to their container's list
// with a copy of their settings, containers numbered in store order (where their children mostly
// lie too) with a copy of theirs.
void StackPass::link() noexcept {
  std::uint32_t listed = 0;
  for (std::uint32_t i = 0; i < count_; ++i) {
    const UiElement& e = elements_[i];
    s_.link_id[i] = e.id;
    s_.link_parent[i] = e.parent_id;
    if (e.visible) s_.kind[i] |= kVisible;
    if (linkedContainer(i)) {
      const std::uint32_t slot = s_.cslot[i];
      const StackLayout& layout = table_.slots()[slot].stack;
      StackBox& box = s_.boxes[listed];
      box.pad = Insets{length(layout.padding.left), length(layout.padding.top), length(layout.padding.right),
                       length(layout.padding.bottom)};
      box.cell = Vec2{length(layout.cell_size.x), length(layout.cell_size.y)};
      box.gap = length(layout.gap);
      box.line_gap = length(layout.line_gap);
      box.slot = slot;
      box.columns = layout.columns;
      box.flow = layout.flow;
      box.align = layout.align;
      box.justify = layout.justify;
      box.row = layout.direction == StackDirection::row;
      box.grows = false;
      box.plain = true;
      box.placed = false;
      box.nests = false;
      box.count = 0;
      box.available = availableMain(box, ItemLengths{});  // unless it is a linked child (below)
      s_.cslot[i] = listed;
      s_.order[listed++] = i;
    }
    const std::uint32_t p = parentIndex(i);
    s_.parent[i] = p;
    if (p == kNone || !linkedContainer(p) || !e.visible) continue;
    s_.next[i] = kNone;
    if (s_.head[p] == kNone) {
      s_.head[p] = i;
    } else {
      s_.next[s_.tail[p]] = i;
    }
    s_.tail[p] = i;
    s_.kind[i] |= kLinked;
  }
  containers_ = listed;
  // The children's settings, on their container's axes (a container may come after its children).
  for (std::uint32_t c = 0; c < listed; ++c) {
    StackBox& box = s_.boxes[c];
    for (std::uint32_t k = s_.head[s_.order[c]]; k != kNone; k = s_.next[k]) {
      const StackEntry* entry = table_.find(elements_[k].id);
      const ItemLengths l = entry != nullptr && entry->has_item ? lengthsOf(entry->item) : ItemLengths{};
      s_.items[k] = orient(l, box.row);
      if (s_.items[k].measure_width != kNoLimit) s_.kind[k] |= kWrapped;
      box.grows = box.grows || l.grow > 0.0;
      box.plain = box.plain && placesAsDefault(s_.items[k]) && !linkedContainer(k);
      box.nests = box.nests || linkedContainer(k);
      ++box.count;
      if (linkedContainer(k)) s_.boxes[s_.cslot[k]].available = availableMain(s_.boxes[s_.cslot[k]], l);
    }
  }
}

// The order of measuring: a container after every container among its children, siblings in
// list order (so the walk streams through the store as the children lie in it). A container met
// again on its own walk (a parent cycle) is left out of it and counts as empty there.
void StackPass::orderMeasures() noexcept {
  std::uint32_t measured = 0;
  for (std::uint32_t i = 0; i < containers_; ++i) {
    const std::uint32_t root = s_.order[i];
    if ((s_.flags[root] & (kFitDone | kVisiting)) != 0) continue;
    std::uint32_t top = 0;
    s_.stack[top++] = root;
    s_.flags[root] |= kVisiting;
    while (top > 0) {
      const std::uint32_t t = s_.stack[top - 1];
      if ((s_.flags[t] & kExpanded) == 0) {
        s_.flags[t] |= kExpanded;
        const std::uint32_t first = top;
        for (std::uint32_t k = s_.head[t]; k != kNone; k = s_.next[k]) {
          if (!linkedContainer(k) || (s_.flags[k] & (kVisiting | kFitDone)) != 0) continue;
          s_.flags[k] |= kVisiting;
          s_.stack[top++] = k;
        }
        std::reverse(s_.stack + first, s_.stack + top);  // popped in list order
        continue;
      }
      --top;
      s_.morder[measured++] = t;
      s_.flags[t] = static_cast<std::uint16_t>((s_.flags[t] & ~kVisiting) | kFitDone);
    }
  }
}

// Fit sizes bottom-up, in the order orderMeasures() found.
void StackPass::measureAll() noexcept {
  for (std::uint32_t i = 0; i < containers_; ++i) {
    const std::uint32_t t = s_.morder[i];
    s_.fit[t] = measureContainer(t, boxOf(t).available);
    s_.flags[t] |= kFitDone;
  }
}

// Asks the measurer again for every leaf the last run measured (the same leaves need it: the
// linkage and settings stand), in store order; a container whose child's content changed bit for
// bit is marked for refitting.
void StackPass::remeasureLeaves() noexcept {
  for (std::uint32_t k = 0; k < count_; ++k) {
    if ((s_.kind[k] & kKnown) == 0) continue;
    Vec2 size{};
    // The settings are read only for a finite width (most labels have none).
    const double max_width = (s_.kind[k] & kWrapped) != 0 ? s_.items[k].measure_width : kNoLimit;
    if (measurer_.measure != nullptr) size = measurer_.measure(measurer_.context, s_.link_id[k], max_width);
    const Vec2 fit{length(size.x), length(size.y)};
    s_.flags[k] |= kMeasured;
    if (sameBits(fit, s_.fit[k])) continue;
    s_.fit[k] = fit;
    s_.flags[s_.parent[k]] |= kRefit;  // a measured leaf is a linked child
  }
}

// measureAll() for a kept linkage: a container is measured again only when it was marked (a
// child's content or fit size changed), in the same order, so it sees what a full pass would;
// the others keep their fit size and their children's sizes from the last run.
void StackPass::refitChanged() noexcept {
  for (std::uint32_t i = 0; i < containers_; ++i) {
    const std::uint32_t t = s_.morder[i];
    if ((s_.flags[t] & kRefit) != 0) {
      const Vec2 fit = measureContainer(t, boxOf(t).available);
      if (!sameBits(fit, s_.fit[t])) {
        s_.fit[t] = fit;
        if ((s_.kind[t] & kLinked) != 0) s_.flags[s_.parent[t]] |= kRefit;
      }
    }
    s_.flags[t] |= kFitDone;
  }
}

// The content of an item that fits it: a container's fit size, or the measurer's answer.
TARN_UI_STACK_HOT Vec2 StackPass::content(std::uint32_t k, double max_width) noexcept {
  if (linkedContainer(k)) return (s_.flags[k] & kFitDone) != 0 ? s_.fit[k] : Vec2{};
  if ((s_.flags[k] & kMeasured) == 0 && measures_stand_ && (s_.kind[k] & kKnown) != 0) {
    s_.flags[k] |= kMeasured;
  } else if ((s_.flags[k] & kMeasured) == 0) {
    Vec2 size{};
    // The identifier as linked, which linkageHolds() found unchanged (the element may be far off).
    if (measurer_.measure != nullptr) size = measurer_.measure(measurer_.context, s_.link_id[k], max_width);
    s_.fit[k] = Vec2{length(size.x), length(size.y)};
    s_.flags[k] |= kMeasured;
    s_.kind[k] |= kKnown;
  }
  return s_.fit[k];
}

// An item's sizes on the axes of its container (row: main is x).
TARN_UI_STACK_HOT void StackPass::prepare(std::uint32_t k, bool row) noexcept {
  const StackKid& it = s_.items[k];
  Vec2 c{};
  if (!it.fixed_main || !it.fixed_cross) c = content(k, it.measure_width);
  StackItemSizes& z = s_.item[k];
  z.base = it.fixed_main ? it.size_main : (row ? c.x : c.y);
  z.hyp = clampKnown(z.base, it.min_main, it.max_main);
  z.target = z.hyp;
  z.cross = clampKnown(it.fixed_cross ? it.size_cross : (row ? c.y : c.x), it.min_cross, it.max_cross);
  z.fit_main = !it.fixed_main;
  z.fit_cross = !it.fixed_cross;
  z.frozen = false;
}

// The container's content size plus padding, laid out over `available` inner main length.
Vec2 StackPass::measureContainer(std::uint32_t container, double available) noexcept {
  const StackBox& box = boxOf(container);
  const bool row = box.row;
  const double gap = box.gap;
  const double line_gap = box.line_gap;
  double main = 0.0;
  double cross = 0.0;
  std::uint32_t count = 0;
  // A line sums its items as it prepares them (the common case: one walk of the list), and
  // without weights also what its placement will need.
  const bool line = box.flow == StackFlow::line;
  double line_used = box.count > 0 ? gap * (box.count - 1) : 0.0;
  for (std::uint32_t k = s_.head[container]; k != kNone; k = s_.next[k]) {
    prepare(k, row);
    ++count;
    if (line) {
      const double outer = s_.item[k].hyp + s_.items[k].margin_main;
      main += outer;
      line_used += outer;
      cross = maxOf(cross, s_.item[k].cross + s_.items[k].margin_cross);
    }
  }
  s_.boxes[s_.cslot[container]].used = line_used;
  if (count > 0 && line) {
    main += gap * (count - 1);
  } else if (count > 0 && box.flow == StackFlow::wrap) {
    double line_main = 0.0;
    double line_cross = 0.0;
    std::uint32_t in_line = 0;
    std::uint32_t lines = 0;
    const auto close = [&] {
      main = maxOf(main, line_main);
      cross += line_cross + (lines > 0 ? line_gap : 0.0);
      ++lines;
    };
    for (std::uint32_t k = s_.head[container]; k != kNone; k = s_.next[k]) {
      const double outer_main = s_.item[k].hyp + s_.items[k].margin_main;
      if (in_line > 0 && line_main + gap + outer_main > available) {
        close();
        line_main = line_cross = 0.0;
        in_line = 0;
      }
      line_main += (in_line > 0 ? gap : 0.0) + outer_main;
      line_cross = maxOf(line_cross, s_.item[k].cross + s_.items[k].margin_cross);
      ++in_line;
    }
    close();
  } else if (count > 0) {
    const std::uint32_t columns = gridColumns(box, available, gap, count);
    const double cell_main = row ? box.cell.x : box.cell.y;
    const double cell_cross = row ? box.cell.y : box.cell.x;
    double widest = 0.0;
    for (std::uint32_t k = s_.head[container]; k != kNone; k = s_.next[k]) {
      widest = maxOf(widest, s_.item[k].hyp + s_.items[k].margin_main);
    }
    const double cell = cell_main > 0.0            ? cell_main
                        : std::isfinite(available) ? maxOf(0.0, (available - gap * (columns - 1)) / columns)
                                                   : widest;
    const std::uint32_t used = std::min(columns, count);
    main = cell * used + gap * (used - 1);
    double line_cross = 0.0;
    std::uint32_t column = 0;
    std::uint32_t lines = 0;
    for (std::uint32_t k = s_.head[container]; k != kNone; k = s_.next[k]) {
      line_cross = maxOf(line_cross, s_.item[k].cross + s_.items[k].margin_cross);
      if (++column == columns || s_.next[k] == kNone) {
        cross += (cell_cross > 0.0 ? cell_cross : line_cross) + (lines > 0 ? line_gap : 0.0);
        ++lines;
        column = 0;
        line_cross = 0.0;
      }
    }
  }
  const double pad_x = box.pad.left + box.pad.right;
  const double pad_y = box.pad.top + box.pad.bottom;
  return row ? Vec2{main + pad_x, cross + pad_y} : Vec2{cross + pad_x, main + pad_y};
}

// The element's rectangle: from its container's placement, else from its anchors against its
// parent, resolving the unresolved ancestors first (iteratively: trees may be deep).
void StackPass::resolve(std::uint32_t k) noexcept {
  std::uint32_t top = 0;
  for (std::uint32_t j = k; j != kNone && (s_.flags[j] & kOnChain) == 0 && !resolved(j); j = s_.parent[j]) {
    s_.flags[j] |= kOnChain;
    s_.stack[top++] = j;
  }
  const Rect viewport = canvas_.viewport;
  while (top > 0) {
    const std::uint32_t e = s_.stack[--top];
    s_.flags[e] = static_cast<std::uint16_t>(s_.flags[e] & ~kOnChain);
    const std::uint32_t p = s_.parent[e];
    // An unresolved parent here closes a parent cycle: the viewport stands in for it.
    const bool parent_known = p != kNone && resolved(p);
    if (parent_known && linkedContainer(p) && elements_[e].visible) {
      place(p);
      if (resolved(e)) continue;
    }
    s_.rect[e] = unplacedRect(e, parent_known ? rectOf(p) : viewport);
    s_.flags[e] |= kResolved;
  }
}

// An element no container places: its anchored rectangle, after a fitting container has written
// its size into its offsets (see StackLayout::fit_width).
Rect StackPass::unplacedRect(std::uint32_t k, const Rect& parent) noexcept {
  UiTransform2d& t = elements_[k].transform;
  if (!linkedContainer(k)) return t.computeLocalRect(parent);
  StackEntry& entry = entryOf(k);
  const StackLayout& layout = entry.stack;
  if (!layout.fit_width && !layout.fit_height) return t.computeLocalRect(parent);
  const Rect anchored = t.computeLocalRect(parent);
  const bool row = layout.direction == StackDirection::row;
  const bool fit_main = row ? layout.fit_width : layout.fit_height;
  const double pad = row ? length(layout.padding.left) + length(layout.padding.right)
                         : length(layout.padding.top) + length(layout.padding.bottom);
  const double outer = length(row ? anchored.width() : anchored.height());
  Vec2 size = measureContainer(k, fit_main ? kNoLimit : maxOf(0.0, outer - pad));
  if (entry.has_item) {
    const StackItem& it = entry.item;
    size.x = clampSize(size.x, length(it.min_size.x), maxLength(it.max_size.x));
    size.y = clampSize(size.y, length(it.min_size.y), maxLength(it.max_size.y));
  }
  const Vec2 f{fraction(layout.fit_origin.x), fraction(layout.fit_origin.y)};
  Offsets o = t.offsets;
  if (!entry.has_written || !sameBits(o, entry.written)) {
    // The host placed it (first time, or offsets written since): the point at fit_origin of the
    // offsets' span is where it stays.
    const double qx = o.left + f.x * (o.right - o.left);
    const double qy = o.top + f.y * (o.bottom - o.top);
    entry.anchor_point = Vec2{std::isfinite(qx) ? qx : 0.0, std::isfinite(qy) ? qy : 0.0};
  }
  // With anchors apart the offsets also cancel the anchored span: left = span*f + q - f*size.
  const auto fitAxis = [](double& lo, double& hi, double span, double q, double fr, double size_axis) {
    if (!std::isfinite(span)) span = 0.0;
    lo = (span * fr + q) - fr * size_axis;
    hi = (q + (1.0 - fr) * size_axis) - span * (1.0 - fr);
  };
  if (layout.fit_width) {
    fitAxis(o.left, o.right, parent.width() * (t.anchors.right - t.anchors.left), entry.anchor_point.x, f.x, size.x);
  }
  if (layout.fit_height) {
    fitAxis(o.top, o.bottom, parent.height() * (t.anchors.bottom - t.anchors.top), entry.anchor_point.y, f.y, size.y);
  }
  writeOffsets(k, t.anchors, o);
  entry.written = t.offsets;
  entry.has_written = true;
  return t.computeLocalRect(parent);
}

TARN_UI_STACK_HOT void StackPass::writeOffsets(std::uint32_t k, Anchors anchors, Offsets offsets) noexcept {
  UiTransform2d& t = elements_[k].transform;
  if (sameBits(t.anchors, anchors) && sameBits(t.offsets, offsets)) return;
  t.anchors = anchors;
  t.offsets = offsets;
  ++written_;
  if (tracker_ != nullptr) tracker_->markChanged(elements_[k].id);
}

template <bool kRowAxis>
TARN_UI_STACK_HOT void StackPass::write(std::uint32_t k, double main_pos, double cross_pos, double main_size,
                                        double cross_size, const Rect& container) noexcept {
  const double x = kRowAxis ? main_pos : cross_pos;
  const double y = kRowAxis ? cross_pos : main_pos;
  const double w = kRowAxis ? main_size : cross_size;
  const double h = kRowAxis ? cross_size : main_size;
  writeOffsets(k, Anchors{}, Offsets{x, y, x + w, y + h});
  if (linkedContainer(k)) {
    s_.rect[k] = elements_[k].transform.computeLocalRect(container);
    s_.flags[k] |= kResolved | kPlacedRect;
  }
}

void StackPass::place(std::uint32_t container) noexcept {
  if ((s_.flags[container] & kPlaced) != 0) return;
  s_.flags[container] |= kPlaced;
  StackBox& box = s_.boxes[s_.cslot[container]];
  const Rect r = s_.rect[container];
  const bool row = box.row;
  const Insets pad = box.pad;
  const double extent_main = row ? r.width() : r.height();
  const double extent_cross = row ? r.height() : r.width();
  const double pad_before = row ? pad.top : pad.left;  // on the cross axis
  const double pad_after = row ? pad.bottom : pad.right;
  const bool line = box.flow == StackFlow::line;
  // A line aligned at the centre or the end is anchored there while the container's cross extent
  // is an ordinary length that holds its padding: the items then keep their transforms when it
  // changes (inner_cross is that extent less the padding, so the anchored rectangles are the same).
  const bool anchored = line && (box.align == StackAlign::center || box.align == StackAlign::end) &&
                        extent_cross >= 0.0 && extent_cross <= kMaxLayoutLength &&
                        extent_cross - pad_before - pad_after >= 0.0;
  const bool free_main = line && box.justify == StackJustify::start && !box.grows;
  const bool free_cross = line && (box.align == StackAlign::start || anchored);
  // The measure pass prepared the children of every container, on these axes.
  const bool prepared = (s_.flags[container] & kFitDone) != 0;
  const bool kept = prepared && placements_stand_ && box.placed && (s_.flags[container] & kRefit) == 0 &&
                    (free_main || sameBits(extent_main, box.placed_main)) &&
                    ((free_cross && box.free_cross) || sameBits(extent_cross, box.placed_cross));
  box.placed = true;
  box.free_cross = free_cross;
  box.placed_main = extent_main;
  box.placed_cross = extent_cross;
  if (kept) {
    if (box.nests) keepPlacement(container, r);
    return;
  }
  const double inner_w = maxOf(0.0, length(r.width()) - pad.left - pad.right);
  const double inner_h = maxOf(0.0, length(r.height()) - pad.top - pad.bottom);
  const double space = row ? inner_w : inner_h;
  const double inner_cross = row ? inner_h : inner_w;
  const Vec2 start = row ? Vec2{pad.left, pad.top} : Vec2{pad.top, pad.left};  // (main, cross)
  const double gap = box.gap;
  const double line_gap = box.line_gap;
  if (!prepared) {
    for (std::uint32_t k = s_.head[container]; k != kNone; k = s_.next[k]) prepare(k, row);
  }
  const std::uint32_t count = box.count;
  if (count == 0) return;
  if (box.flow == StackFlow::grid) {
    placeGrid(box, container, start, space, r);
    return;
  }
  if (line) {
    // Without weights every target stays the hypothetical size prepare() gave it.
    if (box.grows) resolveLine(s_.head[container], count, space, gap);
    const double used = box.grows || !prepared ? -1.0 : box.used;
    if (!anchored) {
      positionLine(box, s_.head[container], count, start, space, inner_cross, r, used);
    } else if (box.align == StackAlign::center) {
      // Against the centre: inner_cross / 2 + pad_before is extent / 2 + (pad_before - pad_after) / 2.
      positionLine(box, s_.head[container], count, Vec2{start.x, (pad_before - pad_after) / 2.0}, space, 0.0, r, used,
                   0.5);
    } else {
      positionLine(box, s_.head[container], count, Vec2{start.x, -pad_after}, space, 0.0, r, used, 1.0);
    }
    return;
  }
  // Wrap: lines break before the item that would pass the inner main size.
  double cross_pos = start.y;
  std::uint32_t first = s_.head[container];
  std::uint32_t in_line = 0;
  double line_main = 0.0;
  double line_cross = 0.0;
  for (std::uint32_t k = first;; k = s_.next[k]) {
    const bool end = k == kNone;
    const double outer_main = end ? 0.0 : s_.item[k].hyp + s_.items[k].margin_main;
    if (end || (in_line > 0 && line_main + gap + outer_main > space)) {
      if (box.grows) resolveLine(first, in_line, space, gap);
      positionLine(box, first, in_line, Vec2{start.x, cross_pos}, space, line_cross, r);
      if (end) break;
      cross_pos += line_cross + line_gap;
      first = k;
      in_line = 0;
      line_main = line_cross = 0.0;
    }
    line_main += (in_line > 0 ? gap : 0.0) + outer_main;
    line_cross = maxOf(line_cross, s_.item[k].cross + s_.items[k].margin_cross);
    ++in_line;
  }
}

// A placement that stands: the children keep their transforms; the containers among them get
// their rectangles against the container's new one.
void StackPass::keepPlacement(std::uint32_t container, const Rect& rect) noexcept {
  for (std::uint32_t k = s_.head[container]; k != kNone; k = s_.next[k]) {
    if (!linkedContainer(k)) continue;
    s_.rect[k] = elements_[k].transform.computeLocalRect(rect);
    s_.flags[k] |= kResolved | kPlacedRect;
  }
}

// CSS's resolution of flexible lengths for growing (no shrinking): share the free space by
// weight, clamp, freeze the violators of the sign of the total violation, and share again.
void StackPass::resolveLine(std::uint32_t first, std::uint32_t count, double space, double gap) noexcept {
  StackItemSizes* const sizes = s_.item;
  const StackKid* const kids = s_.items;
  const std::uint32_t* const next = s_.next;
  // The margins take their room as the gaps do. The first walk also freezes the items that cannot
  // grow and sums, for the first round, the frozen targets and the others' bases and weights; each
  // round's freezing walk sums them for the next. Every sum runs in list order over the same
  // values as a walk of its own would, so it has the same bits.
  double gaps = gap * (count - 1);
  double hypothetical = 0.0;
  std::uint32_t unfrozen = 0;
  double used = 0.0;
  double weights = 0.0;
  std::uint32_t k = first;
  for (std::uint32_t i = 0; i < count; ++i, k = next[k]) {
    StackItemSizes& z = sizes[k];
    const StackKid& it = kids[k];
    z.target = z.hyp;
    hypothetical += z.hyp;
    gaps += it.margin_main;
    z.frozen = it.grow <= 0.0 || z.base > z.hyp;
    unfrozen += z.frozen ? 0 : 1;
    used += z.frozen ? z.target : z.base;
    weights += z.frozen ? 0.0 : it.grow;
  }
  if (!(hypothetical + gaps < space)) return;  // no free space: every target stays hypothetical
  const double initial_free = space - gaps - used;
  for (std::uint32_t round = 0; unfrozen > 0 && round <= count; ++round) {
    double free = space - gaps - used;
    if (weights < 1.0 && std::fabs(initial_free * weights) < std::fabs(free)) free = initial_free * weights;
    const double shared = weights;
    double violation = 0.0;
    k = first;
    for (std::uint32_t i = 0; i < count; ++i, k = next[k]) {
      StackItemSizes& z = sizes[k];
      if (z.frozen) continue;
      const StackKid& it = kids[k];
      const double wanted = z.base + free * (it.grow / shared);
      z.target = clampSize(wanted, it.min_main, it.max_main);
      violation += z.target - wanted;
    }
    used = 0.0;
    weights = 0.0;
    k = first;
    for (std::uint32_t i = 0; i < count; ++i, k = next[k]) {
      StackItemSizes& z = sizes[k];
      const double grow = kids[k].grow;
      if (!z.frozen) {
        // Without a violation every item freezes; else the same expression as above, so the same
        // bits: the unclamped target of this round.
        bool freeze = violation == 0.0;
        if (!freeze) {
          const double wanted = z.base + free * (grow / shared);
          freeze = violation > 0.0 ? z.target > wanted : z.target < wanted;
        }
        if (freeze) {
          z.frozen = true;
          --unfrozen;
        }
      }
      used += z.frozen ? z.target : z.base;
      weights += z.frozen ? 0.0 : grow;
    }
  }
}

// `used`: the gaps and the items' outer main sizes, when the caller knows them (else below 0).
void StackPass::positionLine(const StackBox& box, std::uint32_t first, std::uint32_t count, Vec2 start, double space,
                             double line_cross, const Rect& container, double used, double anchor) noexcept {
  const bool row = box.row;
  const double gap = box.gap;
  std::uint32_t k = first;
  double free = 0.0;  // read only when justifying away from the start
  if (box.justify != StackJustify::start) {
    if (used < 0.0) {
      used = gap * (count - 1);
      for (std::uint32_t i = 0; i < count; ++i, k = s_.next[k]) used += s_.item[k].target + s_.items[k].margin_main;
    }
    free = space - used;
  }
  double pos = start.x;
  double between = gap;
  switch (box.justify) {
    case StackJustify::start: break;
    case StackJustify::center: pos += free / 2.0; break;
    case StackJustify::end: pos += free; break;
    case StackJustify::space_between:
      if (count > 1 && free > 0.0) between += free / (count - 1);
      break;
  }
  const Line line{first, count, pos, between, start.y, line_cross, anchor};
  if (row) {
    positionOnAxis<true>(box, line, container);
  } else {
    positionOnAxis<false>(box, line, container);
  }
}

template <bool kRowAxis>
void StackPass::positionOnAxis(const StackBox& box, const Line& line, const Rect& container) noexcept {
  switch (box.align) {
    case StackAlign::start:
      return box.plain ? positionItems<kRowAxis, StackAlign::start, true>(line, container)
                       : positionItems<kRowAxis, StackAlign::start, false>(line, container);
    case StackAlign::center:
      return box.plain ? positionItems<kRowAxis, StackAlign::center, true>(line, container)
                       : positionItems<kRowAxis, StackAlign::center, false>(line, container);
    case StackAlign::end:
      return box.plain ? positionItems<kRowAxis, StackAlign::end, true>(line, container)
                       : positionItems<kRowAxis, StackAlign::end, false>(line, container);
    case StackAlign::stretch:
      return box.plain ? positionItems<kRowAxis, StackAlign::stretch, true>(line, container)
                       : positionItems<kRowAxis, StackAlign::stretch, false>(line, container);
  }
}

// The items of a line one after another from line.pos, `between` apart, each aligned in the line's
// cross size; one copy per axis and alignment, so the loop carries no choice of either.
// The scratch's arrays are read through locals: the compiler then keeps them in registers across
// the writes to the elements. kPlain: every item is a leaf placed as one without settings
// (StackBox::plain), so neither their settings nor their kinds are read.
template <bool kRowAxis, StackAlign kAlign, bool kPlain>
void StackPass::positionItems(const Line& line, const Rect& container) noexcept {
  const StackItemSizes* const sizes = s_.item;
  const StackKid* const kids = s_.items;
  const std::uint32_t* const next = s_.next;
  const std::uint8_t* const kind = s_.kind;
  UiElement* const elements = elements_;
  LayoutTracker* const tracker = tracker_;
  const double line_cross = line.cross;
  const double cross_start = line.cross_start;
  const double between = line.between;
  const double anchor = kAlign == StackAlign::center || kAlign == StackAlign::end ? line.anchor : 0.0;
  const Anchors anchors = kRowAxis ? Anchors{0.0, anchor, 0.0, anchor} : Anchors{anchor, 0.0, anchor, 0.0};
  double pos = line.pos;
  std::size_t written = 0;
  std::uint32_t k = line.first;
  for (std::uint32_t i = 0; i < line.count; ++i, k = next[k]) {
    const StackItemSizes& z = sizes[k];
    const StackKid& it = kPlain ? kDefaultKid : kids[k];
    const double margin_cross = it.margin_cross;
    const bool stretch = kAlign == StackAlign::stretch && z.fit_cross;
    const double cross = stretch ? clampSize(line_cross - margin_cross, it.min_cross, it.max_cross) : z.cross;
    double cross_pos = cross_start + it.lead_cross;
    if constexpr (kAlign == StackAlign::center) cross_pos += (line_cross - (cross + margin_cross)) / 2.0;
    if constexpr (kAlign == StackAlign::end) cross_pos += line_cross - (cross + margin_cross);
    const double main_pos = pos + it.lead_main;
    const double x = kRowAxis ? main_pos : cross_pos;
    const double y = kRowAxis ? cross_pos : main_pos;
    const double w = kRowAxis ? z.target : cross;
    const double h = kRowAxis ? cross : z.target;
    UiElement& e = elements[k];
    const Offsets o{x, y, x + w, y + h};
    if (!placedAt(e.transform, anchors, o)) {
      e.transform.anchors = anchors;
      e.transform.offsets = o;
      ++written;
      if (tracker != nullptr) tracker->markChanged(e.id);
    }
    if (!kPlain && (kind[k] & kContainer) != 0) {
      s_.rect[k] = e.transform.computeLocalRect(container);
      s_.flags[k] |= kResolved | kPlacedRect;
    }
    pos += z.target + it.margin_main + between;
  }
  written_ += written;
}

// Cells of equal main size in lines of `columns`; a line as tall as its tallest item (or the cell).
// Each item fills its cell (stretch, for sizes that fit content) or sits in it by `align`.
void StackPass::placeGrid(const StackBox& box, std::uint32_t container, Vec2 start, double space,
                          const Rect& container_rect) noexcept {
  const bool row = box.row;
  const double gap = box.gap;
  const double line_gap = box.line_gap;
  const std::uint32_t count = box.count;
  const std::uint32_t columns = gridColumns(box, space, gap, count);
  const double cell_main = row ? box.cell.x : box.cell.y;
  const double cell_cross = row ? box.cell.y : box.cell.x;
  const double cell = cell_main > 0.0 ? cell_main : maxOf(0.0, (space - gap * (columns - 1)) / columns);
  const auto within = [&](double cell_length, double size) {
    if (box.align == StackAlign::center) return (cell_length - size) / 2.0;
    if (box.align == StackAlign::end) return cell_length - size;
    return 0.0;
  };
  double cross_pos = start.y;
  std::uint32_t first = s_.head[container];
  while (first != kNone) {
    double line_cross = cell_cross;
    std::uint32_t k = first;
    for (std::uint32_t c = 0; c < columns && k != kNone; ++c, k = s_.next[k]) {
      if (cell_cross <= 0.0) line_cross = maxOf(line_cross, s_.item[k].cross + s_.items[k].margin_cross);
    }
    k = first;
    for (std::uint32_t c = 0; c < columns && k != kNone; ++c, k = s_.next[k]) {
      const StackItemSizes& z = s_.item[k];
      const bool stretch = box.align == StackAlign::stretch;
      const StackKid& it = s_.items[k];
      const double margin_main = it.margin_main;
      const double margin_cross = it.margin_cross;
      const double main = stretch && z.fit_main ? clampSize(cell - margin_main, it.min_main, it.max_main) : z.hyp;
      const double cross =
          stretch && z.fit_cross ? clampSize(line_cross - margin_cross, it.min_cross, it.max_cross) : z.cross;
      const double main_pos = start.x + (cell + gap) * c + within(cell, main + margin_main) + it.lead_main;
      const double item_cross_pos = cross_pos + within(line_cross, cross + margin_cross) + it.lead_cross;
      if (row) {
        write<true>(k, main_pos, item_cross_pos, main, cross, container_rect);
      } else {
        write<false>(k, main_pos, item_cross_pos, main, cross, container_rect);
      }
    }
    first = k;
    cross_pos += line_cross + line_gap;
  }
}

}  // namespace tarn_ui
