// Byte strings decoded into screen operations (routing, time, layout, binding, unbinding, enabling,
// creating elements, hooks that act on the screen) with hostile values, and the screen's invariants
// checked after every step. Shared by the randomized test and the screen's fuzz target.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include <tarn_ui.hpp>

namespace tarn_ui_test {

class ScreenOps {
 public:
  static constexpr std::size_t kMaxElements = 64;

  explicit ScreenOps(std::span<const std::uint8_t> bytes)
      : bytes_(bytes), screen_(tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), {0, 0, 400, 300})) {}

  // Runs every operation; returns an empty string, or the first broken invariant.
  std::string run() {
    build();
    while (pos_ < bytes_.size() && failure_.empty()) {
      step();
      check();
    }
    return failure_;
  }

 private:
  std::uint8_t byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }

  double coordinate() {
    static constexpr double kPool[] = {0.0,  -0.0, 1.0,   -1.0, 400.0, 1e300, -1e300,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
    const std::uint8_t b = byte();
    if (b < 200) return double(b) * 2.0;
    return kPool[b % (sizeof(kPool) / sizeof(kPool[0]))];
  }

  tarn_ui::ElementId element() {
    const std::size_t n = screen_.canvas().size();
    if (n == 0) return 0;
    return screen_.canvas().elements()[byte() % n].id;
  }

  void build() {
    tarn_ui::UiCanvas& c = screen_.canvas();
    const tarn_ui::ElementId root = *c.createElement("root");
    c.findElement(root)->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), {});
    for (int i = 0; i < 12; ++i) create();
    screen_.layout();
  }

  void create() {
    tarn_ui::UiCanvas& c = screen_.canvas();
    if (c.size() >= kMaxElements) return;
    const tarn_ui::ElementId parent = element();
    const tarn_ui::Result<tarn_ui::ElementId> id = c.createChild(parent, "e");
    if (!id) return;
    tarn_ui::UiElement* e = c.findElement(*id);
    const double x = double(byte() % 200), y = double(byte() % 150);
    e->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(),
                                                tarn_ui::Offsets{x, y, x + 10.0 + byte(), y + 10.0 + byte()});
    e->interactable = byte() % 2 == 0;
  }

  // Hooks that act on the screen while it routes: unbind, rebind, disable, create, route again.
  static void hostileHook(void* context, tarn_ui::ElementId id, tarn_ui::Vec2) {
    auto* self = static_cast<ScreenOps*>(context);
    ++self->hook_calls_;
    if (self->hook_depth_ > 2) return;
    ++self->hook_depth_;
    switch (self->byte() % 8) {
      case 0: self->screen_.unbind(id); break;
      case 1: self->screen_.setEnabled(id, false); break;
      case 2: self->create(); break;
      case 3: static_cast<void>(self->screen_.bindButton(self->element())); break;
      case 4: self->screen_.handleInput({tarn_ui::InputEventType::mouse_up, {self->coordinate(), self->coordinate()}}); break;
      case 5: self->screen_.layout(); break;
      default: break;
    }
    --self->hook_depth_;
  }
  static void hostileValueHook(void* context, tarn_ui::ElementId id, float) {
    hostileHook(context, id, tarn_ui::Vec2{});
  }

  void armHooks(tarn_ui::Interactable& it) {
    const tarn_ui::ActionCallback hook(&hostileHook, this);
    if (byte() % 2 == 0) it.pressed_callback = hook;
    if (byte() % 2 == 0) it.released_callback = hook;
    if (byte() % 4 == 0) it.hover_start_callback = hook;
  }

  void bind() {
    const tarn_ui::ElementId id = element();
    switch (byte() % 6) {
      case 0: {
        auto r = screen_.bindButton(id, tarn_ui::ActionCallback(&hostileHook, this));
        if (r) armHooks((*r)->interactable);
        break;
      }
      case 1: {
        auto r = screen_.bindSlider(id, byte() % 2 ? tarn_ui::Orientation::vertical : tarn_ui::Orientation::horizontal,
                                    element(), element());
        if (r) {
          armHooks((*r)->interactable);
          if (byte() % 2 == 0) (*r)->on_value_changed = tarn_ui::ValueChangeCallback(&hostileValueHook, this);
        }
        break;
      }
      case 2: {
        auto r = screen_.bindScrollBar(id, tarn_ui::Orientation::vertical, element());
        if (r) armHooks((*r)->interactable);
        break;
      }
      case 3: {
        auto r = screen_.bindScrollBox(id, element(), element(), byte() % 2 ? element() : 0);
        if (r) {
          (*r)->momentum_duration = float(byte() % 4) * 0.25f;
          armHooks((*r)->interactable);
        }
        break;
      }
      case 4: static_cast<void>(screen_.bindFader(id)); break;
      default: static_cast<void>(screen_.bindHoverable(id)); break;
    }
  }

  void step() {
    const tarn_ui::Vec2 p{coordinate(), coordinate()};
    switch (byte() % 12) {
      case 0:
      case 1: screen_.handleInput({tarn_ui::InputEventType::mouse_move, p}); break;
      case 2: {
        tarn_ui::InputEvent e{tarn_ui::InputEventType::mouse_down, p};
        e.button = byte() % 4;
        screen_.handleInput(e);
        break;
      }
      case 3: {
        tarn_ui::InputEvent e{tarn_ui::InputEventType::mouse_up, p};
        e.button = byte() % 4;
        screen_.handleInput(e);
        break;
      }
      case 4: {
        tarn_ui::InputEvent e{tarn_ui::InputEventType::scroll, p};
        e.delta = coordinate() - 200.0;
        screen_.handleInput(e);
        break;
      }
      case 5: {
        tarn_ui::InputEvent e{tarn_ui::InputEventType::touch, p};
        e.button = byte() % 4;
        screen_.handleInput(e);
        break;
      }
      case 6: screen_.update(byte() % 8 == 0 ? std::numeric_limits<double>::quiet_NaN() : double(byte()) / 100.0); break;
      case 7: screen_.layout(); break;
      case 8: bind(); break;
      case 9: screen_.unbind(element()); break;
      case 10: screen_.setEnabled(element(), byte() % 2 == 0); break;
      default: create(); break;
    }
  }

  void fail(const char* what) {
    if (failure_.empty()) failure_ = std::string(what) + " at byte " + std::to_string(pos_);
  }

  void check() {
    const tarn_ui::ElementId captured = screen_.capturedWidget();
    if (captured != 0 && screen_.kindOf(captured) == tarn_ui::WidgetKind::none) fail("captured widget is unbound");
    const tarn_ui::ElementId hovered = screen_.hoveredWidget();
    if (hovered != 0 && screen_.kindOf(hovered) == tarn_ui::WidgetKind::none) fail("hovered widget is unbound");
    // After a layout every bound element shows its widget's state.
    const std::size_t hooks_before = hook_calls_;
    screen_.layout();
    if (hook_calls_ != hooks_before) return;  // a hook may have changed what is under the pointer
    for (const tarn_ui::UiElement& e : screen_.canvas().elements()) {
      const tarn_ui::Interactable* it = screen_.interactable(e.id);
      if (it != nullptr && e.state != tarn_ui::toElementState(it->state)) fail("element state differs from widget");
      if (it != nullptr && it->element_id != e.id) fail("widget names another element");
    }
    const tarn_ui::Vec2 p = screen_.pointer();
    if (screen_.hasPointer() && std::isfinite(p.x) && std::isfinite(p.y) && screen_.canvas().hovered_id != screen_.hitTest(p)) {
      fail("hovered element is not the one under the pointer");
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  tarn_ui::UiScreen screen_;
  std::string failure_;
  int hook_depth_ = 0;
  std::size_t hook_calls_ = 0;
};

inline std::string runScreenOps(std::span<const std::uint8_t> bytes) { return ScreenOps(bytes).run(); }

}  // namespace tarn_ui_test
