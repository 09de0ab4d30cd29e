// Out of memory at every allocation of a realistic workload: a canvas of about three hundred
// elements built with createElement and createChild, laid out and driven by pointer events, and a
// draw queue filled with a few thousand commands over several frames. The workload runs once on a
// counting resource to learn how many allocations it makes, then once for every k with the k-th
// allocation refused. Each refusal must report out_of_memory, leave the store exactly as it was
// and spend only the identifier; the workload then retries and must end in the unfailed state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace {

using tarn_ui::DrawCommand;
using tarn_ui::ElementId;
using tarn_ui::UiElement;
using tarn_ui::Vec2;
using tarn_ui_test::FailingResource;

constexpr int kPanels = 20;
constexpr int kButtonsPerPanel = 14;
constexpr int kFrames = 5;

// The whole workload against one resource. Every fallible call goes through create() or push(),
// which check a refusal and retry.
class Workload {
 public:
  explicit Workload(FailingResource& resource)
      : canvas_(tarn_ui::UiCanvas::init(tarn_ui::Allocator{&resource}, tarn_ui::Rect::fromSize(0, 0, 1280, 720))),
        queue_(tarn_ui::DrawQueue::init(tarn_ui::Allocator{&resource})) {}

  void run() {
    buildTree();
    canvas_.updateLayout();
    routePointer();
    for (int frame = 0; frame < kFrames; ++frame) drawFrame(frame);
  }

  const tarn_ui::UiCanvas& canvas() const { return canvas_; }
  const tarn_ui::DrawQueue& queue() const { return queue_; }
  // Identifiers in creation order, one per successful creation.
  const std::vector<ElementId>& issued() const { return issued_; }
  const std::vector<ElementId>& spent() const { return spent_; }
  std::size_t refusals() const { return refusals_; }

  void tearDown() {
    canvas_.deinit();
    queue_.deinit();
  }

 private:
  void buildTree() {
    const ElementId root = create(0, "root", false);
    // The root covers the viewport exactly: when its creation is refused, identifier 1 is spent
    // and the panels below, parented to 1 by createElement, fall back to that same viewport.
    edit(root, tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), tarn_ui::Offsets::zero()), false);
    for (int p = 0; p < kPanels; ++p) {
      const double x = 10.0 + 62.0 * p;
      const ElementId panel = create(0, "panel", false);  // createElement: parented to element 1
      edit(panel, tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(), tarn_ui::Offsets{x, 10, x + 60, 700}),
           false);
      for (int b = 0; b < kButtonsPerPanel; ++b) {
        const ElementId button = create(panel, "button", true);
        const double y = 5.0 + 48.0 * b;
        edit(button, tarn_ui::UiTransform2d::init(tarn_ui::Anchors{0, 0, 1, 0}, tarn_ui::Offsets{4, y, -4, y + 40}),
             true);
      }
    }
  }

  void edit(ElementId id, const tarn_ui::UiTransform2d& transform, bool interactable) {
    UiElement* e = canvas_.findElement(id);
    ASSERT_NE(e, nullptr);
    e->transform = transform;
    e->interactable = interactable;
    e->draw_order = interactable ? 2 : 1;
  }

  void routePointer() {
    for (int i = 0; i < 40; ++i) {
      const Vec2 at{20.0 + 31.0 * i, 30.0 + 16.5 * i};
      static_cast<void>(canvas_.handleInput({tarn_ui::InputEventType::mouse_move, at, 0, 0, 0.0}));
      static_cast<void>(canvas_.handleInput({tarn_ui::InputEventType::mouse_down, at, 0, 0, 0.0}));
      if (i % 3 != 0) static_cast<void>(canvas_.handleInput({tarn_ui::InputEventType::mouse_up, at, 0, 0, 0.0}));
    }
  }

  void drawFrame(int frame) {
    queue_.clear();
    for (const UiElement& e : canvas_.elements()) {
      const tarn_ui::Rect& r = e.computed_rect;
      push(DrawCommand::drawQuad(Vec2{r.left, r.top}, Vec2{r.width(), r.height()}, tarn_ui::Color::white(),
                                 static_cast<std::uint32_t>(e.id), Vec2{0, 0}, Vec2{1, 1}, e.draw_order,
                                 tarn_ui::BlendMode::alpha));
    }
    for (int i = 0; i < 200 * frame; ++i) {
      push(DrawCommand::drawLine(Vec2{1.0 * i, 0}, Vec2{1.0 * i, 720}, 1.0, tarn_ui::Color::black(),
                                 (i * 7919) % 11 - 5));
    }
    queue_.sort();
  }

  ElementId create(ElementId parent, const char* name, bool child) {
    const Snapshot<UiElement> before = snapshot(canvas_.elements(), canvas_.capacity());
    const ElementId next = canvas_.next_id;
    tarn_ui::Result<ElementId> id = child ? canvas_.createChild(parent, name) : canvas_.createElement(name);
    if (!id) {
      ++refusals_;
      EXPECT_EQ(id.error(), tarn_ui::Error::out_of_memory);
      EXPECT_TRUE(before.full) << "a creation within capacity allocated";
      EXPECT_TRUE(before.matches(canvas_.elements(), canvas_.capacity())) << "a refused creation changed the store";
      EXPECT_EQ(canvas_.next_id, next + 1) << "a refused creation spends exactly one identifier";
      spent_.push_back(next);
      id = child ? canvas_.createChild(parent, name) : canvas_.createElement(name);
      EXPECT_TRUE(id.has_value()) << "the canvas stays usable after a refusal";
      if (!id) return 0;
      EXPECT_EQ(*id, next + 1) << "the next creation issues the identifier after the spent one";
    }
    issued_.push_back(*id);
    return *id;
  }

  void push(const DrawCommand& cmd) {
    const Snapshot<DrawCommand> before = snapshot(queue_.commands(), queue_.capacity());
    tarn_ui::Result<void> pushed = queue_.push(cmd);
    if (!pushed) {
      ++refusals_;
      EXPECT_EQ(pushed.error(), tarn_ui::Error::out_of_memory);
      EXPECT_TRUE(before.full) << "a push within capacity allocated";
      EXPECT_TRUE(before.matches(queue_.commands(), queue_.capacity())) << "a refused push changed the queue";
      pushed = queue_.push(cmd);
      EXPECT_TRUE(pushed.has_value()) << "the queue stays usable after a refusal";
    }
  }

  // Count, capacity and block address always; the contents only when the call is about to grow
  // the store, the one moment a refusal can happen.
  template <class T>
  struct Snapshot {
    const T* block = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    bool full = false;
    std::vector<T> contents;

    bool matches(std::span<const T> now, std::size_t now_capacity) const {
      if (now.data() != block || now.size() != count || now_capacity != capacity) return false;
      return !full || std::equal(contents.begin(), contents.end(), now.begin(), now.end(), same);
    }
    static bool same(const T& a, const T& b) { return equalFields(a, b); }
  };

  template <class T>
  static Snapshot<T> snapshot(std::span<const T> items, std::size_t capacity) {
    Snapshot<T> s{items.data(), items.size(), capacity, items.size() == capacity, {}};
    if (s.full) s.contents.assign(items.begin(), items.end());
    return s;
  }

  static bool equalFields(const UiElement& a, const UiElement& b) {
    return a.id == b.id && a.name == b.name && a.transform == b.transform && a.state == b.state &&
           a.visible == b.visible && a.enabled == b.enabled && a.interactable == b.interactable &&
           a.computed_rect == b.computed_rect && a.draw_order == b.draw_order && a.parent_id == b.parent_id &&
           a.user_data == b.user_data;
  }
  static bool equalFields(const DrawCommand& a, const DrawCommand& b) { return a == b; }

  tarn_ui::UiCanvas canvas_;
  tarn_ui::DrawQueue queue_;
  std::vector<ElementId> issued_;
  std::vector<ElementId> spent_;
  std::size_t refusals_ = 0;
};

