/*
 * Reads the pixels of a root-window area and returns them as an opaque BGRA buffer from the
 * caller's pool, scaled with swscale when the output size differs from the area. It uses MIT-SHM
 * segments when the server accepts them and plain GetImage otherwise. Shared-memory slots are used
 * in turn and grow to fit the largest area asked for. visibleParts and paintBlack let a caller
 * black out windows from a stacking() list: the first finds which pieces of chosen windows are not
 * covered by opaque windows above them, and the second paints those pieces into a grabbed buffer.
 */
#include "tovi/x11/grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tovi::x11 {

std::vector<Rect> visibleParts(std::span<const StackedWindow> stack,
                               const std::vector<bool>& excluded) {
  std::vector<Rect> out;
  std::vector<Rect> above;  // opaque windows above the one being looked at
  // Walks from the top of the stack down, collecting opaque windows met so far into above.
  // Excluded windows never join above.
  for (std::size_t k = stack.size(); k-- > 0;) {
    const StackedWindow& w = stack[k];
    // excluded runs parallel to stack. Entries past its end count as not excluded.
    if (k < excluded.size() && excluded[k]) {
      std::vector<Rect> parts{w.bounds};
      for (const Rect& cover : above) {
        std::vector<Rect> next;
        for (const Rect& r : parts) {
          const Rect i = r.intersected(cover);
          if (i.empty()) {
            next.push_back(r);
            continue;
          }
          // What is left of r around i: top and bottom bands, then left and right of i.
          if (i.y > r.y) next.push_back({r.x, r.y, r.width, i.y - r.y});
          if (i.y + i.height < r.y + r.height)
            next.push_back({r.x, i.y + i.height, r.width, r.y + r.height - i.y - i.height});
          if (i.x > r.x) next.push_back({r.x, i.y, i.x - r.x, i.height});
          if (i.x + i.width < r.x + r.width)
            next.push_back({i.x + i.width, i.y, r.x + r.width - i.x - i.width, i.height});
        }
        parts = std::move(next);
      }
      for (const Rect& r : parts)
        if (!r.empty()) out.push_back(r);
    } else if (w.opaque) {
      above.push_back(w.bounds);
    }
  }
  return out;
}

void paintBlack(pixels::PixelBuffer& buffer, const Rect& area, std::span<const Rect> rects) {
  if (!buffer.data() || area.empty()) return;
  // Maps screen coordinates inside area onto the buffer's pixels.
  const double sx = double(buffer.width()) / area.width, sy = double(buffer.height()) / area.height;
  for (const Rect& r : rects) {
    const Rect c = r.intersected(area);
    if (c.empty()) continue;
    // Floor and ceil round outward, so partly covered pixels are also painted. Example: area x
    // from 100, 200 wide, buffer 100 wide gives sx = 0.5, and screen x 150 to 175 maps to columns
    // 25 to 38.
    const int x0 = std::clamp(int(std::floor((c.x - area.x) * sx)), 0, buffer.width());
    const int x1 = std::clamp(int(std::ceil((c.x + c.width - area.x) * sx)), 0, buffer.width());
    const int y0 = std::clamp(int(std::floor((c.y - area.y) * sy)), 0, buffer.height());
    const int y1 = std::clamp(int(std::ceil((c.y + c.height - area.y) * sy)), 0, buffer.height());
    for (int y = y0; y < y1; ++y) {
      auto* px = reinterpret_cast<std::uint32_t*>(buffer.row(y));
      // Each pixel is written as a 32-bit word, with 255 in the top byte, which is the alpha byte
      // in little-endian BGRA.
      std::fill(px + x0, px + x1, 0xFF000000u);
    }
  }
}

