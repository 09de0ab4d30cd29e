// The SDL2 backends on SDL's software renderer (no display): clipping, blend modes, refusal of
// unusable commands, geometry of any size, texture coordinates outside 0..1, the text cache and
// measurer, and event translation.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <tarn_ui_painter.hpp>
#include <tarn_ui_screen.hpp>
#include <tarn_ui_sdl2_input.hpp>
#include <tarn_ui_sdl2_renderer.hpp>
#include <tarn_ui_text.hpp>

namespace tarn_ui::sdl2 {
namespace {

// Side of the test surfaces in SoftwareTarget. Probe coordinates and pixel counts in the fixture
// tests are based on it.
constexpr int kSize = 64;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Colour channels as read back from a surface, in 0..255.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A 64 x 64 RGBA surface with a software renderer and the backend on it.
class SoftwareTarget : public ::testing::Test {
 protected:
  // Each test gets a fresh surface, renderer and backend. A 16 x 16 opaque white texture is
  // registered as id 7, so textured and untextured draws should give the same colours.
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
  // The backend shuts down before the renderer it draws with is destroyed. The white texture is
  // destroyed before the renderer that owns it.
  void TearDown() override {
    ui_.shutdown();
    if (white_ != nullptr) SDL_DestroyTexture(white_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
  }

  // Blending is switched off so the clear writes v into every pixel rather than mixing with what
  // was there.
  void clear(Uint8 v) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, v, v, v, 255);
    SDL_RenderClear(renderer_);
  }
  // Presents after each command, so the surface pixels are up to date before they are read back.
  void draw(const DrawCommand& c) {
    ui_.render(std::span<const DrawCommand>{&c, 1});
    SDL_RenderPresent(renderer_);
  }
  // Reads bytes 0..2 of the pixel, which on an RGBA32 surface are red, green and blue.
  [[nodiscard]] Rgb at(int x, int y) const {
    const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return Rgb{p[0], p[1], p[2]};
  }
  // Counts pixels that are not black. Tests that clear to 0 use it to see how much a command drew.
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

// A quad over the whole texture, uv 0..1, with no clip or transform options.
DrawCommand quad(Vec2 pos, Vec2 size, Color color, std::uint32_t texture = 0, BlendMode blend = BlendMode::alpha) {
  return DrawCommand::drawQuad(pos, size, color, texture, {0, 0}, {1, 1}, 0, blend);
}

// A nine-slice over the whole texture with the same border on every side.
DrawCommand nineSlice(Rect target, std::uint32_t texture, double border, Color color) {
  return DrawCommand::drawNineSlice(target, texture, {0, 0}, {1, 1}, border, border, border, border, color, 0);
}

// Turns the rectangle about its own centre inside a 64 x 64 parent and returns its four
// transformed corners.
RectPoints rotated(Rect r, double angle) {
  UiTransform2d t = UiTransform2d::init(Anchors::default_(), Offsets{r.left, r.top, r.right, r.bottom});
  t.pivot = Pivot{0.5, 0.5};
  t.rotation = angle;
  return t.computeTransformedPoints(Rect::fromSize(0, 0, kSize, kSize));
}

using SdlRendererClip = SoftwareTarget;

// A pixel is drawn only when it lies wholly inside the clip rectangle: x 11..49 and y 13..39 here.
TEST_F(SdlRendererClip, NothingDrawnOutsideClipRect) {
  // Rounded inwards, the clip leaves columns 11 to 49, which is 39 pixels, and rows 13 to 39,
  // which is 27.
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
  // For each case the quad, line, text or nine-slice is redrawn with the same clip. The loop stops
  // at the first pixel found outside so one case does not report thousands of failures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text can only be drawn when the font loaded, so that case is skipped otherwise.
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
      // 39 * 27 = 1053 pixels: every whole pixel of the clip, and none of the cut ones.
      EXPECT_EQ(inside, 39 * 27);
    }
  }
}

using SdlRendererBlend = SoftwareTarget;

