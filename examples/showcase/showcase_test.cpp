// Plays the showcase's scripted session headless and probes the rendered pixels where they prove
// behaviour: state-action colours, the slider's fill, clipping of the list, the toast's fade.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "global_new_counter.hpp"
#include "host.hpp"
#include "script.hpp"

namespace showcase {
namespace {

Pixel toPixel(Color c) {
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::fmax(std::fmin(v, 1.0f), 0.0f) * 255.0f));
  };
  return Pixel{byte(c.r), byte(c.g), byte(c.b), 255};
}

Color lerpColor(Color a, Color b, float t) { return Color::lerp(a, b, t); }

bool near(Pixel a, Pixel b, int tolerance) {
  return std::abs(int(a.r) - int(b.r)) <= tolerance && std::abs(int(a.g) - int(b.g)) <= tolerance &&
         std::abs(int(a.b) - int(b.b)) <= tolerance;
}

std::string str(Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// One key frame: its pixels and the widget state it was drawn from.
struct Shot {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int pitch = 0;
  float volume = 0.0f;
  float toast_fade = 0.0f;
  InteractableState apply_state = InteractableState::normal;
  Color apply_action_color{};  // the colour the apply button's current state actions give

  [[nodiscard]] Pixel at(double x, double y) const {
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= width || iy >= height) return {};
    const std::uint8_t* p = pixels.data() + iy * pitch + ix * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
  }
};

struct Layout {
  Rect apply{}, locked{}, track{}, list{}, toast{};
};

struct Recording {
  std::map<std::string, Shot> shots;
  Layout layout;
  bool ok = false;
};

Recording record() {
  Recording rec;
  HeadlessTarget target;
  ShowcaseHost host;
  if (!target.init(int(kCanvasWidth), int(kCanvasHeight))) return rec;
  if (!host.init(target.renderer(), sdl2::SdlInput::initWithDensity(1, 1, kCanvasWidth, kCanvasHeight),
                 kDefaultFont, nullptr)) {
    return rec;
  }
  ScriptedSession session;
  session.init(host.screen());
  const SettingsScreen& screen = host.screen();
  rec.layout = Layout{screen.rectOf(screen.button(ButtonId::apply).element),
                      screen.rectOf(screen.button(ButtonId::locked).element), screen.rectOf(screen.trackElement()),
                      screen.rectOf(screen.listElement()), screen.rectOf(screen.toastElement())};
  const char* name = nullptr;
  while (session.step(host, &name)) {
    if (name == nullptr) continue;
    const SDL_Surface* s = target.surface();
    Shot shot;
    const auto* bytes = static_cast<const std::uint8_t*>(s->pixels);
    shot.pixels.assign(bytes, bytes + s->pitch * s->h);
    shot.width = s->w;
    shot.height = s->h;
    shot.pitch = s->pitch;
    shot.volume = screen.volume().value;
    shot.toast_fade = screen.toastFader().fade_value;
    const Interactable& apply = screen.button(ButtonId::apply).interactable;
    shot.apply_state = apply.state;
    shot.apply_action_color = palette::button;
    for (const StateAction& a : apply.actionsFor(apply.state)) {
      if (const auto* c = std::get_if<ColorAction>(&a); c != nullptr && c->target_id == apply.element_id) {
        shot.apply_action_color = c->color;
      }
    }
    rec.shots[name] = std::move(shot);
  }
  rec.ok = true;
  return rec;
}

class ShowcaseSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { recording_ = new Recording(record()); }
  static void TearDownTestSuite() {
    delete recording_;
    recording_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(recording_->ok) << "the headless session did not start"; }

  static const Shot& shot(const char* name) {
    const auto it = recording_->shots.find(name);
    if (it == recording_->shots.end()) {
      ADD_FAILURE() << "no key frame " << name;
      static const Shot empty{};
      return empty;
    }
    return it->second;
  }
  static const Layout& layout() { return recording_->layout; }

  static Recording* recording_;
};

