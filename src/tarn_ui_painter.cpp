#include "tarn_ui_painter.hpp"
#include "tarn_ui_painter_internal.hpp"
#include "tarn_ui_screen_internal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <variant>

namespace tarn_ui {

using painter_detail::bounds;
using painter_detail::hasStateActions;
using painter_detail::intersect;
using painter_detail::isEmpty;
using painter_detail::isUpright;
using painter_detail::lookStateOf;
using painter_detail::outsideClip;
using painter_detail::outsideCull;
using painter_detail::snapped;
using painter_detail::withAlpha;

namespace {

std::size_t homeOf(ElementId id, std::size_t capacity) noexcept {
  std::uint64_t h = id * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h) & (capacity - 1);
}

// Column vectors: (x', y', w') = m * (x, y, 1), then divided by w'. A point whose w' is not above
// zero (behind the projection) keeps its place, so the quad degrades instead of flipping.
Vec2 project(const std::array<std::array<float, 3>, 3>& m, Vec2 p) noexcept {
  const double x = double(m[0][0]) * p.x + double(m[0][1]) * p.y + double(m[0][2]);
  const double y = double(m[1][0]) * p.x + double(m[1][1]) * p.y + double(m[1][2]);
  const double w = double(m[2][0]) * p.x + double(m[2][1]) * p.y + double(m[2][2]);
  if (!(w > 0.0) || !std::isfinite(w)) return p;
  return Vec2{x / w, y / w};
}

RectPoints projectCorners(const std::array<std::array<float, 3>, 3>& m, const RectPoints& c) noexcept {
  return RectPoints{.top_left = project(m, c.top_left),
                    .top_right = project(m, c.top_right),
                    .bottom_left = project(m, c.bottom_left),
                    .bottom_right = project(m, c.bottom_right)};
}

RectPoints cornersOf(Rect r) noexcept {
  return RectPoints{.top_left = Vec2{r.left, r.top},
                    .top_right = Vec2{r.right, r.top},
                    .bottom_left = Vec2{r.left, r.bottom},
                    .bottom_right = Vec2{r.right, r.bottom}};
}

// Shrinks a pair of opposite border widths to fit `room`: a negative width counts as 0, and a pair
// wider than the room is scaled down in proportion (the rule a renderer applies to a nine-slice).
void fitBorders(double& a, double& b, double room) noexcept {
  a = std::fmax(a, 0.0);
  b = std::fmax(b, 0.0);
  if (a + b > room && a + b > 0.0) {
    const double k = room / (a + b);
    a *= k;
    b *= k;
  }
}

// The grid of a frame without its centre: cell edges on screen (xs, ys, from the rectangle's left
// or top edge to its right or bottom one) and in the texture (us, vs, from uv_min to uv_max).
struct FrameGrid {
  double xs[4]{};
  double ys[4]{};
  double us[4]{};
  double vs[4]{};
};

// One axis of the grid: from `lo` to `hi` on screen, from `u0` to `u1` in a texture `texels` wide.
void frameAxis(double lo, double hi, double u0, double u1, double texels, double near, double far, double* xs,
               double* us) noexcept {
  const double left = std::fmin(lo, hi);
  const double right = std::fmax(lo, hi);
  fitBorders(near, far, std::fabs(u1 - u0) * texels);
  fitBorders(near, far, right - left);
  xs[0] = left;
  xs[1] = std::fmin(left + near, right);
  xs[2] = std::fmax(right - far, xs[1]);
  xs[3] = right;
  const double du = u1 >= u0 ? 1.0 : -1.0;
  const double u_lo = std::fmin(u0, u1);
  const double u_hi = std::fmax(u0, u1);
  us[0] = u0;
  us[1] = std::clamp(u0 + du * near / texels, u_lo, u_hi);
  us[2] = std::clamp(u1 - du * far / texels, u_lo, u_hi);
  us[3] = u1;
}

// The borders are fitted as a nine-slice's: to the texture's region, then to the rectangle. False
// when nothing is to be drawn: a border, the region or the rectangle is not finite.
bool frameGrid(const LookFrame& f, Rect rect, FrameGrid* grid) noexcept {
  const double values[] = {f.left,     f.top,       f.right,    f.bottom,   rect.left,  rect.top,
                           rect.right, rect.bottom, f.uv_min.x, f.uv_min.y, f.uv_max.x, f.uv_max.y};
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  frameAxis(rect.left, rect.right, f.uv_min.x, f.uv_max.x, f.texture_size.x, f.left, f.right, grid->xs, grid->us);
  frameAxis(rect.top, rect.bottom, f.uv_min.y, f.uv_max.y, f.texture_size.y, f.top, f.bottom, grid->ys, grid->vs);
  return true;
}

}  // namespace

UiPainter UiPainter::init(Allocator allocator, TextMeasurer measurer, TextCacheLimits text_limits) noexcept {
  UiPainter p;
  p.resource_ = allocator.resource();
  p.text_ = TextLayoutCache::init(allocator, measurer, text_limits);
  p.patch_ = DrawQueue::init(allocator);
  return p;
}

UiPainter::UiPainter(UiPainter&& other) noexcept { *this = std::move(other); }

