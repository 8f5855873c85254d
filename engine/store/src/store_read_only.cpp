// Opening the database for reading only.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "tovi/store/schema.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace {

// `path` as an SQLite URI that opens it read-only ("file:" plus the path with every byte outside
// the unreserved set and "/" percent-encoded).
std::string read_only_uri(const std::string& path) {
  std::string uri = "file:";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      uri += buf;
    }
  }
  return uri + "?mode=ro";
}

}  // namespace

std::unique_ptr<Store> Store::open_read_only(const std::filesystem::path& path) {
  const std::string p = path.string();
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0)
    throw StoreError::open_database(p, std::generic_category().message(errno));
  if (!S_ISREG(st.st_mode)) throw StoreError::open_database(p, "not a file");

  db::Connection reader = db::Connection::open(read_only_uri(p));
  reader.set_busy_timeout(5000);
  const uint32_t version = schema::user_version(reader);
  if (version != schema::kLatestVersion) {
    throw StoreError::open_database(p, "its schema version is " + std::to_string(version) +
                                           ", this version reads " +
                                           std::to_string(schema::kLatestVersion));
  }
  schema::apply_reader_pragmas(reader);
  // A read-only store serves one short process (the tovi command), often on a file that is not
  // in the page cache: it reads pages through SQLite's cache rather than the file mapping. On a
  // cold file each fault on a mapping reads the disk's whole read-ahead window around it
  // (megabytes on some disks, 150 MB for one search of a month), where a read takes the page.
  reader.pragma("mmap_size", "0");

  std::unique_ptr<Store> store(new Store());
  store->path_ = path;
  store->reader_.set(std::move(reader));
  return store;
}

}  // namespace tovi::store
