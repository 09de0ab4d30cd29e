// Probes the pixels of the pause menu's scripted session: the menu drawn by the SDL backends on
// the software renderer, as the pause_menu program draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host.hpp"
#include "script.hpp"

namespace pause_menu {
namespace {

struct KeyFrame {
  std::string name;
  std::vector<std::uint8_t> pixels;
  float volume = 0.0f;
  ScrollBox list{};
  ElementId focused = 0;
  Rect focused_rect{};
};

struct SessionRun {
  bool ok = false;
  int width = 0;
  std::vector<KeyFrame> frames;
  std::string log;
  // Rectangles from the layout, which the session does not move.
  Rect resume{}, options{}, quit{}, track{}, saves{};
  std::array<ElementId, kSlots> slots{};

  [[nodiscard]] const KeyFrame* frame(const std::string& name) const {
    for (const KeyFrame& f : frames) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }
  [[nodiscard]] Pixel pixel(const KeyFrame& f, double x, double y) const {
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return i + 3 < f.pixels.size() ? Pixel{f.pixels[i], f.pixels[i + 1], f.pixels[i + 2], f.pixels[i + 3]} : Pixel{};
  }
};

// Plays a session into a width x height target (the menu's design size by default), drawing every
// frame as the pause_menu program does, or only the key frames.
enum class Draw : bool { every_frame, key_frames };
SessionRun playSession(bool gamepad, int width = int(kDesign.width()), int height = int(kDesign.height()),
                       Draw draw = Draw::every_frame, RendererKind renderer = RendererKind::sdl) {
  SessionRun run;
  std::FILE* log = std::tmpfile();
  if (log == nullptr) return run;
  {
    MenuHost host;
    if (!host.init(width, height, kDefaultFont, log, renderer)) return run;
    const PauseMenu& menu = host.screen();
    run.width = host.width();
    run.resume = rectOf(menu, menu.resume);
    run.options = rectOf(menu, menu.options);
    run.quit = rectOf(menu, menu.quit);
    run.track = rectOf(menu, menu.track);
    run.saves = rectOf(menu, menu.saves);
    run.slots = menu.slots;
    ScriptedSession session;
    if (gamepad) {
      session.initGamepad();
    } else {
      session.init(menu);
    }
    session.drawOnlyKeyFrames(draw == Draw::key_frames);
    const char* key_frame = nullptr;
    while (session.step(host, &key_frame)) {
      if (key_frame == nullptr) continue;
      const ElementId focused = menu.screen.focusVisible() ? menu.screen.focusedElement() : 0;
      run.frames.push_back(KeyFrame{key_frame, host.target().pixels(), menu.screen.slider(menu.track)->value,
                                    *menu.screen.scrollBox(menu.saves), focused, rectOf(menu, focused)});
    }
    run.ok = host.frames().paintFailures() == 0;
  }
  std::rewind(log);
  for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) run.log.push_back(char(c));
  std::fclose(log);
  return run;
}

// Colours go through 8-bit channels; a step of rounding either way is allowed.
::testing::AssertionResult looksLike(Pixel p, Color c) {
  const auto near = [](std::uint8_t byte, float channel) {
    return std::abs(int(byte) - int(std::lround(channel * 255.0f))) <= 2;
  };
  if (near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ") is not ("
                                       << std::lround(c.r * 255.0f) << ", " << std::lround(c.g * 255.0f) << ", "
                                       << std::lround(c.b * 255.0f) << ")";
}

Color fillOf(StyleName style, LookState state) { return kStyles[style][state].fill; }

Pixel pixelOf(Color c) {
  const auto byte = [](float channel) { return std::uint8_t(std::lround(channel * 255.0f)); };
  return Pixel{byte(c.r), byte(c.g), byte(c.b), 255};
}

// Each session at the design size is played once per test process and probed by every case.
const SessionRun& recorded(bool gamepad) {
  static const SessionRun pointer_run = playSession(false);
  static const SessionRun gamepad_run = playSession(true);
  return gamepad ? gamepad_run : pointer_run;
}

template <bool kGamepad>
class RecordedSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = &recorded(kGamepad); }
  void SetUp() override {
    ASSERT_TRUE(run_->ok) << "the session could not be played";
    ASSERT_EQ(run_->frames.size(), kGamepad ? 11u : 10u);
  }
  static const KeyFrame& frame(const char* name) {
    const KeyFrame* f = run_->frame(name);
    EXPECT_NE(f, nullptr) << name;
    return f != nullptr ? *f : run_->frames.front();
  }
  // Whether the slider's fill ends at its value: fill before the handle, track after it.
  static void expectFillEndsAtValue(const KeyFrame& f, LookState track_state) {
    const Rect t = run_->track;
    const double y = (t.top + t.bottom) / 2;
    const double end = t.left + double(f.volume) * t.width();
    // The handle covers 12 pixels either side of the fill's end.
    EXPECT_TRUE(looksLike(run_->pixel(f, t.left + 6, y), fillOf(kFill, LookState::normal)));
    EXPECT_TRUE(looksLike(run_->pixel(f, end - 14, y), fillOf(kFill, LookState::normal)));
    EXPECT_TRUE(looksLike(run_->pixel(f, end + 14, y), fillOf(kTrack, track_state)));
  }

