// A UI-shaped element tree and a whole host frame over it, shared by the frame test and the
// benchmarks so that both measure the same interface.
//
// The tree: a root stretched over a 1920 x 1080 viewport, 20 panels on a 5 x 4 grid, and under
// each panel nested children down to depth 6 (root is depth 0) with a fan-out of 4 to 10 (random
// nodes are expanded until the count is reached), created parent before child in depth-first
// order. Anchors are mixed: stretch with insets, centred fixed-size boxes
// and fractional anchors. Every element but the root takes part in hit testing; draw orders span
// 17 values (-8..8). The shape depends only on the element count and the seed.
//
// The frame: layout, 10 pointer events forwarded to sliders (hover, press, drag, release), fader
// updates, then one quad per element pushed into a cleared draw queue and sorted.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <tarn_ui.hpp>

namespace tarn_ui_test {

inline constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();
inline constexpr tarn_ui::Rect kSceneViewport{0.0, 0.0, 1920.0, 1080.0};

// What the builder made, by store index: each element's parent index (kNoParent for the root)
// and depth.
struct UiTreeShape {
  std::vector<std::uint32_t> parent_index;
  std::vector<std::uint8_t> depth;
  unsigned max_depth = 0;
};

class UiTreeBuilder {
 public:
  static constexpr unsigned kMaxDepth = 6;
  static constexpr std::size_t kPanels = 20;

  UiTreeBuilder(tarn_ui::UiCanvas& canvas, std::uint32_t seed) : canvas_(canvas), rng_(seed) {}

  // Fills an empty canvas with `count` elements (at least 1 + kPanels). Returns false when a
  // creation fails.
  bool build(std::size_t count) {
    if (count < 1 + kPanels) return false;
    plan(count);
    if (!add(kNoParent, 0, tarn_ui::Anchors::stretch(), tarn_ui::Offsets{})) return false;
    for (std::size_t p = 0; p < kPanels; ++p) {
      const double column = static_cast<double>(p % 5);
      const double row = static_cast<double>(p / 5);
      const tarn_ui::Anchors grid{column / 5.0, row / 4.0, (column + 1.0) / 5.0, (row + 1.0) / 4.0};
      if (!add(0, 1, grid, tarn_ui::Offsets{4.0, 4.0, -4.0, -4.0})) return false;
      if (!createSubtree(1 + p, static_cast<std::uint32_t>(shape.parent_index.size() - 1), 1)) return false;
    }
    return true;
  }

  UiTreeShape shape;

 private:
  // Plans the tree as child lists of planned nodes (0 the root, 1..kPanels the panels): every
  // panel is expanded first, then random unexpanded nodes above the deepest level, each into 4 to
  // 10 children, until the count is reached.
  void plan(std::size_t count) {
    children_.assign(1, {});
    std::vector<std::uint8_t> depth{0};
    std::vector<std::size_t> open;
    const auto expand = [&](std::size_t node, std::size_t fan_out) {
      for (std::size_t i = 0; i < fan_out; ++i) {
        children_[node].push_back(children_.size());
        children_.emplace_back();
        depth.push_back(static_cast<std::uint8_t>(depth[node] + 1));
        if (depth.back() < kMaxDepth) open.push_back(children_.size() - 1);
      }
    };
    expand(0, kPanels);
    open.clear();
    for (std::size_t p = 1; p <= kPanels && children_.size() < count; ++p) {
      expand(p, std::min<std::size_t>(count - children_.size(), 4 + rng_() % 7));
    }
    while (children_.size() < count && !open.empty()) {
      const std::size_t pick = rng_() % open.size();
      const std::size_t node = open[pick];
      open[pick] = open.back();
      open.pop_back();
      expand(node, std::min<std::size_t>(count - children_.size(), 4 + rng_() % 7));
    }
  }

  // Creates the planned children of `node` below the store element `element`, depth first.
  bool createSubtree(std::size_t node, std::uint32_t element, unsigned depth) {
    for (const std::size_t child : children_[node]) {
      if (!addMixed(element, depth + 1)) return false;
      if (!createSubtree(child, static_cast<std::uint32_t>(shape.parent_index.size() - 1), depth + 1)) return false;
    }
    return true;
  }