Recording* ShowcaseSession::recording_ = nullptr;

TEST_F(ShowcaseSession, ButtonColourFollowsItsStateActions) {
  struct Case {
    const char* name;
    const char* frame;
    InteractableState apply_state;
    Color apply_color;
  };
  const Case cases[] = {
      {"normal before the pointer arrives", "01-idle", InteractableState::normal, palette::button},
      {"hover while the pointer rests on it", "02-hover-apply", InteractableState::hover, palette::button_hover},
      {"pressed while the button is held", "03-press-apply", InteractableState::pressed, palette::button_pressed},
      {"back to normal once the pointer left", "07-hover-locked", InteractableState::normal, palette::button},
  };
  const Rect apply = layout().apply;
  const Rect locked = layout().locked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shot& s = shot(c.frame);
    EXPECT_EQ(s.apply_state, c.apply_state);
    // The pixel shows what the state's actions say, and that is the colour expected of the state.
    EXPECT_TRUE(s.apply_action_color == c.apply_color);
    const Pixel probe = s.at(apply.left + 4, apply.top + 4);
    EXPECT_TRUE(near(probe, toPixel(s.apply_action_color), 1)) << str(probe);
    // The locked button shows its disabled actions in every frame, hovered or not.
    const Pixel locked_probe = s.at(locked.left + 4, locked.top + 4);
    EXPECT_TRUE(near(locked_probe, toPixel(palette::button_disabled), 1)) << str(locked_probe);
  }
  const Pixel normal = shot("01-idle").at(apply.left + 4, apply.top + 4);
  const Pixel hover = shot("02-hover-apply").at(apply.left + 4, apply.top + 4);
  EXPECT_FALSE(near(normal, hover, 8)) << "hover must be visibly different";
}

TEST_F(ShowcaseSession, SliderFillWidthFollowsValue) {
  const Rect track = layout().track;
  const double y = (track.top + track.bottom) / 2.0;
  const Pixel fill = toPixel(palette::fill);
  const char* frames[] = {"01-idle", "06-slider-drag", "11-after-reset"};
  for (const char* frame : frames) {
    SCOPED_TRACE(frame);
    const Shot& s = shot(frame);
    int filled = 0;
    for (double x = track.left; x < track.right; x += 1.0) {
      if (near(s.at(x, y), fill, 2)) ++filled;
    }
    const double expected = double(s.volume) * track.width();
    EXPECT_NEAR(filled, expected, 1.0) << "value " << s.volume;
  }
  EXPECT_GT(shot("06-slider-drag").volume, shot("01-idle").volume + 0.3f);
}

