/*
 * Encodes BGRA pictures with libx265 and muxes the packets into a fragmented MPEG-4 file timed in
 * milliseconds. The constructor builds the muxer, the encoder, the stream, the file with its
 * header, a BGRA-to-YUV converter and one reusable frame. write() converts into that frame, sends
 * it, and calls drain(), which stamps each packet and appends it to the pending fragment, first
 * cutting a fragment through flushFragment() once the span is reached. finish() drains the encoder
 * and writes the trailer. close(), also run by the destructor, frees everything. Comparing thread
 * ids from /proc/self/task before opening and after the first packet finds the encoder's threads.
 */
#include "tovi/media/hevc_writer.h"

#include "ffmpeg.h"
#include "tovi/media/media_error.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

namespace tovi::media {

using namespace detail;

// The destructor closes the file if finish() has not, then frees the muxer, which owns `stream`;
// the other members are freed afterwards.
struct HevcMp4Writer::Contexts {
  AVFormatContext* format = nullptr;
  CodecPtr encoder;
  AVStream* stream = nullptr;
  SwsPtr toYuv;
  FramePtr frame;
  PacketPtr packet;

  ~Contexts() {
    if (format) {
      // finish() leaves pb null after avio_closep, so the file is never closed twice.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

namespace {

constexpr AVRational kMillisecond{1, 1000};

// The process's threads, sorted.
std::vector<int> threadIds() {
  // Each entry of /proc/self/task is named by a thread id. With the error_code overload, an
  // unreadable directory gives an empty list instead of an exception.
  std::vector<int> ids;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    ids.push_back(std::atoi(task.path().filename().c_str()));
  }
  // The list is sorted because write() compares two lists with std::set_difference.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void check(int code, const std::string& what) {
  if (code < 0) throw ffmpegError(what, code);
}

std::string x265Params(const EncoderSettings& s) {
  // A non-positive interval becomes 1; e.g. 10 yields ":keyint=10".
  const int keyint = s.keyFrameInterval > 0 ? s.keyFrameInterval : 1;
  // No reordering, no lookahead, one frame in flight: a picture is a packet before write()
  // returns. Closed groups of pictures so that every key frame is a place to start decoding. A
  // slideshow of still pictures, a few seconds apart, gains nothing from a pool of worker
  // threads: one frame thread encodes each picture alone.
  return "bframes=0:b-adapt=0:rc-lookahead=0:lookahead-slices=0:frame-threads=1:pools=none:"
         "scenecut=0:open-gop=0"
         ":keyint=" +
         std::to_string(keyint) + ":min-keyint=1:info=0:log-level=none";
}

}  // namespace

// Clearing the low bit rounds each edge down to even: 321 x 181 becomes 320 x 180, and a width of
// 1 becomes 0.
HevcMp4Writer::HevcMp4Writer(const std::filesystem::path& path, int width, int height,
                             const EncoderSettings& settings, const Mp4Options& options)
    : c_(std::make_unique<Contexts>()),
      path_(path),
      width_(width & ~1),
      height_(height & ~1),
      fragmentSpan_(options.fragmentSpan) {
  quietLibraries();
  if (width_ < 2 || height_ < 2) throw MediaError("The picture is too small to encode");
  const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
  if (!codec) throw MediaError("The HEVC encoder libx265 is not available");

  check(avformat_alloc_output_context2(&c_->format, nullptr, "mp4", path.c_str()),
        "Creating the MPEG-4 muxer");
  c_->encoder.reset(avcodec_alloc_context3(codec));
  if (!c_->encoder) throw MediaError("Out of memory for the encoder");
  AVCodecContext* enc = c_->encoder.get();
  enc->width = width_;
  enc->height = height_;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = kMillisecond;
  enc->framerate = AVRational{1, 1};  // the expected rate of a sparse stream of screen pictures
  enc->gop_size = settings.keyFrameInterval > 0 ? settings.keyFrameInterval : 1;
  enc->max_b_frames = 0;
  enc->color_primaries = AVCOL_PRI_BT709;
  enc->color_trc = AVCOL_TRC_BT709;
  enc->colorspace = AVCOL_SPC_BT709;
  enc->color_range = AVCOL_RANGE_MPEG;
  // The muxer wants stream headers in the container rather than in each key packet.
  if (c_->format->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(av_opt_set(enc->priv_data, "preset", settings.preset.c_str(), 0),
        "Setting the encoder preset");
  check(av_opt_set(enc->priv_data, "tune", "zerolatency", 0), "Setting the encoder tuning");
  check(av_opt_set_double(enc->priv_data, "crf", settings.crf, 0), "Setting the encoder quality");
  check(av_opt_set(enc->priv_data, "x265-params", x265Params(settings).c_str(), 0),
        "Setting the encoder parameters");
  // The snapshot is taken just before the encoder opens, so threads it starts are absent from it.
  threadsBefore_ = threadIds();
  check(avcodec_open2(enc, codec, nullptr), "Opening the HEVC encoder");

  // The stream is made after the encoder opens so that its parameters include what opening
  // produced.
  c_->stream = avformat_new_stream(c_->format, nullptr);
  if (!c_->stream) throw MediaError("Out of memory for the video stream");
  check(avcodec_parameters_from_context(c_->stream->codecpar, enc), "Describing the video stream");
  c_->stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  // The muxer may still change this in avformat_write_header(), so drain() rescales to whatever it
  // holds then.
  c_->stream->time_base = kMillisecond;
  for (const auto& [key, value] : options.metadata)
    av_dict_set(&c_->format->metadata, key.c_str(), value.c_str(), 0);

  // Opens the file for writing, creating or truncating it.
  check(avio_open(&c_->format->pb, path.c_str(), AVIO_FLAG_WRITE),
        "Creating " + path.filename().string());
  AVDictionary* muxOptions = nullptr;
  // Our own fragment rule (see write()); the empty index first so that an unfinished file reads.
  av_dict_set(&muxOptions, "movflags", "empty_moov+default_base_moof+frag_custom", 0);
  // A track timescale of 1000 maps millisecond times one to one.
  av_dict_set(&muxOptions, "video_track_timescale", "1000", 0);
  const int header = avformat_write_header(c_->format, &muxOptions);
  av_dict_free(&muxOptions);
  check(header, "Writing the file header");
  // Flushing puts the header and empty index on disk before any fragment.
  avio_flush(c_->format->pb);

  c_->toYuv.reset(sws_getContext(
      width_, height_, AV_PIX_FMT_BGRA, width_, height_, AV_PIX_FMT_YUV420P,
      SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!c_->toYuv) throw MediaError("No converter from BGRA to YUV 4:2:0");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The BGRA input is read as full range and the output is limited-range BT.709, matching the
  // encoder's and the frame's colour fields.
  sws_setColorspaceDetails(c_->toYuv.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

  c_->frame.reset(av_frame_alloc());
  c_->packet.reset(av_packet_alloc());
  if (!c_->frame || !c_->packet) throw MediaError("Out of memory for a frame");
  c_->frame->format = AV_PIX_FMT_YUV420P;
  c_->frame->width = width_;
  c_->frame->height = height_;
  c_->frame->color_primaries = AVCOL_PRI_BT709;
  c_->frame->color_trc = AVCOL_TRC_BT709;
  c_->frame->colorspace = AVCOL_SPC_BT709;
  c_->frame->color_range = AVCOL_RANGE_MPEG;
  // The buffers are allocated once and reused by every write().
  check(av_frame_get_buffer(c_->frame.get(), 0), "Allocating a frame");
}

HevcMp4Writer::~HevcMp4Writer() { close(); }

// Freeing the contexts without a trailer leaves the file with the fragments already flushed. After
// this, write() throws and the other calls do nothing.
void HevcMp4Writer::close() noexcept {
  finished_ = true;
  c_.reset();
}

void HevcMp4Writer::write(const BgraView& picture, std::int64_t ptsMilliseconds) {
  if (finished_ || !c_) throw MediaError("The video file is already closed");
  // A larger picture is accepted; only its top-left width_ x height_ is read.
  if (!picture.pixels || picture.width < width_ || picture.height < height_ ||
      picture.bytesPerRow < width_ * 4)
    throw MediaError("The picture does not match the video's size");
  // lastPts_ starts at -1, so the first time may be 0 or more.
  if (ptsMilliseconds <= lastPts_) throw MediaError("Presentation times must increase");
  AVFrame* frame = c_->frame.get();
  // If the encoder still references the buffer, the frame gets a fresh one so that the encoder's
  // copy is not overwritten.
  check(av_frame_make_writable(frame), "Preparing a frame");
  const std::uint8_t* source[4] = {picture.pixels, nullptr, nullptr, nullptr};
  const int sourceStride[4] = {static_cast<int>(picture.bytesPerRow), 0, 0, 0};
  // Reading only the encoded size crops an odd last column or row.
  sws_scale(c_->toYuv.get(), source, sourceStride, 0, height_, frame->data, frame->linesize);
  frame->pts = ptsMilliseconds;
  check(avcodec_send_frame(c_->encoder.get(), frame), "Encoding a picture");
  lastPts_ = ptsMilliseconds;
  drain();
  // Threads present after the first packet but absent before the encoder opened count as the
  // encoder's.
  if (packets_ == 1 && encoderThreads_.empty()) {
    const std::vector<int> now = threadIds();
    std::set_difference(now.begin(), now.end(), threadsBefore_.begin(), threadsBefore_.end(),
                        std::back_inserter(encoderThreads_));
  }
}

// Moves every packet the encoder has ready into the muxer, stopping at EAGAIN, or at EOF after
// finish() drains.
void HevcMp4Writer::drain() {
  AVPacket* packet = c_->packet.get();
  for (;;) {
    const int got = avcodec_receive_packet(c_->encoder.get(), packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    check(got, "Encoding a picture");
    // Frames are never reordered, so decoding order is presentation order.
    packet->dts = packet->pts;
    packet->stream_index = c_->stream->index;
    const std::int64_t pts = packet->pts;
    // Example with a 10 s span: packets at 0, 1, 2000, 2063 and 9999 share one fragment; 10000
    // cuts it and starts the next.
    if (waiting_ > 0 && pts - fragmentStart_ >= fragmentSpan_.count()) flushFragment();
    av_packet_rescale_ts(packet, kMillisecond, c_->stream->time_base);
    // The next picture's time is not known yet; one millisecond never overlaps it (times grow by
    // at least that) and the next fragment starts at its own time (see flushFragment()).
    packet->duration = av_rescale_q(1, kMillisecond, c_->stream->time_base);
    // Plain av_write_frame suffices because there is one stream with increasing times.
    const int written = av_write_frame(c_->format, packet);
    // The packet is released before the check, so it is empty for the next receive even after a
    // failure.
    av_packet_unref(packet);
    check(written, "Writing a packet");
    // The first packet of a fragment records its own time for the span test and the steady-clock
    // moment for waitingSince().
    if (waiting_ == 0) {
      fragmentStart_ = pts;
      waitingSince_ = std::chrono::steady_clock::now();
    }
    ++waiting_;
    ++packets_;
  }
}

// With frag_custom, a null packet makes the muxer write the pending packets as one fragment.
void HevcMp4Writer::flushFragment() {
  if (!c_ || finished_ || waiting_ == 0) return;
  check(av_write_frame(c_->format, nullptr), "Writing a fragment");
  avio_flush(c_->format->pb);
  // Write errors can surface only at the flush, so the I/O context's error field is checked.
  if (c_->format->pb->error < 0)
    throw ffmpegError("Writing " + path_.filename().string(), c_->format->pb->error);
  // The next fragment starts at its first packet's own time, not where this one's last packet
  // was assumed to end.
  av_opt_set(c_->format->priv_data, "movflags", "+frag_discont", 0);
  waiting_ = 0;
}

// A null frame tells the encoder that input has ended, so drain() collects any remaining packets
// before the trailer. Any failure still closes the writer before it is rethrown.
void HevcMp4Writer::finish() {
  if (finished_ || !c_) return;
  try {
    check(avcodec_send_frame(c_->encoder.get(), nullptr), "Draining the encoder");
    drain();
    check(av_write_trailer(c_->format), "Writing the end of the file");
    // Closing flushes the file, so errors of the last writes show up here.
    const int closed = avio_closep(&c_->format->pb);
    check(closed, "Closing " + path_.filename().string());
  } catch (...) {
    close();
    throw;
  }
  waiting_ = 0;
  close();
}

}  // namespace tovi::media
