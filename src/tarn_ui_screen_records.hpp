// tarn_ui_screen_records: the kinds a UiScreen binds and the records it keeps by value (its
// binding pools and index, the change log, hit-testing boxes). The records are the screen's own
// (namespace screen_detail): included through tarn_ui_screen.hpp, read by the painter, not an API.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_scroll.hpp"
#include "tarn_ui_transform.hpp"

namespace tarn_ui {

enum class WidgetKind : std::uint8_t {
  none = 0,  // no widget (the element may still have a fader)
  hoverable = 1,
  button = 2,
  slider = 3,
  scroll_bar = 4,
  scroll_box = 5,
};

// A focus group: the descendants of an element (a panel, a dialog, a scroll view's content) that
// focus moves among. The group of an element is its innermost ancestor that is a group.
//   open:    arrows prefer the group: they look inside it first and leave it only when nothing
//            inside lies in that direction. Tab ignores open groups.
//   contain: focus never leaves by arrows or Tab (wrapping, when on, stays inside too); an open
//            group inside a contained one may leave towards the rest of the contained one.
// A pointer press or setFocus may still put focus anywhere.
enum class FocusGroup : std::uint8_t {
  none = 0,
  open = 1,
  contain = 2,
};

namespace screen_detail {

struct FocusNode;  // what an element hands down to its descendants for focus

// Where an element stood in the canvas's store when last looked up (kNoHint: not yet). The canvas
// only appends, so an element never moves and a later one with the same identifier never hides it:
// an index whose element still has the identifier is the one findElement would give.
using StoreHint = std::uint32_t;
inline constexpr StoreHint kNoHint = 0xFFFFFFFFu;

// Fixed-size chunks that never move, with a free list: addresses stay valid until a slot is freed.
template <class T>
class StablePool {
 public:
  static constexpr std::uint32_t kChunk = 32;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Slot {
    T value{};
    ElementId owner = 0;  // 0: free
    std::uint32_t next_free = kNone;
    // The fade level of a bar or fader as the last layout saw it (in the slot's padding).
    float seen_level = -1.0f;
    // The owner's and its parent's places in the store, for the layout's pass over every widget.
    StoreHint owner_at = kNoHint;
    StoreHint parent_at = kNoHint;
  };

  // Makes sure `count` acquire() calls cannot fail. False when memory ran out (nothing visible
  // changed: only spare capacity may have been added).
  bool reserve(std::uint32_t count, std::pmr::memory_resource* resource) noexcept;
  // A free slot, reset to T{} and owned by `owner`; reserve must have made room.
  std::uint32_t acquire(ElementId owner) noexcept;
  // Frees the slot for reuse after the next recycle(): its value stays as it is until then, so a
  // widget operation still running on it (a hook unbound its own widget) touches no other widget.
  void release(std::uint32_t index) noexcept;
  void recycle() noexcept;
  void deinit(std::pmr::memory_resource* resource) noexcept;

  [[nodiscard]] Slot& at(std::uint32_t index) noexcept { return chunks_[index / kChunk][index % kChunk]; }
  [[nodiscard]] const Slot& at(std::uint32_t index) const noexcept { return chunks_[index / kChunk][index % kChunk]; }
  // Slots ever used: iterate 0..used() and skip those whose owner is 0.
  [[nodiscard]] std::uint32_t used() const noexcept { return used_; }
  [[nodiscard]] std::uint32_t live() const noexcept { return live_; }

 private:
  bool addChunk(std::pmr::memory_resource* resource) noexcept;

  Slot** chunks_ = nullptr;
  std::uint32_t chunk_count_ = 0;
  std::uint32_t chunk_capacity_ = 0;
  std::uint32_t used_ = 0;
  std::uint32_t live_ = 0;
  std::uint32_t free_head_ = kNone;
  std::uint32_t free_count_ = 0;
  std::uint32_t released_head_ = kNone;
};

inline constexpr std::int8_t kNoLayer = -128;

struct IndexEntry {
  ElementId id = 0;  // 0: empty
  WidgetKind kind = WidgetKind::none;
  std::uint32_t widget = StablePool<int>::kNone;
  std::uint32_t fader = StablePool<int>::kNone;
  // Focus settings: kept when the element is bound again, forgotten by unbind.
  std::int8_t focusable = -1;  // -1: by widget kind, 0: never, 1: always (when bound)
  FocusGroup focus_group = FocusGroup::none;
  std::int32_t tab_index = 0;
  // The subtree's layer (see UiScreen::setLayer); kNoLayer: inherited from the parent.
  std::int8_t layer = kNoLayer;
  // Shown selected by painters (see UiScreen::setSelected); kept on rebinding, forgotten by unbind.
  bool selected = false;
};

// Element identifier to bindings: open addressing with linear probing, at most half full.
class BindingIndex {
 public:
  [[nodiscard]] IndexEntry* find(ElementId id) noexcept {
    return const_cast<IndexEntry*>(static_cast<const BindingIndex&>(*this).find(id));
  }
  [[nodiscard]] const IndexEntry* find(ElementId id) const noexcept {
    if (count_ == 0 || id == 0) return nullptr;
    for (std::size_t i = home(id);; i = (i + 1) & (capacity_ - 1)) {
      if (slots_[i].id == id) return &slots_[i];
      if (slots_[i].id == 0) return nullptr;
    }
  }
  // Makes sure `count` inserts of new identifiers cannot fail. False when memory ran out.
  bool reserve(std::size_t count, std::pmr::memory_resource* resource) noexcept;
  IndexEntry& insert(ElementId id) noexcept;
  void erase(ElementId id) noexcept;
  void deinit(std::pmr::memory_resource* resource) noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return count_; }