  static const SessionRun* run_;
};

template <bool kGamepad>
const SessionRun* RecordedSession<kGamepad>::run_ = nullptr;

using PauseMenuSession = RecordedSession<false>;
using GamepadSession = RecordedSession<true>;

TEST_F(PauseMenuSession, ButtonFillFollowsItsState) {
  struct Case {
    const char* name;
    const char* frame;
    Rect SessionRun::*button;
    LookState state;
  };
  const Case cases[] = {
      {"resume at rest", "01-idle", &SessionRun::resume, LookState::normal},
      {"resume hovered", "02-hover-resume", &SessionRun::resume, LookState::hover},
      {"options beside a hovered resume", "02-hover-resume", &SessionRun::options, LookState::normal},
      {"resume held", "03-press-resume", &SessionRun::resume, LookState::pressed},
      {"resume hovered again after its click", "04-resume-clicked", &SessionRun::resume, LookState::hover},
      {"resume left behind", "10-quit-clicked", &SessionRun::resume, LookState::normal},
      {"quit hovered after its click", "10-quit-clicked", &SessionRun::quit, LookState::hover},
  };
  // The probes can tell the three states apart.
  ASSERT_FALSE(looksLike(pixelOf(fillOf(kButton, LookState::normal)), fillOf(kButton, LookState::hover)));
  ASSERT_FALSE(looksLike(pixelOf(fillOf(kButton, LookState::normal)), fillOf(kButton, LookState::pressed)));
  ASSERT_FALSE(looksLike(pixelOf(fillOf(kButton, LookState::hover)), fillOf(kButton, LookState::pressed)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = (*run_).*c.button;
    // Near the left edge, clear of the centred label.
    EXPECT_TRUE(looksLike(run_->pixel(frame(c.frame), r.left + 6, (r.top + r.bottom) / 2), fillOf(kButton, c.state)));
  }
}

TEST_F(PauseMenuSession, SliderFillEndsAtTheValue) {
  struct Case {
    const char* name;
    const char* frame;
    float value;
    LookState track;  // the slider is hovered while the pointer rests on its handle
  };
  const Case cases[] = {{"the starting value", "01-idle", 0.6f, LookState::normal},
                        {"dragged to a quarter", "06-volume-set", 0.25f, LookState::hover}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyFrame& f = frame(c.frame);
    EXPECT_NEAR(f.volume, c.value, 0.005f);
    expectFillEndsAtValue(f, c.track);
  }
}

TEST_F(PauseMenuSession, RowsStayInsideTheList) {
  const Rect v = run_->saves;
  for (const char* name : {"01-idle", "07-saves-coasting", "08-saves-at-rest", "09-slot-clicked"}) {
    SCOPED_TRACE(name);
    const KeyFrame& f = frame(name);
    int leaks = 0;
    for (double x = v.left; x < v.right; x += 1.0) {
      // The panel shows in the rows of pixels just above and just below the list.
      leaks += !looksLike(run_->pixel(f, x, v.top - 1), fillOf(kPanel, LookState::normal));
      leaks += !looksLike(run_->pixel(f, x, v.bottom), fillOf(kPanel, LookState::normal));
    }
    EXPECT_EQ(leaks, 0);
  }
}

TEST_F(PauseMenuSession, FlickCoastsAndComesToRestOnARow) {
  const KeyFrame& coasting = frame("07-saves-coasting");
  const KeyFrame& rest = frame("08-saves-at-rest");
  EXPECT_TRUE(coasting.list.momentum_is_active);
  EXPECT_FALSE(rest.list.momentum_is_active);
  EXPECT_LT(rest.list.scroll_offset.y, coasting.list.scroll_offset.y) << "the list coasted on";
  EXPECT_LT(rest.list.scroll_offset.y, -2 * kRowPitch);
  EXPECT_EQ(std::fmod(rest.list.scroll_offset.y, kRowPitch), 0.0) << rest.list.scroll_offset.y;

  // With a row at the top, every row's edges fall on the same pixels as before the flick.
  const Rect v = run_->saves;
  const double x = v.left + 4;
  for (const char* name : {"01-idle", "08-saves-at-rest"}) {
    SCOPED_TRACE(name);
    const KeyFrame& f = frame(name);
    EXPECT_TRUE(looksLike(run_->pixel(f, x, v.top + kRowPitch - 1), fillOf(kList, LookState::normal)));
    EXPECT_TRUE(looksLike(run_->pixel(f, x, v.top + kRowPitch), fillOf(kRow, LookState::normal)));
    EXPECT_TRUE(looksLike(run_->pixel(f, x, v.top + 2 * kRowPitch - 5), fillOf(kRow, LookState::normal)));
    EXPECT_TRUE(looksLike(run_->pixel(f, x, v.top + 2 * kRowPitch - 4), fillOf(kList, LookState::normal)));
  }
}

TEST_F(PauseMenuSession, HooksPrintOneLinePerCall) {
  const double top_slot = 1.0 - frame("08-saves-at-rest").list.scroll_offset.y / kRowPitch;
  char expected[256];
  // The slot clicked is the third the list shows at rest.
  std::snprintf(expected, sizeof expected,
                "click  Resume\nvolume %.2f\nsaves  slot %.0f on top\nclick  Slot %02.0f   Chapter %.0f\nclick  Quit\n",
                double(frame("06-volume-set").volume), top_slot, top_slot + 2, std::floor((top_slot + 1) / 3) + 1);
  EXPECT_EQ(run_->log, expected);
}

// The replays draw their key frames alone: each is the same whether the frames before it were
// drawn or not.
TEST_F(PauseMenuSession, SameRunGivesTheSamePixels) {
  const SessionRun again = playSession(false, int(kDesign.width()), int(kDesign.height()), Draw::key_frames);
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.frames.size(), run_->frames.size());
  for (std::size_t i = 0; i < again.frames.size(); ++i) {
    SCOPED_TRACE(again.frames[i].name);
    EXPECT_EQ(again.frames[i].name, run_->frames[i].name);
    EXPECT_TRUE(again.frames[i].pixels == run_->frames[i].pixels);
  }
  EXPECT_EQ(again.log, run_->log);
}

