#pragma once
// The one error type of the FFmpeg layer.
#include <stdexcept>
#include <string>

namespace tovi::media {

// A failure of an FFmpeg call or of a file; what() is a sentence for logs and users.
class MediaError : public std::runtime_error {
 public:
  explicit MediaError(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}
  // The FFmpeg error code (negative), or 0 when the failure is our own.
  int code() const noexcept { return code_; }
  // True when the picture asked for is not in the file (yet).
  bool isMissingPicture() const noexcept { return missing_; }
  static MediaError missingPicture(const std::string& message) {
    MediaError e(message);
    e.missing_ = true;
    return e;
  }

 private:
  int code_ = 0;
  bool missing_ = false;
};

// "what: the FFmpeg error text".
MediaError ffmpegError(const std::string& what, int code);

}  // namespace tovi::media
