// Plays the showcase's scripted session headless and probes the rendered pixels where they prove
// behaviour: state-action colours, the slider's fill and handle, clipping of the list, the toast's
// fade, the scroll bar's thumb following the list and the bar's fade, the list's coasting, and the
// name field's caret, selection and composition.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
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

// The colour the interactable's current state actions give `target`, or `normal` when none does.
Color actionColor(const Interactable& it, ElementId target, Color normal) {
  Color result = normal;
  for (const StateAction& a : it.actionsFor(it.state)) {
    if (const auto* c = std::get_if<ColorAction>(&a); c != nullptr && c->target_id == target) result = c->color;
  }
  return result;
}

// The fill of the look `element` wears in its current state (focused in place of normal and
// hover while the screen shows its focus there).
Color lookFill(const SettingsScreen& screen, ElementId element) {
  StyleId id = 0;
  const UiElement* e = screen.ui().canvas().findElement(element);
  if (e == nullptr || !screen.painter().styleOf(element, &id)) return {};
  LookState state = static_cast<LookState>(e->state);
  const bool shown = screen.ui().focusVisible() && screen.ui().focusedElement() == element;
  if (shown && (state == LookState::normal || state == LookState::hover)) state = LookState::focused;
  return (*screen.painter().style(id))[state].fill;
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
  Color apply_look_color{};  // the fill of the apply button's look in its current state
  Color handle_color{};      // the slider handle's, likewise
  Color thumb_color{};       // the scroll bar's thumb, likewise
  Vec2 list_offset{};
  Vec2 list_view_size{};
  Vec2 list_content_size{};
  bool list_coasting = false;
  float bar_fade = 0.0f;
  float bar_alpha = 0.0f;
  float thumb_alpha = 0.0f;
  ElementId focused = 0;
  bool focus_visible = false;
  bool subtitles_checked = false;
  bool quality_open = false;
  std::string quality_label;
  bool tip_shown = false;
  Rect tip{};
  // The name field: its value, what it shows, its box and where its parts lie (empty when hidden).
  std::string name_value;
  std::string name_shown;
  std::string name_selected;
  Rect name_box{}, name_caret{}, name_selection{}, name_underline{};
  std::size_t draw_calls = 0;  // under OpenGL: the batches drawn

  [[nodiscard]] Pixel at(double x, double y) const {
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= width || iy >= height) return {};
    const std::uint8_t* p = pixels.data() + iy * pitch + ix * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
  }
};

struct Layout {
  Rect apply{}, locked{}, track{}, list{}, bar{}, toast{}, reset{}, confirm_no{};
  double content_height = 0.0;  // the list content element's height
};

struct Recording {
  std::map<std::string, Shot> shots;
  Layout layout;
  SettingsElements elements;
  bool ok = false;
};

// Which renderer draws: SDL's software renderer, or OpenGL (GlTarget).
enum class Renderer : bool { sdl, gl };

// The scripted session's key frames; at `scale` output pixels per canvas pixel when not 1, drawn
// by `renderer`. Every frame is drawn, as in the showcase, unless `key_frames_only`.
Recording record(double scale = 1.0, bool key_frames_only = false, Renderer renderer = Renderer::sdl) {
  Recording rec;
  HeadlessTarget software;
  GlTarget gl;
  const bool use_gl = renderer == Renderer::gl;
  const tarn_examples::PixelTarget& target = use_gl ? static_cast<const tarn_examples::PixelTarget&>(gl) : software;
  ShowcaseHost host;
  const double width = kCanvasWidth * scale;
  const double height = kCanvasHeight * scale;
  if (use_gl ? !gl.init(int(width), int(height), kDefaultFont, nullptr) : !software.init(int(width), int(height))) {
    return rec;
  }
  const sdl2::SdlInput input = sdl2::SdlInput::initWithDensity(1, 1, width, height);
  if (use_gl ? !host.initGl(&gl, input, nullptr) : !host.init(software.renderer(), input, kDefaultFont, nullptr)) {
    return rec;
  }
  if (scale != 1.0) host.scaleTo(Vec2{width, height}, scale);
  ScriptedSession session;
  session.init(host.screen());
  session.drawOnlyKeyFrames(key_frames_only);
  const SettingsScreen& screen = host.screen();
  const SettingsElements& el = screen.elements();
  rec.layout = Layout{screen.rectOf(el.apply), screen.rectOf(el.locked), screen.rectOf(el.track),
                      screen.rectOf(el.list),  screen.rectOf(el.bar),    screen.rectOf(el.toast)};
  rec.layout.content_height = screen.rectOf(el.content).height();
  rec.layout.reset = screen.rectOf(el.reset);
  rec.layout.confirm_no = screen.rectOf(el.confirm_no);
  rec.elements = el;
  const char* name = nullptr;
  while (session.step(host, &name)) {
    if (name == nullptr) continue;
    Shot shot;
    shot.pixels = target.pixels();
    shot.width = target.width();
    shot.height = target.height();
    shot.pitch = target.width() * 4;
    shot.draw_calls = use_gl ? gl.batchCount() : 0;
    const UiScreen& ui = screen.ui();
    shot.volume = ui.slider(el.track)->value;
    shot.toast_fade = ui.fader(el.toast)->fade_value;
    shot.apply_state = ui.interactable(el.apply)->state;
    shot.apply_look_color = lookFill(screen, el.apply);
    shot.handle_color = actionColor(ui.slider(el.track)->interactable, el.handle, palette::handle);
    const ScrollBar& bar = *ui.scrollBar(el.bar);
    shot.thumb_color = actionColor(bar.interactable, el.thumb, palette::thumb);
    const ScrollBox& list = *ui.scrollBox(el.list);
    shot.list_offset = list.scroll_offset;
    shot.list_view_size = list.view_size;
    shot.list_content_size = list.content_size;
    shot.list_coasting = list.momentum_is_active;
    shot.bar_fade = bar.current_fade;
    shot.bar_alpha = bar.scrollBarAlpha();
    shot.thumb_alpha = bar.handleAlpha();
    shot.focused = ui.focusedElement();
    shot.focus_visible = ui.focusVisible();
    shot.subtitles_checked = ui.isSelected(el.subtitles);
    shot.quality_open = ui.isOverlayOpen(el.quality_list);
    shot.quality_label = std::string(screen.painter().textOf(el.quality));
    shot.tip_shown = ui.canvas().findElement(el.tip)->visible;
    shot.tip = screen.rectOf(el.tip);
    const TextField& name_field = screen.name();
    shot.name_value = std::string(name_field.value());
    shot.name_shown = std::string(name_field.displayText());
    shot.name_selected = std::string(name_field.selectedText());
    shot.name_box = screen.rectOf(el.name);
    const auto shown = [&](ElementId part) {
      return ui.canvas().findElement(part)->visible ? screen.rectOf(part) : Rect{};
    };
    shot.name_caret = shown(name_field.parts().caret);
    shot.name_selection = shown(name_field.parts().selection);
    shot.name_underline = shown(name_field.parts().composition);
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
  static const SettingsElements& elements() { return recording_->elements; }

  static Recording* recording_;
};

Recording* ShowcaseSession::recording_ = nullptr;

TEST_F(ShowcaseSession, ButtonColourFollowsItsState) {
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
    // The pixel shows what the state's look says, and that is the colour expected of the state.
    EXPECT_TRUE(s.apply_look_color == c.apply_color);
    const Pixel probe = s.at(apply.left + 4, apply.top + 4);
    EXPECT_TRUE(near(probe, toPixel(s.apply_look_color), 1)) << str(probe);
    // The locked button shows its disabled look in every frame, hovered or not.
    const Pixel locked_probe = s.at(locked.left + 4, locked.top + 4);
    EXPECT_TRUE(near(locked_probe, toPixel(palette::button_disabled), 1)) << str(locked_probe);
  }
  const Pixel normal = shot("01-idle").at(apply.left + 4, apply.top + 4);
  const Pixel hover = shot("02-hover-apply").at(apply.left + 4, apply.top + 4);
  EXPECT_FALSE(near(normal, hover, 8)) << "hover must be visibly different";
}

