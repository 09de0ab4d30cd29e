/*
 * Checks the UI canvas through its public surface: element defaults and hit testing, how
 * identifiers are issued and run out, store growth under a memory resource that counts or refuses
 * blocks, lookup and layout against plain first-match scans, pointer routing through hover and
 * press, text cut-off in input events, and ownership on move and deinit. The helpers at the top
 * snapshot a canvas, so a failed or ignored call can be shown to leave the elements, block
 * address, capacity, every lookup and the hover and press identifiers as they were. RandomHost
 * drives long seeded sequences of careless host behaviour. firstMatch and referenceLayout restate
 * lookup and layout as simple loops, and the canvas must equal them exactly.
 */
#include <tarn_ui_canvas.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "test_resources.hpp"

namespace tarn_ui {
// Readable failure messages for rectangles.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace tarn_ui

namespace {

using tarn_ui::Anchors;
using tarn_ui::ElementId;
using tarn_ui::ElementState;
using tarn_ui::Error;
using tarn_ui::InputEvent;
using tarn_ui::InputEventType;
using tarn_ui::Offsets;
using tarn_ui::Rect;
using tarn_ui::Result;
using tarn_ui::UiCanvas;
using tarn_ui::UiElement;
using tarn_ui::UiTransform2d;
using tarn_ui::Vec2;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;

// The canvas copies elements into raw blocks from the resource and frees them without destroying.
static_assert(std::is_trivially_copyable_v<UiElement>);

// The viewport most tests lay out against. fromSize takes a corner and a size, so it spans (0, 0,
// 800, 600), as the expected rectangles such as the 100-inset (100, 100, 700, 500) confirm.
constexpr Rect kViewport = Rect::fromSize(0.0, 0.0, 800.0, 600.0);
// Used as a value the canvas must never issue. RandomHost also adds it to an identifier, which
// wraps round to the identifier just below.
constexpr ElementId kMaxId = std::numeric_limits<ElementId>::max();
// A NaN coordinate fails every ordered comparison, so tests use it for a point or a rectangle edge
// that hits nothing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The element with this identifier; a missing one fails the test (gtest reports the exception).
UiElement& at(UiCanvas& canvas, ElementId id) {
  // Throwing rather than returning null ends the test with a message instead of a null dereference
  // in the caller.
  UiElement* e = canvas.findElement(id);
  if (e == nullptr) throw std::runtime_error("no element with identifier " + std::to_string(id));
  return *e;
}

// Turns a failed creation into an exception, so call sites can write at(canvas, created(...)) in
// one expression.
ElementId created(Result<ElementId> result) {
  if (!result) throw std::runtime_error("creation failed");
  return *result;
}

// Anchored to the parent's top-left corner, so against a parent at the origin the element lays out to `r`.
UiTransform2d boxAt(Rect r) {
  // With default anchors the offsets are the rectangle relative to the parent's top-left corner.
  // For example, RoutingScene's c uses boxAt(0, 0, 50, 50) under a at (100, 100) and lays out to
  // (100, 100, 150, 150).
  return UiTransform2d::init(Anchors::default_(), Offsets{r.left, r.top, r.right, r.bottom});
}

// Compares the name by pointer and length, not by text. A store move that copied names into fresh
// bytes would therefore fail here.
void expectSameElement(const UiElement& actual, const UiElement& expected) {
  EXPECT_EQ(actual.id, expected.id);
  EXPECT_EQ(actual.name.data(), expected.name.data());
  EXPECT_EQ(actual.name.size(), expected.name.size());
  EXPECT_EQ(actual.transform, expected.transform);
  EXPECT_EQ(actual.state, expected.state);
  EXPECT_EQ(actual.visible, expected.visible);
  EXPECT_EQ(actual.enabled, expected.enabled);
  EXPECT_EQ(actual.interactable, expected.interactable);
  EXPECT_EQ(actual.computed_rect, expected.computed_rect);
  EXPECT_EQ(actual.draw_order, expected.draw_order);
  EXPECT_EQ(actual.parent_id, expected.parent_id);
  EXPECT_EQ(actual.user_data, expected.user_data);
}

// Everything a failed or unhandled call must leave as it was.
struct Snapshot {
  // Copies of every element, compared field by field afterwards.
  std::vector<UiElement> elements;
  // The block address. A refused call that reallocated but kept identical contents still shows up
  // here.
  const UiElement* data = nullptr;
  std::size_t capacity = 0;
  std::vector<const UiElement*> found;  // findElement of every stored identifier, in store order
  // Recorded for callers only; expectStoreUnchanged leaves next_id out because a failed creation
  // spends one, so each test checks it against its own expectation.
  ElementId next_id = 0;
  ElementId hovered_id = 0;
  ElementId pressed_id = 0;
};

// The found list is filled after construction because it needs one lookup per stored element.
// Keeping pointers lets expectStoreUnchanged demand the very same element back, which with
// repeated identifiers means the same twin.
Snapshot snapshot(const UiCanvas& canvas) {
  Snapshot s{{canvas.elements().begin(), canvas.elements().end()},
             canvas.elements().data(),
             canvas.capacity(),
             {},
             canvas.next_id,
             canvas.hovered_id,
             canvas.pressed_id};
  for (const UiElement& e : canvas.elements()) s.found.push_back(canvas.findElement(e.id));
  return s;
}

void expectElementsUnchanged(const UiCanvas& canvas, const Snapshot& before) {
  // ASSERT first, so the index loop below cannot read past the end of a shorter store.
  ASSERT_EQ(canvas.size(), before.elements.size());
  for (std::size_t i = 0; i < before.elements.size(); ++i) {
    SCOPED_TRACE("element at index " + std::to_string(i));
    expectSameElement(canvas.elements()[i], before.elements[i]);
  }
}

// Stronger than expectElementsUnchanged: it also requires the same block and capacity, identical
// lookup results and the same hover and press identifiers.
void expectStoreUnchanged(const UiCanvas& canvas, const Snapshot& before) {
  expectElementsUnchanged(canvas, before);
  EXPECT_EQ(canvas.elements().data(), before.data);
  EXPECT_EQ(canvas.capacity(), before.capacity);
  for (std::size_t i = 0; i < before.elements.size(); ++i) {
    EXPECT_EQ(canvas.findElement(before.elements[i].id), before.found[i]) << "identifier " << before.elements[i].id;
  }
  EXPECT_EQ(canvas.hovered_id, before.hovered_id);
  EXPECT_EQ(canvas.pressed_id, before.pressed_id);
}

// The first element in store order with this identifier: lookup written out plainly.
const UiElement* firstMatch(std::span<const UiElement> elements, ElementId id) {
  // A linear walk in store order, so on repeated identifiers the earliest element wins.
  // findElement and layout must both follow this rule.
  for (const UiElement& e : elements) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Layout written out plainly: one pass in store order, each parent found by a first-match scan and
// read as it stands at that moment of the pass.
std::vector<UiElement> referenceLayout(std::vector<UiElement> elements, Rect viewport) {
  // Elements are taken by value, so the canvas is untouched. A parent earlier in the vector
  // already holds this pass's rectangle, while a later parent, or the element itself, still holds
  // whatever it had before. parent_id 0, or no match, lays out against the viewport.
  for (UiElement& e : elements) {
    Rect parent = viewport;
    if (e.parent_id != 0) {
      if (const UiElement* p = firstMatch(elements, e.parent_id)) parent = p->computed_rect;
    }
    e.computed_rect = e.transform.computeLocalRect(parent);
  }
  return elements;
}

// ---------------------------------------------------------------------------------------------
// Elements

TEST(UiElement, InitDefaults) {
  const char* const bytes = "button";
  const UiElement e = UiElement::init(1, bytes);
  EXPECT_EQ(e.id, 1u);
  EXPECT_EQ(e.name.data(), bytes) << "the name refers to the caller's bytes, it is not copied";
  EXPECT_EQ(e.name, "button");
  EXPECT_EQ(e.transform, UiTransform2d::initDefault());
  EXPECT_EQ(e.state, ElementState::normal);
  EXPECT_TRUE(e.visible);
  EXPECT_TRUE(e.enabled);
  EXPECT_FALSE(e.interactable);
  EXPECT_EQ(e.computed_rect, Rect{});
  EXPECT_EQ(e.draw_order, 0);
  EXPECT_EQ(e.parent_id, 0u);
  EXPECT_EQ(e.user_data, 0u);
}

// Each case starts from a fresh interactable element at fromSize(10, 20, 100, 50), that is (10,
// 20, 110, 70), and then applies its edit. The rows show all four edges are inclusive, a point
// 1e-6 outside misses, and NaN on either axis misses.
TEST(UiElement, HitTest) {
  struct Case {
    const char* name;
    void (*edit)(UiElement&);
    Vec2 point;
    bool hit;
  };
  // Base: computed_rect (10, 20, 110, 70), interactable.
  const Case cases[] = {
      {"Inside", nullptr, {50.0, 40.0}, true},
      {"FarOutside", nullptr, {200.0, 200.0}, false},
      {"TopLeftCornerInclusive", nullptr, {10.0, 20.0}, true},
      {"BottomRightCornerInclusive", nullptr, {110.0, 70.0}, true},
      {"TopRightCornerInclusive", nullptr, {110.0, 20.0}, true},
      {"BottomLeftCornerInclusive", nullptr, {10.0, 70.0}, true},
      {"RightOfRightEdge", nullptr, {111.0, 40.0}, false},
      {"JustRightOfRightEdge", nullptr, {110.000001, 40.0}, false},
      {"JustLeftOfLeftEdge", nullptr, {9.999999, 40.0}, false},
      {"JustAboveTopEdge", nullptr, {50.0, 19.999999}, false},
      {"JustBelowBottomEdge", nullptr, {50.0, 70.000001}, false},
      {"NotInteractable", [](UiElement& e) { e.interactable = false; }, {50.0, 40.0}, false},
      {"Hidden", [](UiElement& e) { e.visible = false; }, {50.0, 40.0}, false},
      {"Disabled", [](UiElement& e) { e.enabled = false; }, {50.0, 40.0}, false},
      {"HiddenCorner", [](UiElement& e) { e.visible = false; }, {10.0, 20.0}, false},
      // The state is for display only; the enabled flag gates hits.
      {"DisabledStateStillHit", [](UiElement& e) { e.state = ElementState::disabled; }, {50.0, 40.0}, true},
      {"PressedStateStillHit", [](UiElement& e) { e.state = ElementState::pressed; }, {50.0, 40.0}, true},
      // Rotation and scale change only the drawn corners, never the hit area.
      {"RotatedScaledStillHitInLayoutRect",
       [](UiElement& e) {
         // Rotation 0.7 and scale 3 are set, yet (105, 65) lies inside the unchanged layout
         // rectangle, so it still hits.
         e.transform.rotation = 0.7;
         e.transform.scale = Vec2{3.0, 3.0};
       },
       {105.0, 65.0},
       true},
      {"RotatedScaledNotHitOutsideLayoutRect",
       [](UiElement& e) {
         // (115, 45) is 5 past the right edge at 110, so it misses even with a centred pivot and
         // triple scale.
         e.transform.rotation = 0.7;
         e.transform.scale = Vec2{3.0, 3.0};
         e.transform.pivot = {0.5, 0.5};
       },
       {115.0, 45.0},
       false},
      {"NaNX", nullptr, {kNaN, 40.0}, false},
      {"NaNY", nullptr, {50.0, kNaN}, false},
      {"InfiniteX", nullptr, {std::numeric_limits<double>::infinity(), 40.0}, false},
      {"ZeroSizeRectHitOnItsPoint",
       [](UiElement& e) {
         // Left equals right and top equals bottom, and inclusive edges still contain the single
         // point (5, 5).
         e.computed_rect = Rect{5.0, 5.0, 5.0, 5.0};
       },
       {5.0, 5.0},
       true},
      {"InvertedRectNeverHit",
       [](UiElement& e) {
         // With left above right, no x can be both at least 110 and at most 10, so nothing hits.
         e.computed_rect = Rect{110.0, 70.0, 10.0, 20.0};
       },
       {50.0, 40.0},
       false},
      {"NaNRectNeverHit", [](UiElement& e) { e.computed_rect.left = kNaN; }, {50.0, 40.0}, false},
      {"UnboundedRectHitEverywhereFinite",
       [](UiElement& e) {
         // Infinite edges contain every finite coordinate, even -1e300 and 1e300.
         const double inf = std::numeric_limits<double>::infinity();
         e.computed_rect = Rect{-inf, -inf, inf, inf};
       },
       {-1e300, 1e300},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiElement e = UiElement::init(1, "button");
    e.computed_rect = Rect::fromSize(10.0, 20.0, 100.0, 50.0);
    e.interactable = true;
    if (c.edit != nullptr) c.edit(e);
    EXPECT_EQ(e.hitTest(c.point), c.hit);
  }
}

// ---------------------------------------------------------------------------------------------
// Creation and identifiers

TEST(UiCanvas, InitAllocatesNothing) {
  // The canvas lives in an inner block, so the counts checked after it include anything its
  // destructor would free. Zero both ways means creating and destroying an empty canvas never
  // touches the resource.
  CountingResource resource;
  {
    const UiCanvas canvas = UiCanvas::init(&resource, kViewport);
    EXPECT_EQ(canvas.size(), 0u);
    EXPECT_EQ(canvas.capacity(), 0u);
    EXPECT_TRUE(canvas.elements().empty());
    EXPECT_EQ(canvas.viewport, kViewport);
    // Identifiers start at 1. 0 serves as "none" for parent_id, hovered_id and pressed_id, and
    // IdentifierExhaustion shows it is never issued.
    EXPECT_EQ(canvas.next_id, 1u);
    EXPECT_EQ(canvas.hovered_id, 0u);
    EXPECT_EQ(canvas.pressed_id, 0u);
    EXPECT_EQ(canvas.allocator().resource(), &resource);
  }
  EXPECT_EQ(resource.allocations, 0u);
  EXPECT_EQ(resource.deallocations, 0u);
}

TEST(UiCanvas, CreationIssuesIdentifiersAndParents) {
  struct Step {
    const char* name;
    bool child;  // createChild with `parent_arg`, else createElement
    ElementId parent_arg;
    ElementId id;
    ElementId parent_id;
  };
  // Traced: createElement on an empty store gives parent 0, and every later createElement gives
  // parent 1. createChild stores its argument as given, even 99, which never exists, and 7, which
  // only exists once the last step issues it.
  const Step steps[] = {
      {"FirstCreateElementHasNoParent", false, 0, 1, 0},   {"ChildOfRoot", true, 1, 2, 1},
      {"LaterCreateElementParentedToOne", false, 0, 3, 1}, {"MissingParentStoredUnchanged", true, 99, 4, 99},
      {"ParentZeroMakesRootLevel", true, 0, 5, 0},         {"FutureParentStoredUnchanged", true, 7, 6, 7},
      {"CreateElementStillParentedToOne", false, 0, 7, 1},
  };
  CountingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Each step passes its own name string, so the name.data() check below proves the canvas keeps
    // the caller's pointer.
    const Result<ElementId> r = s.child ? canvas.createChild(s.parent_arg, s.name) : canvas.createElement(s.name);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r.value(), s.id);
    EXPECT_EQ(canvas.next_id, s.id + 1);
    const UiElement& e = canvas.elements().back();
    EXPECT_EQ(e.id, s.id);
    EXPECT_EQ(e.parent_id, s.parent_id);
    EXPECT_EQ(e.name.data(), s.name);
    EXPECT_EQ(e.computed_rect, Rect{}) << "laid out only by updateLayout";
  }
  EXPECT_EQ(canvas.size(), std::size(steps));
}

// createElement tests whether the store is empty, not whether element 1 exists.
TEST(UiCanvas, SecondCreateElementParentedToOneWhateverElementOneIs) {
  struct Case {
    const char* name;
    bool fail_first;          // the very first creation fails for memory, spending identifier 1
    ElementId first_next_id;  // next_id written by the host before any creation
    ElementId first_id;
  };
  const Case cases[] = {
      {"FirstCreationFailed", true, 1, 2},
      {"HostStartedAtTen", false, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingResource resource;
    UiCanvas canvas = UiCanvas::init(&resource, kViewport);
    // Traced: in FirstCreationFailed the failed creation spends 1, so "first" gets 2 with parent 0
    // and "second" gets 3 with parent 1, although 1 never exists. In HostStartedAtTen the
    // identifiers are 10 and 11, with the same parents.
    canvas.next_id = c.first_next_id;
    if (c.fail_first) {
      resource.failNext();
      const Result<ElementId> failed = canvas.createElement("lost");
      ASSERT_FALSE(failed.has_value());
      EXPECT_EQ(failed.error(), Error::out_of_memory);
    }
    const ElementId first = created(canvas.createElement("first"));
    const ElementId second = created(canvas.createElement("second"));
    EXPECT_EQ(first, c.first_id);
    EXPECT_EQ(second, c.first_id + 1);
    EXPECT_EQ(at(canvas, first).parent_id, 0u) << "the store was empty";
    EXPECT_EQ(at(canvas, second).parent_id, 1u) << "the store was not empty";
    EXPECT_EQ(canvas.findElement(1), nullptr);

    // Element 1 does not exist, so the second element falls back to the viewport, not the first.
    at(canvas, first).transform = UiTransform2d::init(Anchors::stretch(), Offsets{100.0, 100.0, -100.0, -100.0});
    at(canvas, second).transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    canvas.updateLayout();
    // The first element's 100 inset inside the 800 by 600 viewport gives (100, 100, 700, 500). The
    // second names the missing element 1, so its stretch covers the whole viewport.
    EXPECT_EQ(at(canvas, first).computed_rect, Rect::init(100.0, 100.0, 700.0, 500.0));
    EXPECT_EQ(at(canvas, second).computed_rect, kViewport);
  }
}

TEST(UiCanvas, FailedCreationSpendsIdentifier) {
  FailingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  // Traced: the root takes 1 and the failed child spends 2, so "next" gets 3. Three failures then
  // spend 4, 5 and 6, and "after" gets 7. The store holds root, next and after.
  EXPECT_EQ(created(canvas.createElement("root")), 1u);
  resource.failNext();
  const Result<ElementId> failed = canvas.createChild(1, "lost");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), Error::out_of_memory);
  EXPECT_EQ(canvas.size(), 1u);
  EXPECT_EQ(created(canvas.createElement("next")), 3u) << "two above the last success";
  EXPECT_EQ(canvas.findElement(2), nullptr) << "the spent identifier is never issued";

