// Plays the inventory's scripted sessions headless, as the inventory program does, and checks
// what the key frames show: pixels probed where the screen's own rectangles say, the controls'
// state beside them, the same pixels from the same script, the three output sizes, and change
// tracking frame by frame against full passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"
#include "script.hpp"

namespace inventory {
namespace {

using tarn_examples::Pixel;

// What one key frame showed: the target's pixels, four bytes per pixel in rows of `width` pixels,
// with the controls' state read in the same frame.
struct Shot {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  std::size_t tab = 0, slot = 0;
  ElementId focused = 0;
  bool confirm_open = false, quality_open = false, fullscreen = false, tip_shown = false;
  std::string name, details;
};

// One session's result. `mapping` and the rectangles are read once, after the last frame, and are
// used to probe every key frame. When the host fails to init, everything stays default, `ok` is
// false and `shots` is empty.
struct Played {
  std::map<std::string, Shot> shots;
  DeviceMapping mapping{};
  std::vector<Rect> slots;
  Rect tip{}, panel{};
  ElementId yes = 0, no = 0, apply_id = 0, first_slot = 0;
  bool ok = false;

  // The pixel at a point of the design, in a key frame.
  [[nodiscard]] Pixel at(const std::string& frame, Vec2 design) const {
    const Shot& s = shots.at(frame);
    // Turns a design point into a device pixel through the mapping, and truncates it to whole
    // pixels.
    const Vec2 p = mapping.mapPoint(design).point;
    // For example, device point (150, 75) in a 1920-wide frame gives (75 * 1920 + 150) * 4 =
    // 576600.
    const std::size_t i = (std::size_t(p.y) * std::size_t(s.width) + std::size_t(p.x)) * 4;
    // An index past the pixels gives a default Pixel instead of reading out of range. Alpha is set
    // to 255 because near() compares only r, g and b.
    return i + 3 < s.pixels.size() ? Pixel{s.pixels[i], s.pixels[i + 1], s.pixels[i + 2], 255} : Pixel{};
  }
};

Pixel pixelOf(Color c) {
  // Rounds a 0..1 channel to the nearest byte, so 0.4 gives 102.
  const auto byte = [](float v) { return std::uint8_t(std::lround(v * 255.0f)); };
  return Pixel{byte(c.r), byte(c.g), byte(c.b), 255};
}

::testing::AssertionResult near(Pixel p, Pixel want, int tolerance = 2) {
  // A channel fails when it differs by more than the tolerance: at the default of 2, 100 against
  // 102 passes and 103 fails.
  const auto off = [&](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
  if (!off(p.r, want.r) && !off(p.g, want.g) && !off(p.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << int(p.r) << "," << int(p.g) << "," << int(p.b) << " is not "
                                       << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

// Runs one session in a fresh host, one frame per scripted step, and keeps a Shot for each key
// frame.
Played play(Session session, int width = 1280, int height = 720) {
  Played run;
  // The host's hook lines go to a temporary file, which is closed before returning.
  std::FILE* log = std::tmpfile();
  InventoryHost host;
  // On failure, returns the default run, so ok is false.
  if (!host.init(width, height, kDefaultFont, log)) return run;
  InventoryScreen& ui = host.screen();
  // The script is built after init because it aims at element ids and positions of the laid-out
  // screen.
  tarn_examples::ScriptPlayer player = script(session, ui);
  tarn_examples::ScriptFrame frame;
  while (player.next(ui.screen, &frame)) {
    host.frame(frame.events(), tarn_examples::kFrameSeconds, frame.key_frame != nullptr);
    if (frame.key_frame == nullptr) continue;
    Shot shot;
    shot.pixels = host.target().pixels();
    shot.width = width;
    // The state is read after the frame, so it matches the pixels just taken.
    shot.tab = ui.tabs.shown();
    shot.slot = ui.slots.chosen();
    shot.focused = ui.screen.focusedElement();
    shot.confirm_open = ui.screen.topModal() == ui.confirm;
    shot.quality_open = ui.quality.isOpen();
    shot.fullscreen = ui.fullscreen.checked();
    shot.tip_shown = ui.tips[9].shown();
    shot.name = std::string(ui.name.value());
    shot.details = std::string(ui.painter.textOf(ui.details_name));
    // A key frame name met again would replace the earlier shot.
    run.shots[frame.key_frame] = shot;
  }
  // Read once after the loop, so these come from the final layout.
  run.mapping = ui.screen.deviceMapping();
  for (const ElementId slot : ui.slot_ids) run.slots.push_back(tarn_examples::rectOf(ui.screen, slot));
  run.tip = tarn_examples::rectOf(ui.screen, ui.tips[9].tip());
  // The canvas's second element gives `panel`.
  run.panel = tarn_examples::rectOf(ui.screen, ui.screen.canvas().elements()[1].id);
  run.yes = ui.yes;
  run.no = ui.no;
  run.apply_id = ui.apply;
  run.first_slot = ui.slot_ids[0];
  // A run counts only if no frame failed to paint and the player did not overflow.
  run.ok = host.frames().paintFailures() == 0 && !player.overflowed();
  std::fclose(log);
  return run;
}

const Played& recorded(Session session) {
  // The three sessions are played once, at 1280x720, on the first call, and shared by the tests.
  // Indexing by the Session value relies on this array following the enum's order: pointer, keys,
  // gamepad.
  static const Played runs[] = {play(Session::pointer), play(Session::keys), play(Session::gamepad)};
  return runs[std::size_t(session)];
}

TEST(InventorySession, PointerReachesEveryControl) {
  const Played& r = recorded(Session::pointer);
  ASSERT_TRUE(r.ok);
  // Four design units inside the top-left corner of slot 9, the slot the pointer session hovers
  // and chooses.
  const Vec2 slot{r.slots[9].left + 4, r.slots[9].top + 4};
  EXPECT_TRUE(r.shots.at("p02-slot-tip").tip_shown);
  EXPECT_TRUE(near(r.at("p02-slot-tip", {r.tip.left + 1, r.tip.top + 1}), pixelOf(kStyles[kTip][LookState::normal].fill)))
      << "the tip's border";
  EXPECT_TRUE(near(r.at("p02-slot-tip", slot), pixelOf(kStyles[kSlot][LookState::hover].fill)));
  EXPECT_FALSE(r.shots.at("p03-slot-chosen").tip_shown) << "a press hides the tip";
  EXPECT_EQ(r.shots.at("p03-slot-chosen").slot, 9u);
  // The details show the item for slot 9, taken from kItems by slot modulo kKinds.
  EXPECT_EQ(r.shots.at("p03-slot-chosen").details, kItems[9 % kKinds].first);
  // Once Options is shown, the same point shows the panel's plain fill.
  EXPECT_TRUE(near(r.at("p04-options", slot), pixelOf(kStyles[kPanel][LookState::normal].fill)))
      << "the grid's page is hidden";
  EXPECT_EQ(r.shots.at("p04-options").tab, 1u);
  EXPECT_TRUE(r.shots.at("p05-fullscreen-on").fullscreen);
  EXPECT_TRUE(r.shots.at("p06-quality-open").quality_open);
  EXPECT_FALSE(r.shots.at("p07-quality-high").quality_open);
  EXPECT_EQ(r.shots.at("p08-name-typed").name, "Ayla");
  EXPECT_EQ(r.shots.at("p09-name-composing").name, "Ayla") << "a composition is not in the value";
  const Shot& confirm = r.shots.at("p10-confirm-open");
  EXPECT_TRUE(confirm.confirm_open);
  EXPECT_EQ(confirm.name, "Ayla Stormborn");
  EXPECT_EQ(confirm.focused, r.no) << "the dialog starts on No";
  const Color panel = kStyles[kPanel][LookState::normal].fill;
  // Each channel of the panel fill is scaled by 0.4, so 0.5 becomes 0.2, which is byte 51. The
  // probe below allows a tolerance of 3.
  const Color dimmed{panel.r * 0.4f, panel.g * 0.4f, panel.b * 0.4f, 1};
  EXPECT_TRUE(near(r.at("p10-confirm-open", {r.panel.right - 8, r.panel.bottom - 8}), pixelOf(dimmed), 3))
      << "the page dimmed under the dialog";
  EXPECT_TRUE(r.shots.at("p11-outside-blocked").confirm_open) << "a press outside a modal does nothing";
  EXPECT_EQ(r.shots.at("p11-outside-blocked").tab, 1u);
  EXPECT_FALSE(r.shots.at("p12-applied").confirm_open);
}

TEST(InventorySession, KeysChooseSwitchAndStayInsideTheDialog) {
  const Played& r = recorded(Session::keys);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.shots.at("k02-focus-first-slot").focused, r.first_slot);
  // Slot 2 plus one row down gives slot 8 only when a row holds six slots.
  EXPECT_EQ(r.shots.at("k03-slot-chosen").slot, 8u) << "right twice and down once from the first slot";
  EXPECT_EQ(r.shots.at("k04-options").tab, 1u) << "Ctrl+Tab";
  EXPECT_EQ(r.shots.at("k05-focus-apply").focused, r.apply_id);
  EXPECT_TRUE(r.shots.at("k06-confirm-focus-inside").confirm_open);
  EXPECT_EQ(r.shots.at("k06-confirm-focus-inside").focused, r.yes) << "Tab goes round inside the dialog";
  EXPECT_FALSE(r.shots.at("k07-confirm-escaped").confirm_open);
  EXPECT_EQ(r.shots.at("k07-confirm-escaped").focused, r.apply_id) << "focus back where it was";
}

TEST(InventorySession, GamepadChoosesSwitchesAndBacksOut) {
  const Played& r = recorded(Session::gamepad);
  ASSERT_TRUE(r.ok);
  // Zero means no element has focus, so any focused element passes.
  EXPECT_NE(r.shots.at("g02-focus").focused, 0u);
  // The first move focuses the Inventory tab, down goes to the first slot and right to the second.
  EXPECT_EQ(r.shots.at("g03-slot-chosen").slot, 1u);
  EXPECT_EQ(r.shots.at("g04-options").tab, 1u) << "the right shoulder";
  EXPECT_EQ(r.shots.at("g05-focus-apply").focused, r.apply_id);
  EXPECT_TRUE(r.shots.at("g06-confirm-open").confirm_open);
  EXPECT_FALSE(r.shots.at("g07-confirm-closed").confirm_open) << "back closes it";
}

// The same script gives the same pixels; every size shows the same screen, scaled to fit, with
// bars where the shapes differ.
TEST(InventorySession, SizesAndRepeats) {
  // A fresh replay, compared byte for byte with the shared run.
  const Played again = play(Session::pointer);
  const Played& first = recorded(Session::pointer);
  for (const auto& [name, shot] : first.shots) EXPECT_EQ(shot.pixels, again.shots.at(name).pixels) << name;
  // The other two sizes. 1280x800 is taller than 16:9, so the screen gets bars.
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1280, 800}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Played r = play(Session::pointer, w, h);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.shots.size(), first.shots.size());
    // The same design point. Each run's own mapping places it on the larger or barred target.
    const Vec2 slot{r.slots[9].left + 4, r.slots[9].top + 4};
    EXPECT_TRUE(near(r.at("p03-slot-chosen", slot), pixelOf(kStyles[kSlot][LookState::selected].fill)));
    EXPECT_TRUE(near(r.at("p01-idle", {r.panel.left + 8, r.panel.bottom - 8}), pixelOf(kStyles[kPanel][LookState::normal].fill)));
    if (h == 800) {
      const Shot& s = r.shots.at("p01-idle");
      // The red byte of device pixel (5, 5) is at (5 * 1280 + 5) * 4 = 25620. At scale 1 the
      // 720-row design leaves 80 rows for bars, and row 5 falls in the bar above it.
      EXPECT_EQ(s.pixels[(5 * std::size_t(w) + 5) * 4], 0) << "the letterbox bar at the top";
    }
  }
}

// Text commands point into each painter's own copy of the text: compared by content.
bool sameCommand(DrawCommand a, DrawCommand b) {
  // The views are taken before the pointers are cleared. Each painter keeps its own copy of the
  // text, so the pointers differ even when the text is the same.
  const std::string_view a_text{a.text_ptr, a.text_len}, b_text{b.text_ptr, b.text_len};
  // With the pointers cleared on these copies, == compares every other field.
  a.text_ptr = b.text_ptr = nullptr;
  return a == b && a_text == b_text;
}

// Tracked frames (incremental layout, the last frame kept where nothing changed) equal full
// passes, command by command, in every frame of every session.
TEST(InventoryChangeTracking, EqualsFullPasses) {
  for (const Session session : kSessions) {
    std::FILE* log = std::tmpfile();
    // Both hosts get the same events at the same size. hosts[1] lays out in full every frame.
    InventoryHost hosts[2];
    ASSERT_TRUE(hosts[0].init(1280, 720, kDefaultFont, log) && hosts[1].init(1280, 720, kDefaultFont, log));
    hosts[1].screen().screen.settings.incremental_layout = false;
    // The script aims at hosts[0], and the same ids and positions are used for both hosts.
    tarn_examples::ScriptPlayer player = script(session, hosts[0].screen());
    tarn_examples::ScriptFrame frame;
    int frames = 0;
    while (player.next(hosts[0].screen().screen, &frame)) {
      // Repainting all of hosts[1] every frame means it never keeps the last frame, so it serves
      // as the full pass.
      hosts[1].screen().painter.repaintAll();
      // Both hosts get the same events. Every frame is compared, not only key frames.
      for (InventoryHost& host : hosts) host.frame(frame.events(), tarn_examples::kFrameSeconds, false);
      const auto a = hosts[0].frames().queue().commands(), b = hosts[1].frames().queue().commands();
      ASSERT_EQ(a.size(), b.size()) << "frame " << frames;
      // ASSERT stops at the first differing command, with the frame and command index in the
      // message.
      for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(sameCommand(a[i], b[i])) << "frame " << frames << ", " << i;
      ++frames;
    }
    std::fclose(log);
  }
}

}  // namespace
}  // namespace inventory
