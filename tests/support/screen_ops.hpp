// Byte strings decoded into screen operations (routing, keys and gamepad, time, layout, binding,
// unbinding, enabling, focus settings, creating elements, hooks that act on the screen) with hostile
// values, and the screen's invariants checked after every step. Shared by the randomized test and the screen's fuzz
// target.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include <tarn_ui.hpp>

namespace tarn_ui_test {

// One host frame after the events: time, layout, then paint, kept where nothing changed
// (`tracked`, paintFrame) or whole into a cleared queue and sorted. False when painting failed.
inline bool runFrame(tarn_ui::UiScreen& screen, tarn_ui::UiPainter& painter, tarn_ui::DrawQueue& queue, bool tracked) {
  screen.update(1.0 / 60.0);
  screen.layout();
  if (tracked) return painter.paintFrame(screen, queue).has_value();
  queue.clear();
  if (!painter.paint(screen, queue)) return false;
  queue.sort();
  return true;
}

// The element a plain scan of the whole store picks at `point`, from the screen's public rules:
// among the elements that hit-test there, take input and lie inside every enclosing scroll view,
// the highest paintOrder, ties to the later one in the store. The screen's own hitTest prunes;
// after a layout the two must agree everywhere.
inline tarn_ui::ElementId plainHitTest(const tarn_ui::UiScreen& screen, tarn_ui::Vec2 point) {
  const tarn_ui::UiCanvas& canvas = screen.canvas();
  const auto inside = [point](const tarn_ui::Rect& r) {
    return point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom;
  };
  const auto clipped = [&](const tarn_ui::UiElement& e) {
    std::size_t steps = canvas.size();
    for (tarn_ui::ElementId id = e.parent_id; id != 0 && steps-- > 0;) {
      const tarn_ui::UiElement* a = canvas.findElement(id);
      if (a == nullptr) return false;
      if (screen.kindOf(id) == tarn_ui::WidgetKind::scroll_box && !inside(a->computed_rect)) return true;
      id = a->parent_id;
    }
    return false;
  };
  tarn_ui::ElementId best = 0;
  std::int32_t best_order = 0;
  for (const tarn_ui::UiElement& e : canvas.elements()) {
    if (!e.hitTest(point) || !screen.takesInput(e.id) || clipped(e)) continue;
    const std::int32_t order = screen.paintOrder(e.id);
    if (best == 0 || order >= best_order) {
      best = e.id;
      best_order = order;
    }
  }
  return best;
}

// Points where hit testing's answers change: the corners and the centre of `r`, and just outside
// its top-left corner.
inline std::array<tarn_ui::Vec2, 6> probesOf(const tarn_ui::Rect& r) {
  return {tarn_ui::Vec2{r.left, r.top},
          tarn_ui::Vec2{r.right, r.top},
          tarn_ui::Vec2{r.left, r.bottom},
          tarn_ui::Vec2{r.right, r.bottom},
          tarn_ui::Vec2{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0},
          tarn_ui::Vec2{std::nextafter(r.left, -1e308), std::nextafter(r.top, -1e308)}};
}

class ScreenOps {
 public:
  static constexpr std::size_t kMaxElements = 64;

