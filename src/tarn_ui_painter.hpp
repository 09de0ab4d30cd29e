// tarn_ui_painter: a screen's elements painted into a DrawQueue from looks, state actions and text.
//
// A UiPainter keeps styles (a look per interaction state) and, per element, which style it wears
// and the text of its label. paint() walks the canvas in store order (the order of hit testing:
// later elements lie above earlier ones, so a parent created before its children lies under them)
// and pushes each visible element's fill or nine-slice frame, outline and label lines, with the
// element's draw_order, for the queue's stable sort. Elements with no style are not painted (their
// children still are).
//
// Per element, what is painted:
//   - the look of its state (element.state; focused instead of normal or hover while the screen's
//     focus is on it and shown: focusedElement() and focusVisible());
//   - changed by the state actions the bound widgets select for their current state (see
//     StateAction): colour replaces the fill colour (a tint of the fill's texture; the label's
//     colour when the look has no fill), alpha sets the opacity, sprite and font go through the
//     host's resolvers, visibility shows or hides, projective_transform maps the four corners;
//     the stored look is never changed, so leaving the state restores it;
//   - clipped by every enclosing scroll view (its element's rectangle), and not pushed at all when
//     clipped away entirely;
//   - hidden with an invisible ancestor, and faded with a fader's level or a scroll bar's fade on
//     an ancestor (a bar's handle element takes initial_handle_alpha, the bar initial_scroll_bar_alpha);
//   - rotated or scaled elements as quads from their four transformed corners (labels stay upright);
//   - labels laid out by the text cache (wrapping, alignment, ellipsis) in the element's rectangle
//     less the label's padding, one text command per line.
// Axis-aligned edges are snapped to whole pixels when snap_to_pixels is set.
//
// Storage: styles, element looks, the text cache and scratch space grow through the allocator given
// to init; a steady frame (the same elements, unchanged labels) allocates nothing.
// Frame: queue.clear(); painter.paint(screen, queue); queue.sort(); render.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn_ui_draw.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_screen.hpp"
#include "tarn_ui_text.hpp"

namespace tarn_ui {

// A nine-slice frame drawn over the element's rectangle; none while texture_id is 0.
struct LookFrame {
  std::uint32_t texture_id = 0;
  Vec2 uv_min{0.0, 0.0};
  Vec2 uv_max{1.0, 1.0};
  // Border widths in pixels, of the texture and on screen alike.
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  Color color = Color::white();
};

// Lines inside the element's edges; none while width is 0 or less.
struct LookOutline {
  Color color = Color::white();
  double width = 0.0;
};

struct LookLabel {
  // The style's text; an element's own text (UiPainter::setText) takes its place.
  std::string_view text{};
  FontId font = 0;
  double font_size = 16.0;
  Color color = Color::white();
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::middle;
  bool wrap = false;
  bool ellipsis = false;
  // Insets of the label's box from the element's rectangle, in pixels (positive shrinks).
  Offsets padding{};
};

struct Look {
  // The fill: the colour, over the texture's uv rectangle when texture_id is not 0. No fill is
  // pushed when texture_id is 0 and the colour's alpha is 0.
  Color fill = Color::transparent();
  std::uint32_t texture_id = 0;
  Vec2 uv_min{0.0, 0.0};
  Vec2 uv_max{1.0, 1.0};
  BlendMode blend = BlendMode::alpha;
  LookFrame frame{};
  LookOutline outline{};
  LookLabel label{};
  // Multiplies the alpha of everything the look draws.
  float opacity = 1.0f;
};

enum class LookState : std::uint8_t {
  normal = 0,
  hover = 1,
  pressed = 2,
  disabled = 3,
  focused = 4,
};

// The look of each interaction state. Style::of(look) wears the same look in every state; change
// single states after it.
struct Style {
  std::array<Look, 5> looks{};

  static constexpr Style of(const Look& look) noexcept { return Style{{look, look, look, look, look}}; }
  [[nodiscard]] constexpr Look& operator[](LookState state) noexcept { return looks[std::size_t(state)]; }
  [[nodiscard]] constexpr const Look& operator[](LookState state) const noexcept {
    return looks[std::size_t(state)];
  }
};

using StyleId = std::uint32_t;

// Sprite and font actions name assets by path; the host's resolvers turn them into numbers.
struct SpriteImage {
  std::uint32_t texture_id = 0;
  Vec2 uv_min{0.0, 0.0};
  Vec2 uv_max{1.0, 1.0};
};
struct SpriteResolver {
  // False: the action is ignored.
  bool (*resolve)(void* context, std::string_view sprite_path, std::uint32_t cell_index, SpriteImage* out) = nullptr;
  void* context = nullptr;
};
struct FontResolver {
  // False: the action is ignored.
  bool (*resolve)(void* context, std::string_view font_path, std::uint32_t effect_index, FontId* out) = nullptr;
  void* context = nullptr;
};

class UiPainter {
 public:
  // Allocates nothing and cannot fail. The allocator's resource and the measurer's context must
  // outlive the painter.
  static UiPainter init(Allocator allocator, TextMeasurer measurer, TextCacheLimits text_limits = {}) noexcept;

