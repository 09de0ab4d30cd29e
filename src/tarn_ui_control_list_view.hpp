// tarn_ui_control_list_view: a long vertical list that keeps elements only for the rows in view.
//
// The host builds a scroll view (UiScreen::bindScrollBox: a view, its content, an optional bar) and
// a pool of row elements, children of the content, all alike (each with its own children, looks
// and widgets; rowsFor tells how many a view needs). ListView::bind makes the content as tall as
// item_count rows of row_pitch, so the wheel, drags, coasting, bars, keys and scrolling into view
// behave as for a list holding an element per item, and shows item i in row i % pool, its top
// and bottom offsets those of the first row as built, moved down by i * row_pitch. The items in
// view take rows, and the spare rows the items beyond its edges (first the side where less of the
// edge item is hidden, so that the arrows find the next item either way). A row whose item
// changes is placed and on_bind_row(row, item) is called so the host writes its texts and states;
// a row with no item is hidden. Rows that keep their item are neither written nor bound again:
// they move with the content, and a frame that does not scroll leaves their paint as it is.
//
// Frame: attach the list once (UiScreen::attach(list)); its update runs at the end of
// UiScreen::update, after input and time moved the offset and before layout. A host that moves the
// offset after update calls sync(). scrollTo and setItemCount sync at once.
//
// Focus: a focused row (or an element under it) whose item leaves the rows gives the focus to the
// view (nowhere when the view cannot take it); the list remembers the element and gives it back
// when the item is placed again and lies fully in view, unless focus moved elsewhere meanwhile.
// The arrows and the d-pad follow the items (they go by the rows' rectangles); Tab goes by store
// order, which is the pool's order: after a scroll it may reach an item above before one below.
//
// Fields the list writes (one writer each): the content's vertical anchors and its bottom offset
// (the screen moves its offsets when scrolling; the content's top at offset 0 is the view's top),
// the rows' top and bottom offsets and visible flags, marked changed, and the box's content_size.y.
// Rows are anchored to the content's top. It allocates nothing; it holds the screen, so it neither
// copies nor moves and must outlive its use (unbind it, or detach it, first).
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"

namespace tarn_ui {

// Called with a row element and the item it shows from now on.
using ListViewHook = Hook<ElementId, std::size_t>;

class ListView {
 public:
  static constexpr std::size_t kMaxRows = 256;
  // Items past this would lose whole rows to the precision of a double offset.
  static constexpr std::size_t kMaxItems = std::size_t{1} << 40;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  ListView() noexcept = default;
  ListView(const ListView&) = delete;
  ListView& operator=(const ListView&) = delete;

  // Rows a view of `view_height` needs at `row_pitch`: whole rows in it plus two (partly shown
  // rows at both edges, or one beyond an edge). 0 for a pitch or height that is not finite, a
  // pitch not above 0 or a negative height; at most kMaxRows.
  [[nodiscard]] static std::size_t rowsFor(double view_height, double row_pitch) noexcept;

  // Binds the list to a screen's scroll box (`view`, bound with bindScrollBox) and places the
  // rows for its offset now, calling on_bind_row for each row that shows an item. A bound list is
  // unbound first (it stays attached when the screen is the same). Errors: invalid_element (view not a scroll box, no
  // rows or more than kMaxRows, a row that is 0, repeated, not a child of the content or not anchored to its top; a
  // row_pitch that is not finite or not above 0; more than kMaxItems items): nothing bound.
  Result<void> bind(UiScreen& screen, ElementId view, std::span<const ElementId> rows, std::size_t item_count,
                    double row_pitch, ListViewHook on_bind_row = {}) noexcept;
  // Forgets the screen and detaches from it (UiScreen::attach); rows stay where they are. False
  // when it was not bound.
  bool unbind() noexcept;

  // A new number of items: the content's height follows, an offset past the new end is brought
  // back into range, and the rows are synced. Rows that keep their item are not bound again (call
  // refresh when their data changed). Errors: invalid_element (more than kMaxItems; nothing changed).
  Result<void> setItemCount(std::size_t item_count) noexcept;
  // Scrolls the least distance that shows the item whole (nothing when it is; stops coasting),
  // then syncs. False when it is not bound or the item is out of range.
  bool scrollTo(std::size_t item) noexcept;
  // Calls on_bind_row again for every row that shows an item (the items' data changed).
  void refresh() noexcept;
  // Places the rows for the box's offset now (see the top of this file). Cheap when nothing moved.
  void sync() noexcept;
  // UiScreen::attach calls it at the end of each UiScreen::update.
  void update(double dt) noexcept;

  // The item a row shows (kNone: none, or not a row of this list) and the row showing an item
  // (0: none in the rows now).
  [[nodiscard]] std::size_t itemOf(ElementId row) const noexcept;
  [[nodiscard]] ElementId rowOf(std::size_t item) const noexcept;
  // The first item the rows show (kNone when none).
  [[nodiscard]] std::size_t firstItem() const noexcept { return shown_count_ == 0 ? kNone : first_; }
  [[nodiscard]] std::size_t itemCount() const noexcept { return item_count_; }
  [[nodiscard]] double rowPitch() const noexcept { return pitch_; }
  [[nodiscard]] ElementId view() const noexcept { return view_; }
  [[nodiscard]] std::span<const ElementId> rows() const noexcept { return {rows_.data(), row_count_}; }

  ListViewHook on_bind_row{};

 private:
  void writeHeight() noexcept;
  void forget() noexcept;
  void placeWindow() noexcept;
  void placeRow(std::size_t slot, std::size_t item) noexcept;
  void giveFocusBack() noexcept;
  [[nodiscard]] double viewHeight() const noexcept;
  [[nodiscard]] double viewTop() const noexcept;

  UiScreen* screen_ = nullptr;
  ElementId view_ = 0;
  ElementId content_ = 0;
  std::array<ElementId, kMaxRows> rows_{};
  std::array<std::size_t, kMaxRows> items_{};
  std::size_t row_count_ = 0;
  std::size_t item_count_ = 0;
  double pitch_ = 0.0;
  // The first row's top and bottom offsets as built: every item's row sits there, moved down.
  double row_top_ = 0.0;
  double row_bottom_ = 0.0;
  // The window of items the rows show: [first_, first_ + shown_count_).
  std::size_t first_ = 0;
  std::size_t shown_count_ = 0;
  // The element that had the focus when its row was recycled, and the item that row showed.
  ElementId held_focus_ = 0;
  std::size_t held_item_ = kNone;
  bool syncing_ = false;
  bool resync_ = false;
};

}  // namespace tarn_ui