UiPainter& UiPainter::operator=(UiPainter&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  resource_ = other.resource_;
  styles_ = std::exchange(other.styles_, nullptr);
  style_count_ = std::exchange(other.style_count_, 0);
  style_capacity_ = std::exchange(other.style_capacity_, 0);
  looks_ = std::exchange(other.looks_, nullptr);
  look_capacity_ = std::exchange(other.look_capacity_, 0);
  look_count_ = std::exchange(other.look_count_, 0);
  actors_ = std::exchange(other.actors_, nullptr);
  actor_count_ = std::exchange(other.actor_count_, 0);
  actor_capacity_ = std::exchange(other.actor_capacity_, 0);
  actors_valid_ = false;
  overrides_ = std::exchange(other.overrides_, nullptr);
  override_count_ = std::exchange(other.override_count_, 0);
  override_capacity_ = std::exchange(other.override_capacity_, 0);
  inherited_ = std::exchange(other.inherited_, nullptr);
  inherited_capacity_ = std::exchange(other.inherited_capacity_, 0);
  cached_ = std::exchange(other.cached_, nullptr);
  cached_capacity_ = std::exchange(other.cached_capacity_, 0);
  painted_ = std::exchange(other.painted_, nullptr);
  painted_capacity_ = std::exchange(other.painted_capacity_, 0);
  cached_screen_ = nullptr;
  ++look_generation_;
  dirty_ = std::exchange(other.dirty_, nullptr);
  dirty_count_ = std::exchange(other.dirty_count_, 0);
  dirty_capacity_ = std::exchange(other.dirty_capacity_, 0);
  patch_ = std::move(other.patch_);
  patches_ = std::exchange(other.patches_, nullptr);
  patch_capacity_ = std::exchange(other.patch_capacity_, 0);
  runs_ = std::exchange(other.runs_, nullptr);
  run_capacity_ = std::exchange(other.run_capacity_, 0);
  run_count_ = std::exchange(other.run_count_, 0);
  frame_valid_ = false;
  other.frame_valid_ = false;
  text_ = std::move(other.text_);
  text_scale_ = other.text_scale_;
  snap_to_pixels = other.snap_to_pixels;
  sprites = other.sprites;
  fonts = other.fonts;
  return *this;
}

void UiPainter::deinit() noexcept {
  for (std::size_t i = 0; i < look_capacity_; ++i) {
    if (looks_[i].id != 0 && looks_[i].owned != nullptr) {
      resource_->deallocate(looks_[i].owned, looks_[i].owned_capacity, 1);
    }
  }
  if (styles_ != nullptr) resource_->deallocate(styles_, sizeof(Style) * style_capacity_, alignof(Style));
  if (looks_ != nullptr) resource_->deallocate(looks_, sizeof(ElementLook) * look_capacity_, alignof(ElementLook));
  if (overrides_ != nullptr)
    resource_->deallocate(overrides_, sizeof(Override) * override_capacity_, alignof(Override));
  if (actors_ != nullptr) resource_->deallocate(actors_, sizeof(*actors_) * actor_capacity_, alignof(Interactable*));
  actors_ = nullptr;
  actor_count_ = actor_capacity_ = 0;
  actors_valid_ = false;
  if (inherited_ != nullptr) {
    resource_->deallocate(inherited_, sizeof(Inherited) * inherited_capacity_, alignof(Inherited));
  }
  if (cached_ != nullptr) resource_->deallocate(cached_, sizeof(Cached) * cached_capacity_, alignof(Cached));
  cached_ = nullptr;
  cached_capacity_ = 0;
  if (painted_ != nullptr) resource_->deallocate(painted_, sizeof(Painted) * painted_capacity_, alignof(Painted));
  painted_ = nullptr;
  painted_capacity_ = 0;
  cached_screen_ = nullptr;
  ++look_generation_;
  if (dirty_ != nullptr) resource_->deallocate(dirty_, sizeof(ElementId) * dirty_capacity_, alignof(ElementId));
  dirty_ = nullptr;
  dirty_count_ = dirty_capacity_ = 0;
  patch_.deinit();
  if (patches_ != nullptr) resource_->deallocate(patches_, sizeof(Patch) * patch_capacity_, alignof(Patch));
  patches_ = nullptr;
  patch_capacity_ = 0;
  if (runs_ != nullptr) resource_->deallocate(runs_, sizeof(Run) * run_capacity_, alignof(Run));
  runs_ = nullptr;
  run_capacity_ = run_count_ = 0;
  frame_valid_ = false;
  styles_ = nullptr;
  looks_ = nullptr;
  overrides_ = nullptr;
  inherited_ = nullptr;
  style_count_ = style_capacity_ = look_capacity_ = look_count_ = override_count_ = override_capacity_ =
      inherited_capacity_ = 0;
  text_.deinit();
}

// ---- styles and element looks ----

Result<StyleId> UiPainter::addStyle(const Style& style) noexcept {
  if (style_count_ >= 0xFFFFFFFEu || !growArray(styles_, style_capacity_, style_count_ + 1)) {
    return Error::out_of_memory;
  }
  styles_[style_count_] = style;
  return static_cast<StyleId>(style_count_++);
}

Style* UiPainter::style(StyleId id) noexcept {
  ++style_generation_;
  ++content_revision_;
  return id < style_count_ ? &styles_[id] : nullptr;
}
const Style* UiPainter::style(StyleId id) const noexcept { return id < style_count_ ? &styles_[id] : nullptr; }

UiPainter::ElementLook* UiPainter::findLook(ElementId id) noexcept {
  return const_cast<ElementLook*>(std::as_const(*this).findLook(id));
}

const UiPainter::ElementLook* UiPainter::findLook(ElementId id) const noexcept {
  if (look_capacity_ == 0 || id == 0) return nullptr;
  for (std::size_t i = homeOf(id, look_capacity_);; i = (i + 1) & (look_capacity_ - 1)) {
    if (looks_[i].id == id) return &looks_[i];
    if (looks_[i].id == 0) return nullptr;
  }
}

