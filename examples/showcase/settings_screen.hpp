// settings_screen: a small settings screen on tarn_ui's screen layer and painter. Copy freely.
//
// The screen (UiScreen) keeps the elements, routes the pointer and the wheel to the widgets bound
// to them and keeps the list, its content and its scroll bar in step; the painter (UiPainter)
// draws every element from its style (a look per state, given where the element is made in the
// .cpp) and the widgets' state actions. What is left here is the game's own part: building the
// tree, the hooks (each carries this screen as its context), the volume label's text, the toast's
// timing and the badge's sway.
//
// One frame, in order (ShowcaseHost::frame in host.cpp is this list in code):
//   1. beginFrame() (counts frames for the log);
//   2. ui().handleInput(e) for every event of the frame (pointer, wheel, keys), translated by SdlInput;
//   3. ui().update(dt), then advance(dt): the toast's hold, the badge's sway, the volume label;
//   4. ui().layout(); painter().paintFrame(ui(), queue): painted and sorted, or the last frame kept
//      where nothing changed (the screen lays out and paints again only what was marked changed);
//   5. the host clears the target, hands queue.commands() to SdlRenderer::render and presents.
//
// Storage: the screen and the painter allocate through the allocator given to init, while they
// grow; a frame that shows no new text (the volume label changes while dragging) allocates nothing.
// Several screens may live at once: nothing here is global.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <tarn_ui.hpp>

namespace showcase {

using namespace tarn_ui;

// The texture numbers the looks use; the host registers textures under them.
inline constexpr std::uint32_t kPanelTexture = 1;  // a rounded box for nine-slicing
inline constexpr std::uint32_t kBadgeTexture = 2;  // a rounded square, tinted, rotated and scaled

inline constexpr double kCanvasWidth = 800.0;
inline constexpr double kCanvasHeight = 600.0;
inline constexpr std::size_t kRowCount = 60;

// Fixed colours of the looks and state actions, shared with the pixel probes.
namespace palette {
inline constexpr Color background{0.10f, 0.11f, 0.14f, 1.0f};
inline constexpr Color panel{0.19f, 0.21f, 0.26f, 1.0f};
inline constexpr Color text{0.94f, 0.95f, 0.97f, 1.0f};
inline constexpr Color button{0.25f, 0.42f, 0.75f, 1.0f};
inline constexpr Color button_hover{0.36f, 0.56f, 0.94f, 1.0f};
inline constexpr Color button_pressed{0.15f, 0.27f, 0.52f, 1.0f};
inline constexpr Color button_disabled{0.30f, 0.31f, 0.34f, 1.0f};
inline constexpr Color label_disabled{0.55f, 0.56f, 0.60f, 1.0f};
inline constexpr Color focus{0.45f, 0.85f, 1.0f, 1.0f};  // the ring of the focused widget
inline constexpr Color track{0.11f, 0.12f, 0.15f, 1.0f};
inline constexpr Color track_focused{0.20f, 0.26f, 0.32f, 1.0f};
inline constexpr Color fill{0.30f, 0.76f, 0.55f, 1.0f};
inline constexpr Color handle{0.90f, 0.91f, 0.93f, 1.0f};
inline constexpr Color handle_hover{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color handle_pressed{0.55f, 0.95f, 0.75f, 1.0f};
inline constexpr Color handle_edge{0.06f, 0.07f, 0.09f, 1.0f};
inline constexpr Color list{0.12f, 0.13f, 0.17f, 1.0f};
inline constexpr Color list_pressed{0.14f, 0.16f, 0.21f, 1.0f};
inline constexpr Color list_focused{0.16f, 0.22f, 0.28f, 1.0f};
inline constexpr Color row_even{0.23f, 0.25f, 0.31f, 1.0f};
inline constexpr Color row_odd{0.20f, 0.22f, 0.27f, 1.0f};
inline constexpr Color row_hover{0.30f, 0.34f, 0.44f, 1.0f};
inline constexpr Color row_pressed{0.27f, 0.30f, 0.38f, 1.0f};
inline constexpr Color scroll_track{0.24f, 0.26f, 0.32f, 1.0f};
inline constexpr Color thumb{0.55f, 0.58f, 0.66f, 1.0f};
inline constexpr Color thumb_hover{0.72f, 0.75f, 0.82f, 1.0f};
inline constexpr Color thumb_pressed{0.55f, 0.95f, 0.75f, 1.0f};
inline constexpr Color toast{0.96f, 0.76f, 0.26f, 1.0f};
inline constexpr Color toast_text{0.12f, 0.10f, 0.05f, 1.0f};
inline constexpr Color badge{1.0f, 0.45f, 0.35f, 1.0f};
}  // namespace palette

// The elements of one screen, for hosts, scripts and tests.
struct SettingsElements {
  ElementId panel = 0, glow = 0, badge = 0, apply = 0, reset = 0, locked = 0, volume_label = 0, track = 0, fill = 0,
            handle = 0, list = 0, content = 0, bar = 0, thumb = 0, toast = 0;
  // Reset's confirmation: a dimmed backdrop over the whole screen, the dialog on it.
  ElementId confirm = 0, confirm_yes = 0, confirm_no = 0;
  // A Subtitles checkbox and a Quality dropdown beside the title, and Reset's tooltip.
  ElementId subtitles = 0, quality = 0, quality_list = 0, tip = 0;
  // A text field for the player's name, right of the volume's label.
  ElementId name = 0;
  std::array<ElementId, 3> qualities{};
  std::array<ElementId, kRowCount> rows{};
};

class SettingsScreen {
 public:
  // The hooks carry this screen's address: it stays where init ran.
  SettingsScreen() noexcept = default;
  SettingsScreen(const SettingsScreen&) = delete;
  SettingsScreen& operator=(const SettingsScreen&) = delete;

