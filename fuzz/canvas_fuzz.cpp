// The canvas: creation (with refused allocations and identifiers at their limit), host edits of
// elements, layout, lookups and pointer routing, against the reference model. The same bytes then
// drive a host that restores a saved tree, setting next_id before each creation to identifiers in
// any order (shuffled, repeated, far apart), checked against first-match scans.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include <tarn_ui_canvas.hpp>

#include "op_sequence.hpp"
#include "test_resources.hpp"

namespace {

using tarn_ui::ElementId;
using tarn_ui::UiElement;

// Like 0, this is an identifier that creation must refuse with identifiers_exhausted, without
// spending it.
constexpr ElementId kMaxId = std::numeric_limits<ElementId>::max();
// create stops once the reference holds this many elements, which bounds the linear scans in
// firstMatch.
constexpr std::size_t kMaxElements = 400;

// Reports the step counter and aborts, which the fuzzer records as a crash.
[[noreturn]] void fail(const char* what, std::size_t step) {
  std::fprintf(stderr, "restore: check failed at step %zu: %s\n", step, what);
  std::abort();
}

// Rectangles compared bit for bit, so NaN equals NaN and -0 differs from 0.
bool sameRect(const tarn_ui::Rect& a, const tarn_ui::Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Keeps ref_ as a plain vector copy of the canvas store in creation order, so every check can
// compare element i with ref_[i].
class RestoreHost {
 public:
  explicit RestoreHost(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void run() {
    {
      // The canvas lives in this block so its memory is returned before the outstanding-blocks
      // check below.
      tarn_ui::UiCanvas canvas = tarn_ui::UiCanvas::init(&resource_, tarn_ui::Rect::fromSize(0, 0, 800, 600));
      while (pos_ < bytes_.size()) {
        ++step_;
        // Four of the eight values create an element, so the tree keeps growing as the bytes are
        // read.
        switch (byte() % 8) {
          case 0:
          case 1:
          case 2:
          case 3: create(canvas); break;
          case 4: edit(canvas); break;
          case 5: layout(canvas); break;
          default: lookUp(canvas, pickId()); break;
        }
      }
      for (const UiElement& e : canvas.elements()) lookUp(canvas, e.id);
      layout(canvas);
    }
    if (resource_.outstanding() != 0 || resource_.bytes_outstanding != 0) fail("every block is released", step_);
  }

 private:
  // Past the end it yields 0 rather than reading on, so a short input still completes every
  // operation it starts.
  std::uint8_t byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : std::uint8_t{0}; }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }

  // Identifiers as a restoring host issues them: small ones (repeats likely), a wide shuffled
  // range, any 64-bit value, or just what next_id holds.
  ElementId pickNextId(ElementId current) {
    switch (byte() % 4) {
      case 0: return 1 + byte() % 32;
      // A multiply-and-modulo spread of a 16-bit value. Bytes 1, 0 give 256 * 40503 mod 65521 =
      // 16450, returned as 16451; results lie in 1..65521.
      case 1: return 1 + ((ElementId{byte()} << 8 | byte()) * 40503u) % 65521u;
      case 2: return u64();
      default: return current;
    }
  }

  ElementId pickId() {
    switch (byte() % 4) {
      case 0: return 0;
      case 1: return byte();
      // An existing identifier or the one after it, so both matches and near misses are probed.
      default: return ref_.empty() ? 1 : ref_[byte() % ref_.size()].id + byte() % 2;
    }
  }

  void create(tarn_ui::UiCanvas& canvas) {
    if (ref_.size() >= kMaxElements) return;
    canvas.next_id = pickNextId(canvas.next_id);
    const ElementId issued = canvas.next_id;
    const ElementId parent = pickId();
    // A snapshot of the store before the call, used below to prove that a refused creation changed
    // nothing.
    const bool full = canvas.size() == canvas.capacity();
    const UiElement* block = canvas.elements().data();
    const std::size_t capacity = canvas.capacity();
    const std::size_t bytes = resource_.bytes_outstanding;
    // One time in four, the next or the second allocation is refused; allowAll lifts that after
    // the call.
    if (byte() % 4 == 0) resource_.fail_at = resource_.attempts + 1 + byte() % 2;
    const tarn_ui::Result<ElementId> r = canvas.createChild(parent, "restored");
    resource_.allowAll();
    // 0 and kMaxId must fail without advancing next_id, whatever the allocator does.
    if (issued == 0 || issued == kMaxId) {
      if (r || r.error() != tarn_ui::Error::identifiers_exhausted) fail("exhausted identifiers are refused", step_);
      if (canvas.next_id != issued) fail("a refused identifier is not spent", step_);
      return;
    }
    // Any other identifier is spent, even when the growth fails for memory.
    if (canvas.next_id != issued + 1) fail("the identifier is spent", step_);
    if (!r) {
      if (!full || r.error() != tarn_ui::Error::out_of_memory) fail("only a growth fails, for memory", step_);
      if (canvas.elements().data() != block || canvas.capacity() != capacity || canvas.size() != ref_.size() ||
          resource_.bytes_outstanding != bytes) {
        fail("a refused creation leaves the store as it was", step_);
      }
      return;
    }
    if (*r != issued) fail("creation returns the identifier next_id held", step_);
    // The reference records the parent as given, even one that matches no element.
    UiElement e = UiElement::init(issued, "restored");
    e.parent_id = parent;
    ref_.push_back(e);
  }

  // The first match of an identifier gets a new transform, in both stores.
  void edit(tarn_ui::UiCanvas& canvas) {
    const ElementId id = pickId();
    UiElement* found = canvas.findElement(id);
    UiElement* expected = firstMatch(id);
    if ((found == nullptr) != (expected == nullptr)) fail("findElement agrees with a first-match scan", step_);
    if (found == nullptr) return;
    // A signed byte in -128..127; divided by 64, the anchors lie in -2..1.98.
    const auto number = [this] { return static_cast<double>(static_cast<std::int8_t>(byte())); };
    const tarn_ui::Anchors anchors{number() / 64.0, number() / 64.0, number() / 64.0, number() / 64.0};
    const tarn_ui::Offsets offsets{number(), number(), number(), number()};
    found->transform = tarn_ui::UiTransform2d::init(anchors, offsets);
    if (byte() % 4 == 0) found->parent_id = pickId();  // reparented between layout passes
    expected->transform = found->transform;
    expected->parent_id = found->parent_id;
  }

  void layout(tarn_ui::UiCanvas& canvas) {
    canvas.updateLayout();
    for (UiElement& e : ref_) {
      tarn_ui::Rect parent = canvas.viewport;
      // The parent is the first match, as in the canvas. A parent stored later still holds its
      // rectangle from the previous pass, while one stored earlier was just updated.
      if (const UiElement* p = firstMatch(e.parent_id)) parent = p->computed_rect;
      e.computed_rect = e.transform.computeLocalRect(parent);
    }
    const std::span<const UiElement> elements = canvas.elements();
    if (elements.size() != ref_.size()) fail("size", step_);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].id != ref_[i].id || elements[i].parent_id != ref_[i].parent_id) fail("store order", step_);
      // sameRect compares bits, so NaN results agree instead of failing every comparison.
      if (!sameRect(elements[i].computed_rect, ref_[i].computed_rect)) fail("layout matches the reference", step_);
    }
  }

  void lookUp(const tarn_ui::UiCanvas& canvas, ElementId id) {
    // The identifier's neighbours are probed too; unsigned arithmetic wraps 0 - 1 to kMaxId.
    for (const ElementId probe : {id, id - 1, id + 1}) {
      const UiElement* found = canvas.findElement(probe);
      const UiElement* expected = firstMatch(probe);
      // Both stores keep the same order, so the reference index points at the canvas element at
      // that index.
      const UiElement* expected_in_canvas =
          expected == nullptr ? nullptr : canvas.elements().data() + (expected - ref_.data());
      if (found != expected_in_canvas) fail("findElement agrees with a first-match scan", step_);
    }
  }

  UiElement* firstMatch(ElementId id) {
    // Identifier 0 is treated as no element.
    if (id == 0) return nullptr;
    for (UiElement& e : ref_) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t step_ = 0;
  tarn_ui_test::FailingResource resource_;
  std::vector<UiElement> ref_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The shared operation-sequence fuzz runs first and its result is ignored; the restore host then
  // reads the same bytes from the start.
  static_cast<void>(tarn_ui_test::fuzzOperationSequence(data, size, tarn_ui_test::kCanvasOps));
  RestoreHost({data, size}).run();
  return 0;
}