bool UiPainter::growLooks() noexcept {
  const std::size_t grown_capacity = look_capacity_ == 0 ? 64 : look_capacity_ * 2;
  ElementLook* grown = nullptr;
  try {
    grown = static_cast<ElementLook*>(resource_->allocate(sizeof(ElementLook) * grown_capacity, alignof(ElementLook)));
  } catch (...) {
    return false;
  }
  for (std::size_t i = 0; i < grown_capacity; ++i) new (grown + i) ElementLook{};
  for (std::size_t i = 0; i < look_capacity_; ++i) {
    if (looks_[i].id == 0) continue;
    std::size_t j = homeOf(looks_[i].id, grown_capacity);
    while (grown[j].id != 0) j = (j + 1) & (grown_capacity - 1);
    grown[j] = looks_[i];
  }
  if (looks_ != nullptr) resource_->deallocate(looks_, sizeof(ElementLook) * look_capacity_, alignof(ElementLook));
  looks_ = grown;
  look_capacity_ = grown_capacity;
  ++look_generation_;
  return true;
}

Result<UiPainter::ElementLook*> UiPainter::lookSlot(ElementId id) noexcept {
  if (ElementLook* found = findLook(id)) return found;
  if (id == 0) return Error::invalid_element;
  if ((look_count_ + 1) * 2 > look_capacity_ && !growLooks()) return Error::out_of_memory;
  std::size_t i = homeOf(id, look_capacity_);
  while (looks_[i].id != 0) i = (i + 1) & (look_capacity_ - 1);
  looks_[i] = ElementLook{};
  looks_[i].id = id;
  ++look_count_;
  ++look_generation_;
  return &looks_[i];
}

Result<void> UiPainter::setStyle(ElementId element, StyleId style_id) noexcept {
  const Result<ElementLook*> slot = lookSlot(element);
  if (!slot) return slot.error();
  (*slot)->style = style_id;
  (*slot)->has_style = true;
  markDirty(element);
  return {};
}

Result<void> UiPainter::setText(ElementId element, std::string_view text) noexcept {
  const Result<ElementLook*> slot = lookSlot(element);
  if (!slot) return slot.error();
  (*slot)->text = text;
  (*slot)->has_text = true;
  markDirty(element);
  return {};
}

Result<void> UiPainter::setOwnedText(ElementId element, std::string_view text) noexcept {
  if (text.size() > kMaxOwnedText) {
    std::size_t cut = kMaxOwnedText;
    // Back off continuation bytes (10xxxxxx) so the cut falls before a whole character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text = text.substr(0, cut);
  }
  const Result<ElementLook*> slot = lookSlot(element);
  if (!slot) return slot.error();
  ElementLook& look = **slot;
  // The same text again (a label rewritten every frame) changes nothing and paints nothing.
  if (look.has_text && look.owned != nullptr && look.text.data() == look.owned && look.text == text) return {};
  if (look.owned_capacity < text.size()) {
    const std::size_t grown =
        std::min<std::size_t>(kMaxOwnedText, std::max<std::size_t>(text.size(), 2u * look.owned_capacity));
    char* storage = nullptr;
    try {
      storage = static_cast<char*>(resource_->allocate(grown, 1));
    } catch (...) {
      return Error::out_of_memory;
    }
    // Copied before the old storage goes: the text may be a part of it.
    std::memcpy(storage, text.data(), text.size());
    if (look.owned != nullptr) resource_->deallocate(look.owned, look.owned_capacity, 1);
    look.owned = storage;
    look.owned_capacity = static_cast<std::uint32_t>(grown);
  } else if (!text.empty()) {
    std::memmove(look.owned, text.data(), text.size());
  }
  look.text = std::string_view{look.owned, text.size()};
  look.has_text = true;
  markDirty(element);
  return {};
}

Result<ElementId> UiPainter::createChild(UiScreen& screen, ElementId parent, std::string_view name,
                                         const UiTransform2d& transform, StyleId style,
                                         std::string_view text) noexcept {
  const Result<ElementId> id = screen.canvas().createChild(parent, name);
  if (!id) return id.error();
  screen.canvas().findElement(*id)->transform = transform;
  if (style != kNoStyle) {
    if (const Result<void> styled = setStyle(*id, style); !styled) return styled.error();
  }
  if (!text.empty()) {
    if (const Result<void> labelled = setOwnedText(*id, text); !labelled) return labelled.error();
  }
  return *id;
}

Vec2 UiPainter::measureLabel(void* context, ElementId element, double max_width) noexcept {
  auto& self = *static_cast<UiPainter*>(context);
  const ElementLook* element_look = self.findLook(element);
  if (element_look == nullptr || !element_look->has_style || element_look->style >= self.style_count_) return {};
  const Look& look = self.styles_[element_look->style][LookState::normal];
  const LookLabel& l = look.label;
  const Vec2 padding{l.padding.left + l.padding.right, l.padding.top + l.padding.bottom};
  const std::string_view text = element_look->has_text ? element_look->text : l.text;
  if (text.empty()) return padding;
  // At the device size of the last paint, as the label will be laid out there: glyph advances do
  // not scale in proportion, so a box measured at the reference size could wrap its text.
  const Vec2 scale = self.text_scale_;
  const bool device = scale.x > 0.0 && scale.y > 0.0 && std::isfinite(scale.x) && std::isfinite(scale.y) &&
                      !(scale.x == 1.0 && scale.y == 1.0);
  const Vec2 to_device = device ? scale : Vec2{1.0, 1.0};
  TextLabel label{};
  label.text = text;
  label.font = l.font;
  label.font_size = l.font_size * to_device.y;
  label.wrap = l.wrap && std::isfinite(max_width);
  label.box = Rect{0.0, 0.0, label.wrap ? std::fmax(0.0, max_width - padding.x) * to_device.x : 0.0, 0.0};
  const Result<TextLayout> laid = self.text_.layout(label);
  if (!laid) return padding;
  double width = 0.0;
  for (const TextLine& line : (*laid).lines) width = std::fmax(width, line.width);
  const double height = static_cast<double>((*laid).lines.size()) * (*laid).line_height;
  // A millionth of a pixel more than the text needs, so that the box mapped back to the device,
  // with its rounding, still holds the widest line and nothing wraps.
  const double slack = device ? 1e-6 : 0.0;
  return Vec2{(width + slack) / to_device.x + padding.x, height / to_device.y + padding.y};
}

