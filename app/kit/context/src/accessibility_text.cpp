#include "tovi/context/accessibility_text.h"

#include "tovi/atspi/window.h"
#include "tovi/log/log.h"
#include "tovi/runtime/cpu_meter.h"
#include "tovi/runtime/deadline.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unistd.h>
#include <atomic>
#include <memory>
#include <unordered_set>
#include <utility>

namespace tovi::context {

const log::Category kLog{"AccessibilityText"};

namespace {

constexpr auto kOwnAppId = QLatin1String("app.tovi.Tovi");
constexpr auto kOwnAppPrefix = QLatin1String("app.tovi.");

std::atomic<bool> reportedTruncation{false};
std::atomic<bool> reportedLateRead{false};

struct LineKey {
  QString text;
  QRectF box;
  bool operator==(const LineKey& o) const { return text == o.text && box == o.box; }
};

struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const {
    const QRectF r = k.box.normalized();
    return qHashMulti(0, k.text, r.x(), r.y(), r.width(), r.height());
  }
};

class Walk {
 public:
  Walk(atspi::Tree& tree, QRectF visible, QRectF display, const runtime::Clock& clock,
       runtime::Clock::time_point deadline, const AccessibilityLimits& limits)
      : tree_(tree),
        visible_(visible),
        display_(display),
        clock_(clock),
        deadline_(deadline),
        limits_(limits) {}

  void run() {
    stack_.push_back({tree_.root(), 0});
    while (!stack_.empty()) {
      const auto [ref, depth] = stack_.back();
      stack_.pop_back();
      if (clock_.now() >= deadline_ || reading_.nodes >= limits_.nodes) {
        reading_.truncated = true;
        return;
      }
      ++reading_.nodes;
      // Children past what the walk could still take up are not fetched at all.
      const auto room = static_cast<std::size_t>(std::max<std::ptrdiff_t>(
          0, std::ptrdiff_t(limits_.nodes) - reading_.nodes - std::ptrdiff_t(stack_.size())));
      const auto node =
          tree_.read(ref, atspi::ChildBudget{room, [this] { return clock_.now() >= deadline_; }});
      if (!node) continue;
      if (node->childrenCut) reading_.truncated = true;
      if (node->kind == atspi::NodeKind::secure || node->hidden) continue;
      if (node->frame && !node->frame->intersects(visible_)) continue;
      switch (node->kind) {
        case atspi::NodeKind::value:
          if (node->valueText) append(*node->valueText, node->frame, true);
          break;
        case atspi::NodeKind::textArea: appendTextArea(ref, node->frame); break;
        case atspi::NodeKind::caption:
          if (node->children.empty() && node->titleText)
            append(*node->titleText, node->frame, true);
          break;
        default: break;
      }
      const int childDepth = depth + 1;
      if (childDepth > limits_.depth) {
        if (!node->children.empty()) reading_.truncated = true;
        continue;
      }
      for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
        stack_.push_back({*child, childDepth});
    }
  }

  AccessibilityReading take() { return std::move(reading_); }

 private:
  std::optional<QRectF> boxFor(const QRectF& frame) const {
    const QRectF clipped = frame.intersected(visible_);
    if (clipped.isNull() || clipped.width() <= 0 || clipped.height() < 4) return std::nullopt;
    if (display_.width() <= 0 || display_.height() <= 0) return std::nullopt;
    const QRectF box((clipped.x() - display_.x()) / display_.width(),
                     (clipped.y() - display_.y()) / display_.height(),
                     clipped.width() / display_.width(), clipped.height() / display_.height());
    if (box.width() <= 0 || box.height() <= 0) return std::nullopt;
    return box;
  }

  void add(const QString& raw, const QRectF& box, bool exact) {
    auto normalized = AccessibilityTextReader::normalize(raw, limits_.lineCharacters);
    if (normalized.text.isEmpty()) return;
    if (normalized.wasCut) reading_.truncated = true;
    if (!seen_.insert(LineKey{normalized.text, box}).second) return;
    reading_.lines.push_back({std::move(normalized.text), box, exact && !normalized.wasCut});
  }

  void append(const QString& text, const std::optional<QRectF>& frame, bool exact) {
    if (!frame) return;
    if (auto box = boxFor(*frame)) add(text, *box, exact);
  }

  void appendTextArea(atspi::NodeRef ref, const std::optional<QRectF>& frame) {
    if (!frame) return;
    const QRectF clipped = frame->intersected(visible_);
    if (clipped.isEmpty()) return;
    if (!(clock_.now() + limits_.textAreaReserve < deadline_)) {
      reading_.truncated = true;
      return;
    }
    const auto range = tree_.visibleText(ref, clipped);
    if (!range) return;
    QStringList pieces;
    for (const QString& piece : range->text.split(
             QRegularExpression(QStringLiteral("\r\n|[\n\r\v\f\u2028\u2029\u0085]")))) {
      bool blank = true;
      for (QChar c : piece) {
        if (c != u' ' && c != u'\t') {
          blank = false;
          break;
        }
      }
      if (!blank) pieces.push_back(piece);
    }
    if (pieces.size() > limits_.textAreaLines) {
      pieces.resize(limits_.textAreaLines);
      reading_.truncated = true;
    }
    if (pieces.isEmpty()) return;
    const double band = clipped.height() / pieces.size();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      const QRectF bandRect(clipped.x(), clipped.y() + i * band, clipped.width(), band);
      if (auto box = boxFor(bandRect)) add(pieces[i], *box, false);
    }
  }

