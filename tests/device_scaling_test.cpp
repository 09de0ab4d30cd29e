// Device scaling through the screen and the painter: a screen laid out at 1920 x 1080 reference
// units, painted and pointed at in device pixels of many shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include <tarn_ui.hpp>

#include "global_new_counter.hpp"
#include "test_resources.hpp"

namespace {

using namespace tarn_ui;
using tarn_ui_test::CountingResource;

// Every byte advances half the font size; lines are the font size high.
double fakeAdvance(void*, FontId, double size, std::string_view text) { return double(text.size()) * size / 2.0; }
double fakeLineHeight(void*, FontId, double size) { return size; }
constexpr TextMeasurer kMeasurer{&fakeAdvance, &fakeLineHeight, nullptr};

constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kWhite{1, 1, 1, 1};

bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

Rect rectOf(const DrawCommand& c) {
  return Rect{c.position.x, c.position.y, c.position.x + c.size.x, c.position.y + c.size.y};
}

// A screen at 1920 x 1080 reference units with a red button at (100, 100)-(300, 200) that counts
// its clicks; the root is unstyled and carries the mode.
struct Stage {
  explicit Stage(std::pmr::memory_resource* resource = std::pmr::new_delete_resource())
      : screen(UiScreen::init(Allocator{resource}, Rect::fromSize(0, 0, 640, 480))),
        painter(UiPainter::init(Allocator{resource}, kMeasurer)),
        queue(DrawQueue::init(Allocator{resource})) {
    root = *screen.canvas().createElement("root");
    screen.canvas().findElement(root)->transform = UiTransform2d::init(Anchors::stretch(), Offsets::zero());
    button = place(root, Rect{100, 100, 300, 200}, kRed);
    EXPECT_TRUE(screen.bindButton(button, ActionCallback::to<&Stage::onClick>(*this)));
    screen.device.enabled = true;
    screen.device.scaling.reference_size = Vec2{1920, 1080};
    screen.device.scaling.pixel_density = 2.0;
  }
  ElementId place(ElementId parent, Rect r, Color c) {
    const ElementId id = *screen.canvas().createChild(parent, "e");
    screen.canvas().findElement(id)->transform =
        UiTransform2d::init(Anchors::default_(), Offsets{r.left, r.top, r.right, r.bottom});
    Look look;
    look.fill = c;
    EXPECT_TRUE(painter.setStyle(id, *painter.addStyle(Style::of(look))));
    return id;
  }
  UiElement& element(ElementId id) { return *screen.canvas().findElement(id); }
  void setMode(ScaleToDeviceMode mode) { element(root).transform.scale_to_device = mode; }
  void paintFrame() {
    screen.layout();
    queue.clear();
    EXPECT_TRUE(painter.paint(screen, queue));
    queue.sort();
  }
  std::vector<DrawCommand> frame() {
    paintFrame();
    return {queue.commands().begin(), queue.commands().end()};
  }
  // The first queued command of colour c, or nullptr; allocates nothing.
  const DrawCommand* queued(Color c) const {
    for (const DrawCommand& d : queue.commands()) {
      if (sameColor(d.color, c)) return &d;
    }
    return nullptr;
  }
  static std::vector<DrawCommand> ofColor(const std::vector<DrawCommand>& all, Color c) {
    std::vector<DrawCommand> out;
    for (const DrawCommand& d : all) {
      if (sameColor(d.color, c)) out.push_back(d);
    }
    return out;
  }
  void click(Vec2 device_point) {
    screen.handleInput({InputEventType::mouse_move, device_point});
    screen.handleInput({InputEventType::mouse_down, device_point});
    screen.handleInput({InputEventType::mouse_up, device_point});
  }
  void onClick(ElementId, Vec2 at) {
    ++clicks;
    clicked_at = at;
  }