namespace {

// One shared-memory segment, attached both on the server (seg) and in this process (memory).
struct Slot {
  std::mutex mutex;
  xcb_shm_seg_t seg = 0;
  int shmid = -1;
  std::uint8_t* memory = nullptr;
  std::size_t size = 0;
};

// Copies rows of 32-bit pixels, setting the fourth byte to 255.
void copyOpaque(const std::uint8_t* src, std::size_t srcStride, pixels::PixelBuffer& dst, int width,
                int height) {
  for (int y = 0; y < height; ++y) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(src + srcStride * std::size_t(y));
    auto* d = reinterpret_cast<std::uint32_t*>(dst.row(y));
    for (int x = 0; x < width; ++x) d[x] = s[x] | 0xFF000000u;
  }
}

void makeOpaque(pixels::PixelBuffer& b) {
  for (int y = 0; y < b.height(); ++y) {
    auto* d = reinterpret_cast<std::uint32_t*>(b.row(y));
    for (int x = 0; x < b.width(); ++x) d[x] |= 0xFF000000u;
  }
}

}  // namespace

struct Grabber::Private {
  std::shared_ptr<Display> display;
  xcb_connection_t* c = nullptr;
  bool shm = false;
  std::vector<std::unique_ptr<Slot>> slots;
  std::size_t next = 0;
  std::mutex grabMutex;
  SwsContext* sws = nullptr;
  std::vector<std::uint8_t> fallback;

  // Detaches on the server, flushes so that request is sent, then detaches the local mapping.
  void release(Slot& s) {
    if (s.memory) {
      xcb_shm_detach(c, s.seg);
      xcb_flush(c);
      shmdt(s.memory);
    }
    s.memory = nullptr;
    s.size = 0;
  }

