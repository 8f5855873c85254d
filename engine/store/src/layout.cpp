#include "tovi/store/layout.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "tovi/core/invariant.h"
#include "tovi/store/error.h"

namespace tovi::store::layout {

namespace {

constexpr uint64_t kMaxCoordinate = std::numeric_limits<uint16_t>::max();
// Line and source, y step, x, w, h: at least one byte each.
constexpr size_t kMinPlacementBytes = 5;

void put_varint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

uint16_t coordinate(Reader& r) {
  const uint64_t v = r.varint();
  if (v > kMaxCoordinate) throw StoreError::invalid_layout("coordinate out of range");
  return static_cast<uint16_t>(v);
}

}  // namespace

uint8_t Reader::byte() {
  if (pos_ >= bytes_.size()) throw StoreError::invalid_layout("layout ends early");
  return bytes_[pos_++];
}

uint64_t Reader::varint() {
  uint64_t value = 0;
  for (unsigned k = 0; k < 10; ++k) {
    const uint8_t b = byte();
    if (k == 9) {
      if (b & 0x80) throw StoreError::invalid_layout("varint too long");
      return value | (static_cast<uint64_t>(b & 0x01) << 63);
    }
    value |= static_cast<uint64_t>(b & 0x7f) << (7 * k);
    if (!(b & 0x80)) return value;
  }
  return value;  // not reached: the tenth byte always returns or throws
}

std::vector<uint8_t> encode(std::vector<Placement> placements) {
  if (placements.size() >= 2) {
    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) {
                       return std::tie(a.y, a.x, a.line_id) < std::tie(b.y, b.x, b.line_id);
                     });
  }
  // Of equal (line, y, x) the first given wins: the sort kept the caller's order among them.
  auto last =
      std::unique(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
        return a.line_id == b.line_id && a.y == b.y && a.x == b.x;
      });
  placements.erase(last, placements.end());

  std::vector<uint8_t> out;
  out.reserve(placements.size() * 10 + 2);
  out.push_back(kVersion);
  put_varint(out, placements.size());
  uint16_t prev_y = 0;
  for (const Placement& p : placements) {
    // The line id and the source share one number: two bits for the source, the rest the line.
    TOVI_INVARIANT(p.line_id >= 0 && p.line_id < (int64_t{1} << 62),
                   "a placement's line id fits its field");
    TOVI_INVARIANT(p.source <= kSourceWindowTitle, "a placement's source is one of the three");
    const auto line = static_cast<uint64_t>(p.line_id);
    put_varint(out, (line << 2) | p.source);
    put_varint(out, static_cast<uint16_t>(p.y - prev_y));
    put_varint(out, p.x);
    put_varint(out, p.w);
    put_varint(out, p.h);
    prev_y = p.y;
  }
  return out;
}

std::vector<Placement> decode(std::span<const uint8_t> blob) {
  Reader r(blob);
  if (blob.empty()) throw StoreError::invalid_layout("layout ends early");
  if (r.byte() != kVersion) throw StoreError::invalid_layout("unknown layout version");
  const uint64_t count = r.varint();

  std::vector<Placement> out;
  // A corrupt count must not force a large allocation.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(count, blob.size() / kMinPlacementBytes)));
  uint64_t y = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t line_and_source = r.varint();
    const uint64_t step = r.varint();
    if (step > kMaxCoordinate) throw StoreError::invalid_layout("coordinate out of range");
    y += step;
    if (y > kMaxCoordinate) throw StoreError::invalid_layout("y out of range");
    Placement p;
    p.line_id = static_cast<int64_t>(line_and_source >> 2);
    const auto source = static_cast<uint8_t>(line_and_source & 0x03);
    // 1 and 2 are the only other sources; the unused code 3 reads as text recognition.
    if (source == kSourceAccessibility || source == kSourceWindowTitle) p.source = source;
    p.y = static_cast<uint16_t>(y);
    p.x = coordinate(r);
    p.w = coordinate(r);
    p.h = coordinate(r);
    out.push_back(p);
  }
  if (!r.at_end()) throw StoreError::invalid_layout("bytes after the last placement");
  return out;
}

}  // namespace tovi::store::layout
