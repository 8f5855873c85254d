#pragma once
// Helpers for the video services' tests: a data directory of their own and running coroutines.
#include "tovi/log/log.h"
#include "tovi/media/testing/screens.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovi::video::test {

namespace fs = std::filesystem;

// Runs `op` on the pool and waits for it (rethrowing its failure).
template <class T>
T run(asio::thread_pool& pool, asio::awaitable<T> op) {
  auto future = asio::co_spawn(pool, std::move(op), asio::use_future);
  if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "coroutine did not finish";
    std::abort();
  }
  return future.get();
}

// A fresh folder per test, removed afterwards, and the log lines written meanwhile.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tovi-video-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    capture_.emplace();
  }
  void TearDown() override {
    capture_.reset();
    fs::remove_all(dir_);
  }
  // "Category: message" of every line logged since the test began.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : capture_->entries())
      lines.push_back(entry.category + ": " + entry.message);
    return lines;
  }
  // Every file under the folder, relative to it.
  std::vector<std::string> files() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), dir_).string());
    std::sort(found.begin(), found.end());
    return found;
  }

  asio::thread_pool pool_{4};
  fs::path dir_;
  std::optional<log::Capture> capture_;
};

// Polls `condition` until it holds; fails the test after a minute (never a timing check).
template <class Condition>
bool eventually(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "condition never held";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Packet presentation times of a file in milliseconds, as ffprobe reads them.
inline std::vector<long> probedTimes(const fs::path& file) {
  std::vector<long> times;
  std::istringstream lines(media::testing::runCommand(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
      file.string() + "'"));
  for (std::string line; std::getline(lines, line);)
    times.push_back(std::lround(std::stod(line) * 1000));
  return times;
}

inline std::string probedStream(const fs::path& file) {
  return media::testing::runCommand(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,has_b_frames -of csv=p=0 '" +
      file.string() + "'");
}

}  // namespace tovi::video::test
