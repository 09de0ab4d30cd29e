// settings_screen: a small settings screen built from tarn_ui's public API, with the host glue a
// game would write around it. Copy freely.
//
// The library keeps elements, routes the pointer and runs the widgets; everything else is this
// host's work, done here in plain code:
//   - which widget an element belongs to (the `owner` of each element's Look);
//   - forwarding hover start/end, press, drag and release from the canvas to that widget;
//   - applying the widget's state actions (Interactable::actionsFor) and element state;
//   - writing widget values back into transforms (slider fill and handle, list offset, toast alpha);
//   - telling the list's scroll box its view and content sizes from the layout, and keeping the
//     scroll bar and the box in step both ways;
//   - turning visible elements into draw commands.
//
// One frame, in order (ShowcaseHost::frame in host.cpp is this list in code):
//   1. beginFrame(): layout from the current widget values, so the events of this frame are hit
//      tested against what they will change (and against a viewport resized since the last frame);
//   2. handleEvent(e) for every pointer and wheel event of the frame, translated by SdlInput;
//   3. advance(dt): the scroll box's coasting, the scroll bar's fade, faders and timers;
//   4. draw(queue): layout again (events and timers may have moved things), then one command per
//      primitive, sorted;
//   5. the host clears the target, hands queue.commands() to SdlRenderer::render and presents.
//
// Storage: the canvas allocates through the allocator given to init, the draw queue through its
// own; the screen itself is fixed-size. Once warm, a frame that shows no new text (the volume
// label changes while dragging) allocates nothing, here or in the SDL backend.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <tarn_ui.hpp>

namespace showcase {

using namespace tarn_ui;

// The texture numbers the screen's commands use; the host registers textures under them.
inline constexpr std::uint32_t kPanelTexture = 1;  // a rounded box for nine-slicing
inline constexpr std::uint32_t kBadgeTexture = 2;  // a rounded square, tinted, rotated and scaled

inline constexpr double kCanvasWidth = 800.0;
inline constexpr double kCanvasHeight = 600.0;
inline constexpr std::size_t kRowCount = 60;

// Fixed colours of the screen and of its state actions, shared with the pixel probes.
namespace palette {
inline constexpr Color background{0.10f, 0.11f, 0.14f, 1.0f};
inline constexpr Color panel{0.19f, 0.21f, 0.26f, 1.0f};
inline constexpr Color text{0.94f, 0.95f, 0.97f, 1.0f};
inline constexpr Color button{0.25f, 0.42f, 0.75f, 1.0f};
inline constexpr Color button_hover{0.36f, 0.56f, 0.94f, 1.0f};
inline constexpr Color button_pressed{0.15f, 0.27f, 0.52f, 1.0f};
inline constexpr Color button_disabled{0.30f, 0.31f, 0.34f, 1.0f};
inline constexpr Color label_disabled{0.55f, 0.56f, 0.60f, 1.0f};
inline constexpr Color track{0.11f, 0.12f, 0.15f, 1.0f};
inline constexpr Color fill{0.30f, 0.76f, 0.55f, 1.0f};
inline constexpr Color handle{0.90f, 0.91f, 0.93f, 1.0f};
inline constexpr Color handle_hover{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color handle_pressed{0.55f, 0.95f, 0.75f, 1.0f};
inline constexpr Color list{0.12f, 0.13f, 0.17f, 1.0f};
inline constexpr Color row_even{0.23f, 0.25f, 0.31f, 1.0f};
inline constexpr Color row_odd{0.20f, 0.22f, 0.27f, 1.0f};
inline constexpr Color list_pressed{0.14f, 0.16f, 0.21f, 1.0f};
inline constexpr Color handle_edge{0.06f, 0.07f, 0.09f, 1.0f};
inline constexpr Color scroll_track{0.24f, 0.26f, 0.32f, 1.0f};
inline constexpr Color thumb{0.55f, 0.58f, 0.66f, 1.0f};
inline constexpr Color thumb_hover{0.72f, 0.75f, 0.82f, 1.0f};
inline constexpr Color thumb_pressed{0.55f, 0.95f, 0.75f, 1.0f};
inline constexpr Color toast{0.96f, 0.76f, 0.26f, 1.0f};
inline constexpr Color toast_text{0.12f, 0.10f, 0.05f, 1.0f};
inline constexpr Color badge{1.0f, 0.45f, 0.35f, 1.0f};
}  // namespace palette

enum class WidgetKind : std::uint8_t { none, button, slider, list, scroll_bar };

// What the host keeps per element beside the canvas's record: its looks and its widget.
struct Look {
  Color color{};         // current colour; state actions overwrite it
  Color normal_color{};  // what the colour returns to when no state action applies
  float alpha = 1.0f;
  std::string_view label{};  // drawn centred in the element when not empty
  double font_size = 16.0;
  WidgetKind owner = WidgetKind::none;
  std::uint8_t owner_index = 0;  // which button, for WidgetKind::button
  bool draw_box = true;          // false: only the label is drawn
};

enum class ButtonId : std::uint8_t { apply, reset, locked, count };

struct Button {
  ElementId element = 0;
  ElementId label = 0;
  Interactable interactable{};
};

class SettingsScreen {
 public:
  static constexpr std::size_t kMaxElements = 96;

