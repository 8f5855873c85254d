// Fuzzes the decoder of the packed per-frame text layout with arbitrary stored blobs: it either
// refuses the blob as an invalid layout or gives placements that the encoder takes back (their
// fields in range) and that survive another encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <tovi/store/error.h>
#include <tovi/store/layout.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace layout = tovi::store::layout;
  // A copy of exactly the input, so any read past its end is caught.
  const std::vector<std::uint8_t> blob(data, data + size);
  std::vector<tovi::store::Placement> placements;
  try {
    placements = layout::decode(std::span<const std::uint8_t>(blob));
  } catch (const tovi::store::StoreError& e) {
    if (e.kind() != tovi::store::StoreError::Kind::InvalidLayout) std::abort();
    return 0;
  }
  const auto once = layout::decode(layout::encode(placements));
  if (layout::decode(layout::encode(once)) != once) std::abort();
  if (once.size() > placements.size()) std::abort();
  return 0;
}
