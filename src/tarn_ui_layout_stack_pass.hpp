// tarn_ui_layout_stack_pass: the work of one StackLayouts::apply, over scratch arrays indexed by
// store position. Internal to the library (not installed); see tarn_ui_layout_stack.hpp.
// An apply first checks the linkage the last one left in the scratch (each element's identifier,
// parent and visibility, the children lists, copies of the settings): when every element still
// matches and no setting changed it is used as it stands, otherwise it is built again in one pass
// over the store (the table's lookups happen only then). Then containers are measured bottom-up
// and placed top-down; only the anchors and offsets that differ bit for bit are written. With the
// linkage kept, the sizes the last run measured stand when the measurer's answers cannot have
// moved (nothing is measured); otherwise every leaf it measured is asked again and only the
// containers above one whose answer changed bit for bit are measured again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_incremental.hpp"
#include "tarn_ui_layout_stack_settings.hpp"

namespace tarn_ui {

// One child's sizes on its container's axes, as the container's pass resolves them. Its limits
// and weight are read from its StackKid (kept small: the passes stream through these).
struct StackItemSizes {
  double base = 0.0;  // main axis: before clamping (the flex base size)
  double hyp = 0.0;   // main axis: clamped (the hypothetical main size)
  double target = 0.0;
  double cross = 0.0;  // cross axis: clamped
  bool fit_main = false;
  bool fit_cross = false;
  bool frozen = false;
};

// A child's StackItem with its lengths read as the layout reads them (see length() and
// maxLength() in the pass) and turned onto its container's axes: copied when the linkage is
// built, so a pass neither reads the table nor picks axes again.
struct StackKid {
  double size_main = 0.0;  // the fixed sizes
  double size_cross = 0.0;
  double min_main = 0.0;
  double max_main = kNoLimit;
  double min_cross = 0.0;
  double max_cross = kNoLimit;
  double grow = 0.0;
  double margin_main = 0.0;  // both sides
  double margin_cross = 0.0;
  double lead_main = 0.0;  // the side before the item
  double lead_cross = 0.0;
  double measure_width = kNoLimit;  // the fixed width, else the maximum
  bool fixed_main = false;
  bool fixed_cross = false;
};

// A container's StackLayout with its lengths read as the layout reads them, and the inner main
// length it wraps at while measuring (its fixed size, else its maximum, less padding).
struct StackBox {
  Insets pad{};
  Vec2 cell{};
  double gap = 0.0;
  double line_gap = 0.0;
  double available = 0.0;
  // Written by each measure of a line without weights: the gaps, then every item's main size and
  // margins, summed in the order a placement would sum them.
  double used = 0.0;
  std::uint32_t slot = 0;  // its entry in the settings table
  std::uint32_t columns = 0;
  std::uint32_t count = 0;  // its visible children
  StackFlow flow = StackFlow::line;
  StackAlign align = StackAlign::stretch;
  StackJustify justify = StackJustify::start;
  bool row = true;
  bool grows = false;  // a child with a weight above 0: lines resolve flexible lengths
  // Every child is a leaf with no margin and no cross limits: lines skip their settings and kinds.
  bool plain = true;
  bool nests = false;  // a child is a container
  // The children's last placement under this linkage, and the container's main and cross extents
  // it was made for. free_main / free_cross: the transforms written did not depend on that extent
  // (a line justified at the start without weights; a line aligned at the start, or at the centre
  // or end through anchors). An apply that finds the same sizes and extents keeps the placement.
  bool placed = false;
  bool free_main = false;
  bool free_cross = false;
  double placed_main = 0.0;
  double placed_cross = 0.0;
};

// The per-element arrays, carved from one block in this order (8-byte arrays first, then the
// 4-, 2- and 1-byte ones, so every array stays aligned). `boxes` has room for every element but
// holds one entry per container.
struct StackScratch {
  // The linkage, kept from one apply to the next (see the top of this file).
  ElementId* link_id = nullptr;      // each element's identifier when linked
  ElementId* link_parent = nullptr;  // and its parent_id
  StackKid* items = nullptr;         // a linked child's settings (the defaults without any)
  StackBox* boxes = nullptr;         // by container number (cslot)
  // Filled by each apply.
  Rect* rect = nullptr;  // an element's rectangle, once resolved this apply
  Vec2* fit = nullptr;   // a container's fit size (padding included), a leaf's measured content
  StackItemSizes* item = nullptr;
  // The linkage again.
  std::uint32_t* parent = nullptr;  // store index of the parent, or none
  std::uint32_t* next = nullptr;    // next visible sibling in a container's list
  std::uint32_t* head = nullptr;    // a container's first and last visible child
  std::uint32_t* tail = nullptr;
  std::uint32_t* cslot = nullptr;   // a container's number (its box, its place in order)
  std::uint32_t* order = nullptr;   // the containers' store indices, in store order
  std::uint32_t* morder = nullptr;  // the containers in the order of measuring
  std::uint32_t* stack = nullptr;   // work stack of the measure and resolve walks
  std::uint16_t* flags = nullptr;   // this apply's progress, cleared at its start
  std::uint8_t* kind = nullptr;     // the linkage's bits of each element

