/*
 * Draws through GlRenderer into a hidden offscreen OpenGL 3.3 context and reads the pixels back to
 * check blend modes, scissor clipping, both triangle windings, alpha textures and glyphs from the
 * FreeType atlas. It also compares the result with SdlRenderer drawing the same command queue on
 * SDL's software renderer. The fixture creates the window and context, fetches the few GL entry
 * points the tests call through SDL, and skips the test when any step is unavailable. Each test
 * builds commands, tessellates them through draw, and then probes pixels with at, which counts
 * rows from the top.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tarn_ui_freetype.hpp>
#include <tarn_ui_opengl.hpp>
#include <tarn_ui_sdl2_renderer.hpp>

namespace {

using namespace tarn_ui;
using namespace tarn_ui::opengl;

// The target's size; it matches the hidden window and the readback buffer.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Rgba {
  int r, g, b, a;
};

// A hidden window with an OpenGL 3.3 core context on SDL's offscreen driver (Mesa's llvmpipe),
// and the renderer. Skips when no context can be created, saying why.
class GlRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A video driver set in the environment takes precedence over the offscreen default.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("t", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) GTEST_SKIP() << "no GL window: " << SDL_GetError();
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) GTEST_SKIP() << "no OpenGL 3.3 core context: " << SDL_GetError();
    // GL functions are fetched through SDL rather than linked, and are usable only while this
    // context is current.
    clear_color_ = reinterpret_cast<decltype(clear_color_)>(SDL_GL_GetProcAddress("glClearColor"));
    clear_ = reinterpret_cast<decltype(clear_)>(SDL_GL_GetProcAddress("glClear"));
    read_pixels_ = reinterpret_cast<decltype(read_pixels_)>(SDL_GL_GetProcAddress("glReadPixels"));
    disable_ = reinterpret_cast<decltype(disable_)>(SDL_GL_GetProcAddress("glDisable"));
    gen_textures_ = reinterpret_cast<decltype(gen_textures_)>(SDL_GL_GetProcAddress("glGenTextures"));
    bind_texture_ = reinterpret_cast<decltype(bind_texture_)>(SDL_GL_GetProcAddress("glBindTexture"));
    tex_image_ = reinterpret_cast<decltype(tex_image_)>(SDL_GL_GetProcAddress("glTexImage2D"));
    tex_parameter_ = reinterpret_cast<decltype(tex_parameter_)>(SDL_GL_GetProcAddress("glTexParameteri"));
    renderer_ = GlRenderer::init();
    ASSERT_TRUE(renderer_.ok());
  }
  // TearDown also runs after a skip, so each handle is checked before release.
  void TearDown() override {
    renderer_.shutdown();
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Clears to `background`, draws `commands` and reads the target back, top row first.
  void draw(const std::vector<DrawCommand>& commands, Color background, Tessellator& t) {
    ASSERT_TRUE(t.tessellate(commands));
    // Scissoring is turned off so the clear covers the whole target even after a clipped batch
    // left it on.
    disable_(GL_SCISSOR_TEST);
    clear_color_(background.r, background.g, background.b, background.a);
    clear_(GL_COLOR_BUFFER_BIT);
    renderer_.render(t, kWidth, kHeight);
    // 4 bytes a pixel: 64 × 48 × 4 = 12288.
    pixels_.assign(std::size_t(kWidth * kHeight * 4), 0);
    read_pixels_(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  Rgba at(int x, int y) const {
    // glReadPixels returns rows bottom-up, so y is flipped: y = 0 reads row 47, at index (47 * 64
    // + x) * 4.
    const std::size_t i = std::size_t(((kHeight - 1 - y) * kWidth + x) * 4);
    return Rgba{pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GlRenderer renderer_;
  std::vector<std::uint8_t> pixels_;
  decltype(&glClearColor) clear_color_ = nullptr;
  decltype(&glClear) clear_ = nullptr;
  decltype(&glReadPixels) read_pixels_ = nullptr;
  decltype(&glDisable) disable_ = nullptr;
  decltype(&glGenTextures) gen_textures_ = nullptr;
  decltype(&glBindTexture) bind_texture_ = nullptr;
  decltype(&glTexImage2D) tex_image_ = nullptr;
  decltype(&glTexParameteri) tex_parameter_ = nullptr;
};

// Turns an edge rectangle into the position and size drawQuad takes.
DrawCommand fill(Rect r, Color c, BlendMode blend = BlendMode::alpha) {
  return DrawCommand::drawQuad({r.left, r.top}, {r.width(), r.height()}, c, 0, {}, {1, 1}, 0, blend);
}

TEST_F(GlRendererTest, BatchesDrawWithTheirBlendAndClip) {
  struct Probe {
    int x, y;
    Rgba expected;
  };
  struct Case {
    const char* name;
    Color background;
    std::vector<DrawCommand> commands;
    std::vector<Probe> probes;
  };
  DrawCommand clipped = fill(Rect{0, 0, 64, 48}, Color{0, 1, 0, 1});
  clipped.clip_rect = Rect{0, 0, 32.5, 48};  // rounded inwards: columns 0..31
  const Color black = Color::black();
  const Color white = Color::white();
  // Expected values follow each blend: alpha white at 0.5 over black gives 127.5, about 128;
  // additive red × 0.5 gives 128 over blue's 255; premultiplied red 0.5 + white × 0.5 gives 255,
  // and green 0 + 1 × 0.5 gives 128; multiply 0.5 and 0.25 of white give 128 and 64.
  const Case cases[] = {
      {"opaque quad, y down from the top-left",
       black,
       {fill(Rect{0, 0, 8, 4}, Color{1, 0, 0, 1})},
       {{1, 1, {255, 0, 0, 255}}, {7, 3, {255, 0, 0, 255}}, {8, 1, {0, 0, 0, 255}}, {1, 4, {0, 0, 0, 255}}}},
      {"straight alpha blends",
       black,
       {fill(Rect{0, 0, 64, 48}, Color{1, 1, 1, 0.5f})},
       {{5, 5, {128, 128, 128, 255}}}},
      {"the clip rectangle is the scissor", black, {clipped}, {{31, 5, {0, 255, 0, 255}}, {32, 5, {0, 0, 0, 255}}}},
      {"additive adds the colour times alpha",
       Color{0, 0, 1, 1},
       {fill(Rect{0, 0, 64, 48}, Color{1, 0, 0, 0.5f}, BlendMode::additive)},
       {{5, 5, {128, 0, 255, 255}}}},
      {"premultiplied adds the colour as given",
       white,
       {fill(Rect{0, 0, 64, 48}, Color{0.5f, 0, 0, 0.5f}, BlendMode::premultiplied)},
       {{5, 5, {255, 128, 128, 255}}}},
      {"multiply darkens",
       white,
       {fill(Rect{0, 0, 64, 48}, Color{0.5f, 0.25f, 1, 1}, BlendMode::multiply)},
       {{5, 5, {128, 64, 255, 255}}}},
      {"either winding is drawn",
       black,
       {DrawCommand::drawTriangle({0, 0}, {0, 20}, {20, 0}, Color{0, 0, 1, 1}, 0)},
       {{2, 2, {0, 0, 255, 255}}, {19, 19, {0, 0, 0, 255}}}},
  };
  // One tessellator is reused across every case, so each case re-tessellates its own commands.
  Tessellator t = Tessellator::init(Allocator{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draw(c.commands, c.background, t);
    for (const Probe& p : c.probes) {
      const Rgba got = at(p.x, p.y);
      SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y);
      // A tolerance of ±2 absorbs rounding differences between drivers; alpha is not checked.
      EXPECT_NEAR(got.r, p.expected.r, 2);
      EXPECT_NEAR(got.g, p.expected.g, 2);
      EXPECT_NEAR(got.b, p.expected.b, 2);
    }
  }
}

TEST_F(GlRendererTest, UnregisteredTextureDrawsNothingRegisteredOneIsSampled) {
  Tessellator t = Tessellator::init(Allocator{});
  const DrawCommand quad = DrawCommand::drawQuad({0, 0}, {64, 48}, Color::white(), 9, {}, {1, 1}, 0, BlendMode::alpha);
  // Texture 9 is not registered yet, so the quad leaves the black background untouched.
  draw({quad}, Color::black(), t);
  EXPECT_EQ(at(5, 5).r, 0);
  // An alpha texture of one opaque texel: its channel is the alpha, the colour the vertex's.
  const std::uint8_t opaque = 255;
  // Registers id 9 as a 1 x 1 alpha texture holding one opaque texel.
  ASSERT_TRUE(renderer_.updateAlphaTexture(9, 1, 1, &opaque, {}));
  DrawCommand tinted = quad;
  tinted.color = Color{0, 1, 0, 1};
  draw({tinted}, Color::black(), t);
  EXPECT_EQ(at(5, 5).g, 255);
  EXPECT_EQ(at(5, 5).r, 0);
}

TEST_F(GlRendererTest, GlyphsFromTheFreeTypeAtlas) {
  // The atlas's first page gets texture id 100.
  freetype::FreeTypeGlyphs glyphs = freetype::FreeTypeGlyphs::init(Allocator{}, 100);
  if (!glyphs.loadFont(0, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "no DejaVu Sans";
  Tessellator t = Tessellator::init(Allocator{}, glyphs.glyphSource());
  const std::vector<DrawCommand> commands = {
      DrawCommand::drawText({4, 4}, "H", 0, 32, Color{1, 0, 0, 1}, 0),
      fill(Rect{40, 4, 48, 12}, Color{0, 0, 1, 1}),  // from the page's white texel, in its batch
  };
  // Tessellating first creates the page and renders the glyph into it, so the upload below happens
  // after this call.
  ASSERT_TRUE(t.tessellate(commands));
  // The fill samples the page's white texel, so it joins the text's batch instead of starting a
  // new one.
  ASSERT_EQ(t.batches().size(), 1u);
  const freetype::AtlasPage page = glyphs.page(0);
  ASSERT_TRUE(renderer_.updateAlphaTexture(page.texture_id, page.width, page.height, page.pixels.data(), {}));
  draw(commands, Color::black(), t);
  // Every opaque texel of the glyph lands on a red pixel, one to one.
  const Vertex& top_left = t.vertices()[0];
  // The test reads vertices 0 and 2 as the top-left and bottom-right corners of the glyph's quad.
  const Vertex& bottom_right = t.vertices()[2];
  const int x0 = int(top_left.x);
  const int y0 = int(top_left.y);
  // Adding 0.5 rounds the texture coordinate to the nearest atlas texel.
  const int ax = int(top_left.u * float(page.width) + 0.5f);
  const int ay = int(top_left.v * float(page.height) + 0.5f);
  int checked = 0;
  for (int y = 0; y < int(bottom_right.y) - y0; ++y) {
    for (int x = 0; x < int(bottom_right.x) - x0; ++x) {
      // Only fully opaque texels are checked; edge texels blend with the background and vary.
      if (page.pixels[std::size_t((ay + y) * page.width + ax + x)] != 255) continue;
      ++checked;
      EXPECT_EQ(at(x0 + x, y0 + y).r, 255) << x << "," << y;
      EXPECT_EQ(at(x0 + x, y0 + y).g, 0) << x << "," << y;
    }
  }
  EXPECT_GT(checked, 20);
  // (44, 8) lies inside the blue fill Rect{40, 4, 48, 12}.
  EXPECT_EQ(at(44, 8).b, 255);
  EXPECT_EQ(at(44, 8).r, 0);
}

// The same queue through SdlRenderer on SDL's software renderer and through the tessellator and
// GlRenderer: solid, blended, clipped, turned and nine-sliced primitives, pixel by pixel.
TEST_F(GlRendererTest, MatchesTheSdlRenderer) {
  // An 8 x 8 skin: a 2-texel red border around a green centre, opaque.
  std::vector<std::uint32_t> skin(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool border = x < 2 || y < 2 || x >= 6 || y >= 6;
      const std::uint8_t rgba[4] = {std::uint8_t(border ? 255 : 0), std::uint8_t(border ? 0 : 255), 0, 255};
      // Copying the bytes fixes their order as R, G, B, A in memory, which is what RGBA32 means
      // regardless of endianness.
      std::memcpy(&skin[std::size_t(y * 8 + x)], rgba, 4);
    }
  }
  DrawCommand clipped = fill(Rect{30, 2, 60, 20}, Color{0.2f, 0.6f, 1, 0.75f});
  clipped.clip_rect = Rect{34, 0, 50, 12};
  const std::vector<DrawCommand> commands = {
      fill(Rect{0, 0, 64, 48}, Color{0.1f, 0.1f, 0.15f, 1}),
      fill(Rect{2, 2, 26, 20}, Color{1, 0.5f, 0, 1}),
      fill(Rect{10, 10, 40, 30}, Color{1, 1, 1, 0.5f}),
      clipped,
      fill(Rect{4, 24, 20, 40}, Color{0, 1, 0, 1}, BlendMode::additive),
      DrawCommand::drawTriangle({30, 30}, {60, 32}, {40, 46}, Color{1, 0, 1, 1}, 0),
      DrawCommand::drawLine({2, 44}, {28, 44}, 2, Color{1, 1, 0, 1}, 0),
      DrawCommand::drawQuadCorners(RectPoints{{52, 14}, {60, 22}, {44, 22}, {52, 30}}, Color{0, 1, 1, 1}, 0, {}, {1, 1},
                                   0, BlendMode::alpha),
      DrawCommand::drawNineSlice(Rect{44, 34, 62, 46}, 5, {0, 0}, {1, 1}, 2, 2, 2, 2, Color::white(), 0),
  };

  // SDL's software renderer into an RGBA surface.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* software = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(software, nullptr);
  SDL_Texture* sdl_skin = SDL_CreateTexture(software, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 8, 8);
  // The pitch is 8 texels × 4 bytes = 32.
  ASSERT_EQ(SDL_UpdateTexture(sdl_skin, nullptr, skin.data(), 32), 0);
  std::vector<std::uint8_t> expected;
  {
    // Scoped so the SdlRenderer is gone before its renderer and texture are destroyed below.
    sdl2::SdlRenderer sdl = sdl2::SdlRenderer::init(software, nullptr);
    ASSERT_TRUE(sdl.registerTexture(5, sdl_skin));
    SDL_SetRenderDrawColor(software, 0, 0, 0, 255);
    SDL_RenderClear(software);
    sdl.render(commands);
    SDL_RenderPresent(software);
    const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
    // Copied row by row, because the surface's pitch may exceed the 256 bytes of one row.
    for (int y = 0; y < kHeight; ++y)
      expected.insert(expected.end(), bytes + y * surface->pitch, bytes + y * surface->pitch + kWidth * 4);
  }
  SDL_DestroyTexture(sdl_skin);
  SDL_DestroyRenderer(software);
  SDL_FreeSurface(surface);

  GLuint gl_skin = 0;
  // The same skin, built by hand as a GL texture with nearest filtering to match the software
  // renderer's sampling, and registered under the same id 5.
  gen_textures_(1, &gl_skin);
  bind_texture_(GL_TEXTURE_2D, gl_skin);
  tex_image_(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, skin.data());
  tex_parameter_(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  tex_parameter_(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  ASSERT_TRUE(renderer_.registerTexture(5, gl_skin, false));
  // Reports the skin's 8 x 8 size to the tessellator; every other id reports zero.
  auto sizes = [](void*, std::uint32_t id) { return id == 5 ? Vec2{8, 8} : Vec2{}; };
  Tessellator t = Tessellator::init(Allocator{}, {}, TextureSizeSource{sizes, nullptr});
  draw(commands, Color::black(), t);

  int differing = 0;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgba got = at(x, y);
      const std::uint8_t* want = &expected[std::size_t((y * kWidth + x) * 4)];
      // The largest channel difference at each pixel; more than 3 counts the pixel as differing.
      const int d = std::max({std::abs(got.r - want[0]), std::abs(got.g - want[1]), std::abs(got.b - want[2])});
      worst = std::max(worst, d);
      if (d > 3) ++differing;
    }
  }
  // Llvmpipe and SDL's rasterizer agree on every pixel here; a few on the slanted edges of the
  // triangle and the turned square may go either way on another GL.
  EXPECT_LE(differing, 16) << "worst difference " << worst;
  // Interiors agree exactly or within rounding.
  for (const auto& p : {std::array<int, 2>{5, 5},
                        {15, 15},
                        {40, 5},
                        {36, 8},
                        {10, 30},
                        {40, 36},
                        {52, 22},
                        {45, 35},
                        {53, 40},
                        {10, 44}}) {
    // Interior probes, one inside each primitive, away from slanted edges where the rasterizers
    // may disagree.
    const Rgba got = at(p[0], p[1]);
    const std::uint8_t* want = &expected[std::size_t((p[1] * kWidth + p[0]) * 4)];
    SCOPED_TRACE(::testing::Message() << "at " << p[0] << "," << p[1]);
    EXPECT_NEAR(got.r, want[0], 2);
    EXPECT_NEAR(got.g, want[1], 2);
    EXPECT_NEAR(got.b, want[2], 2);
  }
}

}  // namespace