// The handle (14 x 26, with a 1-pixel dark edge) covers the fill's end: along the track's middle row
// the fill runs from the left edge up to the handle's edge, the handle is centred on the value, and
// no fill shows beyond it; down the handle's middle column it is centred on the track.
TEST_F(ShowcaseSession, SliderFillAndHandleFollowValue) {
  const Rect track = layout().track;
  const double mid_y = (track.top + track.bottom) / 2.0;
  const Pixel fill = toPixel(palette::fill);
  const char* frames[] = {"01-idle", "06-slider-drag", "16-after-reset", "18-slider-keys"};
  for (const char* frame : frames) {
    SCOPED_TRACE(frame);
    const Shot& s = shot(frame);
    const Pixel handle = toPixel(s.handle_color);
    const double value_x = track.left + double(s.volume) * track.width();
    int fill_run = 0;
    while (near(s.at(track.left + fill_run, mid_y), fill, 2)) ++fill_run;
    EXPECT_NEAR(track.left + fill_run, value_x - 8.0, 1.0) << "value " << s.volume;
    int first = -1;
    int last = -1;
    int fill_beyond = 0;
    for (int x = int(track.left); x < int(track.right); ++x) {
      const Pixel p = s.at(x, mid_y);
      if (near(p, handle, 2)) {
        if (first < 0) first = x;
        last = x;
      } else if (first >= 0 && near(p, fill, 2)) {
        ++fill_beyond;
      }
    }
    ASSERT_GE(first, 0) << "no handle on the track's middle row";
    EXPECT_EQ(last - first + 1, 14);
    EXPECT_NEAR((first + last + 1) / 2.0, value_x, 1.0);
    EXPECT_EQ(fill_beyond, 0);
    const double handle_x = (first + last + 1) / 2.0;
    int top = -1;
    int bottom = -1;
    for (int y = int(track.top) - 20; y < int(track.bottom) + 20; ++y) {
      if (!near(s.at(handle_x, y), handle, 2)) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    EXPECT_EQ(bottom - top + 1, 26);
    EXPECT_NEAR((top + bottom + 1) / 2.0, mid_y, 1.0);
  }
  EXPECT_GT(shot("06-slider-drag").volume, shot("01-idle").volume + 0.3f);
}

TEST_F(ShowcaseSession, ListRowsStayInsideTheirBox) {
  const Rect list = layout().list;
  const Pixel panel = toPixel(palette::panel);
  // Rows cross the box's bottom edge at rest and its top edge once dragged up: just inside the edge
  // a row shows (where the offset puts one there), just outside only the panel does.
  struct Case {
    const char* name;
    const char* frame;
    double inside_y;
    double outside_y;
    bool row_at_edge;
  };
  const Case cases[] = {
      {"bottom edge at rest", "01-idle", list.bottom - 1, list.bottom, true},
      {"top edge while dragged", "08-list-drag", list.top, list.top - 1, true},
      {"top edge once settled", "09-list-settled", list.top, list.top - 1, true},
      {"top edge while coasting", "11-list-coasting", list.top, list.top - 1, false},
      {"bottom edge while coasting", "11-list-coasting", list.bottom - 1, list.bottom, false},
      {"top edge after the thumb drag", "13-thumb-drag", list.top, list.top - 1, false},
      {"bottom edge after the thumb drag", "13-thumb-drag", list.bottom - 1, list.bottom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shot& s = shot(c.frame);
    const Pixel inside = s.at(list.left + 8, c.inside_y);
    if (c.row_at_edge) {
      EXPECT_TRUE(near(inside, toPixel(palette::row_even), 1) || near(inside, toPixel(palette::row_odd), 1))
          << str(inside);
    }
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
  const char* frames[] = {"01-idle", "04-toast-fading-in", "05-toast-shown", "10-toast-fading-out", "16-after-reset"};
  for (const char* frame : frames) {
    SCOPED_TRACE(frame);
    const Shot& s = shot(frame);
    const Pixel expected = toPixel(lerpColor(palette::panel, palette::toast, s.toast_fade));
    const Pixel probe = s.at(toast.left + 3, toast.top + 3);
    EXPECT_TRUE(near(probe, expected, 2)) << str(probe) << " expected " << str(expected) << " at fade " << s.toast_fade;
  }
  // The script catches the fade part-way both ways, so the probes above cover blended levels.
  EXPECT_GT(shot("04-toast-fading-in").toast_fade, 0.2f);
  EXPECT_LT(shot("04-toast-fading-in").toast_fade, 0.8f);
  EXPECT_GT(shot("10-toast-fading-out").toast_fade, 0.2f);
  EXPECT_LT(shot("10-toast-fading-out").toast_fade, 0.8f);
}

// Down the bar's middle column the thumb spans exactly where the list's offset puts it: the
// expected place is worked out here from the offset and the layout, not read from the bar.
TEST_F(ShowcaseSession, ScrollBarThumbFollowsListOffset) {
  const Rect bar = layout().bar;
  const Rect list = layout().list;
  const double x = (bar.left + bar.right) / 2.0;
  const char* frames[] = {"01-idle",         "08-list-drag",  "09-list-settled", "11-list-coasting",
                          "12-list-coasted", "13-thumb-drag", "14-bar-paged",    "16-after-reset"};
  std::map<std::string, double> tops;
  for (const char* frame : frames) {
    SCOPED_TRACE(frame);
    const Shot& s = shot(frame);
    // The box's sizes come from the layout.
    EXPECT_EQ(s.list_view_size.y, list.height());
    // The screen moves the content by each change of the offset, so its height may drift by
    // rounding of the last bits.
    EXPECT_NEAR(s.list_content_size.y, layout().content_height, 1e-9);
    ASSERT_EQ(s.bar_fade, 1.0f) << "the bar must be fully shown here";
    const double view = list.height();
    const double content = layout().content_height;
    const double length = std::fmax(view / content * bar.height(), 24.0);
    const double t = std::fmax(std::fmin(-s.list_offset.y / (content - view), 1.0), 0.0);
    const double expected_top = bar.top + t * (bar.height() - length);
    const Pixel thumb = toPixel(s.thumb_color);
    int first = -1;
    int last = -1;
    for (int y = int(bar.top); y < int(bar.bottom); ++y) {
      if (!near(s.at(x, y), thumb, 2)) continue;
      if (first < 0) first = y;
      last = y;
    }
    ASSERT_GE(first, 0) << "no thumb in the bar";
    EXPECT_NEAR(first, expected_top, 1.0) << "offset " << s.list_offset.y;
    EXPECT_NEAR(last + 1, expected_top + length, 1.0) << "offset " << s.list_offset.y;
    tops[frame] = first;
  }
  // The gestures move it: down with the flick, up with the thumb drag, down a page on the track,
  // back to the top on Reset.
  EXPECT_EQ(tops["01-idle"], bar.top);
  EXPECT_GT(tops["12-list-coasted"], tops["09-list-settled"]);
  EXPECT_LT(tops["13-thumb-drag"], tops["12-list-coasted"]);
  EXPECT_GT(tops["14-bar-paged"], tops["13-thumb-drag"]);
  EXPECT_EQ(tops["16-after-reset"], bar.top);
}

// The track is drawn at the bar's alpha over the list; once the bar has faded, nothing of it shows.
TEST_F(ShowcaseSession, ScrollBarAlphaFollowsItsFade) {
  const Rect bar = layout().bar;
  const double x = (bar.left + bar.right) / 2.0;
  const Shot& shown = shot("09-list-settled");
  // Below the thumb, which sits near the top at this offset.
  const Pixel track = shown.at(x, bar.bottom - 3);
  const Pixel expected = toPixel(lerpColor(palette::list, palette::scroll_track, shown.bar_alpha));
  EXPECT_TRUE(near(track, expected, 2)) << str(track) << " expected " << str(expected);
  EXPECT_FALSE(near(track, toPixel(palette::list), 4)) << "the shown track must stand out";

  const Shot& faded = shot("15-bar-faded");
  EXPECT_EQ(faded.bar_fade, 0.0f);
  EXPECT_EQ(faded.thumb_alpha, 0.0f);
  for (int y = int(bar.top); y < int(bar.bottom); ++y) {
    const Pixel p = faded.at(x, y);
    if (!near(p, toPixel(palette::list), 1)) {
      ADD_FAILURE() << "the faded bar still shows at y " << y << ": " << str(p);
      break;
    }
  }
}

// The slow drag was held still before its release, so it settles where it was let go; the flick
// (30 pixels in its last frame) coasts on for (30 / ScrollBox::kDragUpdateSeconds) * 0.6 s / 2
// pixels and then rests.
TEST_F(ShowcaseSession, ListFlickCoastsThenSettles) {
  const Shot& held = shot("09-list-settled");
  const Shot& coasting = shot("11-list-coasting");
  const Shot& settled = shot("12-list-coasted");
  EXPECT_FALSE(held.list_coasting);
  EXPECT_DOUBLE_EQ(held.list_offset.y, -400.0);
  EXPECT_TRUE(coasting.list_coasting);
  EXPECT_LT(coasting.list_offset.y, held.list_offset.y - 120.0);
  EXPECT_FALSE(settled.list_coasting);
  const double coast = 30.0 / double(ScrollBox::kDragUpdateSeconds) * 0.6 / 2.0;
  EXPECT_NEAR(settled.list_offset.y, held.list_offset.y - 120.0 - coast, 0.01);
  EXPECT_LT(settled.list_offset.y, coasting.list_offset.y);
}

// The keyboard pass: Tab shows the focus on the slider, the arrows step it, Down moves into the
// list and scrolls it, Shift+Tab reaches Apply and Enter clicks it. The focused widget wears its
// ring (probed on its right edge, clear of the slider's fill and the list's rows); after the
// pointer's click on Reset the focus is there but not shown.
TEST_F(ShowcaseSession, KeyboardMovesAShownFocus) {
  struct Case {
    const char* frame;
    Rect Layout::*focused;  // where the ring shows; null: nowhere
    float volume;
    double list_offset;
  };
  const Case cases[] = {
      {"16-after-reset", nullptr, 0.4f, 0.0},
      {"17-tab-to-slider", &Layout::track, 0.4f, 0.0},
      {"18-slider-keys", &Layout::track, 0.55f, 0.0},
      {"19-focus-list", &Layout::list, 0.55f, 0.0},
      {"20-list-keys", &Layout::list, 0.55f, -192.0},
      {"21-focus-apply", &Layout::apply, 0.55f, -192.0},
      {"22-enter-apply", &Layout::apply, 0.55f, -192.0},
  };
  const Rect Layout::*widgets[] = {&Layout::apply, &Layout::reset, &Layout::track, &Layout::list};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const Shot& s = shot(c.frame);
    EXPECT_EQ(s.focus_visible, c.focused != nullptr);
    EXPECT_NEAR(s.volume, c.volume, 1e-6);
    EXPECT_EQ(s.list_offset.y, c.list_offset);
    for (const Rect Layout::*w : widgets) {
      const Rect r = layout().*w;
      const Pixel edge = s.at(r.right - 1, (r.top + r.bottom) / 2.0);
      EXPECT_EQ(near(edge, toPixel(palette::focus), 1), w == c.focused) << str(edge);
    }
  }
  EXPECT_EQ(shot("16-after-reset").focused, elements().reset) << "the click focuses what it presses";
  // The focused slider's groove and the focused list's margin take their focused fills.
  const Rect track = layout().track;
  const Pixel groove = shot("18-slider-keys").at(track.right - 20, (track.top + track.bottom) / 2.0);
  EXPECT_TRUE(near(groove, toPixel(palette::track_focused), 1)) << str(groove);
  const Rect list = layout().list;
  const Pixel margin = shot("19-focus-list").at(list.left + 4, (list.top + list.bottom) / 2.0);
  EXPECT_TRUE(near(margin, toPixel(palette::list_focused), 1)) << str(margin);
  // Enter clicked Apply: the toast fades in again.
  EXPECT_EQ(shot("21-focus-apply").toast_fade, 0.0f);
  EXPECT_GT(shot("22-enter-apply").toast_fade, 0.0f);
}

// The number of pixels from `from` in steps of `step` that are within 1 of `color`.
int runOf(const Shot& s, Vec2 from, Vec2 step, Color color) {
  int n = 0;
  while (n < 64 && near(s.at(from.x + step.x * n, from.y + step.y * n), toPixel(color), 1)) ++n;
  return n;
}

// The same session at 2x: 1600 x 1200 key frames in which a one-pixel border is one crisp line of
// two pixels (and the two-pixel focus ring four), with nothing blended beside it, and text is
// drawn at twice the size from the font, not enlarged from the 1x glyphs.
// Reset asks first: Enter opens the dialog over the dimmed screen with focus on Cancel, and Escape
// closes it unchanged with the focus back on Reset.
TEST_F(ShowcaseSession, ResetAsksInAModalDialog) {
  const Shot& before = shot("22-enter-apply");
  const Shot& open = shot("23-confirm-open");
  const Shot& closed = shot("24-confirm-escaped");
  EXPECT_EQ(open.focused, elements().confirm_no);
  EXPECT_TRUE(open.focus_visible);
  EXPECT_EQ(closed.focused, elements().reset) << "focus goes back to what opened the dialog";
  EXPECT_TRUE(closed.tip_shown) << "the focus shown on Reset brings its tooltip at once";
  EXPECT_FALSE(open.tip_shown);
  EXPECT_TRUE(closed.focus_visible);
  EXPECT_EQ(closed.volume, before.volume) << "Escape resets nothing";
  EXPECT_EQ(closed.list_offset.y, before.list_offset.y);
  // The backdrop dims what lies under it, and is gone after Escape.
  const Rect apply = layout().apply;
  const Vec2 probe{apply.right + 8, (apply.top + apply.bottom) / 2.0};  // the panel between two buttons
  const Pixel lit = before.at(probe.x, probe.y);
  const Pixel dimmed = open.at(probe.x, probe.y);
  EXPECT_LT((int(dimmed.r) + dimmed.g + dimmed.b) * 10, (int(lit.r) + lit.g + lit.b) * 6)
      << str(lit) << " " << str(dimmed);
  EXPECT_TRUE(near(closed.at(probe.x, probe.y), lit, 1)) << str(closed.at(probe.x, probe.y));
  // The dialog's Cancel shows the focus ring.
  const Rect no = recording_->layout.confirm_no;
  const Pixel ring = open.at(no.right - 1, (no.top + no.bottom) / 2.0);
  EXPECT_TRUE(near(ring, toPixel(palette::focus), 1)) << str(ring) << " at " << no.right;
}

// The controls beside the title: the checkbox, the dropdown by pointer and by keys, and Reset's tip.
TEST_F(ShowcaseSession, ControlsAnswerThePointerAndTheKeys) {
  EXPECT_FALSE(shot("24-confirm-escaped").subtitles_checked);
  EXPECT_TRUE(shot("25-subtitles-checked").subtitles_checked);
  EXPECT_EQ(shot("24-confirm-escaped").quality_label, "Quality: High");
  EXPECT_TRUE(shot("26-quality-open").quality_open);
  EXPECT_FALSE(shot("27-quality-chosen").quality_open);
  EXPECT_EQ(shot("27-quality-chosen").quality_label, "Quality: Low");
  EXPECT_EQ(shot("29-quality-keys").quality_label, "Quality: Medium");
  EXPECT_EQ(shot("29-quality-keys").focused, elements().quality) << "focus back on the dropdown";
  EXPECT_FALSE(shot("27-quality-chosen").tip_shown);
  const Shot& tip = shot("28-reset-tip");
  ASSERT_TRUE(tip.tip_shown);
  EXPECT_LE(tip.tip.right, 800.0) << "kept inside the screen";
  // The tip is painted: its colour where it lies.
  const Pixel p = tip.at(tip.tip.left + 4, tip.tip.top + 4);
  EXPECT_TRUE(near(p, toPixel(palette::toast), 1)) << str(p);
  // The open list lies over the Locked button, drawn above it.
  const Rect locked = layout().locked;
  const Pixel over = shot("26-quality-open").at(locked.left + 30, locked.top + 4);
  EXPECT_FALSE(near(over, toPixel(palette::button_disabled), 1)) << str(over);
}

// The player's name: typed text with the caret at its end, a selection under the text, an input
// method's composition shown (underlined) but not yet in the value. The box wears its focus ring
// while the field has the focus.
TEST_F(ShowcaseSession, NameFieldShowsTextSelectionAndComposition) {
  const Shot& idle = shot("01-idle");
  EXPECT_TRUE(idle.name_value.empty());
  EXPECT_EQ(idle.name_caret.width(), 0.0) << "no caret while unfocused";
  const Pixel unringed = idle.at(idle.name_box.right - 1, (idle.name_box.top + idle.name_box.bottom) / 2);
  EXPECT_TRUE(near(unringed, toPixel(palette::list), 1)) << str(unringed);

  const Shot& typed = shot("30-name-typed");
  EXPECT_EQ(typed.name_value, "Ada Love");
  EXPECT_EQ(typed.focused, elements().name);
  ASSERT_GT(typed.name_caret.width(), 0.0);
  const Rect caret = typed.name_caret;
  const Pixel bar = typed.at((caret.left + caret.right) / 2, (caret.top + caret.bottom) / 2);
  EXPECT_TRUE(near(bar, toPixel(palette::text), 1)) << "the caret " << str(bar);
  const Pixel ring = typed.at(typed.name_box.right - 1, (typed.name_box.top + typed.name_box.bottom) / 2);
  EXPECT_TRUE(near(ring, toPixel(palette::focus), 1)) << "the focus ring " << str(ring);

  const Shot& selected = shot("31-name-selected");
  EXPECT_EQ(selected.name_selected, "Love");
  const Rect selection = selected.name_selection;
  ASSERT_GT(selection.width(), 0.0);
  const Pixel under = selected.at(selection.left + 1, selection.top + 1);  // above the glyphs
  EXPECT_TRUE(near(under, toPixel(palette::button), 1)) << "the selection " << str(under);

  const Shot& composing = shot("32-name-composing");
  EXPECT_EQ(composing.name_value, "Ada Love") << "a composition is not in the value";
  EXPECT_EQ(composing.name_shown, "Ada Lovelace");
  EXPECT_EQ(composing.name_selection.width(), 0.0);
  const Rect underline = composing.name_underline;
  ASSERT_GT(underline.width(), 0.0);
  EXPECT_NEAR(underline.width(), selection.width(), 8.0) << "four letters, as the selection";
  const Pixel line = composing.at((underline.left + underline.right) / 2, (underline.top + underline.bottom) / 2);
  EXPECT_TRUE(near(line, toPixel(palette::toast), 1)) << "the underline " << str(line);
}

TEST_F(ShowcaseSession, DoubleScaleDrawsCrispBordersAndSharpText) {
  const Recording twice = record(2.0, true);
  ASSERT_TRUE(twice.ok);
  ASSERT_EQ(twice.shots.size(), recording_->shots.size());
  EXPECT_EQ(twice.shots.at("01-idle").width, 1600);
  EXPECT_EQ(twice.shots.at("01-idle").height, 1200);
  struct Case {
    const char* name;
    const char* frame;
    Vec2 edge;  // canvas pixels: the border's outer edge along the step, the row or column across
    Vec2 step;  // one pixel towards the inside
    Color outside, border, inside;
    int width;  // of the border at 1x
  };
  const Rect track = layout().track;
  const Rect apply = layout().apply;
  const double mid_y = (track.top + track.bottom) / 2.0;
  const double handle_x = track.left + 0.4 * track.width();  // at rest after the reset
  // clang-format off
  const Case cases[] = {
      {"the handle's left edge", "16-after-reset", {handle_x - 8, mid_y}, {1, 0},
       palette::fill, palette::handle_edge, palette::handle, 1},
      {"the handle's right edge", "16-after-reset", {handle_x + 8, mid_y}, {-1, 0},
       palette::track, palette::handle_edge, palette::handle, 1},
      {"the handle's top edge", "16-after-reset", {handle_x, mid_y - 14}, {0, 1},
       palette::panel, palette::handle_edge, palette::handle, 1},
      {"Apply's focus ring", "21-focus-apply", {apply.left, (apply.top + apply.bottom) / 2.0}, {1, 0},
       palette::panel, palette::focus, palette::button_hover, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(scale == 1.0 ? "1x" : "2x");
      const Shot& s = scale == 1.0 ? shot(c.frame) : twice.shots.at(c.frame);
      // The last pixel outside, then the border, then the first pixel inside: no blend between.
      // Edges are snapped to whole pixels, halves away from zero.
      const bool across_x = c.step.x != 0.0;
      const double edge = std::round((across_x ? c.edge.x : c.edge.y) * scale);
      const double along = (across_x ? c.edge.y : c.edge.x) * scale;
      const double start = (across_x ? c.step.x : c.step.y) > 0.0 ? edge + 0.5 : edge - 0.5;
      const Vec2 first = across_x ? Vec2{start, along} : Vec2{along, start};
      const Vec2 last_outside{first.x - c.step.x, first.y - c.step.y};
      const Pixel outside = s.at(last_outside.x, last_outside.y);
      EXPECT_TRUE(near(outside, toPixel(c.outside), 1)) << str(outside);
      const int border = runOf(s, first, c.step, c.border);
      EXPECT_EQ(border, int(c.width * scale));
      const Pixel inside = s.at(first.x + c.step.x * border, first.y + c.step.y * border);
      EXPECT_TRUE(near(inside, toPixel(c.inside), 1)) << str(inside);
    }
  }

  // The title "Settings", in canvas pixels: its ink is twice as tall at 2x, and its edges are drawn
  // pixel by pixel (an enlarged 1x glyph would repeat every pixel in 2 x 2 blocks).
  const Rect title{apply.left, apply.top - 58.0, apply.left + 200.0, apply.top - 22.0};
  const auto inkHeight = [&](const Shot& s, double scale) {
    int top = -1;
    int bottom = -1;
    for (int y = int(title.top * scale); y < int(title.bottom * scale); ++y) {
      for (int x = int(title.left * scale); x < int(title.right * scale); ++x) {
        if (near(s.at(x, y), toPixel(palette::panel), 40)) continue;
        if (top < 0) top = y;
        bottom = y;
      }
    }
    return top < 0 ? 0 : bottom - top + 1;
  };
  const int h1 = inkHeight(shot("01-idle"), 1.0);
  const Shot& big = twice.shots.at("01-idle");
  ASSERT_GT(h1, 10);
  EXPECT_NEAR(inkHeight(big, 2.0), 2 * h1, 2);
  int inked = 0;
  int detailed = 0;
  for (int y = int(title.top * 2); y < int(title.bottom * 2); y += 2) {
    for (int x = int(title.left * 2); x < int(title.right * 2); x += 2) {
      const Pixel p[4] = {big.at(x, y), big.at(x + 1, y), big.at(x, y + 1), big.at(x + 1, y + 1)};
      const bool ink =
          std::any_of(std::begin(p), std::end(p), [](Pixel q) { return !near(q, toPixel(palette::panel), 40); });
      if (!ink) continue;
      ++inked;
      if (!near(p[0], p[1], 0) || !near(p[0], p[2], 0) || !near(p[0], p[3], 0)) ++detailed;
    }
  }
  ASSERT_GT(inked, 100);
  EXPECT_GT(detailed, inked / 3) << detailed << " of " << inked << " inked blocks have detail";
}

// The replay draws its key frames alone: each is the same whether the frames before it were drawn
// or not.
TEST_F(ShowcaseSession, SameScriptGivesSamePixels) {
  const Recording again = record(1.0, true);
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.shots.size(), recording_->shots.size());
  for (const auto& [name, s] : recording_->shots) {
    SCOPED_TRACE(name);
    const auto it = again.shots.find(name);
    ASSERT_NE(it, again.shots.end());
    EXPECT_TRUE(it->second.pixels == s.pixels);
  }
}

// Equal commands, their texts compared by the bytes: each screen keeps its own label buffers.
bool sameCommand(DrawCommand a, DrawCommand b) {
  const std::string_view a_text{a.text_ptr, a.text_len};
  const std::string_view b_text{b.text_ptr, b.text_len};
  a.text_ptr = b.text_ptr = nullptr;
  return a == b && a_text == b_text;
}

// Change tracking (incremental layout and paintFrame, which the showcase turns on) shows what full
// passes show: the session played beside a host that lays out and paints everything each frame
// gives the same rectangles, states and sorted commands in every frame, and after every frame a
// full layout would move no rectangle (no write of the screen's code or hooks went unmarked).
TEST(ShowcaseChangeTracking, SessionMatchesFullPassesFrameByFrame) {
  HeadlessTarget targets[2];
  ShowcaseHost hosts[2];  // [0] as the showcase runs, [1] with change tracking off
  ScriptedSession sessions[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(targets[i].init(int(kCanvasWidth), int(kCanvasHeight)));
    ASSERT_TRUE(hosts[i].init(targets[i].renderer(), sdl2::SdlInput::initWithDensity(1, 1, kCanvasWidth, kCanvasHeight),
                              kDefaultFont, nullptr));
  }
  ASSERT_TRUE(hosts[0].screen().ui().settings.incremental_layout);
  hosts[1].screen().ui().settings.incremental_layout = false;
  for (int i = 0; i < 2; ++i) sessions[i].init(hosts[i].screen());
  sessions[1].drawOnlyKeyFrames(true);  // its pixels are compared in key frames only
  const LayoutTracker check = LayoutTracker::init(Allocator{std::pmr::new_delete_resource()});
  const UiScreen& tracked = hosts[0].screen().ui();
  const UiScreen& full = hosts[1].screen().ui();
  int frames = 0;
  int partial_layouts = 0;
  const char* key_frame = nullptr;
  while (sessions[0].step(hosts[0], &key_frame)) {
    ASSERT_TRUE(sessions[1].step(hosts[1], nullptr));
    ++frames;
    SCOPED_TRACE(::testing::Message() << "frame " << hosts[0].screen().frame());
    const Result<ElementId> unmarked = check.findUnmarkedChange(tracked.canvas());
    ASSERT_TRUE(unmarked.has_value());
    ASSERT_EQ(*unmarked, 0u) << "a write went unmarked: " << tracked.canvas().findElement(*unmarked)->name;
    const std::span<const UiElement> a = tracked.canvas().elements();
    const std::span<const UiElement> b = full.canvas().elements();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_TRUE(a[i].computed_rect == b[i].computed_rect && a[i].state == b[i].state) << a[i].name;
    }
    const std::span<const DrawCommand> painted = hosts[0].queue().commands();
    const std::span<const DrawCommand> expected = hosts[1].queue().commands();
    ASSERT_EQ(painted.size(), expected.size());
    for (std::size_t k = 0; k < painted.size(); ++k)
      ASSERT_TRUE(sameCommand(painted[k], expected[k])) << "command " << k;
    partial_layouts += tracked.lastLayoutCount() < tracked.canvas().size();
    if (key_frame != nullptr) {
      SCOPED_TRACE(key_frame);
      EXPECT_TRUE(targets[0].pixels() == targets[1].pixels());
    }
  }
  // The tracked host laid out only what moved in most frames.
  EXPECT_GT(partial_layouts, frames / 2) << partial_layouts << " of " << frames;
}