  UiScreen screen;
  UiPainter painter;
  DrawQueue queue;
  ElementId root = 0;
  ElementId button = 0;
  int clicks = 0;
  Vec2 clicked_at{};
};

constexpr Rect kNothing{};  // the button is not painted
constexpr Rect kDensity2{200, 200, 600, 400};

// Every affine mode on devices of every shape: where the button is painted (edges mapped and
// snapped on their own, halves away from zero, centring offsets toward zero), and a click at the
// middle of that rectangle in device pixels lands on the button in reference units.
TEST(ScreenDeviceScaling, EveryModeOnDevicesOfEveryShape) {
  struct Case {
    const char* name;
    Vec2 device;
    Rect fit, fill, fit_width, fit_height, stretch, none;
  };
  const Rect uniform_16_9{67, 67, 200, 133};  // 2/3 on both axes, no bars
  const Case cases[] = {
      {"16:9, 1280 x 720",
       {1280, 720},
       uniform_16_9,
       uniform_16_9,
       uniform_16_9,
       uniform_16_9,
       uniform_16_9,
       kDensity2},
      {"4:3, 1024 x 768: bars above and below, or a crop at the sides",
       {1024, 768},
       Rect{53, 149, 160, 203},
       Rect{-99, 71, 43, 142},
       Rect{53, 149, 160, 203},
       Rect{-99, 71, 43, 142},
       Rect{53, 71, 160, 142},
       kDensity2},
      {"21:9, 2560 x 1080: bars at the sides, or a crop above and below",
       {2560, 1080},
       Rect{420, 100, 620, 200},
       Rect{133, -47, 400, 87},
       Rect{133, -47, 400, 87},
       Rect{420, 100, 620, 200},
       Rect{133, 100, 400, 200},
       kDensity2},
      {"portrait, 1080 x 1920: the odd half pixel of the bar goes below",
       {1080, 1920},
       Rect{56, 712, 169, 769},
       Rect{-988, 178, -633, 356},
       Rect{56, 712, 169, 769},
       Rect{-988, 178, -633, 356},
       Rect{56, 178, 169, 356},
       kDensity2},
      {"1 x 1: everything shrinks to nothing", {1, 1}, kNothing, kNothing, kNothing, kNothing, kNothing, kDensity2},
      {"0 x 0: the empty mapping", {0, 0}, kNothing, kNothing, kNothing, kNothing, kNothing, kDensity2},
  };
  struct Mode {
    ScaleToDeviceMode mode;
    Rect Case::*expected;
  };
  const Mode modes[] = {{ScaleToDeviceMode::uniform_scale_to_fit, &Case::fit},
                        {ScaleToDeviceMode::uniform_scale_to_fill, &Case::fill},
                        {ScaleToDeviceMode::uniform_scale_to_fit_width, &Case::fit_width},
                        {ScaleToDeviceMode::uniform_scale_to_fit_height, &Case::fit_height},
                        {ScaleToDeviceMode::stretch_to_fit, &Case::stretch},
                        {ScaleToDeviceMode::none, &Case::none}};
  for (const Case& c : cases) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(testing::Message() << c.name << ", mode " << int(m.mode));
      Stage s;
      s.setMode(m.mode);
      s.screen.device.scaling.device_size = c.device;
      const Rect expected = c.*(m.expected);
      const std::vector<DrawCommand> painted = Stage::ofColor(s.frame(), kRed);
      if (expected == kNothing) {
        EXPECT_TRUE(painted.empty());
        s.click(Vec2{0, 0});
        EXPECT_EQ(s.clicks, 0);
        continue;
      }
      ASSERT_EQ(painted.size(), 1u);
      EXPECT_EQ(painted[0].geometry, DrawGeometry::rect);
      EXPECT_EQ(rectOf(painted[0]), expected);
      s.click(Vec2{(expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2});
      ASSERT_EQ(s.clicks, 1);
      EXPECT_TRUE(s.clicked_at.x > 100 && s.clicked_at.x < 300 && s.clicked_at.y > 100 && s.clicked_at.y < 200)
          << s.clicked_at.x << ", " << s.clicked_at.y;
      // Just outside the painted rectangle is outside the button.
      s.click(Vec2{expected.right + 2, expected.bottom + 2});
      EXPECT_EQ(s.clicks, 1);
    }
  }
}

