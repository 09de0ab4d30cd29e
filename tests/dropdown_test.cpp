// The dropdown: opened by the pointer, keys or the gamepad, placed on screen, closed by a choice,
// by cancel or by a press outside, with the chosen item's label on its button.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace {

using namespace tarn_ui;

double fakeAdvance(void*, FontId, double, std::string_view text) { return 8.0 * double(text.size()); }
double fakeLineHeight(void*, FontId, double size) { return size; }
constexpr TextMeasurer kMeasurer{&fakeAdvance, &fakeLineHeight, nullptr};

struct Log {
  std::vector<std::size_t> changes;
  std::vector<ElementId> clicks;
  void onChanged(ElementId, std::size_t index) { changes.push_back(index); }
  void onClick(ElementId id, Vec2) { clicks.push_back(id); }
};

// A 400 x 300 screen: a quality dropdown (Low, Medium, High) at `button_top`, and a button beside
// it; the list is 100 x 90, three items of 30.
struct Scene {
  explicit Scene(double button_top = 10, std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 400, 300))),
        painter(UiPainter::init(Allocator{resource}, kMeasurer)) {
    const StyleId style = *painter.addStyle(Style::of(Look{.fill = Color{0.2f, 0.2f, 0.2f, 1}}));
    const auto at = [](double x, double y, double w, double h) {
      return UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + w, y + h});
    };
    root = *painter.createChild(screen, 0, "root", UiTransform2d::init(Anchors::stretch(), Offsets::zero()));
    button = *painter.createChild(screen, root, "quality", at(10, button_top, 100, 30), style);
    other = *painter.createChild(screen, root, "other", at(10, 200, 100, 30), style, "Other");
    list = *painter.createChild(screen, root, "list", at(0, 0, 100, 90), style);
    const char* names[] = {"Low", "Medium", "High"};
    for (std::size_t i = 0; i < 3; ++i) {
      items[i] = *painter.createChild(screen, list, names[i], at(0, 30.0 * double(i), 100, 30), style, names[i]);
    }
    static_cast<void>(screen.bindButton(other, ActionCallback::to<&Log::onClick>(log)));
    EXPECT_TRUE(dropdown.bind(screen, button, list, items, DropdownHook::to<&Log::onChanged>(log), 0, &painter));
    screen.layout();
  }
  Rect rect(ElementId id) { return screen.canvas().findElement(id)->computed_rect; }
  Vec2 centre(ElementId id) {
    const Rect r = rect(id);
    return Vec2{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void click(ElementId id) {
    const Vec2 c = centre(id);
    clickAt(c);
  }
  void clickAt(Vec2 c) {
    screen.handleInput(InputEvent::mouseMove(c));
    screen.handleInput(InputEvent::mouseDown(c, 1));
    screen.handleInput(InputEvent::mouseUp(c, 1));
    screen.layout();
  }
  void key(Key k) {
    screen.handleInput(InputEvent::keyDown(k));
    screen.handleInput(InputEvent::keyUp(k));
    screen.layout();
  }
  void pad(GamepadButton b) {
    screen.handleInput(InputEvent::padDown(0, b));
    screen.handleInput(InputEvent::padUp(0, b));
    screen.layout();
  }

  Log log;
  UiScreen screen;
  UiPainter painter;
  Dropdown dropdown;
  ElementId root = 0, button = 0, other = 0, list = 0;
  std::array<ElementId, 3> items{};
};

TEST(Dropdown, ThePointerOpensChoosesAndLabelsTheButton) {
  Scene s;
  EXPECT_EQ(s.painter.textOf(s.button), "Low");
  EXPECT_FALSE(s.screen.canvas().findElement(s.list)->visible) << "bind hides the list until it opens";
  s.click(s.button);
  ASSERT_TRUE(s.dropdown.isOpen());
  EXPECT_EQ(s.rect(s.list), (Rect{10, 40, 110, 130})) << "under the button, left edges aligned";
  EXPECT_EQ(s.screen.focusedElement(), s.items[0]) << "focus on the chosen item";
  s.click(s.items[2]);
  EXPECT_FALSE(s.dropdown.isOpen());
  EXPECT_EQ(s.dropdown.chosen(), 2u);
  EXPECT_EQ(s.log.changes, std::vector<std::size_t>{2});
  EXPECT_EQ(s.painter.textOf(s.button), "High");
  EXPECT_TRUE(s.screen.isSelected(s.items[2]));
  EXPECT_FALSE(s.screen.isSelected(s.items[0]));
  EXPECT_EQ(s.screen.focusedElement(), s.button) << "focus back on the button";
  // The chosen item again: closes, no change reported.
  s.click(s.button);
  s.click(s.items[2]);
  EXPECT_FALSE(s.dropdown.isOpen());
  EXPECT_EQ(s.log.changes.size(), 1u);
}

TEST(Dropdown, KeysAndTheGamepadOpenMoveChooseAndCancel) {
  struct Case {
    const char* name;
    bool gamepad;
    bool cancel;
    std::size_t chosen;
  };
  const Case cases[] = {
      {"keys choose", false, false, 1},
      {"keys cancel", false, true, 0},
      {"gamepad chooses", true, false, 1},
      {"gamepad cancels", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    ASSERT_TRUE(s.screen.setFocus(s.button));
    if (c.gamepad) {
      s.pad(GamepadButton::confirm);
    } else {
      s.key(Key::enter);
    }
    ASSERT_TRUE(s.dropdown.isOpen());
    if (c.gamepad) {
      s.pad(GamepadButton::dpad_down);
    } else {
      s.key(Key::down);
    }
    EXPECT_EQ(s.screen.focusedElement(), s.items[1]);
    if (c.cancel) {
      if (c.gamepad) {
        s.pad(GamepadButton::back);
      } else {
        s.key(Key::escape);
      }
    } else if (c.gamepad) {
      s.pad(GamepadButton::confirm);
    } else {
      s.key(Key::enter);
    }
    EXPECT_FALSE(s.dropdown.isOpen());
    EXPECT_EQ(s.dropdown.chosen(), c.chosen);
    EXPECT_EQ(s.screen.focusedElement(), s.button);
  }
}

TEST(Dropdown, APressOutsideClosesItUnchangedAndGoesNoFurther) {
  Scene s;
  s.click(s.button);
  ASSERT_TRUE(s.dropdown.isOpen());
  s.click(s.other);
  EXPECT_FALSE(s.dropdown.isOpen());
  EXPECT_TRUE(s.log.clicks.empty()) << "the press that closed the list reached nothing below";
  EXPECT_TRUE(s.log.changes.empty());
  s.click(s.other);
  EXPECT_EQ(s.log.clicks, std::vector<ElementId>{s.other});
}

TEST(Dropdown, ItOpensUpwardNearTheBottomAndStaysOnScreen) {
  Scene s(250);  // 250..280: no room for 90 below
  s.click(s.button);
  ASSERT_TRUE(s.dropdown.isOpen());
  EXPECT_EQ(s.rect(s.list), (Rect{10, 160, 110, 250}));
  s.click(s.items[1]);
  EXPECT_EQ(s.dropdown.chosen(), 1u);
}

// Opening, moving through and choosing, and a tooltip shown and hidden, take nothing from the
// allocator once a first round has warmed the screen's and the painter's storage.
TEST(Dropdown, OpeningChoosingAndATooltipAllocateNothingOnceWarm) {
  tarn_ui_test::CountingResource counting;
  Scene s(10, &counting);
  s.screen.settings.incremental_layout = true;
  DrawQueue queue = DrawQueue::init(Allocator{&counting});
  const StyleId tip_style = *s.painter.addStyle(Style::of(Look{.fill = Color{1, 0.8f, 0.3f, 1}}));
  const ElementId tip_element = *s.painter.createChild(
      s.screen, s.root, "tip", UiTransform2d::init(Anchors::default_(), Offsets{0, 0, 120, 24}), tip_style, "Other");
  Tooltip tip;
  ASSERT_TRUE(tip.bind(s.screen, s.other, tip_element));
  const auto round = [&](std::size_t item) {
    s.click(s.button);
    s.key(Key::down);
    s.click(s.items[item]);
    s.screen.handleInput(InputEvent::mouseMove(s.centre(s.other)));
    for (int i = 0; i < 40; ++i) {
      s.screen.update(1.0 / 60.0);
      tip.update(1.0 / 60.0);
      s.screen.layout();
      ASSERT_TRUE(s.painter.paintFrame(s.screen, queue));
    }
    EXPECT_TRUE(tip.shown());
    s.screen.handleInput(InputEvent::mouseMove({390, 290}));
    tip.update(1.0 / 60.0);
    s.screen.layout();
    ASSERT_TRUE(s.painter.paintFrame(s.screen, queue));
  };
  round(1);
  round(2);
  const std::size_t before = counting.allocations;
  round(0);
  round(1);
  EXPECT_EQ(counting.allocations, before);
}

TEST(Dropdown, BindErrorsAndUnbind) {
  Scene s;
  Dropdown other;
  const std::array<ElementId, 1> none{0};
  EXPECT_EQ(other.bind(s.screen, s.other, s.list, std::span<const ElementId>{}).error(), Error::invalid_element);
  EXPECT_EQ(other.bind(s.screen, s.other, s.list, none).error(), Error::invalid_element);
  s.click(s.button);
  EXPECT_TRUE(s.dropdown.unbind());
  EXPECT_FALSE(s.dropdown.isOpen());
  EXPECT_EQ(s.screen.kindOf(s.button), WidgetKind::none);
  EXPECT_FALSE(s.dropdown.unbind());
}

}  // namespace