// The wheel scrolls the list only while the pointer is over it, three rows a notch, away from
// the user towards the first row, and never past either end.
TEST(ShowcaseWheel, ScrollsListUnderPointer) {
  HeadlessTarget target;
  ShowcaseHost host;
  ASSERT_TRUE(target.init(int(kCanvasWidth), int(kCanvasHeight)));
  ASSERT_TRUE(host.init(target.renderer(), sdl2::SdlInput::initWithDensity(1, 1, kCanvasWidth, kCanvasHeight),
                        kDefaultFont, nullptr));
  SDL_Event move{};
  const auto moveTo = [&](Rect r) {
    move.type = SDL_MOUSEMOTION;
    move.motion.x = static_cast<Sint32>((r.left + r.right) / 2.0);
    move.motion.y = static_cast<Sint32>((r.top + r.bottom) / 2.0);
    host.frame(std::span<const SDL_Event>{&move, 1}, kFrameSeconds);
  };
  const auto wheel = [&](float notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    // Where the wheel turned, as SDL reports it: the pointer's place.
    e.wheel.mouseX = move.motion.x;
    e.wheel.mouseY = move.motion.y;
#endif
    host.frame(std::span<const SDL_Event>{&e, 1}, kFrameSeconds);
    return host.screen().ui().scrollBox(host.screen().elements().list)->scroll_offset.y;
  };
  const SettingsScreen& screen = host.screen();
  moveTo(screen.rectOf(screen.elements().apply));
  EXPECT_EQ(wheel(-1), 0.0) << "scrolled while the pointer was off the list";
  moveTo(screen.rectOf(screen.elements().list));
  EXPECT_DOUBLE_EQ(wheel(-1), -96.0);
  EXPECT_DOUBLE_EQ(wheel(-2), -288.0);
  EXPECT_DOUBLE_EQ(wheel(1), -192.0);
  EXPECT_EQ(wheel(5), 0.0);
  const Vec2 view = screen.ui().scrollBox(screen.elements().list)->view_size;
  const Vec2 content = screen.ui().scrollBox(screen.elements().list)->content_size;
  EXPECT_DOUBLE_EQ(wheel(-100), view.y - content.y);
}