  atspi::Tree& tree_;
  QRectF visible_;
  QRectF display_;
  const runtime::Clock& clock_;
  runtime::Clock::time_point deadline_;
  const AccessibilityLimits& limits_;
  AccessibilityReading reading_;
  std::unordered_set<LineKey, LineKeyHash> seen_;
  std::vector<std::pair<atspi::NodeRef, int>> stack_;
};

double millisecondsBetween(runtime::Clock::time_point from, runtime::Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

AccessibilityTextReader::AccessibilityTextReader(atspi::AtspiThread& thread, runtime::Clock& clock,
                                                 AccessibilityLimits limits)
    : thread_(&thread), clock_(&clock), limits_(limits) {}

bool AccessibilityTextReader::isOwnApplication(const QString& appId, std::int32_t pid) {
  // Without an installed desktop entry Tovi's id is only "exec:" and its executable: the
  // process tells it apart then.
  return appId == kOwnAppId || appId.startsWith(kOwnAppPrefix) ||
         pid == static_cast<std::int32_t>(::getpid());
}

NormalizedText AccessibilityTextReader::normalize(const QString& text, int limit) {
  QStringList pieces;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                           ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                           : text.at(i).unicode();
    const qsizetype width = c > 0xFFFF ? 2 : 1;
    if (QChar::isSpace(c)) {
      if (!current.isEmpty()) pieces.push_back(std::exchange(current, {}));
    } else {
      current.append(text.mid(i, width));
    }
    i += width - 1;
  }
  if (!current.isEmpty()) pieces.push_back(current);
  QString joined = pieces.join(u' ');
  // Count user-perceived characters and find where the limit falls.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
  int count = 0;
  qsizetype cutAt = -1;
  for (qsizetype pos = graphemes.toNextBoundary(); pos != -1; pos = graphemes.toNextBoundary()) {
    if (++count == limit) cutAt = pos;
    if (count > limit) break;
  }
  if (count <= limit) return {std::move(joined), false};
  QString head = joined.left(cutAt);
  const qsizetype space = head.lastIndexOf(u' ');
  if (space >= 0) head.truncate(space);
  return {std::move(head), true};
}

AccessibilityReading AccessibilityTextReader::walk(atspi::Tree& tree, const QRectF& displayBounds,
                                                   const runtime::Clock& clock,
                                                   runtime::Clock::time_point start,
                                                   const AccessibilityLimits& limits) {
  // The window's frame only: the walk reads it again with its children.
  const auto window = tree.read(tree.root(), atspi::ChildBudget{0, {}});
  if (!window || !window->frame) return AccessibilityReading::empty();
  const QRectF visible = window->frame->intersected(displayBounds);
  if (visible.isNull() || visible.width() <= 0 || visible.height() <= 0)
    return AccessibilityReading::empty();
  Walk walk(tree, visible, displayBounds, clock, runtime::Clock::after(start, limits.time), limits);
  walk.run();
  AccessibilityReading reading = walk.take();
  reading.milliseconds = millisecondsBetween(start, clock.now());
  if (reading.truncated && !reportedTruncation.exchange(true)) {
    kLog.debug(
        QStringLiteral("Accessibility text read stopped at a limit after %1 ms and %2 elements")
            .arg(reading.milliseconds, 0, 'f', 0)
            .arg(reading.nodes)
            .toStdString());
  }
  return reading;
}

asio::awaitable<AccessibilityReading> AccessibilityTextReader::read(QString appId, std::int32_t pid,
                                                                    QRectF displayBounds) {
  if (isOwnApplication(appId, pid) || !thread_->connected())
    co_return AccessibilityReading::empty();
  auto work = [clock = clock_, limits = limits_, pid, displayBounds] {
    const runtime::CpuMeter::Measure cpu(runtime::CpuStage::accessibilityRead);
    const auto start = clock->now();
    auto tree = atspi::focusedWindowTree(pid);
    if (!tree) return AccessibilityReading::empty();
    return walk(*tree, displayBounds, *clock, start, limits);
  };
  // A thread held up in another application's calls does not hold the frame: past the limit
  // the frame goes on with its recognized text only.
  const auto limit = limits_.time + kThreadWaitGrace;
  // Named: the run refers to its deadline until it has ended, past this statement.
  const runtime::Deadline deadline(*clock_);
  auto waiting = deadline.run(
      limit, [thread = thread_, work = std::move(work)]() -> asio::awaitable<AccessibilityReading> {
        co_return co_await thread->run(work);
      });
  if (auto reading = co_await std::move(waiting)) co_return std::move(*reading);
  if (!reportedLateRead.exchange(true))
    kLog.error(
        "Accessibility text read did not come back within " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) +
        " ms; frames keep their recognized text only while it is late");
  AccessibilityReading late;
  late.truncated = true;
  co_return late;
}

}  // namespace tovi::context
