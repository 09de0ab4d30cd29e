#include <tarn_ui_incremental.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "global_new_counter.hpp"
#include "test_resources.hpp"
#include "ui_scene.hpp"

namespace {

using tarn_ui::Anchors;
using tarn_ui::ElementId;
using tarn_ui::LayoutTracker;
using tarn_ui::Offsets;
using tarn_ui::Rect;
using tarn_ui::UiCanvas;
using tarn_ui::UiElement;
using tarn_ui::UiTransform2d;
using tarn_ui_test::CountingResource;
using tarn_ui_test::FailingResource;
using tarn_ui_test::kSceneViewport;
using tarn_ui_test::UiTreeBuilder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit for bit, except that any NaN equals any NaN: the payload a NaN carries is not layout.
bool sameCoordinate(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}

bool sameRect(const Rect& a, const Rect& b) {
  return sameCoordinate(a.left, b.left) && sameCoordinate(a.top, b.top) && sameCoordinate(a.right, b.right) &&
         sameCoordinate(a.bottom, b.bottom);
}

// The first store index whose rectangles differ (or whose sizes differ), or -1.
long firstDifference(const UiCanvas& a, const UiCanvas& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameRect(a.elements()[i].computed_rect, b.elements()[i].computed_rect)) return static_cast<long>(i);
  }
  return -1;
}