bool UiPainter::styleOf(ElementId element, StyleId* out) const noexcept {
  const ElementLook* look = findLook(element);
  if (look == nullptr || !look->has_style) return false;
  if (out != nullptr) *out = look->style;
  return true;
}

Result<void> UiPainter::setLookState(ElementId element, LookState state) noexcept {
  // A value past the last state wears the normal look (a style has one look per state).
  const auto wanted = static_cast<std::uint8_t>(state) <= static_cast<std::uint8_t>(LookState::selected)
                          ? static_cast<std::uint8_t>(state)
                          : std::uint8_t{0};
  if (const ElementLook* found = findLook(element); found != nullptr && found->look_state == wanted) return {};
  const Result<ElementLook*> slot = lookSlot(element);
  if (!slot) return slot.error();
  (*slot)->look_state = wanted;
  markDirty(element);
  return {};
}

void UiPainter::followState(ElementId element) noexcept {
  ElementLook* found = findLook(element);
  if (found == nullptr || found->look_state == kFollowState) return;
  found->look_state = kFollowState;
  markDirty(element);
}

Result<void> UiPainter::setClip(ElementId element, bool clips) noexcept {
  const ElementLook* found = findLook(element);
  if ((found == nullptr && !clips) || (found != nullptr && found->clips == clips)) return {};
  const Result<ElementLook*> slot = lookSlot(element);
  if (!slot) return slot.error();
  (*slot)->clips = clips;
  ++style_generation_;  // the descendants' clips changed: the next frame is painted whole
  ++look_generation_;   // and paint's per-element facts are gathered again
  return {};
}

void UiPainter::clearLook(ElementId element) noexcept {
  ElementLook* found = findLook(element);
  if (found == nullptr) return;
  ++content_revision_;
  if (found->owned != nullptr) resource_->deallocate(found->owned, found->owned_capacity, 1);
  // Backward-shift deletion keeps every probe run whole.
  const std::size_t mask = look_capacity_ - 1;
  std::size_t hole = static_cast<std::size_t>(found - looks_);
  for (std::size_t j = (hole + 1) & mask; looks_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t k = homeOf(looks_[j].id, look_capacity_);
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (stays) continue;
    looks_[hole] = looks_[j];
    hole = j;
  }
  looks_[hole] = ElementLook{};
  --look_count_;
  ++look_generation_;
}

// ---- state actions ----

void UiPainter::addOverride(const StateAction& action) noexcept {
  const ElementId target = targetOf(action);
  if (target == 0) return;
  Override* o = nullptr;
  for (std::size_t i = 0; i < override_count_; ++i) {
    if (overrides_[i].target == target) o = &overrides_[i];
  }
  if (o == nullptr) {
    // Beyond the scratch's room (memory ran out growing it) further targets are left unchanged.
    if (!growArray(overrides_, override_capacity_, override_count_ + 1)) return;
    o = &overrides_[override_count_++];
    *o = Override{};
    o->target = target;
  }
  if (const auto* c = std::get_if<ColorAction>(&action)) {
    o->has_color = true;
    o->color = c->color;
  } else if (const auto* a = std::get_if<AlphaAction>(&action)) {
    o->has_alpha = true;
    o->alpha = a->alpha;
  } else if (const auto* v = std::get_if<VisibilityAction>(&action)) {
    o->has_visibility = true;
    o->visible = v->visible;
  } else if (const auto* s = std::get_if<SpriteAction>(&action)) {
    SpriteImage image{};
    if (sprites.resolve != nullptr && sprites.resolve(sprites.context, s->sprite_path, s->cell_index, &image)) {
      o->has_sprite = true;
      o->sprite = image;
    }
  } else if (const auto* f = std::get_if<FontAction>(&action)) {
    FontId font = 0;
    if (fonts.resolve != nullptr && fonts.resolve(fonts.context, f->font_path, f->effect_index, &font)) {
      o->has_font = true;
      o->font = font;
    }
  } else if (const auto* m = std::get_if<ProjectiveTransformAction>(&action)) {
    o->has_matrix = true;
    o->m = m->m;
  }
}

void UiPainter::gatherActors(const UiScreen& screen) noexcept {
  std::size_t count = 0;
  screen.forEachInteractable([&count](ElementId, const Interactable&) { ++count; });
  actors_valid_ = growArray(actors_, actor_capacity_, count);
  if (!actors_valid_) return;
  actor_count_ = 0;
  screen.forEachInteractable([this](ElementId, const Interactable& it) { actors_[actor_count_++] = &it; });
}

// Later actions on the same target win, in the screen's order of interactables.
void UiPainter::collectOverrides(const UiScreen& screen) noexcept {
  override_count_ = 0;
  any_actions_ = !actors_valid_;
  if (!actors_valid_) {
    screen.forEachInteractable([this](ElementId, const Interactable& it) {
      for (const StateAction& action : it.actionsFor(it.state)) addOverride(action);
    });
    return;
  }
  for (std::size_t k = 0; k < actor_count_; ++k) {
    const Interactable& it = *actors_[k];
    if (!hasStateActions(&it)) continue;
    any_actions_ = true;
    for (const StateAction& action : it.actionsFor(it.state)) addOverride(action);
  }
}

