#include "tarn_ui_text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace tarn_ui {

// Everything a layout depends on besides the bytes, with the inputs already made finite, so that
// plain == compares them (no NaN can reach a key).
struct TextLayoutCache::Key {
  std::uint64_t hash = 0;
  std::size_t text_length = 0;
  FontId font = 0;
  double font_size = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::uint8_t flags = 0;

  friend bool operator==(const Key& a, const Key& b) noexcept = default;
};

struct TextLayoutCache::Entry {
  Key key{};
  std::size_t line_start = 0;
  std::size_t line_count = 0;
  std::size_t byte_start = 0;
  std::size_t byte_count = 0;
  double line_height = 0.0;
  double ellipsis_width = 0.0;
  // Index + 1 of the next free slot, 0 for none; meaningful only while the slot is free.
  std::uint32_t next_free = 0;
  bool used = false;
  // Set by a hit, cleared as the clock hand passes: an entry hit since then is not evicted.
  bool referenced = false;
};

namespace {

constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kFirstScratchLines = 16;
constexpr std::size_t kFirstPoolElements = 64;
// Bytes of the first run measured when wrapping a label.
constexpr std::size_t kFirstGuess = 16;

double finiteNonNegative(double v) noexcept { return std::isfinite(v) && v > 0.0 ? v : 0.0; }
double finiteOrZero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

bool isContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }
// Break opportunities. No other character breaks a line, so a run of CJK text without spaces is
// broken between characters only when it is wider than the box.
bool isSpace(char c) noexcept { return c == ' ' || c == '\t'; }

// The end of the character starting at `i` (< s.size()). A well-formed sequence of 2 to 4 bytes is
// one character; any other byte (a stray continuation, a bad or truncated lead, an overlong or
// surrogate form) is a character of its own. Reads nothing at or past s.size().
std::size_t charEnd(std::string_view s, std::size_t i) noexcept {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return i + 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return i + 1;
  }
  if (s.size() - i - 1 < trailing) return i + 1;
  for (std::size_t k = 1; k <= trailing; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return i + 1;
  }
  return i + 1 + trailing;
}

// The start of the character that contains byte p, for lo <= p < s.size() with lo a character
// start. Every byte that is not a continuation byte starts a character, and no character has more
// than three continuation bytes, so at most three steps back find where to decode from.
std::size_t charStartAtOrBefore(std::string_view s, std::size_t lo, std::size_t p) noexcept {
  std::size_t from = p;
  for (int step = 0; step < 3 && from > lo && isContinuation(s[from]); ++step) --from;
  if (from > lo && isContinuation(s[from])) return p;  // four continuation bytes: p is a stray one
  for (;;) {
    const std::size_t end = charEnd(s, from);
    if (end > p) return from;
    from = end;
  }
}

struct Measure {
  const TextMeasurer* measurer = nullptr;
  FontId font = 0;
  double font_size = 0.0;

  double operator()(std::string_view run) const noexcept {
    if (measurer->advance == nullptr || run.empty()) return 0.0;
    return finiteNonNegative(measurer->advance(measurer->context, font, font_size, run));
  }
};

// The lines of one label, written into the cache's scratch block (grown through `resource`).
class Layouter {
 public:
  struct Input {
    std::string_view text;
    Measure measure;
    double width = 0.0;
    double height = 0.0;
    double line_height = 0.0;
    HorizontalAlignment horizontal = HorizontalAlignment::left;
    VerticalAlignment vertical = VerticalAlignment::top;
    bool wrap = false;
    bool ellipsis = false;
    std::string_view ellipsis_text;
  };

  Layouter(const Input& in, std::pmr::memory_resource* resource, TextLine*& lines, std::size_t& capacity) noexcept
      : in_(in), resource_(resource), lines_(lines), capacity_(capacity) {
    if (in_.ellipsis && in_.line_height > 0.0) {
      const double fitting = std::floor(in_.height / in_.line_height + 1e-9);
      if (fitting < 1.0) {
        max_lines_ = 1;
      } else if (fitting < 1e15) {
        max_lines_ = static_cast<std::size_t>(fitting);
      }
    }
  }