// Two canvases driven the same way: `tracked` is laid out by a tracker, `reference` by the full pass.
struct Twin {
  explicit Twin(std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : tracked(UiCanvas::init(resource, kSceneViewport)), reference(UiCanvas::init(resource, kSceneViewport)) {}

  bool build(std::size_t count, std::uint32_t seed) {
    UiTreeBuilder ba(tracked, seed);
    UiTreeBuilder bb(reference, seed);
    return ba.build(count) && bb.build(count);
  }
  void setTransform(ElementId id, const UiTransform2d& t) {
    tracked.findElement(id)->transform = t;
    reference.findElement(id)->transform = t;
  }
  void setParent(ElementId id, ElementId parent) {
    tracked.findElement(id)->parent_id = parent;
    reference.findElement(id)->parent_id = parent;
  }
  ElementId createChild(ElementId parent, const UiTransform2d& t) {
    const auto a = tracked.createChild(parent, "added");
    const auto b = reference.createChild(parent, "added");
    if (!a || !b || *a != *b) return 0;
    setTransform(*a, t);
    return *a;
  }
  void setViewport(Rect v) {
    tracked.viewport = v;
    reference.viewport = v;
  }
  long difference() {
    reference.updateLayout();
    return firstDifference(tracked, reference);
  }

  UiCanvas tracked;
  UiCanvas reference;
};

UiTransform2d randomTransform(std::mt19937& rng) {
  const auto unit = [&] { return static_cast<double>(rng() % 1001) / 1000.0; };
  const auto offset = [&] {
    switch (rng() % 40) {
      case 0: return kNaN;
      case 1: return kInf;
      case 2: return -kInf;
      default: return static_cast<double>(static_cast<int>(rng() % 81) - 40) * 0.75;
    }
  };
  return UiTransform2d::init(Anchors{unit() * 0.5, unit() * 0.5, 0.5 + unit() * 0.5, 0.5 + unit() * 0.5},
                             Offsets{offset(), offset(), offset(), offset()});
}

// Every step the host can take between frames, applied to both canvases; the tracker sees the marks.
TEST(LayoutTracker, RandomStepsMatchFullPass) {
  struct Case {
    const char* name;
    std::size_t elements;
    std::uint32_t seed;
  };
  const Case cases[] = {{"small", 40, 1}, {"medium", 1500, 2}, {"large", 6000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Twin twin;
    ASSERT_TRUE(twin.build(c.elements, c.seed));
    LayoutTracker tracker = LayoutTracker::init(std::pmr::new_delete_resource());
    std::mt19937 rng(c.seed * 7919u);
    const auto randomIndex = [&] { return static_cast<std::size_t>(rng() % twin.tracked.size()); };
    const auto idAt = [&](std::size_t i) { return twin.tracked.elements()[i].id; };
    std::size_t incremental_steps = 0;
    for (int step = 0; step < 600; ++step) {
      SCOPED_TRACE(step);
      const auto kind = static_cast<unsigned>(rng() % 100);
      if (kind < 35) {  // a few transforms change, each marked; sometimes twice or an unknown id
        for (auto k = static_cast<unsigned>(1 + rng() % 4); k-- > 0;) {
          const ElementId id = idAt(randomIndex());
          twin.setTransform(id, randomTransform(rng));
          tracker.markChanged(id);
          if (rng() % 5 == 0) tracker.markChanged(id);
        }
        if (rng() % 7 == 0) tracker.markChanged(twin.tracked.next_id + 100);
      } else if (kind < 55) {  // elements are created under existing ones (parents first)
        for (auto k = static_cast<unsigned>(1 + rng() % 6); k-- > 0;) {
          const ElementId parent = rng() % 10 == 0 ? 0 : idAt(randomIndex());
          const ElementId id = twin.createChild(parent, randomTransform(rng));
          ASSERT_NE(id, 0u);
          if (rng() % 4 == 0) tracker.markChanged(id);  // marking a new element is harmless
        }
      } else if (kind < 70) {  // reparented under an earlier element, or made a root; marked
        const std::size_t i = 1 + randomIndex() % (twin.tracked.size() - 1);
        const ElementId parent = rng() % 8 == 0 ? 0 : idAt(rng() % i);
        twin.setParent(idAt(i), parent);
        tracker.markChanged(idAt(i));
      } else if (kind < 78) {  // the viewport changes (sometimes to the same value, or to NaN)
        const double w = rng() % 9 == 0 ? kNaN : 800.0 + static_cast<double>(rng() % 1200);
        twin.setViewport(Rect{0.0, 0.0, w, 600.0 + static_cast<double>(rng() % 600)});
      } else if (kind < 82) {
        tracker.markAll();
      }  // otherwise nothing happens
      ASSERT_TRUE(tracker.update(twin.tracked));
      if (!tracker.lastUpdate().full_pass) ++incremental_steps;
      ASSERT_EQ(twin.difference(), -1);
      if (step % 50 == 0) {
        const auto unmarked = tracker.findUnmarkedChange(twin.tracked);
        ASSERT_TRUE(unmarked);
        EXPECT_EQ(*unmarked, 0u);
      }
    }
    // The test is only as good as its share of updates that took the incremental path.
    EXPECT_GT(incremental_steps, 300u);
  }
}

struct Scene {
  Scene() : canvas(UiCanvas::init(std::pmr::new_delete_resource(), kSceneViewport)) {
    UiTreeBuilder builder(canvas, 11);
    built = builder.build(4000);
    shape = builder.shape;
  }
  // How many elements the given ones and their descendants are, from the builder's parent indices.
  std::size_t covered(const std::vector<std::size_t>& roots) const {
    std::vector<bool> inside(shape.parent_index.size(), false);
    for (const std::size_t r : roots) inside[r] = true;
    std::size_t size = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
      const std::uint32_t p = shape.parent_index[i];
      if (p != tarn_ui_test::kNoParent && inside[p]) inside[i] = true;
      if (inside[i]) ++size;
    }
    return size;
  }
  std::size_t subtreeSize(std::size_t index) const { return covered({index}); }
  // The first element at `depth` whose subtree has between min and max elements.
  std::size_t find(unsigned depth, std::size_t min, std::size_t max) const {
    for (std::size_t i = 0; i < shape.depth.size(); ++i) {
      if (shape.depth[i] != depth) continue;
      const std::size_t s = subtreeSize(i);
      if (s >= min && s <= max) return i;
    }
    return 0;
  }
  UiCanvas canvas;
  tarn_ui_test::UiTreeShape shape;
  bool built = false;
};

// What an update costs, as counted by the tracker: nothing when nothing changed, the marked
// subtrees otherwise, and the full pass where walking would cost more.
TEST(LayoutTracker, RecomputesOnlyMarkedSubtrees) {
  Scene scene;
  ASSERT_TRUE(scene.built);
  const std::size_t n = scene.canvas.size();
  const std::size_t leaf = scene.find(tarn_ui_test::UiTreeBuilder::kMaxDepth, 1, 1);
  const std::size_t mid = scene.find(3, 10, 200);
  const std::size_t panel = scene.find(1, 100, 4000);
  ASSERT_NE(leaf, 0u);
  ASSERT_NE(mid, 0u);
  ASSERT_NE(panel, 0u);
  struct Case {
    const char* name;
    std::vector<std::size_t> marked;  // store indices
    bool viewport_changes;
    std::size_t expected;
    bool full_pass;
  };
  const Case cases[] = {
      {"nothing", {}, false, 0, false},
      {"leaf", {leaf}, false, 1, false},
      {"leaf twice", {leaf, leaf}, false, 1, false},
      {"mid-level element", {mid}, false, scene.subtreeSize(mid), false},
      {"element and its own descendant", {leaf, mid, mid + 1}, false, scene.covered({leaf, mid}), false},
      {"panel larger than the walk's share", {panel}, false, n, true},
      {"root", {0}, false, n, true},
      {"viewport", {}, true, n, true},
  };
  LayoutTracker tracker = LayoutTracker::init(std::pmr::new_delete_resource());
  ASSERT_TRUE(tracker.update(scene.canvas));
  EXPECT_TRUE(tracker.lastUpdate().full_pass);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t i : c.marked) tracker.markChanged(scene.canvas.elements()[i].id);
    if (c.viewport_changes) scene.canvas.viewport.right += 1.0;
    ASSERT_TRUE(tracker.update(scene.canvas));
    EXPECT_EQ(tracker.lastUpdate().recomputed, c.expected);
    EXPECT_EQ(tracker.lastUpdate().full_pass, c.full_pass);
  }
  ASSERT_GT(scene.subtreeSize(panel), n / 16) << "the panel case needs a panel past the walk's share";
}

