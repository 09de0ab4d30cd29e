#include "tarn_ui_control_list_view.hpp"

#include "tarn_ui_control_common.hpp"
#include "tarn_ui_screen_internal.hpp"

#include <cmath>

namespace tarn_ui {

namespace {

using screen_detail::sameBits;

// Writes a transform field, marking the element for the next layout only when its bits changed
// (its flags stay: UiScreen::markMoved).
void writeField(UiScreen& screen, ElementId element, double& field, double value) noexcept {
  if (sameBits(field, value)) return;
  field = value;
  screen.markMoved(element);
}

// Shows or hides a row; its flags otherwise stay (UiScreen::markMoved).
void writeVisible(UiScreen& screen, ElementId element, bool visible) noexcept {
  UiElement* e = screen.canvas().findElement(element);
  if (e == nullptr || e->visible == visible) return;
  e->visible = visible;
  screen.markMoved(element);
}

// The whole number of rows below `length` (floor), clamped into [0, limit]; NaN gives 0.
std::size_t rowsIn(double length, double pitch, std::size_t limit) noexcept {
  const double q = std::floor(length / pitch);
  if (!(q > 0.0)) return 0;
  return q >= static_cast<double>(limit) ? limit : static_cast<std::size_t>(q);
}

}  // namespace

std::size_t ListView::rowsFor(double view_height, double row_pitch) noexcept {
  if (!std::isfinite(view_height) || !std::isfinite(row_pitch) || !(row_pitch > 0.0) || view_height < 0.0) return 0;
  return rowsIn(view_height, row_pitch, kMaxRows - 2) + 2;
}

Result<void> ListView::bind(UiScreen& screen, ElementId view, std::span<const ElementId> rows, std::size_t item_count,
                            double row_pitch, ListViewHook on_bind_row_hook) noexcept {
  // Bound again on the same screen, the list stays attached to it.
  if (screen_ != nullptr && screen_ != &screen) static_cast<void>(screen_->detach(this));
  forget();
  const ScrollBox* box = screen.scrollBox(view);
  if (box == nullptr || rows.empty() || rows.size() > kMaxRows) return Error::invalid_element;
  if (!std::isfinite(row_pitch) || !(row_pitch > 0.0) || item_count > kMaxItems) return Error::invalid_element;
  const ElementId content = box->content_entity;
  UiCanvas& canvas = screen.canvas();
  if (canvas.findElement(content) == nullptr) return Error::invalid_element;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const UiElement* row = canvas.findElement(rows[i]);
    if (row == nullptr || row->parent_id != content) return Error::invalid_element;
    const Anchors& a = row->transform.anchors;
    if (a.top != 0.0 || a.bottom != 0.0) return Error::invalid_element;
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j] == rows[i]) return Error::invalid_element;
    }
  }
  screen_ = &screen;
  view_ = view;
  content_ = content;
  row_count_ = rows.size();
  for (std::size_t i = 0; i < row_count_; ++i) {
    rows_[i] = rows[i];
    items_[i] = kNone;
  }
  const Offsets& first = canvas.findElement(rows[0])->transform.offsets;
  row_top_ = first.top;
  row_bottom_ = first.bottom;
  item_count_ = item_count;
  pitch_ = row_pitch;
  first_ = 0;  // forget() cleared the rest
  on_bind_row = on_bind_row_hook;
  writeHeight();
  sync();
  return {};
}

bool ListView::unbind() noexcept {
  if (screen_ == nullptr) return false;
  static_cast<void>(screen_->detach(this));
  forget();
  return true;
}

void ListView::forget() noexcept {
  screen_ = nullptr;
  view_ = content_ = 0;
  row_count_ = 0;
  item_count_ = 0;
  shown_count_ = 0;
  held_focus_ = 0;
  held_item_ = kNone;
}

Result<void> ListView::setItemCount(std::size_t item_count) noexcept {
  if (item_count > kMaxItems) return Error::invalid_element;
  if (screen_ == nullptr) {
    item_count_ = item_count;
    return {};
  }
  if (item_count == item_count_) return {};
  item_count_ = item_count;
  writeHeight();
  sync();
  return {};
}

