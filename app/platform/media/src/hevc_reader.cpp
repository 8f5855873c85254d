/*
 * Opens a file's best video stream with FFmpeg, decodes it on one slice thread, and hands out
 * pictures as BGRA, either at an exact time or one after another. Contexts holds the demuxer, the
 * decoder and the last decoded frame with its times. decodeNext() alternates between receiving
 * frames and feeding packets. seekBefore() jumps to a key frame and resets the decode state.
 * picture() chooses between reusing the frame, decoding forward and seeking, and convert() scales
 * the current frame into a BgraImage. Once the readable end of the file is reached, the decoder
 * drains, and it keeps reporting the end until the next seek.
 */
#include "tovi/media/hevc_reader.h"

#include "ffmpeg.h"
#include "tovi/media/media_error.h"

#include <string>

namespace tovi::media {

using namespace detail;

// The destructor body closes the demuxer before the members below are freed in reverse order.
// `stream` is owned by `format` and is valid only while `format` is open.
struct VideoFileReader::Contexts {
  AVFormatContext* format = nullptr;
  CodecPtr decoder;
  AVStream* stream = nullptr;
  PacketPtr packet;
  FramePtr frame;
  SwsPtr toBgra;
  bool haveFrame = false;      // `frame` holds the last decoded picture
  std::int64_t framePts = -1;  // its presentation time, milliseconds
  // It is kept in the stream's units so that picture() can compare it with index entries without
  // rescaling.
  std::int64_t frameDts = -1;  // its packet's decoding time, stream time base
  // Both flags are set by decodeNext() and cleared only by seekBefore(); while `ended` is set,
  // decodeNext() returns false at once.
  bool draining = false;       // the file ended and the decoder was told so
  bool ended = false;          // and gave out its last picture