  bool ensure(Slot& s, std::size_t size) {
    // A slot is reused while it is large enough and never shrinks.
    if (s.memory && s.size >= size) return true;
    release(s);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* mem = shmat(id, nullptr, 0);
    if (mem == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    s.seg = xcb_generate_id(c);
    xcb_generic_error_t* err =
        xcb_request_check(c, xcb_shm_attach_checked(c, s.seg, std::uint32_t(id), 0));
    // Marks the segment for removal right away, so it is freed once both sides detach, even if the
    // process exits without cleaning up.
    shmctl(id, IPC_RMID, nullptr);  // gone once both sides detach
    if (err) {
      std::free(err);
      shmdt(mem);
      return false;
    }
    s.shmid = id;
    s.memory = static_cast<std::uint8_t*>(mem);
    s.size = size;
    return true;
  }
};

Grabber::Grabber(std::shared_ptr<Display> display, std::size_t slots)
    : d_(std::make_unique<Private>()) {
  d_->display = std::move(display);
  d_->c = d_->display->connection();
  const xcb_setup_t* setup = xcb_get_setup(d_->c);
  std::uint8_t depth = 0;
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
    if (it.data->root == d_->display->rootWindow()) depth = it.data->root_depth;
  int bpp = 0;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == depth) bpp = it.data->bits_per_pixel;
  // Requires 32 bits per pixel, depth 24 or 32, and least-significant byte first, so the bytes in
  // memory are B, G, R and a fourth byte.
  if (bpp != 32 || (depth != 24 && depth != 32) ||
      setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    throw X11Error("The screen's pixels are not 32-bit BGRA (depth " + std::to_string(depth) +
                   ", " + std::to_string(bpp) + " bits per pixel)");
  if (const auto* ext = xcb_get_extension_data(d_->c, &xcb_shm_id); ext && ext->present) {
    xcb_shm_query_version_reply_t* v =
        xcb_shm_query_version_reply(d_->c, xcb_shm_query_version(d_->c), nullptr);
    // Shared memory counts as available only if the version query is answered.
    d_->shm = v != nullptr;
    std::free(v);
  }
  // Creates at least one slot, so the modulo in grab never divides by zero.
  for (std::size_t i = 0; i < std::max<std::size_t>(slots, 1); ++i)
    d_->slots.push_back(std::make_unique<Slot>());
}

Grabber::~Grabber() {
  for (auto& s : d_->slots) d_->release(*s);
  if (d_->sws) sws_freeContext(d_->sws);
}

bool Grabber::usesSharedMemory() const noexcept { return d_->shm; }

pixels::PixelBufferRef Grabber::grab(const Rect& area, int outWidth, int outHeight,
                                     pixels::PixelBufferPool& pool) {
  if (area.empty() || outWidth < 1 || outHeight < 1)
    throw X11Error("Nothing to grab in an empty area");
  // Serialises whole grabs, which protects the slot rotation and the shared swscale context.
  std::lock_guard lock(d_->grabMutex);
  xcb_connection_t* c = d_->c;
  // Each row is taken as width × 4 bytes.
  const std::size_t stride = std::size_t(area.width) * 4;
  const std::size_t size = stride * std::size_t(area.height);
  const std::uint8_t* pixels = nullptr;

  Slot* slot = nullptr;
  std::unique_lock<std::mutex> slotLock;
  if (d_->shm) {
    slot = d_->slots[d_->next].get();
    d_->next = (d_->next + 1) % d_->slots.size();
    slotLock = std::unique_lock(slot->mutex);
    // After a failure, every later grab uses GetImage.
    if (!d_->ensure(*slot, size))
      d_->shm = false;  // cannot attach (a remote server): GetImage from now on
  }
  xcb_get_image_reply_t* image = nullptr;
  if (d_->shm) {
    xcb_generic_error_t* err = nullptr;
    xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, d_->display->rootWindow(), std::int16_t(area.x), std::int16_t(area.y),
                          std::uint16_t(area.width), std::uint16_t(area.height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, slot->seg, 0),
        &err);
    // The reply holds only metadata, since the pixels land in the segment, so it is freed at once.
    // Its null check uses only the pointer value.
    std::free(r);
    if (err || !r) {
      const int code = err ? err->error_code : 0;
      std::free(err);
      throw X11Error("The screen could not be read (X error " + std::to_string(code) + ")");
    }
    pixels = slot->memory;
  } else {
    xcb_generic_error_t* err = nullptr;
    image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d_->display->rootWindow(), std::int16_t(area.x),
                      std::int16_t(area.y), std::uint16_t(area.width), std::uint16_t(area.height),
                      ~0u),
        &err);
    // Rejects a reply with fewer bytes than the area needs.
    if (err || !image || std::size_t(xcb_get_image_data_length(image)) < size) {
      const int code = err ? err->error_code : 0;
      std::free(err);
      std::free(image);
      throw X11Error("The screen could not be read (X error " + std::to_string(code) + ")");
    }
    pixels = xcb_get_image_data(image);
  }

  pixels::PixelBufferRef out = pool.acquire(outWidth, outHeight);
  if (outWidth == area.width && outHeight == area.height) {
    copyOpaque(pixels, stride, *out, outWidth, outHeight);
  } else {
    // The cached context is reused while the sizes and formats stay the same. SWS_AREA averages
    // the source pixels.
    d_->sws = sws_getCachedContext(d_->sws, area.width, area.height, AV_PIX_FMT_BGRA, outWidth,
                                   outHeight, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!d_->sws) {
      std::free(image);
      throw X11Error("The screen picture could not be scaled");
    }
    const std::uint8_t* srcPlanes[4] = {pixels, nullptr, nullptr, nullptr};
    const int srcStrides[4] = {int(stride), 0, 0, 0};
    std::uint8_t* dstPlanes[4] = {out->data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {int(out->bytesPerRow()), 0, 0, 0};
    sws_scale(d_->sws, srcPlanes, srcStrides, 0, area.height, dstPlanes, dstStrides);
    // For depth 24 the fourth source byte is not alpha, so alpha is forced to 255 after scaling,
    // as copyOpaque does on the unscaled path.
    makeOpaque(*out);
  }
  // On the shared-memory path image is still null, and freeing null does nothing.
  std::free(image);
  return out;
}

}  // namespace tovi::x11