  // False when the scratch block could not grow.
  bool run() noexcept {
    const std::string_view text = in_.text;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t newline = text.find('\n', pos);
      std::size_t end = newline == std::string_view::npos ? text.size() : newline;
      if (newline != std::string_view::npos && end > pos && text[end - 1] == '\r') --end;
      if (!paragraph(pos, end) || newline == std::string_view::npos) break;
      pos = newline + 1;
    }
    if (failed_) return false;
    if (in_.ellipsis) cutOverflow();
    place();
    return true;
  }

  [[nodiscard]] std::size_t count() const noexcept { return count_; }
  [[nodiscard]] double ellipsisWidth() const noexcept { return ellipsis_width_; }

 private:
  double measure(std::size_t begin, std::size_t end) const noexcept {
    return in_.measure(in_.text.substr(begin, end - begin));
  }

  // A position in the text with the width of the run from the current line's start to it.
  struct Probe {
    std::size_t at = 0;
    double width = 0.0;
  };
  // What is known while looking for a line's end: the run to `fits` measures at most the limit, the
  // run to `too_wide` more (kUnknown while no run has been too wide).
  struct Bracket {
    Probe fits;
    Probe too_wide;
    // The last interpolation did not halve the bracket: bisect next.
    bool bisect = false;
  };
  enum class Breaks : std::uint8_t { words, characters };
  static constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();

  // Word ends of the paragraph ending at `end`: a non-space followed by a space, and `end` itself.
  [[nodiscard]] bool isWordEnd(std::size_t k, std::size_t end) const noexcept {
    return k == end || (isSpace(in_.text[k]) && !isSpace(in_.text[k - 1]));
  }
  // The last word end in (lo, hi], or lo when there is none (lo < hi <= end).
  [[nodiscard]] std::size_t lastWordEnd(std::size_t lo, std::size_t hi, std::size_t end) const noexcept {
    for (std::size_t k = hi; k > lo; --k) {
      if (isWordEnd(k, end)) return k;
    }
    return lo;
  }
  // The first word end in (lo, hi), or hi when there is none (hi <= end + 1).
  [[nodiscard]] std::size_t nextWordEnd(std::size_t lo, std::size_t hi, std::size_t end) const noexcept {
    for (std::size_t k = lo + 1; k < hi; ++k) {
      if (isWordEnd(k, end)) return k;
    }
    return hi;
  }
  // The character boundary at or before byte `x`, after `lo` (a boundary); the boundary right
  // after lo when there is none. lo < end, and x, when finite, is clamped to (lo, end).
  [[nodiscard]] std::size_t characterNear(std::size_t lo, double x, std::size_t end) const noexcept {
    const auto last = static_cast<double>(end - 1);
    if (!(x > static_cast<double>(lo))) return charEnd(in_.text, lo);
    const std::size_t k = charStartAtOrBefore(in_.text, lo, static_cast<std::size_t>(std::fmin(x, last)));
    return k > lo ? k : charEnd(in_.text, lo);
  }

  // The next position to measure while no run has been too wide, in (fits, end]: a run `guess_`
  // bytes long at first, then as long as the widths so far predict the limit is reached, at most
  // twice as long. For words, the last word end within that length, else the next one if within
  // twice the length; else (or for characters) the character boundary there.
  [[nodiscard]] std::size_t widen(std::size_t start, std::size_t end, double limit, Breaks breaks,
                                  Probe fits) const noexcept {
    const std::size_t have = fits.at - start;
    const std::size_t reach = std::max(have, guess_);
    const std::size_t cap = std::min(end, start + 2 * reach);
    double target = static_cast<double>(have == 0 ? start + reach : cap);
    if (have > 0 && fits.width > 0.0) {
      target = std::fmin(target, static_cast<double>(start) + static_cast<double>(have) * (limit / fits.width));
    }
    if (target >= static_cast<double>(end)) return end;
    if (breaks == Breaks::words) {
      if (target >= static_cast<double>(fits.at + 1)) {
        const std::size_t word_end = lastWordEnd(fits.at, static_cast<std::size_t>(target), end);
        if (word_end > fits.at) return word_end;
      }
      const std::size_t next = nextWordEnd(fits.at, cap + 1, end);
      if (next <= cap) return next;
    }
    return characterNear(fits.at, target, end);
  }

  // The next position to measure inside the bracket: where the widths at its ends interpolate to
  // the limit (its middle when bisecting), at the last break there or the first after. fits.at
  // when no break of the kind lies strictly inside.
  [[nodiscard]] std::size_t inside(const Bracket& b, double limit, Breaks breaks, std::size_t end) const noexcept {
    const std::size_t lo = b.fits.at;
    const std::size_t hi = b.too_wide.at;
    double ratio = 0.5;
    if (!b.bisect) ratio = (limit - b.fits.width) / (b.too_wide.width - b.fits.width);
    if (!(ratio > 0.0)) ratio = 0.0;
    if (!(ratio < 1.0)) ratio = 1.0;
    const double x = static_cast<double>(lo) + std::floor(static_cast<double>(hi - lo) * ratio);
    if (breaks == Breaks::words) {
      const auto k = static_cast<std::size_t>(std::fmin(x, static_cast<double>(hi - 1)));
      std::size_t word_end = k > lo ? lastWordEnd(lo, k, end) : lo;
      if (word_end == lo) word_end = nextWordEnd(lo, hi, end);
      return word_end < hi ? word_end : lo;
    }
    const std::size_t k = characterNear(lo, x, hi);
    return k < hi ? k : lo;
  }

  // Measures runs from `start` until no break of the kind lies strictly inside the bracket, or the
  // whole run to `end` fits.
  void narrow(std::size_t start, std::size_t end, double limit, Breaks breaks, Bracket& b) const noexcept {
    for (;;) {
      const bool bounded = b.too_wide.at != kUnknown;
      if (!bounded && b.fits.at == end) return;
      const std::size_t p = bounded ? inside(b, limit, breaks, end) : widen(start, end, limit, breaks, b.fits);
      if (p == b.fits.at) return;
      const double width = measure(start, p);
      const std::size_t before = bounded ? b.too_wide.at - b.fits.at : 0;
      if (width <= limit) {
        b.fits = Probe{p, width};
      } else {
        b.too_wide = Probe{p, width};
      }
      b.bisect = bounded && 2 * (b.too_wide.at - b.fits.at) > before;
    }
  }

  // The longest run from `start` to a break at or before `end` that measures at most `limit`, and
  // its width; {start, 0} when none fits. Breaks are word ends (and `end`), falling back to
  // character boundaries when no word end fits, or character boundaries only. `too_wide` is a
  // break already known not to fit, or kUnknown.
  //
  // The answer is the one of measuring every break in order, for any measurer under which a run
  // measures at least as wide as each run inside it (not necessarily the sum of its parts). The
  // runs measured add up to a few times the answer's length: not the rest of a long word, nor
  // every word from the line's start.
  Probe fitRun(std::size_t start, std::size_t end, double limit, Breaks breaks, Probe too_wide) const noexcept {
    Bracket b{Probe{start, 0.0}, too_wide, false};
    if (breaks == Breaks::words) {
      narrow(start, end, limit, Breaks::words, b);
      const std::size_t word_end = b.fits.at > start ? lastWordEnd(start, b.fits.at, end) : start;
      if (word_end > start) return word_end == b.fits.at ? b.fits : Probe{word_end, measure(start, word_end)};
    }
    narrow(start, end, limit, Breaks::characters, b);
    return b.fits.at > start ? b.fits : Probe{start, 0.0};
  }

  // False to stop: the height is full (with ellipsis on) or the scratch block could not grow.
  bool emit(std::size_t begin, std::size_t end, double width) noexcept {
    if (count_ == max_lines_) {
      overflow_ = true;
      return false;
    }
    if (count_ == capacity_ && !grow()) {
      failed_ = true;
      return false;
    }
    lines_[count_++] = TextLine{begin, end - begin, Vec2{}, width, false};
    return true;
  }

  bool grow() noexcept {
    const std::size_t grown = capacity_ == 0 ? kFirstScratchLines : capacity_ * 2;
    if (grown > std::numeric_limits<std::size_t>::max() / sizeof(TextLine)) return false;
    void* block = nullptr;
    try {
      block = resource_->allocate(grown * sizeof(TextLine), alignof(TextLine));
    } catch (...) {
      return false;
    }
    if (count_ > 0) std::memcpy(block, lines_, count_ * sizeof(TextLine));
    if (lines_ != nullptr) resource_->deallocate(lines_, capacity_ * sizeof(TextLine), alignof(TextLine));
    lines_ = static_cast<TextLine*>(block);
    capacity_ = grown;
    return true;
  }

  // One paragraph: the bytes between two line breaks, without the breaks.
  bool paragraph(std::size_t begin, std::size_t end) noexcept {
    if (begin == end) return emit(begin, begin, 0.0);
    if (!in_.wrap) return emit(begin, end, measure(begin, end));
    const std::string_view text = in_.text;
    std::size_t start = begin;
    for (;;) {
      const Probe fit = fitRun(start, end, in_.width, Breaks::words, Probe{kUnknown, 0.0});
      std::size_t taken = fit.at;
      double width = fit.width;
      if (taken == start) {
        // Not even a character fits: one at least.
        taken = charEnd(text, start);
        width = measure(start, taken);
      }
      guess_ = taken - start;
      std::size_t line_end = taken;
      if (taken < end) {
        while (line_end > start && isSpace(text[line_end - 1])) --line_end;
        if (line_end != taken) width = measure(start, line_end);
      }
      if (!emit(start, line_end, width)) return false;
      if (taken >= end) return true;
      start = taken;
      while (start < end && isSpace(text[start])) ++start;
      if (start >= end) return true;
    }
  }

  // Cuts `line` so that it and the ellipsis fit the width, between characters and before spaces.
  void cut(TextLine& line) noexcept {
    line.ellipsis = true;
    if (line.width + ellipsis_width_ <= in_.width) return;
    const double limit = in_.width - ellipsis_width_;
    Probe fit{line.offset + line.length, line.width};
    if (line.width > limit) fit = fitRun(line.offset, fit.at, limit, Breaks::characters, fit);
    const std::size_t end = fit.at;
    double width = fit.width;
    std::size_t trimmed = end;
    while (trimmed > line.offset && isSpace(in_.text[trimmed - 1])) --trimmed;
    if (trimmed != end) width = measure(line.offset, trimmed);
    line.length = trimmed - line.offset;
    line.width = width;
  }

  void cutOverflow() noexcept {
    const bool any_too_wide =
        !in_.wrap && std::any_of(lines_, lines_ + count_, [&](const TextLine& l) { return l.width > in_.width; });
    if (!overflow_ && !any_too_wide) return;
    ellipsis_width_ = in_.measure(in_.ellipsis_text);
    for (std::size_t i = 0; i < count_; ++i) {
      TextLine& line = lines_[i];
      const bool last_of_many = overflow_ && i + 1 == count_;
      if (last_of_many || (!in_.wrap && line.width > in_.width)) cut(line);
    }
  }

  void place() noexcept {
    const double total_height = static_cast<double>(count_) * in_.line_height;
    double top = 0.0;
    if (in_.vertical == VerticalAlignment::middle) top = (in_.height - total_height) / 2.0;
    if (in_.vertical == VerticalAlignment::bottom) top = in_.height - total_height;
    for (std::size_t i = 0; i < count_; ++i) {
      TextLine& line = lines_[i];
      const double full = line.width + (line.ellipsis ? ellipsis_width_ : 0.0);
      double x = 0.0;
      if (in_.horizontal == HorizontalAlignment::center) x = (in_.width - full) / 2.0;
      if (in_.horizontal == HorizontalAlignment::right) x = in_.width - full;
      line.position = Vec2{finiteOrZero(x), finiteOrZero(top + static_cast<double>(i) * in_.line_height)};
    }
  }

  Input in_;
  std::pmr::memory_resource* resource_;
  TextLine*& lines_;
  std::size_t& capacity_;
  std::size_t count_ = 0;
  std::size_t max_lines_ = std::numeric_limits<std::size_t>::max();
  double ellipsis_width_ = 0.0;
  // Bytes of the last line wrapped: the length of the first run measured for the next.
  std::size_t guess_ = kFirstGuess;
  bool overflow_ = false;
  bool failed_ = false;
};

