// Opening the engine for reading only.
#include <sys/stat.h>

#include "input_checks.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

// Opens only an existing database; an empty or non-UTF-8 directory is refused before the file
// system is touched.
std::shared_ptr<Engine> Engine::open_read_only(const std::string& data_dir) {
  if (input::is_blank(data_dir)) throw ToviError::invalid_input("data directory must not be empty");
  input::require_utf8(data_dir, "data directory");
  // The database is always the file tovi.sqlite directly inside the data directory.
  const std::filesystem::path database = std::filesystem::path(data_dir) / "tovi.sqlite";
  struct stat st {};
  // Only existence is tested, and any stat failure, not just a missing file, is reported as not
  // found, naming the directory rather than the file.
  if (::stat(database.c_str(), &st) != 0) throw ToviError::not_found("no memory at " + data_dir);
  auto store = mapped([&] { return store::Store::open_read_only(database); });
  return std::make_shared<Engine>(Private{}, data_dir, std::move(store));
}

}  // namespace tovi::ffi
