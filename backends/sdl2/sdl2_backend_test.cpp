// The SDL2 backends on SDL's software renderer (no display): clipping, blend modes, refusal of
// unusable commands, and event translation.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include <tarn_ui_sdl2_input.hpp>
#include <tarn_ui_sdl2_renderer.hpp>

namespace tarn_ui::sdl2 {
namespace {

constexpr int kSize = 64;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A 64 x 64 RGBA surface with a software renderer and the backend on it.
class SoftwareTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
    ui_ = SdlRenderer::init(renderer_, kFont);
    ASSERT_TRUE(ui_.isReady());
    white_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 16, 16);
    std::array<std::uint32_t, 256> texels{};
    texels.fill(0xffffffffu);
    ASSERT_EQ(SDL_UpdateTexture(white_, nullptr, texels.data(), 16 * 4), 0);
    ASSERT_TRUE(ui_.registerTexture(7, white_));
  }
  void TearDown() override {
    ui_.shutdown();
    if (white_ != nullptr) SDL_DestroyTexture(white_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
  }

  void clear(Uint8 v) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, v, v, v, 255);
    SDL_RenderClear(renderer_);
  }
  void draw(const DrawCommand& c) {
    ui_.render(std::span<const DrawCommand>{&c, 1});
    SDL_RenderPresent(renderer_);
  }
  [[nodiscard]] Rgb at(int x, int y) const {
    const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return Rgb{p[0], p[1], p[2]};
  }
  [[nodiscard]] int changedPixels() const {
    int n = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Rgb p = at(x, y);
        if (p.r != 0 || p.g != 0 || p.b != 0) ++n;
      }
    }
    return n;
  }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* white_ = nullptr;
  SdlRenderer ui_{};
};

DrawCommand quad(Vec2 pos, Vec2 size, Color color, std::uint32_t texture = 0, BlendMode blend = BlendMode::alpha) {
  return DrawCommand::drawQuad(pos, size, color, texture, {0, 0}, {1, 1}, 0, blend);
}

// A nine-slice over the whole texture with the same border on every side.
DrawCommand nineSlice(Rect target, std::uint32_t texture, double border, Color color) {
  return DrawCommand::drawNineSlice(target, texture, {0, 0}, {1, 1}, border, border, border, border, color, 0);
}

RectPoints rotated(Rect r, double angle) {
  UiTransform2d t = UiTransform2d::init(Anchors::default_(), Offsets{r.left, r.top, r.right, r.bottom});
  t.pivot = Pivot{0.5, 0.5};
  t.rotation = angle;
  return t.computeTransformedPoints(Rect::fromSize(0, 0, kSize, kSize));
}

using SdlRendererClip = SoftwareTarget;

// A pixel is drawn only when it lies wholly inside the clip rectangle: x 11..49 and y 13..39 here.
TEST_F(SdlRendererClip, NothingDrawnOutsideClipRect) {
  const Rect clip{10.5, 12.25, 50.75, 40.5};
  const Color red{1, 0, 0, 1};
  DrawCommand text = DrawCommand::drawText({2, 20}, "Wide text that overflows", 0, 20, red, 0);
  DrawCommand nine = nineSlice(Rect{0, 0, 64, 64}, 7, 4, red);
  struct Case {
    const char* name;
    DrawCommand command;
    bool fills_clip;  // covers the whole clip rectangle, so every pixel inside must be drawn
  };
  const Case cases[] = {
      {"axis-aligned quad over everything", quad({-5, -5}, {80, 80}, red), true},
      {"inverted quad (negative size)", quad({70, 70}, {-80, -80}, red), true},
      {"textured quad", quad({0, 0}, {64, 64}, red, 7), true},
      {"rotated quad",
       DrawCommand::drawQuadCorners(rotated(Rect{-10, -10, 74, 74}, 0.5), red, 0, {0, 0}, {1, 1}, 0, BlendMode::alpha),
       false},
      {"thick diagonal line", DrawCommand::drawLine({0, 0}, {64, 64}, 12, red, 0), false},
      {"text", text, false},
      {"nine-slice", nine, true},
      {"inverted nine-slice", nineSlice(Rect{64, 64, 0, 0}, 7, 4, red), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "text" && !ui_.hasFont()) continue;
    clear(0);
    DrawCommand command = c.command;
    command.clip_rect = clip;
    draw(command);
    int inside = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool in_clip = x >= 11 && x <= 49 && y >= 13 && y <= 39;
        const bool drawn = at(x, y).r != 0;
        if (!in_clip && drawn) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " drawn outside the clip rectangle";
          return;
        }
        if (in_clip && drawn) ++inside;
      }
    }
    EXPECT_GT(inside, 0);
    if (c.fills_clip) {
      EXPECT_EQ(inside, 39 * 27);
    }
  }
}