TEST_F(SdlRendererBlend, ModesCombineAsDocumented) {
  // Destination grey 100; source (200, 100, 50) at alpha one half, in 0..255 units.
  const Color src{200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f, 0.5f};
  // Premultiplied input carries colour already scaled by alpha: 100, 50 and 25 in 0..255 units.
  const Color src_premultiplied{src.r * 0.5f, src.g * 0.5f, src.b * 0.5f, 0.5f};
  struct Case {
    const char* name;
    BlendMode mode;
    Color color;
    Rgb expected;
  };
  // Worked against grey 100. Alpha gives 200 * 0.5 + 100 * 0.5 = 150. Additive gives 100 + 200 *
  // 0.5 = 200. Multiply gives 200 * 100 / 255 + 50, about 128. Premultiplied gives 100 + 50 = 150.
  const Case cases[] = {
      {"alpha: src a + dst (1 - a)", BlendMode::alpha, src, {150, 100, 75}},
      {"additive: dst + src a", BlendMode::additive, src, {200, 150, 125}},
      {"multiply: src dst + dst (1 - a)", BlendMode::multiply, src, {128, 89, 70}},
      {"premultiplied: src + dst (1 - a)", BlendMode::premultiplied, src_premultiplied, {150, 100, 75}},
  };
  // Id 7 is the white texture from SetUp, so the textured pass must match the untextured one.
  for (const std::uint32_t texture : {0u, 7u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (texture == 0 ? ", untextured" : ", textured"));
      // Without a native premultiplied mode only untextured colours convert exactly.
      if (texture != 0 && c.mode == BlendMode::premultiplied && !ui_.hasNativePremultiplied()) continue;
      clear(100);
      draw(quad({0, 0}, {64, 64}, c.color, texture, c.mode));
      // A pixel well inside the full-target quad, away from any edge.
      const Rgb p = at(32, 20);
      // A tolerance of 2 allows for rounding in SDL's 8-bit blending.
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
  // Left 30 and right 30.5 leave no whole pixel once rounded inwards.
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
  // Each command must leave the target black, whichever check refused it.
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
  // The NaN left edge leaves the clip open to the left, with its right edge at 32: columns 0 to 31
  // on all 64 rows.
  EXPECT_EQ(changedPixels(), 32 * 64);
}

using SdlRendererNineSlice = SoftwareTarget;

// Corners keep their texel size while the middle stretches: a 16 x 16 texture with a 4-texel red
// frame around green, stretched to 64 x 40 with borders of 4, keeps a 4-pixel red frame.
TEST_F(SdlRendererNineSlice, BordersKeepTheirSize) {
  // Left in the texture's own byte order; the existing comment explains the two words used.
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
  // The target runs from y 10 to 50, so the red frame should cover columns 0 to 3 and 60 to 63,
  // and rows 10 to 13 and 46 to 49.
  draw(nineSlice(Rect{0, 10, 64, 50}, 8, 4, Color{1, 1, 1, 1}));
  struct Probe {
    int x;
    int y;
    bool red;
  };
  // Pairs of probes sit on both sides of each inner frame edge, for example x 3 red and x 4 green,
  // y 13 red and y 14 green.
  const Probe probes[] = {{1, 11, true},  {3, 30, true},  {4, 30, false},  {59, 30, false}, {60, 30, true},
                          {62, 48, true}, {32, 13, true}, {32, 14, false}, {32, 45, false}, {32, 46, true}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    const Rgb c = at(p.x, p.y);
    // Each probe must be clearly one colour and clearly not the other, so a blend of the two fails
    // both checks.
    EXPECT_EQ(c.r > 200 && c.g < 50, p.red);
    EXPECT_EQ(c.g > 200 && c.r < 50, !p.red);
  }
  // The texture is unregistered before it is destroyed, so the backend holds no name of a dead
  // texture.
  static_cast<void>(ui_.registerTexture(8, nullptr));
  SDL_DestroyTexture(framed);
}

// Two renderers on one SDL_ttf, as in a tool with two windows: shutting one down must leave the
// other's text working, at a font size it opens only afterwards, from a path string the caller
// has since freed.
TEST(SdlRenderer, TextSurvivesAnotherRendererAndTheFontPathString) {
  // Built by hand rather than with SoftwareTarget, because this test needs two backends on one SDL
  // renderer.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr);
  SdlRenderer first = SdlRenderer::init(renderer, kFont);
  auto path = std::make_unique<std::string>(kFont);
  // The second backend gets its path from a heap string that is overwritten with 'x' and freed
  // below. Later font opens therefore only work if the backend kept a copy of its own.
  SdlRenderer second = SdlRenderer::init(renderer, path->c_str());
  if (!second.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  path->assign(path->size(), 'x');
  path.reset();
  // The first backend is shut down before the second draws, so the second's text must not depend
  // on anything the first set up.
  first.shutdown();

  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  // Size 30 is asked for only after the path string is gone, so this face has to be opened from
  // the backend's copy.
  const DrawCommand text = DrawCommand::drawText({2, 2}, "Hg", 0, 30, Color{1, 1, 1, 1}, 0);
  second.render(std::span<const DrawCommand>{&text, 1});
  SDL_RenderPresent(renderer);
  int lit = 0;
  for (int y = 0; y < kSize; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    // Counts lit pixels by their red channel alone, since the text is white on black.
    for (int x = 0; x < kSize; ++x) lit += row[x * 4] != 0 ? 1 : 0;
  }
  EXPECT_GT(lit, 20);
  second.shutdown();
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

// A software target of any size, built inside whatever process runs the check.
struct Target {
  // If any creation step fails, ui stays a default backend and ok() reports false rather than the
  // constructor failing.
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SdlRenderer ui{};

  Target(int w, int h, const char* font) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer != nullptr) ui = SdlRenderer::init(renderer, font);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  // The backend goes first, then the renderer, then the surface it draws into.
  ~Target() {
    ui.shutdown();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  [[nodiscard]] bool ok() const { return ui.isReady(); }
  void clear() {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  void draw(const DrawCommand& c) {
    ui.render(std::span<const DrawCommand>{&c, 1});
    SDL_RenderPresent(renderer);
  }
  // Points at the pixel's four bytes, in R, G, B, A order.
  [[nodiscard]] const std::uint8_t* pixel(int x, int y) const {
    return static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
  }
  // A square texture of `side` texels, every texel `rgba` (R, G, B, A in memory).
  SDL_Texture* solidTexture(int side, std::uint32_t rgba) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, side, side);
    std::vector<std::uint32_t> texels(std::size_t(side) * std::size_t(side), rgba);
    // Returns nullptr when SDL cannot make the texture. The upload result is not checked.
    if (t != nullptr) SDL_UpdateTexture(t, nullptr, texels.data(), side * 4);
    return t;
  }
};

// Runs `check` in a child process, so that a crash inside SDL fails one row instead of the whole
// test program. The child reports a number through a pipe; a crash reports the signal.
struct ChildOutcome {
  // True only when the child ended through _exit. Stays false when the child crashed or the fork
  // or pipe failed.
  bool exited = false;
  int signal = 0;
  // Stays -1 unless the child wrote all eight bytes.
  long long value = -1;
};

template <typename Check>
ChildOutcome inChild(Check check) {
  int fds[2];
  // Without a pipe, the default outcome has exited false, which fails the row.
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Runs only in the child, so a crash here ends only the child.
    const long long value = check();
    const ssize_t written = write(fds[1], &value, sizeof value);
    // _exit skips exit handlers and static destructors, so the child does not run test-framework
    // teardown that belongs to the parent.
    _exit(written == ssize_t(sizeof value) ? 0 : 1);
  }
  // The parent closes its write end. A child that dies before writing then makes read return 0
  // instead of blocking.
  close(fds[1]);
  ChildOutcome out{};
  long long value = -1;
  // A failed fork, with pid -1, skips both the read and the wait, leaving value -1 and exited
  // false.
  if (pid > 0 && read(fds[0], &value, sizeof value) == ssize_t(sizeof value)) out.value = value;
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    out.exited = WIFEXITED(status);
    out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return out;
}

// Rotates p about centre. With y pointing down, a positive angle turns clockwise on screen: a
// point one unit right of the centre, turned by pi / 2, ends one unit below it.
Vec2 turn(Vec2 p, Vec2 centre, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const Vec2 d = p - centre;
  return Vec2{centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
}

// A w x h rectangle centred on `centre`, turned by `angle`.
RectPoints turnedRect(Vec2 centre, double w, double h, double angle) {
  // Corners are built unturned, then each one is rotated, in the order top-left, top-right,
  // bottom-left, bottom-right.
  const Vec2 tl{centre.x - w / 2, centre.y - h / 2};
  const Vec2 br{centre.x + w / 2, centre.y + h / 2};
  return RectPoints{turn(tl, centre, angle), turn(Vec2{br.x, tl.y}, centre, angle),
                    turn(Vec2{tl.x, br.y}, centre, angle), turn(br, centre, angle)};
}

// Large, turned and textured geometry that covers the whole target must colour every pixel exactly
// once: no crash inside SDL's rasterizer (whose 32-bit arithmetic overflows on triangles whose
// area times the texture's side is large), no pixel lost to overflow or to SDL refusing the
// geometry, and no seam where the renderer cuts the geometry into pieces (a pixel drawn twice at
// half alpha reads 191 instead of 128).
TEST(SdlRendererLargeGeometry, CoversTheTargetOnceWithoutCrashing) {
  const Color white{1, 1, 1, 1};
  const Color half{1, 1, 1, 0.5f};
  struct Case {
    const char* name;
    int width;
    int height;
    int texture_side;  // 0: untextured
    DrawCommand command;
    int expected;  // every pixel's red channel
  };
  // Always uses texture id 1, which is registered in the child when texture_side is non-zero. All
  // cases built with this lambda have a texture side.
  const auto quad = [](Vec2 pos, Vec2 size, Color c, Vec2 uv1 = {1, 1}) {
    return DrawCommand::drawQuad(pos, size, c, 1, {0, 0}, uv1, 0, BlendMode::alpha);
  };
  const auto corners = [](RectPoints p, Color c, std::uint32_t texture, Vec2 uv1 = {1, 1}) {
    return DrawCommand::drawQuadCorners(p, c, texture, {0, 0}, uv1, 0, BlendMode::alpha);
  };
  const Case cases[] = {
      {"full-screen 1920x1080 quad, 1024 texture", 1920, 1080, 1024, quad({0, 0}, {1920, 1080}, white), 255},
      {"1024x768 quad, 2048 texture", 1024, 768, 2048, quad({0, 0}, {1024, 768}, white), 255},
      {"1400x900 panel turned 0.1 rad over 1280x720, 1024 texture", 1280, 720, 1024,
       corners(turnedRect({640, 360}, 1400, 900, 0.1), white, 1), 255},
      {"1200 square turned 30 degrees over 256, 1024 texture", 256, 256, 1024,
       corners(turnedRect({128, 128}, 1200, 1200, 0.5235987755982988), white, 1), 255},
      {"turned textured quad 20000 across over 128", 128, 128, 16,
       corners(turnedRect({64, 64}, 20000, 20000, 0.3), white, 1), 255},
      {"turned untextured quad 40000 across over 128", 128, 128, 0,
       corners(turnedRect({64, 64}, 40000, 40000, 0.3), white, 0), 255},
      {"triangle 2e6 across over 128", 128, 128, 0,
       DrawCommand::drawTriangle({-1e6, -1e6}, {1e6, -1e6}, {0, 1e6}, white, 0), 255},
      {"line 1e6 long and 400 wide over 128", 128, 128, 0, DrawCommand::drawLine({-5e5, 64}, {5e5, 64}, 400, white, 0),
       255},
      {"half-alpha 1280x720 quad in cells, 2048 texture", 1280, 720, 2048, quad({0, 0}, {1280, 720}, half), 128},
      {"half-alpha turned and tiled panel, 2048 texture", 1280, 720, 2048,
       corners(turnedRect({640, 360}, 1600, 1600, 0.3), half, 1, {3, 3}), 128},
      {"half-alpha turned untextured panel", 1280, 720, 0, corners(turnedRect({640, 360}, 1600, 1600, 0.7), half, 0),
       128},
  };
  // Each case renders in its own child process. A crash there marks one row failed, and the pixel
  // check runs in the child too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number of pixels that differ from the expected value.
    const ChildOutcome outcome = inChild([&c]() -> long long {
      Target t(c.width, c.height, nullptr);
      // -2 is not 0, so a target that could not be built fails the row rather than passing it.
      if (!t.ok()) return -2;
      SDL_Texture* texture = c.texture_side > 0 ? t.solidTexture(c.texture_side, 0xffffffffu) : nullptr;
      if (texture != nullptr) static_cast<void>(t.ui.registerTexture(1, texture));
      t.clear();
      t.draw(c.command);
      long long wrong = 0;
      for (int y = 0; y < c.height; ++y) {
        // A tolerance of 1 accepts 127 or 129 for 128. A pixel drawn twice at half alpha reads
        // around 191 and counts as wrong.
        for (int x = 0; x < c.width; ++x) wrong += std::abs(t.pixel(x, y)[0] - c.expected) > 1 ? 1 : 0;
      }
      if (texture != nullptr) SDL_DestroyTexture(texture);
      return wrong;
    });
    EXPECT_TRUE(outcome.exited) << "crashed with signal " << outcome.signal;
    // The value stays -1 when the child crashed before writing, which fails here as well as on
    // exited.
    EXPECT_EQ(outcome.value, 0) << "pixels not drawn exactly once, of " << c.width * c.height;
  }
}

using SdlRendererTextureCoordinates = SoftwareTarget;

// Texture coordinates outside 0..1 repeat the texture (or clamp, within rounding); SDL itself
// refuses such geometry outright, and the whole command used to vanish.
TEST_F(SdlRendererTextureCoordinates, OutsideZeroToOneRepeatOrClampInsteadOfVanishing) {
  // 16 x 16: the left half red, the right half green.
  std::array<std::uint32_t, 256> texels{};
  // Column index i % 16 below 8 picks the left-half word, so each row is red on the left and green
  // on the right.
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = (i % 16) < 8 ? 0xff0000ffu : 0xff00ff00u;
  SDL_Texture* halves = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 16, 16);
  ASSERT_NE(halves, nullptr);
  ASSERT_EQ(SDL_UpdateTexture(halves, nullptr, texels.data(), 16 * 4), 0);
  ASSERT_TRUE(ui_.registerTexture(9, halves));
  const Color white{1, 1, 1, 1};
  const auto quad = [&](Vec2 uv0, Vec2 uv1) {
    return DrawCommand::drawQuad({0, 0}, {64, 64}, white, 9, uv0, uv1, 0, BlendMode::alpha);
  };
  struct Case {
    const char* name;
    DrawCommand command;
    // Samples 8 columns, each in the middle of an 8-pixel band. One copy of the texture across 64
    // pixels reads rrrrgggg.
    const char* columns;  // the colour at x = 4, 12, ..., 60 on row 32: r red, g green
  };
  // With uv 0..2 the texture repeats every 32 pixels, giving rrggrrgg. Running u from 2 down to 0
  // mirrors that into ggrrggrr. A corner quad with uv 0..4 repeats every 16 pixels, giving
  // rgrgrgrg.
  const Case cases[] = {
      {"tiled twice: uv 0..2", quad({0, 0}, {2, 1}), "rrggrrgg"},
      {"tiled from -1: uv -1..1", quad({-1, 0}, {1, 1}), "rrggrrgg"},
      {"atlas rounding: uv 0..1.0001", quad({0, 0}, {1.0001, 1.0001}), "rrrrgggg"},
      {"rounding below zero: uv -0.0004..1", quad({-0.0004, -0.0004}, {1, 1}), "rrrrgggg"},
      {"mirrored and tiled: uv 2..0", quad({2, 0}, {0, 1}), "ggrrggrr"},
      {"corner quad tiled four times",
       DrawCommand::drawQuadCorners(RectPoints{{0, 0}, {64, 0}, {0, 64}, {64, 64}}, white, 9, {0, 0}, {4, 4}, 0,
                                    BlendMode::alpha),
       "rgrgrgrg"},
      {"nine-slice with borders wider than the texture",
       DrawCommand::drawNineSlice(Rect{0, 0, 64, 64}, 9, {0, 0}, {1, 1}, 12, 12, 12, 12, white, 0), "rggggggg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear(0);
    draw(c.command);
    // Every case must colour all 64 * 64 pixels. SDL's own refusal of out-of-range coordinates
    // would leave them black.
    EXPECT_EQ(changedPixels(), kSize * kSize);
    std::string seen;
    for (int x = 4; x < kSize; x += 8) {
      const Rgb p = at(x, 32);
      // Ambiguous colours read as '?', so they fail the comparison.
      seen += p.r > 200 && p.g < 50 ? 'r' : p.g > 200 && p.r < 50 ? 'g' : '?';
    }
    EXPECT_EQ(seen, c.columns);
  }
  static_cast<void>(ui_.registerTexture(9, nullptr));
  SDL_DestroyTexture(halves);
}

using SdlRendererShapes = SoftwareTarget;

// Triangles and corner quads cover what lies inside their outline and nothing else, in either
// winding, and a corner quad maps the texture along its own edges.
TEST_F(SdlRendererShapes, TrianglesAndCornerQuadsCoverTheirOutline) {
  const Color red{1, 0, 0, 1};
  struct Probe {
    int x;
    int y;
    bool inside;
  };
  struct Case {
    const char* name;
    DrawCommand command;
    std::array<Probe, 4> probes;
  };
  // The lambda takes its corners in outline order but builds RectPoints as top-left, top-right,
  // bottom-left, bottom-right.
  const auto cornerQuad = [&](Vec2 tl, Vec2 tr, Vec2 br, Vec2 bl) {
    return DrawCommand::drawQuadCorners(RectPoints{tl, tr, bl, br}, red, 0, {0, 0}, {1, 1}, 0, BlendMode::alpha);
  };
  // The first triangle covers pixels where x + y < 64: (40, 20) sums to 60 and lies inside, (40,
  // 30) sums to 70 and lies outside. The dart's notch at (32, 16) leaves (30, 30) outside.
  const Case cases[] = {
      {"triangle, clockwise on screen",
       DrawCommand::drawTriangle({0, 0}, {64, 0}, {0, 64}, red, 0),
       {{{10, 10, true}, {40, 20, true}, {40, 30, false}, {60, 60, false}}}},
      {"triangle, the other winding",
       DrawCommand::drawTriangle({0, 0}, {0, 64}, {64, 0}, red, 0),
       {{{10, 10, true}, {40, 20, true}, {40, 30, false}, {60, 60, false}}}},
      {"diamond",
       cornerQuad({32, 0}, {64, 32}, {32, 64}, {0, 32}),
       {{{32, 32, true}, {32, 4, true}, {3, 3, false}, {61, 61, false}}}},
      {"dart: a non-convex outline",
       cornerQuad({0, 0}, {64, 0}, {32, 16}, {0, 64}),
       {{{5, 30, true}, {50, 3, true}, {30, 30, false}, {60, 20, false}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear(0);
    draw(c.command);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
      // Inside means red above 200, and outside must stay below that. A half-covered edge pixel
      // would be ambiguous, so the probes avoid edges.
      EXPECT_EQ(at(p.x, p.y).r > 200, p.inside);
    }
  }

  // Turned a quarter clockwise, the texture's u axis runs down the screen: its red left half
  // lands on top.
  std::array<std::uint32_t, 256> texels{};
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = (i % 16) < 8 ? 0xff0000ffu : 0xff00ff00u;
  SDL_Texture* halves = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 16, 16);
  ASSERT_NE(halves, nullptr);
  ASSERT_EQ(SDL_UpdateTexture(halves, nullptr, texels.data(), 16 * 4), 0);
  ASSERT_TRUE(ui_.registerTexture(9, halves));
  clear(0);
  // The u axis runs from the first corner to the second, from (64, 0) down to (64, 64), so u grows
  // down the screen.
  draw(DrawCommand::drawQuadCorners(RectPoints{{64, 0}, {64, 64}, {0, 0}, {0, 64}}, Color{1, 1, 1, 1}, 9, {0, 0},
                                    {1, 1}, 0, BlendMode::alpha));
  EXPECT_EQ(changedPixels(), kSize * kSize);
  // Row 10 lies in the top half, where u is below 0.5, which is the texture's red half.
  EXPECT_GT(at(32, 10).r, 200);
  EXPECT_GT(at(32, 54).g, 200);
  EXPECT_LT(at(32, 54).r, 50);
  static_cast<void>(ui_.registerTexture(9, nullptr));
  SDL_DestroyTexture(halves);
}

// A long text at 24 px and a handful of short ones: drawn once, they are rendered once.
TEST(SdlRendererTextCache, SteadyFrameRendersNothingAgain) {
  Target t(256, 64, kFont);
  ASSERT_TRUE(t.ok());
  if (!t.ui.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  // The long text at 24 px is the case a size-limited cache could fail to keep.
  const std::string long_text(2000, 'w');
  const std::string medium(300, 'm');
  // The two "OK" draws differ in size, so they are separate cache entries: four renders in all.
  const std::array<DrawCommand, 4> frame{
      DrawCommand::drawText({0, 0}, long_text, 0, 24, Color{1, 1, 1, 1}, 0),
      DrawCommand::drawText({0, 20}, medium, 0, 16, Color{1, 1, 1, 1}, 0),
      DrawCommand::drawText({0, 40}, "OK", 0, 16, Color{1, 1, 1, 1}, 0),
      DrawCommand::drawText({40, 40}, "OK", 0, 20, Color{1, 1, 1, 1}, 0),
  };
  t.ui.render(frame);
  const std::uint64_t first = t.ui.textCacheStats().renders;
  EXPECT_EQ(first, 4u);
  // Three more identical frames must all be served from the cache.
  for (int i = 0; i < 3; ++i) t.ui.render(frame);
  EXPECT_EQ(t.ui.textCacheStats().renders, first);
}

// Many distinct large texts: the cache keeps to its byte ceiling, drops the least recently drawn
// first, and keeps the most recent. A text wider than kMaxTextWidth is cached cut to that width.
TEST(SdlRendererTextCache, StaysWithinItsByteCeiling) {
  Target t(128, 64, kFont);
  ASSERT_TRUE(t.ok());
  if (!t.ui.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  std::vector<std::string> texts;
  // A distinct numeric prefix makes all 120 strings different, so none of them is a cache hit.
  for (int i = 0; i < 120; ++i) texts.push_back(std::to_string(i) + std::string(117, 'W'));
  std::size_t largest = 0;
  for (const std::string& s : texts) {
    t.ui.render(std::array{DrawCommand::drawText({0, 0}, s, 0, 64, Color{1, 1, 1, 1}, 0)});
    // The highest byte count seen after any render, so a brief overshoot would show up too.
    largest = std::max(largest, t.ui.textCacheStats().bytes);
  }
  EXPECT_LE(largest, SdlRenderer::kTextCacheBytes);
  const SdlRenderer::TextCacheStats after = t.ui.textCacheStats();
  EXPECT_EQ(after.renders, texts.size());
  // Fewer entries than texts shows that eviction ran.
  EXPECT_LT(after.entries, texts.size());
  // The latest text is still cached; the first one was dropped.
  t.ui.render(std::array{DrawCommand::drawText({0, 0}, texts.back(), 0, 64, Color{1, 1, 1, 1}, 0)});
  EXPECT_EQ(t.ui.textCacheStats().renders, after.renders);
  t.ui.render(std::array{DrawCommand::drawText({0, 0}, texts.front(), 0, 64, Color{1, 1, 1, 1}, 0)});
  // The first text was the least recently drawn, so it was evicted and has to be rendered again.
  EXPECT_EQ(t.ui.textCacheStats().renders, after.renders + 1);

  Target alone(128, 64, kFont);
  ASSERT_TRUE(alone.ok());
  const std::string huge(2000, 'W');
  alone.ui.render(std::array{DrawCommand::drawText({0, 0}, huge, 0, 256, Color{1, 1, 1, 1}, 0)});
  Vec2 size{};
  ASSERT_TRUE(alone.ui.measureText("W", 256, &size));
  EXPECT_EQ(alone.ui.textCacheStats().entries, 1u);
  // The ceiling is kMaxTextWidth columns times the line height measured for "W" at 256 px, 4 bytes
  // per pixel, plus the text's own bytes.
  EXPECT_LE(alone.ui.textCacheStats().bytes, SdlRenderer::kMaxTextWidth * std::size_t(size.y) * 4 + huge.size());
}

// The measured advance is the width text renders to: framed by full blocks (which fill their
// advance edge to edge), the lit columns span exactly the measured width.
TEST(SdlTextMeasurer, AdvanceMatchesRenderedWidth) {
  Target t(1024, 96, kFont);
  ASSERT_TRUE(t.ok());
  if (!t.ui.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  const TextMeasurer m = t.ui.measurer();
  struct Case {
    const char* name;
    std::string_view text;
  };
  const Case cases[] = {
      {"ascii", "\xE2\x96\x88Hello, world\xE2\x96\x88"},
      {"spaces and punctuation", "\xE2\x96\x88 a  b . \xE2\x96\x88"},
      {"accents", "\xE2\x96\x88\xC3\xA9t\xC3\xA9 \xC3\xBC\xE2\x96\x88"},
      {"invalid UTF-8", "\xE2\x96\x88\xFF\xFE\xC3\xE2\x96\x88"},
  };
  for (const double size : {12.0, 24.0, 37.6}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
      t.clear();
      t.draw(DrawCommand::drawText({10, 8}, c.text, 0, size, Color{1, 1, 1, 1}, 0));
      int first = -1;
      int last = -1;
      // Walks columns left to right. The break stops at the first lit pixel of a column, since one
      // is enough to mark it lit.
      for (int x = 0; x < 1024; ++x) {
        for (int y = 0; y < 96; ++y) {
          if (t.pixel(x, y)[0] > 127) {
            if (first < 0) first = x;
            last = x;
            break;
          }
        }
      }
      ASSERT_GE(first, 0);
      const double advance = m.advance(m.context, 0, size, c.text);
      // Drawn from x 10, so the rendered width is last - 10 + 1. It must agree with the measured
      // advance within one pixel, at fractional sizes too.
      EXPECT_NEAR(advance, double(last - 10 + 1), 1.0);
      EXPECT_NEAR(first, 10, 1);
    }
  }
  // The line height must be at least 90 percent of the font size.
  EXPECT_GT(m.line_height(m.context, 0, 24), 24.0 * 0.9);
}

// Whatever it is given, the measurer returns a finite, non-negative number, and it keeps working
// after the renderer that made it is moved.
TEST(SdlTextMeasurer, AnyInputGivesAFiniteNonNegativeValue) {
  Target t(64, 64, kFont);
  ASSERT_TRUE(t.ok());
  const TextMeasurer m = t.ui.measurer();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string long_text(10000, 'x');
  const std::string with_nul("ab\0cd", 5);
  struct Case {
    const char* name;
    FontId font;
    double size;
    std::string_view text;
    bool zero;
  };
  const Case cases[] = {
      {"empty", 0, 16, "", true},
      {"invalid UTF-8", 0, 16, "\xC3\x28\xA0\xA1\xF0\x28\x8C\xBC", false},
      {"truncated sequence at the end", 0, 16, "abc\xE2\x82", false},
      {"embedded NUL", 0, 16, with_nul, false},
      {"NaN size", 0, nan, "abc", false},
      {"infinite size", 0, inf, "abc", false},
      {"negative size", 0, -12, "abc", false},
      {"10000 bytes", 0, 16, long_text, false},
      {"unknown font", 7, 16, "abc", true},
  };
  // The renderer is moved after the measurer was taken. The measurer's context must keep working,
  // so the loop below runs on the moved-to object's behalf.
  SdlRenderer moved = std::move(t.ui);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double a = m.advance(m.context, c.font, c.size, c.text);
    const double h = m.line_height(m.context, c.font, c.size);
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0);
    EXPECT_TRUE(std::isfinite(h) && h >= 0.0);
    // Zero is only expected for empty text and unknown font ids, and only when a font loaded.
    // Without one, every value is 0 and only finiteness is checked.
    if (moved.hasFont()) {
      EXPECT_EQ(a == 0.0, c.zero);
    }
  }
  moved.shutdown();
  // A default backend, with no font, gives a measurer that returns 0 for both queries.
  const TextMeasurer none = SdlRenderer{}.measurer();
  EXPECT_EQ(none.advance(none.context, 0, 16, "abc"), 0.0);
  EXPECT_EQ(none.line_height(none.context, 0, 16), 0.0);
}

// Fonts beyond init's are named by id: drawn and measured in their own face, dropped from the
// cache when re-registered, and unknown ids draw and measure nothing.
TEST(SdlRendererFonts, RegisteredIdsDrawAndMeasureInTheirOwnFace) {
  constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  Target t(256, 64, kFont);
  ASSERT_TRUE(t.ok());
  if (!t.ui.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  // Id 0 is the font given at init, so registering over it is refused.
  EXPECT_FALSE(t.ui.registerFont(0, kMono));
  ASSERT_TRUE(t.ui.registerFont(2, kMono));
  const TextMeasurer m = t.ui.measurer();
  const double sans = m.advance(m.context, 0, 20, "iiii");
  const double mono = m.advance(m.context, 2, 20, "iiii");
  // A zero advance means the second face did not open, so the comparisons below would mean
  // nothing.
  if (mono == 0.0) GTEST_SKIP() << "no font at " << kMono;
  // In a monospaced face an i is as wide as an m.
  EXPECT_EQ(mono, m.advance(m.context, 2, 20, "mmmm"));
  EXPECT_LT(sans, mono);
  // Id 3 was never registered, so it measures nothing.
  EXPECT_EQ(m.advance(m.context, 3, 20, "iiii"), 0.0);

  const auto lit = [&]() {
    int n = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 256; ++x) n += t.pixel(x, y)[0] != 0 ? 1 : 0;
    }
    return n;
  };
  const std::array<DrawCommand, 1> in_mono{DrawCommand::drawText({4, 4}, "iiii", 2, 20, Color{1, 1, 1, 1}, 0)};
  t.clear();
  t.draw(in_mono[0]);
  EXPECT_GT(lit(), 0);
  t.clear();
  t.draw(DrawCommand::drawText({4, 4}, "iiii", 3, 20, Color{1, 1, 1, 1}, 0));
  EXPECT_EQ(lit(), 0);

  // Same id, another file: the cached image of the old face must not be reused.
  const std::uint64_t renders = t.ui.textCacheStats().renders;
  // Re-registering id 2 must invalidate its cached text, so the same command renders once more.
  ASSERT_TRUE(t.ui.registerFont(2, kFont));
  t.ui.render(in_mono);
  EXPECT_EQ(t.ui.textCacheStats().renders, renders + 1);
  EXPECT_EQ(m.advance(m.context, 2, 20, "iiii"), sans);
  // Registering nullptr forgets the id, after which it measures 0 again.
  ASSERT_TRUE(t.ui.registerFont(2, nullptr));
  EXPECT_EQ(m.advance(m.context, 2, 20, "iiii"), 0.0);
}

TEST(SdlInput, TranslatesEventsToCanvasPixels) {
  // Density 2 across and 1.5 down, on an 800 x 600 output, which finger fractions scale to.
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
  // Copies the down event's position (3, 4), so the up event checks the same scaled point.
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  up.button.button = SDL_BUTTON_LEFT;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  wheel.wheel.preciseY = 2.0f;
  // SDL reports a flipped wheel with the sign reversed. The translator turns it back, so y 2
  // becomes delta -2.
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
  // Only the low 32 bits reach the event's key, so this id comes out as 3.
  finger.tfinger.fingerId = 0x100000003;
  // Motion (10, 20) scales to (20, 30), a button at (3, 4) to (6, 6), and the wheel's mouse (5, 6)
  // to (10, 9). The key event carries no position, so it keeps the last one, (6, 6).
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
  // Starts with key 42 so the check can see that a refused event wrote nothing.
  InputEvent untouched{};
  untouched.key = 42;
  EXPECT_FALSE(input.translate(other, &untouched));
  EXPECT_EQ(untouched.key, 42u);
}

TEST(SdlInput, UnusableDensityCountsAsOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative, NaN and infinite densities would make positions meaningless, so each must fall
  // back to 1.
  for (const double d : {0.0, -2.0, nan, std::numeric_limits<double>::infinity()}) {
    const SdlInput input = SdlInput::initWithDensity(d, d, 100, 100);
    EXPECT_EQ(input.density_x, 1.0);
    EXPECT_EQ(input.density_y, 1.0);
  }
}

}  // namespace
}  // namespace tarn_ui::sdl2