 private:
  [[nodiscard]] std::size_t home(ElementId id) const noexcept {
    std::uint64_t h = id * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & (capacity_ - 1);
  }

  IndexEntry* slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t count_ = 0;
};

struct SliderBinding {
  Slider slider{};
  Orientation orientation = Orientation::horizontal;
  // The places of the fill and handle elements in the store (see StoreHint).
  StoreHint fill_at = kNoHint;
  StoreHint handle_at = kNoHint;
};

struct BoxBinding {
  ScrollBox box{};
  // The scroll offset the content's transform shows.
  Vec2 applied_offset{};
  // The content's offsets as the host placed them, at scroll offset placed_at, and the offsets
  // the screen last wrote. Each frame writes placed + (offset - placed_at), so scrolling back
  // returns the content to its place bit for bit; offsets the host wrote since (they differ from
  // `written`) are taken as placed at the offset shown then.
  Offsets placed{};
  Vec2 placed_at{};
  Offsets written{};
  bool has_placed = false;
};

// What changed on a screen, as a sequence of serial numbers: changes of single elements (their
// `state`, the focus shown on them, their rectangle) with the element, and changes of anything
// else (flags, fades, bindings, marks) with none. Readers remember the serial they last saw.
class ChangeLog {
 public:
  bool reserve(std::size_t count, std::pmr::memory_resource* resource) noexcept;
  void deinit(std::pmr::memory_resource* resource) noexcept;
  // One element's painted state changed. A full log forgets its entries (readers then see that
  // everything changed), so recording never fails.
  void element(ElementId id) noexcept;
  void everything() noexcept;
  // Every rectangle under the element (itself included) may have moved, and nothing else did. Past
  // kSubtrees entries kept, the log records everything instead.
  void subtree(ElementId id) noexcept;
  static constexpr std::size_t kSubtrees = 16;
  // Continues from at least `serial`, as if everything changed there (after a move).
  void skipTo(std::uint64_t serial) noexcept;
  // Forgets the entries before `serial`: readers that saw less than serial - 1 see everything.
  void forgetBefore(std::uint64_t serial) noexcept;
  [[nodiscard]] std::uint64_t serial() const noexcept { return serial_; }
  // Room for `more` entries beside those kept now (growth doubles, so this settles).
  bool reserveRoom(std::size_t more, std::pmr::memory_resource* resource) noexcept {
    return more <= capacity_ - count_ || reserve(count_ + more, resource);
  }
  [[nodiscard]] std::uint64_t everythingSerial() const noexcept { return everything_at_; }
  // The elements changed after `seen`, oldest first (an element may appear more than once); false
  // when more than elements changed, or the log no longer reaches back that far.
  [[nodiscard]] bool since(std::uint64_t seen, std::span<const ElementId>* out) const noexcept;
  // The subtrees recorded after `seen`, oldest first; meaningful when since(seen) is true.
  [[nodiscard]] std::span<const ElementId> subtreesSince(std::uint64_t seen) const noexcept;

 private:
  ElementId subtree_ids_[kSubtrees]{};
  std::uint64_t subtree_serials_[kSubtrees]{};
  std::size_t subtree_count_ = 0;
  ElementId* ids_ = nullptr;
  std::uint64_t* serials_ = nullptr;  // shares the block of ids_
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t serial_ = 1;
  std::uint64_t everything_at_ = 1;
  // Every element change with a serial from here on is in the log.
  std::uint64_t complete_from_ = 2;
};

// Elements the next layout must look at again (widgets whose state or value moved, elements the
// host marked). Past its capacity it stops listing and asks for every element instead.
class TouchList {
 public:
  bool reserve(std::size_t count, std::pmr::memory_resource* resource) noexcept;
  void deinit(std::pmr::memory_resource* resource) noexcept;
  void add(ElementId id) noexcept {
    if (overflowed_ || (count_ > 0 && ids_[count_ - 1] == id)) return;
    if (count_ == capacity_) {
      overflowed_ = true;
      return;
    }
    ids_[count_++] = id;
  }
  void all() noexcept { overflowed_ = true; }
  void clear() noexcept {
    count_ = 0;
    overflowed_ = false;
  }
  [[nodiscard]] bool overflowed() const noexcept { return overflowed_; }
  [[nodiscard]] std::span<const ElementId> ids() const noexcept { return {ids_, count_}; }

 private:
  ElementId* ids_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  bool overflowed_ = true;  // the first layout looks at everything
};

inline constexpr Rect kNoClipRect{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};

// What hit testing needs to know of an element from its ancestors: whether it or one of them is
// hidden or disabled, its layer, and the overlay it lies in (-1: none).
// `clip` bounds where the pointer may take the element (every enclosing scroll view's rectangle),
// `inner` where it may take its children (the element's own rectangle added when it is a view).
struct Resolved {
  std::uint32_t epoch = 0;
  bool hidden = false;
  bool disabled = false;
  std::int8_t layer = 0;
  std::int8_t overlay = -1;
  Rect clip = kNoClipRect;
  Rect inner = kNoClipRect;
};

// A node of hit testing's bounds over a run of the store: the box around the rectangles that can
// be hit (none NaN or inverted) and the highest paint order among its elements. Empty: a box that
// contains no point.
struct HitNode {
  Rect box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  std::int32_t max_order = std::numeric_limits<std::int32_t>::min();
};

}  // namespace screen_detail

}  // namespace tarn_ui