// The failed run's state equals the unfailed one once identifiers are mapped by creation order.
void expectSameOutcome(const Workload& failed, const Workload& baseline) {
  const std::vector<ElementId>& ids = failed.issued();
  const std::vector<ElementId>& base_ids = baseline.issued();
  ASSERT_EQ(ids.size(), base_ids.size());
  const auto mapped = [&](ElementId base_id) -> ElementId {
    const auto it = std::find(base_ids.begin(), base_ids.end(), base_id);
    return it == base_ids.end() ? base_id : ids[static_cast<std::size_t>(it - base_ids.begin())];
  };
  const std::span<const UiElement> elements = failed.canvas().elements();
  const std::span<const UiElement> base = baseline.canvas().elements();
  ASSERT_EQ(elements.size(), base.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(elements[i].id, ids[i]);
    // createElement parents to identifier 1 literally, whatever element carries it.
    const bool made_by_create_element = base[i].name != "button";
    EXPECT_EQ(elements[i].parent_id, made_by_create_element ? base[i].parent_id : mapped(base[i].parent_id));
    EXPECT_EQ(elements[i].name, base[i].name);
    EXPECT_EQ(elements[i].computed_rect, base[i].computed_rect);
    EXPECT_EQ(elements[i].state, base[i].state);
    for (ElementId spent : failed.spent()) EXPECT_NE(elements[i].id, spent) << "a spent identifier was issued";
  }
  EXPECT_EQ(failed.canvas().hovered_id, mapped(baseline.canvas().hovered_id));
  EXPECT_EQ(failed.canvas().pressed_id, mapped(baseline.canvas().pressed_id));
  EXPECT_EQ(failed.canvas().next_id, baseline.canvas().next_id + failed.spent().size());

  const std::span<const DrawCommand> commands = failed.queue().commands();
  const std::span<const DrawCommand> base_commands = baseline.queue().commands();
  ASSERT_EQ(commands.size(), base_commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    DrawCommand expected = base_commands[i];
    if (expected.primitive_type == tarn_ui::DrawPrimitiveType::quad) {
      expected.texture_id = static_cast<std::uint32_t>(mapped(expected.texture_id));
    }
    ASSERT_EQ(commands[i], expected) << "command " << i;
  }
}