// A projection is taken as given, whatever the device's size: the button becomes four mapped
// corners, a click on its image reaches it through the exact inverse, and a position beyond the
// horizon is a pointer leaving.
TEST(ScreenDeviceScaling, ProjectiveMappingDrawsCornersAndRoutesThroughTheInverse) {
  struct Case {
    const char* name;
    Mat3 projection;
    RectPoints corners;  // top_left, top_right, bottom_left, bottom_right
    Vec2 inside;         // a device point over the button
  };
  const Case cases[] = {
      {"half size, moved", Mat3{{{0.5, 0, 10}, {0, 0.5, 20}, {0, 0, 1}}},
       RectPoints{{60, 70}, {160, 70}, {60, 120}, {160, 120}}, Vec2{110, 95}},
      // w = 1 + y / 2000: farther down is farther away; device y never reaches 2000.
      {"tilted away", Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0.0005, 1}}},
       RectPoints{{100 / 1.05, 100 / 1.05}, {300 / 1.05, 100 / 1.05}, {100 / 1.1, 200 / 1.1}, {300 / 1.1, 200 / 1.1}},
       Vec2{200 / 1.075, 150 / 1.075}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.setMode(ScaleToDeviceMode::projective);
    s.screen.device.scaling.projection = c.projection;
    s.screen.device.scaling.device_size = Vec2{0, 0};  // plays no part
    const std::vector<DrawCommand> painted = Stage::ofColor(s.frame(), kRed);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].geometry, DrawGeometry::corners);
    EXPECT_NEAR(painted[0].position.x, c.corners.top_left.x, 1e-9);
    EXPECT_NEAR(painted[0].position.y, c.corners.top_left.y, 1e-9);
    EXPECT_NEAR(painted[0].line_start.x, c.corners.top_right.x, 1e-9);
    EXPECT_NEAR(painted[0].line_start.y, c.corners.top_right.y, 1e-9);
    EXPECT_NEAR(painted[0].line_end.x, c.corners.bottom_right.x, 1e-9);
    EXPECT_NEAR(painted[0].line_end.y, c.corners.bottom_right.y, 1e-9);
    EXPECT_NEAR(painted[0].size.x, c.corners.bottom_left.x, 1e-9);
    EXPECT_NEAR(painted[0].size.y, c.corners.bottom_left.y, 1e-9);
    s.click(c.inside);
    EXPECT_EQ(s.clicks, 1);
    EXPECT_NEAR(s.clicked_at.x, 200, 1e-9);
    EXPECT_NEAR(s.clicked_at.y, 150, 1e-9);
  }

  // Pressed, then dragged past the horizon and released there: hover ends, the press is held
  // until the release, which ends it outside everything (no click).
  Stage s;
  s.setMode(ScaleToDeviceMode::projective);
  s.screen.device.scaling.projection = cases[1].projection;
  s.frame();
  const Vec2 beyond{150, 2500};
  s.screen.handleInput({InputEventType::mouse_move, cases[1].inside});
  s.screen.handleInput({InputEventType::mouse_down, cases[1].inside});
  EXPECT_EQ(s.screen.capturedWidget(), s.button);
  s.screen.handleInput({InputEventType::mouse_move, beyond});
  EXPECT_EQ(s.screen.canvas().hovered_id, 0u);
  EXPECT_EQ(s.screen.capturedWidget(), s.button);
  EXPECT_EQ(s.element(s.button).state, ElementState::pressed);
  EXPECT_TRUE(s.screen.handleInput({InputEventType::mouse_up, beyond}));
  EXPECT_EQ(s.screen.capturedWidget(), 0u);
  EXPECT_EQ(s.element(s.button).state, ElementState::normal);
  EXPECT_EQ(s.clicks, 0);
  s.frame();  // layout hit-tests the missed pointer again: still nothing
  EXPECT_EQ(s.screen.canvas().hovered_id, 0u);
  EXPECT_EQ(s.screen.hoveredWidget(), 0u);

  // A singular projection shows nothing and takes no pointer.
  s.screen.device.scaling.projection = Mat3::zero();
  EXPECT_TRUE(Stage::ofColor(s.frame(), kRed).empty());
  s.click(cases[1].inside);
  EXPECT_EQ(s.clicks, 0);
}

