#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "screen_ops.hpp"

namespace {

// Seeded byte strings through the screen: routing with every button and hostile coordinates,
// time, layout, binding, unbinding and enabling, with hooks that unbind, disable, create and
// route again from inside the screen, with change tracking off and on. TARN_UI_SCREEN_SEEDS sets
// the number of seeds.
TEST(UiScreenRandom, InvariantsHoldOverSeededSequences) {
  const char* env = std::getenv("TARN_UI_SCREEN_SEEDS");
  const unsigned seeds = env != nullptr ? unsigned(std::strtoul(env, nullptr, 10)) : 1000u;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(2000);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
    for (const bool incremental : {false, true}) {
      const std::string failure = tarn_ui_test::runScreenOps(bytes, incremental);
      ASSERT_TRUE(failure.empty()) << "seed " << seed << (incremental ? " (change tracking)" : "") << ": " << failure;
    }
  }
}

// Random screens far larger than the bounds' runs of 16 (one to three levels above the elements),
// against a plain scan of the store at the edges of many elements and at random points: paint
// orders in and out of store order, layers, popups and a modal, scroll views clipping their
// content, hidden and disabled subtrees, rectangles inverted, NaN or infinite, and, between
// layouts, flags flipped and elements created (the bounds must hold whatever the flags say).
TEST(UiScreenRandom, HitTestMatchesPlainScan) {
  struct Case {
    const char* name;
    std::size_t count;
    bool orders_in_store_order;  // every draw_order 0: the walk may stop at the first element taking the pointer
    bool layers_and_overlays;
  };
  const Case cases[] = {
      {"one element", 1, false, false},
      {"one run", 16, false, true},
      {"a run and one", 17, true, false},
      {"two levels", 257, false, true},
      {"two levels, store order", 300, true, false},
      {"three levels", 3000, false, true},
      {"three levels, store order", 4097, true, true},
  };
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::mt19937 rng(4242u);
  const auto unit = [&rng] { return static_cast<double>(rng() % 10000) / 10000.0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 3; ++round) {
      tarn_ui::UiScreen screen = tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), {0, 0, 800, 600});
      tarn_ui::UiCanvas& canvas = screen.canvas();
      const auto place = [&](tarn_ui::UiElement& e) {
        // Mostly small boxes in spatial runs (as a host builds rows), some anywhere, a few hostile.
        const double x = std::fmod(static_cast<double>(canvas.size()) * 7.0, 800.0) + unit() * 20.0;
        const double y = unit() * 600.0;
        tarn_ui::Offsets o{x, y, x + 5.0 + unit() * 60.0, y + 5.0 + unit() * 40.0};
        switch (rng() % 40) {
          case 0: o = tarn_ui::Offsets{o.right, o.top, o.left, o.bottom}; break;  // inverted
          case 1: o.left = kNaN; break;
          case 2: o.right = kInf; break;
          case 3: o = tarn_ui::Offsets{-kInf, -kInf, kInf, kInf}; break;
          case 4: o = tarn_ui::Offsets{0.0, 0.0, 800.0, 600.0}; break;
          default: break;
        }
        e.transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(), o);
        e.interactable = rng() % 4 != 0;
        e.visible = rng() % 20 != 0;
        e.enabled = rng() % 20 != 0;
        e.draw_order = c.orders_in_store_order ? 0 : static_cast<std::int32_t>(rng() % 7) - 3;
      };
      const auto create = [&] {
        const std::size_t n = canvas.size();
        const tarn_ui::ElementId parent = canvas.elements()[rng() % 3 == 0 ? 0 : rng() % n].id;
        const tarn_ui::Result<tarn_ui::ElementId> id = canvas.createChild(parent, "e");
        ASSERT_TRUE(id.has_value());
        place(*canvas.findElement(*id));
      };
      const tarn_ui::ElementId root = *canvas.createElement("root");
      canvas.findElement(root)->transform = tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), {});
      while (canvas.size() < c.count) create();
      const auto element = [&] { return canvas.elements()[rng() % canvas.size()].id; };
      for (std::size_t k = 0; k < 1 + c.count / 100; ++k) {
        static_cast<void>(screen.bindScrollBox(element(), element()));
        static_cast<void>(screen.bindButton(element()));
      }
      if (c.layers_and_overlays) {
        for (std::size_t k = 0; k < 1 + c.count / 200; ++k) {
          static_cast<void>(screen.setLayer(element(), static_cast<std::int32_t>(rng() % 5) - 2));
        }
        static_cast<void>(screen.openPopup(element()));
        if (round == 2) static_cast<void>(screen.openModal(element()));
      }
      screen.layout();
      const auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::span<const tarn_ui::UiElement> all = canvas.elements();
        // Each probe scans the whole store for the plain answer: fewer on the largest screens.
        const std::size_t probes = c.count > 1000 ? 40 : 150;
        for (std::size_t k = 0; k < probes; ++k) {
          for (const tarn_ui::Vec2 q : tarn_ui_test::probesOf(all[rng() % all.size()].computed_rect)) {
            ASSERT_EQ(screen.hitTest(q), tarn_ui_test::plainHitTest(screen, q)) << q.x << ", " << q.y;
          }
          const tarn_ui::Vec2 q{unit() * 840.0 - 20.0, unit() * 640.0 - 20.0};
          ASSERT_EQ(screen.hitTest(q), tarn_ui_test::plainHitTest(screen, q)) << q.x << ", " << q.y;
        }
        for (const tarn_ui::Vec2 q : {tarn_ui::Vec2{kNaN, 1.0}, tarn_ui::Vec2{kInf, kInf}, tarn_ui::Vec2{-kInf, 3.0}}) {
          ASSERT_EQ(screen.hitTest(q), tarn_ui_test::plainHitTest(screen, q));
        }
      };
      compare("after layout");
      // Flags flipped by the host since the layout: hidden and disabled elements are still in the
      // bounds, so an element made interactable is found without a layout.
      std::vector<tarn_ui::ElementId> flipped;
      for (std::size_t k = 0; k < 1 + c.count / 10; ++k) {
        tarn_ui::UiElement& e = *canvas.findElement(element());
        e.interactable = !e.interactable;
        if (k % 3 == 0) e.visible = !e.visible;
        if (k % 5 == 0) e.enabled = !e.enabled;
        flipped.push_back(e.id);
      }
      compare("flags flipped since the layout");
      for (const tarn_ui::ElementId id : flipped) {
        for (const tarn_ui::Vec2 q : tarn_ui_test::probesOf(canvas.findElement(id)->computed_rect)) {
          ASSERT_EQ(screen.hitTest(q), tarn_ui_test::plainHitTest(screen, q)) << "on a flipped element";
        }
      }
      // Elements created since the layout are found one by one (their rectangles are still empty,
      // so lay one out by hand as a host may).
      for (int k = 0; k < 20; ++k) create();
      canvas.findElement(canvas.elements().back().id)->computed_rect = tarn_ui::Rect{0.0, 0.0, 800.0, 600.0};
      compare("elements created since the layout");
      screen.layout();
      compare("after the next layout");
    }
  }
}

}  // namespace