// ---- gestures, event by event ----

// One showcase host on its own software target, with its log kept in a temporary file. Every
// event goes in a frame of its own, as a mouse's would.
class Rig {
 public:
  Rig() {
    log_ = std::tmpfile();
    ok_ = log_ != nullptr && target_.init(int(kCanvasWidth), int(kCanvasHeight)) &&
          host_.init(target_.renderer(), sdl2::SdlInput::initWithDensity(1, 1, kCanvasWidth, kCanvasHeight),
                     kDefaultFont, log_);
  }
  ~Rig() {
    host_.shutdown();
    if (log_ != nullptr) std::fclose(log_);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] const SettingsScreen& screen() const { return host_.screen(); }
  [[nodiscard]] const UiScreen& ui() const { return host_.screen().ui(); }
  [[nodiscard]] const SettingsElements& el() const { return host_.screen().elements(); }
  [[nodiscard]] Rect rect(ElementId id) const { return host_.screen().rectOf(id); }
  [[nodiscard]] Pixel pixel(Vec2 at) const { return target_.pixel(int(std::floor(at.x)), int(std::floor(at.y))); }
  [[nodiscard]] Vec2 pointer() const { return pointer_; }

  // Where the next button events happen, with no motion event.
  void place(Vec2 at) { pointer_ = at; }
  void wait(int frames = 1) {
    for (int i = 0; i < frames; ++i) host_.frame({}, kFrameSeconds);
  }
  // Moves in `steps` frames, in a straight line, with the buttons of `held` (an SDL mask) down.
  void moveTo(Vec2 to, int steps = 1, Uint32 held = 0) {
    const Vec2 from = pointer_;
    for (int i = 1; i <= steps; ++i) {
      pointer_ = Vec2::lerp(from, to, double(i) / double(steps));
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.x = Sint32(std::lround(pointer_.x));
      e.motion.y = Sint32(std::lround(pointer_.y));
      e.motion.state = held;
      send(e);
    }
  }
  void button(Uint8 which, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = Sint32(std::lround(pointer_.x));
    e.button.y = Sint32(std::lround(pointer_.y));
    send(e);
  }
  // A finger down or up at `at` (SDL gives fingers as fractions of the output).
  void finger(Vec2 at, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.fingerId = 1;
    e.tfinger.x = float(at.x / kCanvasWidth);
    e.tfinger.y = float(at.y / kCanvasHeight);
    send(e);
  }
  void wheel(float notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = Sint32(notches);
    e.wheel.preciseY = notches;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    e.wheel.mouseX = Sint32(std::lround(pointer_.x));
    e.wheel.mouseY = Sint32(std::lround(pointer_.y));
#endif
    send(e);
  }
  // Lines of the log that contain `needle`.
  [[nodiscard]] int count(const std::string& needle) const {
    std::fflush(log_);
    std::rewind(log_);
    std::string text;
    for (int c = std::fgetc(log_); c != EOF; c = std::fgetc(log_)) text += char(c);
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

 private:
  void send(const SDL_Event& e) { host_.frame(std::span<const SDL_Event>{&e, 1}, kFrameSeconds); }

  FILE* log_ = nullptr;
  HeadlessTarget target_;
  ShowcaseHost host_;
  Vec2 pointer_{20, 20};
  bool ok_ = false;
};

Vec2 centreOf(Rect r) { return Vec2{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; }

// The row whose rectangle holds `p` and lies in the list's view, or 0.
ElementId rowAt(const Rig& rig, Vec2 p) {
  const Rect view = rig.rect(rig.el().list);
  if (p.y < view.top || p.y > view.bottom) return 0;
  for (const ElementId row : rig.el().rows) {
    const Rect r = rig.rect(row);
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return row;
  }
  return 0;
}

ElementState stateOf(const Rig& rig, ElementId id) { return rig.ui().canvas().findElement(id)->state; }

// Only the left button presses: a right-button press and release during a left drag neither
// restarts nor ends it, and a right click is no click.
TEST(ShowcaseInput, OnlyTheLeftButtonPresses) {
  {
    SCOPED_TRACE("a right click during a slider drag");
    Rig rig;
    ASSERT_TRUE(rig.ok());
    const Rect track = rig.rect(rig.el().track);
    rig.moveTo(centreOf(rig.rect(rig.el().handle)), 4);
    rig.button(SDL_BUTTON_LEFT, true);
    rig.moveTo(rig.pointer() + Vec2{60, 0}, 4, SDL_BUTTON_LMASK);
    rig.button(SDL_BUTTON_RIGHT, true);
    rig.button(SDL_BUTTON_RIGHT, false);
    EXPECT_EQ(rig.count("volume        committed"), 0) << "the right release ended the drag";
    const Vec2 end = rig.pointer() + Vec2{60, 0};
    rig.moveTo(end, 4, SDL_BUTTON_LMASK);
    EXPECT_NEAR(rig.ui().slider(rig.el().track)->value, (end.x - track.left) / track.width(), 0.005)
        << "the drag stopped following the pointer";
    rig.button(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(rig.count("volume        committed"), 1);
  }
  {
    SCOPED_TRACE("a right click on Apply");
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.moveTo(centreOf(rig.rect(rig.el().apply)), 4);
    rig.button(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(stateOf(rig, rig.el().apply), ElementState::hover);
    rig.button(SDL_BUTTON_RIGHT, false);
    rig.wait(4);
    EXPECT_EQ(rig.count("clicked"), 0);
    EXPECT_EQ(rig.ui().fader(rig.el().toast)->fade_value, 0.0f);
  }
}

// Each screen's hooks reach that screen: paging one screen's scroll bar scrolls its own list only.
TEST(ShowcaseInput, TwoScreensKeepToThemselves) {
  Rig a;
  Rig b;
  ASSERT_TRUE(a.ok() && b.ok());
  a.wait();  // the thumb is placed over the bar's handle from the second layout on
  const Rect thumb = a.rect(a.el().thumb);
  a.moveTo(Vec2{(thumb.left + thumb.right) / 2.0, thumb.bottom + 40.0}, 4);
  a.button(SDL_BUTTON_LEFT, true);
  a.button(SDL_BUTTON_LEFT, false);
  b.wait(2);
  EXPECT_LT(a.ui().scrollBox(a.el().list)->scroll_offset.y, -100.0) << "the page did not scroll its own list";
  EXPECT_EQ(b.ui().scrollBox(b.el().list)->scroll_offset.y, 0.0) << "the page scrolled the other screen's list";
  EXPECT_EQ(a.count("list          offset changed"), 1);
  EXPECT_EQ(b.count("list"), 0);
  EXPECT_EQ(b.count("scroll bar"), 0);
}

// Held elements keep their pressed look however the pointer moves over them.
TEST(ShowcaseInput, PressedLookHoldsWhileThePointerMoves) {
  struct Case {
    const char* name;
    ElementId SettingsElements::*element;  // a row when null
    Color pressed;
  };
  const Case cases[] = {
      {"the Apply button", &SettingsElements::apply, palette::button_pressed},
      {"a row of the list", nullptr, palette::row_pressed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.ok());
    const ElementId id = c.element != nullptr ? rig.el().*c.element : rig.el().rows[2];
    const Rect r = rig.rect(id);
    const Vec2 at{r.left + 40.0, r.top + 10.0};
    rig.moveTo(at, 4);
    rig.button(SDL_BUTTON_LEFT, true);
    rig.moveTo(at + Vec2{1, 0}, 1, SDL_BUTTON_LMASK);
    EXPECT_EQ(stateOf(rig, id), ElementState::pressed);
    const Pixel probe = rig.pixel(Vec2{r.left + 3.0, r.top + 3.0});
    EXPECT_TRUE(near(probe, toPixel(c.pressed), 1)) << str(probe);
    rig.button(SDL_BUTTON_LEFT, false);
  }
}

// A press hit-tests where it lands: a tap with no pointer move before it (a touch screen, or a
// mouse that was never moved over the window) clicks what it lands on.
TEST(ShowcaseInput, PressWithoutMoveLandsWhereItIs) {
  const char* cases[] = {"mouse", "finger"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.wait(2);
    const Vec2 apply = centreOf(rig.rect(rig.el().apply));
    if (std::string(c) == "mouse") {
      rig.place(apply);
      rig.button(SDL_BUTTON_LEFT, true);
      rig.button(SDL_BUTTON_LEFT, false);
    } else {
      rig.finger(apply, true);
      rig.finger(apply, false);
    }
    EXPECT_EQ(rig.count("clicked       apply"), 1);
    EXPECT_TRUE(rig.ui().fader(rig.el().toast)->is_fading);
  }
}

// While the list coasts under a pointer that does not move, hover follows the rows: the row under
// the pointer when the coasting ends shows hover, the row that was there at the release does not.
TEST(ShowcaseInput, HoverFollowsCoastingRows) {
  Rig rig;
  ASSERT_TRUE(rig.ok());
  const Rect list = rig.rect(rig.el().list);
  rig.moveTo(Vec2{list.left + 100.0, list.bottom - 12.0}, 4);
  rig.button(SDL_BUTTON_LEFT, true);
  rig.moveTo(rig.pointer() + Vec2{0, -120}, 4, SDL_BUTTON_LMASK);
  rig.button(SDL_BUTTON_LEFT, false);
  const ElementId at_release = rowAt(rig, rig.pointer());
  ASSERT_TRUE(rig.ui().scrollBox(rig.el().list)->momentum_is_active) << "the flick did not coast";
  rig.wait(60);
  ASSERT_FALSE(rig.ui().scrollBox(rig.el().list)->momentum_is_active);
  const ElementId now = rowAt(rig, rig.pointer());
  ASSERT_NE(now, 0u) << "the pointer rests between rows";
  ASSERT_NE(now, at_release);
  EXPECT_EQ(stateOf(rig, now), ElementState::hover);
  EXPECT_EQ(stateOf(rig, at_release), ElementState::normal);
  const Pixel probe = rig.pixel(Vec2{rig.rect(now).left + 3.0, rig.pointer().y});
  EXPECT_TRUE(near(probe, toPixel(palette::row_hover), 1)) << str(probe);
}

// Rows scrolled out of the list's view are not there for the pointer: hovering or pressing just
// above the view, where a hidden row lies, neither lights the row nor drags the list.
TEST(ShowcaseInput, RowsOutsideTheViewTakeNoPointer) {
  Rig rig;
  ASSERT_TRUE(rig.ok());
  const Rect list = rig.rect(rig.el().list);
  rig.moveTo(centreOf(list), 4);
  rig.wheel(-3);
  const double offset = rig.ui().scrollBox(rig.el().list)->scroll_offset.y;
  ASSERT_LT(offset, -200.0);
  const Vec2 above{list.left + 100.0, list.top - 3.0};
  bool hidden_row = false;
  for (const ElementId row : rig.el().rows) {
    const Rect r = rig.rect(row);
    hidden_row = hidden_row || (above.y >= r.top && above.y <= r.bottom);
  }
  ASSERT_TRUE(hidden_row) << "no row lies above the view";
  rig.moveTo(above, 2);
  for (const ElementId row : rig.el().rows) EXPECT_EQ(stateOf(rig, row), ElementState::normal);
  EXPECT_EQ(rig.ui().hoveredWidget(), 0u);
  rig.button(SDL_BUTTON_LEFT, true);
  rig.moveTo(above + Vec2{0, 100}, 4, SDL_BUTTON_LMASK);
  rig.button(SDL_BUTTON_LEFT, false);
  EXPECT_EQ(rig.ui().scrollBox(rig.el().list)->scroll_offset.y, offset) << "the hidden row dragged the list";
  EXPECT_EQ(rig.count("pressed"), 0);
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

// The session drawn by OpenGL (tessellated, FreeType text, the images as GL textures) and by SDL's
// software renderer (SDL_ttf text). Text is rasterised differently, and its measured widths move
// what follows a label (the level column of the rows, a caret) by a pixel or few, so frames are
// held to a tolerance: at least 97% of the pixels of every key frame within 8 levels per channel
// (measured with DejaVu Sans on llvmpipe: 97.64% to 98.36%). The draw calls of each key frame are
// printed.
TEST(ShowcaseRenderers, OpenGlDrawsTheKeyFramesTheSoftwareRendererDraws) {
  {
    GlTarget probe;
    if (!probe.init(8, 8, kDefaultFont, nullptr)) GTEST_SKIP() << "no OpenGL target: " << SDL_GetError();
  }
  const Recording sdl = record(1.0, true);
  const Recording gl = record(1.0, true, Renderer::gl);
  ASSERT_TRUE(sdl.ok && gl.ok);
  ASSERT_EQ(gl.shots.size(), sdl.shots.size());
  for (const auto& [name, g] : gl.shots) {
    SCOPED_TRACE(name);
    const auto found = sdl.shots.find(name);
    ASSERT_NE(found, sdl.shots.end());
    const Shot& s = found->second;
    ASSERT_EQ(g.pixels.size(), s.pixels.size());
    std::size_t close = 0;
    std::size_t equal = 0;
    for (std::size_t i = 0; i + 3 < g.pixels.size(); i += 4) {
      int d = 0;
      for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(g.pixels[i + c]) - int(s.pixels[i + c])));
      close += d <= 8;
      equal += d == 0;
    }
    const double count = double(g.pixels.size() / 4);
    std::printf("%-22s %2zu draw calls, %.3f%% of the pixels within 8 levels, %.3f%% equal\n", name.c_str(),
                g.draw_calls, 100 * double(close) / count, 100 * double(equal) / count);
    EXPECT_GE(double(close) / count, 0.97);
    EXPECT_GT(g.draw_calls, 0u);
    EXPECT_EQ(g.volume, s.volume);
  }
}

}  // namespace
}  // namespace showcase
