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
//     focus is on it and shown: focusedElement() and focusVisible(); otherwise selected instead of
//     normal or hover while the screen marks it selected: UiScreen::isSelected). Pressed and
//     disabled keep their looks on a selected element, and the shown focus wins over selected;
//     a selected element shows no hover look of its own; an element given a state by
//     setLookState wears that one instead;
//   - changed by the state actions the bound widgets select for their current state (see
//     StateAction): colour replaces the fill colour (a tint of the fill's texture; the label's
//     colour when the look has no fill), alpha sets the opacity, sprite and font go through the
//     host's resolvers, visibility shows or hides, projective_transform maps the four corners;
//     the stored look is never changed, so leaving the state restores it;
//   - clipped by every enclosing scroll view and clip element (setClip) to its rectangle, and not
//     pushed at all when clipped away entirely;
//   - hidden with an invisible ancestor, and faded with a fader's level or a scroll bar's fade on
//     an ancestor (a bar's handle element takes initial_handle_alpha, the bar initial_scroll_bar_alpha);
//   - rotated or scaled elements as quads from their four transformed corners (labels stay upright);
//   - labels laid out by the text cache (wrapping, alignment, ellipsis) in the element's rectangle
//     less the label's padding, one text command per line.
// Axis-aligned edges are snapped to whole pixels when snap_to_pixels is set.
//
// Device scaling: with the screen's device scaling on (UiScreen::device), the elements' rectangles
// are reference units and everything is painted in device pixels through screen.deviceMapping():
// each edge mapped and snapped on its own (DeviceMapping::mapRectSnapped), so edges shared in
// reference units stay shared and a one-unit outline is exactly one pixel wide at 1x and two at
// 2x; clip rectangles mapped the same way; turned and projected corners, and every element of a
// projective mapping, mapped corner by corner (an element with a corner beyond the horizon is not
// drawn). Labels are laid out in device pixels: the label's box mapped (not snapped), the font at
// deviceFontSize, so text commands carry device positions and sizes. Lengths of a look (outline
// width, padding, font size) are reference units; a frame's border widths stay texture pixels,
// drawn at that size. In projective mode a label stays upright in the bounding box of its mapped
// box, and a frame or clip takes the bounding box of its mapped rectangle. A change of scale
// clears the text cache (its storage is kept). With scaling off the canvas's units are device
// pixels and nothing is mapped.
//
// Storage: styles, element looks, the text cache and scratch space grow through the allocator given
// to init; a steady frame (the same elements, unchanged labels) allocates nothing.
// Frame: queue.clear(); painter.paint(screen, queue); queue.sort(); render. Or, keeping the last
// frame where nothing changed: painter.paintFrame(screen, queue); render.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "tarn_ui_draw.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_layout_stack.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_scaling.hpp"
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
  // False leaves the centre empty (a border only). That needs the texture's size in pixels, to cut
  // its region: with texture_size (0, 0) the whole frame is drawn, centre included.
  bool fill_center = true;
  Vec2 texture_size{};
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
  selected = 5,  // a checked toggle, the chosen radio button or tab (UiScreen::setSelected)
};

// The look of each interaction state. Style::of(look) wears the same look in every state; change
// single states after it.
struct Style {
  std::array<Look, 6> looks{};

  static constexpr Style of(const Look& look) noexcept { return Style{{look, look, look, look, look, look}}; }
  [[nodiscard]] constexpr Look& operator[](LookState state) noexcept { return looks[std::size_t(state)]; }
  [[nodiscard]] constexpr const Look& operator[](LookState state) const noexcept { return looks[std::size_t(state)]; }
};