  // `incremental`: the screen runs with change tracking, and its layouts must match a full pass.
  explicit ScreenOps(std::span<const std::uint8_t> bytes, bool incremental = false)
      : bytes_(bytes), screen_(tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), {0, 0, 400, 300})) {
    screen_.settings.incremental_layout = incremental;
  }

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
    static constexpr double kPool[] = {0.0,
                                       -0.0,
                                       1.0,
                                       -1.0,
                                       400.0,
                                       1e300,
                                       -1e300,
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
    screen_.on_focus_changed = tarn_ui::Hook<tarn_ui::ElementId, tarn_ui::ElementId>(&hostileFocusHook, this);
    screen_.on_cancel = tarn_ui::Hook<tarn_ui::ElementId>(&hostileCancelHook, this);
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
      case 4:
        self->screen_.handleInput({tarn_ui::InputEventType::mouse_up, {self->coordinate(), self->coordinate()}});
        break;
      case 5: self->screen_.layout(); break;
      default: break;
    }
    --self->hook_depth_;
  }
  // An overlay's close hook acts too: it may open or close another overlay.
  static void hostileCloseHook(void* context, tarn_ui::ElementId root, tarn_ui::OverlayClose) {
    auto* self = static_cast<ScreenOps*>(context);
    if (self->hook_depth_ > 2) return;
    switch (self->byte() % 4) {
      case 0: hostileHook(context, root, tarn_ui::Vec2{}); break;
      case 1:
        ++self->hook_calls_;
        ++self->hook_depth_;
        static_cast<void>(self->screen_.openPopup(self->element()));
        --self->hook_depth_;
        break;
      case 2:
        ++self->hook_calls_;
        ++self->hook_depth_;
        static_cast<void>(self->screen_.closeOverlay(self->element()));
        --self->hook_depth_;
        break;
      default: break;
    }
  }
  static void hostileValueHook(void* context, tarn_ui::ElementId id, float) {
    hostileHook(context, id, tarn_ui::Vec2{});
  }
  // The focus hooks also move focus and press keys from inside the screen.
  static void hostileFocusHook(void* context, tarn_ui::ElementId previous, tarn_ui::ElementId next) {
    auto* self = static_cast<ScreenOps*>(context);
    if (self->hook_depth_ > 2) return;
    switch (self->byte() % 4) {
      case 0: hostileHook(context, previous, tarn_ui::Vec2{}); break;
      case 1: hostileHook(context, next, tarn_ui::Vec2{}); break;
      case 2:
        ++self->hook_calls_;
        ++self->hook_depth_;
        static_cast<void>(self->screen_.setFocus(self->element()));
        self->key();
        --self->hook_depth_;
        break;
      default: break;
    }
  }
  static void hostileCancelHook(void* context, tarn_ui::ElementId focused) {
    hostileFocusHook(context, focused, focused);
  }

  void key() {
    static constexpr tarn_ui::Key kKeys[] = {tarn_ui::Key::tab,    tarn_ui::Key::enter,   tarn_ui::Key::space,
                                             tarn_ui::Key::escape, tarn_ui::Key::left,    tarn_ui::Key::right,
                                             tarn_ui::Key::up,     tarn_ui::Key::down,    tarn_ui::Key::home,
                                             tarn_ui::Key::end,    tarn_ui::Key::page_up, tarn_ui::Key::page_down};
    tarn_ui::InputEvent e{byte() % 2 == 0 ? tarn_ui::InputEventType::key_down : tarn_ui::InputEventType::key_up};
    const std::uint8_t k = byte();
    e.key = k < 240 ? static_cast<std::uint32_t>(kKeys[k % (sizeof(kKeys) / sizeof(kKeys[0]))]) : k;
    e.modifiers = byte() % 16;
    screen_.handleInput(e);
  }

  void gamepad() {
    tarn_ui::InputEvent e{};
    switch (byte() % 4) {
      case 0: e.event_type = tarn_ui::InputEventType::gamepad_button_down; break;
      case 1: e.event_type = tarn_ui::InputEventType::gamepad_button_up; break;
      case 2: e.event_type = tarn_ui::InputEventType::gamepad_axis; break;
      default: e.event_type = tarn_ui::InputEventType::gamepad_disconnected; break;
    }
    const std::uint8_t b = byte();
    e.button = b % 14;
    e.key = (b / 14) % 2;  // two controllers
    e.delta = byte() < 200 ? (double(byte()) - 128.0) / 100.0 : coordinate();
    screen_.handleInput(e);
  }

  void focusSettings() {
    const tarn_ui::ElementId id = element();
    switch (byte() % 8) {
      case 0: static_cast<void>(screen_.setFocusable(id, byte() % 2 == 0)); break;
      case 1: static_cast<void>(screen_.setTabIndex(id, std::int32_t(byte()) - 128)); break;
      case 2: static_cast<void>(screen_.setFocusGroup(id, static_cast<tarn_ui::FocusGroup>(byte() % 3))); break;
      case 3: static_cast<void>(screen_.setFocus(byte() % 4 == 0 ? 0 : id)); break;
      case 4: static_cast<void>(screen_.moveFocus(static_cast<tarn_ui::NavDirection>(byte() % 4))); break;
      case 5: static_cast<void>(screen_.moveFocusInTabOrder(byte() % 2 == 0)); break;
      case 6:
        screen_.settings.wrap_focus = byte() % 2 == 0;
        screen_.settings.wrap_tab = byte() % 2 == 0;
        screen_.settings.animate_scroll_into_view = byte() % 2 == 0;
        break;
      default:
        screen_.settings.navigation_repeat =
            tarn_ui::RepeatSettings{coordinate() / 400.0, coordinate() / 400.0, coordinate() / 10.0};
        break;
    }
  }

  // Layers, hidden and disabled panels, and overlays opened and closed.
  void layersAndOverlays() {
    const tarn_ui::ElementId id = element();
    const tarn_ui::Hook<tarn_ui::ElementId, tarn_ui::OverlayClose> on_close(&hostileCloseHook, this);
    switch (byte() % 11) {
      case 7:  // a checkbox on any element, or flipped by the host
        if (byte() % 2 == 0) {
          static_cast<void>(toggle_.bind(screen_, id, {}, element()));
        } else {
          toggle_.setChecked(!toggle_.checked());
        }
        break;
      case 8: {  // a dropdown over random elements, opened and closed by the host or by clicks
        const std::array<tarn_ui::ElementId, 3> items = {element(), element(), element()};
        switch (byte() % 4) {
          case 0: static_cast<void>(dropdown_.bind(screen_, id, element(), items, {}, std::size_t(byte() % 4))); break;
          case 1: dropdown_.open(); break;
          case 2: dropdown_.close(); break;
          default: dropdown_.setChosen(std::size_t(byte() % 4)); break;
        }
        break;
      }
      case 9: {  // a radio group, or tabs over pages
        const std::array<tarn_ui::ElementId, 3> a = {id, element(), element()};
        const std::array<tarn_ui::ElementId, 3> b = {element(), element(), element()};
        if (byte() % 2 == 0) {
          static_cast<void>(radio_.bind(screen_, a, {}, std::size_t(byte() % 4)));
        } else {
          static_cast<void>(tabs_.bind(screen_, a, b, {}, std::size_t(byte() % 3)));
        }
        break;
      }
      case 10:  // the controls take the frame's keys first, as a host passes them
        if (tabs_.handleInput(tarn_ui::InputEvent::keyDown(tarn_ui::Key::tab, std::uint8_t(byte() % 4)))) break;
        static_cast<void>(
            radio_.handleInput(tarn_ui::InputEvent::keyDown(byte() % 2 ? tarn_ui::Key::down : tarn_ui::Key::up)));
        break;
      case 0: static_cast<void>(screen_.setLayer(id, std::int32_t(byte()) - 128)); break;
      case 1: static_cast<void>(screen_.clearLayer(id)); break;
      case 2:
        if (tarn_ui::UiElement* e = screen_.canvas().findElement(id)) {
          e->visible = !e->visible;
          screen_.markChanged(id);
        }
        break;
      case 3: static_cast<void>(screen_.openModal(id, element(), on_close)); break;
      case 4: static_cast<void>(screen_.openPopup(id, on_close)); break;
      case 5: static_cast<void>(screen_.closeOverlay(id)); break;
      default:
        if (tarn_ui::UiElement* e = screen_.canvas().findElement(id)) {
          e->draw_order = std::int32_t(byte() % 5) - 2;
          screen_.markChanged(id);
        }
        break;
    }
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
    switch (byte() % 16) {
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
      case 6:
        screen_.update(byte() % 8 == 0 ? std::numeric_limits<double>::quiet_NaN() : double(byte()) / 100.0);
        break;
      case 7: screen_.layout(); break;
      case 8: bind(); break;
      case 9: screen_.unbind(element()); break;
      case 10: screen_.setEnabled(element(), byte() % 2 == 0); break;
      case 11: layersAndOverlays(); break;
      case 12:
      case 13: key(); break;
      case 14: gamepad(); break;
      case 15: focusSettings(); break;
      default: create(); break;
    }
  }

  // Whether an ancestor of `e` is hidden (visibility) or disabled, walking at most the store's size.
  bool ancestorFlag(const tarn_ui::UiElement& e, bool visibility) const {
    const tarn_ui::UiCanvas& canvas = screen_.canvas();
    std::size_t steps = canvas.size();
    for (tarn_ui::ElementId id = e.parent_id; id != 0 && steps-- > 0;) {
      const tarn_ui::UiElement* a = canvas.findElement(id);
      if (a == nullptr) return false;
      if (visibility ? !a->visible : !a->enabled) return true;
      id = a->parent_id;
    }
    return false;
  }

  void fail(const char* what) {
    if (failure_.empty()) failure_ = std::string(what) + " at byte " + std::to_string(pos_);
  }

  void check() {
    const tarn_ui::ElementId captured = screen_.capturedWidget();
    if (captured != 0 && screen_.kindOf(captured) == tarn_ui::WidgetKind::none) fail("captured widget is unbound");
    const tarn_ui::ElementId key_pressed = screen_.keyPressedWidget();
    if (key_pressed != 0 && screen_.button(key_pressed) == nullptr) fail("key-pressed widget is not a button");
    const tarn_ui::ElementId hovered = screen_.hoveredWidget();
    if (hovered != 0 && screen_.kindOf(hovered) == tarn_ui::WidgetKind::none) fail("hovered widget is unbound");
    // After a layout every bound element shows its widget's state.
    const std::size_t hooks_before = hook_calls_;
    screen_.layout();
    if (hook_calls_ != hooks_before) return;  // a hook may have changed what is under the pointer
    if (screen_.settings.incremental_layout) {
      const tarn_ui::Result<tarn_ui::ElementId> unmarked = screen_.findUnmarkedChange();
      if (unmarked && *unmarked != 0) fail("incremental layout differs from the full pass");
    }
    // After a layout every bound element shows its widget's state, or `disabled` under a disabled
    // ancestor; and nothing under a hidden or disabled ancestor is hovered, pressed or focused.
    for (const tarn_ui::UiElement& e : screen_.canvas().elements()) {
      const tarn_ui::Interactable* it = screen_.interactable(e.id);
      const bool blocked_by_disabled = ancestorFlag(e, false);
      tarn_ui::ElementState expected = it == nullptr ? e.state : tarn_ui::toElementState(it->state);
      if (blocked_by_disabled) expected = tarn_ui::ElementState::disabled;
      if (it != nullptr && e.state != expected) fail("element state differs from widget");
      if (it != nullptr && screen_.capturedWidget() == e.id && !screen_.takesInput(e.id)) {
        fail("a widget that takes no input (hidden, disabled or below a modal) is pressed");
      }
      if (it != nullptr && (blocked_by_disabled || ancestorFlag(e, true))) {
        if (screen_.hoveredWidget() == e.id) fail("a widget under a hidden or disabled ancestor is hovered");
        if (screen_.capturedWidget() == e.id) fail("a widget under a hidden or disabled ancestor is pressed");
        if (screen_.focusedElement() == e.id) fail("a widget under a hidden or disabled ancestor is focused");
      }
      if (it != nullptr && it->element_id != e.id) fail("widget names another element");
    }
    // After a layout the focus, if any, rests on a bound, focusable, enabled and visible element.
    if (const tarn_ui::ElementId focused = screen_.focusedElement(); focused != 0) {
      const tarn_ui::UiElement* e = screen_.canvas().findElement(focused);
      if (screen_.kindOf(focused) == tarn_ui::WidgetKind::none) fail("focused element is unbound");
      if (e == nullptr || !e->enabled || !e->visible) fail("focused element is disabled or hidden");
      if (!screen_.canFocus(focused)) fail("focused element cannot take focus");
    }
    const tarn_ui::Vec2 p = screen_.pointer();
    if (screen_.hasPointer() && std::isfinite(p.x) && std::isfinite(p.y) &&
        screen_.canvas().hovered_id != screen_.hitTest(p)) {
      fail("hovered element is not the one under the pointer");
    }
    // Hit testing prunes by the layout's bounds: it agrees with a plain scan at the pointer and at
    // the edges of one element (picked by the position in the bytes, which it does not consume).
    const std::span<const tarn_ui::UiElement> all = screen_.canvas().elements();
    if (screen_.hitTest(p) != plainHitTest(screen_, p)) fail("hit test differs from a plain scan at the pointer");
    if (!all.empty()) {
      for (const tarn_ui::Vec2 q : probesOf(all[pos_ % all.size()].computed_rect)) {
        if (screen_.hitTest(q) != plainHitTest(screen_, q)) fail("hit test differs from a plain scan");
      }
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  tarn_ui::UiScreen screen_;
  // Controls bound over random elements; declared after the screen, so they go first.
  tarn_ui::Toggle toggle_{};
  tarn_ui::Dropdown dropdown_{};
  tarn_ui::RadioGroup radio_{};
  tarn_ui::TabView tabs_{};
  std::string failure_;
  int hook_depth_ = 0;
  std::size_t hook_calls_ = 0;
};

inline std::string runScreenOps(std::span<const std::uint8_t> bytes, bool incremental = false) {
  return ScreenOps(bytes, incremental).run();
}

}  // namespace tarn_ui_test