  bool addMixed(std::uint32_t parent, unsigned depth) {
    const auto unit = [this] { return static_cast<double>(rng_() % 1000) / 1000.0; };
    switch (rng_() % 3) {
      case 0: {
        const double inset = 2.0 + static_cast<double>(rng_() % 7);
        return add(parent, depth, tarn_ui::Anchors::stretch(), tarn_ui::Offsets{inset, inset, -inset, -inset});
      }
      case 1: {
        const double w = 10.0 + static_cast<double>(rng_() % 50);
        const double h = 8.0 + static_cast<double>(rng_() % 32);
        return add(parent, depth, tarn_ui::Anchors::center(), tarn_ui::Offsets::fromSize(w, h));
      }
      default: {
        const double l = unit() * 0.5;
        const double t = unit() * 0.5;
        const tarn_ui::Anchors a{l, t, l + 0.1 + unit() * 0.4, t + 0.1 + unit() * 0.4};
        return add(parent, depth, a, tarn_ui::Offsets{1.0, 1.0, -1.0, -1.0});
      }
    }
  }

  bool add(std::uint32_t parent, unsigned depth, tarn_ui::Anchors anchors, tarn_ui::Offsets offsets) {
    const tarn_ui::Result<tarn_ui::ElementId> id = parent == kNoParent
                                                       ? canvas_.createElement("root")
                                                       : canvas_.createChild(canvas_.elements()[parent].id, "element");
    if (!id) return false;
    tarn_ui::UiElement* e = canvas_.findElement(*id);
    e->transform = tarn_ui::UiTransform2d::init(anchors, offsets);
    e->interactable = parent != kNoParent;
    e->draw_order = static_cast<std::int32_t>(depth * 2) + static_cast<std::int32_t>(rng_() % 5) - 8;
    shape.parent_index.push_back(parent);
    shape.depth.push_back(static_cast<std::uint8_t>(depth));
    if (depth > shape.max_depth) shape.max_depth = depth;
    return true;
  }

  tarn_ui::UiCanvas& canvas_;
  std::mt19937 rng_;
  std::vector<std::vector<std::size_t>> children_;
};

// A host's frame over a UI-shaped tree. All storage is made by the constructor; frame() allocates
// nothing once the queue has held one frame's commands.
class UiFrameScene {
 public:
  static constexpr std::size_t kEvents = 10;
  static constexpr std::size_t kFaders = 20;
  static constexpr std::uint32_t kNoSlider = std::numeric_limits<std::uint32_t>::max();

  UiFrameScene(tarn_ui::Allocator allocator, std::size_t element_count, std::uint32_t seed = 1)
      : canvas(tarn_ui::UiCanvas::init(allocator, kSceneViewport)), queue(tarn_ui::DrawQueue::init(allocator)) {
    UiTreeBuilder builder(canvas, seed);
    built = builder.build(element_count);
    if (!built) return;
    canvas.updateLayout();
    // Every tenth element carries a slider; the widget of an element is found by identifier.
    slider_of_element.assign(canvas.size() + 1, kNoSlider);
    for (std::size_t i = 5; i < canvas.size(); i += 10) {
      const tarn_ui::ElementId id = canvas.elements()[i].id;
      slider_of_element[id] = static_cast<std::uint32_t>(sliders.size());
      sliders.push_back(tarn_ui::Slider::init(id));
    }
    for (tarn_ui::Fader& f : faders) f.fade_value = 0.0f;
    planEvents();
  }

  // One whole frame. Returns false when a push ran out of memory.
  bool frame() {
    canvas.updateLayout();
    for (const tarn_ui::InputEvent& event : events) route(event);
    for (std::size_t i = 0; i < faders.size(); ++i) {
      tarn_ui::Fader& f = faders[i];
      if (!f.is_fading) f.fade(f.fade_value < 0.5f ? 1.0f : 0.0f, 2.0f + static_cast<float>(i));
      f.update(1.0f / 60.0f);
    }
    return pushCommands();
  }

  tarn_ui::UiCanvas canvas;
  tarn_ui::DrawQueue queue;
  std::vector<tarn_ui::Slider> sliders;
  std::vector<std::uint32_t> slider_of_element;
  std::array<tarn_ui::Fader, kFaders> faders{};
  std::array<tarn_ui::InputEvent, kEvents> events{};
  // How many of the planned pointer positions land on a slider's own element.
  std::size_t slider_targets = 0;
  bool built = false;

 private:
  tarn_ui::Slider* sliderFor(tarn_ui::ElementId id) {
    if (id == 0 || id >= slider_of_element.size()) return nullptr;
    const std::uint32_t s = slider_of_element[id];
    return s == kNoSlider ? nullptr : &sliders[s];
  }