std::uint64_t mix(std::uint64_t h) noexcept {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// Eight bytes per step (the tail zero-padded), then the other key fields folded in, finished with
// splitmix64's mixer so that the low bits the table uses depend on every input bit. Only for
// finding candidates: a hit is confirmed by comparing the bytes.
std::uint64_t hashKey(std::string_view text, FontId font, double font_size, double width, double height,
                      std::uint8_t flags) noexcept {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  std::size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    h = std::rotl(h ^ (word * 0xFF51AFD7ED558CCDull), 29) * 0xC4CEB9FE1A85EC53ull;
  }
  if (i < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    h = std::rotl(h ^ (word * 0xFF51AFD7ED558CCDull), 29) * 0xC4CEB9FE1A85EC53ull;
  }
  h = mix(h ^ font ^ (std::uint64_t{flags} << 32));
  h = mix(h ^ std::bit_cast<std::uint64_t>(font_size));
  h = mix(h ^ std::bit_cast<std::uint64_t>(width));
  return mix(h ^ std::bit_cast<std::uint64_t>(height));
}

// A value outside the enumerations lays out as left or top, and is keyed as one.
HorizontalAlignment horizontalOf(const TextLabel& label) noexcept {
  return label.horizontal == HorizontalAlignment::center || label.horizontal == HorizontalAlignment::right
             ? label.horizontal
             : HorizontalAlignment::left;
}
VerticalAlignment verticalOf(const TextLabel& label) noexcept {
  return label.vertical == VerticalAlignment::middle || label.vertical == VerticalAlignment::bottom
             ? label.vertical
             : VerticalAlignment::top;
}
std::uint8_t flagsOf(const TextLabel& label) noexcept {
  return static_cast<std::uint8_t>(static_cast<unsigned>(horizontalOf(label)) |
                                   static_cast<unsigned>(verticalOf(label)) << 2u | (label.wrap ? 16u : 0u) |
                                   (label.ellipsis ? 32u : 0u));
}

