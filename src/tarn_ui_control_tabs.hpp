// tarn_ui_control_tabs: a tab bar and its pages, one page shown at a time.
//
// A TabView is a RadioGroup of tab buttons (the chosen tab shows selected) and one page element
// per tab. The shown page is visible and the others hidden (the view writes their `visible`
// flags), so hidden pages take no pointer input and no focus by the screen's rules. The tab
// switches by a click (or Enter, Space, confirm) on a tab, and through handleInput, which the
// host calls with each event before the screen (skipping the screen when it returns true), or
// the screen calls once the view is attached to it (UiScreen::attach):
//   - Ctrl+Tab and Ctrl+Shift+Tab show the next and previous tab,
//   - the gamepad's right and left shoulder buttons do the same,
// while focus is on a tab or inside a page; with settings.arrows_choose, the arrows, the d-pad and
// the left stick also move along the bar while focus is on a tab (attached, through navigate with
// the screen's repeat; by hand, once a press, as RadioGroup). Tabs that take no input are skipped,
// and switching goes round from the last tab to the first.
//
// Focus on a switch by keys or buttons: on a tab, it follows to the new tab; inside the old page,
// it moves to the new tab too (the page it was in is hidden). With settings.focus_page every
// switch, clicks included, focuses the new page's first element that can take focus (store
// order), when there is one.
//
// Storage and lifetime as RadioGroup: at most kMaxTabs tabs, no allocation of its own, neither
// copied nor moved, and it must outlive its bindings.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_control_radio.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"

namespace tarn_ui {

// Called with the new tab's element and its index.
using TabHook = Hook<ElementId, std::size_t>;

struct TabSettings {
  // A switch focuses the new page's first focusable element (see the top of this file).
  bool focus_page = false;
  // The arrows, the d-pad and the left stick move along the bar while focus is on a tab.
  bool arrows_choose = false;
};

class TabView {
 public:
  static constexpr std::size_t kMaxTabs = RadioGroup::kMaxOptions;

  TabView() noexcept = default;
  TabView(const TabView&) = delete;
  TabView& operator=(const TabView&) = delete;

  // Binds a button on each tab and shows page `shown` (clamped to the last) without calling
  // on_switched. Errors: invalid_element (no tabs, a tab or page 0, or not one page per tab),
  // out_of_memory (more than kMaxTabs, or the screen refused: the view is then unbound).
  Result<void> bind(UiScreen& screen, std::span<const ElementId> tabs, std::span<const ElementId> pages,
                    TabHook on_switched = {}, std::size_t shown = 0) noexcept;
  // Unbinds the tabs (see RadioGroup::unbind); the pages keep their flags. False when not bound.
  bool unbind() noexcept;

  // Shows the tab's page without calling on_switched and without moving focus.
  void setShown(std::size_t index) noexcept;
  // Switches as a click on the tab would: focus as the settings say, on_switched when it changed.
  void switchTo(std::size_t index) noexcept;
  // Ctrl+Tab, Ctrl+Shift+Tab, the shoulders and the arrows (see the top of this file).
  bool handleInput(const InputEvent& event) noexcept;
  // One move of the arrows, the d-pad or the stick along the bar (with settings.arrows_choose, focus
  // on a tab); false when not taken. The screen calls it once the view is attached.
  bool navigate(NavDirection direction) noexcept;

  [[nodiscard]] std::size_t shown() const noexcept { return bar_.chosen(); }
  [[nodiscard]] std::span<const ElementId> tabs() const noexcept { return bar_.options(); }
  [[nodiscard]] std::span<const ElementId> pages() const noexcept { return {pages_.data(), bar_.options().size()}; }
  // Whether the focus is on a tab or inside a page (what the switching keys need).
  [[nodiscard]] bool holdsFocus() const noexcept;

  TabSettings settings{};
  // Called after the shown tab changed by a click, a key, a shoulder or switchTo.
  TabHook on_switched{};

 private:
  void onChosen(ElementId tab, std::size_t index) noexcept;
  void showPages() noexcept;
  void step(int direction) noexcept;
  // The arrows, d-pad and stick events, handed to the bar (arrows_choose decides).
  bool arrows(const InputEvent& event) noexcept;
  [[nodiscard]] ElementId firstFocusableIn(ElementId page) const noexcept;

  UiScreen* screen_ = nullptr;
  RadioGroup bar_{};
  std::array<ElementId, kMaxTabs> pages_{};
  // Set while the arrows move along the bar: focus stays on the tabs then, whatever focus_page says.
  bool arrowing_ = false;
};

}  // namespace tarn_ui