  // The topmost element under `point`, as the canvas's mouse_move would find it.
  tarn_ui::ElementId topmostAt(tarn_ui::Vec2 point) const {
    const auto all = canvas.elements();
    for (std::size_t i = all.size(); i-- > 0;) {
      if (all[i].hitTest(point)) return all[i].id;
    }
    return 0;
  }

  // Hover over three sliders, press the third, drag it, release, leave and come back.
  void planEvents() {
    std::array<tarn_ui::Vec2, 3> targets{tarn_ui::Vec2{100.0, 100.0}, tarn_ui::Vec2{900.0, 500.0},
                                         tarn_ui::Vec2{1500.0, 800.0}};
    for (std::size_t s = sliders.size(); s-- > 0 && slider_targets < targets.size();) {
      const tarn_ui::UiElement* e = canvas.findElement(sliders[s].interactable.element_id);
      const tarn_ui::Rect r = e->computed_rect;
      const tarn_ui::Vec2 centre{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
      if (topmostAt(centre) == e->id) targets[slider_targets++] = centre;
    }
    using tarn_ui::InputEventType;
    const tarn_ui::Vec2 drag{targets[2].x + 3.0, targets[2].y};
    const tarn_ui::Vec2 outside{5000.0, 5000.0};
    events = {{{InputEventType::mouse_move, targets[0]},
               {InputEventType::mouse_move, targets[1]},
               {InputEventType::mouse_move, targets[2]},
               {InputEventType::mouse_down, targets[2]},
               {InputEventType::mouse_move, drag},
               {InputEventType::mouse_move, tarn_ui::Vec2{drag.x + 3.0, drag.y}},
               {InputEventType::mouse_up, drag},
               {InputEventType::mouse_move, outside},
               {InputEventType::mouse_move, targets[0]},
               {InputEventType::mouse_move, targets[1]}}};
  }

  void route(const tarn_ui::InputEvent& event) {
    const tarn_ui::ElementId hovered_before = canvas.hovered_id;
    canvas.handleInput(event);
    if (canvas.hovered_id != hovered_before) {
      if (tarn_ui::Slider* s = sliderFor(hovered_before)) s->interactable.handleHoverEnd();
      if (tarn_ui::Slider* s = sliderFor(canvas.hovered_id)) s->interactable.handleHoverStart();
    }
    switch (event.event_type) {
      case tarn_ui::InputEventType::mouse_down:
        if (tarn_ui::Slider* s = sliderFor(canvas.pressed_id); s != nullptr && s->handlePressed(event.position)) {
          dragged_ = s;
          track_ = canvas.findElement(canvas.pressed_id)->computed_rect;
        }
        break;
      case tarn_ui::InputEventType::mouse_move:
        if (dragged_ != nullptr)
          dragged_->inputPositionUpdate(event.position, track_, tarn_ui::Orientation::horizontal);
        break;
      case tarn_ui::InputEventType::mouse_up:
        if (dragged_ != nullptr) dragged_->handleReleased(event.position);
        dragged_ = nullptr;
        break;
      default: break;
    }
  }

  bool pushCommands() {
    queue.clear();
    const tarn_ui::Color highlight{1.0f, 0.8f, 0.2f, 1.0f};
    std::uint32_t texture = 0;
    for (const tarn_ui::UiElement& e : canvas.elements()) {
      if (!e.visible) continue;
      const tarn_ui::Rect r = e.computed_rect;
      const float level = faders[texture % kFaders].fade_value;
      const tarn_ui::Color color = e.state == tarn_ui::ElementState::normal
                                       ? tarn_ui::Color::lerp(tarn_ui::Color::white(), highlight, level)
                                       : highlight;
      const tarn_ui::DrawCommand cmd = tarn_ui::DrawCommand::drawQuad(
          tarn_ui::Vec2{r.left, r.top}, tarn_ui::Vec2{r.width(), r.height()}, color, texture++ % 8,
          tarn_ui::Vec2{0.0, 0.0}, tarn_ui::Vec2{1.0, 1.0}, e.draw_order, tarn_ui::BlendMode::alpha);
      if (!queue.push(cmd)) return false;
    }
    queue.sort();
    return true;
  }

  tarn_ui::Slider* dragged_ = nullptr;
  tarn_ui::Rect track_{};
};

}  // namespace tarn_ui_test