const UiPainter::Override* UiPainter::overrideFor(ElementId id) const noexcept {
  for (std::size_t i = 0; i < override_count_; ++i) {
    if (overrides_[i].target == id) return &overrides_[i];
  }
  return nullptr;
}

// ---- painting ----

// snapped() is snapRect without branches (a zero may lose its sign, which no renderer sees).
[[gnu::always_inline]] inline Rect UiPainter::deviceRect(Rect reference) const noexcept {
  const Rect device = map_.mapRect(reference);
  return snap_to_pixels ? snapped(device) : device;
}

Rect UiPainter::deviceClip(Rect reference) const noexcept {
  if (!scaled_) return reference;
  if (!map_.projective()) return deviceRect(reference);
  // A projected clip is no rectangle: its bounding box clips less than it should, never more.
  const MappedCorners c = map_.mapCorners(reference);
  if (!c.valid) return kNoClip;  // it reaches past the horizon: nothing to cut
  const Rect box = bounds(c.corners);
  return snap_to_pixels ? snapRect(box) : box;
}

UiPainter::Placement UiPainter::place(const UiCanvas& canvas, const UiElement& e, const Override* o) const noexcept {
  const UiTransform2d& t = e.transform;
  const bool turned = t.rotation != 0.0 || t.scale.x != 1.0 || t.scale.y != 1.0;
  const bool projected = o != nullptr && o->has_matrix;
  const auto turnedCorners = [&] {
    const UiElement* parent = canvas.findElement(e.parent_id);
    return t.computeTransformedPoints(parent == nullptr ? canvas.viewport : parent->computed_rect);
  };
  Placement at{};
  if (!scaled_) {
    at.rect = snap_to_pixels ? snapped(e.computed_rect) : e.computed_rect;
    at.use_corners = turned || projected;
    if (!at.use_corners) return at;
    at.corners = turned ? turnedCorners() : cornersOf(at.rect);
    if (projected) at.corners = projectCorners(o->m, at.corners);
    return at;
  }
  at.use_corners = turned || projected || map_.projective();
  if (!map_.projective()) at.rect = deviceRect(e.computed_rect);
  if (!at.use_corners) return at;
  // Corners are turned and projected in reference units, then mapped.
  RectPoints reference = turned ? turnedCorners() : cornersOf(e.computed_rect);
  if (projected) reference = projectCorners(o->m, reference);
  const MappedPoint tl = map_.mapPoint(reference.top_left);
  const MappedPoint tr = map_.mapPoint(reference.top_right);
  const MappedPoint bl = map_.mapPoint(reference.bottom_left);
  const MappedPoint br = map_.mapPoint(reference.bottom_right);
  at.corners = RectPoints{tl.point, tr.point, bl.point, br.point};
  at.drawable = tl.valid && tr.valid && bl.valid && br.valid;
  if (map_.projective()) {
    const MappedCorners box = map_.mapCorners(e.computed_rect);
    at.rect = box.valid ? bounds(box.corners) : Rect{};
    if (snap_to_pixels) at.rect = snapRect(at.rect);
  }
  return at;
}

Result<void> UiPainter::pushDeviceRect(Rect reference, Color color, std::int32_t order, Rect clip,
                                       DrawQueue& queue) const noexcept {
  DrawCommand c{};
  if (map_.projective()) {
    const MappedCorners corners = map_.mapCorners(reference);
    if (!corners.valid) return {};
    c = DrawCommand::drawQuadCorners(corners.corners, color, 0, Vec2{0, 0}, Vec2{1, 1}, order, BlendMode::alpha);
  } else {
    const Rect r = deviceRect(reference);
    c = DrawCommand::drawQuad(Vec2{r.left, r.top}, Vec2{r.width(), r.height()}, color, 0, Vec2{0, 0}, Vec2{1, 1}, order,
                              BlendMode::alpha);
  }
  c.clip_rect = clip;
  return queue.push(c);
}

Result<void> UiPainter::paint(const UiScreen& screen, DrawQueue& queue) noexcept {
  record_painted_ = false;
  return paintAll(screen, queue);
}