  // Several failures in a row each spend one.
  resource.failAlways();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(canvas.createElement("lost").has_value());
  resource.allowAll();
  EXPECT_EQ(created(canvas.createChild(0, "after")), 7u);
  EXPECT_EQ(canvas.size(), 3u);
}

// A refused allocation leaves the store exactly as it was; the canvas then carries on normally and
// gives everything back at the end.
TEST(UiCanvas, OutOfMemoryLeavesStoreUnchanged) {
  struct Case {
    const char* name;
    std::size_t elements;  // each row fills the store to its capacity, so the next creation must grow
    bool child;
    bool deinit_explicitly;
    std::size_t grown_capacity;
  };
  // Each row fills the store exactly to a capacity the growth sequence reaches (0, 1, 2, 4, 7,
  // 11). grown_capacity is the following step of that sequence. deinit_explicitly alternates, so
  // release is checked both through deinit and through the destructor alone.
  const Case cases[] = {
      {"EmptyStore", 0, false, true, 1},     {"OneElement", 1, true, false, 2},
      {"TwoElements", 2, false, false, 4},   {"FourElements", 4, true, true, 7},
      {"SevenElements", 7, false, true, 11}, {"ElevenElements", 11, true, false, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingResource resource;
    {
      UiCanvas canvas = UiCanvas::init(&resource, kViewport);
      for (std::size_t i = 0; i < c.elements; ++i) {
        const ElementId id = created(canvas.createElement("element"));
        UiElement& e = at(canvas, id);
        // Boxes start at x = 10i with size 50 by 20, so they overlap. The point (20, 10) lies in
        // elements 0 to 2 where present, giving a real hover and press for the snapshot to hold.
        // draw_order and user_data vary per element, so any reordering would show in the field
        // compare.
        e.transform = boxAt(Rect::fromSize(10.0 * static_cast<double>(i), 5.0, 50.0, 20.0));
        e.interactable = true;
        e.draw_order = static_cast<std::int32_t>(i) - 3;
        e.user_data = 1000 + i;
      }
      ASSERT_EQ(canvas.capacity(), c.elements);
      canvas.updateLayout();
      if (c.elements > 0) {
        ASSERT_TRUE(canvas.handleInput(InputEvent{InputEventType::mouse_move, {20.0, 10.0}}));
        ASSERT_TRUE(canvas.handleInput(InputEvent{InputEventType::mouse_down, {20.0, 10.0}}));
      }
      const Snapshot before = snapshot(canvas);
      // Counted before the refusal: a refused growth must neither keep a new block nor lose the
      // old one.
      const std::size_t allocations = resource.allocations;
      const std::size_t bytes = resource.bytes_outstanding;

      resource.failNext();
      const Result<ElementId> failed = c.child ? canvas.createChild(1, "lost") : canvas.createElement("lost");
      ASSERT_FALSE(failed.has_value());
      EXPECT_EQ(failed.error(), Error::out_of_memory);
      // Exactly one request reached the resource and was refused. The creation made no second
      // attempt.
      EXPECT_EQ(resource.refusals, 1u);
      expectStoreUnchanged(canvas, before);
      EXPECT_EQ(canvas.next_id, before.next_id + 1) << "the identifier is spent";
      EXPECT_EQ(resource.allocations, allocations);
      EXPECT_EQ(resource.bytes_outstanding, bytes);

      // Normal service afterwards: growth to the next capacity, contents carried over, layout works.
      const ElementId next = created(canvas.createElement("next"));
      EXPECT_EQ(next, before.next_id + 1);
      EXPECT_EQ(canvas.capacity(), c.grown_capacity);
      ASSERT_EQ(canvas.size(), c.elements + 1);
      for (std::size_t i = 0; i < c.elements; ++i) expectSameElement(canvas.elements()[i], before.elements[i]);
      at(canvas, next).transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
      canvas.updateLayout();
      // "next" comes from createElement on a non-empty store, so its parent is 1 and its stretch
      // copies element 1's rectangle. On an empty store its parent is 0 and it fills the viewport.
      EXPECT_EQ(at(canvas, next).computed_rect, c.elements == 0 ? kViewport : at(canvas, 1).computed_rect);
      if (c.deinit_explicitly) {
        canvas.deinit();
        EXPECT_EQ(resource.outstanding(), 0u);
      }
    }
    EXPECT_EQ(resource.outstanding(), 0u);
    EXPECT_EQ(resource.bytes_outstanding, 0u);
  }
}

TEST(UiCanvas, CreationWithinCapacityAllocatesNothing) {
  FailingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  for (int i = 0; i < 3; ++i) (void)created(canvas.createElement("element"));
  // Three creations grow the capacity 0 → 1 → 2 → 4, so one slot is left.
  ASSERT_EQ(canvas.capacity(), 4u);
  resource.failAlways();
  const std::size_t attempts = resource.attempts;
  EXPECT_EQ(created(canvas.createElement("fits")), 4u);
  // The fourth creation fits without asking the resource at all, even though the resource would
  // refuse. The fifth needs growth and fails.
  EXPECT_EQ(resource.attempts, attempts);
  EXPECT_FALSE(canvas.createElement("needs growth").has_value());
}

TEST(UiCanvas, GrowthSequence) {
  CountingResource resource;
  std::vector<std::size_t> capacities;
  {
    UiCanvas canvas = UiCanvas::init(&resource, kViewport);
    for (ElementId id = 1; id <= 100; ++id) {
      // Even identifiers are created as children of the preceding odd one. Odd ones come from
      // createElement, which gives parent 1 except for element 1 itself, as the check further down
      // expects.
      ASSERT_EQ(created(id % 2 == 0 ? canvas.createChild(id - 1, "element") : canvas.createElement("element")), id);
      if (capacities.empty() || capacities.back() != canvas.capacity()) capacities.push_back(canvas.capacity());
      // Exactly one block of capacity × sizeof(UiElement) is held. Identifiers here only ascend,
      // so no second block is taken.
      EXPECT_EQ(resource.bytes_outstanding, canvas.capacity() * sizeof(UiElement));
      EXPECT_EQ(resource.outstanding(), 1u) << "the old block is released on growth";
    }
    // Every element survived every move of the store.
    for (ElementId id = 1; id <= 100; ++id) {
      const UiElement& e = canvas.elements()[id - 1];
      EXPECT_EQ(e.id, id);
      EXPECT_EQ(e.parent_id, id % 2 == 0 ? id - 1 : (id == 1 ? 0 : 1));
      EXPECT_EQ(e.name, "element");
    }
  }
  // Each value is the previous one plus half of it plus 1, in integer arithmetic: 7 + 3 + 1 = 11
  // and 92 + 46 + 1 = 139. 139 is the first capacity above 100. Eleven blocks are allocated, and
  // each is freed either on the next growth or when the canvas is destroyed.
  const std::vector<std::size_t> expected = {1, 2, 4, 7, 11, 17, 26, 40, 61, 92, 139};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(resource.allocations, expected.size());
  EXPECT_EQ(resource.deallocations, expected.size());
}

// The largest identifier is never issued: issuing it would leave next_id nowhere to go but 0.
TEST(UiCanvas, IdentifierExhaustion) {
  struct Case {
    const char* name;
    ElementId start;
    std::vector<ElementId> issued;  // successful creations before the first refusal
  };
  // Starting at kMaxId - 2, two identifiers are issued and next_id is left at kMaxId, which is
  // refused. A start at the maximum or at 0 is refused at once.
  const Case cases[] = {
      {"TwoBelowMaximum", kMaxId - 2, {kMaxId - 2, kMaxId - 1}},
      {"OneBelowMaximum", kMaxId - 1, {kMaxId - 1}},
      {"AtMaximum", kMaxId, {}},
      {"ZeroWrittenByHost", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingResource resource;
    UiCanvas canvas = UiCanvas::init(&resource, kViewport);
    (void)created(canvas.createElement("root"));
    canvas.next_id = c.start;
    for (const ElementId id : c.issued) EXPECT_EQ(created(canvas.createChild(1, "late")), id);
    const Snapshot before = snapshot(canvas);
    const std::size_t attempts = resource.attempts;
    resource.failAlways();  // refusal comes before any allocation, so memory cannot be the reason
    for (int i = 0; i < 3; ++i) {
      // Alternates createElement and createChild, so both paths show the same refusal.
      const Result<ElementId> refused = i % 2 == 0 ? canvas.createElement("refused") : canvas.createChild(1, "refused");
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), Error::identifiers_exhausted);
      EXPECT_EQ(canvas.next_id, before.next_id) << "never wraps";
      expectStoreUnchanged(canvas, before);
    }
    // The attempt count is unchanged, which confirms the resource was never asked.
    EXPECT_EQ(resource.attempts, attempts);
    for (const UiElement& e : canvas.elements()) {
      EXPECT_NE(e.id, 0u);
      EXPECT_NE(e.id, kMaxId);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lookup

TEST(UiCanvas, FindElement) {
  CountingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  (void)created(canvas.createElement("root"));
  const UiCanvas& view = canvas;
  ASSERT_NE(canvas.findElement(1), nullptr);
  EXPECT_EQ(canvas.findElement(1)->name, "root");
  // The const and non-const overloads return the same element.
  EXPECT_EQ(view.findElement(1), canvas.findElement(1));
  EXPECT_EQ(canvas.findElement(0), nullptr);
  EXPECT_EQ(canvas.findElement(2), nullptr) << "not yet issued";
  EXPECT_EQ(canvas.findElement(kMaxId), nullptr);
  EXPECT_EQ(view.findElement(0), nullptr);

  // The reference writes into the store.
  canvas.findElement(1)->user_data = 42;
  EXPECT_EQ(canvas.elements()[0].user_data, 42u);
}

// What a RandomHost may do to identifiers.
enum class HostMode {
  dense,       // every creation succeeds and next_id is left alone: identifiers 1, 2, 3, ...
  increasing,  // failed creations leave gaps and next_id jumps ahead
  any,         // next_id also repeats identifiers, descends, and reaches 0 and the maximum
};

// Drives a canvas the way a careless host might: creations that fail for memory (spending
// identifiers), parents that are missing, future or the element itself, and rewrites of next_id.
class RandomHost {
 public:
  explicit RandomHost(std::uint64_t seed) : rng_(seed), canvas_(UiCanvas::init(&resource_, kViewport)) {}

  UiCanvas& canvas() { return canvas_; }
  std::size_t spentByFailure() const { return spent_by_failure_; }

  // A roll in [0, 100) chooses the action. 65 in 100 create, 15 rewrite next_id (skipped in dense
  // mode), 15 replace the transform of an element that may be missing, and 5 move the viewport.
  // Each viewport corner and size shifts by up to 200.
  void step(HostMode mode) {
    const std::uint64_t roll = below(100);
    if (roll < 65) {
      create(mode != HostMode::dense);
    } else if (roll < 80) {
      if (mode != HostMode::dense) rewriteNextId(mode == HostMode::any);
    } else if (roll < 95) {
      if (UiElement* e = canvas_.findElement(pickId())) e->transform = randomTransform();
    } else {
      canvas_.viewport = Rect::fromSize(number(), number(), 800.0 + number(), 600.0 + number());
    }
  }

  // An identifier worth looking up: present ones, their neighbours, the ends of the range, noise.
  ElementId pickId() {
    // Half the time it returns a stored identifier and a fifth of the time a stored identifier's
    // neighbour. Otherwise it returns one of the specials: 0, 1, the top two values, the pending
    // next_id, or a raw 64-bit random number.
    const auto elements = canvas_.elements();
    const std::uint64_t roll = below(10);
    if (!elements.empty() && roll < 5) return elements[below(elements.size())].id;
    if (!elements.empty() && roll < 7)
      return elements[below(elements.size())].id + (below(2) == 0 ? ElementId{1} : kMaxId);
    const ElementId specials[] = {0, 1, kMaxId, kMaxId - 1, canvas_.next_id, rng_()};
    return specials[below(std::size(specials))];
  }

 private:
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }
  // Whole numbers from -200 to 200, so the rectangles compared against referenceLayout come out
  // exact.
  double number() { return static_cast<double>(below(401)) - 200.0; }

  UiTransform2d randomTransform() {
    const Anchors anchors[] = {Anchors::default_(), Anchors::stretch(), Anchors::center(),
                               Anchors{0.25, 0.1, 0.75, 0.9}};
    UiTransform2d t =
        UiTransform2d::init(anchors[below(std::size(anchors))], Offsets{number(), number(), number(), number()});
    t.rotation = number();  // never read by layout
    return t;
  }

  void create(bool may_fail) {
    // The identifier this creation will use or be refused.
    const ElementId issued = canvas_.next_id;
    const bool exhausted = issued == 0 || issued == kMaxId;
    // Failure is forced only when the store is full. Within capacity no store block is needed, and
    // a refused index block does not fail the creation (see
    // IndexBlockRefusedWithinCapacityWaitsForGrowth), so only a full store turns a refusal into a
    // failed creation.
    const bool fail = may_fail && !exhausted && canvas_.size() == canvas_.capacity() && below(3) == 0;
    if (fail) resource_.failNext();
    // Starts as an error only so that r holds something before one of the branches assigns it.
    Result<ElementId> r = Error::out_of_memory;
    if (below(3) == 0) {
      r = canvas_.createElement("element");
    } else {
      const auto elements = canvas_.elements();
      // The candidate parents are: none, the identifier being issued (so the element parents
      // itself), one 1 to 3 ahead, a small random one that is usually missing, and a stored one.
      const ElementId parents[] = {0, issued, issued + 1 + below(3), below(1000),
                                   elements.empty() ? 0 : elements[below(elements.size())].id};
      r = canvas_.createChild(parents[below(std::size(parents))], "child");
    }
    // Clears any pending refusal so it cannot carry into a later step.
    resource_.allowAll();
    if (exhausted) {
      // The ternary turns an unexpected success into out_of_memory, so that case fails the
      // comparison too.
      EXPECT_EQ(r.has_value() ? Error::out_of_memory : r.error(), Error::identifiers_exhausted);
      EXPECT_EQ(canvas_.next_id, issued);
      return;
    }
    // next_id rises by one whether the creation succeeded or failed, since a failed creation
    // spends its identifier.
    EXPECT_EQ(canvas_.next_id, issued + 1);
    if (fail) {
      EXPECT_FALSE(r.has_value());
      ++spent_by_failure_;
      return;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, issued);
    if (UiElement* e = canvas_.findElement(issued)) e->transform = randomTransform();
  }

  void rewriteNextId(bool allow_non_increasing) {
    const ElementId next = canvas_.next_id;
    if (!allow_non_increasing) {
      // Increasing mode raises next_id by 1 to 3, or by up to a million, leaving gaps. The 2^40
      // cap keeps it far from the maximum, and 0 is left alone.
      if (next != 0 && next < (ElementId{1} << 40)) canvas_.next_id = next + 1 + below(below(2) == 0 ? 3 : 1000000);
      return;
    }
    const auto elements = canvas_.elements();
    switch (below(6)) {
      case 0:  // repeat an identifier in use
        if (!elements.empty()) canvas_.next_id = elements[below(elements.size())].id;
        break;
      case 5:  // repeat the last one, so that equal identifiers stand side by side
        if (!elements.empty()) canvas_.next_id = elements.back().id;
        break;
      case 1:  // step back a little
        canvas_.next_id = next > 4 ? next - 1 - below(3) : 1;
        break;
      case 2:  // the ends: refused until a later rewrite
        canvas_.next_id = below(2) == 0 ? 0 : kMaxId - below(3);
        break;
      case 3:  // back to small numbers
        canvas_.next_id = 1 + below(50);
        break;
      default:  // jump ahead
        canvas_.next_id = (next == 0 || next > kMaxId / 2) ? 1 + below(1000) : next + below(100000);
        break;
    }
  }

  std::mt19937_64 rng_;
  FailingResource resource_;
  UiCanvas canvas_;
  std::size_t spent_by_failure_ = 0;
};

// An element whose first match is not itself has an earlier twin.
bool hasDuplicateIds(std::span<const UiElement> elements) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (firstMatch(elements, elements[i].id) != &elements[i]) return true;
  }
  return false;
}

// findElement may search instead of scanning while identifiers are appended in increasing order;
// whatever path it takes, it must return exactly the element a first-match scan returns.
TEST(UiCanvas, FindElementMatchesFirstMatchScan) {
  std::size_t gaps = 0;
  bool saw_duplicates = false;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    RandomHost host(seed);
    const UiCanvas& canvas = host.canvas();
    // Both overloads are checked. An ASSERT inside the lambda only leaves the lambda, so every
    // call is wrapped in ASSERT_NO_FATAL_FAILURE to stop the test.
    const auto check = [&](ElementId id, int step) {
      const UiElement* expected = firstMatch(canvas.elements(), id);
      ASSERT_EQ(canvas.findElement(id), expected) << "seed " << seed << " step " << step << " id " << id;
      ASSERT_EQ(host.canvas().findElement(id), expected) << "seed " << seed << " step " << step << " id " << id;
    };
    // First increasing identifiers only (gaps and jumps), then repeats and descents as well; the
    // switch comes at a different point for each seed, from the very first step to the 200th.
    const int increasing_steps = static_cast<int>(seed % 3) * 100;
    // Traced: seed 1 runs 100 increasing steps, seed 2 runs 200, and seed 3 runs none, so it mixes
    // repeats and descents from the first step.
    for (int step = 0; step < 400; ++step) {
      host.step(step >= increasing_steps ? HostMode::any : HostMode::increasing);
      // At the last increasing step identifiers have only risen, so no twins can exist yet. For
      // seeds with no increasing steps this check never runs.
      if (step + 1 == increasing_steps) {
        ASSERT_FALSE(hasDuplicateIds(canvas.elements()));
      }
      for (int i = 0; i < 8; ++i) ASSERT_NO_FATAL_FAILURE(check(host.pickId(), step));
      // Every stored identifier and its neighbours: after each step while the store is small, where
      // one rewrite decides the path a lookup takes, and now and then later.
      if (canvas.size() < 64 || step % 40 == 39) {
        for (const UiElement& e : canvas.elements()) {
          ASSERT_NO_FATAL_FAILURE(check(e.id, step));
          ASSERT_NO_FATAL_FAILURE(check(e.id + 1, step));
          ASSERT_NO_FATAL_FAILURE(check(e.id - 1, step));
        }
      }
    }
    gaps += host.spentByFailure();
    saw_duplicates = saw_duplicates || hasDuplicateIds(canvas.elements());
  }
  // The sequences must really contain what the fast path has to cope with.
  EXPECT_GT(gaps, 0u);
  EXPECT_TRUE(saw_duplicates);
}

