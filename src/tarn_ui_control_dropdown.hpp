// tarn_ui_control_dropdown: a button that opens a list of choices in a popup above everything.
//
// The host builds the elements: the button, a list root (hidden until opened; a popup while open,
// see UiScreen::openPopup) and one element per item inside it (inside a scroll box's content for a
// long list), each with its look and label. Dropdown::bind binds a button on the button and on
// every item. Pressing the button (a click, Enter, Space or the gamepad's confirm) opens the list
// with the focus on the chosen item: the arrows and the d-pad move among the items (a focused item
// scrolls into view), and choosing one (a click, Enter, Space or confirm) closes the list, shows
// the item selected (UiScreen::setSelected), puts its label on the button (UiPainter::textOf
// copied with setOwnedText, when a painter is given) and calls on_changed if the choice changed.
// Escape, back or a press outside close the list unchanged; the focus goes back to the button.
//
// Placement: on opening, the list root is placed under the button with their left edges aligned,
// or above the button when it would leave the canvas's viewport at the bottom and fits above; it
// is kept inside the viewport across. Its size is the one its last layout gave it.
//
// Fields the dropdown writes (one writer each): the list root's anchors and offsets (top-left
// anchored, relative to its parent's rectangle; marked changed), the items' selected flags, the
// button's and the items' on_click, and the button's owned label text. The screen's hooks point at
// the dropdown, so it neither copies nor moves and must outlive its bindings (unbind it first). It
// allocates nothing itself; binding allocates through the screen.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "tarn_ui_painter.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"

namespace tarn_ui {

// Called with the dropdown's button and the index of the item chosen.
using DropdownHook = Hook<ElementId, std::size_t>;

class Dropdown {
 public:
  static constexpr std::size_t kMaxItems = 64;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  Dropdown() noexcept = default;
  Dropdown(const Dropdown&) = delete;
  Dropdown& operator=(const Dropdown&) = delete;

  // Binds the button and the items, hides the list and chooses `chosen` without calling
  // on_changed; `painter` (may be null) labels the button. A bound dropdown is unbound first. Errors: invalid_element
  // (0 among the elements, or no items), out_of_memory (more than kMaxItems, or the screen refused:
  // nothing stays bound).
  Result<void> bind(UiScreen& screen, ElementId button, ElementId list, std::span<const ElementId> items,
                    DropdownHook on_changed = {}, std::size_t chosen = 0, UiPainter* painter = nullptr) noexcept;
  // Closes the list and unbinds the button and the items. False when it was not bound.
  bool unbind() noexcept;

  // Chooses an item (out of range: none) without calling on_changed.
  void setChosen(std::size_t index) noexcept;
  // Opens the list (placed as the top of this file says) or closes it unchanged.
  void open() noexcept;
  void close() noexcept;
  [[nodiscard]] bool isOpen() const noexcept;

  [[nodiscard]] std::size_t chosen() const noexcept { return chosen_; }
  [[nodiscard]] ElementId button() const noexcept { return button_; }
  [[nodiscard]] ElementId list() const noexcept { return list_; }
  [[nodiscard]] std::span<const ElementId> items() const noexcept { return {items_.data(), count_}; }

  DropdownHook on_changed{};

 private:
  void onButton(ElementId element, Vec2 point) noexcept;
  void onItem(ElementId element, Vec2 point) noexcept;
  void show() noexcept;
  void place() noexcept;

  UiScreen* screen_ = nullptr;
  UiPainter* painter_ = nullptr;
  ElementId button_ = 0;
  ElementId list_ = 0;
  std::array<ElementId, kMaxItems> items_{};
  std::size_t count_ = 0;
  std::size_t chosen_ = kNone;
};

}  // namespace tarn_ui