// A host that writes without marking keeps the old rectangles; the debug check names the element.
TEST(LayoutTracker, FindUnmarkedChangeNamesTheFirstStaleElement) {
  Scene scene;
  ASSERT_TRUE(scene.built);
  CountingResource scratch;
  LayoutTracker tracker = LayoutTracker::init(&scratch);
  ASSERT_TRUE(tracker.update(scene.canvas));
  const std::size_t leaf = scene.find(tarn_ui_test::UiTreeBuilder::kMaxDepth, 1, 1);
  const std::size_t mid = scene.find(3, 10, 200);
  UiElement& stale_leaf = *scene.canvas.findElement(scene.canvas.elements()[leaf].id);
  const Rect before = stale_leaf.computed_rect;
  stale_leaf.transform.offsets.left -= 5.0;
  ASSERT_TRUE(tracker.update(scene.canvas));
  EXPECT_EQ(tracker.lastUpdate().recomputed, 0u);
  EXPECT_TRUE(sameRect(stale_leaf.computed_rect, before)) << "an unmarked change must not be picked up";

  // A reparenting without a mark; it stands earlier in the store, so it is named first.
  UiElement& moved = *scene.canvas.findElement(scene.canvas.elements()[mid].id);
  moved.parent_id = 0;
  const std::size_t allocations = scratch.allocations;
  const std::size_t outstanding = scratch.outstanding();
  auto found = tracker.findUnmarkedChange(scene.canvas);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, std::min(moved.id, stale_leaf.id));
  EXPECT_EQ(scratch.allocations, allocations + 1) << "scratch comes from the tracker's allocator";
  EXPECT_EQ(scratch.outstanding(), outstanding) << "and goes back to it";

  tracker.markAll();
  ASSERT_TRUE(tracker.update(scene.canvas));
  found = tracker.findUnmarkedChange(scene.canvas);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, 0u);
  // markAll re-read the parent: moving the element again walks it from the viewport.
  moved.transform.offsets.top += 3.0;
  tracker.markChanged(moved.id);
  ASSERT_TRUE(tracker.update(scene.canvas));
  found = tracker.findUnmarkedChange(scene.canvas);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, 0u);
}