using SdlRendererBlend = SoftwareTarget;

TEST_F(SdlRendererBlend, ModesCombineAsDocumented) {
  // Destination grey 100; source (200, 100, 50) at alpha one half, in 0..255 units.
  const Color src{200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f, 0.5f};
  const Color src_premultiplied{src.r * 0.5f, src.g * 0.5f, src.b * 0.5f, 0.5f};
  struct Case {
    const char* name;
    BlendMode mode;
    Color color;
    Rgb expected;
  };
  const Case cases[] = {
      {"alpha: src a + dst (1 - a)", BlendMode::alpha, src, {150, 100, 75}},
      {"additive: dst + src a", BlendMode::additive, src, {200, 150, 125}},
      {"multiply: src dst + dst (1 - a)", BlendMode::multiply, src, {128, 89, 70}},
      {"premultiplied: src + dst (1 - a)", BlendMode::premultiplied, src_premultiplied, {150, 100, 75}},
  };
  for (const std::uint32_t texture : {0u, 7u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (texture == 0 ? ", untextured" : ", textured"));
      // Without a native premultiplied mode only untextured colours convert exactly.
      if (texture != 0 && c.mode == BlendMode::premultiplied && !ui_.hasNativePremultiplied()) continue;
      clear(100);
      draw(quad({0, 0}, {64, 64}, c.color, texture, c.mode));
      const Rgb p = at(32, 20);
      EXPECT_NEAR(p.r, c.expected.r, 2);
      EXPECT_NEAR(p.g, c.expected.g, 2);
      EXPECT_NEAR(p.b, c.expected.b, 2);
    }
  }
}

using SdlRendererRefusal = SoftwareTarget;

TEST_F(SdlRendererRefusal, UnusableCommandsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Color red{1, 0, 0, 1};
  DrawCommand triangle = quad({0, 0}, {64, 64}, red);
  triangle.primitive_type = DrawPrimitiveType::triangle;
  DrawCommand empty_clip = quad({0, 0}, {64, 64}, red);
  empty_clip.clip_rect = Rect{30, 30, 30.5, 60};
  DrawCommand nan_text = DrawCommand::drawText({nan, 3}, "x", 0, 16, red, 0);
  struct Case {
    const char* name;
    DrawCommand command;
  };
  const Case cases[] = {
      {"NaN position", quad({nan, 0}, {10, 10}, red)},
      {"infinite size", quad({0, 0}, {inf, 10}, red)},
      {"coordinates beyond 1e7", quad({-2e7, -2e7}, {4e7, 4e7}, red)},
      {"unregistered texture", quad({0, 0}, {64, 64}, red, 99)},
      {"zero-length line", DrawCommand::drawLine({5, 5}, {5, 5}, 10, red, 0)},
      {"zero-width line", DrawCommand::drawLine({0, 0}, {64, 64}, 0, red, 0)},
      {"NaN line width", DrawCommand::drawLine({0, 0}, {64, 64}, nan, red, 0)},
      {"triangle", triangle},
      {"clip rectangle narrower than a pixel", empty_clip},
      {"NaN text position", nan_text},
      {"corner quad with all corners at one point",
       DrawCommand::drawQuadCorners(RectPoints{{5, 5}, {5, 5}, {5, 5}, {5, 5}}, red, 0, {0, 0}, {1, 1}, 0,
                                    BlendMode::alpha)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear(0);
    draw(c.command);
    EXPECT_EQ(changedPixels(), 0);
  }
  // A NaN clip edge is unbounded on its side rather than refusing the command.
  clear(0);
  DrawCommand nan_clip = quad({0, 0}, {64, 64}, red);
  nan_clip.clip_rect = Rect{nan, 0, 32, 64};
  draw(nan_clip);
  EXPECT_EQ(changedPixels(), 32 * 64);
}

using SdlRendererNineSlice = SoftwareTarget;

// Corners keep their texel size while the middle stretches: a 16 x 16 texture with a 4-texel red
// frame around green, stretched to 64 x 40 with borders of 4, keeps a 4-pixel red frame.
TEST_F(SdlRendererNineSlice, BordersKeepTheirSize) {
  std::array<std::uint32_t, 256> texels{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool frame = x < 4 || y < 4 || x >= 12 || y >= 12;
      // RGBA32 is R, G, B, A in memory: little-endian words read A B G R from the top byte.
      texels[std::size_t(y * 16 + x)] = frame ? 0xff0000ffu : 0xff00ff00u;
    }
  }
  SDL_Texture* framed = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 16, 16);
  ASSERT_NE(framed, nullptr);
  ASSERT_EQ(SDL_UpdateTexture(framed, nullptr, texels.data(), 16 * 4), 0);
  ASSERT_TRUE(ui_.registerTexture(8, framed));
  clear(0);
  draw(nineSlice(Rect{0, 10, 64, 50}, 8, 4, Color{1, 1, 1, 1}));
  struct Probe {
    int x;
    int y;
    bool red;
  };
  const Probe probes[] = {{1, 11, true},  {3, 30, true},  {4, 30, false},  {59, 30, false}, {60, 30, true},
                          {62, 48, true}, {32, 13, true}, {32, 14, false}, {32, 45, false}, {32, 46, true}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    const Rgb c = at(p.x, p.y);
    EXPECT_EQ(c.r > 200 && c.g < 50, p.red);
    EXPECT_EQ(c.g > 200 && c.r < 50, !p.red);
  }
  static_cast<void>(ui_.registerTexture(8, nullptr));
  SDL_DestroyTexture(framed);
}