  ~Contexts() {
    if (format) avformat_close_input(&format);
  }
};

namespace {

constexpr AVRational kMillisecond{1, 1000};

void check(int code, const std::string& what) {
  if (code < 0) throw ffmpegError(what, code);
}

}  // namespace

VideoFileReader::VideoFileReader(const std::filesystem::path& path)
    : c_(std::make_unique<Contexts>()), path_(path) {
  quietLibraries();
  check(avformat_open_input(&c_->format, path.c_str(), nullptr, nullptr),
        "Opening " + path.filename().string());
  const AVCodec* codec = nullptr;
  // Picks the video stream FFmpeg ranks best and returns its decoder through `codec`; the result
  // is negative when there is none.
  const int index = av_find_best_stream(c_->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec)
    throw MediaError("The file " + path.filename().string() + " has no video track");
  c_->stream = c_->format->streams[index];
  c_->decoder.reset(avcodec_alloc_context3(codec));
  if (!c_->decoder) throw MediaError("Out of memory for the decoder");
  check(avcodec_parameters_to_context(c_->decoder.get(), c_->stream->codecpar),
        "Describing the video stream");
  // Frames then carry times in the stream's time base, which decodeNext() rescales to
  // milliseconds.
  c_->decoder->pkt_timebase = c_->stream->time_base;
  // One thread per reader: pictures are read side by side, one reader each (the search cards'
  // thumbnails), and a decoder's own slice threads cost more processor time than they save even
  // for a single read (frame threads would hold pictures back).
  c_->decoder->thread_type = FF_THREAD_SLICE;
  c_->decoder->thread_count = 1;
  // A damaged picture is an error, never a half-drawn picture.
  c_->decoder->err_recognition |= AV_EF_EXPLODE;
  check(avcodec_open2(c_->decoder.get(), codec, nullptr), "Opening the video decoder");
  if (c_->decoder->width <= 0 || c_->decoder->height <= 0)
    throw MediaError("The file " + path.filename().string() + " has invalid dimensions");
  c_->packet.reset(av_packet_alloc());
  c_->frame.reset(av_frame_alloc());
  if (!c_->packet || !c_->frame) throw MediaError("Out of memory for a frame");
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every tag, and passing the previous entry
  // continues after it, so each container tag is copied once.
  const AVDictionaryEntry* tag = nullptr;
  while ((tag = av_dict_get(c_->format->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
    metadata_[tag->key] = tag->value;
}

VideoFileReader::~VideoFileReader() = default;

int VideoFileReader::width() const noexcept { return c_->decoder->width; }
int VideoFileReader::height() const noexcept { return c_->decoder->height; }

// Returns true with a new picture in `frame`, or false at the end. It feeds a packet only when the
// decoder asks for input with EAGAIN.
bool VideoFileReader::decodeNext() {
  Contexts& c = *c_;
  if (c.ended) return false;
  for (;;) {
    const int got = avcodec_receive_frame(c.decoder.get(), c.frame.get());
    if (got == 0) {
      // Clearing haveFrame makes the next picture() seek rather than trust this frame.
      if (c.frame->decode_error_flags != 0 || (c.frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        c.haveFrame = false;
        throw MediaError("A damaged picture in " + path_.filename().string());
      }
      // Example: a time of 180000 in a 1/90000 time base becomes 2000 ms.
      const std::int64_t ts = c.frame->best_effort_timestamp != AV_NOPTS_VALUE
                                  ? c.frame->best_effort_timestamp
                                  : c.frame->pts;
      c.framePts = av_rescale_q(ts, c.stream->time_base, kMillisecond);
      c.frameDts = c.frame->pkt_dts != AV_NOPTS_VALUE ? c.frame->pkt_dts : ts;
      c.haveFrame = true;
      ++decoded_;
      return true;
    }
    if (got == AVERROR_EOF) {
      c.ended = true;
      c.haveFrame = false;
      return false;
    }
    // EAGAIN means that the decoder needs another packet; any other code is a real failure.
    if (got != AVERROR(EAGAIN)) throw ffmpegError("Decoding " + path_.filename().string(), got);
    // While draining, no packet can be fed any more, so running out of frames is the end.
    if (c.draining) {
      c.ended = true;
      c.haveFrame = false;
      return false;
    }
    const int read = av_read_frame(c.format, c.packet.get());
    if (read < 0 && read != AVERROR_EOF)
      throw ffmpegError("Reading " + path_.filename().string(), read);
    // A null packet switches the decoder to draining: it gives out the frames it holds, then
    // AVERROR_EOF.
    if (read < 0) {
      // The end of the file, or of what a writer has finished of it so far.
      c.draining = true;
      check(avcodec_send_packet(c.decoder.get(), nullptr), "Decoding " + path_.filename().string());
      continue;
    }
    // The packet is released before the throw so that it holds no data into the next read.
    if (c.packet->flags & AV_PKT_FLAG_CORRUPT) {
      av_packet_unref(c.packet.get());
      throw MediaError("A damaged packet in " + path_.filename().string());
    }
    // Packets of other streams, such as audio, are skipped.
    if (c.packet->stream_index != c.stream->index) {
      av_packet_unref(c.packet.get());
      continue;
    }
    const int sent = avcodec_send_packet(c.decoder.get(), c.packet.get());
    av_packet_unref(c.packet.get());
    check(sent, "Decoding " + path_.filename().string());
  }
}

// AVSEEK_FLAG_BACKWARD lands on the key frame at or before `pts`. Flushing the decoder drops the
// frames it still holds, and clearing the flags lets decodeNext() read packets again.
void VideoFileReader::seekBefore(std::int64_t pts) {
  Contexts& c = *c_;
  const std::int64_t ts = av_rescale_q(pts, kMillisecond, c.stream->time_base);
  check(av_seek_frame(c.format, c.stream->index, ts, AVSEEK_FLAG_BACKWARD),
        "Seeking in " + path_.filename().string());
  avcodec_flush_buffers(c.decoder.get());
  c.haveFrame = false;
  c.draining = false;
  c.ended = false;
  ++seeks_;
}

// Returns only a picture whose time equals `ptsMilliseconds`. It reuses the current frame when the
// time matches, decodes forward when that is nearer, and seeks otherwise.
BgraImage VideoFileReader::picture(std::int64_t ptsMilliseconds, int maxEdge) {
  Contexts& c = *c_;
  const std::string missing =
      "No picture at " + std::to_string(ptsMilliseconds) + " ms in " + path_.filename().string();
  if (ptsMilliseconds < 0) throw MediaError::missingPicture(missing);
  // The same time again only converts the frame; nothing more is decoded.
  if (!(c.haveFrame && c.framePts == ptsMilliseconds)) {
    bool seek = !c.haveFrame || ptsMilliseconds < c.framePts;
    if (!seek) {
      // Forward: keep decoding from here unless a key frame lies between, which is nearer.
      const std::int64_t ts = av_rescale_q(ptsMilliseconds, kMillisecond, c.stream->time_base);
      // Example: after frames at 0..10501 with key frames at 0 and 12002, asking for 12002 finds
      // key 12002 > 10501, so a seek replaces decoding frames in between.
      const AVIndexEntry* key =
          avformat_index_get_entry_from_timestamp(c.stream, ts, AVSEEK_FLAG_BACKWARD);
      seek = key && key->timestamp > c.frameDts;
    }
    if (seek) seekBefore(ptsMilliseconds);
    // This stops at the first frame at or after the target; reaching the end first means no such
    // picture.
    while (!c.haveFrame || c.framePts < ptsMilliseconds) {
      if (!decodeNext()) throw MediaError::missingPicture(missing);
    }
    // The decoder passed the target, so it lies between two frames, e.g. 6002 between 6001 and
    // 7502.
    if (c.framePts != ptsMilliseconds) throw MediaError::missingPicture(missing);
  }
  const Size size = fitWithin({c.frame->width, c.frame->height}, maxEdge);
  return convert(size.width, size.height);
}

// Decodes the next frame in file order, with no time check, at the size asked for; it returns
// nullopt at the end.
std::optional<VideoFileReader::Timed> VideoFileReader::next(int width, int height) {
  if (!decodeNext()) return std::nullopt;
  return Timed{c_->framePts, convert(width, height)};
}

BgraImage VideoFileReader::convert(int width, int height) {
  Contexts& c = *c_;
  AVFrame* frame = c.frame.get();
  // Area averaging is used when either edge shrinks, bilinear otherwise.
  const bool shrinking = width < frame->width || height < frame->height;
  // release() hands the old context to FFmpeg, which reuses it when the sizes and formats match.
  c.toBgra.reset(sws_getCachedContext(
      c.toBgra.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
      width, height, AV_PIX_FMT_BGRA, (shrinking ? SWS_AREA : SWS_BILINEAR) | SWS_ACCURATE_RND,
      nullptr, nullptr, nullptr));
  if (!c.toBgra) throw MediaError("No converter to BGRA for " + path_.filename().string());
  // Only these two colour spaces use BT.601; anything else, unspecified included, is read as
  // BT.709.
  const int matrix =
      frame->colorspace == AVCOL_SPC_BT470BG || frame->colorspace == AVCOL_SPC_SMPTE170M
          ? SWS_CS_ITU601
          : SWS_CS_ITU709;
  const int* coefficients = sws_getCoefficients(matrix);
  // The source range follows the frame and the BGRA output is full range. Brightness is 0, and
  // contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(c.toBgra.get(), coefficients,
                           frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  BgraImage image = BgraImage::make(width, height);
  std::uint8_t* destination[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
  const int destinationStride[4] = {image.bytesPerRow, 0, 0, 0};
  const int rows = sws_scale(c.toBgra.get(), frame->data, frame->linesize, 0, frame->height,
                             destination, destinationStride);
  // Fewer output rows than asked means the conversion stopped short.
  if (rows != height)
    throw MediaError("Converting a picture of " + path_.filename().string() + " failed");
  return image;
}

}  // namespace tovi::media