// The focus ring lies inside the element's edges; the fill shows further in.
::testing::AssertionResult focusShown(const SessionRun& run, const KeyFrame& f, Rect r, bool shown, Color fill) {
  const double y = (r.top + r.bottom) / 2;
  const Color ring = kStyles[kButton][LookState::focused].outline.color;
  ::testing::AssertionResult edge = looksLike(run.pixel(f, r.left + 1, y), shown ? ring : fill);
  if (!edge) return edge << " at the left edge";
  ::testing::AssertionResult inside = looksLike(run.pixel(f, r.left + 8, y), fill);
  if (!inside) return inside << " inside";
  return ::testing::AssertionSuccess();
}

TEST_F(GamepadSession, FocusedLookFollowsTheDpad) {
  struct Case {
    const char* name;
    const char* frame;
    Rect SessionRun::*button;
    bool ring;
    LookState fill;
  };
  const Case cases[] = {
      {"nothing focused before the first move", "g01-no-focus", &SessionRun::resume, false, LookState::normal},
      {"the first move focuses resume", "g02-focus-resume", &SessionRun::resume, true, LookState::focused},
      {"options below it is not focused", "g02-focus-resume", &SessionRun::options, false, LookState::normal},
      {"down moves focus to options", "g03-focus-options", &SessionRun::options, true, LookState::focused},
      {"and away from resume", "g03-focus-options", &SessionRun::resume, false, LookState::normal},
      {"confirm held shows pressed, not focused", "g04-press-options", &SessionRun::options, false, LookState::pressed},
      {"focused again after the click", "g05-options-clicked", &SessionRun::options, true, LookState::focused},
      {"left behind on the way to the volume", "g06-focus-volume", &SessionRun::options, false, LookState::normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(focusShown(*run_, frame(c.frame), (*run_).*c.button, c.ring, fillOf(kButton, c.fill)));
  }
  // The focused track wears the ring too, at its end beyond the fill.
  const KeyFrame& volume = frame("g06-focus-volume");
  const Rect t = run_->track;
  EXPECT_TRUE(looksLike(run_->pixel(volume, t.right - 2, (t.top + t.bottom) / 2),
                        kStyles[kTrack][LookState::focused].outline.color));
}

TEST_F(GamepadSession, StickHeldRightTurnsTheFocusedSliderUp) {
  const KeyFrame& before = frame("g06-focus-volume");
  const KeyFrame& after = frame("g07-volume-up");
  EXPECT_FLOAT_EQ(before.volume, 0.6f);
  // A step at once and repeats after the delay: more than one step, fewer than a second's worth.
  EXPECT_GT(after.volume, 0.62f);
  EXPECT_LT(after.volume, 0.6f + 0.2f);
  expectFillEndsAtValue(after, LookState::focused);
}

TEST_F(GamepadSession, ListFollowsTheFocusAndRestsOnARow) {
  const KeyFrame& first = frame("g08-focus-first-slot");
  EXPECT_EQ(first.focused, run_->slots[0]);
  const KeyFrame& rest = frame("g10-saves-at-rest");
  const Rect v = run_->saves;
  const Rect row = rest.focused_rect;
  ASSERT_NE(rest.focused, 0u);
  EXPECT_NE(rest.focused, run_->slots[0]);
  EXPECT_FALSE(rest.list.momentum_is_active);
  EXPECT_LT(rest.list.scroll_offset.y, 0.0) << "the list followed the focus";
  EXPECT_EQ(std::fmod(rest.list.scroll_offset.y, kRowPitch), 0.0) << rest.list.scroll_offset.y;
  EXPECT_GE(row.top, v.top);
  EXPECT_LE(row.bottom, v.bottom);
  EXPECT_TRUE(focusShown(*run_, rest, row, true, fillOf(kRow, LookState::focused)));
}

TEST_F(GamepadSession, ConfirmClicksTheFocusedButtons) {
  const KeyFrame& rest = frame("g10-saves-at-rest");
  std::size_t slot = 0;
  while (slot < kSlots && run_->slots[slot] != rest.focused) ++slot;
  const double top_slot = 1.0 - rest.list.scroll_offset.y / kRowPitch;
  std::string expected = "click  Options\n";
  char line[64];
  for (int step = 61; step <= int(std::lround(frame("g07-volume-up").volume * 100.0f)); ++step) {
    std::snprintf(line, sizeof line, "volume %.2f\n", step / 100.0);
    expected += line;
  }
  std::snprintf(line, sizeof line, "saves  slot %.0f on top\n", top_slot);
  expected += line;
  std::snprintf(line, sizeof line, "click  Slot %02zu   Chapter %zu\n", slot + 1, slot / 3 + 1);
  expected += line;
  EXPECT_EQ(run_->log, expected);
}

TEST_F(GamepadSession, SameRunGivesTheSamePixels) {
  const SessionRun again = playSession(true, int(kDesign.width()), int(kDesign.height()), Draw::key_frames);
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.frames.size(), run_->frames.size());
  for (std::size_t i = 0; i < again.frames.size(); ++i) {
    SCOPED_TRACE(again.frames[i].name);
    EXPECT_TRUE(again.frames[i].pixels == run_->frames[i].pixels);
  }
  EXPECT_EQ(again.log, run_->log);
}