// Parent links the full pass accepts but a tree would not: cycles, self-parents, parents that
// stand later in the store or do not exist yet. markAll gives the full pass's rectangles exactly,
// and a mark on a cycle ends in the full pass instead of walking forever.
TEST(LayoutTracker, ToleratesParentCyclesAndLateParents) {
  Twin twin;
  ASSERT_TRUE(twin.build(2000, 5));
  LayoutTracker tracker = LayoutTracker::init(std::pmr::new_delete_resource());
  ASSERT_TRUE(tracker.update(twin.tracked));
  ASSERT_EQ(twin.difference(), -1);
  const auto idAt = [&](std::size_t i) { return twin.tracked.elements()[i].id; };

  twin.setParent(idAt(30), idAt(31));  // a two-element cycle
  twin.setParent(idAt(31), idAt(30));
  twin.setParent(idAt(40), idAt(40));                  // its own parent
  twin.setParent(idAt(50), idAt(150));                 // a parent later in the store
  twin.setParent(idAt(60), twin.tracked.next_id + 1);  // a parent not made yet
  for (int pass = 0; pass < 2; ++pass) {
    tracker.markAll();
    ASSERT_TRUE(tracker.update(twin.tracked));
    EXPECT_EQ(twin.difference(), -1) << "the full pass is exact for any parent order";
  }
  for (const std::size_t i : {30u, 40u}) {
    tracker.markChanged(idAt(i));
    ASSERT_TRUE(tracker.update(twin.tracked));
    EXPECT_TRUE(tracker.lastUpdate().full_pass);
    EXPECT_EQ(tracker.lastUpdate().recomputed, twin.tracked.size());
  }
}

// A child stored before its parent: a parent that does not exist yet, then is made. The tracker
// lays the child out against the new parent at once; the full pass lags one frame behind.
TEST(LayoutTracker, ChildStoredBeforeItsParentIsAdopted) {
  Twin twin;
  ASSERT_TRUE(twin.build(2000, 5));
  std::mt19937 rng(99);
  LayoutTracker tracker = LayoutTracker::init(std::pmr::new_delete_resource());
  ASSERT_TRUE(tracker.update(twin.tracked));
  const auto idAt = [&](std::size_t i) { return twin.tracked.elements()[i].id; };
  const std::size_t waiting = 60;
  twin.setParent(idAt(waiting), twin.tracked.next_id + 1);
  twin.setTransform(idAt(waiting), UiTransform2d::init(Anchors::stretch(), Offsets{3.0, 3.0, -3.0, -3.0}));
  tracker.markChanged(idAt(waiting));
  ASSERT_TRUE(tracker.update(twin.tracked));
  ASSERT_EQ(twin.difference(), -1) << "a missing parent means the viewport";

  ASSERT_NE(twin.createChild(0, randomTransform(rng)), 0u);  // spends the identifier before it
  const ElementId awaited =
      twin.createChild(idAt(0), UiTransform2d::init(Anchors::center(), Offsets::fromSize(300, 200)));
  ASSERT_EQ(awaited, twin.tracked.elements()[waiting].parent_id);
  ASSERT_TRUE(tracker.update(twin.tracked));
  EXPECT_FALSE(tracker.lastUpdate().full_pass);
  const UiElement& child = twin.tracked.elements()[waiting];
  EXPECT_TRUE(sameRect(child.computed_rect,
                       child.transform.computeLocalRect(twin.tracked.findElement(awaited)->computed_rect)));
  twin.reference.updateLayout();  // the frame the full pass lags behind
  ASSERT_TRUE(tracker.update(twin.tracked));
  EXPECT_EQ(tracker.lastUpdate().recomputed, 0u);
  EXPECT_EQ(twin.difference(), -1);
}

// Once the tracker has seen the largest frame, marking, walking and full passes take nothing from
// its allocator or the heap.
TEST(LayoutTracker, SteadyFramesAllocateNothing) {
  CountingResource resource;
  Twin twin(&resource);
  ASSERT_TRUE(twin.build(3000, 8));
  LayoutTracker tracker = LayoutTracker::init(&resource);
  const auto frames = [&](int count) {
    for (int f = 0; f < count; ++f) {
      for (std::size_t i = 0; i < 40; ++i) tracker.markChanged(twin.tracked.elements()[i * 70 + 5].id);
      if (f % 3 == 0) tracker.markAll();
      if (f % 5 == 0) twin.tracked.viewport.right += 1.0;
      if (!tracker.update(twin.tracked)) return false;
      (void)tracker.update(twin.tracked);
      const auto unmarked = tracker.findUnmarkedChange(twin.tracked);
      if (!unmarked || *unmarked != 0) return false;
    }
    return true;
  };
  ASSERT_TRUE(frames(3));
  const std::size_t allocations = resource.allocations;
  const std::size_t heap = tarn_ui_test::global_new_calls;
  ASSERT_TRUE(frames(30));
  EXPECT_EQ(resource.allocations, allocations + 30) << "only the debug check's scratch, once a frame";
  EXPECT_EQ(tarn_ui_test::global_new_calls, heap);

  // Moving keeps the index: the moved-to tracker has nothing to redo.
  LayoutTracker moved = std::move(tracker);
  ASSERT_TRUE(moved.update(twin.tracked));
  EXPECT_EQ(moved.lastUpdate().recomputed, 0u);
  EXPECT_EQ(tracker.capacity(), 0u);
  moved.deinit();
  twin.tracked.deinit();
  twin.reference.deinit();
  EXPECT_EQ(resource.outstanding(), 0u);
}