// The content is as tall as the items; the box learns it now, so that an offset past the new end
// comes back into range before the layout (the layout then reads the same height).
void ListView::writeHeight() noexcept {
  UiScreen& screen = *screen_;
  UiElement* content = screen.canvas().findElement(content_);
  ScrollBox* box = screen.scrollBox(view_);
  if (content == nullptr || box == nullptr) return;
  const double height = static_cast<double>(item_count_) * pitch_;
  Anchors& a = content->transform.anchors;
  writeField(screen, content_, a.top, 0.0);
  writeField(screen, content_, a.bottom, 0.0);
  Offsets& o = content->transform.offsets;
  writeField(screen, content_, o.bottom, o.top + height);
  box->content_size.y = height;
  const double end = std::fmax(0.0, height - viewHeight());
  const double top = -box->scroll_offset.y;
  if (box->is_scrolling_constrained && (top > end || top < 0.0)) {
    box->setScrollOffset(Vec2{box->scroll_offset.x, -std::fmin(std::fmax(top, 0.0), end)});
  }
}

double ListView::viewHeight() const noexcept {
  const ScrollBox* box = screen_->scrollBox(view_);
  const double h = box == nullptr ? 0.0 : box->view_size.y;
  return std::isfinite(h) && h > 0.0 ? h : 0.0;
}

// Where the view's top edge lies in the content, clamped into the content (NaN: its top).
double ListView::viewTop() const noexcept {
  const ScrollBox* box = screen_->scrollBox(view_);
  const double top = box == nullptr ? 0.0 : -box->scroll_offset.y;
  const double height = static_cast<double>(item_count_) * pitch_;
  return std::isfinite(top) && top > 0.0 ? std::fmin(top, height) : 0.0;
}

bool ListView::scrollTo(std::size_t item) noexcept {
  if (screen_ == nullptr || item >= item_count_) return false;
  ScrollBox* box = screen_->scrollBox(view_);
  if (box == nullptr) return false;
  const double h = viewHeight();
  const double top = viewTop();
  const double row_top = static_cast<double>(item) * pitch_;
  double target = top;
  if (row_top < top) {
    target = row_top;
  } else if (row_top + pitch_ > top + h) {
    target = row_top + pitch_ - h;
  }
  const double end = std::fmax(0.0, static_cast<double>(item_count_) * pitch_ - h);
  target = std::fmin(std::fmax(target, 0.0), end);
  box->momentum_is_active = false;
  if (target != top) box->setScrollOffset(Vec2{box->scroll_offset.x, -target});
  sync();
  return true;
}

void ListView::refresh() noexcept {
  for (std::size_t slot = 0; slot < row_count_ && screen_ != nullptr; ++slot) {
    if (items_[slot] == kNone) continue;
    const ListViewHook hook = on_bind_row;
    hook(rows_[slot], items_[slot]);
  }
}

void ListView::update(double) noexcept { sync(); }

void ListView::sync() noexcept {
  if (screen_ == nullptr) return;
  if (syncing_) {
    // A hook scrolled or changed the count: the running sync places the rows again.
    resync_ = true;
    return;
  }
  syncing_ = true;
  // A hook that scrolls on every call would never settle: a few rounds, then the rows stand.
  for (int round = 0; round < 4 && screen_ != nullptr; ++round) {
    resync_ = false;
    placeWindow();
    if (!resync_) break;
  }
  syncing_ = false;
  giveFocusBack();
}