  UiPainter() noexcept = default;
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;
  UiPainter(UiPainter&& other) noexcept;
  UiPainter& operator=(UiPainter&& other) noexcept;
  ~UiPainter() { deinit(); }
  void deinit() noexcept;

  // A new style; change it later through style(). Errors: out_of_memory (nothing added).
  Result<StyleId> addStyle(const Style& style) noexcept;
  // Valid until the next addStyle; nullptr for an unknown id.
  [[nodiscard]] Style* style(StyleId id) noexcept;
  [[nodiscard]] const Style* style(StyleId id) const noexcept;

  // The element wears the style (many elements may wear one). Errors: out_of_memory (unchanged).
  Result<void> setStyle(ElementId element, StyleId style) noexcept;
  // The element's own label text, in place of its style's; the bytes are the caller's and must
  // live while the element is painted. Errors: out_of_memory (unchanged).
  Result<void> setText(ElementId element, std::string_view text) noexcept;
  // Forgets the element's style and text: it is no longer painted.
  void clearLook(ElementId element) noexcept;
  // The style the element wears, or false.
  [[nodiscard]] bool styleOf(ElementId element, StyleId* out) const noexcept;

  // Pushes the screen's elements (see the header comment). Returns out_of_memory when the queue or
  // the painter's scratch could not grow; what was pushed before stays queued.
  Result<void> paint(const UiScreen& screen, DrawQueue& queue) noexcept;

  // Snaps axis-aligned edges to whole pixels (halves away from zero).
  bool snap_to_pixels = true;
  SpriteResolver sprites{};
  FontResolver fonts{};

  [[nodiscard]] TextLayoutCache& textCache() noexcept { return text_; }

 private:
  struct ElementLook {
    ElementId id = 0;  // 0: empty slot
    StyleId style = 0xFFFFFFFFu;
    bool has_style = false;
    bool has_text = false;
    std::string_view text{};
  };
  // What the state actions of the current frame change on one element.
  struct Override {
    ElementId target = 0;
    bool has_color = false;
    bool has_alpha = false;
    bool has_visibility = false;
    bool has_sprite = false;
    bool has_font = false;
    bool has_matrix = false;
    bool visible = true;
    Color color{};
    float alpha = 1.0f;
    SpriteImage sprite{};
    FontId font = 0;
    std::array<std::array<float, 3>, 3> m{};
  };
  // Per store index, during a paint: the clip, the inherited fade and whether an ancestor hides it.
  struct Inherited {
    Rect clip = kNoClip;
    float fade = 1.0f;
    bool hidden = false;
    // Facts about this element its children need: it is a scroll view (they are clipped to it),
    // or a scroll bar whose handle element is `handle`, drawn with `handle_alpha`.
    bool is_scroll_view = false;
    ElementId handle = 0;
    float handle_alpha = 1.0f;
  };

  // What paint found for one store index, reused while nothing it depends on changed.
  struct Cached {
    ElementId id = 0;
    std::size_t parent_index = 0;
    const ElementLook* look = nullptr;
    ScreenBinding binding{};
  };

  ElementLook* findLook(ElementId id) noexcept;
  [[nodiscard]] const ElementLook* findLook(ElementId id) const noexcept;
  Result<ElementLook*> lookSlot(ElementId id) noexcept;
  bool growLooks() noexcept;
  template <class T>
  bool growArray(T*& data, std::size_t& capacity, std::size_t needed) noexcept;
  void collectOverrides(const UiScreen& screen) noexcept;
  void addOverride(const StateAction& action) noexcept;
  [[nodiscard]] const Override* overrideFor(ElementId id) const noexcept;
  Result<void> paintElement(const UiCanvas& canvas, const UiElement& e, const ElementLook& element_look,
                            const ScreenBinding& binding, const Inherited& inherited, float parent_handle_alpha,
                            DrawQueue& queue) noexcept;

  std::pmr::memory_resource* resource_ = std::pmr::get_default_resource();
  Style* styles_ = nullptr;
  std::size_t style_count_ = 0;
  std::size_t style_capacity_ = 0;
  // Open addressing by element identifier, at most half full.
  ElementLook* looks_ = nullptr;
  std::size_t look_capacity_ = 0;
  std::size_t look_count_ = 0;
  Override* overrides_ = nullptr;
  std::size_t override_count_ = 0;
  std::size_t override_capacity_ = 0;
  Inherited* inherited_ = nullptr;
  std::size_t inherited_capacity_ = 0;
  Cached* cached_ = nullptr;
  std::size_t cached_capacity_ = 0;
  // The cache holds for this screen generation, look generation and store.
  std::uint64_t cached_screen_generation_ = ~0ull;
  const void* cached_screen_ = nullptr;
  const UiElement* cached_elements_ = nullptr;
  std::uint64_t look_generation_ = 0;
  std::uint64_t cached_look_generation_ = ~0ull;
  TextLayoutCache text_{};
};

}  // namespace tarn_ui