// Keys, pads and fingers as a host receives them: pushed through SDL's event queue, polled back,
// translated.
namespace tarn_ui::sdl2 {
namespace {

class SdlEventQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dummy driver lets SDL's event queue and controller code run without a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Empties the queue, so events left from earlier tests cannot be polled as this test's.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_Quit(); }

  // Pushes the event and returns it as SDL_PollEvent gives it back. The queue is emptied first:
  // SDL 2.26 leaves a poll sentinel behind that would end the next poll early.
  static SDL_Event roundTrip(SDL_Event event) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    SDL_Event polled{};
    // Skips other event types that SDL queues by itself and returns the first one of the pushed
    // type.
    while (SDL_PollEvent(&polled) != 0) {
      if (polled.type == event.type) return polled;
    }
    ADD_FAILURE() << "event " << event.type << " did not come back";
    // After reporting the failure, the pushed event is returned unchanged so the remaining rows
    // still run.
    return event;
  }

  // Pumps SDL until an event of this type arrives (a virtual controller reports on the next pump).
  static std::optional<SDL_Event> waitFor(Uint32 type) {
    // Up to 100 rounds with 1 ms pauses. The update call makes SDL poll the virtual controller,
    // which is how its events reach the queue.
    for (int attempt = 0; attempt < 100; ++attempt) {
      SDL_GameControllerUpdate();
      SDL_Event polled{};
      while (SDL_PollEvent(&polled) != 0) {
        if (polled.type == type) return polled;
      }
      SDL_Delay(1);
    }
    return std::nullopt;
  }
};

SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod) {
  SDL_Event e{};
  e.type = type;
  // The state follows the type, as in events SDL itself would send.
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event buttonEvent(Uint32 type, SDL_GameControllerButton button, SDL_JoystickID which) {
  SDL_Event e{};
  e.type = type;
  e.cbutton.which = which;
  e.cbutton.button = static_cast<Uint8>(button);
  return e;
}

SDL_Event axisEvent(SDL_GameControllerAxis axis, Sint16 value, SDL_JoystickID which) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = value;
  return e;
}

SDL_Event fingerEvent(Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.fingerId = 7;
  return e;
}

// Enum values as the integers the translated event carries.
constexpr std::uint32_t code(Key k) { return static_cast<std::uint32_t>(k); }
constexpr std::uint8_t bits(KeyModifier m) { return static_cast<std::uint8_t>(m); }

using SdlInputMapping = SdlEventQueue;

TEST_F(SdlInputMapping, KeysPadsAndFingers) {
  SdlInput input = SdlInput::initWithDensity(1.0, 1.0, 200, 100);
  // Key and pad events carry no position, so they must report this last position.
  input.last_position = Vec2{7, 9};
  const auto pad = [](GamepadButton b) { return static_cast<std::uint32_t>(b); };
  const auto stick = [](GamepadAxis a) { return static_cast<std::uint32_t>(a); };
  const auto phase = [](InputEventType t) { return static_cast<std::uint32_t>(t); };
  struct Case {
    const char* name;
    SDL_Event event;
    InputEventType type;
    Vec2 position;
    std::uint32_t button;
    std::uint32_t key;
    double delta;
    std::uint8_t modifiers;
  };
  const Vec2 at{7, 9};
  // The translator's axis value divides by 32767. -32768 would come out just below -1, which is
  // why it is clamped. Fingers with density 1 on a 200 x 100 output put 0.5, 0.5 at (100, 50).
  const Case cases[] = {
      {"arrow left becomes the named key", keyEvent(SDL_KEYDOWN, SDLK_LEFT, 0), InputEventType::key_down, at, 0,
       code(Key::left), 0, 0},
      {"arrow up released", keyEvent(SDL_KEYUP, SDLK_UP, 0), InputEventType::key_up, at, 0, code(Key::up), 0, 0},
      {"Shift+Tab: either shift key", keyEvent(SDL_KEYDOWN, SDLK_TAB, KMOD_RSHIFT), InputEventType::key_down, at, 0,
       code(Key::tab), 0, bits(KeyModifier::shift)},
      {"keypad Enter is Enter, with Ctrl and Alt", keyEvent(SDL_KEYUP, SDLK_KP_ENTER, KMOD_LCTRL | KMOD_RALT),
       InputEventType::key_up, at, 0, code(Key::enter), 0,
       static_cast<std::uint8_t>(bits(KeyModifier::ctrl) | bits(KeyModifier::alt))},
      {"Caps Lock and Num Lock are not modifiers", keyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_CAPS | KMOD_NUM),
       InputEventType::key_down, at, 0, code(Key::enter), 0, 0},
      {"GUI key", keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_LGUI), InputEventType::key_down, at, 0, code(Key::escape), 0,
       bits(KeyModifier::super)},
      {"Page Down", keyEvent(SDL_KEYDOWN, SDLK_PAGEDOWN, 0), InputEventType::key_down, at, 0, code(Key::page_down), 0,
       0},
      {"Home", keyEvent(SDL_KEYDOWN, SDLK_HOME, 0), InputEventType::key_down, at, 0, code(Key::home), 0, 0},
      {"End", keyEvent(SDL_KEYDOWN, SDLK_END, 0), InputEventType::key_down, at, 0, code(Key::end), 0, 0},
      {"Space", keyEvent(SDL_KEYDOWN, SDLK_SPACE, 0), InputEventType::key_down, at, 0, code(Key::space), 0, 0},
      {"Delete", keyEvent(SDL_KEYDOWN, SDLK_DELETE, 0), InputEventType::key_down, at, 0, code(Key::delete_), 0, 0},
      {"Backspace", keyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, 0), InputEventType::key_down, at, 0, code(Key::backspace), 0,
       0},
      {"a letter keeps its character", keyEvent(SDL_KEYDOWN, SDLK_a, 0), InputEventType::key_down, at, 0, 'a', 0, 0},
      {"F1 keeps SDL's code", keyEvent(SDL_KEYDOWN, SDLK_F1, 0), InputEventType::key_down, at, 0,
       static_cast<std::uint32_t>(SDLK_F1), 0, 0},
      {"A confirms", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, 3),
       InputEventType::gamepad_button_down, at, pad(GamepadButton::confirm), 3, 0, 0},
      {"B goes back", buttonEvent(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B, 3),
       InputEventType::gamepad_button_up, at, pad(GamepadButton::back), 3, 0, 0},
      {"X", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X, 0), InputEventType::gamepad_button_down, at,
       pad(GamepadButton::face_left), 0, 0, 0},
      {"Y", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_Y, 0), InputEventType::gamepad_button_down, at,
       pad(GamepadButton::face_top), 0, 0, 0},
      {"d-pad left", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1),
       InputEventType::gamepad_button_down, at, pad(GamepadButton::dpad_left), 1, 0, 0},
      {"d-pad down", buttonEvent(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1),
       InputEventType::gamepad_button_up, at, pad(GamepadButton::dpad_down), 1, 0, 0},
      {"right shoulder", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1),
       InputEventType::gamepad_button_down, at, pad(GamepadButton::shoulder_right), 1, 0, 0},
      {"Start", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, 1),
       InputEventType::gamepad_button_down, at, pad(GamepadButton::start), 1, 0, 0},
      {"Back is select", buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK, 1),
       InputEventType::gamepad_button_down, at, pad(GamepadButton::select), 1, 0, 0},
      {"left stick full right", axisEvent(SDL_CONTROLLER_AXIS_LEFTX, 32767, 2), InputEventType::gamepad_axis, at,
       stick(GamepadAxis::left_x), 2, 1.0, 0},
      {"left stick full up, the long end clamped", axisEvent(SDL_CONTROLLER_AXIS_LEFTY, -32768, 2),
       InputEventType::gamepad_axis, at, stick(GamepadAxis::left_y), 2, -1.0, 0},
      {"right stick centred", axisEvent(SDL_CONTROLLER_AXIS_RIGHTX, 0, 2), InputEventType::gamepad_axis, at,
       stick(GamepadAxis::right_x), 2, 0.0, 0},
      {"trigger half way", axisEvent(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384, 2), InputEventType::gamepad_axis, at,
       stick(GamepadAxis::trigger_right), 2, 16384.0 / 32767.0, 0},
      {"finger down is touch",
       fingerEvent(SDL_FINGERDOWN, 0.5f, 0.5f),
       InputEventType::touch,
       {100, 50},
       phase(InputEventType::mouse_down),
       7,
       0,
       0},
      {"finger moving is touch_move",
       fingerEvent(SDL_FINGERMOTION, 0.25f, 0.5f),
       InputEventType::touch_move,
       {50, 50},
       phase(InputEventType::mouse_move),
       7,
       0,
       0},
      {"finger lifting is touch_up",
       fingerEvent(SDL_FINGERUP, 0.25f, 1.0f),
       InputEventType::touch_up,
       {50, 100},
       phase(InputEventType::mouse_up),
       7,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputEvent out{};
    // Going through SDL's queue checks the events as a host receives them, not only as they were
    // built.
    ASSERT_TRUE(input.translate(roundTrip(c.event), &out));
    EXPECT_EQ(out.event_type, c.type);
    EXPECT_DOUBLE_EQ(out.position.x, c.position.x);
    EXPECT_DOUBLE_EQ(out.position.y, c.position.y);
    EXPECT_EQ(out.button, c.button);
    EXPECT_EQ(out.key, c.key);
    EXPECT_DOUBLE_EQ(out.delta, c.delta);
    EXPECT_EQ(out.modifiers, c.modifiers);
  }

  // Buttons the library has no name for, and a device index that opens nothing, leave `out` alone.
  SDL_Event no_device{};
  no_device.type = SDL_CONTROLLERDEVICEADDED;
  // Device index 99 opens no controller, so the added event is not reported.
  no_device.cdevice.which = 99;
  const SDL_Event untranslated[] = {buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE, 0),
                                    buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSTICK, 0),
                                    no_device};
  for (const SDL_Event& e : untranslated) {
    SCOPED_TRACE(e.type);
    InputEvent out{};
    out.key = 42;
    EXPECT_FALSE(input.translate(roundTrip(e), &out));
    EXPECT_EQ(out.key, 42u);
  }
}