void ListView::placeWindow() noexcept {
  const std::size_t pool = row_count_;
  std::size_t start = 0;
  std::size_t count = 0;
  if (item_count_ > 0) {
    const double top = viewTop();
    const double h = viewHeight();
    // The items in view: [first, end), at least one.
    const std::size_t first = rowsIn(top, pitch_, item_count_ - 1);
    const double bottom = std::ceil((top + h) / pitch_);
    std::size_t end = bottom >= static_cast<double>(item_count_) ? item_count_
                      : bottom > 0.0                             ? static_cast<std::size_t>(bottom)
                                                                 : 0;
    if (end <= first) end = first + 1;
    const std::size_t visible = end - first;
    start = first;
    // One spare row goes above when less of the first item is hidden above the view than of the
    // last below it (a row just scrolled into view at the top: the arrows reach the item above);
    // two or more leave one above and the rest below.
    if (visible < pool && first > 0) {
      const double hidden_above = top - static_cast<double>(first) * pitch_;
      const double hidden_below = static_cast<double>(end) * pitch_ - (top + h);
      if (pool - visible >= 2 || hidden_above <= hidden_below) start = first - 1;
    }
    if (item_count_ <= pool) {
      start = 0;
    } else if (start > item_count_ - pool) {
      start = item_count_ - pool;
    }
    count = item_count_ - start < pool ? item_count_ - start : pool;
  }
  first_ = start;
  shown_count_ = count;
  const std::size_t base = start % pool;
  for (std::size_t slot = 0; slot < pool && screen_ != nullptr; ++slot) {
    // The item of this slot in the window (slot == item % pool), or none.
    const std::size_t step = (slot + pool - base) % pool;
    const std::size_t item = step < count ? start + step : kNone;
    if (items_[slot] != item) placeRow(slot, item);
  }
}

void ListView::placeRow(std::size_t slot, std::size_t item) noexcept {
  UiScreen& screen = *screen_;
  const ElementId row = rows_[slot];
  const ElementId focus = screen.focusedElement();
  if (focus != 0 && screen.isInSubtree(focus, row)) {
    held_focus_ = focus;
    held_item_ = items_[slot];
    if (!screen.setFocus(view_)) static_cast<void>(screen.setFocus(0));
  }
  items_[slot] = item;
  if (item == kNone) {
    writeVisible(screen, row, false);
    return;
  }
  if (UiElement* e = screen.canvas().findElement(row)) {
    const double shift = static_cast<double>(item) * pitch_;
    writeField(screen, row, e->transform.offsets.top, row_top_ + shift);
    writeField(screen, row, e->transform.offsets.bottom, row_bottom_ + shift);
  }
  writeVisible(screen, row, true);
  const ListViewHook hook = on_bind_row;
  hook(row, item);
}

// The held focus goes back to its element once the item's row is laid out at the item and whole
// in view (focusing it then scrolls nothing); a focus moved elsewhere meanwhile forgets it.
void ListView::giveFocusBack() noexcept {
  if (held_item_ == kNone || screen_ == nullptr) return;
  UiScreen& screen = *screen_;
  const ElementId focus = screen.focusedElement();
  if ((focus != 0 && focus != view_) || held_item_ >= item_count_) {
    held_focus_ = 0;
    held_item_ = kNone;
    return;
  }
  const std::size_t slot = held_item_ % row_count_;
  if (items_[slot] != held_item_) return;
  const double row_top = static_cast<double>(held_item_) * pitch_;
  const double top = viewTop();
  if (row_top < top || row_top + pitch_ > top + viewHeight()) return;
  const UiCanvas& canvas = screen.canvas();
  const UiElement* row = canvas.findElement(rows_[slot]);
  const UiElement* content = canvas.findElement(content_);
  if (row == nullptr || content == nullptr) return;
  const double laid_out = row->computed_rect.top - content->computed_rect.top;
  if (!(std::fabs(laid_out - (row_top_ + row_top)) < 0.5)) return;  // placed since the last layout
  const ElementId element = held_focus_;
  held_focus_ = 0;
  held_item_ = kNone;
  static_cast<void>(screen.setFocus(element));
}

std::size_t ListView::itemOf(ElementId row) const noexcept {
  const std::size_t slot = control_detail::indexOf(rows(), row);
  return slot == control_detail::kNoIndex ? kNone : items_[slot];
}

ElementId ListView::rowOf(std::size_t item) const noexcept {
  if (row_count_ == 0 || item == kNone) return 0;
  const std::size_t slot = item % row_count_;
  return items_[slot] == item ? rows_[slot] : 0;
}

}  // namespace tarn_ui