TEST(UiCanvas, LayoutMatchesReferenceLayout) {
  const HostMode modes[] = {HostMode::dense, HostMode::increasing, HostMode::any};
  for (std::uint64_t seed = 100; seed < 112; ++seed) {
    RandomHost host(seed);
    UiCanvas& canvas = host.canvas();
    // Seeds 100 to 111 give each of the three modes four runs.
    const HostMode mode = modes[seed % 3];
    for (int step = 0; step < 300; ++step) {
      host.step(mode);
      if (step % 25 != 24) continue;
      // Two passes: the second brings children of later parents up to date, exactly as the reference does.
      for (int pass = 0; pass < 2; ++pass) {
        const std::vector<UiElement> expected =
            referenceLayout({canvas.elements().begin(), canvas.elements().end()}, canvas.viewport);
        canvas.updateLayout();
        for (std::size_t i = 0; i < expected.size(); ++i) {
          ASSERT_EQ(canvas.elements()[i].computed_rect, expected[i].computed_rect)
              << "seed " << seed << " step " << step << " pass " << pass << " index " << i;
        }
      }
    }
  }
}

// A host restoring a saved tree sets next_id before each creation: identifiers come in a seeded
// random order (a permutation, with repeats, descending, far apart, or after a dense start), each
// element parented to an earlier one, a future one, a spent one or none, with allocations refused
// now and then. Lookups and layout must give exactly what first-match scans give, and a refused
// creation must leave the store and every lookup as they were.
TEST(UiCanvas, RestoredIdentifiersLookUpAndLayOutLikeAScan) {
  enum class Ids : std::uint8_t { permutation, repeats, descending, sparse, dense_then_permutation };
  struct Case {
    const char* name;
    Ids ids;
    std::size_t count;
    std::uint64_t refuse_one_in;  // 0: never
  };
  const Case cases[] = {
      {"permutation", Ids::permutation, 3000, 0},
      {"permutation, refusals", Ids::permutation, 3000, 3},
      {"repeated identifiers, refusals", Ids::repeats, 2000, 4},
      {"descending", Ids::descending, 1500, 0},
      {"far apart, refusals", Ids::sparse, 2000, 3},
      {"dense then restored, refusals", Ids::dense_then_permutation, 2000, 2},
  };
  std::uint64_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(++seed);
    const auto below = [&](std::uint64_t n) { return rng() % n; };
    std::vector<ElementId> ids(c.count);
    // Identifiers start as 1..count. Repeats draws from 1..count/3, so each value appears about
    // three times. Descending reverses the list. Dense-then-permutation keeps the first half
    // ascending and shuffles only the rest.
    for (std::size_t i = 0; i < c.count; ++i) ids[i] = i + 1;
    switch (c.ids) {
      case Ids::permutation: std::shuffle(ids.begin(), ids.end(), rng); break;
      case Ids::repeats:
        for (ElementId& id : ids) id = 1 + below(c.count / 3);
        break;
      case Ids::descending: std::reverse(ids.begin(), ids.end()); break;
      case Ids::sparse:
        // The range 1..kMaxId - 1 leaves out both values the canvas refuses.
        for (ElementId& id : ids) id = 1 + below(kMaxId - 1);
        break;
      case Ids::dense_then_permutation:
        std::shuffle(ids.begin() + static_cast<std::ptrdiff_t>(c.count / 2), ids.end(), rng);
        break;
    }

    FailingResource resource;
    UiCanvas canvas = UiCanvas::init(&resource, kViewport);
    std::size_t refused_creations = 0;
    // Everything checked against plain scans of the store, whose contents are checked in turn.
    const auto checkLookups = [&](std::span<const ElementId> probes) {
      for (const ElementId id : probes) {
        for (const ElementId probe : {id, id - 1, id + 1}) {
          ASSERT_EQ(canvas.findElement(probe), firstMatch(canvas.elements(), probe)) << "identifier " << probe;
        }
      }
    };
    const auto checkLayout = [&] {
      for (int pass = 0; pass < 2; ++pass) {
        const std::vector<UiElement> expected =
            referenceLayout({canvas.elements().begin(), canvas.elements().end()}, canvas.viewport);
        canvas.updateLayout();
        for (std::size_t i = 0; i < expected.size(); ++i) {
          ASSERT_EQ(canvas.elements()[i].computed_rect, expected[i].computed_rect) << "pass " << pass << " index " << i;
        }
      }
    };

    for (std::size_t i = 0; i < c.count; ++i) {
      const auto elements = canvas.elements();
      // The candidate parents are: a random stored element, the last stored one, any planned
      // identifier (future, spent or never created), none, and the identifier just above this
      // one's own.
      const ElementId parents[] = {elements.empty() ? 0 : elements[below(elements.size())].id,
                                   elements.empty() ? 0 : elements.back().id, ids[below(c.count)], 0, ids[i] + 1};
      const ElementId parent = parents[below(std::size(parents))];
      const bool full = canvas.size() == canvas.capacity();
      // Only a full store can fail a creation, so only then is a snapshot taken. The empty
      // Snapshot is never read, because the failure branch first asserts the store was full.
      const Snapshot before = full ? snapshot(canvas) : Snapshot{};  // lookups of every identifier included
      const std::size_t bytes = resource.bytes_outstanding;
      // The store block or, when identifiers no longer ascend, the index block.
      if (c.refuse_one_in != 0 && below(c.refuse_one_in) == 0) resource.fail_at = resource.attempts + 1 + below(2);
      canvas.next_id = ids[i];
      const Result<ElementId> r = canvas.createChild(parent, "restored");
      resource.allowAll();
      EXPECT_EQ(canvas.next_id, ids[i] + 1) << "the identifier is spent either way";
      if (!r) {
        ASSERT_TRUE(full) << "a creation within capacity failed";
        EXPECT_EQ(r.error(), Error::out_of_memory);
        ASSERT_NO_FATAL_FAILURE(expectStoreUnchanged(canvas, before));
        EXPECT_EQ(resource.bytes_outstanding, bytes);
        ++refused_creations;
        continue;
      }
      ASSERT_EQ(*r, ids[i]);
      ASSERT_EQ(canvas.elements().back().id, ids[i]);
      ASSERT_EQ(canvas.elements().back().parent_id, parent);
      // With repeated identifiers this edits the first twin: later twins keep the default transform,
      // so a child laid out against the wrong twin shows.
      ASSERT_NE(canvas.findElement(ids[i]), nullptr);
      canvas.findElement(ids[i])->transform =
          UiTransform2d::init(below(2) == 0 ? Anchors::stretch() : Anchors{0.1, 0.2, 0.6, 0.9},
                              Offsets{1.0 + static_cast<double>(below(5)), 2.0, -3.0, -1.0});
      // The probes are the new identifier, its parent, and a random earlier planned identifier.
      // checkLookups adds the neighbours of each.
      const ElementId probes[] = {ids[i], parent, ids[below(i + 1)]};
      ASSERT_NO_FATAL_FAILURE(checkLookups(probes));
      // One layout check is made halfway through, while the store is only partly restored.
      if (i == c.count / 2 + 7) {
        ASSERT_NO_FATAL_FAILURE(checkLayout());
      }
    }
    ASSERT_NO_FATAL_FAILURE(checkLookups(ids));
    ASSERT_NO_FATAL_FAILURE(checkLayout());
    // A host that reparents elements between passes, without creating any: the parents the last
    // pass found must not be reused for them.
    for (std::size_t k = 0; k < c.count / 10; ++k) {
      if (UiElement* e = canvas.findElement(ids[below(c.count)]))
        e->parent_id = below(4) == 0 ? 0 : ids[below(c.count)];
    }
    ASSERT_NO_FATAL_FAILURE(checkLayout());
    // With refusals configured, at least one must have reached a full store, or the failure path
    // went unexercised.
    if (c.refuse_one_in != 0) {
      EXPECT_GT(refused_creations, 0u);
    }
    canvas.deinit();
    EXPECT_EQ(resource.outstanding(), 0u);
    EXPECT_EQ(resource.bytes_outstanding, 0u);
  }
}