  // The hooks find the screen through its address (see onButtonClicked): it stays where init ran.
  SettingsScreen() noexcept = default;
  SettingsScreen(const SettingsScreen&) = delete;
  SettingsScreen& operator=(const SettingsScreen&) = delete;

  // Builds the canvas and the widgets. `log` receives one line per notable event (null: silent).
  // False when the canvas ran out of memory.
  bool init(Allocator allocator, FILE* log) noexcept;
  void shutdown() noexcept;

  // Widget values into transforms, then the canvas's layout pass. beginFrame and draw call it.
  void layout() noexcept;
  void beginFrame() noexcept;
  // The area the screen centres in, in canvas pixels (the render output's size).
  void setViewport(Rect viewport) noexcept { canvas_.viewport = viewport; }
  void handleEvent(const InputEvent& event) noexcept;
  void advance(double dt) noexcept;
  void draw(DrawQueue& queue) noexcept;

  // Read access for hosts and tests.
  [[nodiscard]] const UiCanvas& canvas() const noexcept { return canvas_; }
  [[nodiscard]] const Slider& volume() const noexcept { return volume_; }
  [[nodiscard]] const ScrollBox& list() const noexcept { return list_; }
  [[nodiscard]] const ScrollBar& scrollBar() const noexcept { return bar_; }
  // Where the scroll bar's thumb is drawn: ScrollBar::handleRect over the bar element's rectangle.
  [[nodiscard]] Rect thumbRect() const noexcept { return bar_.handleRect(rectOf(bar_element_)); }
  [[nodiscard]] const Fader& toastFader() const noexcept { return toast_fader_; }
  [[nodiscard]] const Button& button(ButtonId id) const noexcept { return buttons_[std::size_t(id)]; }
  [[nodiscard]] Rect rectOf(ElementId id) const noexcept;
  [[nodiscard]] ElementId trackElement() const noexcept { return track_; }
  [[nodiscard]] ElementId fillElement() const noexcept { return fill_; }
  [[nodiscard]] ElementId handleElement() const noexcept { return handle_; }
  [[nodiscard]] ElementId listElement() const noexcept { return list_box_; }
  [[nodiscard]] ElementId scrollBarElement() const noexcept { return bar_element_; }
  [[nodiscard]] ElementId listContentElement() const noexcept { return content_; }
  [[nodiscard]] ElementId toastElement() const noexcept { return toast_; }
  [[nodiscard]] ElementId badgeElement() const noexcept { return badge_; }
  [[nodiscard]] ElementId rowElement(std::size_t i) const noexcept { return rows_[i]; }
  [[nodiscard]] std::uint64_t frame() const noexcept { return frame_; }
  // Commands dropped because the queue could not grow.
  [[nodiscard]] std::uint64_t droppedCommands() const noexcept { return dropped_commands_; }

  // The hooks' side of the screen: they carry no context, so they reach the one live screen
  // through a pointer set by init (see the .cpp).
  void onButtonClicked(ButtonId id) noexcept;
  // The user moved the scroll bar (a thumb drag or a track press): the list scrolls to match.
  void onScrollBarMoved(float value) noexcept;
  [[gnu::format(printf, 2, 3)]] void logLine(const char* format, ...) noexcept;

 private:
  ElementId add(ElementId parent, std::string_view name, Anchors anchors, Offsets offsets, Color color) noexcept;
  Look& look(ElementId id) noexcept { return looks_[id < kMaxElements ? id : 0]; }
  void syncTransforms() noexcept;
  void applyStates() noexcept;
  void applyActions(const Interactable& interactable) noexcept;
  void forwardHover(ElementId from, ElementId to) noexcept;
  void syncHover() noexcept;
  void forwardPress(ElementId id, Vec2 point) noexcept;
  bool forwardDrag(Vec2 point) noexcept;
  void forwardRelease(ElementId id, Vec2 point) noexcept;
  Interactable* interactableOf(ElementId id) noexcept;
  void syncScrollBar() noexcept;
  void updateVolumeLabel() noexcept;
  void push(DrawQueue& queue, const DrawCommand& command) noexcept;
  void drawElement(DrawQueue& queue, const UiElement& element, std::int32_t order, Rect clip) noexcept;

  UiCanvas canvas_{};
  std::array<Look, kMaxElements> looks_{};
  std::array<Button, std::size_t(ButtonId::count)> buttons_{};
  Slider volume_{};
  ScrollBox list_{};
  ScrollBar bar_{};
  Fader toast_fader_{};
  // The element whose widget was last told of hover start; 0 when none.
  ElementId hover_owner_ = 0;
  double toast_hold_ = 0.0;  // seconds the toast stays fully shown before fading out
  double clock_ = 0.0;
  ElementId root_ = 0, panel_ = 0, title_ = 0, badge_ = 0, volume_label_ = 0, track_ = 0, fill_ = 0, handle_ = 0,
            list_title_ = 0, list_box_ = 0, content_ = 0, bar_element_ = 0, toast_ = 0;
  std::array<ElementId, kRowCount> rows_{};
  std::array<std::array<char, 24>, kRowCount> row_labels_{};
  std::array<char, 32> volume_text_{};
  std::uint64_t frame_ = 0;
  std::uint64_t dropped_commands_ = 0;
  FILE* log_ = nullptr;
};

}  // namespace showcase