// Each refused allocation gives the full pass's rectangles and out_of_memory; the next update
// that can allocate is exact again and back on the incremental path.
TEST(LayoutTracker, OutOfMemoryFallsBackToFullPass) {
  struct Case {
    const char* name;
    bool fail_first_index;  // the very first update
    bool fail_growth;       // the index growing after new elements
    bool fail_marks;        // the marks list growing
    bool fail_orphans;      // the list of elements whose parent is not made yet
  };
  const Case cases[] = {
      {"first index", true, false, false, false},
      {"index growth", false, true, false, false},
      {"marks", false, false, true, false},
      {"orphans", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Twin twin;
    ASSERT_TRUE(twin.build(500, 4));
    FailingResource resource;
    LayoutTracker tracker = LayoutTracker::init(&resource);
    std::mt19937 rng(3);
    if (!c.fail_first_index) {
      ASSERT_TRUE(tracker.update(twin.tracked));
      ASSERT_EQ(twin.difference(), -1);
    }
    if (c.fail_growth) {
      // Past the canvas's capacity, so that the index must grow.
      const std::size_t capacity = twin.tracked.capacity();
      while (twin.tracked.size() <= capacity) {
        ASSERT_NE(twin.createChild(twin.tracked.elements()[7].id, randomTransform(rng)), 0u);
      }
    }
    if (c.fail_orphans) twin.setParent(twin.tracked.elements()[9].id, twin.tracked.next_id + 5);
    for (std::size_t i = 2; i < 12; ++i) {
      twin.setTransform(twin.tracked.elements()[i * 30].id, randomTransform(rng));
    }
    if (c.fail_marks) resource.failNext();
    for (std::size_t i = 2; i < 12; ++i) tracker.markChanged(twin.tracked.elements()[i * 30].id);
    if (c.fail_orphans) tracker.markChanged(twin.tracked.elements()[9].id);
    if (!c.fail_marks) resource.failNext();
    const auto refused = tracker.update(twin.tracked);
    EXPECT_EQ(resource.refusals, 1u);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), tarn_ui::Error::out_of_memory);
    EXPECT_TRUE(tracker.lastUpdate().full_pass);
    ASSERT_EQ(twin.difference(), -1);

    for (int frame = 0; frame < 3; ++frame) {
      const ElementId id = twin.tracked.elements()[100 + static_cast<std::size_t>(frame)].id;
      twin.setTransform(id, randomTransform(rng));
      tracker.markChanged(id);
      ASSERT_TRUE(tracker.update(twin.tracked));
      EXPECT_EQ(tracker.lastUpdate().full_pass, frame == 0) << "the retry rebuilds, later frames walk";
      ASSERT_EQ(twin.difference(), -1);
    }
  }
}

// While every allocation is refused the tracker is the full pass; the debug check reports it too.
TEST(LayoutTracker, RefusedAlwaysStillLaysOut) {
  Twin twin;
  ASSERT_TRUE(twin.build(300, 6));
  FailingResource resource;
  resource.failAlways();
  LayoutTracker tracker = LayoutTracker::init(&resource);
  std::mt19937 rng(5);
  for (int frame = 0; frame < 4; ++frame) {
    const ElementId id = twin.tracked.elements()[50 + static_cast<std::size_t>(frame)].id;
    twin.setTransform(id, randomTransform(rng));
    tracker.markChanged(id);
    const auto r = tracker.update(twin.tracked);
    ASSERT_FALSE(r);
    ASSERT_EQ(twin.difference(), -1);
  }
  const auto check = tracker.findUnmarkedChange(twin.tracked);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), tarn_ui::Error::out_of_memory);
  EXPECT_EQ(resource.outstanding(), 0u);
}

