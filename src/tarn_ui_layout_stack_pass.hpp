// tarn_ui_layout_stack_pass: the work of one StackLayouts::apply, over scratch arrays indexed by
// store position. Internal to the library (not installed); see tarn_ui_layout_stack.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "tarn_ui_layout_stack.hpp"

namespace tarn_ui {

// One child's sizes on its container's axes, as the container's pass resolves them. Its limits
// and weight are read from its StackItemLengths (kept small: the passes stream through these).
struct StackItemSizes {
  double base = 0.0;  // main axis: before clamping (the flex base size)
  double hyp = 0.0;   // main axis: clamped (the hypothetical main size)
  double target = 0.0;
  double cross = 0.0;  // cross axis: clamped
  bool fit_main = false;
  bool fit_cross = false;
  bool frozen = false;
};

// A StackItem with its lengths read as the layout reads them (see length() and maxLength() in the
// pass): copied once per element while no setting changes, so a pass does not read them again.
struct StackItemLengths {
  Vec2 size{};
  Vec2 min{};
  Vec2 max{kNoLimit, kNoLimit};
  double grow = 0.0;
  Insets margin{};
  bool fixed_w = false;
  bool fixed_h = false;
};

// The per-element arrays, carved from one block in this order (each size a multiple of 8 bytes
// per element up to the 4-byte and 2-byte arrays at the end, so every array stays aligned).
struct StackScratch {
  // Kept from one apply to the next while no setting changed: the identifier each element had
  // when its StackItem was copied (0: none copied), and the copy (the defaults without one).
  ElementId* cached_id = nullptr;
  StackItemLengths* items = nullptr;
  Rect* rect = nullptr;  // an element's rectangle, once resolved this apply
  Vec2* fit = nullptr;   // a container's fit size (padding included), a leaf's measured content
  StackItemSizes* item = nullptr;
  std::uint32_t* parent = nullptr;  // store index of the parent, or none
  std::uint32_t* next = nullptr;    // next visible sibling in a container's list
  std::uint32_t* head = nullptr;    // a container's first and last visible child
  std::uint32_t* tail = nullptr;
  std::uint32_t* cslot = nullptr;  // a container's table slot
  std::uint32_t* order = nullptr;  // the containers' store indices
  std::uint32_t* stack = nullptr;  // work stack of the measure and resolve walks
  std::uint32_t* stamp = nullptr;  // == epoch: the element is a container this apply
  std::uint16_t* flags = nullptr;

  static constexpr std::size_t kPerElement = sizeof(ElementId) + sizeof(StackItemLengths) + sizeof(Rect) +
                                             sizeof(Vec2) + sizeof(StackItemSizes) + 8 * sizeof(std::uint32_t) +
                                             sizeof(std::uint16_t);
  // Store indices fit in 32 bits with one value left for "none".
  static constexpr std::size_t kMaxElements =
      std::min<std::size_t>(0xFFFF'FFFEu, std::numeric_limits<std::size_t>::max() / kPerElement);
  static constexpr std::size_t bytesFor(std::size_t count) noexcept { return count * kPerElement; }
  static StackScratch over(void* block, std::size_t capacity) noexcept;
};

class StackPass {
 public:
  StackPass(StackLayouts& owner, UiCanvas& canvas, StackScratch scratch, ContentMeasurer measurer,
            LayoutTracker* tracker, std::uint32_t epoch, bool cache_valid) noexcept;
  // Returns the number of elements whose transform changed.
  std::size_t run() noexcept;
  [[nodiscard]] std::uint32_t containers() const noexcept { return containers_; }
  // The flag the link pass sets on every container (the other flags are the .cpp's).
  static constexpr std::uint16_t kContainerFlag = 512;

 private:
  [[nodiscard]] bool isContainer(std::uint32_t k) const noexcept { return s_.stamp[k] == epoch_; }
  // The same, from the flags the link pass wrote (valid after it; one array fewer to read).
  [[nodiscard]] bool linkedContainer(std::uint32_t k) const noexcept { return (s_.flags[k] & kContainerFlag) != 0; }
  [[nodiscard]] const StackItemLengths& itemOf(std::uint32_t k) const noexcept;
  [[nodiscard]] const Rect& rectOf(std::uint32_t k) noexcept;
  [[nodiscard]] StackLayouts::Entry& entryOf(std::uint32_t container) const noexcept;

  void collect() noexcept;
  void link() noexcept;
  [[nodiscard]] std::uint32_t parentIndex(std::uint32_t i) noexcept;
  void measureAll() noexcept;
  [[nodiscard]] Vec2 content(std::uint32_t k, double max_width) noexcept;
  void prepare(std::uint32_t k, bool row) noexcept;
  [[nodiscard]] double availableMain(std::uint32_t container) const noexcept;
  [[nodiscard]] Vec2 measureContainer(std::uint32_t container, double available) noexcept;

  void resolve(std::uint32_t k) noexcept;
  [[nodiscard]] Rect unplacedRect(std::uint32_t k, const Rect& parent) noexcept;
  void place(std::uint32_t container) noexcept;
  void resolveLine(bool row, std::uint32_t first, std::uint32_t count, double space, double gap) noexcept;
  void positionLine(const StackLayout& layout, std::uint32_t first, std::uint32_t count, Vec2 start, double space,
                    double line_cross, const Rect& container) noexcept;
  void placeGrid(const StackLayout& layout, std::uint32_t container, Vec2 start, double space,
                 const Rect& container_rect) noexcept;
  void write(std::uint32_t k, bool row, double main_pos, double cross_pos, double main_size, double cross_size,
             const Rect& container) noexcept;
  void writeOffsets(std::uint32_t k, Anchors anchors, Offsets offsets) noexcept;

  StackLayouts& owner_;
  UiCanvas& canvas_;
  UiElement* elements_;
  std::uint32_t count_;
  StackScratch s_;
  ContentMeasurer measurer_;
  LayoutTracker* tracker_;
  std::uint32_t epoch_;
  bool cache_valid_;
  std::uint32_t containers_ = 0;
  std::size_t written_ = 0;
};

}  // namespace tarn_ui