// The mode is the root's, unless the screen's setting wins; the canvas is laid out in reference
// units whatever the device.
TEST(ScreenDeviceScaling, TheRootsModeAppliesUnlessTheScreenSettingWins) {
  Stage s;
  s.screen.device.scaling.device_size = Vec2{3840, 2160};
  s.screen.device.scaling.pixel_density = 1.0;
  s.setMode(ScaleToDeviceMode::uniform_scale_to_fit);
  EXPECT_EQ(rectOf(Stage::ofColor(s.frame(), kRed)[0]), (Rect{200, 200, 600, 400}));
  EXPECT_EQ(s.screen.canvas().viewport, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(s.element(s.root).computed_rect, (Rect{0, 0, 1920, 1080}));

  s.screen.device.mode_wins = true;  // scaling.mode is none, at density 1
  EXPECT_EQ(rectOf(Stage::ofColor(s.frame(), kRed)[0]), (Rect{100, 100, 300, 200}));
  s.screen.device.scaling.mode = ScaleToDeviceMode::stretch_to_fit;
  s.screen.device.scaling.device_size = Vec2{960, 2160};
  EXPECT_EQ(rectOf(Stage::ofColor(s.frame(), kRed)[0]), (Rect{50, 200, 150, 400}));
  EXPECT_EQ(s.screen.deviceMapping().mode, ScaleToDeviceMode::stretch_to_fit);

  s.screen.device.enabled = false;  // off: the canvas's units are device pixels again
  EXPECT_EQ(s.screen.deviceMapping(), DeviceMapping{});
  EXPECT_EQ(rectOf(Stage::ofColor(s.frame(), kRed)[0]), (Rect{100, 100, 300, 200}));
  s.click(Vec2{110, 110});
  EXPECT_EQ(s.clicks, 1);
}

// Each edge is mapped and snapped on its own: neighbours that share an edge in reference units
// share it in device pixels at every scale, a one-unit outline is one pixel at 1x and two at 2x and
// never vanishes in between, and the outline's edges meet the fill's and each other's exactly.
TEST(ScreenDeviceScaling, EdgesSnapToWholeDevicePixelsAndStayShared) {
  struct Case {
    const char* name;
    double density;
    double border_min, border_max;  // device pixels of a one-unit border
  };
  const Case cases[] = {{"1x", 1.0, 1, 1}, {"1.25x", 1.25, 1, 2}, {"1.5x", 1.5, 1, 2}, {"2x", 2.0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.screen.device.scaling.pixel_density = c.density;  // mode none
    // Three neighbours at odd places, each with a one-unit outline.
    const Color fills[3] = {kGreen, kBlue, kGrey};
    const Color lines[3] = {Color{1, 1, 0, 1}, Color{0, 1, 1, 1}, Color{1, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
      const double left = 7 + 13.0 * i;
      const ElementId id = s.place(s.root, Rect{left, 5, left + 13, 22}, fills[i]);
      StyleId style = 0;
      ASSERT_TRUE(s.painter.styleOf(id, &style));
      s.painter.style(style)->looks[0].outline = LookOutline{lines[i], 1.0};
    }
    const std::vector<DrawCommand> all = s.frame();
    Rect fill_rects[3];
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const std::vector<DrawCommand> fill = Stage::ofColor(all, fills[i]);
      const std::vector<DrawCommand> edges = Stage::ofColor(all, lines[i]);
      ASSERT_EQ(fill.size(), 1u);
      ASSERT_EQ(edges.size(), 4u);  // top, bottom, left, right
      const Rect f = rectOf(fill[0]);
      fill_rects[i] = f;
      const Rect top = rectOf(edges[0]);
      const Rect bottom = rectOf(edges[1]);
      const Rect left = rectOf(edges[2]);
      const Rect right = rectOf(edges[3]);
      for (const Rect& r : {f, top, bottom, left, right}) {
        for (const double v : {r.left, r.top, r.right, r.bottom}) EXPECT_EQ(v, std::round(v));
      }
      EXPECT_EQ(f.left, std::round(c.density * (7 + 13.0 * i)));
      for (const double width : {top.height(), bottom.height(), left.width(), right.width()}) {
        EXPECT_GE(width, c.border_min);
        EXPECT_LE(width, c.border_max);
      }
      // The outline lies on the fill's edges and its pieces meet without gap or overlap.
      EXPECT_EQ(top.left, f.left);
      EXPECT_EQ(top.top, f.top);
      EXPECT_EQ(top.right, f.right);
      EXPECT_EQ(bottom.bottom, f.bottom);
      EXPECT_EQ(left.left, f.left);
      EXPECT_EQ(right.right, f.right);
      EXPECT_EQ(left.top, top.bottom);
      EXPECT_EQ(right.top, top.bottom);
      EXPECT_EQ(left.bottom, bottom.top);
      EXPECT_EQ(right.bottom, bottom.top);
    }
    EXPECT_EQ(fill_rects[0].right, fill_rects[1].left);
    EXPECT_EQ(fill_rects[1].right, fill_rects[2].left);
  }
}

// A scroll view's clip is mapped and snapped like the view's own fill, so content is cut exactly
// at the view's painted edge; content wholly outside is not pushed.
TEST(ScreenDeviceScaling, ClipRectanglesAreMappedLikeTheRectangles) {
  Stage s;
  s.screen.device.scaling.pixel_density = 1.25;
  const ElementId view = s.place(s.root, Rect{11, 13, 211, 113}, kGrey);
  const ElementId content = s.place(view, Rect{0, 0, 200, 400}, kBlue);
  s.place(content, Rect{0, 300, 200, 320}, kGreen);  // below the view
  ASSERT_TRUE(s.screen.bindScrollBox(view, content));
  const std::vector<DrawCommand> all = s.frame();
  const std::vector<DrawCommand> view_fill = Stage::ofColor(all, kGrey);
  const std::vector<DrawCommand> inside = Stage::ofColor(all, kBlue);
  ASSERT_EQ(view_fill.size(), 1u);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(view_fill[0].clip_rect, kNoClip);
  EXPECT_EQ(inside[0].clip_rect, rectOf(view_fill[0]));
  EXPECT_EQ(inside[0].clip_rect, (Rect{14, 16, 264, 141}));
  EXPECT_TRUE(Stage::ofColor(all, kGreen).empty());
}

// Labels are laid out in device pixels: the font at its device size (the vertical scale), the box
// mapped, so a wider device fits more on a line and the commands carry device positions.
TEST(ScreenDeviceScaling, LabelsAreLaidOutAtTheDeviceSize) {
  struct Line {
    std::string_view text;
    Vec2 position;
    Vec2 size;
  };
  struct Case {
    const char* name;
    ScaleToDeviceMode mode;
    Vec2 device;
    double font_size;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"1x: wraps in the 96-pixel box",
       ScaleToDeviceMode::uniform_scale_to_fit,
       {1920, 1080},
       16,
       {{"one two", {12, 12}, {56, 16}}, {"three", {12, 28}, {40, 16}}}},
      {"2x: the same lines, twice the size",
       ScaleToDeviceMode::uniform_scale_to_fit,
       {3840, 2160},
       32,
       {{"one two", {24, 24}, {112, 32}}, {"three", {24, 56}, {80, 32}}}},
      {"stretched 2 x 1.5: glyphs at 24, a 192-pixel box holds the whole text",
       ScaleToDeviceMode::stretch_to_fit,
       {3840, 1620},
       24,
       {{"one two three", {24, 18}, {156, 24}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.setMode(c.mode);
    s.screen.device.scaling.device_size = c.device;
    const ElementId row = s.place(s.root, Rect{10, 10, 110, 50}, kGrey);
    StyleId style = 0;
    ASSERT_TRUE(s.painter.styleOf(row, &style));
    s.painter.style(style)->looks[0].label = LookLabel{
        "", 0, 16.0, kWhite, HorizontalAlignment::left, VerticalAlignment::top, true, false, Offsets{2, 2, 2, 2}};
    ASSERT_TRUE(s.painter.setText(row, "one two three"));
    std::vector<DrawCommand> text;
    for (const DrawCommand& d : s.frame()) {
      if (d.primitive_type == DrawPrimitiveType::text) text.push_back(d);
    }
    ASSERT_EQ(text.size(), c.lines.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(text[i].text(), c.lines[i].text);
      EXPECT_EQ(text[i].font_size, c.font_size);
      EXPECT_EQ(text[i].position, c.lines[i].position);
      EXPECT_EQ(text[i].size, c.lines[i].size);
    }
  }
}

// Without scaling, and with scaling at one device pixel per unit, the commands are the same.
TEST(ScreenDeviceScaling, OneToOneScalingPaintsWhatNoScalingPaints) {
  Stage s;
  const ElementId view = s.place(s.root, Rect{10, 10, 210, 110}, kGrey);
  const ElementId content = s.place(view, Rect{0, 0, 200, 400}, kBlue);
  const ElementId turned = s.place(content, Rect{20, 20, 60, 40}, kGreen);
  s.element(turned).transform.rotation = 0.5;
  ASSERT_TRUE(s.screen.bindScrollBox(view, content));
  StyleId style = 0;
  ASSERT_TRUE(s.painter.styleOf(view, &style));
  s.painter.style(style)->looks[0].outline = LookOutline{kWhite, 2.0};
  s.painter.style(style)->looks[0].label.text = "Title";
  s.screen.device.enabled = false;
  const std::vector<DrawCommand> plain = s.frame();
  s.screen.device.enabled = true;
  s.screen.device.scaling.pixel_density = 1.0;
  s.screen.device.scaling.reference_size = Vec2{640, 480};  // the canvas's viewport
  const std::vector<DrawCommand> scaled = s.frame();
  ASSERT_EQ(plain.size(), 9u);  // the button; the view's fill, 4 edges and label; content; turned
  EXPECT_EQ(scaled, plain);
}

// A window resize or a move to another display is a field write: the next frame paints and routes
// at the new size, and nothing allocates, labels included.
TEST(ScreenDeviceScaling, ARunTimeResizeTakesEffectNextFrameWithoutAllocating) {
  CountingResource resource;
  Stage s(&resource);
  s.setMode(ScaleToDeviceMode::uniform_scale_to_fit);
  StyleId style = 0;
  ASSERT_TRUE(s.painter.styleOf(s.button, &style));
  s.painter.style(style)->looks[0].label.text = "Play";
  for (int i = 0; i < 20; ++i) {
    const ElementId row = s.place(s.root, Rect{400, 100 + 30.0 * i, 700, 125 + 30.0 * i}, kGrey);
    ASSERT_TRUE(s.painter.setText(row, i % 2 == 0 ? "Settings" : "Quit"));
    StyleId row_style = 0;
    ASSERT_TRUE(s.painter.styleOf(row, &row_style));
    s.painter.style(row_style)->looks[0].label.wrap = true;
  }
  s.paintFrame();
  s.screen.device.scaling.device_size = Vec2{3840, 2160};
  s.paintFrame();
  const std::size_t calls = resource.allocations + resource.deallocations;
  const std::size_t global_calls = tarn_ui_test::global_new_calls;
  struct Case {
    Vec2 device;
    Rect button;
  };
  const Case cases[] = {{{1280, 720}, {67, 67, 200, 133}},
                        {{2560, 1440}, {133, 133, 400, 267}},
                        {{1920, 1080}, {100, 100, 300, 200}},
                        {{3840, 2160}, {200, 200, 600, 400}},
                        {{2560, 1080}, {420, 100, 620, 200}}};
  int expected_clicks = 0;
  for (const Case& c : cases) {
    // No SCOPED_TRACE here: its message is allocated with the global operator new.
    s.screen.device.scaling.device_size = c.device;
    s.paintFrame();
    const DrawCommand* painted = s.queued(kRed);
    ASSERT_NE(painted, nullptr) << c.device.x;
    EXPECT_EQ(rectOf(*painted), c.button) << c.device.x;
    s.click(Vec2{c.button.left + 2, c.button.top + 2});
    EXPECT_EQ(s.clicks, ++expected_clicks) << c.device.x;
  }
  EXPECT_EQ(resource.allocations + resource.deallocations, calls);
  EXPECT_EQ(tarn_ui_test::global_new_calls, global_calls);
}

}  // namespace