  // Builds the tree, binds the widgets, gives the looks and lays out once. `measurer` sizes the
  // labels (SdlRenderer::measurer()); `log` receives one line per notable event (null: silent).
  // False when memory ran out. Destroying the screen releases everything it holds.
  bool init(Allocator allocator, TextMeasurer measurer, FILE* log) noexcept;

  void beginFrame() noexcept { ++frame_; }
  // The toast's hold and fade-out, the badge's sway and the volume label's text; after
  // ui().update(dt), before ui().layout().
  void advance(double dt) noexcept;

  [[nodiscard]] UiScreen& ui() noexcept { return ui_; }
  [[nodiscard]] const UiScreen& ui() const noexcept { return ui_; }
  [[nodiscard]] UiPainter& painter() noexcept { return painter_; }
  [[nodiscard]] const UiPainter& painter() const noexcept { return painter_; }
  [[nodiscard]] const SettingsElements& elements() const noexcept { return el_; }
  [[nodiscard]] const TextField& name() const noexcept { return name_; }
  [[nodiscard]] Rect rectOf(ElementId id) const noexcept;
  [[nodiscard]] std::uint64_t frame() const noexcept { return frame_; }

 private:
  // A style for add(); kNoStyle (and a failure noted in failed_) when memory ran out.
  StyleId addStyle(const Style& style) noexcept;
  // A child of `parent` wearing `style` and `text`; 0 (and failed_) when memory ran out.
  ElementId add(ElementId parent, std::string_view name, Anchors anchors, Offsets offsets, StyleId style,
                std::string_view text = {}) noexcept;
  void logElement(const char* format, ElementId id, Vec2 at) noexcept;
  void setHooks(Interactable* it) noexcept;
  void setVolumeText(float value) noexcept;
  [[gnu::format(printf, 2, 3)]] void logLine(const char* format, ...) noexcept;

  // The hooks, each given this screen as its context: a log line per call; Apply and Reset act too.
  void onHoverStart(ElementId id, Vec2 at);
  void onHoverEnd(ElementId id, Vec2 at);
  void onPressed(ElementId id, Vec2 at);
  void onReleased(ElementId id, Vec2 at);
  void onApply(ElementId id, Vec2 at);
  void onReset(ElementId id, Vec2 at);
  void onConfirmReset(ElementId id, Vec2 at);
  void onCancelReset(ElementId id, Vec2 at);
  void onConfirmClosed(ElementId root, OverlayClose why);
  void onSubtitles(ElementId id, bool on);
  void onQuality(ElementId id, std::size_t index);
  void onNameChanged(ElementId id, std::string_view value, bool cut);
  void onNameSubmitted(ElementId id, std::string_view value);
  void onVolumeChanging(ElementId id, float value);
  void onVolumeChanged(ElementId id, float value);
  void onListScrolling(ElementId id, Vec2 offset);
  void onListScrolled(ElementId id, Vec2 offset);
  void onBarDragging(ElementId id, float value);
  void onBarChanged(ElementId id, float value);
  void onFocusChanged(ElementId from, ElementId to);

  UiScreen ui_{};
  UiPainter painter_{};
  SettingsElements el_{};
  Toggle subtitles_{};
  Dropdown quality_{};
  Tooltip reset_tip_{};
  TextField name_{};
  bool failed_ = false;  // a creation, binding or look ran out of memory during init
  bool toast_fading_ = false;
  double toast_hold_ = 0.0;  // seconds the toast stays fully shown before fading out
  double clock_ = 0.0;
  std::array<std::array<char, 24>, kRowCount> row_labels_{};
  std::array<char, 32> volume_text_{};
  std::uint64_t frame_ = 0;
  FILE* log_ = nullptr;
};

}  // namespace showcase