SDL_Event textEvent(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
  return e;
}

SDL_Event editingEvent(const char* text, Sint32 start, Sint32 length) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  SDL_strlcpy(e.edit.text, text, sizeof(e.edit.text));
  e.edit.start = start;
  e.edit.length = length;
  return e;
}

// Committed text and an input method's pre-edit arrive as text and composition events; SDL's
// caret and selection count code points and come out as byte offsets clamped to the string.
TEST_F(SdlInputMapping, TextAndComposition) {
  SdlInput input = SdlInput::initWithDensity(1.0, 1.0, 200, 100);
  struct Case {
    const char* name;
    SDL_Event event;
    InputEventType type;
    std::string text;
    std::uint32_t caret;
    std::uint32_t selection;
  };
  // 31 bytes fill SDL's text array exactly, leaving one byte for the terminator.
  const std::string longest(31, 'x');  // SDL's array holds 31 bytes and the NUL
  // SDL counts in code points. Each escaped character here is three bytes, so a caret after two of
  // them is byte 6, and selecting the first one selects 3 bytes. A start of 5 in "ab" clamps to 2,
  // and the selection past it clamps to none.
  const Case cases[] = {
      {"typed ascii", textEvent("a"), InputEventType::text, "a", 0, 0},
      {"typed multi-byte", textEvent("\xC3\xA9t\xC3\xA9"), InputEventType::text, "\xC3\xA9t\xC3\xA9", 0, 0},
      {"the longest text SDL sends", textEvent(longest.c_str()), InputEventType::text, longest, 0, 0},
      {"pre-edit with the caret after two code points", editingEvent("\xE3\x81\x8B\xE3\x81\x8Bk", 2, 0),
       InputEventType::composition, "\xE3\x81\x8B\xE3\x81\x8Bk", 6, 0},
      {"pre-edit with one code point selected",
       editingEvent("\xE3\x81\x8B"
                    "ab",
                    0, 1),
       InputEventType::composition,
       "\xE3\x81\x8B"
       "ab",
       0, 3},
      {"caret and selection past the end are clamped", editingEvent("ab", 5, 9), InputEventType::composition, "ab", 2,
       0},
      {"negative start and length count as none", editingEvent("ab", -1, -1), InputEventType::composition, "ab", 0, 0},
      {"an empty pre-edit ends the composition", editingEvent("", 0, 0), InputEventType::composition, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputEvent out{};
    ASSERT_TRUE(input.translate(roundTrip(c.event), &out));
    EXPECT_EQ(out.event_type, c.type);
    // Checks the bytes as the translated event exposes them, through textView.
    EXPECT_EQ(std::string(out.textView()), c.text);
    // Composition events reuse button for the caret offset and key for the selection length.
    EXPECT_EQ(out.button, c.caret);
    EXPECT_EQ(out.key, c.selection);
  }
  // Typing a letter still gives its key event with the character code, beside the text event.
  InputEvent key{};
  ASSERT_TRUE(input.translate(roundTrip(keyEvent(SDL_KEYDOWN, SDLK_a, 0)), &key));
  EXPECT_EQ(key.event_type, InputEventType::key_down);
  EXPECT_EQ(key.key, static_cast<std::uint32_t>('a'));
  // A key event carries no text, so a typed letter is not inserted twice.
  EXPECT_EQ(key.text_length, 0);
}

// The clipboard helpers round-trip text through SDL (its own clipboard on the dummy video driver),
// and text input can be started and stopped without a window.
TEST(SdlTextInput, ClipboardAndTextInputHelpers) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  // The clipboard and text input need the video subsystem, so the test skips where it cannot
  // start.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
  {
    SdlClipboard clipboard;
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    ASSERT_TRUE(clipboard.setText(text));
    EXPECT_EQ(std::string(clipboard.text()), text);
    // Reads twice in a row, so the string from the second call must stay valid once the first is
    // freed.
    EXPECT_EQ(std::string(clipboard.text()), text);  // a second read frees the first string, not the second
    ASSERT_TRUE(clipboard.setText(std::string_view{}));
    EXPECT_TRUE(clipboard.text().empty());
    // A moved clipboard must still read without error. The result is discarded.
    SdlClipboard moved = std::move(clipboard);
    (void)moved.text();
    // The same through the hooks a text field calls.
    const TextClipboard hooks = moved.hooks();
    hooks.set(hooks.context, "pasted");
    EXPECT_EQ(std::string(hooks.get(hooks.context)), "pasted");

    SdlInput::startTextInput();
    EXPECT_TRUE(SdlInput::textInputActive());
    const SdlInput input = SdlInput::initWithDensity(2.0, 2.0, 200, 100);
    input.setTextInputRect(Rect{10, 20, 12, 40});
    // A NaN left edge and a right edge of 1e300 cannot convert to int. The call must ignore the
    // rectangle rather than cast it.
    input.setTextInputRect(Rect{std::nan(""), 0, 1e300, 1});  // ignored, no overflow into int
    SdlInput::stopTextInput();
    EXPECT_FALSE(SdlInput::textInputActive());
  }
  SDL_Quit();
}

