#include "tovi/model/memory_errors.h"

namespace tovi::model {

namespace {

const char* description(LiveMemoryError::Kind kind) {
  switch (kind) {
    case LiveMemoryError::Kind::imageUnavailable: return "The screen image is no longer available.";
    case LiveMemoryError::Kind::historyChanged:
      return "The history changed while the image was loading.";
  }
  return "";
}

}  // namespace

LiveMemoryError::LiveMemoryError(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}

}  // namespace tovi::model