Result<void> UiPainter::paintAll(const UiScreen& screen, DrawQueue& queue) noexcept {
  frame_valid_ = false;  // the positions recorded below are this queue's
  const UiCanvas& canvas = screen.canvas();
  const std::span<const UiElement> elements = canvas.elements();
  if (!growArray(inherited_, inherited_capacity_, elements.size())) return Error::out_of_memory;
  const std::size_t cached_before = cached_capacity_;
  if (!growArray(cached_, cached_capacity_, elements.size()) ||
      !growArray(painted_, painted_capacity_, elements.size())) {
    return Error::out_of_memory;
  }
  // Lookups are remembered per store index while the bindings, the looks and the store stay put.
  if (cached_before != cached_capacity_ || cached_screen_ != &screen ||
      cached_screen_generation_ != screen.bindingGeneration() || cached_look_generation_ != look_generation_ ||
      cached_elements_ != elements.data()) {
    for (std::size_t i = 0; i < cached_capacity_; ++i) cached_[i].id = 0;
    gatherActors(screen);
    cached_screen_ = &screen;
    cached_screen_generation_ = screen.bindingGeneration();
    cached_look_generation_ = look_generation_;
    cached_elements_ = elements.data();
  }
  scaled_ = screen.device.enabled;
  layered_ = screen.layered();
  map_ = scaled_ ? screen.deviceMapping() : DeviceMapping{};
  // Labels laid out at another scale measure and wrap differently: rather than growing with the
  // layouts of the old scale, the cache starts over in the storage it has.
  if (!(map_.scale == text_scale_)) {
    text_.clear();
    text_scale_ = map_.scale;
    ++content_revision_;  // labels measure differently at the new scale
  }
  collectOverrides(screen);
  bool ok = true;
  painted_in_order_ = true;
  std::int32_t last_order = std::numeric_limits<std::int32_t>::min();
  std::size_t len = queue.len();
  // Without overrides or device scaling, an element turned away by its clip is known from its
  // parent's clip and its own rectangle and transform alone (Inherited::cull).
  cull_ = override_count_ == 0 && !scaled_;
  const UiElement* const store = elements.data();
  Cached* const cache = cached_;
  Inherited* const passed = inherited_;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const UiElement& e = store[i];
    Cached& cached = cache[i];
    if (cached.id != e.id) refreshCached(screen, e, i);
    cached.first = static_cast<std::uint32_t>(len);
    std::size_t parent_index = cached.parent_index;
    if (e.parent_id == 0 || parent_index >= i || store[parent_index].id != e.parent_id) {
      parent_index = parentOf(canvas, elements, i);
    } else if (const Inherited& p = passed[parent_index];
               p.cull && (cached.plain || !cached.has_children) && outsideCull(e, p.cull_rect)) {
      // Nothing to draw; what a plain element passes down is what it inherits.
      if (cached.has_children) {
        Inherited& mine = passed[i];
        mine = p;
        mine.hidden = p.hidden || !e.visible;
        mine.handle = 0;
        mine.handle_alpha = 1.0f;
      }
      cached.had_actions = any_actions_ && hasStateActions(cached.binding.interactable);
      cached.count = 0;
      continue;
    }
    ok = paintFrom(canvas, elements, i, parent_index, queue) && ok;
    const std::size_t now = queue.len();
    cached.count = static_cast<std::uint32_t>(now - len);
    if (now != len) {
      const std::int32_t order = UiScreen::paintOrder(inherited_[i].layer, e.draw_order, layered_);
      painted_in_order_ = painted_in_order_ && order >= last_order;
      last_order = order;
      len = now;
    }
  }
  cull_ = false;  // a patch (paintFrame) writes no cull rectangles: only a paint reads them
  if (!ok) return Error::out_of_memory;
  return {};
}

// What paint remembers of the element at store index i while the bindings, looks and store stay put.
[[gnu::noinline]] void UiPainter::refreshCached(const UiScreen& screen, const UiElement& e, std::size_t i) noexcept {
  Cached& cached = cached_[i];
  cached.id = e.id;
  cached.look = findLook(e.id);
  cached.binding = screen.binding(e.id);
  cached.parent_index = i;
  cached.text_hint = kNoTextHint;
  cached.own_layer = screen.ownLayer(e.id).value_or(kInheritLayer);
  cached.fades = cached.binding.fader != nullptr || cached.binding.scroll_bar != nullptr;
  cached.clips = cached.binding.scroll_box != nullptr || (cached.look != nullptr && cached.look->clips);
  cached.has_children = false;
  cached.plain = !cached.fades && !cached.clips && cached.own_layer == kInheritLayer;
}

// The store index of the element's parent when it lies before the element, else i. A parent no
// child had named yet in this paint may have skipped writing what it passes down: that is written now.
[[gnu::always_inline]] inline std::size_t UiPainter::parentOf(const UiCanvas& canvas,
                                                              std::span<const UiElement> elements,
                                                              std::size_t i) noexcept {
  const UiElement& e = elements[i];
  Cached& cached = cached_[i];
  if (e.parent_id == 0) return i;
  if (cached.parent_index >= i || elements[cached.parent_index].id != e.parent_id) {
    return findParent(canvas, elements, i);
  }
  return cached.parent_index;
}

// The parent found by its identifier. Only here does an element name a parent for the first time
// since the parent's entry was gathered (refreshCached forgets has_children only when the entry
// changes hands, and every child then finds its parent again).
[[gnu::noinline]] std::size_t UiPainter::findParent(const UiCanvas& canvas, std::span<const UiElement> elements,
                                                    std::size_t i) noexcept {
  const UiElement* parent = canvas.findElement(elements[i].parent_id);
  const std::size_t parent_index = parent == nullptr ? i : std::size_t(parent - elements.data());
  cached_[i].parent_index = parent_index;
  if (parent_index < i && !cached_[parent_index].has_children) passDown(canvas, elements, parent_index);
  return parent_index;
}

[[gnu::noinline]] void UiPainter::passDown(const UiCanvas& canvas, std::span<const UiElement> elements,
                                           std::size_t i) noexcept {
  cached_[i].has_children = true;
  static_cast<void>(inherit(canvas, elements, i, parentOf(canvas, elements, i)));
}