// The first creation out of ascending order, within capacity, takes the index block but cannot fail
// for it: refused, the canvas scans until its next growth, which then needs both blocks.
TEST(UiCanvas, IndexBlockRefusedWithinCapacityWaitsForGrowth) {
  FailingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  for (int i = 0; i < 3; ++i) (void)created(canvas.createElement("dense"));
  // Three ascending creations leave capacity 4 and a single store block, whose size is recorded
  // here.
  ASSERT_EQ(canvas.capacity(), 4u);
  const std::size_t bytes = resource.bytes_outstanding;

  // Reissuing 2 is the first creation out of ascending order.
  canvas.next_id = 2;
  resource.failAlways();
  // The creation succeeds despite failAlways. The store had room, and the refused index block only
  // leaves lookups to the scan.
  EXPECT_EQ(created(canvas.createChild(1, "twin")), 2u);
  EXPECT_GE(resource.refusals, 1u) << "the index block was asked for";
  EXPECT_EQ(canvas.findElement(2), &canvas.elements()[1]) << "the first of the two";
  EXPECT_EQ(canvas.findElement(3), &canvas.elements()[2]);

  // Full now: the growth needs the store and the index, and a refusal of either changes nothing.
  for (const std::size_t refused : {1u, 2u}) {
    SCOPED_TRACE(refused);
    const Snapshot before = snapshot(canvas);
    resource.allowAll();
    resource.fail_at = resource.attempts + refused;
    EXPECT_FALSE(canvas.createChild(2, "lost").has_value());
    // Equality means the call stopped at the refused request and made none after it.
    EXPECT_EQ(resource.fail_at, resource.attempts) << "the refused allocation was reached";
    expectStoreUnchanged(canvas, before);
    EXPECT_EQ(resource.bytes_outstanding, bytes);
  }
  resource.allowAll();
  // The twin took 2 and left next_id at 3. The two failed growths then spent 3 and 4.
  EXPECT_EQ(canvas.next_id, 5u) << "3 and 4 were spent";
  canvas.next_id = 1;
  // Reissuing 1 twins elements[0]. This time growth succeeds, 4 → 7, and brings the index with it.
  EXPECT_EQ(created(canvas.createChild(2, "third twin")), 1u);
  EXPECT_EQ(canvas.capacity(), 7u);
  EXPECT_GT(resource.bytes_outstanding, canvas.capacity() * sizeof(UiElement)) << "the index came with the growth";
  // The lookups return first twins: 2 resolves to index 1, not to the later twin at index 3, and 1
  // resolves to index 0, not to index 4.
  EXPECT_EQ(canvas.findElement(1), &canvas.elements()[0]);
  EXPECT_EQ(canvas.findElement(2), &canvas.elements()[1]);
  EXPECT_EQ(canvas.findElement(3), &canvas.elements()[2]);
  EXPECT_EQ(canvas.size(), 5u);
  canvas.deinit();
  EXPECT_EQ(resource.outstanding(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(UiCanvas, LayoutInOnePass) {
  struct Planned {
    bool child;  // createChild(parent) or createElement
    ElementId parent;
    UiTransform2d transform;
    Rect expected;
    bool hidden = false;  // also disabled and left non-interactable: layout ignores the flags
  };
  struct Case {
    const char* name;
    Rect viewport;
    std::vector<Planned> elements;
  };
  const UiTransform2d stretch = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  const UiTransform2d inset100 = UiTransform2d::init(Anchors::stretch(), Offsets{100.0, 100.0, -100.0, -100.0});
  const UiTransform2d inset10 = UiTransform2d::init(Anchors::stretch(), Offsets{10.0, 10.0, -10.0, -10.0});
  // In the 800 by 600 viewport the centre is (400, 300), so the 100 by 50 box spans (350, 275,
  // 450, 325).
  const UiTransform2d centred = UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
  // In SecondCreateElementNestsInFirst the second createElement is parented to 1, so its stretch
  // copies (100, 100, 700, 500). In ChainOfChildren each inset10 shrinks its parent by 10 a side,
  // giving insets of 10, 20 and 30. The hidden third element is still laid out, and its centred
  // child lands at (400, 300) again.
  const Case cases[] = {
      {"DefaultRootAtViewportCorner", kViewport, {{false, 0, UiTransform2d::initDefault(), Rect{}}}},
      {"SecondCreateElementNestsInFirst",
       kViewport,
       {{false, 0, inset100, Rect{100.0, 100.0, 700.0, 500.0}}, {false, 0, stretch, Rect{100.0, 100.0, 700.0, 500.0}}}},
      {"CentredChildOfStretchedRoot",
       kViewport,
       {{false, 0, stretch, kViewport}, {true, 1, centred, Rect{350.0, 275.0, 450.0, 325.0}}}},
      {"MissingParentFallsBackToViewport",
       kViewport,
       {{false, 0, inset100, Rect{100.0, 100.0, 700.0, 500.0}}, {true, 99, stretch, kViewport}}},
      {"ParentZeroIsRootLevel",
       kViewport,
       {{false, 0, inset100, Rect{100.0, 100.0, 700.0, 500.0}}, {true, 0, stretch, kViewport}}},
      {"ChainOfChildren",
       kViewport,
       {{false, 0, inset10, Rect{10.0, 10.0, 790.0, 590.0}},
        {true, 1, inset10, Rect{20.0, 20.0, 780.0, 580.0}},
        {true, 2, inset10, Rect{30.0, 30.0, 770.0, 570.0}, true},
        {true, 3, centred, Rect{350.0, 275.0, 450.0, 325.0}}}},
      {"OffsetViewport",
       Rect::init(100.0, 50.0, 300.0, 250.0),
       {{false, 0, inset10, Rect{110.0, 60.0, 290.0, 240.0}, true},
        {true, 1, stretch, Rect{110.0, 60.0, 290.0, 240.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingResource resource;
    UiCanvas canvas = UiCanvas::init(&resource, c.viewport);
    for (const Planned& s : c.elements) {
      UiElement& e =
          at(canvas, created(s.child ? canvas.createChild(s.parent, "child") : canvas.createElement("element")));
      e.transform = s.transform;
      e.visible = !s.hidden;
      e.enabled = !s.hidden;
    }
    // A single pass is enough here because every parent precedes its children in store order.
    canvas.updateLayout();
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(canvas.elements()[i].computed_rect, c.elements[i].expected) << "element " << i + 1;
    }
  }
}

TEST(UiCanvas, ViewportChangeMovesTreeInOnePass) {
  CountingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  at(canvas, created(canvas.createElement("root"))).transform =
      UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  at(canvas, created(canvas.createChild(1, "child"))).transform =
      UiTransform2d::init(Anchors::center(), Offsets::fromSize(100.0, 50.0));
  canvas.updateLayout();
  // Traced: the viewport becomes (100, 50, 500, 350) and the root stretches to it. The child
  // centres at (300, 200) and spans (250, 175, 350, 225), all in one pass because the root comes
  // first.
  canvas.viewport = Rect::fromSize(100.0, 50.0, 400.0, 300.0);
  canvas.updateLayout();
  EXPECT_EQ(at(canvas, 1).computed_rect, Rect::init(100.0, 50.0, 500.0, 350.0));
  EXPECT_EQ(at(canvas, 2).computed_rect, Rect::init(250.0, 175.0, 350.0, 225.0));
}

// A parent that stands later in the store is read as the previous pass left it (all zero before the
// first pass); the next pass brings the child up to date. Nothing is laid out twice in one pass.
TEST(UiCanvas, LaterParentUsesPreviousPass) {
  CountingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  // The child stands before its parent in the store, and "self" names its own identifier, 3.
  const ElementId child = created(canvas.createChild(2, "child"));  // parent 2 does not exist yet
  const ElementId panel = created(canvas.createChild(0, "panel"));
  const ElementId self = created(canvas.createChild(3, "self"));  // its own parent
  at(canvas, child).transform = UiTransform2d::init(Anchors::stretch(), Offsets{10.0, 10.0, -10.0, -10.0});
  at(canvas, panel).transform = boxAt(Rect::init(100.0, 100.0, 300.0, 200.0));
  at(canvas, self).transform = UiTransform2d::init(Anchors::stretch(), Offsets{1.0, 1.0, -1.0, -1.0});

  struct Pass {
    const char* name;
    void (*edit)(UiCanvas&);
    Rect child;
    Rect panel;
    Rect self;
  };
  // Traced: in pass 1 the child reads the panel's zero rectangle, so its 10 inset gives (10, 10,
  // -10, -10). Self reads its own zero rectangle and gets (1, 1, -1, -1). In pass 2 the child fits
  // inside the panel at (110, 110, 290, 190). Self reads its previous result, so it shrinks one
  // more per pass: 1, 2, 3, 4.
  const Pass passes[] = {
      {"FirstPassSeesZeroParent", nullptr, Rect{10.0, 10.0, -10.0, -10.0}, Rect{100.0, 100.0, 300.0, 200.0},
       Rect{1.0, 1.0, -1.0, -1.0}},
      {"SecondPassFixesChild", nullptr, Rect{110.0, 110.0, 290.0, 190.0}, Rect{100.0, 100.0, 300.0, 200.0},
       Rect{2.0, 2.0, -2.0, -2.0}},
      {"PanelMovesChildLags",
       [](UiCanvas& c) { c.findElement(2)->transform = boxAt(Rect::init(0.0, 0.0, 50.0, 50.0)); },
       Rect{110.0, 110.0, 290.0, 190.0}, Rect{0.0, 0.0, 50.0, 50.0}, Rect{3.0, 3.0, -3.0, -3.0}},
      {"ChildCatchesUp", nullptr, Rect{10.0, 10.0, 40.0, 40.0}, Rect{0.0, 0.0, 50.0, 50.0}, Rect{4.0, 4.0, -4.0, -4.0}},
  };
  EXPECT_EQ(at(canvas, child).computed_rect, Rect{}) << "zero until the first pass";
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.name);
    if (p.edit != nullptr) p.edit(canvas);
    canvas.updateLayout();
    EXPECT_EQ(at(canvas, child).computed_rect, p.child);
    EXPECT_EQ(at(canvas, panel).computed_rect, p.panel);
    EXPECT_EQ(at(canvas, self).computed_rect, p.self);
  }

  // An element created after a pass keeps the all-zero rectangle until the next one.
  const ElementId late = created(canvas.createChild(0, "late"));
  at(canvas, late).transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  EXPECT_EQ(at(canvas, late).computed_rect, Rect{});
  canvas.updateLayout();
  EXPECT_EQ(at(canvas, late).computed_rect, kViewport);
}

// When the host makes identifiers repeat, a parent identifier names the first element carrying it.
TEST(UiCanvas, LayoutParentIsFirstMatch) {
  CountingResource resource;
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  at(canvas, created(canvas.createChild(0, "a"))).transform = boxAt(Rect::init(10.0, 10.0, 20.0, 20.0));
  at(canvas, created(canvas.createChild(0, "b"))).transform = boxAt(Rect::init(30.0, 30.0, 40.0, 40.0));
  // Rewinding next_id makes "b again" a twin of b with the default all-zero box. The child of 2
  // must then lay out against the first b at (30, 30, 40, 40), not against the zero twin.
  canvas.next_id = 2;
  ASSERT_EQ(created(canvas.createChild(0, "b again")), 2u);  // default transform: (0, 0, 0, 0)
  at(canvas, created(canvas.createChild(2, "child of 2"))).transform =
      UiTransform2d::init(Anchors::stretch(), Offsets::zero());
  canvas.updateLayout();
  EXPECT_EQ(canvas.elements()[3].computed_rect, Rect::init(30.0, 30.0, 40.0, 40.0));
  EXPECT_EQ(canvas.findElement(2), &canvas.elements()[1]);
}

// ---------------------------------------------------------------------------------------------
// Input routing

constexpr ElementState N = ElementState::normal;
// Short names keep each routing step on one row of the table.
constexpr ElementState H = ElementState::hover;
constexpr ElementState P = ElementState::pressed;
constexpr ElementState D = ElementState::disabled;
constexpr ElementState A = ElementState::active;
constexpr InputEventType kMove = InputEventType::mouse_move;
constexpr InputEventType kDown = InputEventType::mouse_down;
constexpr InputEventType kUp = InputEventType::mouse_up;

// Points on the routing scene below.
constexpr Vec2 kOnA{200.0, 120.0};
constexpr Vec2 kOnA2{210.0, 125.0};
constexpr Vec2 kOnB{350.0, 180.0};
// (280, 140) lies in both a (100–300, 100–150) and b (250–400, 130–200).
constexpr Vec2 kOnAAndB{280.0, 140.0};
// (120, 120) lies in both a and its child c (100–150).
constexpr Vec2 kOnAAndC{120.0, 120.0};
// x = 300 is exactly a's right edge, and edges are inclusive. One unit further, at 301, misses.
constexpr Vec2 kOnRightEdgeOfA{300.0, 110.0};
constexpr Vec2 kRightOfA{301.0, 110.0};
// This point lies in none of the three elements.
constexpr Vec2 kEmpty{500.0, 500.0};
constexpr Vec2 kNaNPoint{kNaN, 120.0};

// Three interactable elements laid out in an 800 by 600 viewport:
//   1 "a" (100, 100, 300, 150);
//   2 "b" (250, 130, 400, 200), above a where they overlap;
//   3 "c" (100, 100, 150, 150), a child of a, above a.
struct RoutingScene {
  // The elements are created in the order a, b, c with draw_order at its default, so store order
  // decides overlaps. c is boxAt(0, 0, 50, 50) under a, giving (100, 100, 150, 150).
  RoutingScene() : canvas(UiCanvas::init(&resource, kViewport)) {
    add(created(canvas.createChild(0, "a")), Rect::init(100.0, 100.0, 300.0, 150.0));
    add(created(canvas.createChild(0, "b")), Rect::init(250.0, 130.0, 400.0, 200.0));
    add(created(canvas.createChild(1, "c")), Rect::init(0.0, 0.0, 50.0, 50.0));
    canvas.updateLayout();
  }

  void add(ElementId id, Rect box) {
    UiElement& e = at(canvas, id);
    e.transform = boxAt(box);
    e.interactable = true;
  }

  // Store order here matches identifier order, so the array reads a, b, c.
  std::array<ElementState, 3> states() const {
    return {canvas.elements()[0].state, canvas.elements()[1].state, canvas.elements()[2].state};
  }

  CountingResource resource;
  UiCanvas canvas;
};

// Host changes made between events.
void hideA(UiCanvas& c) { c.findElement(1)->visible = false; }
void hideB(UiCanvas& c) { c.findElement(2)->visible = false; }
void disableB(UiCanvas& c) { c.findElement(2)->enabled = false; }
void makeBInert(UiCanvas& c) { c.findElement(2)->interactable = false; }
void makeAInert(UiCanvas& c) { c.findElement(1)->interactable = false; }
void showBDisabled(UiCanvas& c) { c.findElement(2)->state = ElementState::disabled; }
void showADisabled(UiCanvas& c) { c.findElement(1)->state = ElementState::disabled; }
void showAActive(UiCanvas& c) { c.findElement(1)->state = ElementState::active; }
// These name no element, to show routing copes with stale identifiers.
void hoverMissing(UiCanvas& c) { c.hovered_id = 99; }
void pressMissing(UiCanvas& c) { c.pressed_id = 99; }

// hovered_id, pressed_id and states are the values expected after the event.
struct RouteStep {
  void (*edit)(UiCanvas&);  // made before the event, or nullptr
  InputEventType type;
  Vec2 position;
  bool handled;
  ElementId hovered_id;
  ElementId pressed_id;
  std::array<ElementState, 3> states;  // of a, b, c
};

struct RouteCase {
  const char* name;
  std::vector<RouteStep> steps;
};

TEST(UiCanvas, RoutingEventSequences) {
  // Taken together, the rows show this. A move hit-tests from last to first in store order and
  // hovers the hit element, returning whether anything was hit. A press makes no hit test: it uses
  // hovered_id and fails when that is 0 or missing. A release hit-tests only the pressed element,
  // sets it to hover on a hit and normal on a miss, clears pressed_id and returns true. A release
  // with pressed_id 0 returns false, and with a missing one it returns false and clears it.
  const RouteCase cases[] = {
      {"MoveHoversHitElement", {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}}},
      {"EdgesInclusive",
       {{nullptr, kMove, kOnRightEdgeOfA, true, 1, 0, {H, N, N}}, {nullptr, kMove, kRightOfA, false, 0, 0, {N, N, N}}}},
      {"LaterElementWinsOverlap", {{nullptr, kMove, kOnAAndB, true, 2, 0, {N, H, N}}}},
      {"ChildCreatedAfterParentWins", {{nullptr, kMove, kOnAAndC, true, 3, 0, {N, N, H}}}},
      {"ChildOfHiddenParentStillHit",
       {{hideA, kMove, kOnAAndC, true, 3, 0, {N, N, H}}, {nullptr, kMove, kOnA, false, 0, 0, {N, N, N}}}},
      {"HiddenElementPassedOver", {{hideB, kMove, kOnAAndB, true, 1, 0, {H, N, N}}}},
      {"DisabledElementPassedOver", {{disableB, kMove, kOnAAndB, true, 1, 0, {H, N, N}}}},
      {"NonInteractableElementPassedOver", {{makeBInert, kMove, kOnAAndB, true, 1, 0, {H, N, N}}}},
      {"DisabledStateDoesNotGateHits", {{showBDisabled, kMove, kOnB, true, 2, 0, {N, H, N}}}},
      {"MoveWithinHoveredClearsNothing",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {nullptr, kMove, kOnA2, true, 1, 0, {H, N, N}}}},
      {"MoveToOtherElementClearsPrevious",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {nullptr, kMove, kOnB, true, 2, 0, {N, H, N}}}},
      {"MoveToEmptyClearsHover",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {nullptr, kMove, kEmpty, false, 0, 0, {N, N, N}}}},
      {"NaNMoveMissesEverything",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {nullptr, kMove, kNaNPoint, false, 0, 0, {N, N, N}}}},
      // Only hover goes back to normal when the pointer leaves; other states are the host's.
      {"LeavingKeepsDisabledState",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {showADisabled, kMove, kOnB, true, 2, 0, {D, H, N}}}},
      {"LeavingKeepsActiveState",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {showAActive, kMove, kEmpty, false, 0, 0, {A, N, N}}}},
      {"StaleHoveredIdSkipsClearing", {{hoverMissing, kMove, kOnA, true, 1, 0, {H, N, N}}}},
      {"PressAndReleaseInside",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kUp, kOnA, true, 1, 0, {H, N, N}}}},
      {"PressIgnoresItsPosition",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {nullptr, kDown, kEmpty, true, 1, 1, {P, N, N}}}},
      {"PressWithoutHoverRefused", {{nullptr, kDown, kOnA, false, 0, 0, {N, N, N}}}},
      {"PressOfMissingHoveredRefused",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {hoverMissing, kDown, kOnA, false, 99, 1, {P, N, N}}}},
      {"PressWithoutHoverKeepsEarlierPress",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kEmpty, false, 0, 1, {P, N, N}},
        {nullptr, kDown, kOnA, false, 0, 1, {P, N, N}}}},
      {"ReleaseWithoutPressRefused",
       {{nullptr, kUp, kOnA, false, 0, 0, {N, N, N}},
        {nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kUp, kOnA, false, 1, 0, {H, N, N}}}},
      {"ReleaseOfMissingPressedClearsIt", {{pressMissing, kUp, kOnA, false, 0, 0, {N, N, N}}}},
      {"ReleaseOutsideSettlesNormal",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kEmpty, false, 0, 1, {P, N, N}},
        {nullptr, kUp, kEmpty, true, 0, 0, {N, N, N}}}},
      {"MoveInsidePressedShowsHover",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kOnA2, true, 1, 1, {H, N, N}},
        {nullptr, kUp, kOnA2, true, 1, 0, {H, N, N}}}},
      // The release does not touch hovered_id, even when it settles the element to normal.
      {"MoveInsideThenReleaseOutside",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kOnA2, true, 1, 1, {H, N, N}},
        {nullptr, kUp, kEmpty, true, 1, 0, {N, N, N}}}},
      {"ReturnToPressedElementShowsHover",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kEmpty, false, 0, 1, {P, N, N}},
        {nullptr, kMove, kOnA, true, 1, 1, {H, N, N}}}},
      {"ReleaseOverOtherElementSettlesOnlyPressed",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kOnB, true, 2, 1, {P, H, N}},
        {nullptr, kUp, kOnB, true, 2, 0, {N, H, N}}}},
      // The release hit-tests the pressed element itself, not whatever lies on top at that point.
      {"ReleaseUnderCoveringElementStillHits",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kUp, kOnAAndB, true, 1, 0, {H, N, N}}}},
      {"NaNReleaseSettlesNormal",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kUp, kNaNPoint, true, 1, 0, {N, N, N}}}},
      {"HiddenAfterPressReleaseMisses",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {hideA, kUp, kOnA, true, 1, 0, {N, N, N}}}},
      {"NonInteractableAfterPressReleaseMisses",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {makeAInert, kUp, kOnA, true, 1, 0, {N, N, N}}}},
      // The press makes no hit test: a hovered element hidden since the last move is still pressed.
      {"HiddenAfterHoverStillPressed",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}, {hideA, kDown, kOnA, true, 1, 1, {P, N, N}}}},
      {"SecondPressWithoutRelease",
       {{nullptr, kMove, kOnA, true, 1, 0, {H, N, N}},
        {nullptr, kDown, kOnA, true, 1, 1, {P, N, N}},
        {nullptr, kMove, kOnB, true, 2, 1, {P, H, N}},
        {nullptr, kDown, kOnB, true, 2, 2, {P, P, N}},
        {nullptr, kUp, kOnB, true, 2, 0, {P, H, N}},
        {nullptr, kMove, kOnA, true, 1, 0, {H, N, N}}}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingScene scene;  // a fresh scene per sequence
    UiCanvas& target = scene.canvas;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const RouteStep& s = c.steps[i];
      // The edit stands for a host change made between frames, before this step's event.
      if (s.edit != nullptr) s.edit(target);
      EXPECT_EQ(target.handleInput(InputEvent{s.type, s.position}), s.handled);
      EXPECT_EQ(target.hovered_id, s.hovered_id);
      EXPECT_EQ(target.pressed_id, s.pressed_id);
      EXPECT_EQ(scene.states(), s.states);
    }
  }
}

