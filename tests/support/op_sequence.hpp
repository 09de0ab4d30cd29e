// Long sequences of public operations decoded from bytes, checked after every step against a
// reference model and the invariants that must always hold. The randomized test feeds it seeded
// pseudo-random bytes and the libFuzzer targets feed it the fuzzer's input, so a fuzzer finding and
// a failing seed reproduce through the same decoder.
//
// Every value is drawn from a pool that mixes ordinary interface coordinates with 0, -0, huge and
// tiny magnitudes, infinities and NaN. Once the bytes run out, every read yields 0.
//
// The widgets' hooks are the host's kind too: the stream switches the scroll box's committed-offset
// hook between logging only, writing into a second box kept in step (which writes back), and
// rounding the offset by writing it back; and the widgets' pressed hooks between letting the press
// be and ending it (releasing the widget or its interactable, or disabling it). Write-backs must end
// within a few levels, NaN offsets included.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tarn_ui.hpp>

#include "test_resources.hpp"

namespace tarn_ui_test {

using tarn_ui::ElementId;

// The modules a sequence exercises; a fuzz target picks one to keep its search focused.
enum OpFamily : std::uint32_t {
  // step() turns each operation byte into one of these bits as 1 << (byte % 3), so residue 0
  // selects canvas operations, 1 widget operations and 2 draw operations. A byte whose bit is not
  // among the run's families is consumed and skipped.
  kCanvasOps = 1u << 0,
  kWidgetOps = 1u << 1,
  kDrawOps = 1u << 2,
  // The sequence's constructor also treats a families value of 0 as this.
  kAllOps = kCanvasOps | kWidgetOps | kDrawOps,
};

// run() adds into these totals rather than overwriting them, so one struct can accumulate over
// many sequences. Allocations and refusals are read from the failing resource, so blocks taken by
// the reference model's std::vector never appear here.
struct OpStats {
  // Counts logged operations, not bytes read: a byte whose family is filtered out adds nothing.
  std::uint64_t operations = 0;
  std::uint64_t allocations = 0;
  std::uint64_t refused_allocations = 0;
};

// Equal, or both NaN: the library and the reference compute NaN through the same operations.
[[nodiscard]] inline bool same(double a, double b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }
[[nodiscard]] inline bool same(float a, float b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }
[[nodiscard]] inline bool same(tarn_ui::Vec2 a, tarn_ui::Vec2 b) noexcept { return same(a.x, b.x) && same(a.y, b.y); }
[[nodiscard]] inline bool same(const tarn_ui::Rect& a, const tarn_ui::Rect& b) noexcept {
  return same(a.left, b.left) && same(a.top, b.top) && same(a.right, b.right) && same(a.bottom, b.bottom);
}
[[nodiscard]] inline bool same(const tarn_ui::Color& a, const tarn_ui::Color& b) noexcept {
  return same(a.r, b.r) && same(a.g, b.g) && same(a.b, b.b) && same(a.a, b.a);
}
[[nodiscard]] inline bool same(const tarn_ui::UiTransform2d& a, const tarn_ui::UiTransform2d& b) noexcept {
  return same(a.anchors.left, b.anchors.left) && same(a.anchors.top, b.anchors.top) &&
         same(a.anchors.right, b.anchors.right) && same(a.anchors.bottom, b.anchors.bottom) &&
         same(a.offsets.left, b.offsets.left) && same(a.offsets.top, b.offsets.top) &&
         same(a.offsets.right, b.offsets.right) && same(a.offsets.bottom, b.offsets.bottom) &&
         same(a.pivot.x, b.pivot.x) && same(a.pivot.y, b.pivot.y) && same(a.rotation, b.rotation) &&
         same(a.scale, b.scale) && a.scale_to_device == b.scale_to_device;
}
// The name is compared by address and length, not by content. The reference and the canvas must
// hold the very same view, which holds because every name comes from pickName's static array and
// editOp copies whole elements.
[[nodiscard]] inline bool same(const tarn_ui::UiElement& a, const tarn_ui::UiElement& b) noexcept {
  return a.id == b.id && a.name.data() == b.name.data() && a.name.size() == b.name.size() &&
         same(a.transform, b.transform) && a.state == b.state && a.visible == b.visible && a.enabled == b.enabled &&
         a.interactable == b.interactable && same(a.computed_rect, b.computed_rect) && a.draw_order == b.draw_order &&
         a.parent_id == b.parent_id && a.user_data == b.user_data;
}
// text_ptr is compared by address, so a queued text command must still point at pickCommand's
// static literal after pushes, growth and sorting.
[[nodiscard]] inline bool same(const tarn_ui::DrawCommand& a, const tarn_ui::DrawCommand& b) noexcept {
  return a.primitive_type == b.primitive_type && a.draw_order == b.draw_order && a.blend_mode == b.blend_mode &&
         same(a.clip_rect, b.clip_rect) && same(a.position, b.position) && same(a.size, b.size) &&
         same(a.color, b.color) && a.texture_id == b.texture_id && same(a.uv_min, b.uv_min) &&
         same(a.uv_max, b.uv_max) && same(a.line_start, b.line_start) && same(a.line_end, b.line_end) &&
         same(a.line_width, b.line_width) && a.text_ptr == b.text_ptr && a.text_len == b.text_len &&
         same(a.font_size, b.font_size) && same(a.slice_left, b.slice_left) && same(a.slice_top, b.slice_top) &&
         same(a.slice_right, b.slice_right) && same(a.slice_bottom, b.slice_bottom);
}

// The widgets' "unchanged": equal (0 and -0 alike) or the same bits, so a NaN stored back as it
// was is no change.
[[nodiscard]] inline bool unchanged(float a, float b) noexcept {
  // The bit comparison catches a NaN stored back as it was, which == never reports as equal; ==
  // catches 0 against -0, whose bits differ. Two NaNs with different bit patterns still count as a
  // change.
  return a == b || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
[[nodiscard]] inline bool unchanged(double a, double b) noexcept {
  return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
[[nodiscard]] inline bool unchanged(tarn_ui::Vec2 a, tarn_ui::Vec2 b) noexcept {
  return unchanged(a.x, b.x) && unchanged(a.y, b.y);
}

// Reads the operation stream. Values come from a pool: about one read in sixteen is a special
// value, the rest are ordinary fractions or coordinates around an 800 x 600 viewport.
class OpReader {
 public:
  // Only views the bytes: the caller's buffer must outlive the reader.
  explicit OpReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  [[nodiscard]] bool done() const noexcept { return pos_ >= bytes_.size(); }
  // Past the end this yields 0 without advancing, so every decoder terminates, however many reads
  // it makes, and an exhausted stream decodes as the first entry of each special-value table.
  std::uint8_t byte() noexcept { return done() ? std::uint8_t{0} : bytes_[pos_++]; }
  // Little-endian: bytes 0x34 then 0x12 give 0x1234.
  std::uint16_t u16() noexcept {
    const unsigned low = byte();
    const unsigned high = byte();
    return static_cast<std::uint16_t>(low | (high << 8));
  }
  // Only the lowest bit counts, so 0x02 reads as false and 0x03 as true.
  bool flag() noexcept { return (byte() & 1u) != 0; }

  // Three ranges by the first byte: 0..15 index the special table, 16..79 give small fractions,
  // and 80..255 read two more bytes for a coordinate. A coordinate therefore consumes three bytes
  // and every other value one.
  double number() noexcept {
    static constexpr std::array<double, 16> kSpecial = {0.0,
                                                        -0.0,
                                                        1e300,
                                                        -1e300,
                                                        std::numeric_limits<double>::max(),
                                                        -std::numeric_limits<double>::max(),
                                                        std::numeric_limits<double>::denorm_min(),
                                                        -std::numeric_limits<double>::denorm_min(),
                                                        std::numeric_limits<double>::min(),
                                                        std::numeric_limits<double>::infinity(),
                                                        -std::numeric_limits<double>::infinity(),
                                                        std::numeric_limits<double>::quiet_NaN(),
                                                        1e-300,
                                                        0.5,
                                                        1.0,
                                                        -1.0};
    const std::uint8_t b = byte();
    if (b < kSpecial.size()) return kSpecial[b];
    // Steps of 0.025 from -0.3 (byte 16) to 1.275 (byte 79); byte 28 gives exactly 0. This range
    // suits anchors and pivots, covering 0..1 and a little beyond.
    if (b < 80) return (b - 16) / 40.0 - 0.3;
    // Half-pixel steps from -200 to 999.5, covering the 800 x 600 viewport with a margin on each
    // side. For example, u16 1000 gives 1000 * 0.5 - 200 = 300.
    return static_cast<double>(u16() % 2400) * 0.5 - 200.0;
  }

  float number32() noexcept {
    static constexpr std::array<float, 16> kSpecial = {0.0f,
                                                       -0.0f,
                                                       std::numeric_limits<float>::max(),
                                                       -std::numeric_limits<float>::max(),
                                                       std::numeric_limits<float>::min(),
                                                       std::numeric_limits<float>::denorm_min(),
                                                       -std::numeric_limits<float>::denorm_min(),
                                                       std::numeric_limits<float>::infinity(),
                                                       -std::numeric_limits<float>::infinity(),
                                                       std::numeric_limits<float>::quiet_NaN(),
                                                       1e30f,
                                                       -1e30f,
                                                       0.5f,
                                                       1.0f,
                                                       -1.0f,
                                                       2.0f};
    const std::uint8_t b = byte();
    if (b < kSpecial.size()) return kSpecial[b];
    // Same fraction range as number(): -0.3 to 1.275 in steps of 0.025.
    if (b < 80) return static_cast<float>(b - 16) / 40.0f - 0.3f;
    // Hundredths from -10 to 29.99. For example, u16 1234 gives 12.34 - 10 = 2.34. This mixes
    // negative, zero-like and beyond-one values for colours, time steps and bounds.
    return static_cast<float>(u16() % 4000) / 100.0f - 10.0f;
  }

  // Both extremes come first, each on one residue of eight, so comparisons and sorts meet
  // INT32_MIN and INT32_MAX often.
  std::int32_t drawOrder() noexcept {
    const std::uint8_t b = byte();
    switch (b % 8) {
      case 0: return std::numeric_limits<std::int32_t>::min();
      case 1: return std::numeric_limits<std::int32_t>::max();
      // Computed in 64 bits and always within int32: u16 0 gives -1'000'000'000 and u16 65535
      // gives 2'147'450'880 - 1'000'000'000 = 1'147'450'880. This gives large values spread across
      // the range.
      case 2: return static_cast<std::int32_t>(std::int64_t{u16()} * 32768 - 1'000'000'000);
      // Five of eight residues land here, giving only -3..3. Many commands share an order, so a
      // sort that is not stable shows up in compareQueue.
      default: return static_cast<std::int32_t>(b / 8) % 7 - 3;  // many ties
    }
  }

  // Braced initialisation evaluates its elements left to right, so x is always read before y. With
  // a parenthesised call the order would be unspecified, and the same bytes could decode
  // differently from one compiler to another.
  tarn_ui::Vec2 point() noexcept { return tarn_ui::Vec2{number(), number()}; }
  // Read in the order left, top, right, bottom. Nothing orders them, so reversed, empty and NaN
  // rectangles all occur.
  tarn_ui::Rect rect() noexcept { return tarn_ui::Rect{number(), number(), number(), number()}; }
  tarn_ui::Color color() noexcept { return tarn_ui::Color{number32(), number32(), number32(), number32()}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// The canvas rules written out plainly: a vector, first-match linear lookups, the documented
// growth step and the identifier rules (the largest identifier and 0 are refused).
struct ReferenceCanvas {
  // Kept in creation order, like the canvas's store. compareCanvas compares the two index by
  // index.
  std::vector<tarn_ui::UiElement> elements;
  tarn_ui::Rect viewport{};
  // Rewritten by hostOp to 0, to values near the maximum, or back to small values, so identifiers
  // can repeat.
  ElementId next_id = 1;
  ElementId hovered_id = 0;
  ElementId pressed_id = 0;
  // Modelled growth from c to c + c/2 + 1, which runs 0, 1, 2, 4, 7, 11, 17, and so on. createOp
  // advances it only when a creation succeeds at full capacity.
  std::size_t capacity = 0;

  // Returns the earliest match, so after next_id has been rewound and identifiers repeat, the
  // first of the duplicates is the one found. Identifier 0 never matches anything.
  tarn_ui::UiElement* find(ElementId id) noexcept {
    if (id == 0) return nullptr;
    for (tarn_ui::UiElement& e : elements) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }

  // Edges are inclusive. Any NaN in the point or the rectangle fails a comparison, so such an
  // element is never hit.
  static bool hits(const tarn_ui::UiElement& e, tarn_ui::Vec2 p) noexcept {
    return e.visible && e.enabled && e.interactable && p.x >= e.computed_rect.left && p.x <= e.computed_rect.right &&
           p.y >= e.computed_rect.top && p.y <= e.computed_rect.bottom;
  }

  // One pass in storage order. A parent stored after its child lends the rectangle it had before
  // this pass, and a parent_id that matches nothing, 0 included, falls back to the viewport.
  void layout() noexcept {
    for (tarn_ui::UiElement& e : elements) {
      tarn_ui::Rect parent = viewport;
      if (const tarn_ui::UiElement* p = find(e.parent_id)) parent = p->computed_rect;
      e.computed_rect = e.transform.computeLocalRect(parent);
    }
  }

  // The model of handleInput. Its return value and every state change it makes are compared after
  // each event.
  bool input(const tarn_ui::InputEvent& event) noexcept {
    using tarn_ui::ElementState;
    switch (event.event_type) {
      case tarn_ui::InputEventType::mouse_move: {
        ElementId winner = 0;
        // Scans from the last element to the first, so later elements lie on top and the topmost
        // hit wins.
        for (std::size_t i = elements.size(); i-- > 0;) {
          if (hits(elements[i], event.position)) {
            winner = elements[i].id;
            elements[i].state = ElementState::hover;
            break;
          }
        }
        // The previous element loses only a hover state. One that is meanwhile pressed, or set to
        // another state by editOp, keeps it.
        if (hovered_id != 0 && hovered_id != winner) {
          tarn_ui::UiElement* previous = find(hovered_id);
          if (previous != nullptr && previous->state == ElementState::hover) previous->state = ElementState::normal;
        }
        // Cleared to 0 when nothing is hit.
        hovered_id = winner;
        return winner != 0;
      }
      case tarn_ui::InputEventType::mouse_down: {
        // Presses whatever hovered_id names, without testing the event position. hostOp can point
        // hovered_id anywhere; when it names no element the press is not taken.
        tarn_ui::UiElement* e = find(hovered_id);
        if (e == nullptr) return false;
        e->state = ElementState::pressed;
        pressed_id = e->id;
        return true;
      }
      case tarn_ui::InputEventType::mouse_up: {
        // Without a press nothing happens, and pressed_id stays 0.
        if (pressed_id == 0) return false;
        tarn_ui::UiElement* e = find(pressed_id);
        // Cleared before the lookup, so a pressed_id that names no element is still reset to 0,
        // although the event reports not taken.
        pressed_id = 0;
        if (e == nullptr) return false;
        // The state after release depends on a hit test at the release point, so releasing off the
        // element returns it to normal.
        e->state = hits(*e, event.position) ? ElementState::hover : ElementState::normal;
        return true;
      }
      // Key, scroll and touch events are neither taken nor allowed to change state.
      default: return false;
    }
  }
};

// The sequence's widgets report into one log, by element identifier.
struct HookLog {
  // With five slots, identifiers 8 to 12 map to slots 3, 4, 0, 1 and 2, so no two of the
  // sequence's widgets share one.
  static constexpr std::size_t kWidgets = 5;
  std::array<int, kWidgets> hover_start{};
  std::array<int, kWidgets> hover_end{};
  std::array<int, kWidgets> pressed{};
  std::array<int, kWidgets> released{};
  std::array<int, kWidgets> value_changed{};
  std::array<int, kWidgets> value_changing{};
  std::array<int, kWidgets> offset_changed{};
  std::array<int, kWidgets> offset_changing{};
  // The value passed in each slot's latest value call, compared against the widget's stored value.
  std::array<float, kWidgets> last_value{};
  std::array<tarn_ui::Vec2, kWidgets> last_point{};
  // The offset passed in each slot's latest offset call, compared against the box's stored offset.
  std::array<tarn_ui::Vec2, kWidgets> last_offset{};

  // One log per process, shared by every sequence run in it. The sequence constructor resets it
  // before building widgets.
  static HookLog& get() noexcept {
    static HookLog log;
    return log;
  }
  // Any identifier maps to a slot, so hooks fired for other identifiers still land in range.
  static std::size_t slot(ElementId id) noexcept { return static_cast<std::size_t>(id % kWidgets); }

  static void hoverStart(ElementId id, tarn_ui::Vec2 p) noexcept { record(get().hover_start, id, p); }
  static void hoverEnd(ElementId id, tarn_ui::Vec2 p) noexcept { record(get().hover_end, id, p); }
  static void press(ElementId id, tarn_ui::Vec2 p) noexcept { record(get().pressed, id, p); }
  static void release(ElementId id, tarn_ui::Vec2 p) noexcept { record(get().released, id, p); }
  static void changed(ElementId id, float v) noexcept { recordValue(get().value_changed, id, v); }
  static void changing(ElementId id, float v) noexcept { recordValue(get().value_changing, id, v); }
  static void offsetChanged(ElementId id, tarn_ui::Vec2 o) noexcept { recordOffset(get().offset_changed, id, o); }
  static void offsetChanging(ElementId id, tarn_ui::Vec2 o) noexcept { recordOffset(get().offset_changing, id, o); }

 private:
  // Counts the call and keeps its point. Each kind has its own counter, but all kinds share
  // last_point per slot.
  static void record(std::array<int, kWidgets>& counter, ElementId id, tarn_ui::Vec2 p) noexcept {
    ++counter[slot(id)];
    get().last_point[slot(id)] = p;
  }
  static void recordValue(std::array<int, kWidgets>& counter, ElementId id, float v) noexcept {
    ++counter[slot(id)];
    get().last_value[slot(id)] = v;
  }
  static void recordOffset(std::array<int, kWidgets>& counter, ElementId id, tarn_ui::Vec2 o) noexcept {
    ++counter[slot(id)];
    get().last_offset[slot(id)] = o;
  }
};

// One run: a canvas, a draw queue and one of each widget over a failing resource, driven by the
// decoded operations, with the reference state kept beside them.
class OpSequence {
 public:
  // Slots 3, 4, 0, 1 and 2 in HookLog, one per widget.
  static constexpr ElementId kInteractableId = 8;  // hook slots by id % 5
  static constexpr ElementId kSliderId = 9;
  static constexpr ElementId kScrollBarId = 10;
  static constexpr ElementId kScrollBoxId = 11;
  static constexpr ElementId kPairedBoxId = 12;
  // How deep write-back hooks may nest before the run counts them as recursing without end.
  static constexpr int kWriteBackLimit = 8;

  // Creation stops at `max_elements`; later creations are decoded and skipped.
  OpSequence(std::span<const std::uint8_t> bytes, std::uint32_t families, std::size_t max_elements) noexcept
      : in_(bytes), families_(families == 0 ? kAllOps : families), max_elements_(max_elements) {
    // Resets the log shared by every sequence in the process, so counts seen here start from zero.
    HookLog::get() = HookLog{};
    // The canvas and the queue both draw from resource_, so finish() can require every block back.
    // resource_ is declared before canvas_ and queue_, so it is built before them and outlives
    // them.
    canvas_ = tarn_ui::UiCanvas::init(tarn_ui::Allocator{&resource_}, tarn_ui::Rect::fromSize(0, 0, 800, 600));
    ref_.viewport = canvas_.viewport;
    queue_ = tarn_ui::DrawQueue::init(tarn_ui::Allocator{&resource_});
    interactable_ = tarn_ui::Interactable::init(kInteractableId);
    hookUp(interactable_);
    slider_ = tarn_ui::Slider::init(kSliderId);
    hookUp(slider_.interactable);
    slider_.on_value_changed = HookLog::changed;
    slider_.on_value_changing = HookLog::changing;
    bar_ = tarn_ui::ScrollBar::init(kScrollBarId);
    hookUp(bar_.interactable);
    bar_.on_value_changed = HookLog::changed;
    bar_.on_value_changing = HookLog::changing;
    box_ = tarn_ui::ScrollBox::init(kScrollBoxId);
    hookUp(box_.interactable);
    // The committed-offset hook is bound to this object so it can write back. This binding, the
    // pressed hooks and the snap-position span are why the object must stay where it was built.
    box_.on_scroll_offset_changed = tarn_ui::ScrollOffsetCallback::to<&OpSequence::boxChanged>(*this);
    // The in-progress hook only logs. The checks count it once per drag update.
    box_.on_scroll_offset_changing = HookLog::offsetChanging;
    paired_ = tarn_ui::ScrollBox::init(kPairedBoxId);
    // paired_ gets no interactable hooks, only its committed-offset hook, which writes back into
    // box_ in pair mode.
    paired_.on_scroll_offset_changed = tarn_ui::ScrollOffsetCallback::to<&OpSequence::pairedChanged>(*this);
    // Replaces the plain press hook hookUp installed, for the three widgets only. interactable_
    // keeps HookLog::press, which is why pressIsCancelled exempts it.
    for (tarn_ui::Interactable* i : {&slider_.interactable, &bar_.interactable, &box_.interactable}) {
      i->pressed_callback = tarn_ui::ActionCallback::to<&OpSequence::widgetPressed>(*this);
    }
  }

  // The sequence's widgets' hooks point at it: it stays where it was built.
  OpSequence(const OpSequence&) = delete;
  // Declaring these also suppresses the implicit move operations, so the sequence can be neither
  // copied nor moved.
  OpSequence& operator=(const OpSequence&) = delete;

  // Runs until the bytes are spent or a check fails. Returns "" or the failure and the last
  // operations, oldest first.
  std::string run(OpStats* stats = nullptr) {
    while (!in_.done() && failure_.empty()) step();
    // The end-of-run lookups and the release check run only when every step passed. A failing run
    // reports its first failure alone.
    if (failure_.empty()) finish();
    if (stats != nullptr) {
      stats->operations += operations_;
      stats->allocations += resource_.allocations;
      stats->refused_allocations += resource_.refusals;
    }
    // The history holds at most the twelve latest operations, the failing one last.
    return failure_.empty() ? std::string{} : failure_ + "\nlast operations, oldest first:\n" + history();
  }

 private:
  // name points at a string literal and is never freed. At most four arguments are kept and any
  // further ones are dropped.
  struct LoggedOp {
    const char* name = "";
    std::array<double, 4> args{};
    std::size_t argc = 0;
  };
  static constexpr std::size_t kHistory = 12;

  // What box_'s committed-offset hook does after logging.
  enum class WriteBack : std::uint8_t { none, pair, round };
  // What the widgets' pressed hooks do after logging.
  enum class PressCancel : std::uint8_t { none, release_widget, release_interactable, disable };

  // Guards one level of write-back; false (and a failed check) once they nest too deep.
  bool enterWriteBack() {
    // The eighth nested level fails the check and stops the chain. The failure then ends the run
    // at the next step boundary.
    if (!check(write_back_depth_ < kWriteBackLimit, "write-back hooks recurse without end")) return false;
    ++write_back_depth_;
    return true;
  }

  void boxChanged(ElementId id, tarn_ui::Vec2 offset) {
    HookLog::offsetChanged(id, offset);
    // In mode none the hook only logs. Past the depth limit it logs and stops without writing.
    if (write_back_ == WriteBack::none || !enterWriteBack()) return;
    if (write_back_ == WriteBack::pair) {
      // paired_'s own hook may write back into box_, whose hook writes into paired_ again, one
      // depth level per hop. The chain ends once a store changes nothing, since an unchanged store
      // calls no hook.
      paired_.setScrollOffset(offset);
    } else {
      // Storing 12.4 calls this hook, which stores 12 and calls it again. That call stores 12 once
      // more, which is no change, so the chain ends after two calls. The example assumes no
      // constraint moves the value.
      box_.setScrollOffset(tarn_ui::Vec2{std::round(offset.x), std::round(offset.y)});
    }
    // Restored on each return, so the depth counts only the currently nested hooks.
    --write_back_depth_;
  }

  void pairedChanged(ElementId id, tarn_ui::Vec2 offset) {
    HookLog::offsetChanged(id, offset);
    // Outside pair mode paired_'s commits are only logged.
    if (write_back_ != WriteBack::pair || !enterWriteBack()) return;
    box_.setScrollOffset(offset);
    --write_back_depth_;
  }

  template <typename Widget>
  void cancelPress(Widget& widget, tarn_ui::Vec2 point) {
    switch (press_cancel_) {
      case PressCancel::none: break;
      // Goes through the widget's own release, which also ends a drag or a scroll box's press.
      case PressCancel::release_widget: static_cast<void>(widget.handleReleased(point)); break;
      // Ends only the interactable's press and leaves any widget-level drag state to the widget.
      case PressCancel::release_interactable: static_cast<void>(widget.interactable.handleReleased(point)); break;
      case PressCancel::disable: widget.interactable.setEnabled(false); break;
    }
  }

  // Installed on the slider's, the bar's and the box's interactables. Any other identifier is only
  // logged.
  void widgetPressed(ElementId id, tarn_ui::Vec2 point) {
    HookLog::press(id, point);
    if (id == kSliderId) cancelPress(slider_, point);
    if (id == kScrollBarId) cancelPress(bar_, point);
    if (id == kScrollBoxId) cancelPress(box_, point);
  }

  // Whether a press of `it` is ended by its own pressed hook.
  [[nodiscard]] bool pressIsCancelled(const tarn_ui::Interactable& it) const noexcept {
    // interactable_ keeps the plain logging hook, so its presses are never cancelled.
    return press_cancel_ != PressCancel::none && &it != &interactable_;
  }

  // Shared by every interactable. The constructor replaces the pressed hook afterwards for the
  // three widgets.
  static void hookUp(tarn_ui::Interactable& i) noexcept {
    i.hover_start_callback = HookLog::hoverStart;
    i.hover_end_callback = HookLog::hoverEnd;
    i.pressed_callback = HookLog::press;
    i.released_callback = HookLog::release;
  }

  void log(const char* name, std::initializer_list<double> args = {}) noexcept {
    // A ring of twelve: operation n overwrites the slot of operation n - 12.
    LoggedOp& op = history_[operations_ % kHistory];
    op = LoggedOp{name, {}, 0};
    for (double a : args) {
      if (op.argc < op.args.size()) op.args[op.argc++] = a;
    }
    ++operations_;
  }

  std::string history() const {
    std::string out;
    // With fewer than twelve operations the history starts at #0.
    const std::uint64_t first = operations_ > kHistory ? operations_ - kHistory : 0;
    for (std::uint64_t n = first; n < operations_; ++n) {
      const LoggedOp& op = history_[n % kHistory];
      char line[256];
      // snprintf returns the length the text would need, so used can exceed the buffer. The loop
      // condition then stops appending, and the truncated line stays null-terminated.
      int used = std::snprintf(line, sizeof line, "  #%llu %s(", static_cast<unsigned long long>(n), op.name);
      for (std::size_t a = 0; a < op.argc && used > 0 && static_cast<std::size_t>(used) < sizeof line; ++a) {
        used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%s%.17g", a ? ", " : "",
                              op.args[a]);
      }
      out += line;
      out += ")\n";
    }
    return out;
  }

  bool check(bool ok, const char* what) {
    // Keeps only the first failure. It returns ok so callers can stop before indexing through
    // state that failed to match.
    if (!ok && failure_.empty()) failure_ = std::string{"check failed: "} + what;
    return ok;
  }

  void step() {
    // One byte chooses both the family (byte % 3) and the operation within it (byte / 3, 0..85),
    // which each family reduces by its own case count.
    const std::uint8_t op = in_.byte();
    const std::uint32_t family = 1u << (op % 3);
    // The byte is still consumed, so one input gives the same later decoding of the remaining
    // bytes under any family mask.
    if ((families_ & family) == 0) return;
    // Counts attempts, refused ones included, so a refused allocation outside the creation paths
    // also fails the check below.
    const std::size_t before = resource_.attempts;
    const std::uint8_t which = static_cast<std::uint8_t>(op / 3);
    bool may_allocate = false;
    if (family == kCanvasOps) may_allocate = canvasOp(which);
    if (family == kWidgetOps) widgetOp(which);
    if (family == kDrawOps) may_allocate = drawOp(which);
    // Only element creation and queue pushes may ask resource_ for memory. The reference's vectors
    // use the global heap and are not counted.
    check(may_allocate || resource_.attempts == before, "an operation off the creation paths allocated");
  }

  // ---- canvas and input routing ----------------------------------------------------------------

  ElementId pickId() noexcept {
    // Identifier 0 (never valid), next_id (absent unless rewound), the maximum (refused), 1, or,
    // on four of eight residues, a stored element's identifier chosen by two more bytes.
    const std::uint8_t b = in_.byte();
    switch (b % 8) {
      case 0: return 0;
      case 1: return canvas_.next_id;
      case 2: return std::numeric_limits<ElementId>::max();
      case 3: return 1;
      default:
        // With no elements stored, 1 is returned without reading the index bytes.
        if (ref_.elements.empty()) return 1;
        return ref_.elements[in_.u16() % ref_.elements.size()].id;
    }
  }

  std::string_view pickName() noexcept {
    // Views into one static array, so the addresses same() compares stay fixed. The empty name is
    // exercised too.
    static constexpr std::array<std::string_view, 4> kNames = {"root", "panel", "button", ""};
    return kNames[in_.byte() % kNames.size()];
  }

  tarn_ui::UiTransform2d pickTransform() noexcept {
    using tarn_ui::Anchors;
    using tarn_ui::Offsets;
    tarn_ui::UiTransform2d t{};
    switch (in_.byte() % 5) {
      case 0:
        // Right and bottom offsets are negated. A stretch inset by 10 on each side reads 10, 10,
        // -10, -10, but a negative draw flips it into an outset.
        t = tarn_ui::UiTransform2d::init(Anchors::stretch(),
                                         Offsets{in_.number(), in_.number(), -in_.number(), -in_.number()});
        break;
      case 1: {
        const double w = in_.number();
        const double h = in_.number();
        // w and h are read into locals first, so their order stays fixed; the same holds for x and
        // y below.
        t = tarn_ui::UiTransform2d::init(Anchors::center(), Offsets::fromSize(w, h));
        break;
      }
      case 2: {
        const double x = in_.number();
        const double y = in_.number();
        // Braced, so the two extra reads happen left to right, after x and y: the rectangle spans
        // x..x+w and y..y+h.
        t = tarn_ui::UiTransform2d::init(Anchors::default_(), Offsets{x, y, x + in_.number(), y + in_.number()});
        break;
      }
      case 3:
        // Raw anchors and offsets, so reversed, huge, infinite and NaN transforms all reach
        // layout.
        t.anchors = Anchors{in_.number(), in_.number(), in_.number(), in_.number()};
        t.offsets = Offsets{in_.number(), in_.number(), in_.number(), in_.number()};
        break;
      default: break;  // the default transform: a zero-size rectangle at the parent's corner
    }
    // Pivot, rotation and scale are read only when the flag is set; otherwise the defaults from
    // case 0..3 stand.
    if (in_.flag()) {
      t.pivot = tarn_ui::Pivot{in_.number(), in_.number()};
      t.rotation = in_.number();
      t.scale = in_.point();
    }
    return t;
  }

  bool canvasOp(std::uint8_t which) {
    bool may_allocate = false;
    // Residues 0..4 create elements, 5 edits, 6 lays out, 7..9 route input (three of twelve), 10
    // moves the viewport and 11 acts as the host.
    switch (which % 12) {
      case 0:
      case 1:
        createOp(false, false);
        may_allocate = true;
        break;
      case 2:
      case 3:
        createOp(true, false);
        may_allocate = true;
        break;
      case 4:
        // The child flag is read first, so a refused creation can be of either kind.
        createOp(in_.flag(), true);
        may_allocate = true;
        break;
      case 5: editOp(); break;
      case 6: {
        log("updateLayout");
        canvas_.updateLayout();
        // Both layouts run on the same state, and compareCanvas below then requires identical
        // computed rectangles, NaN included.
        ref_.layout();
        break;
      }
      case 7:
      case 8:
      case 9: inputOp(); break;
      case 10: {
        // Any rectangle, including a reversed or NaN one, becomes the parent of every top-level
        // element.
        const tarn_ui::Rect v = in_.rect();
        log("viewport", {v.left, v.top, v.right, v.bottom});
        canvas_.viewport = v;
        ref_.viewport = v;
        break;
      }
      default: hostOp(); break;
    }
    // Runs after every canvas operation, including those that allocated or returned early.
    compareCanvas();
    return may_allocate;
  }

  // createElement or createChild, with the next allocation refused when `refuse` is set.
  void createOp(bool child, bool refuse) {
    // Any identifier can be named, 0 and absent ones included. The reference expects the creation
    // to succeed and stores the parent as given.
    const ElementId parent = child ? pickId() : 0;
    const std::string_view name = pickName();
    log(child ? (refuse ? "createChild+refuse" : "createChild") : (refuse ? "createElement+refuse" : "createElement"),
        {static_cast<double>(parent)});
    // Checked after the parent and name bytes are read, so reaching the cap changes what a
    // creation does but not how later bytes decode.
    if (ref_.elements.size() >= max_elements_) return;
    const tarn_ui::UiElement* block = canvas_.elements().data();
    // Creation at identifier 0 or at the largest identifier must fail without spending it, so
    // next_id stays put.
    const bool exhausted = ref_.next_id == 0 || ref_.next_id == std::numeric_limits<ElementId>::max();
    // The store is full, so this creation must allocate.
    const bool grows = ref_.elements.size() == ref_.capacity;
    const ElementId expected = ref_.next_id;
    // Refuses only the next allocation. When the store does not grow, no allocation happens and
    // allowAll clears the pending refusal.
    if (refuse) resource_.failNext();
    const tarn_ui::Result<ElementId> r = child ? canvas_.createChild(parent, name) : canvas_.createElement(name);
    resource_.allowAll();
    if (exhausted) {
      check(!r && r.error() == tarn_ui::Error::identifiers_exhausted, "creation at the last identifier is refused");
      return;
    }
    // With next_id 5, a creation refused for memory still leaves next_id at 6, and the next
    // successful creation returns 6.
    ++ref_.next_id;  // spent whether or not the store grows
    // A refusal that did not meet a growth is ignored, and the creation must succeed normally.
    if (refuse && grows) {
      check(!r && r.error() == tarn_ui::Error::out_of_memory, "a refused growth reports out_of_memory");
      check(canvas_.elements().data() == block, "a refused growth keeps the block");
      return;
    }
    if (!check(r.has_value() && *r == expected, "creation returns the next identifier")) return;
    tarn_ui::UiElement e = tarn_ui::UiElement::init(expected, name);
    // A top-level element is parented to 0 only when it is the first; later ones record identifier
    // 1, whatever element holds 1, if any.
    e.parent_id = child ? parent : (ref_.elements.empty() ? 0 : 1);
    ref_.elements.push_back(e);
    // Follows the c + c/2 + 1 rule: a store of 4 that fills grows to 7.
    if (grows) ref_.capacity += ref_.capacity / 2 + 1;
    // A creation within capacity must keep the canvas's storage block in place.
    check(grows || canvas_.elements().data() == block, "creation within capacity keeps the block");
  }

  // What a host does through findElement's reference: the fields it owns, applied to both stores.
  void editOp() {
    const ElementId id = pickId();
    tarn_ui::UiElement* e = canvas_.findElement(id);
    tarn_ui::UiElement* r = ref_.find(id);
    // findElement and the first-match scan must agree on whether the identifier exists. The
    // position check is done by checkLookup.
    if (!check((e == nullptr) == (r == nullptr), "findElement agrees with a first-match scan")) return;
    // Read even when nothing was found, so decoding does not depend on which identifiers exist.
    const std::uint8_t what = in_.byte();
    log("edit", {static_cast<double>(id), static_cast<double>(what % 6)});
    if (e == nullptr) return;
    // Residues 0 and 1 set a transform, 2 interactable, 3 visible, 4 enabled and 5 a raw state.
    switch (what % 6) {
      case 0:
      case 1: e->transform = pickTransform(); break;
      case 2: e->interactable = in_.flag(); break;
      case 3: e->visible = in_.flag(); break;
      case 4: e->enabled = in_.flag(); break;
      default: e->state = static_cast<tarn_ui::ElementState>(in_.byte() % 5); break;
    }
    // Every edit also rewrites draw_order, which other canvas operations never touch.
    e->draw_order = in_.drawOrder();
    *r = *e;
    // Layout and hit testing take any transform without trouble; the points are for drawing.
    static_cast<void>(e->transform.computeTransformedPoints(canvas_.viewport));
  }

  void inputOp() {
    // Moves get three of ten, presses and releases two each, and key, scroll and touch one each.
    // The model ignores the last three.
    static constexpr std::array<tarn_ui::InputEventType, 10> kTypes = {
        tarn_ui::InputEventType::mouse_move, tarn_ui::InputEventType::mouse_move, tarn_ui::InputEventType::mouse_move,
        tarn_ui::InputEventType::mouse_down, tarn_ui::InputEventType::mouse_down, tarn_ui::InputEventType::mouse_up,
        tarn_ui::InputEventType::mouse_up,   tarn_ui::InputEventType::key_down,   tarn_ui::InputEventType::scroll,
        tarn_ui::InputEventType::touch};
    tarn_ui::InputEvent event{};
    event.event_type = kTypes[in_.byte() % kTypes.size()];
    event.position = in_.point();
    // The model never reads the button. Taking a byte here keeps the decoding fixed.
    event.button = in_.byte();
    log("handleInput", {static_cast<double>(event.event_type), event.position.x, event.position.y});
    const bool taken = canvas_.handleInput(event);
    check(taken == ref_.input(event), "handleInput result");
    // Every mouse_up leaves pressed_id 0, even one that found no press or named no element.
    if (event.event_type == tarn_ui::InputEventType::mouse_up)
      check(canvas_.pressed_id == 0, "pressed_id is 0 after a release");
    // Unlike the model's comparison above, this tests the canvas's hovered element directly
    // against the move position.
    if (event.event_type == tarn_ui::InputEventType::mouse_move && canvas_.hovered_id != 0) {
      const tarn_ui::UiElement* hovered = canvas_.findElement(canvas_.hovered_id);
      check(hovered != nullptr && ReferenceCanvas::hits(*hovered, event.position),
            "hovered_id names an element hit at the move position");
    }
  }

  // Rewriting next_id (to its limits, or back so identifiers repeat), pointing hovered_id or
  // pressed_id anywhere (at nothing, too), and moving the canvas.
  void hostOp() {
    const std::uint8_t what = in_.byte();
    // Residues 0 and 1 set next_id near the maximum, 2 sets it to 0 or a small value, 3 moves the
    // canvas, 4 points hovered_id and 5 points pressed_id.
    switch (what % 6) {
      case 4:
      case 5: {
        const ElementId id = pickId();
        log(what % 6 == 4 ? "hovered_id" : "pressed_id", {static_cast<double>(id)});
        (what % 6 == 4 ? canvas_.hovered_id : canvas_.pressed_id) = id;
        (what % 6 == 4 ? ref_.hovered_id : ref_.pressed_id) = id;
        break;
      }
      case 0:
      case 1: {
        // what 0 gives the maximum, what 6 the maximum minus 1 and what 12 the maximum minus 2. A
        // creation from max - 1 spends one identifier and the next creation is refused.
        const ElementId next = std::numeric_limits<ElementId>::max() - (what / 4) % 3;
        log("next_id", {static_cast<double>(next)});
        canvas_.next_id = next;
        ref_.next_id = next;
        break;
      }
      case 2: {
        // what 2 gives 0 and what 38 gives 1 + 38 / 16 = 3. Rewinding this way makes identifiers
        // repeat, which first-match lookups must handle.
        const ElementId next = (what / 4) % 4 == 0 ? 0 : ElementId{1} + (what / 16);
        log("next_id", {static_cast<double>(next)});
        canvas_.next_id = next;
        ref_.next_id = next;
        break;
      }
      default: {
        log("move canvas");
        // A move out and back. compareCanvas after the step then requires the canvas returned
        // intact, storage and identifiers alike.
        tarn_ui::UiCanvas moved = std::move(canvas_);
        check(canvas_.size() == 0 && canvas_.capacity() == 0, "a moved-from canvas is empty");
        canvas_ = std::move(moved);
        break;
      }
    }
  }

  void compareCanvas() {
    // Stops on a size mismatch, before the element loop indexes past the shorter store.
    if (!check(canvas_.size() == ref_.elements.size(), "size")) return;
    // The canvas's capacity must equal the modelled one exactly, not merely be at least the size.
    check(canvas_.capacity() == ref_.capacity, "capacity grows c -> c + c/2 + 1 and only then");
    check(canvas_.next_id == ref_.next_id, "next_id");
    check(canvas_.hovered_id == ref_.hovered_id, "hovered_id");
    check(canvas_.pressed_id == ref_.pressed_id, "pressed_id");
    check(same(canvas_.viewport, ref_.viewport), "viewport");
    const std::span<const tarn_ui::UiElement> elements = canvas_.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (!check(same(elements[i], ref_.elements[i]), "element differs from the reference")) return;
    }
    // A few lookups per step; finish() looks every identifier up once more.
    const std::array<ElementId, 5> probes = {
        0, canvas_.next_id, std::numeric_limits<ElementId>::max(),
        elements.empty() ? 1 : elements[(operations_ * 7) % elements.size()].id,
        elements.empty() ? 2 : elements[(operations_ * 13 + 5) % elements.size()].id + 1};
    for (ElementId id : probes) checkLookup(id);
  }

  void checkLookup(ElementId id) {
    // The const overload through std::as_const, while editOp uses the mutable one, so both are
    // compared.
    const tarn_ui::UiElement* found = std::as_const(canvas_).findElement(id);
    const tarn_ui::UiElement* expected = ref_.find(id);
    if (expected == nullptr) {
      check(found == nullptr, "findElement finds what a first-match scan does not");
      return;
    }
    // With duplicate identifiers, the canvas must return the same position as the model's first
    // match, not merely an element with that identifier.
    const auto index = static_cast<std::size_t>(expected - ref_.elements.data());
    check(found == canvas_.elements().data() + index, "findElement agrees with a first-match scan");
  }

  // ---- interactable and widgets -----------------------------------------------------------------

  void widgetOp(std::uint8_t which) {
    // Residues 0..3 act on the interactable, slider, bar and box, 4 on the fader, 5 on the paired
    // box and 6 switches hook modes.
    switch (which % 7) {
      case 0: interactableOp(interactable_); break;
      case 1: sliderOp(); break;
      case 2: scrollBarOp(); break;
      case 3: scrollBoxOp(); break;
      case 4: faderOp(); break;
      case 5: pairedBoxOp(); break;
      default: hookModesOp(); break;
    }
  }

  void hookModesOp() {
    const std::uint8_t b = in_.byte();
    // b 10 gives write-back 10 % 3 = 1 (pair) and press handling (10 / 3) % 4 = 3 (disable).
    write_back_ = static_cast<WriteBack>(b % 3);
    press_cancel_ = static_cast<PressCancel>((b / 3) % 4);
    log("hooks.modes", {static_cast<double>(write_back_), static_cast<double>(press_cancel_)});
  }

  // The box kept in step with box_ while the write-back mode is pair: its own layout, and offsets
  // written into it (which it writes on into box_).
  void pairedBoxOp() {
    const std::uint8_t what = in_.byte();
    // An even byte sets the layout, with bit 2 turning the constraint on and bit 4 leaving both
    // sizes unset. An odd byte stores an offset whose NaN axes are chosen by bits 8 and 16.
    if (what % 2 == 0) {
      paired_.is_scrolling_constrained = (what & 2) != 0;
      const bool unset = (what & 4) != 0;
      paired_.view_size = unset ? tarn_ui::Vec2{} : in_.point();
      paired_.content_size = unset ? tarn_ui::Vec2{} : in_.point();
      log("paired.layout", {paired_.view_size.x, paired_.content_size.x, unset ? 1.0 : 0.0});
      return;
    }
    const tarn_ui::Vec2 o = nanOrPoint(what);
    log("paired.setScrollOffset", {o.x, o.y});
    const int calls = HookLog::get().offset_changed[HookLog::slot(kPairedBoxId)];
    // Predicts from paired_'s own constraint whether the store changes anything, which decides how
    // many commits checkCommits allows.
    const bool first_change = !unchanged(constrainedLike(paired_, o), paired_.scroll_offset);
    const tarn_ui::Vec2 box_before = box_.scroll_offset;
    paired_.setScrollOffset(o);
    checkCommits(HookLog::get().offset_changed[HookLog::slot(kPairedBoxId)] - calls, first_change,
                 "paired setScrollOffset notifies on a change, and write-backs end");
    // What the pair wrote into box_ went through box_'s own constraint.
    if (!unchanged(box_.scroll_offset, box_before)) checkBoxInRange("a write-back into box_ lands within its range");
  }

  // An offset with NaN in x, y or both, or an ordinary point, as `selector` picks.
  tarn_ui::Vec2 nanOrPoint(std::uint8_t selector) noexcept {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The point is read before the selector applies, so a NaN axis still consumes its bytes.
    tarn_ui::Vec2 o = in_.point();
    if ((selector & 8) != 0) o.x = kNaN;
    if ((selector & 16) != 0) o.y = kNaN;
    return o;
  }

  // Hook calls an operation made, against whether its first store changed the offset: none without
  // a change; with one, exactly one when nothing writes back, else one up to the write-back limit.
  void checkCommits(int calls, bool first_change, const char* what) {
    // An unchanged offset must call no hook, even with write-back on. That rule is what lets a
    // round-trip chain end.
    if (!first_change) {
      check(calls == 0, what);
    } else if (write_back_ == WriteBack::none) {
      check(calls == 1, what);
    } else {
      // Any count from 1 to 16 passes with write-back on. A chain that does not end is caught by
      // the depth guard, which fails on its own.
      check(calls >= 1 && calls <= 2 * kWriteBackLimit, what);
    }
  }

  // What setScrollOffset stores, written out: each axis the constraint holds (sizes set) clamped
  // into minScrollOffset() .. 0, NaN giving 0; the other axes as given.
  [[nodiscard]] static tarn_ui::Vec2 constrainedLike(const tarn_ui::ScrollBox& b, tarn_ui::Vec2 o) noexcept {
    const tarn_ui::Vec2 lo = b.minScrollOffset();
    const auto held = [&b](double view, double content) {
      // The view and content values are passed in per axis; both 0 means a host that never set the
      // sizes, and that axis stays free.
      return b.is_scrolling_constrained && !(view == 0.0 && content == 0.0);
    };
    // fmin and fmax treat NaN as missing, so NaN becomes 0. With lo.x = -300, 50 becomes 0 and
    // -500 becomes -300.
    if (held(b.view_size.x, b.content_size.x)) o.x = std::fmax(std::fmin(o.x, 0.0), lo.x);
    if (held(b.view_size.y, b.content_size.y)) o.y = std::fmax(std::fmin(o.y, 0.0), lo.y);
    return o;
  }

  void interactableOp(tarn_ui::Interactable& it) {
    using tarn_ui::InteractableState;
    HookLog& hooks = HookLog::get();
    const std::size_t s = HookLog::slot(it.element_id);
    // A full copy, so a refused press can be checked against every field it must leave alone.
    const tarn_ui::Interactable before = it;
    const std::uint8_t what = in_.byte();
    // Residues 0..7 cover hover start and end, press, release, losing active status, enabling,
    // adding an action and applying a state's actions.
    switch (what % 8) {
      case 0: {
        log("hoverStart", {static_cast<double>(it.element_id)});
        const int calls = hooks.hover_start[s];
        it.handleHoverStart();
        check(it.is_hover && it.state == it.computeState(), "hover start state");
        // The hover-start hook receives pressed_point, not a hover position, so the last point
        // logged must equal it.
        check(hooks.hover_start[s] == calls + 1 && same(hooks.last_point[s], it.pressed_point),
              "hover start calls its hook once with pressed_point");
        break;
      }
      case 1:
        log("hoverEnd", {static_cast<double>(it.element_id)});
        it.handleHoverEnd();
        check(!it.is_hover && it.state == it.computeState(), "hover end state");
        break;
      case 2: {
        const tarn_ui::Vec2 p = in_.point();
        log("interactable.press", {static_cast<double>(it.element_id), p.x, p.y});
        const int calls = hooks.pressed[s];
        const bool accepted = it.handlePressed(p);
        // Acceptance depends only on whether the interactable was handling events before the call,
        // not on its hover or press state.
        check(accepted == before.is_handling_events, "a press is accepted exactly while handling events");
        if (accepted && pressIsCancelled(it)) {
          // The hook ran and ended the press inside handlePressed, yet pressed_point must still
          // hold the press position when the call returns.
          check(!it.is_pressed && it.state == it.computeState() && same(it.pressed_point, p),
                "a press its hook ends is over when the press returns");
          // Only the disable mode leaves the interactable not handling events; both release modes
          // keep it enabled.
          check(it.is_handling_events == (press_cancel_ != PressCancel::disable), "a hook that disables, disables");
        } else if (accepted) {
          check(it.is_pressed && it.state == InteractableState::pressed && same(it.pressed_point, p),
                "an accepted press");
          check(hooks.pressed[s] == calls + 1, "an accepted press calls its hook once");
        } else {
          // A refused press moves neither state nor point and calls no hook.
          check(it.state == before.state && it.is_pressed == before.is_pressed &&
                    same(it.pressed_point, before.pressed_point) && hooks.pressed[s] == calls,
                "a refused press changes nothing");
        }
        break;
      }
      case 3: {
        const tarn_ui::Vec2 p = in_.point();
        log("interactable.release", {static_cast<double>(it.element_id), p.x, p.y});
        const int calls = hooks.released[s];
        const bool clicked = it.handleReleased(p);
        // The result is true exactly when a press was under way. Either way the interactable ends
        // unpressed, in its computed state.
        check(clicked == before.is_pressed && !it.is_pressed && it.state == it.computeState(), "release");
        // The released hook fires even for a release with no press before it.
        check(hooks.released[s] == calls + 1, "every release calls its hook once");
        break;
      }
      case 4:
        log("lostActiveStatus", {static_cast<double>(it.element_id)});
        it.lostActiveStatus();
        // Clears hover and press and forces normal, even when the interactable was disabled.
        check(!it.is_hover && !it.is_pressed && it.state == InteractableState::normal, "lostActiveStatus");
        break;
      case 5: {
        const bool enabled = in_.flag();
        log("setEnabled", {static_cast<double>(it.element_id), enabled ? 1.0 : 0.0});
        it.setEnabled(enabled);
        check(it.is_handling_events == enabled, "setEnabled stores the flag");
        // Enabling returns the state to normal even with hover set, and disabling forces disabled.
        check(it.state == (enabled ? InteractableState::normal : InteractableState::disabled), "setEnabled state");
        check(enabled || (!it.is_hover && !it.is_pressed), "disabling clears hover and press");
        break;
      }
      case 6: {
        log("addAction", {static_cast<double>(it.element_id)});
        // Bit 8 of the operation byte picks the hover list, otherwise the pressed list.
        tarn_ui::StateActionList& list = (what & 8) != 0 ? it.hover_state_actions : it.pressed_state_actions;
        const std::uint32_t count = list.count;
        list.add(tarn_ui::StateAction{tarn_ui::AlphaAction{it.element_id, in_.number32()}});
        // An add to a full list is dropped: at eight, count stays eight and items() spans exactly
        // count entries.
        check(list.count == std::min<std::uint32_t>(count + 1, 8) && list.items().size() == list.count,
              "an action list holds at most eight");
        break;
      }
      default: {
        // Any of ten state values is tried, whatever the enumeration defines.
        const auto state = static_cast<InteractableState>(in_.byte() % 10);
        log("actionsFor", {static_cast<double>(state)});
        it.applyStateActions(state);
        const std::size_t n = it.actionsFor(state).size();
        // No interactable state, whatever its value, may map to the element state active.
        check(n <= 8 && tarn_ui::toElementState(state) != tarn_ui::ElementState::active, "actionsFor");
        break;
      }
    }
  }

  // Within the bounds whenever they are ordered and not NaN, whatever value was asked for.
  void checkSliderValue(const char* what) {
    const float lo = slider_.min_value;
    const float hi = slider_.max_value;
    // Bounds that are NaN or reversed make no promise about the value, so nothing is checked.
    if (std::isnan(lo) || std::isnan(hi) || lo > hi) return;
    check(!std::isnan(slider_.value) && slider_.value >= lo && slider_.value <= hi, what);
  }

  // At or beyond the track's ends a drag stores the bound itself, for ordered bounds that are not NaN.
  void checkSliderEnds(tarn_ui::Vec2 p, const tarn_ui::Rect& track, tarn_ui::Orientation orientation) {
    const float lo = slider_.min_value;
    const float hi = slider_.max_value;
    if (std::isnan(lo) || std::isnan(hi) || lo > hi) return;
    const bool horizontal = orientation == tarn_ui::Orientation::horizontal;
    const double along = horizontal ? p.x - track.left : p.y - track.top;
    // Position along the track over its length, with the length floored at 0.001, so a zero or
    // reversed track divides by 0.001. With left 100 and width 200, p.x 350 gives t = 1.25, so
    // max_value is expected.
    const double t = along / std::fmax(horizontal ? track.width() : track.height(), 0.001);
    if (t <= 0.0) check(slider_.value == lo, "the track's start gives min_value exactly");
    // A NaN position makes t NaN, and the drag must then store max_value.
    if (t >= 1.0 || std::isnan(t)) check(slider_.value == hi, "the track's end gives max_value exactly");
  }

  void sliderOp() {
    HookLog& hooks = HookLog::get();
    const std::size_t s = HookLog::slot(kSliderId);
    const std::uint8_t what = in_.byte();
    // Residues 0..7 cover set, set while changing, press, two kinds of position update, release,
    // bounds and the slider's own interactable.
    switch (what % 8) {
      case 0: {
        const float v = in_.number32();
        log("slider.setValue", {v});
        const float old = slider_.value;
        const int calls = hooks.value_changed[s];
        slider_.setValue(v);
        checkSliderValue("setValue keeps the value within its bounds");
        const bool changed = !unchanged(slider_.value, old);
        // Notifies only when the stored value changes in the unchanged() sense, so storing a NaN
        // back over the same NaN is silent.
        check(hooks.value_changed[s] == calls + (changed ? 1 : 0), "setValue notifies exactly when the value changes");
        break;
      }
      case 1: {
        const float v = in_.number32();
        log("slider.setValueChanging", {v});
        const int calls = hooks.value_changing[s];
        slider_.setValueChanging(v);
        checkSliderValue("setValueChanging keeps the value within its bounds");
        // Unlike setValue, this notifies even when nothing changed, and it passes the value after
        // clamping.
        check(hooks.value_changing[s] == calls + 1 && same(hooks.last_value[s], slider_.value),
              "setValueChanging always notifies with the stored value");
        break;
      }
      case 2: {
        const tarn_ui::Vec2 p = in_.point();
        log("slider.press", {p.x, p.y});
        const bool enabled = slider_.interactable.is_handling_events;
        const float old = slider_.value;
        check(slider_.handlePressed(p) == enabled, "a slider press is accepted exactly while handling events");
        // A hook that releases or disables ends the press before handlePressed returns, so no drag
        // may start and the value must stay.
        if (enabled && pressIsCancelled(slider_.interactable)) {
          check(!slider_.is_dragging && !slider_.is_active && !slider_.interactable.is_pressed &&
                    same(slider_.value, old),
                "a press its hook ends starts no drag");
        } else {
          check(!enabled || slider_.is_dragging, "an accepted press starts a drag");
        }
        break;
      }
      case 3:
      case 4: {
        const tarn_ui::Vec2 p = in_.point();
        const tarn_ui::Rect track = in_.rect();
        // Only the lowest bit selects the orientation.
        const auto orientation = static_cast<tarn_ui::Orientation>(in_.byte() & 1u);
        log("slider.inputPositionUpdate", {p.x, p.y, track.left, track.right});
        const float old = slider_.value;
        const int calls = hooks.value_changing[s];
        // Captured before the update, because only an update during a drag may move the value or
        // notify.
        const bool dragging = slider_.is_dragging;
        slider_.inputPositionUpdate(p, track, orientation);
        if (dragging) {
          checkSliderValue("a drag keeps the value within its bounds");
          check(hooks.value_changing[s] == calls + 1, "each update of a drag notifies once");
          checkSliderEnds(p, track, orientation);
        } else {
          check(same(slider_.value, old) && hooks.value_changing[s] == calls, "an update without a drag is ignored");
        }
        break;
      }
      case 5: {
        const tarn_ui::Vec2 p = in_.point();
        log("slider.release", {p.x, p.y});
        const bool dragging = slider_.is_dragging;
        const bool pressed = slider_.interactable.is_pressed;
        const int calls = hooks.value_changed[s];
        // A press of the interactable alone (no drag) is ended too, without a commit.
        check(slider_.handleReleased(p) == (dragging || pressed) && !slider_.is_dragging && !slider_.is_active &&
                  !slider_.interactable.is_pressed,
              "a release ends the drag or press it reports");
        // Only a drag's release commits. A bare press released commits nothing.
        check(hooks.value_changed[s] == calls + (dragging ? 1 : 0), "the release of a drag commits once");
        break;
      }
      case 6: {
        // Written directly, past any clamping, so the stored value may lie outside the new bounds
        // until the next write.
        slider_.min_value = in_.number32();
        slider_.max_value = in_.number32();
        log("slider.bounds", {slider_.min_value, slider_.max_value});
        const float n = slider_.getNormalizedValue();
        // Spans of zero or less normalise to 0. A NaN span fails the test and is not checked.
        if (slider_.max_value - slider_.min_value <= 0.0f)
          check(n == 0.0f, "an empty or reversed range normalises to 0");
        break;
      }
      // Raw interactable calls that bypass the slider's drag logic, so its later operations meet
      // every interactable state.
      default: interactableOp(slider_.interactable); break;
    }
  }

  // Within 0..1 and not NaN: every bar operation that writes the value keeps it there.
  void checkBarValue(const char* what) { check(bar_.value >= 0.0f && bar_.value <= 1.0f, what); }

  void scrollBarOp() {
    HookLog& hooks = HookLog::get();
    const std::size_t s = HookLog::slot(kScrollBarId);
    const std::uint8_t what = in_.byte();
    // Residues 0..9 cover set, press, two kinds of update, release, fade update, handle geometry,
    // settings, show and the bar's interactable.
    switch (what % 10) {
      case 0: {
        const float v = in_.number32();
        log("bar.setValue", {v});
        const float old = bar_.value;
        const int calls = hooks.value_changed[s];
        bar_.setValue(v);
        checkBarValue("bar.setValue keeps the value in 0..1");
        const bool changed = !unchanged(bar_.value, old);
        check(hooks.value_changed[s] == calls + (changed ? 1 : 0), "bar.setValue notifies exactly on a change");
        // Any value change must also show the bar at full fade.
        check(!changed || bar_.current_fade == 1.0f, "a value change shows the bar");
        break;
      }
      case 1: {
        const tarn_ui::Vec2 p = in_.point();
        // Kept in bar_rect_ for later updates, which use it unless they decode a new one.
        bar_rect_ = in_.rect();
        log("bar.press", {p.x, p.y, bar_rect_.left, bar_rect_.bottom});
        const bool enabled = bar_.interactable.is_handling_events;
        const float old = bar_.value;
        check(bar_.handlePressed(p, bar_rect_) == enabled, "a bar press is accepted exactly while handling events");
        if (enabled && pressIsCancelled(bar_.interactable)) {
          check(!bar_.is_dragging && !bar_.is_active && !bar_.interactable.is_pressed && same(bar_.value, old),
                "a press its hook ends neither drags nor pages");
        } else if (enabled) {
          checkBarValue("a bar press keeps the value in 0..1");
          // The value found at the press is recorded, unless it was NaN, which never compares
          // equal.
          check(bar_.pressed_value == old || std::isnan(old), "a press records the value it found");
          // Only a press on the handle starts a drag. Any accepted press, on the handle or not,
          // shows the bar fully.
          check(bar_.is_dragging == bar_.pressed_on_handle && bar_.current_fade == 1.0f,
                "a press on the handle drags, and any press shows the bar");
          check(!bar_.pressed_on_handle || bar_.value == old, "a press on the handle does not move the value");
        }
        break;
      }
      case 2:
      case 3: {
        const tarn_ui::Vec2 p = in_.point();
        // Half the updates keep the rectangle of the press, the rest decode a new one.
        if (in_.flag()) bar_rect_ = in_.rect();
        log("bar.inputPositionUpdate", {p.x, p.y, bar_rect_.left, bar_rect_.bottom});
        const bool dragging = bar_.is_dragging;
        const float old = bar_.value;
        const int calls = hooks.value_changing[s];
        bar_.inputPositionUpdate(p, bar_rect_);
        if (dragging) {
          checkBarValue("a handle drag keeps the value in 0..1");
          check(hooks.value_changing[s] == calls + 1, "each update of a handle drag notifies once");
        } else {
          check(same(bar_.value, old) && hooks.value_changing[s] == calls, "an update without a drag is ignored");
        }
        break;
      }
      case 4: {
        const tarn_ui::Vec2 p = in_.point();
        log("bar.release", {p.x, p.y});
        const bool dragging = bar_.is_dragging;
        const bool pressed = bar_.interactable.is_pressed;
        const int calls = hooks.value_changed[s];
        check(bar_.handleReleased(p) == (dragging || pressed) && !bar_.is_dragging && !bar_.is_active,
              "a bar release ends the press it reports");
        // Only a handle drag commits on release.
        check(hooks.value_changed[s] == calls + (dragging ? 1 : 0), "the release of a handle drag commits once");
        break;
      }
      case 5: {
        const float dt = in_.number32();
        log("bar.update", {dt, bar_.current_fade});
        const float fade = bar_.current_fade;
        bar_.update(dt);
        check(bar_.current_fade >= 0.0f && bar_.current_fade <= 1.0f, "the bar's fade stays in 0..1");
        // A NaN fade before the update is exempt; otherwise the fade may only fall or jump to
        // fully shown.
        check(bar_.current_fade <= fade || bar_.current_fade == 1.0f || std::isnan(fade),
              "the bar's fade only falls, or shows fully");
        break;
      }
      case 6: {
        const tarn_ui::Rect r = in_.rect();
        bar_.orientation = static_cast<tarn_ui::Orientation>(in_.byte() & 1u);
        log("bar.handleRect", {r.left, r.top, r.right, r.bottom});
        // A reversed rectangle gives a track of 0 here, and then the handle must be 0 too.
        const double track =
            std::fmax(bar_.orientation == tarn_ui::Orientation::horizontal ? r.width() : r.height(), 0.0);
        const double handle = bar_.handleLength(r);
        check(handle >= 0.0 && handle <= track, "the handle is never longer than its track");
        // Results discarded; only the geometry and alpha calls with the decoded settings are
        // exercised.
        static_cast<void>(bar_.handleRect(r));
        static_cast<void>(bar_.scrollBarAlpha() + bar_.handleAlpha());
        break;
      }
      case 7: {
        // What a host sets: sizes, fading and orientation, hostile values included.
        bar_.handle_size = in_.number32();
        // Raw, possibly negative, infinite or NaN, and not checked until later handle, fade and
        // show calls use them.
        bar_.min_handle_pixel_size = in_.number32();
        bar_.is_auto_fade_enabled = in_.flag();
        bar_.auto_fade_delay = in_.number32();
        bar_.auto_fade_speed = in_.number32();
        log("bar.settings", {bar_.handle_size, bar_.min_handle_pixel_size, bar_.auto_fade_delay, bar_.auto_fade_speed});
        break;
      }
      case 8:
        log("bar.show");
        bar_.show();
        check(bar_.current_fade == 1.0f && !bar_.is_fading &&
                  same(bar_.seconds_remaining_before_fade, bar_.auto_fade_delay),
              "show restores the bar and restarts the countdown");
        break;
      default: interactableOp(bar_.interactable); break;
    }
  }

  void scrollBoxOp() {
    HookLog& hooks = HookLog::get();
    const std::size_t s = HookLog::slot(kScrollBoxId);
    const std::uint8_t what = in_.byte();
    // Residues 0..12 cover press, two kinds of drag update, sensitivity, modes, release, two kinds
    // of time update, offset, layout, bar mapping, NaN offset and the box's interactable.
    switch (what % 13) {
      case 0: {
        const tarn_ui::Vec2 p = in_.point();
        log("box.press", {p.x, p.y});
        const bool enabled = box_.interactable.is_handling_events;
        // Captured so a press arriving during a drag can be told apart.
        const bool was_dragging = box_.is_dragging;
        const tarn_ui::Vec2 offset = box_.scroll_offset;
        check(box_.handlePressed(p) == enabled, "a box press is accepted exactly while handling events");
        if (enabled && pressIsCancelled(box_.interactable)) {
          check(!box_.is_dragging && !box_.is_active && !box_.interactable.is_pressed,
                "a press its hook ends starts no drag");
          // A hook that releases a drag under way brings it to rest, which may move the offset.
          if (was_dragging && press_cancel_ == PressCancel::release_widget) break;
        } else if (enabled) {
          // An accepted press restarts the drag from the current offset and point, and stops
          // coasting.
          check(box_.is_dragging && same(box_.pressed_scroll_offset, offset) && same(box_.last_drag_point, p) &&
                    !box_.momentum_is_active && box_.dragging_time_accumulator == 0.0f,
                "an accepted press restarts the drag");
        }
        check(same(box_.scroll_offset, offset), "a press does not move the offset");
        break;
      }
      case 1:
      case 2: {
        const tarn_ui::Vec2 p = in_.point();
        log("box.inputPositionUpdate", {p.x, p.y});
        // A full copy, because the expected offset is computed from the box's state before the
        // update.
        const tarn_ui::ScrollBox before = box_;
        const int calls = hooks.offset_changing[s];
        box_.inputPositionUpdate(p);
        if (!before.is_dragging) {
          check(same(box_.scroll_offset, before.scroll_offset) && hooks.offset_changing[s] == calls,
                "an update without a drag is ignored");
          break;
        }
        // With last point (100, 100), p (130, 90), sensitivity (2, 1) and only horizontal
        // scrolling enabled, delta is (60, 0).
        tarn_ui::Vec2 delta = tarn_ui::Vec2::sub(p, before.last_drag_point);
        delta.x = before.is_horizontal_scrolling_enabled ? delta.x * before.scroll_sensitivity.x : 0.0;
        delta.y = before.is_vertical_scrolling_enabled ? delta.y * before.scroll_sensitivity.y : 0.0;
        // A drag adds the delta exactly, with no constraint, and records it as the last change.
        check(same(box_.scroll_offset, tarn_ui::Vec2::add(before.scroll_offset, delta)) &&
                  same(box_.last_offset_change, delta) && same(box_.last_drag_point, p),
              "a drag moves the offset by the scaled pointer movement");
        check(hooks.offset_changing[s] == calls + 1 && same(hooks.last_offset[s], box_.scroll_offset),
              "each update of a drag notifies once with the new offset");
        break;
      }
      case 3:
        box_.scroll_sensitivity = in_.point();
        log("box.sensitivity", {box_.scroll_sensitivity.x, box_.scroll_sensitivity.y});
        break;
      case 4:
        // Bits 16, 32 and 64 of the operation byte set the three flags.
        box_.is_horizontal_scrolling_enabled = (what & 16) != 0;
        box_.is_vertical_scrolling_enabled = (what & 32) != 0;
        box_.is_scrolling_constrained = (what & 64) != 0;
        box_.snap_mode = static_cast<tarn_ui::SnapMode>(in_.byte() % 3);
        log("box.modes", {(what & 16) ? 1.0 : 0.0, (what & 32) ? 1.0 : 0.0, (what & 64) ? 1.0 : 0.0,
                          static_cast<double>(box_.snap_mode)});
        break;
      case 5: {
        const tarn_ui::Vec2 p = in_.point();
        log("box.release", {p.x, p.y});
        const bool dragging = box_.is_dragging;
        const bool pressed = box_.interactable.is_pressed;
        const int calls = hooks.offset_changed[s];
        check(box_.handleReleased(p) == (dragging || pressed) && !box_.is_dragging && !box_.is_active &&
                  !box_.interactable.is_pressed,
              "a box release ends the drag or press it reports");
        // A release of a drag that did not start coasting comes to rest now and commits. One that
        // coasts commits later, in update().
        const bool rested = dragging && !box_.momentum_is_active;
        checkCommits(hooks.offset_changed[s] - calls, rested, "a release that comes to rest notifies once");
        if (rested) checkBoxInRange("a release comes to rest within range");
        break;
      }
      case 6:
      case 7: {
        const float dt = in_.number32();
        log("box.update", {dt, box_.scroll_offset.x, box_.scroll_offset.y});
        const bool coasting = box_.momentum_is_active;
        const bool dragging = box_.is_dragging;
        const tarn_ui::Vec2 offset = box_.scroll_offset;
        box_.update(dt);
        // !(dt > 0) also catches a NaN step.
        if (dragging || !(dt > 0.0f)) {
          check(same(box_.scroll_offset, offset),
                "update moves no offset during a drag or for a step that is not positive");
        } else if (coasting || box_.is_scrolling_constrained) {
          checkBoxInRange("update keeps a constrained offset within range");
        }
        break;
      }
      case 8: {
        const tarn_ui::Vec2 o = in_.point();
        log("box.setScrollOffset", {o.x, o.y});
        setBoxOffset(o);
        break;
      }
      case 9: {
        // What a host sets when the layout changes, and the coasting and snapping settings.
        const bool unset = in_.byte() % 4 == 0;  // a host that never sets the sizes
        box_.view_size = unset ? tarn_ui::Vec2{} : in_.point();
        box_.content_size = unset ? tarn_ui::Vec2{} : in_.point();
        box_.momentum_duration = in_.number32();
        box_.snap_grid = in_.point();
        for (tarn_ui::Vec2& p : snap_positions_) p = in_.point();
        // The box keeps a span of 0 to 4 entries into this object's array, so the array must live
        // as long as the box uses it.
        box_.snap_positions =
            std::span<const tarn_ui::Vec2>(snap_positions_).first(in_.byte() % (snap_positions_.size() + 1));
        log("box.layout", {box_.view_size.x, box_.content_size.x, box_.momentum_duration, box_.snap_grid.x});
        break;
      }
      case 10: {
        const auto axis = static_cast<tarn_ui::Orientation>(in_.byte() & 1u);
        const float v = in_.number32();
        log("box.barMapping", {static_cast<double>(axis), v});
        const tarn_ui::Vec2 lo = box_.minScrollOffset();
        // The minimum offset must be at most 0 on both axes, which also rules out NaN.
        check(lo.x <= 0.0 && lo.y <= 0.0, "the offset's range ends at 0 and is never NaN");
        const float handle = box_.scrollBarHandleSize(axis);
        const float value = box_.scrollBarValue(axis);
        check(handle >= 0.0f && handle <= 1.0f && value >= 0.0f && value <= 1.0f, "bar mappings lie in 0..1");
        const tarn_ui::Vec2 mapped = box_.scrollOffsetForBarValue(axis, v);
        const double along = axis == tarn_ui::Orientation::horizontal ? mapped.x : mapped.y;
        const double end = axis == tarn_ui::Orientation::horizontal ? lo.x : lo.y;
        // Any float maps into the axis's range, from lo up to 0.
        check(along <= 0.0 && along >= end, "a bar value maps into the offset's range");
        static_cast<void>(box_.isScrollBarVisible(axis));
        break;
      }
      case 11: {
        // Bit 8 is forced, so x is always NaN and bit 16 decides y.
        const tarn_ui::Vec2 o = nanOrPoint(static_cast<std::uint8_t>(in_.byte() | 8u));
        log("box.setScrollOffset NaN", {o.x, o.y});
        setBoxOffset(o);
        break;
      }
      default: interactableOp(box_.interactable); break;
    }
  }

  void setBoxOffset(tarn_ui::Vec2 o) {
    const int s = static_cast<int>(HookLog::slot(kScrollBoxId));
    const int calls = HookLog::get().offset_changed[static_cast<std::size_t>(s)];
    // Predicts from box_'s own constraint whether the first store changes anything.
    const bool first_change = !unchanged(constrainedLike(box_, o), box_.scroll_offset);
    box_.setScrollOffset(o);
    // Any store stops coasting, whether or not it changes the offset.
    check(!box_.momentum_is_active, "setScrollOffset stops coasting");
    checkBoxInRange("setScrollOffset keeps a constrained offset within range");
    checkCommits(HookLog::get().offset_changed[static_cast<std::size_t>(s)] - calls, first_change,
                 "setScrollOffset notifies exactly on a change, and write-backs end");
    // Settled: the stored offset, NaN included, written again is no change.
    const tarn_ui::Vec2 settled = box_.scroll_offset;
    const int settled_calls = HookLog::get().offset_changed[static_cast<std::size_t>(s)];
    // Storing the stored offset again must call no hook and leave the same bits, NaN axes
    // included.
    box_.setScrollOffset(settled);
    check(HookLog::get().offset_changed[static_cast<std::size_t>(s)] == settled_calls &&
              std::bit_cast<std::uint64_t>(box_.scroll_offset.x) == std::bit_cast<std::uint64_t>(settled.x) &&
              std::bit_cast<std::uint64_t>(box_.scroll_offset.y) == std::bit_cast<std::uint64_t>(settled.y),
          "writing the stored offset back is no change");
  }

  // The constraint holds an axis once its sizes are set: view and content both 0 leave it free.
  [[nodiscard]] bool boxAxisConstrained(double view, double content) const noexcept {
    // The same rule constrainedLike applies, for box_ alone.
    return box_.is_scrolling_constrained && !(view == 0.0 && content == 0.0);
  }

  void checkBoxInRange(const char* what) {
    const tarn_ui::Vec2 lo = box_.minScrollOffset();
    const tarn_ui::Vec2 o = box_.scroll_offset;
    // Only constrained axes are checked. A NaN offset on one of them fails both comparisons.
    if (boxAxisConstrained(box_.view_size.x, box_.content_size.x)) check(o.x <= 0.0 && o.x >= lo.x, what);
    if (boxAxisConstrained(box_.view_size.y, box_.content_size.y)) check(o.y <= 0.0 && o.y >= lo.y, what);
  }

  void faderOp() {
    const std::uint8_t what = in_.byte();
    // Residues 0 and 1 start a fade (0 to a decoded target, 1 fading in to 1), 2 updates and 3
    // writes the level directly.
    switch (what % 4) {
      case 0:
      case 1: {
        const float target = what % 4 == 0 ? in_.number32() : 1.0f;
        const float speed = in_.number32();
        log(what % 4 == 0 ? "fader.fade" : "fader.fadeIn", {target, speed});
        if (what % 4 == 0) {
          fader_.fade(target, speed);
        } else {
          fader_.fadeIn(speed);
        }
        // Any target, NaN and infinity included, is held within 0..1.
        check(fader_.fade_target >= 0.0f && fader_.fade_target <= 1.0f, "a fade target lies in 0..1");
        // Speed is floored at 0.001, so a fade with zero or negative speed still progresses.
        check(fader_.fade_speed >= 0.001f, "a fade speed is at least 0.001");
        check(fader_.is_fading, "fade starts a fade");
        break;
      }
      case 2: {
        const float dt = in_.number32();
        log("fader.update", {dt, fader_.fade_value, fader_.fade_target});
        // A full copy, because each case compares against the fader's state before the step.
        const tarn_ui::Fader before = fader_;
        fader_.update(dt);
        // An idle fader must keep its level whatever the step, NaN included.
        if (!before.is_fading) {
          check(same(fader_.fade_value, before.fade_value), "update of an idle fader changes nothing");
        } else if (before.fade_value < before.fade_target) {
          check(!(fader_.fade_value > before.fade_target), "a fade in never overshoots its target");
        } else if (before.fade_value > before.fade_target) {
          check(!(fader_.fade_value < before.fade_target), "a fade out never overshoots its target");
        } else {
          // At its target (or a NaN level): the level stays and the fade ends, whatever the step.
          check(same(fader_.fade_value, before.fade_value), "a fade at its target keeps its level");
          check(!fader_.is_fading, "a fade at its target ends");
        }
        // A fade that finishes from a real level other than its target must land on the target
        // exactly, not merely near it.
        if (before.is_fading && !fader_.is_fading && before.fade_value != before.fade_target &&
            !std::isnan(before.fade_value)) {
          check(fader_.fade_value == fader_.fade_target, "a finished fade lands exactly on its target");
        }
        break;
      }
      default:
        // Written directly, possibly out of 0..1 or NaN, to test later fades from any level.
        fader_.fade_value = in_.number32();
        log("fader.fade_value", {fader_.fade_value});
        break;
    }
  }

  // ---- draw queue --------------------------------------------------------------------------------

  tarn_ui::DrawCommand pickCommand() noexcept {
    // Static, so every text command shares this one address, which same() compares.
    static constexpr std::string_view kText = "label";
    switch (in_.byte() % 3) {
      case 0: {
        const tarn_ui::Vec2 pos = in_.point();
        const tarn_ui::Vec2 size = in_.point();
        const tarn_ui::Color color = in_.color();
        // Only one byte is read, so texture identifiers run 0..255.
        const std::uint32_t texture = in_.byte();
        const tarn_ui::Vec2 uv_min = in_.point();
        const tarn_ui::Vec2 uv_max = in_.point();
        const std::int32_t order = in_.drawOrder();
        const auto blend = static_cast<tarn_ui::BlendMode>(in_.byte() % 4);
        return tarn_ui::DrawCommand::drawQuad(pos, size, color, texture, uv_min, uv_max, order, blend);
      }
      case 1: {
        const tarn_ui::Vec2 start = in_.point();
        const tarn_ui::Vec2 end = in_.point();
        const double width = in_.number();
        const tarn_ui::Color color = in_.color();
        return tarn_ui::DrawCommand::drawLine(start, end, width, color, in_.drawOrder());
      }
      default: {
        // Built field by field, leaving every non-text field at its value-initialised default.
        tarn_ui::DrawCommand c{};
        c.primitive_type = tarn_ui::DrawPrimitiveType::text;
        c.draw_order = in_.drawOrder();
        c.text_ptr = kText.data();
        c.text_len = kText.size();
        c.font_size = in_.number();
        return c;
      }
    }
  }

  bool drawOp(std::uint8_t which) {
    bool may_allocate = false;
    // Residues 0..2 push (three of nine), 3 pushes with a refusal, 4 pushes a queued command, 5
    // sorts, 6 clears, 7 checks helpers and 8 rebuilds the queue.
    switch (which % 9) {
      case 0:
      case 1:
      case 2:
        pushOp(pickCommand(), false);
        may_allocate = true;
        break;
      case 3:
        pushOp(pickCommand(), true);
        may_allocate = true;
        break;
      case 4: {
        // A copy of a queued command, passed by reference into the queue's own storage.
        if (shadow_.empty()) break;
        const std::size_t i = in_.u16() % shadow_.size();
        log("push queued command", {static_cast<double>(i)});
        // Pushes a reference into the queue's own storage, so the queue must read the command
        // before its storage moves.
        pushExisting(i);
        may_allocate = true;
        break;
      }
      case 5: {
        log("sort", {static_cast<double>(shadow_.size())});
        queue_.sort();
        std::stable_sort(
            shadow_.begin(), shadow_.end(),
            [](const tarn_ui::DrawCommand& a, const tarn_ui::DrawCommand& b) { return a.draw_order < b.draw_order; });
        const std::span<const tarn_ui::DrawCommand> c = queue_.commands();
        check(std::is_sorted(c.begin(), c.end(),
                             [](const tarn_ui::DrawCommand& a, const tarn_ui::DrawCommand& b) {
                               return a.draw_order < b.draw_order;
                             }),
              "a sorted queue is in ascending draw order");
        break;
      }
      case 6: {
        log("clear");
        queue_.clear();
        // Clearing keeps the capacity, so queue_capacity_ stays unchanged.
        shadow_.clear();
        break;
      }
      case 7: valueOp(); break;
      default: {
        log("deinit and init queue");
        queue_.deinit();
        check(queue_.len() == 0 && queue_.capacity() == 0, "deinit leaves an empty queue");
        // The rebuilt queue starts with no storage, so the learned capacity is reset to 0.
        queue_ = tarn_ui::DrawQueue::init(tarn_ui::Allocator{&resource_});
        shadow_.clear();
        queue_capacity_ = 0;
        break;
      }
    }
    compareQueue();
    return may_allocate;
  }

  // The pure helpers of the draw module: no input may take them outside defined behaviour.
  void valueOp() {
    const tarn_ui::Color a = in_.color();
    const tarn_ui::Color b = in_.color();
    const float t = in_.number32();
    const double coord = in_.number();
    const double scale = in_.number();
    log("lerp and roundToPixel", {t, coord, scale});
    // The exact formula at t = 0, including its NaN cases: with a.r = 1 and b.r = infinity, (inf -
    // 1) * 0 is NaN, so lerp must not simply return a.
    check(same(tarn_ui::Color::lerp(a, b, 0.0f), tarn_ui::Color{a.r + (b.r - a.r) * 0.0f, a.g + (b.g - a.g) * 0.0f,
                                                                a.b + (b.b - a.b) * 0.0f, a.a + (b.a - a.a) * 0.0f}),
          "lerp at 0");
    // Discarded; only lerp with any t, NaN and infinity included, is exercised.
    static_cast<void>(tarn_ui::Color::lerp(a, b, t));
    const double snapped = tarn_ui::roundToPixel(coord, scale);
    // A scale of 0 must give NaN, whatever the coordinate.
    check(scale != 0.0 || std::isnan(snapped), "a scale of 0 snaps to NaN");
    check(same(snapped, tarn_ui::roundToPixel(coord, -scale)), "a negative scale snaps like its absolute value");
  }

  void pushOp(const tarn_ui::DrawCommand& cmd, bool refuse) {
    log(refuse ? "push+refuse" : "push",
        {static_cast<double>(cmd.primitive_type), static_cast<double>(cmd.draw_order)});
    const tarn_ui::DrawCommand* block = queue_.commands().data();
    // The shadow's size stands in for the queue's length, which compareQueue keeps equal.
    const bool grows = shadow_.size() == queue_capacity_;
    if (refuse) resource_.failNext();
    const tarn_ui::Result<void> r = queue_.push(cmd);
    resource_.allowAll();
    // A refusal when the queue had room never meets an allocation, and the push must succeed.
    if (refuse && grows) {
      check(!r && r.error() == tarn_ui::Error::out_of_memory, "a refused push reports out_of_memory");
      check(queue_.commands().data() == block && queue_.capacity() == queue_capacity_,
            "a refused push keeps the storage");
      return;
    }
    if (!check(r.has_value(), "push succeeds")) return;
    shadow_.push_back(cmd);
    afterPush(block, grows);
  }

  void pushExisting(std::size_t index) {
    const tarn_ui::DrawCommand* block = queue_.commands().data();
    const bool grows = shadow_.size() == queue_capacity_;
    // Copied before the push, because growth can move the element the reference points at.
    const tarn_ui::DrawCommand copy = shadow_[index];
    // No refusal is set here, so the push must succeed even when it grows.
    if (!check(queue_.push(queue_.commands()[index]).has_value(), "push of a queued command succeeds")) return;
    shadow_.push_back(copy);
    afterPush(block, grows);
  }

  void afterPush(const tarn_ui::DrawCommand* block, bool grows) {
    if (grows) {
      // Capacity is learned, not modelled: growth must reach at least 1.5 times the old capacity,
      // so from 4 it must reach at least 6, and from 0 any positive capacity passes.
      check(queue_.capacity() > queue_capacity_ && queue_.capacity() >= queue_capacity_ + queue_capacity_ / 2,
            "a full queue grows geometrically");
      queue_capacity_ = queue_.capacity();
    } else {
      check(queue_.commands().data() == block && queue_.capacity() == queue_capacity_,
            "a push within capacity keeps the storage");
    }
  }

  void compareQueue() {
    const std::span<const tarn_ui::DrawCommand> c = queue_.commands();
    // Stops on a length mismatch, before the loop indexes past the shorter side.
    if (!check(queue_.len() == shadow_.size() && c.size() == shadow_.size(), "queue length")) return;
    // Pushes update queue_capacity_ when they grow; every other operation must leave the capacity
    // exactly as learned.
    check(queue_.capacity() == queue_capacity_, "clear and sort keep the capacity");
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (!check(same(c[i], shadow_[i]), "queue holds exactly what was pushed, sorted stably")) return;
    }
  }

  // ---- end of a run ------------------------------------------------------------------------------

  void finish() {
    log("finish");
    // Every stored identifier is looked up once, duplicates included, each expected at its first
    // match.
    for (const tarn_ui::UiElement& e : ref_.elements) checkLookup(e.id);
    canvas_.deinit();
    queue_.deinit();
    // With both stores released, resource_ must hold no blocks and no bytes.
    check(resource_.outstanding() == 0 && resource_.bytes_outstanding == 0, "every block is released");
  }

  OpReader in_;
  std::uint32_t families_;
  std::size_t max_elements_;
  // Declared before canvas_ and queue_, so it is built before them and destroyed after them.
  FailingResource resource_;
  tarn_ui::UiCanvas canvas_;
  ReferenceCanvas ref_;
  tarn_ui::DrawQueue queue_;
  // The expected queue contents. Its std::vector draws on the global heap, not on resource_, so
  // its growth is not counted as an allocation.
  std::vector<tarn_ui::DrawCommand> shadow_;
  // The queue's capacity as last observed after a growth, or 0 after a rebuild.
  std::size_t queue_capacity_ = 0;
  tarn_ui::Interactable interactable_{};
  tarn_ui::Slider slider_{};
  tarn_ui::ScrollBar bar_{};
  tarn_ui::ScrollBox box_{};
  tarn_ui::ScrollBox paired_{};
  WriteBack write_back_ = WriteBack::none;
  PressCancel press_cancel_ = PressCancel::none;
  int write_back_depth_ = 0;
  std::array<tarn_ui::Vec2, 4> snap_positions_{};
  // The bar's rectangle until a press or update decodes another.
  tarn_ui::Rect bar_rect_ = tarn_ui::Rect::fromSize(0, 0, 12, 300);
  tarn_ui::Fader fader_ = tarn_ui::Fader::init();
  std::array<LoggedOp, kHistory> history_{};
  // Counts logged operations, which index the history ring.
  std::uint64_t operations_ = 0;
  std::string failure_;
};

// Decodes `bytes` into operations of the given families and checks them; "" when all held.
inline std::string runOperationSequence(std::span<const std::uint8_t> bytes, std::uint32_t families = kAllOps,
                                        OpStats* stats = nullptr, std::size_t max_elements = 320) {
  OpSequence sequence(bytes, families, max_elements);
  return sequence.run(stats);
}

// The body of a libFuzzer target: a failed check prints the failure and the last operations and
// aborts, which the fuzzer reports as a crash and saves the input for. A smaller canvas than the
// randomized test's keeps the executions fast; it still grows through several capacities.
inline int fuzzOperationSequence(const std::uint8_t* data, std::size_t size, std::uint32_t families) {
  // A cap of 48 elements keeps each execution short; families pass through unchanged, and 0 still
  // means every family.
  const std::string failure = runOperationSequence(std::span<const std::uint8_t>{data, size}, families, nullptr, 48);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace tarn_ui_test