// A controller plugged in while the program runs is opened and reported; its buttons and stick
// arrive as pad events; unplugging it closes the handle this record opened and no other.
TEST_F(SdlEventQueue, ControllerConnectsAndDisconnects) {
  // A virtual controller with every axis and button lets the test drive real SDL controller
  // events.
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  if (device < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  SdlInput input = SdlInput::initWithDensity(1.0, 1.0, 100, 100);

  const std::optional<SDL_Event> added = waitFor(SDL_CONTROLLERDEVICEADDED);
  ASSERT_TRUE(added.has_value());
  // The host holds a handle of its own as well; the record must not take it away.
  SDL_GameController* host_handle = SDL_GameControllerOpen(added->cdevice.which);
  ASSERT_NE(host_handle, nullptr);
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(host_handle));

  InputEvent out{};
  ASSERT_TRUE(input.translate(*added, &out));
  EXPECT_EQ(out.event_type, InputEventType::gamepad_connected);
  // Connected and disconnected events report the joystick instance id in key.
  EXPECT_EQ(out.key, static_cast<std::uint32_t>(id));

  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(host_handle);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
  const std::optional<SDL_Event> pressed = waitFor(SDL_CONTROLLERBUTTONDOWN);
  ASSERT_TRUE(pressed.has_value());
  ASSERT_TRUE(input.translate(*pressed, &out));
  EXPECT_EQ(out.event_type, InputEventType::gamepad_button_down);
  EXPECT_EQ(out.button, static_cast<std::uint32_t>(GamepadButton::confirm));
  EXPECT_EQ(out.key, static_cast<std::uint32_t>(id));

  // The most negative axis value must come out as exactly -1, as in the mapping test.
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768), 0);
  const std::optional<SDL_Event> moved = waitFor(SDL_CONTROLLERAXISMOTION);
  ASSERT_TRUE(moved.has_value());
  ASSERT_TRUE(input.translate(*moved, &out));
  EXPECT_EQ(out.event_type, InputEventType::gamepad_axis);
  EXPECT_EQ(out.button, static_cast<std::uint32_t>(GamepadAxis::left_x));
  EXPECT_DOUBLE_EQ(out.delta, -1.0);

  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  const std::optional<SDL_Event> removed = waitFor(SDL_CONTROLLERDEVICEREMOVED);
  ASSERT_TRUE(removed.has_value());
  ASSERT_TRUE(input.translate(*removed, &out));
  EXPECT_EQ(out.event_type, InputEventType::gamepad_disconnected);
  EXPECT_EQ(out.key, static_cast<std::uint32_t>(id));
  // The record's reference is gone and the host's is still there. Another removal of the same id
  // (as for a pad the record never opened) must not close the host's handle.
  EXPECT_EQ(SDL_GameControllerFromInstanceID(id), host_handle);
  // A second removal of the same id is still translated as a disconnect but must close nothing, as
  // the next check shows.
  EXPECT_TRUE(input.translate(*removed, &out));
  EXPECT_EQ(out.event_type, InputEventType::gamepad_disconnected);
  EXPECT_EQ(SDL_GameControllerFromInstanceID(id), host_handle);
  SDL_GameControllerClose(host_handle);
  // The host's close was the last reference, so SDL no longer knows the id.
  EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr);
}

}  // namespace
}  // namespace tarn_ui::sdl2

