// Opening the engine.
#include "tovi/ffi/engine.h"

#include <system_error>

#include "input_checks.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDatabaseFile = "tovi.sqlite";
constexpr const char* kSegmentsFolder = "segments";
}  // namespace

Engine::Engine(Private, std::string data_dir, std::unique_ptr<store::Store> store)
    : data_dir_(std::move(data_dir)), store_(std::move(store)) {}

std::shared_ptr<Engine> Engine::open(const std::string& data_dir) {
  // The trimmed text only decides emptiness; everything after uses the text as passed.
  if (input::is_blank(data_dir)) throw ToviError::invalid_input("data directory must not be empty");
  input::require_utf8(data_dir, "data directory");

  const fs::path dir(data_dir);
  {
    // A failed look-up (nothing there, no permission) is left to the store's open to report.
    std::error_code ec;
    const auto status = fs::status(dir, ec);
    if (!ec && fs::exists(status) && !fs::is_directory(status)) {
      throw ToviError::invalid_input("data directory " + data_dir +
                                     " exists and is not a directory");
    }
  }

  auto store = mapped([&] { return store::Store::open(dir / kDatabaseFile); });
  auto engine = std::make_shared<Engine>(Private{}, data_dir, std::move(store));

  const fs::path segments = dir / kSegmentsFolder;
  std::error_code ec;
  fs::create_directories(segments, ec);
  if (ec) throw io_error(segments, ec);

  mapped([&] { engine->store_->close_open_spans(); });
  engine->finish_unfinished_segments();
  engine->drain_pending_unlinks();
  return engine;
}

}  // namespace tovi::ffi
