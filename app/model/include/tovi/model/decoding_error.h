#pragma once
#include <stdexcept>
#include <string>

namespace tovi::model {

// A JSON value that has the right syntax but the wrong shape for the model type being read.
// Readers otherwise pass on the JSON library's own exceptions (nlohmann::json::exception).
class DecodingError : public std::runtime_error {
 public:
  explicit DecodingError(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace tovi::model