namespace tarn_ui::sdl2 {
namespace {

// Widening a device-scaled window step by step draws its label at every size on the way, well past
// the number of sizes kept open at once, and the measurer measures each of them.
TEST(SdlDeviceScaling, ALabelDrawsAtEverySizeOfAResizeSweep) {
  constexpr double kReferenceSize = 8.0;
  const std::string_view text = "Hg";
  // Every size of the sweep goes through this one backend, so the sizes it keeps open must be
  // dropped and reopened as the sweep moves on.
  Target t(400, 120, kFont);  // one renderer for the whole sweep, as a window keeps its own
  ASSERT_TRUE(t.ok());
  if (!t.ui.hasFont()) GTEST_SKIP() << "no font at " << kFont;
  int sizes = 0;
  // 73 pixel sizes, from 8 to 80. For example, 20 gives scale 2.5 and a 100 x 30 window, where the
  // 8-unit label draws at 20 px.
  for (int pixels = 8; pixels <= 80; ++pixels) {
    const double scale = double(pixels) / kReferenceSize;
    const int width = static_cast<int>(std::lround(40 * scale));
    const int height = static_cast<int>(std::lround(12 * scale));
    SCOPED_TRACE(pixels);
    // Screen, painter and queue are new each round, but the backend, and with it the font sizes it
    // keeps open, carries over.
    tarn_ui::UiScreen screen = tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), {});
    tarn_ui::UiPainter painter = tarn_ui::UiPainter::init(std::pmr::new_delete_resource(), t.ui.measurer());
    tarn_ui::DrawQueue queue = tarn_ui::DrawQueue::init(std::pmr::new_delete_resource());
    screen.device.enabled = true;
    screen.device.scaling.mode = tarn_ui::ScaleToDeviceMode::stretch_to_fit;
    screen.device.scaling.reference_size = tarn_ui::Vec2{40, 12};
    // Hands the new window size to the screen, so stretch_to_fit scales the 40 x 12 reference up
    // to it.
    SdlInput::initWithDensity(1, 1, width, height).applyTo(screen.device);
    tarn_ui::UiCanvas& c = screen.canvas();
    const tarn_ui::ElementId root = *c.createElement("root");
    c.findElement(root)->transform =
        tarn_ui::UiTransform2d::init(tarn_ui::Anchors::stretch(), tarn_ui::Offsets::zero());
    tarn_ui::Look look;
    look.label.text = text;
    look.label.font_size = kReferenceSize;
    look.label.color = Color::white();
    ASSERT_TRUE(painter.setStyle(root, *painter.addStyle(tarn_ui::Style::of(look))));
    screen.layout();
    ASSERT_TRUE(painter.paint(screen, queue));
    queue.sort();
    t.clear();
    t.ui.render(queue.commands());
    SDL_RenderPresent(t.renderer);
    int lit = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) lit += t.pixel(x, y)[0] > 128 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);
    const TextMeasurer m = t.ui.measurer();
    // The measurer must also give a width at the device size, not only the renderer draw it.
    EXPECT_GT(m.advance(m.context, 0, double(pixels), text), 0.0);
    ++sizes;
  }
  // Passing more than four times kMaxFontSizes shows that sizes were dropped and reopened along
  // the sweep.
  EXPECT_GT(sizes, static_cast<int>(SdlRenderer::kMaxFontSizes) * 4);
}

