// Reads a Qt window of known size through the accessibility bus, on a headless desktop, and
// prints nodes and milliseconds per read: without limits (the cost of each element) and with
// the reader's own limits.
#include "tovi/context/accessibility_text.h"
#include "tovi/desktop/desktop.h"
#include "tovi/runtime/pool.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using tovi::context::AccessibilityLimits;
using tovi::context::AccessibilityReading;
using tovi::context::AccessibilityTextReader;

namespace {

// Runs one read on the process pool and blocks this thread on the future until it finishes; an
// exception thrown by the read comes back out of `get()`.
AccessibilityReading readOnce(AccessibilityTextReader& reader, int pid) {
  auto future = asio::co_spawn(
      tovi::runtime::processPool(),
      reader.read(QStringLiteral("exec:tovi_context_test_window"), pid, QRectF(0, 0, 1920, 1080)),
      asio::use_future);
  return future.get();
}

// The vector is taken by value, so sorting leaves the caller's samples in order. With an even
// count the upper middle is taken: 20 reads give index 10. An empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int reads = 20;
  // `i + 1 < argc` ensures a value follows `--reads`. A non-numeric value parses as 0 and is
  // raised to 1.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--reads") reads = std::max(1, std::atoi(argv[i + 1]));

  tovi::desktop::Desktop desktop({.width = 1920, .height = 1080, .accessibility = true});
  AccessibilityLimits unlimited;
  unlimited.time = 10s;
  unlimited.nodes = 1'000'000;
  AccessibilityTextReader open(tovi::atspi::AtspiThread::shared(), tovi::runtime::processClock(),
                               unlimited);
  AccessibilityTextReader limited;

  std::printf("%-8s %-10s %8s %8s %10s %12s %8s %10s\n", "rows", "limits", "nodes", "lines",
              "ms (med)", "us per node", "trunc", "ms (max)");
  for (int rows : {0, 60, 240}) {
    auto window = desktop.spawn({TOVI_TEST_WINDOW, "--rows", std::to_string(rows)});
    desktop.run({"xdotool", "search", "--sync", "--name", "Context test window"});
    // Wait until the application answers on the bus.
    for (int i = 0; i < 100 && readOnce(open, window.pid()).lines.empty(); ++i)
      std::this_thread::sleep_for(100ms);
    for (auto* reader : {&open, &limited}) {
      std::vector<double> ms;
      AccessibilityReading last;
      // Each read's own `milliseconds` is recorded, not the time around the future. Nodes, lines
      // and truncation are taken from the last read only.
      for (int i = 0; i < reads; ++i) {
        last = readOnce(*reader, window.pid());
        ms.push_back(last.milliseconds);
      }
      const double med = median(ms);
      std::printf("%-8d %-10s %8d %8zu %10.2f %12.1f %8s %10.2f\n", rows,
                  reader == &open ? "none" : "default", last.nodes, last.lines.size(), med,
                  last.nodes > 0 ? med * 1000 / last.nodes : 0.0, last.truncated ? "yes" : "no",
                  *std::max_element(ms.begin(), ms.end()));
    }
    window.stop();
  }
  return 0;
}