TEST(UiCanvasAndDrawQueue, EveryRefusedAllocationIsReportedAndRecovered) {
  FailingResource counting;
  Workload baseline(counting);
  baseline.run();
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::size_t allocations = counting.allocations;
  ASSERT_GT(allocations, 20u);
  ASSERT_EQ(baseline.canvas().size(), static_cast<std::size_t>(1 + kPanels * (1 + kButtonsPerPanel)));

  std::size_t refusals = 0;
  for (std::size_t k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations << " refused");
    FailingResource resource;
    resource.fail_at = k;
    {
      Workload failed(resource);
      failed.run();
      EXPECT_EQ(resource.refusals, 1u);
      EXPECT_EQ(failed.refusals(), 1u);
      refusals += failed.refusals();
      expectSameOutcome(failed, baseline);
      failed.tearDown();
    }
    EXPECT_EQ(resource.outstanding(), 0u);
    EXPECT_EQ(resource.bytes_outstanding, 0u);
    if (testing::Test::HasFailure()) break;
  }
  baseline.tearDown();
  EXPECT_EQ(counting.outstanding(), 0u);
  std::printf("%zu allocations in the workload, each refused once: %zu refusals recovered\n", allocations, refusals);
}

// The screen's bindings under the same rule: a workload of 120 elements bound as every kind of
// widget and fader (scroll boxes with their bars), with each of its allocations refused in turn.
// A refused bind reports out_of_memory and leaves every binding as it was; retried, the screen
// ends as the unfailed run does, and routes and lays out without a further allocation.
struct ScreenWorkload {
  explicit ScreenWorkload(std::pmr::memory_resource* resource)
      : screen(tarn_ui::UiScreen::init(tarn_ui::Allocator{resource}, tarn_ui::Rect::fromSize(0, 0, 1280, 720))) {}

  // Kind of each element after the run, in creation order.
  std::vector<tarn_ui::WidgetKind> kinds;
  std::size_t refusals = 0;
  tarn_ui::UiScreen screen;

  template <class Bind>
  void bind(Bind&& attempt, std::span<const ElementId> touched) {
    std::vector<tarn_ui::WidgetKind> before;
    for (const ElementId id : touched) before.push_back(screen.kindOf(id));
    const bool has_fader = screen.fader(touched[0]) != nullptr;
    auto result = attempt();
    if (result) return;
    ++refusals;
    EXPECT_EQ(result.error(), tarn_ui::Error::out_of_memory);
    for (std::size_t i = 0; i < touched.size(); ++i) EXPECT_EQ(screen.kindOf(touched[i]), before[i]);
    EXPECT_EQ(screen.fader(touched[0]) != nullptr, has_fader);
    EXPECT_TRUE(attempt());
  }

  void run() {
    tarn_ui::UiCanvas& c = screen.canvas();
    std::vector<ElementId> ids;
    // The canvas's own refusals are its test's business: here they are simply retried.
    const auto create = [&](ElementId parent) {
      tarn_ui::Result<ElementId> id = c.createChild(parent, "e");
      return id ? *id : *c.createChild(parent, "e");
    };
    const ElementId root = create(0);
    for (int i = 0; i < 120; ++i) ids.push_back(create(root));
    for (std::size_t i = 0; i + 3 < ids.size(); i += 4) {
      const ElementId view = ids[i], content = ids[i + 1], bar = ids[i + 2], other = ids[i + 3];
      const ElementId box_ids[] = {view, bar};
      bind([&] { return screen.bindScrollBox(view, content, bar); }, box_ids);
      const ElementId one[] = {other};
      switch (i / 4 % 4) {
        case 0: bind([&] { return screen.bindButton(other); }, one); break;
        case 1: bind([&] { return screen.bindSlider(other); }, one); break;
        case 2: bind([&] { return screen.bindHoverable(other); }, one); break;
        default: bind([&] { return screen.bindFader(other); }, one); break;
      }
    }
    for (int i = 0; i < 10; ++i) {
      screen.handleInput({tarn_ui::InputEventType::mouse_move, Vec2{10.0 * i, 5.0}});
      screen.update(0.016);
      screen.layout();
    }
    for (const UiElement& e : c.elements()) kinds.push_back(screen.kindOf(e.id));
  }
};

TEST(OutOfMemory, EveryRefusedBindingLeavesTheScreenAsItWas) {
  tarn_ui_test::CountingResource counting;
  std::vector<tarn_ui::WidgetKind> expected;
  std::size_t allocations = 0;
  {
    ScreenWorkload baseline(&counting);
    baseline.run();
    expected = baseline.kinds;
    allocations = counting.allocations;
  }
  ASSERT_GT(allocations, 5u);
  for (std::size_t k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations << " refused");
    FailingResource resource;
    resource.fail_at = k;
    {
      ScreenWorkload failed(&resource);
      failed.run();
      EXPECT_EQ(failed.kinds, expected);
      EXPECT_LE(failed.refusals, 1u);
    }
    EXPECT_EQ(resource.outstanding(), 0u);
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