using StyleId = std::uint32_t;
// No style: an element created with it is laid out and takes input but is not painted.
inline constexpr StyleId kNoStyle = 0xFFFFFFFFu;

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
  // Valid until the next addStyle; nullptr for an unknown id. The non-const one counts as a change
  // of the style (see paintFrame).
  [[nodiscard]] Style* style(StyleId id) noexcept;
  [[nodiscard]] const Style* style(StyleId id) const noexcept;

  // The element wears the style (many elements may wear one). Errors: out_of_memory (unchanged).
  Result<void> setStyle(ElementId element, StyleId style) noexcept;
  // The element's own label text, in place of its style's; the bytes are the caller's and must
  // live while the element is painted. Errors: out_of_memory (unchanged).
  Result<void> setText(ElementId element, std::string_view text) noexcept;
  // The element's own label text, copied into storage the painter keeps for the element (grown
  // through the allocator only when the text outgrows it, so a label rewritten every frame at the
  // same length or shorter allocates nothing). Text past kMaxOwnedText bytes is cut at a UTF-8
  // boundary. Errors: out_of_memory (unchanged).
  static constexpr std::size_t kMaxOwnedText = 4096;
  Result<void> setOwnedText(ElementId element, std::string_view text) noexcept;
  // One call for what every screen does per element: creates a child of `parent` on the screen's
  // canvas with the transform, the style (kNoStyle: none) and, when not empty, its own label text
  // (copied, as setOwnedText). Errors: out_of_memory or identifiers_exhausted from the canvas
  // (nothing created), out_of_memory from the look (the element exists, without its look).
  Result<ElementId> createChild(UiScreen& screen, ElementId parent, std::string_view name,
                                const UiTransform2d& transform, StyleId style = kNoStyle,
                                std::string_view text = {}) noexcept;
  // Forgets the element's style and text (and frees its owned text): it is no longer painted.
  void clearLook(ElementId element) noexcept;
  // The element's own label text (setText's view or setOwnedText's copy); empty when it has none.
  [[nodiscard]] std::string_view textOf(ElementId element) const noexcept {
    const ElementLook* look = findLook(element);
    return look != nullptr && look->has_text ? look->text : std::string_view{};
  }
  // The style the element wears, or false.
  [[nodiscard]] bool styleOf(ElementId element, StyleId* out) const noexcept;

  // The element wears its style's look of `state` whatever its own state, focus and selection:
  // the parts of a control (a text field's text and caret) show the control's state. followState
  // goes back to the element's own. Each call that changes something marks the element for the
  // next paintFrame. Errors: out_of_memory (unchanged).
  Result<void> setLookState(ElementId element, LookState state) noexcept;
  void followState(ElementId element) noexcept;
  // The element clips what its descendants paint to its rectangle, as a scroll view does (a text
  // field's long value scrolls inside it). Painting only: give the descendants no widgets, or they
  // take the pointer outside it. A change repaints the whole next paintFrame. Errors: out_of_memory.
  Result<void> setClip(ElementId element, bool clips) noexcept;

  // Pushes the screen's elements (see the header comment). Returns out_of_memory when the queue or
  // the painter's scratch could not grow; what was pushed before stays queued.
  Result<void> paint(const UiScreen& screen, DrawQueue& queue) noexcept;

  // The whole frame into a queue the painter keeps for itself: clears it, paints and sorts, or,
  // when the screen is in incremental mode (settings.incremental_layout) and the queue still holds
  // this painter's last frame, keeps that frame:
  //   - nothing changed (UiScreen::changesSince, this painter's styles, texts, resolvers, snapping
  //     and the device mapping): the queue is left as it is, sorted;
  //   - the screen lists the elements that changed (states, shown focus, rectangles moved by the
  //     layout with their subtrees, fades), or their style or text changed (setStyle, setText):
  //     those elements are painted again and their commands written over their old ones, or
  //     spliced in when they are more or fewer, and the queue is sorted again only if that broke
  //     its order. An element that only moved, by whole pixels, keeps its commands, moved where
  //     they lie, when that gives what painting it gives bit for bit (an upright element without
  //     device scaling or state action overrides, in the look, alpha and draw order it was painted
  //     with, its edges and its look's lengths on a grid of 1/256 pixel);
  //   - the screen reports subtrees that a layout moved as a whole (a scrolled list's content,
  //     ScreenChanges::subtrees): of the elements under them, those that drew last frame or draw
  //     now are painted again as above, and those more than a pixel outside their clip before
  //     and after are passed over, one by one or a run of the store at a time (by the bounds the
  //     screen keeps for hit testing, UiScreen::runBounds), without device scaling or state
  //     action overrides in play. An element passed over keeps what it inherited from its
  //     ancestors out of date: a later patch that needs it paints the whole frame;
  //   - anything else, or a frame whose draw orders decrease in store order, or an element listed
  //     whose widget has state actions: the whole frame is painted again.
  // The result equals clear, paint and sort, provided the host marks what it writes on the
  // screen (UiScreen::markChanged), calls setText again after rewriting a label's bytes in place,
  // and, after writing through style(), calls it again before the frame (each call of the
  // non-const style() counts as a change of every element). Returns true when commands were
  // written, false when the queue was kept. Errors: out_of_memory, as paint (the next call paints
  // the whole frame again). A screen destroyed and another constructed at the same address is
  // not always told apart from the first: call repaintAll() then.
  Result<bool> paintFrame(const UiScreen& screen, DrawQueue& queue) noexcept;
  // What the last paintFrame did: 0 when it kept the queue, the elements it painted again when it
  // patched (not those whose commands it moved), and every element of the canvas when it painted
  // the whole frame.
  [[nodiscard]] std::size_t lastFramePainted() const noexcept { return last_frame_painted_; }
  // Makes the next paintFrame paint the whole frame.
  void repaintAll() noexcept { frame_valid_ = false; }

  // Snaps axis-aligned edges to whole pixels (halves away from zero).
  bool snap_to_pixels = true;
  SpriteResolver sprites{};
  FontResolver fonts{};

  [[nodiscard]] TextLayoutCache& textCache() noexcept { return text_; }
  [[nodiscard]] const TextLayoutCache& textCache() const noexcept { return text_; }

  // Sizes elements to their labels for the automatic layout (UiScreen::setContentMeasurer): the
  // element's text (setText, else its style's normal look's) laid out by this painter's text cache
  // at the look's font and size in reference units, wrapped at max_width less the label's padding
  // when the look wraps and max_width is finite; the widest line by the lines' height, plus the
  // padding. Under device scaling the text is laid out at the device size of the last paint and
  // brought back to reference units, so that it fits the box it is painted in (a paint at a new
  // scale counts as a content change: the next layout measures again). An element without a
  // style measures 0 x 0, one without text its padding. Measuring fills the text cache as painting
  // does. The painter must stay where it is while the measurer
  // is in use (it holds the painter's address).
  [[nodiscard]] ContentMeasurer contentMeasurer() noexcept {
    return ContentMeasurer{&UiPainter::measureLabel, this, &UiPainter::contentRevision};
  }

 private:
  static std::uint64_t contentRevision(const void* context) noexcept {
    return static_cast<const UiPainter*>(context)->content_revision_;
  }
  static Vec2 measureLabel(void* context, ElementId element, double max_width) noexcept;

  struct ElementLook {
    ElementId id = 0;  // 0: empty slot
    StyleId style = 0xFFFFFFFFu;
    bool has_style = false;
    bool has_text = false;
    std::string_view text{};
    // Storage of setOwnedText, kept for reuse while the element has a look.
    char* owned = nullptr;
    std::uint32_t owned_capacity = 0;
    // setLookState's state, or kFollowState.
    std::uint8_t look_state = kFollowState;
    bool clips = false;
  };
  static constexpr std::uint8_t kFollowState = 0xFF;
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
  // Per store index, during a paint: what the element passes down to its children. The clip (in
  // device pixels) is the element's own clip, cut to its rectangle when it clips (a scroll view or
  // setClip), so each parent's cut is made once rather than once per child.
  struct Inherited {
    Rect clip = kNoClip;
    float fade = 1.0f;
    bool hidden = false;
    // Children lie inside a scroll view or clip element: `clip` is a real one.
    bool clipped = false;
    // A scroll bar passes its handle element `handle` the alpha `handle_alpha`.
    ElementId handle = 0;
    float handle_alpha = 1.0f;
    // The element's layer (see UiScreen::setLayer), which children inherit unless they set their own.
    std::int32_t layer = 0;
    // The paint turns children away by cull_rect, the clip grown by a pixel (paint sets cull_ for
    // a frame without overrides or device scaling; the rectangle is set only with the flag).
    bool cull = false;
    Rect cull_rect{};
  };
  // What an element is painted with of what it inherits, in device pixels.
  struct Inheritance {
    Rect clip = kNoClip;
    float fade = 1.0f;
    std::int32_t layer = 0;
    float parent_handle_alpha = 1.0f;
    bool hidden = false;
    bool clipped = false;
    const Override* o = nullptr;
  };

  // What paint found for one store index, reused while nothing it depends on changed.
  // 128 bytes a record: the paint loop finds a record by a shift.
  struct alignas(64) Cached {
    ElementId id = 0;
    std::size_t parent_index = 0;
    const ElementLook* look = nullptr;
    ScreenBinding binding{};
    // The text cache's entry of the element's label last frame.
    std::uint32_t text_hint = kNoTextHint;
    // The commands the last paint pushed for the element: queue positions [first, first + count).
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // The layer the element gives its subtree (UiScreen::ownLayer), or kInheritLayer.
    std::int32_t own_layer = kInheritLayer;
    // Its widget had state actions when it was last painted.
    bool had_actions = false;
    // Its binding has a fader or a scroll bar: its fade is not its parent's.
    bool fades = false;
    // It clips its children: a scroll view, or an element given setClip.
    bool clips = false;
    // Neither fades, clips nor sets its own layer: it passes down what it inherits.
    bool plain = false;
    // An element of this paint named it as its parent. Until one does, paint skips writing what an
    // element turned away by its clip passes down; the first child to name it has that written.
    bool has_children = false;
    // paintFrame's marks: the patch that found the element under a moved subtree, and the frame
    // (frame_mark_) in which a patch left it unpainted, off its clip: its `inherited_` entry is
    // then out of date, and an element painted under it needs the whole frame painted again.
    std::uint64_t moved_in = 0;
    std::uint64_t culled_in = 0;
    // Set with culled_in: the ancestor, painted then, whose clip holds the element's.
    std::uint32_t clip_from = 0;
    // The patch (listed_mark_) that found it listed.
    std::uint64_t listed_in = 0;
  };
  static_assert(sizeof(Cached) == 128, "the paint loop finds a record by a shift");
  static constexpr std::int32_t kInheritLayer = std::numeric_limits<std::int32_t>::min();
  // What paintElement drew an element with, per store index, for shiftAt: its rectangle (canvas
  // units), its look (style and state) and alpha. `valid` only for an upright element painted
  // without device scaling or an override, whose commands then follow from these alone.
  struct Painted {
    Rect rect{};
    float alpha = 0.0f;
    StyleId style = 0;
    LookState state = LookState::normal;
    bool valid = false;
  };
  // Where an element is drawn, in device pixels: the axis-aligned rectangle (snapped) and, for
  // turned or projected elements and in projective mode, the four corners.
  struct Placement {
    Rect rect{};
    RectPoints corners{};
    bool use_corners = false;
    // False when a corner has no image (beyond a projection's horizon).
    bool drawable = true;
  };

  ElementLook* findLook(ElementId id) noexcept;
  [[nodiscard]] const ElementLook* findLook(ElementId id) const noexcept;
  Result<ElementLook*> lookSlot(ElementId id) noexcept;
  bool growLooks() noexcept;
  template <class T>
  bool growArray(T*& data, std::size_t& capacity, std::size_t needed) noexcept;
  void gatherActors(const UiScreen& screen) noexcept;
  void collectOverrides(const UiScreen& screen) noexcept;
  void markDirty(ElementId id) noexcept;
  Result<void> paintAll(const UiScreen& screen, DrawQueue& queue) noexcept;
  [[nodiscard]] bool frameKept(const UiScreen& screen, const DrawQueue& queue) const noexcept;
  bool patchFrame(const UiScreen& screen, DrawQueue& queue, std::span<const ElementId> elements,
                  std::span<const ElementId> subtrees) noexcept;
  bool paintMoved(const UiScreen& screen, std::span<const ElementId> subtrees, std::size_t first_listed,
                  std::size_t& count, DrawQueue& queue) noexcept;
  [[nodiscard]] bool parentCulled(std::span<const UiElement> store, std::size_t i) const noexcept;
  [[nodiscard]] bool childClip(std::span<const UiElement> store, std::size_t owner, Rect* out) const noexcept;
  bool patchAt(const UiCanvas& canvas, std::span<const UiElement> store, std::size_t i, std::size_t slot) noexcept;
  bool shiftAt(const UiCanvas& canvas, std::span<const UiElement> store, std::size_t i, DrawQueue& queue) noexcept;
  [[nodiscard]] LookState lookStateFor(const UiElement& e, const ElementLook& element_look) const noexcept;
  [[nodiscard]] static float alphaOf(const Look& look, const Override* o, const ScreenBinding& binding,
                                     const Inheritance& inherited) noexcept;
  void keepFrame(const UiScreen& screen, const DrawQueue& queue) noexcept;
  void sortIfOutOfOrder(DrawQueue& queue) noexcept;
  void addOverride(const StateAction& action) noexcept;
  [[nodiscard]] const Override* overrideFor(ElementId id) const noexcept;
  [[nodiscard]] Rect deviceRect(Rect reference) const noexcept;
  [[nodiscard]] Rect deviceClip(Rect reference) const noexcept;
  [[nodiscard]] Placement place(const UiCanvas& canvas, const UiElement& e, const Override* o) const noexcept;
  Result<void> pushDeviceRect(Rect reference, Color color, std::int32_t order, Rect clip,
                              DrawQueue& queue) const noexcept;
  void refreshCached(const UiScreen& screen, const UiElement& e, std::size_t i) noexcept;
  std::size_t parentOf(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i) noexcept;
  std::size_t findParent(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i) noexcept;
  void passDown(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i) noexcept;
  Inheritance inherit(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i,
                      std::size_t parent_index) noexcept;
  [[nodiscard]] static TextLabel labelOf(const Rect& rect, const LookLabel& l, std::string_view text,
                                         FontId font) noexcept;
  bool shiftText(const UiElement& e, const Look& look, std::string_view text, std::uint32_t& text_hint,
                 std::span<DrawCommand> commands) noexcept;
  Inheritance inheritAt(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i) noexcept;
  // False when the queue or the text cache ran out of memory.
  bool paintAt(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i, DrawQueue& queue) noexcept;
  bool paintFrom(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i, std::size_t parent_index,
                 DrawQueue& queue) noexcept;
  bool paintWith(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i, std::size_t parent_index,
                 DrawQueue& queue) noexcept;
  bool paintElement(const UiCanvas& canvas, const UiElement& e, const ElementLook& element_look, const Override* o,
                    const ScreenBinding& binding, const Inheritance& inherited, std::uint32_t& text_hint,
                    Painted& painted, DrawQueue& queue) noexcept;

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
  // The screen's interactables in UiScreen::forEachInteractable's order, gathered while the cache
  // below holds (not valid when memory ran out: the screen is walked instead).
  const Interactable** actors_ = nullptr;
  std::size_t actor_count_ = 0;
  std::size_t actor_capacity_ = 0;
  bool actors_valid_ = false;
  // The paint under way turns elements away by their parents' Inherited::cull_rect.
  bool cull_ = false;
  // Some interactable has state actions (set by collectOverrides; true when actors_ is not valid).
  bool any_actions_ = true;
  Inherited* inherited_ = nullptr;
  std::size_t inherited_capacity_ = 0;
  Cached* cached_ = nullptr;
  std::size_t cached_capacity_ = 0;
  // Grown with cached_; written while record_painted_ (from paintFrame on: a paint of the host's
  // own clears it and leaves the frame to be painted whole by the next paintFrame).
  bool record_painted_ = false;
  Painted* painted_ = nullptr;
  std::size_t painted_capacity_ = 0;
  // The cache holds for this screen generation, look generation and store.
  std::uint64_t cached_screen_generation_ = ~0ull;
  const void* cached_screen_ = nullptr;
  const UiElement* cached_elements_ = nullptr;
  std::uint64_t look_generation_ = 0;
  // Counts changes of texts and styles (what contentMeasurer measures).
  std::uint64_t content_revision_ = 0;
  std::uint64_t cached_look_generation_ = ~0ull;
  TextLayoutCache text_{};
  // The paint under way: whether the screen scales to the device, and its mapping then.
  bool scaled_ = false;
  // The screen had a layer set or an overlay open: commands carry UiScreen::paintOrder.
  bool layered_ = false;
  DeviceMapping map_{};
  // Where the element being painted goes, when it is not an upright rectangle.
  Placement placed_{};
  // The scale the text cache's layouts were made at.
  Vec2 text_scale_{1.0, 1.0};
  // Whether the last paint pushed its commands in non-decreasing draw order.
  bool painted_in_order_ = true;

  // The frame paintFrame left in a queue, and what it was painted from.
  bool frame_valid_ = false;
  const DrawQueue* frame_queue_ = nullptr;
  const DrawCommand* frame_data_ = nullptr;
  std::uint64_t frame_length_ = 0;
  std::uint64_t frame_serial_ = 0;
  std::uint64_t frame_style_generation_ = 0;
  std::size_t frame_element_count_ = 0;
  bool frame_snap_ = true;
  SpriteResolver frame_sprites_{};
  FontResolver frame_fonts_{};
  std::uint64_t style_generation_ = 0;
  std::size_t last_frame_painted_ = 0;
  // Counts the whole frames paintFrame painted (Cached::culled_in) and the patches that followed
  // moved subtrees (Cached::moved_in).
  std::uint64_t frame_mark_ = 1;
  std::uint64_t moved_mark_ = 0;
  std::uint64_t listed_mark_ = 0;
  // Per run of UiScreen::kBoundsRun store elements, so that paintMoved can pass a whole run over
  // (run_count_ of them hold for the frame; none after a refused allocation).
  struct Run {
    std::uint32_t painted = 0;    // its elements that pushed commands in the frame
    bool turned = false;          // one may be turned or scaled (since the last whole frame)
    std::uint64_t passed_in = 0;  // the patch (moved_mark_) that passed it over
    std::uint64_t stale_in = 0;   // the frame (frame_mark_) since which its inherited_ entries may be out of date
    // Added to the queue positions of its elements (Cached::first): a splice before the run moves
    // them all alike, and writes this instead of every element's. A whole paint starts it at 0.
    std::int64_t shift = 0;
    std::uint64_t listed_in = 0;  // the patch (listed_mark_) that found one of its elements listed
  };
  [[nodiscard]] std::size_t positionOf(std::size_t i) const noexcept;
  void notePositions(std::size_t store_size, std::size_t count) noexcept;
  void noteRuns(const UiCanvas& canvas) noexcept;
  Run* runs_ = nullptr;
  std::size_t run_capacity_ = 0;
  std::size_t run_count_ = 0;
  // Elements whose style or text changed since the frame (past capacity: all of them).
  ElementId* dirty_ = nullptr;
  std::size_t dirty_count_ = 0;
  std::size_t dirty_capacity_ = 0;
  bool dirty_overflow_ = false;
  // An element painted again by paintFrame: its store index, and where its new commands lie in patch_.
  struct Patch {
    std::size_t index = 0;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
  };
  // Looks shiftAt found with their lengths on the grid or not, by their index among the styles'
  // looks (a few at a time: the elements of a list share a few; forgotten by each patch).
  struct GridLook {
    const Look* look = nullptr;
    bool fits = false;
  };
  std::array<GridLook, 16> grid_looks_{};
  Patch* patches_ = nullptr;
  std::size_t patch_capacity_ = 0;
  // The new commands of the elements painted again.
  DrawQueue patch_{};
};

}  // namespace tarn_ui