// A 100 x 20 reference screen drawn at 1x, 1.25x, 1.5x and 2x on the software renderer: a
// one-unit white border stays one device pixel at 1x and two at 2x, and two half-transparent
// boxes that share an edge in reference units share it in device pixels: no black gap, and no
// pixel where both were blended.
TEST(SdlDeviceScaling, EdgesStayCrispAndSharedAtEveryScale) {
  for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    // At 1.25 the target is 125 x 25 pixels.
    const int width = static_cast<int>(std::lround(100 * scale));
    const int height = static_cast<int>(std::lround(20 * scale));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
      // The inner scope ends the backend, screen, painter and queue before the renderer and
      // surface are destroyed below.
      SdlRenderer ui = SdlRenderer::init(renderer, nullptr);
      tarn_ui::UiScreen screen = tarn_ui::UiScreen::init(std::pmr::new_delete_resource(), {});
      tarn_ui::UiPainter painter = tarn_ui::UiPainter::init(std::pmr::new_delete_resource(), ui.measurer());
      tarn_ui::DrawQueue queue = tarn_ui::DrawQueue::init(std::pmr::new_delete_resource());
      screen.device.enabled = true;
      screen.device.mode_wins = true;
      screen.device.scaling.mode = tarn_ui::ScaleToDeviceMode::stretch_to_fit;
      screen.device.scaling.reference_size = tarn_ui::Vec2{100, 20};
      SdlInput input = SdlInput::initWithDensity(1, 1, width, height);
      input.applyTo(screen.device);
      tarn_ui::UiCanvas& c = screen.canvas();
      const tarn_ui::ElementId root = *c.createElement("root");
      // Boxes run from 3 to 17 in reference y, so the middle row of the target crosses all three.
      const auto box = [&](double left, double right, tarn_ui::Color color) {
        const tarn_ui::ElementId id = *c.createChild(root, "box");
        c.findElement(id)->transform =
            tarn_ui::UiTransform2d::init(tarn_ui::Anchors::default_(), tarn_ui::Offsets{left, 3, right, 17});
        tarn_ui::Look look;
        look.fill = color;
        ASSERT_TRUE(painter.setStyle(id, *painter.addStyle(tarn_ui::Style::of(look))));
      };
      // The red and green boxes share the edge at 30.7 in reference units.
      box(10.3, 30.7, tarn_ui::Color{1, 0, 0, 0.5f});
      box(30.7, 50.2, tarn_ui::Color{0, 1, 0, 0.5f});
      // A one-unit white box, which must come out 1 pixel wide at 1x and 2 at 2x.
      box(70, 71, tarn_ui::Color::white());
      screen.layout();
      ASSERT_TRUE(painter.paint(screen, queue));
      queue.sort();
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      ui.render(queue.commands());
      SDL_RenderPresent(renderer);
      const int y = height / 2;
      const auto at = [&](int x) {
        const auto* p = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        return Rgb{p[0], p[1], p[2]};
      };
      int white = 0;
      for (int x = 0; x < width; ++x) white += at(x).r > 250 && at(x).g > 250 ? 1 : 0;
      if (scale == 1.0 || scale == 2.0) {
        EXPECT_EQ(white, static_cast<int>(scale));
      }
      EXPECT_GE(white, 1);
      // At 1.25 and 1.5 the one unit may round to 1 or 2 pixels, so only that range is checked.
      EXPECT_LE(white, 2);
      int red = 0, green = 0;
      // At 1.25 the span starts at lround(12.875) = 13 and ends at lround(62.75) = 63, and the
      // shared edge is lround(38.375) = 38.
      const int first = static_cast<int>(std::lround(10.3 * scale));
      const int last = static_cast<int>(std::lround(50.2 * scale));
      for (int x = first; x < last; ++x) {
        const Rgb p = at(x);
        const bool is_red = p.r > 100 && p.g < 20;
        const bool is_green = p.g > 100 && p.r < 20;
        // Every pixel in the span must be one box's colour. A black gap, or a pixel blended by
        // both boxes, fails.
        EXPECT_TRUE(is_red || is_green) << "x " << x << ": " << p.r << ", " << p.g << ", " << p.b;
        red += is_red ? 1 : 0;
        green += is_green ? 1 : 0;
      }
      // At 1.25 red is 38 - 13 = 25 pixels and green 63 - 38 = 25: both boxes round the shared
      // edge to the same pixel.
      EXPECT_EQ(red, static_cast<int>(std::lround(30.7 * scale)) - first);
      EXPECT_EQ(green, last - static_cast<int>(std::lround(30.7 * scale)));
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
}

}  // namespace
}  // namespace tarn_ui::sdl2