TEST_F(ShowcaseSession, ListRowsStayInsideTheirBox) {
  const Rect list = layout().list;
  const Pixel panel = toPixel(palette::panel);
  // Rows cross the box's bottom edge at rest and its top edge once dragged up: just inside the edge
  // a row shows, just outside only the panel does.
  struct Case {
    const char* name;
    const char* frame;
    double inside_y;
    double outside_y;
  };
  const Case cases[] = {
      {"bottom edge at rest", "01-idle", list.bottom - 1, list.bottom},
      {"top edge while dragged", "08-list-drag", list.top, list.top - 1},
      {"top edge once settled", "09-list-settled", list.top, list.top - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shot& s = shot(c.frame);
    const Pixel inside = s.at(list.left + 8, c.inside_y);
    EXPECT_TRUE(near(inside, toPixel(palette::row_even), 1) || near(inside, toPixel(palette::row_odd), 1))
        << str(inside);
    for (double x = list.left; x < list.right; x += 1.0) {
      const Pixel outside = s.at(x, c.outside_y);
      if (!near(outside, panel, 1)) {
        ADD_FAILURE() << "pixel " << x << ", " << c.outside_y << " outside the list is " << str(outside);
        break;
      }
    }
  }
}

TEST_F(ShowcaseSession, ToastAlphaFollowsFader) {
  const Rect toast = layout().toast;
  const char* frames[] = {"01-idle", "04-toast-fading-in", "05-toast-shown", "10-toast-fading-out",
                          "11-after-reset"};
  for (const char* frame : frames) {
    SCOPED_TRACE(frame);
    const Shot& s = shot(frame);
    const Pixel expected = toPixel(lerpColor(palette::panel, palette::toast, s.toast_fade));
    const Pixel probe = s.at(toast.left + 3, toast.top + 3);
    EXPECT_TRUE(near(probe, expected, 2)) << str(probe) << " expected " << str(expected) << " at fade "
                                          << s.toast_fade;
  }
  // The script catches the fade part-way both ways, so the probes above cover blended levels.
  EXPECT_GT(shot("04-toast-fading-in").toast_fade, 0.2f);
  EXPECT_LT(shot("04-toast-fading-in").toast_fade, 0.8f);
  EXPECT_GT(shot("10-toast-fading-out").toast_fade, 0.2f);
  EXPECT_LT(shot("10-toast-fading-out").toast_fade, 0.8f);
}

TEST_F(ShowcaseSession, SameScriptGivesSamePixels) {
  const Recording again = record();
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.shots.size(), recording_->shots.size());
  for (const auto& [name, s] : recording_->shots) {
    SCOPED_TRACE(name);
    const auto it = again.shots.find(name);
    ASSERT_NE(it, again.shots.end());
    EXPECT_TRUE(it->second.pixels == s.pixels);
  }
}

std::size_t g_sdl_allocations = 0;
SDL_malloc_func g_malloc = nullptr;
SDL_calloc_func g_calloc = nullptr;
SDL_realloc_func g_realloc = nullptr;
SDL_free_func g_free = nullptr;

void* SDLCALL countingMalloc(size_t size) {
  ++g_sdl_allocations;
  return g_malloc(size);
}
void* SDLCALL countingCalloc(size_t n, size_t size) {
  ++g_sdl_allocations;
  return g_calloc(n, size);
}
void* SDLCALL countingRealloc(void* p, size_t size) {
  ++g_sdl_allocations;
  return g_realloc(p, size);
}
void SDLCALL forwardFree(void* p) { g_free(p); }

// A frame with nothing new to show takes nothing from the heap: not in the screen, the queue, the
// renderer's text cache, nor SDL's render queue. The wrappers forward to SDL's own functions, so
// memory allocated before they were installed is freed correctly.
TEST(ShowcaseFrame, SteadyFrameAllocatesNothing) {
  SDL_GetOriginalMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
  ASSERT_EQ(SDL_SetMemoryFunctions(countingMalloc, countingCalloc, countingRealloc, forwardFree), 0);
  {
    HeadlessTarget target;
    ShowcaseHost host;
    ASSERT_TRUE(target.init(int(kCanvasWidth), int(kCanvasHeight)));
    ASSERT_TRUE(host.init(target.renderer(), sdl2::SdlInput::initWithDensity(1, 1, kCanvasWidth, kCanvasHeight),
                          kDefaultFont, nullptr));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 30;
    move.motion.y = 30;
    for (int i = 0; i < 3; ++i) host.frame(std::span<const SDL_Event>{&move, 1}, kFrameSeconds);
    const std::size_t new_before = tarn_ui_test::global_new_calls;
    const std::size_t sdl_before = g_sdl_allocations;
    for (int i = 0; i < 5; ++i) host.frame(std::span<const SDL_Event>{&move, 1}, kFrameSeconds);
    EXPECT_EQ(tarn_ui_test::global_new_calls - new_before, 0u);
    EXPECT_EQ(g_sdl_allocations - sdl_before, 0u);
  }
  SDL_SetMemoryFunctions(g_malloc, g_calloc, g_realloc, g_free);
}

}  // namespace
}  // namespace showcase
