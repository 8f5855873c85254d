// The application's logger. Each component logs under its own category:
//
//   static const tovi::log::Category log{"Recorder"};
//   log.notice("Engine opened at " + path);
//
// Lines go to standard error ("Tovi[Recorder] notice: ...") and, when the systemd journal is
// running and standard error is not already connected to it, to the journal with the category in
// TOVI_CATEGORY. Debug lines are written only when TOVI_DEBUG is set. Safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi::log {

enum class Level { debug, info, notice, error, fault };

std::string_view levelName(Level level);

void write(std::string_view category, Level level, std::string_view message);

class Category {
 public:
  constexpr explicit Category(const char* name) : name_(name) {}
  const char* name() const { return name_; }
  void debug(std::string_view message) const { write(name_, Level::debug, message); }
  void info(std::string_view message) const { write(name_, Level::info, message); }
  void notice(std::string_view message) const { write(name_, Level::notice, message); }
  void error(std::string_view message) const { write(name_, Level::error, message); }
  void fault(std::string_view message) const { write(name_, Level::fault, message); }

 private:
  const char* name_;
};

struct Entry {
  std::string category;
  Level level;
  std::string message;
};

// Collects every line written while it lives (of one category, or of all when the name is
// empty), debug lines included. Lines are still written out as usual.
class Capture {
 public:
  explicit Capture(std::string category = {});
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Entry> entries() const;
  // How many captured lines contain the text.
  int count(std::string_view text) const;
  bool contains(std::string_view text) const { return count(text) > 0; }

  struct State;

 private:
  State* state_;
};

// Flushes standard error (and nothing else needs flushing): called before a fast process exit.
void flush();

}  // namespace tovi::log