// Equal commands, their texts compared by the bytes: each menu keeps its own slot names.
bool sameCommand(DrawCommand a, DrawCommand b) {
  const std::string_view a_text{a.text_ptr, a.text_len};
  const std::string_view b_text{b.text_ptr, b.text_len};
  a.text_ptr = b.text_ptr = nullptr;
  return a == b && a_text == b_text;
}

// Change tracking (incremental layout and paintFrame, which the menu turns on) shows what full
// passes show: each session played beside a menu that lays out and paints everything each frame
// gives the same rectangles, states and sorted commands in every frame, the same pixels in its key
// frames and the same log, and after every frame a full layout would move no rectangle.
TEST(PauseMenuChangeTracking, SessionsMatchFullPassesFrameByFrame) {
  for (const bool gamepad : {false, true}) {
    SCOPED_TRACE(gamepad ? "gamepad session" : "pointer session");
    std::FILE* logs[2] = {std::tmpfile(), std::tmpfile()};
    ASSERT_TRUE(logs[0] != nullptr && logs[1] != nullptr);
    {
      MenuHost hosts[2];  // [0] as the menu runs, [1] with change tracking off
      ScriptedSession sessions[2];
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(hosts[i].init(960, 540, kDefaultFont, logs[i]));
      ASSERT_TRUE(hosts[0].screen().screen.settings.incremental_layout);
      hosts[1].screen().screen.settings.incremental_layout = false;
      for (int i = 0; i < 2; ++i) gamepad ? sessions[i].initGamepad() : sessions[i].init(hosts[i].screen());
      sessions[1].drawOnlyKeyFrames(true);  // its pixels are compared in key frames only
      const LayoutTracker check = LayoutTracker::init(Allocator{std::pmr::new_delete_resource()});
      const UiScreen& tracked = hosts[0].screen().screen;
      const UiScreen& full = hosts[1].screen().screen;
      int frames = 0;
      int kept = 0;
      int partial_layouts = 0;
      const char* key_frame = nullptr;
      while (sessions[0].step(hosts[0], &key_frame)) {
        ASSERT_TRUE(sessions[1].step(hosts[1], nullptr));
        ++frames;
        SCOPED_TRACE(::testing::Message() << "frame " << hosts[0].frames().frameCount());
        const Result<ElementId> unmarked = check.findUnmarkedChange(tracked.canvas());
        ASSERT_TRUE(unmarked.has_value());
        ASSERT_EQ(*unmarked, 0u) << "a write went unmarked: " << tracked.canvas().findElement(*unmarked)->name;
        const std::span<const UiElement> a = tracked.canvas().elements();
        const std::span<const UiElement> b = full.canvas().elements();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
          ASSERT_TRUE(a[i].computed_rect == b[i].computed_rect && a[i].state == b[i].state) << a[i].name;
        }
        const std::span<const DrawCommand> painted = hosts[0].frames().queue().commands();
        const std::span<const DrawCommand> expected = hosts[1].frames().queue().commands();
        ASSERT_EQ(painted.size(), expected.size());
        for (std::size_t k = 0; k < painted.size(); ++k) {
          ASSERT_TRUE(sameCommand(painted[k], expected[k])) << "command " << k;
        }
        if (key_frame != nullptr) {
          EXPECT_TRUE(hosts[0].target().pixels() == hosts[1].target().pixels()) << key_frame;
        }
        kept += hosts[0].screen().painter.lastFramePainted() == 0;
        partial_layouts += tracked.lastLayoutCount() < tracked.canvas().size();
      }
      // The tracked menu kept some frames whole and laid out only what moved in most.
      EXPECT_GT(kept, 0);
      EXPECT_GT(partial_layouts, frames / 2) << partial_layouts << " of " << frames;
      EXPECT_EQ(hosts[0].frames().paintFailures(), 0u);
    }
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
      std::rewind(logs[i]);
      for (int c = std::fgetc(logs[i]); c != EOF; c = std::fgetc(logs[i])) texts[i].push_back(char(c));
      std::fclose(logs[i]);
    }
    EXPECT_FALSE(texts[0].empty());
    EXPECT_EQ(texts[0], texts[1]);
  }
}