// A canvas torn down and refilled under the same tracker is indexed afresh.
TEST(LayoutTracker, ReindexesACanvasThatShrank) {
  Twin twin;
  ASSERT_TRUE(twin.build(400, 12));
  LayoutTracker tracker = LayoutTracker::init(std::pmr::new_delete_resource());
  ASSERT_TRUE(tracker.update(twin.tracked));
  twin.tracked.deinit();
  twin.reference.deinit();
  twin.tracked.next_id = 1;
  twin.reference.next_id = 1;
  ASSERT_TRUE(twin.build(100, 13));
  ASSERT_TRUE(tracker.update(twin.tracked));
  EXPECT_TRUE(tracker.lastUpdate().full_pass);
  EXPECT_EQ(twin.difference(), -1);
  const ElementId id = twin.tracked.elements()[1].id;
  twin.setTransform(id, UiTransform2d::init(Anchors::stretch(), Offsets{1.0, 2.0, -3.0, -4.0}));
  tracker.markChanged(id);
  ASSERT_TRUE(tracker.update(twin.tracked));
  EXPECT_EQ(twin.difference(), -1);
}

// Marks whose subtrees outgrow the walk end in the full pass. When they are few and every parent
// stands before its children, the pass can only have moved those subtrees, and the tracker says
// which; a child stored before its parent, a new element or too many marks make it say nothing.
TEST(LayoutTracker, AFullPassOverFewMarksNamesTheirSubtrees) {
  struct Case {
    const char* name;
    int extra_marks;   // rows marked beside the content
    bool child_first;  // a row is moved under an element stored after it
    bool new_element;  // an element is created in the same frame
    bool subtrees_only;
  };
  const Case cases[] = {
      {"the content alone", 0, false, false, true},
      {"the content and two of its rows", 2, false, false, true},
      {"a row under an element stored after it", 0, true, false, false},
      {"an element created in the frame", 0, false, true, false},
      {"more marks than are named", 16, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Twin twin;
    UiCanvas& canvas = twin.tracked;
    const auto child = [&](ElementId parent, double top) {
      return twin.createChild(parent, UiTransform2d::init(Anchors::default_(), Offsets{0, top, 100, top + 20}));
    };
    const ElementId list = child(0, 0);
    const ElementId content = child(list, 0);
    std::vector<ElementId> rows;
    for (int i = 0; i < 300; ++i) rows.push_back(child(content, 22.0 * i));
    const ElementId after = child(list, 500);
    LayoutTracker tracker = LayoutTracker::init(tarn_ui::Allocator{std::pmr::new_delete_resource()});
    if (c.child_first) twin.setParent(rows[5], after);
    ASSERT_TRUE(tracker.update(canvas));
    if (c.child_first) tracker.markChanged(rows[5]);
    ASSERT_TRUE(tracker.update(canvas));

    UiTransform2d scrolled = canvas.findElement(content)->transform;
    scrolled.offsets.top -= 40;
    scrolled.offsets.bottom -= 40;
    twin.setTransform(content, scrolled);
    tracker.markChanged(content);
    std::vector<std::uint32_t> expected = {
        static_cast<std::uint32_t>(canvas.findElement(content) - canvas.elements().data())};
    for (int k = 0; k < c.extra_marks; ++k) {
      const ElementId row = rows[std::size_t(7 + 11 * k)];
      UiTransform2d t = canvas.findElement(row)->transform;
      t.offsets.left += 3;
      twin.setTransform(row, t);
      tracker.markChanged(row);
      expected.push_back(static_cast<std::uint32_t>(canvas.findElement(row) - canvas.elements().data()));
    }
    if (c.new_element) {
      ASSERT_NE(child(content, 9000), 0u);
    }
    ASSERT_TRUE(tracker.update(canvas));
    // A child stored before its parent lags a frame behind a pass from scratch, as documented.
    if (!c.child_first) {
      EXPECT_EQ(twin.difference(), -1);
    }
    EXPECT_TRUE(tracker.lastUpdate().full_pass);
    EXPECT_EQ(tracker.lastUpdate().subtrees_only, c.subtrees_only);
    const std::span<const std::uint32_t> moved = tracker.lastMovedSubtrees();
    if (c.subtrees_only) {
      EXPECT_EQ(std::vector<std::uint32_t>(moved.begin(), moved.end()), expected);
    } else {
      EXPECT_TRUE(moved.empty());
    }
  }
}

}  // namespace
