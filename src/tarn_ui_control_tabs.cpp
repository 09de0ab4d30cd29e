// The tab view: a radio group of tabs, each showing its page and hiding the others.
#include "tarn_ui_control_tabs.hpp"

#include "tarn_ui_control_common.hpp"

namespace tarn_ui {

Result<void> TabView::bind(UiScreen& screen, std::span<const ElementId> tabs, std::span<const ElementId> pages,
                           TabHook hook, std::size_t shown) noexcept {
  if (tabs.empty() || pages.size() != tabs.size()) return Error::invalid_element;
  for (const ElementId page : pages) {
    if (page == 0) return Error::invalid_element;
  }
  if (tabs.size() > kMaxTabs) return Error::out_of_memory;
  // Cleared before the bar binds, so a refused binding leaves the view unbound.
  screen_ = nullptr;
  // A shown index past the end is clamped to the last tab: with 3 tabs, shown 7 becomes 2.
  const std::size_t first = shown < tabs.size() ? shown : tabs.size() - 1;
  const Result<void> bound = bar_.bind(screen, tabs, RadioHook::to<&TabView::onChosen>(*this), first);
  if (!bound) return bound;
  screen_ = &screen;
  // Pages are copied only after the bar accepted the tabs, since pages() takes its length from the
  // bar's options.
  for (std::size_t i = 0; i < pages.size(); ++i) pages_[i] = pages[i];
  on_switched = hook;
  // Writes the visible flags directly, so binding does not call on_switched.
  showPages();
  return {};
}

bool TabView::unbind() noexcept {
  screen_ = nullptr;
  return bar_.unbind();
}

void TabView::setShown(std::size_t index) noexcept {
  if (screen_ == nullptr || index >= tabs().size()) return;
  bar_.setChosen(index);
  showPages();
}

// Goes through the bar, so onChosen deals with pages, focus and the hook as for a click.
void TabView::switchTo(std::size_t index) noexcept { bar_.choose(index); }

bool TabView::holdsFocus() const noexcept {
  if (screen_ == nullptr) return false;
  const ElementId focus = screen_->focusedElement();
  if (focus == 0) return false;
  // Focus on a tab counts before any page is searched.
  if (bar_.indexOf(focus) != RadioGroup::kNone) return true;
  for (const ElementId page : pages()) {
    if (screen_->isInSubtree(focus, page)) return true;
  }
  return false;
}

bool TabView::handleInput(const InputEvent& event) noexcept {
  if (screen_ == nullptr) return false;
  // The bar follows every stick event (see RadioGroup::handleInput); it acts only on a tab.
  if (event.event_type == InputEventType::gamepad_axis || event.event_type == InputEventType::gamepad_disconnected) {
    return arrows(event);
  }
  // Ctrl+Tab and the shoulders switch only while focus is on a tab or inside a page.
  if (!holdsFocus()) return false;
  const bool ctrl_tab = event.event_type == InputEventType::key_down &&
                        event.key == static_cast<std::uint32_t>(Key::tab) &&
                        hasModifier(event.modifiers, KeyModifier::ctrl);
  if (ctrl_tab) {
    step(hasModifier(event.modifiers, KeyModifier::shift) ? -1 : 1);
    return true;
  }
  if (event.event_type == InputEventType::gamepad_button_down) {
    if (event.button == static_cast<std::uint32_t>(GamepadButton::shoulder_left)) {
      step(-1);
      return true;
    }
    if (event.button == static_cast<std::uint32_t>(GamepadButton::shoulder_right)) {
      step(1);
      return true;
    }
  }
  return arrows(event);
}

bool TabView::arrows(const InputEvent& event) noexcept {
  // Copied on each call, so a change to settings applies at once. arrowing_ is set around the bar
  // call so that the onChosen it triggers keeps focus on the tabs.
  bar_.settings.arrows_choose = settings.arrows_choose;
  arrowing_ = true;
  const bool taken = bar_.handleInput(event);
  arrowing_ = false;
  return taken;
}

bool TabView::navigate(NavDirection direction) noexcept {
  if (screen_ == nullptr) return false;
  bar_.settings.arrows_choose = settings.arrows_choose;
  arrowing_ = true;
  const bool taken = bar_.navigate(direction);
  arrowing_ = false;
  return taken;
}

void TabView::step(int direction) noexcept {
  // Tabs that take no input are skipped; kNone means there is nowhere to move.
  const std::size_t next = bar_.nextTakingInput(shown(), direction, true);
  if (next == RadioGroup::kNone) return;
  // Focus was moved by keys or buttons, so it is shown.
  screen_->setFocusVisible(true);
  bar_.choose(next);
}

void TabView::onChosen(ElementId tab, std::size_t index) noexcept {
  UiScreen& screen = *screen_;
  // Read before showPages hides the old page, which would otherwise take the focus out of the
  // view.
  const bool held = holdsFocus();
  showPages();
  // Focus goes into the new page only when focus_page is set and the switch is not an arrow move.
  const ElementId inside = settings.focus_page && !arrowing_ ? firstFocusableIn(pages_[index]) : 0;
  if (inside != 0) {
    static_cast<void>(screen.setFocus(inside));
  } else if (held) {
    static_cast<void>(screen.setFocus(tab));
  }
  // A copy is called, so a hook that reassigns on_switched does not change the one running.
  const TabHook hook = on_switched;
  hook(tab, index);
}

void TabView::showPages() noexcept {
  const std::span<const ElementId> shown_pages = pages();
  for (std::size_t i = 0; i < shown_pages.size(); ++i) {
    control_detail::writeVisible(*screen_, shown_pages[i], i == shown());
  }
}

ElementId TabView::firstFocusableIn(ElementId page) const noexcept {
  const UiCanvas& canvas = screen_->canvas();
  // Searches in store order and never returns the page itself.
  for (const UiElement& e : canvas.elements()) {
    if (e.id != page && screen_->canFocus(e.id) && screen_->isInSubtree(e.id, page)) return e.id;
  }
  return 0;
}

}  // namespace tarn_ui