// The pointer session drawn into targets smaller and larger than the design size: the menu is laid
// out at 1920 x 1080 as before and scaled to fit.
class ScaledSession : public ::testing::TestWithParam<std::array<int, 2>> {};

TEST_P(ScaledSession, ShowsTheSameMenuAndThePointerLandsOnTheSameButtons) {
  const SessionRun& design = recorded(false);
  ASSERT_TRUE(design.ok);
  const auto [width, height] = GetParam();
  const SessionRun scaled = playSession(false, width, height, Draw::key_frames);
  ASSERT_TRUE(scaled.ok);
  ASSERT_EQ(scaled.frames.size(), design.frames.size());
  // The same clicks, the same volume, the same row at rest.
  EXPECT_EQ(scaled.log, design.log);

  // Points inside the elements (clear of labels and edges), in design units, each compared with
  // the pixel the design-size run drew there.
  const double scale = double(width) / kDesign.width();
  std::vector<Vec2> points{{20, 20}, {design.resume.left - 60, design.resume.top}};
  for (const Rect r : {design.resume, design.options, design.quit})
    points.push_back({r.left + 8, (r.top + r.bottom) / 2});
  const Rect t = design.track;
  points.push_back({t.left + 6, (t.top + t.bottom) / 2});
  points.push_back({t.right - 6, (t.top + t.bottom) / 2});
  for (int row = 0; row < 6; ++row) points.push_back({design.saves.left + 8, design.saves.top + row * kRowPitch + 24});
  for (std::size_t i = 0; i < design.frames.size(); ++i) {
    SCOPED_TRACE(design.frames[i].name);
    for (const Vec2 p : points) {
      SCOPED_TRACE(::testing::Message() << "at (" << p.x << ", " << p.y << ")");
      const Pixel want = design.pixel(design.frames[i], p.x, p.y);
      const Pixel got =
          scaled.pixel(scaled.frames[i], std::floor((p.x + 0.5) * scale), std::floor((p.y + 0.5) * scale));
      EXPECT_TRUE(looksLike(got, Color{want.r / 255.0f, want.g / 255.0f, want.b / 255.0f, 1.0f}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PauseMenu, ScaledSession,
                         ::testing::Values(std::array<int, 2>{1280, 720}, std::array<int, 2>{2560, 1440}),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param[0]) + "x" + std::to_string(param_info.param[1]);
                         });

// Why no OpenGL target can be made here, or empty when one can.
std::string glUnavailable() {
  std::FILE* log = std::tmpfile();
  if (log == nullptr) return "no temporary file";
  std::string reason;
  {
    tarn_examples::GlTarget probe;
    if (!probe.init(8, 8, kDefaultFont, log)) {
      std::rewind(log);
      for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) reason.push_back(char(c));
      if (reason.empty()) reason = "unknown";
    }
  }
  std::fclose(log);
  return reason;
}

// The pointer session drawn by OpenGL (tessellated, FreeType text) and by SDL's software renderer
// (SdlRenderer, SDL_ttf text). Geometry is rasterised alike: every pixel of the ring around each
// button and the slider (their edges, and the fill clear of the label) is the same. Text differs by
// its rasteriser (FreeType's hinting and coverage against SDL_ttf's), so whole frames are held to
// a tolerance: at least 99.7% of the pixels of every key frame within 8 levels per channel (with
// DejaVu Sans on llvmpipe 99.77% are, and 99.46% are equal; the rest are glyph edges).
TEST(PauseMenuRenderers, OpenGlDrawsTheKeyFramesTheSoftwareRendererDraws) {
  const std::string unavailable = glUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << "no OpenGL target: " << unavailable;
  const SessionRun& sdl = recorded(false);
  ASSERT_TRUE(sdl.ok);
  const SessionRun gl =
      playSession(false, int(kDesign.width()), int(kDesign.height()), Draw::key_frames, RendererKind::gl);
  ASSERT_TRUE(gl.ok);
  ASSERT_EQ(gl.frames.size(), sdl.frames.size());
  // The layout does not depend on the text metrics: the same rectangles, clicks and values.
  for (const auto& [a, b] :
       {std::pair{gl.resume, sdl.resume}, std::pair{gl.options, sdl.options}, std::pair{gl.quit, sdl.quit},
        std::pair{gl.track, sdl.track}, std::pair{gl.saves, sdl.saves}}) {
    EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom);
  }
  EXPECT_EQ(gl.log, sdl.log);

  const int height = int(kDesign.height());
  const auto worst = [](Pixel a, Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  };
  double least_close = 1.0;
  for (std::size_t i = 0; i < gl.frames.size(); ++i) {
    const KeyFrame& g = gl.frames[i];
    const KeyFrame& s = sdl.frames[i];
    SCOPED_TRACE(g.name);
    ASSERT_EQ(g.name, s.name);
    ASSERT_EQ(g.pixels.size(), s.pixels.size());
    EXPECT_EQ(g.volume, s.volume);
    std::size_t close = 0;
    std::size_t equal = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < gl.width; ++x) {
        const int d = worst(gl.pixel(g, x, y), sdl.pixel(s, x, y));
        close += d <= 8;
        equal += d == 0;
      }
    }
    const double pixels = double(gl.width * height);
    const double fraction = double(close) / pixels;
    least_close = std::min(least_close, fraction);
    std::printf("%-20s %.3f%% of the pixels within 8 levels, %.3f%% equal\n", g.name.c_str(), 100 * fraction,
                100 * double(equal) / pixels);
    EXPECT_GE(fraction, 0.997);
    // The ring 2 pixels outside to 8 inside each edge: the buttons' labels and the slider's handle
    // stay clear of it (the handle only crosses the track's top and bottom, drawn alike).
    int differing = 0;
    for (const Rect r : {gl.resume, gl.options, gl.quit, gl.track}) {
      for (int y = int(r.top) - 2; y < int(r.bottom) + 2; ++y) {
        for (int x = int(r.left) - 2; x < int(r.right) + 2; ++x) {
          const bool ring =
              y < int(r.top) + 8 || y >= int(r.bottom) - 8 || x < int(r.left) + 8 || x >= int(r.right) - 8;
          if (ring && !(gl.pixel(g, x, y) == sdl.pixel(s, x, y))) ++differing;
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
  std::printf("least share within 8 levels in a key frame: %.3f%%\n", 100 * least_close);
}

}  // namespace
}  // namespace pause_menu
