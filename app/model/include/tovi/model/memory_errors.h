#pragma once
#include <stdexcept>

namespace tovi::model {

// The memory service's own picture errors (besides the store's and the frame reader's).
class LiveMemoryError : public std::runtime_error {
 public:
  enum class Kind {
    imageUnavailable,  // "The screen image is no longer available."
    historyChanged,    // "The history changed while the image was loading."
  };

  explicit LiveMemoryError(Kind kind);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace tovi::model