// Two renderers on one SDL_ttf, as in a tool with two windows: shutting one down must leave the
// other's text working, at a font size it opens only afterwards, from a path string the caller
// has since freed.
TEST(SdlRenderer, TextSurvivesAnotherRendererAndTheFontPathString) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr);
  SdlRenderer first = SdlRenderer::init(renderer, kFont);
  auto path = std::make_unique<std::string>(kFont);
  SdlRenderer second = SdlRenderer::init(renderer, path->c_str());
  if (!second.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  path->assign(path->size(), 'x');
  path.reset();
  first.shutdown();

  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const DrawCommand text = DrawCommand::drawText({2, 2}, "Hg", 0, 30, Color{1, 1, 1, 1}, 0);
  second.render(std::span<const DrawCommand>{&text, 1});
  SDL_RenderPresent(renderer);
  int lit = 0;
  for (int y = 0; y < kSize; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < kSize; ++x) lit += row[x * 4] != 0 ? 1 : 0;
  }
  EXPECT_GT(lit, 20);
  second.shutdown();
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

TEST(SdlInput, TranslatesEventsToCanvasPixels) {
  SdlInput input = SdlInput::initWithDensity(2.0, 1.5, 800, 600);
  struct Case {
    const char* name;
    SDL_Event event;
    InputEventType type;
    Vec2 position;
    std::uint32_t button;
    std::uint32_t key;
    double delta;
  };
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 20;
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_RIGHT;
  down.button.x = 3;
  down.button.y = 4;
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  up.button.button = SDL_BUTTON_LEFT;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  wheel.wheel.preciseY = 2.0f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  wheel.wheel.mouseX = 5;
  wheel.wheel.mouseY = 6;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RETURN;
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  finger.tfinger.fingerId = 0x100000003;
  const Case cases[] = {
      {"motion scaled by density", motion, InputEventType::mouse_move, {20, 30}, 0, 0, 0},
      {"button down keeps SDL's button", down, InputEventType::mouse_down, {6, 6}, SDL_BUTTON_RIGHT, 0, 0},
      {"button up", up, InputEventType::mouse_up, {6, 6}, SDL_BUTTON_LEFT, 0, 0},
      {"flipped wheel turns back to away-is-positive", wheel, InputEventType::scroll, {10, 9}, 0, 0, -2.0},
      {"key carries the keycode", key, InputEventType::key_down, {6, 6}, 0, SDLK_RETURN, 0},
      {"finger at fractions of the output",
       finger,
       InputEventType::touch,
       {400, 150},
       std::uint32_t(InputEventType::mouse_down),
       3,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputEvent out{};
    ASSERT_TRUE(input.translate(c.event, &out));
    EXPECT_EQ(out.event_type, c.type);
    EXPECT_DOUBLE_EQ(out.position.x, c.position.x);
    EXPECT_DOUBLE_EQ(out.position.y, c.position.y);
    EXPECT_EQ(out.button, c.button);
    EXPECT_EQ(out.key, c.key);
    EXPECT_DOUBLE_EQ(out.delta, c.delta);
  }
  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  InputEvent untouched{};
  untouched.key = 42;
  EXPECT_FALSE(input.translate(other, &untouched));
  EXPECT_EQ(untouched.key, 42u);
}

TEST(SdlInput, UnusableDensityCountsAsOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double d : {0.0, -2.0, nan, std::numeric_limits<double>::infinity()}) {
    const SdlInput input = SdlInput::initWithDensity(d, d, 100, 100);
    EXPECT_EQ(input.density_x, 1.0);
    EXPECT_EQ(input.density_y, 1.0);
  }
}

}  // namespace
}  // namespace tarn_ui::sdl2