void* allocateOrNull(std::pmr::memory_resource* resource, std::size_t count, std::size_t size,
                     std::size_t alignment) noexcept {
  if (count == 0 || count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  try {
    return resource->allocate(count * size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

TextLayoutCache TextLayoutCache::init(Allocator allocator, TextMeasurer measurer, TextCacheLimits limits,
                                      std::string_view ellipsis) noexcept {
  TextLayoutCache cache;
  cache.measurer_ = measurer;
  cache.limits_ = limits;
  cache.ellipsis_ = ellipsis;
  cache.resource_ = allocator.resource();
  return cache;
}

TextLayoutCache::TextLayoutCache(TextLayoutCache&& other) noexcept { moveFrom(other); }

TextLayoutCache& TextLayoutCache::operator=(TextLayoutCache&& other) noexcept {
  if (this == &other) return *this;
  deinit();
  moveFrom(other);
  return *this;
}

void TextLayoutCache::moveFrom(TextLayoutCache& other) noexcept {
  measurer_ = other.measurer_;
  limits_ = other.limits_;
  ellipsis_ = other.ellipsis_;
  resource_ = other.resource_;
  entries_ = std::exchange(other.entries_, nullptr);
  table_ = std::exchange(other.table_, nullptr);
  table_size_ = std::exchange(other.table_size_, 0);
  order_ = std::exchange(other.order_, nullptr);
  entry_count_ = std::exchange(other.entry_count_, 0);
  free_head_ = std::exchange(other.free_head_, 0);
  clock_hand_ = std::exchange(other.clock_hand_, 0);
  lines_ = std::exchange(other.lines_, Pool{});
  bytes_ = std::exchange(other.bytes_, Pool{});
  scratch_ = std::exchange(other.scratch_, nullptr);
  scratch_capacity_ = std::exchange(other.scratch_capacity_, 0);
}

void TextLayoutCache::deinit() noexcept { release(); }

void TextLayoutCache::release() noexcept {
  const std::size_t max = limits_.max_entries;
  if (entries_ != nullptr) resource_->deallocate(entries_, max * sizeof(Entry), alignof(Entry));
  if (table_ != nullptr) resource_->deallocate(table_, table_size_ * sizeof(std::uint32_t), alignof(std::uint32_t));
  if (order_ != nullptr) resource_->deallocate(order_, max * sizeof(std::uint32_t), alignof(std::uint32_t));
  if (lines_.data != nullptr) resource_->deallocate(lines_.data, lines_.capacity * sizeof(TextLine), alignof(TextLine));
  if (bytes_.data != nullptr) resource_->deallocate(bytes_.data, bytes_.capacity, 1);
  if (scratch_ != nullptr) resource_->deallocate(scratch_, scratch_capacity_ * sizeof(TextLine), alignof(TextLine));
  entries_ = nullptr;
  table_ = nullptr;
  table_size_ = 0;
  order_ = nullptr;
  entry_count_ = 0;
  free_head_ = 0;
  clock_hand_ = 0;
  lines_ = Pool{};
  bytes_ = Pool{};
  scratch_ = nullptr;
  scratch_capacity_ = 0;
}

void TextLayoutCache::clear() noexcept {
  if (entries_ == nullptr) return;
  const std::uint32_t max = limits_.max_entries;
  for (std::uint32_t i = 0; i < max; ++i) entries_[i] = Entry{.next_free = i + 1 < max ? i + 2 : 0};
  std::fill_n(table_, table_size_, 0u);
  entry_count_ = 0;
  free_head_ = 1;
  clock_hand_ = 0;
  lines_.top = lines_.live = 0;
  bytes_.top = bytes_.live = 0;
}

Result<TextLayout> TextLayoutCache::layout(const TextLabel& label) noexcept { return layout(label, nullptr); }

Result<TextLayout> TextLayoutCache::layout(const TextLabel& label, std::uint32_t* hint) noexcept {
  if (hint != nullptr && *hint < limits_.max_entries && entries_ != nullptr) {
    // The hinted entry, compared with the label as given: a key holds the values made finite and
    // positive, which making finite and positive leaves as they are, so equal raw values mean
    // equal keys (and a label that needed changing goes the long way).
    Entry& e = entries_[*hint];
    const Key& k = e.key;
    if (e.used && k.text_length == label.text.size() && k.font == label.font && k.font_size == label.font_size &&
        k.width == label.box.width() && k.height == label.box.height() && k.flags == flagsOf(label) &&
        std::memcmp(static_cast<const char*>(bytes_.data) + e.byte_start, label.text.data(), label.text.size()) == 0) {
      e.referenced = true;
      TextLayout result;
      result.text = label.text;
      result.origin = Vec2{finiteOrZero(label.box.left), finiteOrZero(label.box.top)};
      result.font = label.font;
      result.font_size = k.font_size;
      result.ellipsis = ellipsis_;
      result.lines = {static_cast<const TextLine*>(lines_.data) + e.line_start, e.line_count};
      result.line_height = e.line_height;
      result.ellipsis_width = e.ellipsis_width;
      return result;
    }
  }
  TextLayout result;
  result.text = label.text;
  result.origin = Vec2{finiteOrZero(label.box.left), finiteOrZero(label.box.top)};
  result.font = label.font;
  result.font_size = finiteNonNegative(label.font_size);
  result.ellipsis = ellipsis_;
  if (label.text.empty() || result.font_size == 0.0) return result;

  const double width = finiteNonNegative(label.box.width());
  const double height = finiteNonNegative(label.box.height());
  const HorizontalAlignment horizontal = horizontalOf(label);
  const VerticalAlignment vertical = verticalOf(label);
  const std::uint8_t flags = flagsOf(label);
  Key key;
  key.text_length = label.text.size();
  key.font = label.font;
  key.font_size = result.font_size;
  key.width = width;
  key.height = height;
  key.flags = flags;

  key.hash = hashKey(label.text, label.font, result.font_size, width, height, flags);
  if (entries_ != nullptr) {
    const std::uint32_t hit = find(key, label.text);
    if (hit != kNoEntry) {
      if (hint != nullptr) *hint = hit;
      Entry& e = entries_[hit];
      e.referenced = true;
      result.lines = {static_cast<const TextLine*>(lines_.data) + e.line_start, e.line_count};
      result.line_height = e.line_height;
      result.ellipsis_width = e.ellipsis_width;
      return result;
    }
  }

  const Measure measure{&measurer_, label.font, result.font_size};
  double line_height = 0.0;
  if (measurer_.line_height != nullptr) {
    line_height = finiteNonNegative(measurer_.line_height(measurer_.context, label.font, result.font_size));
  }
  const Layouter::Input input{label.text, measure,  width,      height,         line_height,
                              horizontal, vertical, label.wrap, label.ellipsis, ellipsis_};
  Layouter layouter(input, resource_, scratch_, scratch_capacity_);
  if (!layouter.run()) return Error::out_of_memory;
  result.lines = {scratch_, layouter.count()};
  result.line_height = line_height;
  result.ellipsis_width = layouter.ellipsisWidth();
  const std::uint32_t inserted = limits_.max_entries > 0 ? insert(key, result) : kNoEntry;
  if (hint != nullptr) *hint = inserted;
  if (inserted != kNoEntry) {
    const Entry& e = entries_[inserted];
    result.lines = {static_cast<const TextLine*>(lines_.data) + e.line_start, e.line_count};
  }
  return result;
}

std::uint32_t TextLayoutCache::find(const Key& key, std::string_view text) const noexcept {
  const std::size_t mask = table_size_ - 1;
  for (std::size_t slot = key.hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t index = table_[slot] - 1;
    const Entry& e = entries_[index];
    if (e.key == key &&
        std::memcmp(static_cast<const char*>(bytes_.data) + e.byte_start, text.data(), text.size()) == 0) {
      return index;
    }
  }
  return kNoEntry;
}

bool TextLayoutCache::allocateEntries() noexcept {
  const std::uint32_t max = limits_.max_entries;
  // Twice the entries, rounded up to a power of two: representable in size_t (a 32-bit size_t
  // cannot hold it for the largest limits).
  const std::uint64_t slots = std::uint64_t{max} * 2;
  if (slots > std::numeric_limits<std::size_t>::max() / 2) return false;
  const std::size_t table_size = std::bit_ceil(static_cast<std::size_t>(slots));
  void* entries = allocateOrNull(resource_, max, sizeof(Entry), alignof(Entry));
  void* table = allocateOrNull(resource_, table_size, sizeof(std::uint32_t), alignof(std::uint32_t));
  void* order = allocateOrNull(resource_, max, sizeof(std::uint32_t), alignof(std::uint32_t));
  if (entries == nullptr || table == nullptr || order == nullptr) {
    if (entries != nullptr) resource_->deallocate(entries, max * sizeof(Entry), alignof(Entry));
    if (table != nullptr) resource_->deallocate(table, table_size * sizeof(std::uint32_t), alignof(std::uint32_t));
    if (order != nullptr) resource_->deallocate(order, max * sizeof(std::uint32_t), alignof(std::uint32_t));
    return false;
  }
  entries_ = static_cast<Entry*>(entries);
  for (std::uint32_t i = 0; i < max; ++i) new (entries_ + i) Entry{};
  table_ = static_cast<std::uint32_t*>(table);
  table_size_ = table_size;
  order_ = static_cast<std::uint32_t*>(order);
  clear();
  return true;
}

std::uint32_t TextLayoutCache::insert(const Key& key, const TextLayout& layout) noexcept {
  const std::size_t line_count = layout.lines.size();
  const std::size_t byte_count = layout.text.size();
  if (line_count > limits_.max_lines || byte_count > limits_.max_text_bytes) return kNoEntry;
  if (entries_ == nullptr && !allocateEntries()) return kNoEntry;
  if (!reserve(line_count, byte_count)) return kNoEntry;

  const std::uint32_t index = free_head_ - 1;
  Entry& e = entries_[index];
  free_head_ = e.next_free;
  e = Entry{};
  e.key = key;
  e.line_start = lines_.top;
  e.line_count = line_count;
  e.byte_start = bytes_.top;
  e.byte_count = byte_count;
  e.line_height = layout.line_height;
  e.ellipsis_width = layout.ellipsis_width;
  e.used = true;
  // Not referenced yet: a label laid out once and never again is the first to go.
  e.referenced = false;
  std::memcpy(static_cast<TextLine*>(lines_.data) + lines_.top, layout.lines.data(), line_count * sizeof(TextLine));
  std::memcpy(static_cast<char*>(bytes_.data) + bytes_.top, layout.text.data(), byte_count);
  lines_.top += line_count;
  lines_.live += line_count;
  bytes_.top += byte_count;
  bytes_.live += byte_count;

  const std::size_t mask = table_size_ - 1;
  std::size_t slot = key.hash & mask;
  while (table_[slot] != 0) slot = (slot + 1) & mask;
  table_[slot] = index + 1;
  ++entry_count_;
  return index;
}

// Makes room for one more entry with these counts: grows the pools towards their limits first
// (a refusal returns false with every entry kept), then evicts, then compacts.
bool TextLayoutCache::reserve(std::size_t line_count, std::size_t byte_count) noexcept {
  if (lines_.capacity - lines_.live < line_count && lines_.capacity < limits_.max_lines &&
      !growPool(lines_, sizeof(TextLine), alignof(TextLine), lines_.live + line_count, limits_.max_lines,
                &Entry::line_start, &Entry::line_count)) {
    return false;
  }
  if (bytes_.capacity - bytes_.live < byte_count && bytes_.capacity < limits_.max_text_bytes &&
      !growPool(bytes_, 1, 1, bytes_.live + byte_count, limits_.max_text_bytes, &Entry::byte_start,
                &Entry::byte_count)) {
    return false;
  }
  while (free_head_ == 0 || lines_.capacity - lines_.live < line_count || bytes_.capacity - bytes_.live < byte_count) {
    if (entry_count_ == 0) return false;
    evictOne();
  }
  if (lines_.capacity - lines_.top < line_count) {
    compactPool(lines_, sizeof(TextLine), &Entry::line_start, &Entry::line_count);
  }
  if (bytes_.capacity - bytes_.top < byte_count) compactPool(bytes_, 1, &Entry::byte_start, &Entry::byte_count);
  return true;
}

bool TextLayoutCache::growPool(Pool& pool, std::size_t element_size, std::size_t alignment, std::size_t needed,
                               std::size_t limit, std::size_t Entry::*start, std::size_t Entry::*count) noexcept {
  std::size_t grown = pool.capacity > limit / 2 ? limit : std::max(pool.capacity * 2, kFirstPoolElements);
  grown = std::min(std::max(grown, needed), limit);
  void* block = allocateOrNull(resource_, grown, element_size, alignment);
  if (block == nullptr) return false;
  std::size_t top = 0;
  for (std::uint32_t i = 0; i < limits_.max_entries; ++i) {
    Entry& e = entries_[i];
    if (!e.used) continue;
    std::memcpy(static_cast<char*>(block) + top * element_size,
                static_cast<const char*>(pool.data) + e.*start * element_size, e.*count * element_size);
    e.*start = top;
    top += e.*count;
  }
  if (pool.data != nullptr) resource_->deallocate(pool.data, pool.capacity * element_size, alignment);
  pool = Pool{block, grown, top, top};
  return true;
}

void TextLayoutCache::compactPool(Pool& pool, std::size_t element_size, std::size_t Entry::*start,
                                  std::size_t Entry::*count) noexcept {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < limits_.max_entries; ++i) {
    if (entries_[i].used) order_[n++] = i;
  }
  std::sort(order_, order_ + n,
            [&](std::uint32_t a, std::uint32_t b) { return entries_[a].*start < entries_[b].*start; });
  std::size_t top = 0;
  auto* data = static_cast<char*>(pool.data);
  for (std::uint32_t k = 0; k < n; ++k) {
    Entry& e = entries_[order_[k]];
    if (e.*start != top && e.*count > 0) {
      std::memmove(data + top * element_size, data + e.*start * element_size, e.*count * element_size);
    }
    e.*start = top;
    top += e.*count;
  }
  pool.top = top;
  pool.live = top;
}

void TextLayoutCache::evictOne() noexcept {
  const std::uint32_t max = limits_.max_entries;
  for (;;) {
    const std::uint32_t index = clock_hand_;
    clock_hand_ = clock_hand_ + 1 == max ? 0 : clock_hand_ + 1;
    Entry& e = entries_[index];
    if (!e.used) continue;
    if (e.referenced) {
      e.referenced = false;
      continue;
    }
    unlinkFromTable(index);
    lines_.live -= e.line_count;
    bytes_.live -= e.byte_count;
    e = Entry{.next_free = free_head_};
    free_head_ = index + 1;
    --entry_count_;
    return;
  }
}

// Removes the entry's slot and shifts later slots of the probe run back, so that every remaining
// entry is still reachable from its home slot without tombstones.
void TextLayoutCache::unlinkFromTable(std::uint32_t index) noexcept {
  const std::size_t mask = table_size_ - 1;
  std::size_t hole = entries_[index].key.hash & mask;
  while (table_[hole] != index + 1) hole = (hole + 1) & mask;
  for (std::size_t next = (hole + 1) & mask; table_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = entries_[table_[next] - 1].key.hash & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = 0;
}

Result<void> pushText(DrawQueue& queue, const TextLayout& layout, Color color, std::int32_t draw_order,
                      Rect clip_rect) noexcept {
  DrawCommand c{};
  c.primitive_type = DrawPrimitiveType::text;
  c.draw_order = draw_order;
  c.clip_rect = clip_rect;
  c.color = color;
  c.texture_id = layout.font;
  c.font_size = layout.font_size;
  for (const TextLine& line : layout.lines) {
    const std::string_view text = layout.lineText(line);
    const Vec2 at = layout.origin + line.position;
    if (!text.empty()) {
      c.position = at;
      c.size = Vec2{line.width, layout.line_height};
      c.text_ptr = text.data();
      c.text_len = text.size();
      if (Result<void> pushed = queue.push(c); !pushed) return pushed;
    }
    if (line.ellipsis && !layout.ellipsis.empty()) {
      c.position = Vec2{at.x + line.width, at.y};
      c.size = Vec2{layout.ellipsis_width, layout.line_height};
      c.text_ptr = layout.ellipsis.data();
      c.text_len = layout.ellipsis.size();
      if (Result<void> pushed = queue.push(c); !pushed) return pushed;
    }
  }
  return {};
}

}  // namespace tarn_ui