// What the parent at parent_index (i when there is none before the element) passes down to the
// element at store index i, with the element's own visibility, fade and layer; and what the
// element passes down to its children, written to inherited_[i].
[[gnu::always_inline]] inline UiPainter::Inheritance UiPainter::inherit(const UiCanvas& canvas,
                                                                        std::span<const UiElement> elements,
                                                                        std::size_t i,
                                                                        std::size_t parent_index) noexcept {
  static_cast<void>(canvas);
  const UiElement& e = elements[i];
  Cached& cached = cached_[i];
  Inheritance own{};
  if (parent_index < i) {
    const Inherited& p = inherited_[parent_index];
    own.clip = p.clip;
    own.fade = p.fade;
    own.layer = p.layer;
    own.hidden = p.hidden;
    own.clipped = p.clipped;
    if (p.handle == e.id) own.parent_handle_alpha = p.handle_alpha;
  } else if (e.parent_id != 0 && layered_) {
    own.layer = static_cast<const UiScreen*>(cached_screen_)->layerOf(e.parent_id);
  }
  if (cached.own_layer != kInheritLayer) own.layer = cached.own_layer;
  const ScreenBinding& b = cached.binding;
  cached.had_actions = hasStateActions(b.interactable);
  own.o = override_count_ == 0 ? nullptr : overrideFor(e.id);
  const bool visible = own.o != nullptr && own.o->has_visibility ? own.o->visible : e.visible;
  own.hidden = own.hidden || !visible;

  Inherited& mine = inherited_[i];
  mine.handle = 0;
  mine.handle_alpha = 1.0f;
  if (cached.fades) {
    if (b.fader != nullptr) own.fade *= std::fmax(0.0f, std::fmin(b.fader->fade_value, 1.0f));
    if (b.scroll_bar != nullptr) {
      own.fade *= std::fmax(0.0f, std::fmin(b.scroll_bar->current_fade, 1.0f));
      mine.handle = b.scroll_bar->handle_entity;
      mine.handle_alpha = b.scroll_bar->initial_handle_alpha;
    }
  }
  mine.fade = own.fade;
  mine.hidden = own.hidden;
  mine.layer = own.layer;
  mine.clipped = own.clipped || cached.clips;
  mine.clip = cached.clips ? intersect(own.clip, deviceClip(e.computed_rect)) : own.clip;
  mine.cull = cull_ && mine.clipped;
  if (mine.cull) {
    const Rect& c = mine.clip;
    mine.cull_rect = Rect{c.left - 1.0, c.top - 1.0, c.right + 1.0, c.bottom + 1.0};
  }
  return own;
}

// The element at store index i: what it inherits and passes down, then its own commands (for the
// patches of a kept frame).
bool UiPainter::paintAt(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i,
                        DrawQueue& queue) noexcept {
  return paintWith(canvas, elements, i, parentOf(canvas, elements, i), queue);
}

// The label of a look in a rectangle, in the canvas's units (less the label's padding).
TextLabel UiPainter::labelOf(const Rect& rect, const LookLabel& l, std::string_view text, FontId font) noexcept {
  TextLabel label{};
  label.text = text;
  label.font = font;
  label.font_size = l.font_size;
  label.box = Rect{rect.left + l.padding.left, rect.top + l.padding.top, rect.right - l.padding.right,
                   rect.bottom - l.padding.bottom};
  label.horizontal = l.horizontal;
  label.vertical = l.vertical;
  label.wrap = l.wrap;
  label.ellipsis = l.ellipsis;
  return label;
}

// What the element at store index i inherits (and passes down, as inherit), for shiftAt.
UiPainter::Inheritance UiPainter::inheritAt(const UiCanvas& canvas, std::span<const UiElement> elements,
                                            std::size_t i) noexcept {
  return inherit(canvas, elements, i, parentOf(canvas, elements, i));
}

// paintWith out of line, for the paint loop: it stays small for the elements it turns away itself.
[[gnu::noinline]] bool UiPainter::paintFrom(const UiCanvas& canvas, std::span<const UiElement> elements, std::size_t i,
                                            std::size_t parent_index, DrawQueue& queue) noexcept {
  return paintWith(canvas, elements, i, parent_index, queue);
}

// The same with the parent's index known (parentOf).
[[gnu::always_inline]] inline bool UiPainter::paintWith(const UiCanvas& canvas, std::span<const UiElement> elements,
                                                        std::size_t i, std::size_t parent_index,
                                                        DrawQueue& queue) noexcept {
  const UiElement& e = elements[i];
  Cached& cached = cached_[i];
  const Inheritance own = inherit(canvas, elements, i, parent_index);
  if (own.hidden) return true;
  if (own.clipped && !scaled_ && (own.o == nullptr || !own.o->has_matrix) && outsideClip(e, own.clip)) return true;
  const ElementLook* element_look = cached.look;
  if (element_look == nullptr || !element_look->has_style || element_look->style >= style_count_) return true;
  return paintElement(canvas, e, *element_look, own.o, cached.binding, own, cached.text_hint, painted_[i], queue);
}

