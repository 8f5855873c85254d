#pragma once
// Pictures of the root window: MIT-SHM grabs into a few rotating shared-memory slots (GetImage
// when shared memory cannot be attached), copied into owned, pooled buffers.
#include "tovi/pixels/pixel_buffer.h"
#include "tovi/x11/display.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tovi::x11 {

// The parts of excluded windows that can be seen: each excluded window's rectangle less the
// opaque windows stacked above it. `stack` is bottom to top; `excluded[i]` tells about stack[i].
std::vector<Rect> visibleParts(std::span<const StackedWindow> stack,
                               const std::vector<bool>& excluded);

// Paints `rects` (in the coordinates of `area`, which the buffer shows scaled to its size) black,
// rounding outward so no edge of them survives.
void paintBlack(pixels::PixelBuffer& buffer, const Rect& area, std::span<const Rect> rects);

class Grabber {
 public:
  // Throws X11Error when the screen's pixels are not 32 bits in least-significant-byte order.
  explicit Grabber(std::shared_ptr<Display> display, std::size_t slots = 3);
  ~Grabber();
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  // `area` of the root window in a buffer of `outWidth` × `outHeight` from `pool`, scaled when
  // the sizes differ, the fourth byte of every pixel 255. Throws X11Error when the server
  // refuses (an area off the screen, say). Thread-safe; one grab at a time.
  pixels::PixelBufferRef grab(const Rect& area, int outWidth, int outHeight,
                              pixels::PixelBufferPool& pool);

  bool usesSharedMemory() const noexcept;

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace tovi::x11