  static constexpr std::size_t kPerElement = 2 * sizeof(ElementId) + sizeof(StackKid) + sizeof(StackBox) +
                                             sizeof(Rect) + sizeof(Vec2) + sizeof(StackItemSizes) +
                                             8 * sizeof(std::uint32_t) + sizeof(std::uint16_t) + sizeof(std::uint8_t);
  // Store indices fit in 32 bits with one value left for "none".
  static constexpr std::size_t kMaxElements =
      std::min<std::size_t>(0xFFFF'FFFEu, std::numeric_limits<std::size_t>::max() / kPerElement);
  static constexpr std::size_t bytesFor(std::size_t count) noexcept { return count * kPerElement; }
  static StackScratch over(void* block, std::size_t capacity) noexcept;
};

class StackPass {
 public:
  // run's argument when the scratch holds no linkage to reuse.
  static constexpr std::uint32_t kNoPlan = 0xFFFF'FFFFu;

  StackPass(StackSettingsTable& table, UiCanvas& canvas, StackScratch scratch, ContentMeasurer measurer,
            LayoutTracker* tracker) noexcept;
  // `listed`: the containers of the linkage the last run left in the scratch, or kNoPlan.
  // `measures_stand`: every size measured by the last run (which had this linkage) stands: the
  // measurer's answers have not changed since, so nothing is measured again.
  // `placements_stand`: the children's transforms still hold what the last run wrote (nobody else
  // wrote them), so a container whose children's sizes and whose extents stand keeps them.
  // Returns the number of elements whose transform changed.
  std::size_t run(std::uint32_t listed, bool measures_stand, bool placements_stand) noexcept;
  // The containers of the linkage now in the scratch.
  [[nodiscard]] std::uint32_t containers() const noexcept { return containers_; }

 private:
  // One line's items to place: `count` of them from `first` along the list, the first at `pos`.
  struct Line {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    double pos = 0.0;
    double between = 0.0;  // the gap plus any share of free space
    double cross_start = 0.0;
    double cross = 0.0;  // the line's cross size
    // The cross anchor the items are written against (0: the container's start edge, 0.5 its
    // centre, 1 its end); cross_start and cross are then relative to that line.
    double anchor = 0.0;
  };

  [[nodiscard]] bool linkedContainer(std::uint32_t k) const noexcept;
  [[nodiscard]] bool resolved(std::uint32_t k) const noexcept;
  [[nodiscard]] const Rect& rectOf(std::uint32_t k) noexcept;
  [[nodiscard]] const StackBox& boxOf(std::uint32_t container) const noexcept;
  [[nodiscard]] StackEntry& entryOf(std::uint32_t container) const noexcept;

  [[nodiscard]] bool linkageHolds() const noexcept;
  void collect() noexcept;
  void link() noexcept;
  [[nodiscard]] std::uint32_t parentIndex(std::uint32_t i) noexcept;
  void orderMeasures() noexcept;
  void measureAll() noexcept;
  void remeasureLeaves() noexcept;
  void refitChanged() noexcept;
  [[nodiscard]] Vec2 content(std::uint32_t k, double max_width) noexcept;
  void prepare(std::uint32_t k, bool row) noexcept;
  [[nodiscard]] Vec2 measureContainer(std::uint32_t container, double available) noexcept;

  void resolve(std::uint32_t k) noexcept;
  [[nodiscard]] Rect unplacedRect(std::uint32_t k, const Rect& parent) noexcept;
  void place(std::uint32_t container) noexcept;
  void resolveLine(std::uint32_t first, std::uint32_t count, double space, double gap) noexcept;
  void positionLine(const StackBox& box, std::uint32_t first, std::uint32_t count, Vec2 start, double space,
                    double line_cross, const Rect& container, double used = -1.0, double anchor = 0.0) noexcept;
  void keepPlacement(std::uint32_t container, const Rect& rect) noexcept;
  void placeGrid(const StackBox& box, std::uint32_t container, Vec2 start, double space,
                 const Rect& container_rect) noexcept;
  template <bool kRowAxis>
  void positionOnAxis(const StackBox& box, const Line& line, const Rect& container) noexcept;
  template <bool kRowAxis, StackAlign kAlign, bool kPlain>
  void positionItems(const Line& line, const Rect& container) noexcept;
  template <bool kRowAxis>
  void write(std::uint32_t k, double main_pos, double cross_pos, double main_size, double cross_size,
             const Rect& container) noexcept;
  void writeOffsets(std::uint32_t k, Anchors anchors, Offsets offsets) noexcept;

  StackSettingsTable& table_;
  UiCanvas& canvas_;
  UiElement* elements_;
  std::uint32_t count_;
  StackScratch s_;
  ContentMeasurer measurer_;
  LayoutTracker* tracker_;
  std::uint32_t containers_ = 0;
  std::size_t written_ = 0;
  bool measures_stand_ = false;
  bool placements_stand_ = false;
};

}  // namespace tarn_ui