[[gnu::always_inline]] inline bool UiPainter::paintElement(const UiCanvas& canvas, const UiElement& e,
                                                           const ElementLook& element_look, const Override* o,
                                                           const ScreenBinding& binding, const Inheritance& inherited,
                                                           std::uint32_t& text_hint, Painted& painted,
                                                           DrawQueue& queue) noexcept {
  const LookState state = lookStateFor(e, element_look);
  const Look& look = styles_[element_look.style][state];

  std::uint32_t texture = look.texture_id;
  Vec2 uv_min = look.uv_min;
  Vec2 uv_max = look.uv_max;
  if (o != nullptr && o->has_sprite) {
    texture = o->sprite.texture_id;
    uv_min = o->sprite.uv_min;
    uv_max = o->sprite.uv_max;
  }
  const bool has_fill = texture != 0 || look.fill.a > 0.0f;
  const bool has_outline = look.outline.width > 0.0 && std::isfinite(look.outline.width);
  const std::string_view text = element_look.has_text ? element_look.text : look.label.text;
  if (!has_fill && look.frame.texture_id == 0 && !has_outline && text.empty()) return true;

  const float alpha = alphaOf(look, o, binding, inherited);
  if (!(alpha > 0.0f)) return true;

  // Most elements are upright rectangles drawn where they were laid out.
  const UiTransform2d& t = e.transform;
  const bool upright = isUpright(t) && (o == nullptr || !o->has_matrix);
  Rect rect;
  const RectPoints* corners = nullptr;  // set for elements drawn from corners
  if (upright && !scaled_) {
    rect = snap_to_pixels ? snapped(e.computed_rect) : e.computed_rect;
  } else if (upright && !map_.projective()) {
    rect = deviceRect(e.computed_rect);
  } else {
    placed_ = place(canvas, e, o);
    if (!placed_.drawable) return true;
    rect = placed_.rect;
    if (placed_.use_corners) corners = &placed_.corners;
  }
  const Rect clip = inherited.clip;
  if (isEmpty(intersect(corners != nullptr ? bounds(*corners) : rect, clip))) return true;
  if (record_painted_) {
    painted =
        Painted{e.computed_rect, alpha, element_look.style, state, corners == nullptr && !scaled_ && o == nullptr};
  }

  const std::int32_t order = UiScreen::paintOrder(inherited.layer, e.draw_order, layered_);
  bool ok = true;
  const auto push = [&](DrawCommand&& c) {
    c.clip_rect = clip;
    if (!queue.push(c)) ok = false;
  };

  // Fill.
  Color fill = withAlpha(o != nullptr && o->has_color && has_fill ? o->color : look.fill, alpha);
  // A premultiplied colour fades in every channel, or it would brighten as it fades.
  if (look.blend == BlendMode::premultiplied) fill = Color{fill.r * alpha, fill.g * alpha, fill.b * alpha, fill.a};
  if (has_fill) {
    if (corners != nullptr) {
      push(DrawCommand::drawQuadCorners(*corners, fill, texture, uv_min, uv_max, order, look.blend));
    } else {
      push(DrawCommand::drawQuad(Vec2{rect.left, rect.top}, Vec2{rect.width(), rect.height()}, fill, texture, uv_min,
                                 uv_max, order, look.blend));
    }
  }
  // Frame.
  if (look.frame.texture_id != 0) {
    const LookFrame& f = look.frame;
    const Color c = withAlpha(f.color, alpha);
    const bool hollow = !f.fill_center && f.texture_size.x > 0.0 && f.texture_size.y > 0.0 &&
                        std::isfinite(f.texture_size.x) && std::isfinite(f.texture_size.y);
    if (!hollow) {
      push(DrawCommand::drawNineSlice(rect, f.texture_id, f.uv_min, f.uv_max, f.left, f.top, f.right, f.bottom, c,
                                      order));
    } else {
      // The eight border cells as quads, each over its part of the texture's region, with the
      // borders fitted as the filled frame's are: never outside the element or the region.
      FrameGrid g;
      if (frameGrid(f, rect, &g)) {
        for (int row = 0; row < 3; ++row) {
          for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1) continue;
            const double w = g.xs[col + 1] - g.xs[col];
            const double h = g.ys[row + 1] - g.ys[row];
            if (!(w > 0.0) || !(h > 0.0)) continue;
            push(DrawCommand::drawQuad(Vec2{g.xs[col], g.ys[row]}, Vec2{w, h}, c, f.texture_id,
                                       Vec2{g.us[col], g.vs[row]}, Vec2{g.us[col + 1], g.vs[row + 1]}, order,
                                       BlendMode::alpha));
          }
        }
      }
    }
  }
  // Outline, inside the edges. Scaled, each edge is placed in reference units and mapped, so the
  // edges meet the fill's and each other's exactly in device pixels.
  if (has_outline) {
    const Color c = withAlpha(look.outline.color, alpha);
    const Rect r = scaled_ ? e.computed_rect : rect;
    const double w = std::fmin(look.outline.width, std::fmin(r.width(), r.height()) / 2.0);
    const Rect edges[4] = {Rect{r.left, r.top, r.right, r.top + w}, Rect{r.left, r.bottom - w, r.right, r.bottom},
                           Rect{r.left, r.top + w, r.left + w, r.bottom - w},
                           Rect{r.right - w, r.top + w, r.right, r.bottom - w}};
    for (const Rect& edge : edges) {
      if (scaled_) {
        if (!pushDeviceRect(edge, c, order, clip, queue)) ok = false;
      } else {
        push(DrawCommand::drawQuad(Vec2{edge.left, edge.top}, Vec2{edge.right - edge.left, edge.bottom - edge.top}, c,
                                   0, Vec2{0, 0}, Vec2{1, 1}, order, BlendMode::alpha));
      }
    }
  }
  // Label, laid out at the device size: the box in device pixels, the font at its device size.
  if (!text.empty()) {
    const LookLabel& l = look.label;
    TextLabel label = labelOf(e.computed_rect, l, text, o != nullptr && o->has_font ? o->font : l.font);
    if (scaled_) {
      label.font_size = map_.deviceFontSize(l.font_size);
      if (map_.projective()) {
        // Upright, in the bounding box of the projected box, at the scale of the mapping's centre.
        const MappedCorners box = map_.mapCorners(label.box);
        if (!box.valid) return ok;
        label.box = bounds(box.corners);
      } else {
        label.box = map_.mapRect(label.box);
      }
    }
    const Color color = withAlpha(o != nullptr && o->has_color && !has_fill ? o->color : l.color, alpha);
    const Result<TextLayout> laid = text_.layout(label, &text_hint);
    if (!laid) return false;
    if (!pushText(queue, *laid, color, order, clip)) ok = false;
  }
  return ok;
}

}  // namespace tarn_ui
