#pragma once
// The text the focused window shows, read through the accessibility bus.
#include "tovi/atspi/thread.h"
#include "tovi/atspi/tree.h"
#include "tovi/runtime/clock.h"

#include <asio/awaitable.hpp>

#include <QRectF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tovi::context {

// One line of accessibility text; its box is normalised to the captured display (0..1, origin
// top left). Merged with recognized lines as lines whose source is accessibility.
struct AccessibilityLine {
  QString text;
  QRectF box;
  bool boxIsExact = false;  // whether the box bounds this very text
  friend bool operator==(const AccessibilityLine&, const AccessibilityLine&) = default;
};

// The result of one read of the focused window.
struct AccessibilityReading {
  std::vector<AccessibilityLine> lines;
  int nodes = 0;            // elements the walk took up
  double milliseconds = 0;  // from the start of the read to the end of the walk
  bool truncated = false;   // some limit cut the read short
  static AccessibilityReading empty() { return {}; }
  friend bool operator==(const AccessibilityReading&, const AccessibilityReading&) = default;
};

// What one read may spend.
struct AccessibilityLimits {
  // From the start of the read. Every element costs a few calls over the accessibility bus into
  // the application's main loop, about 2 to 5 ms each element as measured (bench/context): half
  // a second reads a window of a hundred to two hundred elements.
  std::chrono::nanoseconds time = std::chrono::milliseconds(500);
  int nodes = 3000;
  int depth = 47;  // the deepest level below the window that is read
  std::chrono::nanoseconds textAreaReserve = std::chrono::milliseconds(100);
  int textAreaLines = 200;
  int lineCharacters = 2000;
};

struct NormalizedText {
  QString text;
  bool wasCut = false;
};

// Reads the focused window's visible text: labels, entries and combo boxes by their content,
// multi-line text and a web page's paragraphs and sections by their visible range, buttons,
// links and headings by their name. Password fields and everything below them are never read;
// hidden elements and those outside the part of the window on the display are skipped with
// their subtrees. Walks run one at a time on the accessibility thread.
class AccessibilityTextReader {
 public:
  explicit AccessibilityTextReader(atspi::AtspiThread& thread = atspi::AtspiThread::shared(),
                                   runtime::Clock& clock = runtime::processClock(),
                                   AccessibilityLimits limits = {});

  // Reads the focused window of the application `appId` (process `pid`) for a frame of the
  // display whose bounds (screen coordinates) are `displayBounds`. Never fails: the empty
  // reading when the bus is unreachable, the application is Tovi itself, or it shows no window
  // on that display; an empty truncated reading when the accessibility thread did not answer
  // within the time limit and kThreadWaitGrace.
  asio::awaitable<AccessibilityReading> read(QString appId, std::int32_t pid, QRectF displayBounds);

  // Tovi's own windows, known by application id or by process: never read.
  static bool isOwnApplication(const QString& appId, std::int32_t pid);

  // White space runs become one space; more than `limit` user-perceived characters are cut back
  // to the last space within the first `limit`.
  static NormalizedText normalize(const QString& text, int limit = 2000);

  // The walk of one window's tree (on the thread that owns the tree), with the deadline counted
  // from `start`.
  static AccessibilityReading walk(atspi::Tree& tree, const QRectF& displayBounds,
                                   const runtime::Clock& clock, runtime::Clock::time_point start,
                                   const AccessibilityLimits& limits);

  const AccessibilityLimits& limits() const noexcept { return limits_; }

  // How much longer than its time limit a read is waited for before the frame goes on without
  // it (the accessibility thread may be busy with a focus change or a page address).
  static constexpr std::chrono::seconds kThreadWaitGrace{1};

 private:
  atspi::AtspiThread* thread_;
  runtime::Clock* clock_;
  AccessibilityLimits limits_;
};

}  // namespace tovi::context