TEST(InputEvent, TextIsCutAtCodePointBoundary) {
  const std::string euro30 = std::string(30, 'a') + "\xE2\x82\xAC";  // 33 bytes: the euro sign would straddle 32
  const std::string euro29 = std::string(29, 'a') + "\xE2\x82\xAC";  // exactly 32
  const std::string emoji = std::string(31, 'a') + "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Text is cut at 32 bytes and never inside a multi-byte sequence. The embedded NUL survives
  // because the stored length counts bytes, not a terminator.
  const Case cases[] = {
      {"empty", "", ""},
      {"short ascii", "hello", "hello"},
      {"fits exactly", euro29, euro29},
      {"three-byte sequence across the limit is left out whole", euro30, std::string(30, 'a')},
      {"four-byte sequence across the limit", emoji, std::string(31, 'a')},
      {"long ascii cut at the limit", std::string(40, 'x'), std::string(32, 'x')},
      {"embedded NUL is copied as a byte", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputEvent typed = InputEvent::typed(c.input);
    EXPECT_EQ(typed.event_type, InputEventType::text);
    EXPECT_EQ(std::string(typed.textView()), c.expected);
    // composing carries the same cut text, and its two extra arguments land in button and key.
    const InputEvent composing = InputEvent::composing(c.input, 2, 1);
    EXPECT_EQ(composing.event_type, InputEventType::composition);
    EXPECT_EQ(std::string(composing.textView()), c.expected);
    EXPECT_EQ(composing.button, 2u);
    EXPECT_EQ(composing.key, 1u);
  }
  static_assert(std::is_trivially_copyable_v<InputEvent>);
  InputEvent forged = InputEvent::typed("abc");
  forged.text_length = 200;  // a hand-filled length past the array reads as the array
  EXPECT_EQ(forged.textView().size(), InputEvent::kMaxText);
  // Both typed and textView's length are usable in constant expressions.
  constexpr InputEvent at_compile_time = InputEvent::typed("ok");
  static_assert(at_compile_time.text_length == 2);
}

TEST(UiCanvas, NonPointerEventsChangeNothing) {
  RoutingScene scene;
  UiCanvas& canvas = scene.canvas;
  // After these three events b is hovered (2), a is pressed (1), a shows pressed and b shows
  // hover. The snapshot then holds non-trivial routing state.
  ASSERT_TRUE(canvas.handleInput(InputEvent{kMove, kOnA}));
  ASSERT_TRUE(canvas.handleInput(InputEvent{kDown, kOnA}));
  ASSERT_TRUE(canvas.handleInput(InputEvent{kMove, kOnB}));
  const Snapshot before = snapshot(canvas);
  const InputEventType types[] = {InputEventType::key_down, InputEventType::key_up, InputEventType::scroll,
                                  InputEventType::touch,    InputEventType::text,   InputEventType::composition};
  const Vec2 positions[] = {kOnA, kOnB, kEmpty, kNaNPoint};
  for (const InputEventType type : types) {
    for (const Vec2 position : positions) {
      SCOPED_TRACE(static_cast<int>(type));
      // Every non-pointer type is sent with a position on a, on b, in empty space and at NaN, plus
      // non-zero extra fields. Each must return false and change nothing, including next_id.
      EXPECT_FALSE(canvas.handleInput(InputEvent{type, position, 1, 65, -3.0}));
      expectStoreUnchanged(canvas, before);
      EXPECT_EQ(canvas.next_id, before.next_id);
    }
  }
}

TEST(UiCanvas, LayoutLookupAndRoutingAllocateNothing) {
  RoutingScene scene;
  UiCanvas& canvas = scene.canvas;
  // Only creation grows the store. Layout, lookup and routing over several frames must ask for
  // nothing.
  const std::size_t allocations = scene.resource.allocations;
  for (int frame = 0; frame < 3; ++frame) {
    canvas.updateLayout();
    (void)canvas.findElement(2);
    (void)canvas.handleInput(InputEvent{kMove, kOnA});
    (void)canvas.handleInput(InputEvent{kDown, kOnA});
    (void)canvas.handleInput(InputEvent{kUp, kEmpty});
  }
  EXPECT_EQ(scene.resource.allocations, allocations);
}

// ---------------------------------------------------------------------------------------------
// Ownership

void expectEmpty(const UiCanvas& canvas) {
  EXPECT_EQ(canvas.size(), 0u);
  EXPECT_EQ(canvas.capacity(), 0u);
  EXPECT_TRUE(canvas.elements().empty());
  EXPECT_EQ(canvas.findElement(1), nullptr);
  EXPECT_EQ(canvas.hovered_id, 0u);
  EXPECT_EQ(canvas.pressed_id, 0u);
}

UiCanvas filledCanvas(CountingResource& resource, int count) {
  UiCanvas canvas = UiCanvas::init(&resource, kViewport);
  for (int i = 0; i < count; ++i) {
    UiElement& e = at(canvas, created(canvas.createElement("element")));
    // The boxes are 10 wide at x = 0, 20, 40, and so on, so (5, 5) lies in element 1 only. That
    // leaves hovered_id and pressed_id at 1, as MoveConstructionTransfersStore asserts.
    e.transform = boxAt(Rect::fromSize(20.0 * i, 0.0, 10.0, 10.0));
    e.interactable = true;
  }
  canvas.updateLayout();
  (void)canvas.handleInput(InputEvent{kMove, {5.0, 5.0}});
  (void)canvas.handleInput(InputEvent{kDown, {5.0, 5.0}});
  return canvas;
}

TEST(UiCanvas, MoveConstructionTransfersStore) {
  CountingResource resource;
  {
    UiCanvas source = filledCanvas(resource, 3);
    const Snapshot before = snapshot(source);
    ASSERT_EQ(before.hovered_id, 1u);
    ASSERT_EQ(before.pressed_id, 1u);
    const std::size_t allocations = resource.allocations;

    // The target takes the source's block itself. expectStoreUnchanged demands the same data
    // pointer and the same element addresses.
    UiCanvas target(std::move(source));
    expectStoreUnchanged(target, before);  // same block, same references
    EXPECT_EQ(target.next_id, before.next_id);
    EXPECT_EQ(target.viewport, kViewport);
    EXPECT_EQ(target.allocator().resource(), &resource);
    EXPECT_EQ(resource.allocations, allocations);
    // The source is left empty but still a valid canvas. Its deinit then frees nothing.
    expectEmpty(source);
    const std::size_t deallocations = resource.deallocations;
    source.deinit();
    EXPECT_EQ(resource.deallocations, deallocations) << "the moved-from canvas owns nothing";
  }
  EXPECT_EQ(resource.outstanding(), 0u);
  EXPECT_EQ(resource.deallocations, resource.allocations);
}

TEST(UiCanvas, MoveAssignmentReleasesTargetStore) {
  CountingResource source_resource;
  CountingResource target_resource;
  {
    UiCanvas source = filledCanvas(source_resource, 3);
    UiCanvas target = filledCanvas(target_resource, 5);
    const Snapshot before = snapshot(source);

    // The target's own 5-element store is returned to target_resource before the source's store is
    // taken over.
    target = std::move(source);
    EXPECT_EQ(target_resource.outstanding(), 0u) << "the target's own store is released";
    expectStoreUnchanged(target, before);
    // next_id moves with the store: the source's three creations left it at 4.
    EXPECT_EQ(target.next_id, 4u);
    expectEmpty(source);

    // The store keeps growing through the allocator it came from.
    EXPECT_EQ(target.allocator().resource(), &source_resource);
    const std::size_t target_allocations = target_resource.allocations;
    for (int i = 0; i < 3; ++i) (void)created(target.createElement("more"));
    // Three more creations grow the store 4 → 7 through source_resource. Its outstanding count
    // stays at 1 because the old block is freed on growth.
    EXPECT_EQ(target.capacity(), 7u);
    EXPECT_EQ(target_resource.allocations, target_allocations);
    EXPECT_EQ(source_resource.outstanding(), 1u);

    // Self-assignment through an alias keeps everything.
    const Snapshot grown = snapshot(target);
    UiCanvas& alias = target;
    // A move onto itself must keep the block, not release it.
    target = std::move(alias);
    expectStoreUnchanged(target, grown);
  }
  EXPECT_EQ(source_resource.outstanding(), 0u);
  EXPECT_EQ(target_resource.outstanding(), 0u);
  EXPECT_EQ(source_resource.bytes_outstanding + target_resource.bytes_outstanding, 0u);
}

TEST(UiCanvas, DeinitReleasesOnceAndLeavesEmptyCanvas) {
  CountingResource resource;
  {
    UiCanvas canvas = filledCanvas(resource, 5);
    // deinit releases the store block and clears hover and press, leaving the same state as a
    // freshly initialised canvas.
    canvas.deinit();
    EXPECT_EQ(resource.outstanding(), 0u);
    expectEmpty(canvas);
    const std::size_t deallocations = resource.deallocations;
    canvas.deinit();
    EXPECT_EQ(resource.deallocations, deallocations) << "a second deinit frees nothing";

    // The empty record is a working canvas, and identifiers are not reissued.
    const ElementId id = created(canvas.createElement("again"));
    // Five creations used 1 to 5. next_id survives deinit, so the next identifier is 6.
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(canvas.size(), 1u);
  }
  EXPECT_EQ(resource.outstanding(), 0u);
  EXPECT_EQ(resource.bytes_outstanding, 0u);
}

}  // namespace
