/*
 * Measures how quickly the overlay answers inside the running application, by starting this
 * program again as child processes and reading what they print. An application child
 * (`applicationRun`) drives the real application with X test key events and a second launch, and a
 * `FrameWatch` on the overlay window times the first swapped frame showing each new screen and the
 * first showing its content. A bare child (`bareRun`) loads one screen into a plain `QQuickView`
 * over the fake memory and times its first frame. The parent (`measure`) runs both kinds on the
 * desktop from `tovi::desktop::Desktop` and collects the "figures", "backdrop" and "bare" lines
 * with `numbersAfter`. It then reduces each series with `spreadOf` and prints the table; `child`
 * picks the child role from `argv`.
 */
#include "overlay_figures.h"

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtWidgets/QApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "tovi/desktop/desktop.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/pool.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/shell/app_delegate.h"
#include "tovi/shell/app_environment.h"
#include "tovi/shell/overlay_layout.h"
#include "tovi/shell/timeline_surfaces.h"
#include "tovi/ui/look/backdrop_blur.h"
#include "tovi/ui/look/renderer_choice.h"
#include "tovi/ui/look/typography.h"

namespace tovi::bench::overlay {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Fractional milliseconds of a steady-clock span, so 1500 µs gives 1.5.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time used by the calling thread alone, in milliseconds: 2 s and 500000000 ns give 2500.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// ---- In a child ------------------------------------------------------------------------------

QQuickItem* findItem(QQuickItem* item, const char* name) {
  // A null root answers null, so a window without a content item never shows anything.
  if (!item) return nullptr;
  // Depth-first, parent before children, so the first item in tree order with the name wins when
  // names repeat.
  if (item->objectName() == QLatin1String(name)) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

// Whether the window shows the named item (visible with its parents, and laid out).
bool shows(QQuickWindow* window, const char* name) {
  QQuickItem* item = findItem(window->contentItem(), name);
  // `isVisible` in Qt Quick is the effective visibility, false when any parent is hidden; zero
  // width or height counts as not shown, so an item not yet laid out does not count.
  return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// The frames a window swaps after a moment: the first one whose scene, as it was synchronised,
// showed the new screen, and the first one that showed its content.
class FrameWatch {
 public:
  using Test = std::function<bool()>;

  // Both connections are direct, so the lambdas run on whichever thread emits the signals, the
  // render thread under a threaded render loop; the atomic fields let the main thread poll the
  // results.
  explicit FrameWatch(QQuickWindow* window) {
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [this] {
          if (!armed_) return;
          // `changed` is asked again at every sync and can turn false. `content` latches once it
          // is seen at a sync where the screen had also changed, so content never counts before
          // the change.
          changedAtSync_ = changed_();
          contentAtSync_ = contentAtSync_ || (changedAtSync_ && content_());
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
          if (!armed_) return;
          const double t = ms(Clock::now() - start_);
          // Only the first swap after a passing sync is kept. For example, with the key at
          // `start_`, a sync that sees the screen and a swap 38 ms later, `change_` becomes 38.
          if (changedAtSync_ && change_ < 0) change_ = t;
          if (contentAtSync_ && contentIn_ < 0) contentIn_ = t;
        },
        Qt::DirectConnection);
  }

  // From `start` on; `changed` and `content` are asked at each synchronisation.
  void arm(Clock::time_point start, Test changed, Test content) {
    // Disarming first keeps the frame callbacks from acting while the tests and results are being
    // replaced; rearming comes last, once everything is reset.
    armed_ = false;
    changed_ = std::move(changed);
    content_ = std::move(content);
    start_ = start;
    change_ = -1;
    contentIn_ = -1;
    changedAtSync_ = false;
    contentAtSync_ = false;
    armed_ = true;
  }
  void disarm() { armed_ = false; }
  // -1 means not yet seen, so a watch that timed out reports -1 for the missing figure.
  bool done() const { return change_ >= 0 && contentIn_ >= 0; }
  double change() const { return change_; }
  double content() const { return contentIn_; }

 private:
  std::atomic<bool> armed_{false};
  Test changed_, content_;
  Clock::time_point start_;
  std::atomic<double> change_{-1}, contentIn_{-1};
  // Written and read only inside the sync callback, except for the reset in `arm`.
  bool changedAtSync_ = false, contentAtSync_ = false;
};

// Runs the event loop in slices of up to 5 ms until `done` holds or `limit` passes. It answers
// `done` once more, so a condition met in the last slice still counts.
bool spinUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

void spin(Clock::duration d) {
  // A test that never holds, so the loop simply runs for the whole span.
  spinUntil([] { return false; }, d);
}

// Key events through the X server's test extension, as a keyboard would send them.
class Keys {
 public:
  // Opens the display named by the environment; `ok` is false when that fails, and no key is sent.
  Keys() : display_(XOpenDisplay(nullptr)) {}
  ~Keys() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void down(KeySym key) { send(key, true); }
  void up(KeySym key) { send(key, false); }
  void tap(KeySym key) {
    down(key);
    up(key);
  }
  void type(const std::string& text) {
    // Each character is looked up as a keysym name with no Shift pressed, so only characters whose
    // keysym name is the character itself, such as lowercase letters and digits, type as meant.
    for (const char c : text) tap(XStringToKeysym(std::string(1, c).c_str()));
  }

 private:
  void send(KeySym key, bool press) {
    // The keysym is mapped to a keycode of the current keyboard map. The flush sends the event at
    // once instead of leaving it in Xlib's buffer.
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), press ? True : False, CurrentTime);
    XFlush(display_);
  }
  Display* display_;
};

// Whether the memory holds a frame captured since `since` (asked of the running application's
// memory: a second SQLite in this process must not open the file the engine has open).
bool storedSince(tovi::shell::AppDelegate& delegate, const QDateTime& since) {
  const auto environment = delegate.environment();
  // No environment yet means nothing is stored yet, and the caller keeps polling.
  if (!environment) return false;
  // The newest moment up to now is asked for on the process pool. A wait over 5 s or a thrown
  // exception both answer false.
  auto asking = asio::co_spawn(tovi::runtime::processPool(),
                               environment->service()->nearestMoment(QDateTime::currentDateTime()),
                               asio::use_future);
  if (asking.wait_for(5s) != std::future_status::ready) return false;
  try {
    const auto newest = asking.get();
    return newest && newest->capturedAt >= since;
  } catch (const std::exception&) {
    return false;
  }
}

// The application over `dataDir`, driven like a person: the search key twice, a query and Return
// on the first card, then a second launch of the application. Prints one "figures" line.
int applicationRun(const fs::path& dataDir, const std::string& appPath, const std::string& query) {
  // Static, because a `QApplication` needs `argc` and `argv` to stay valid for its whole life.
  static int argc = 1;
  static char name[] = "tovi-app";
  static char* argv[] = {name, nullptr};
  // Set before the application is built. Organisation and application "Tovi" match the
  // `Tovi/Tovi.conf` that `measure` writes under `XDG_CONFIG_HOME`.
  QApplication::setApplicationName(QStringLiteral("Tovi"));
  QApplication::setOrganizationName(QStringLiteral("Tovi"));
  QApplication::setDesktopFileName(QStringLiteral("app.tovi.Tovi"));
  QApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  // Closing overlay windows must not end the event loop that the measurements spin.
  app.setQuitOnLastWindowClosed(false);
  Keys keys;
  // Exit codes 2 to 5 mark the stage that failed; `measure` prints the code only when a run gives
  // no figures.
  if (!keys.ok()) return 2;
  // Backdated by one second, so a frame stamped up to a second before this point still counts as
  // this run's.
  const QDateTime launched = QDateTime::currentDateTime().addSecs(-1);
  tovi::runtime::QtContext mainThread;
  bool exited = false;
  // The exit callback only sets `exited`, which the final wait polls.
  tovi::shell::AppDelegate delegate(mainThread, [&](int) { exited = true; });
  if (!delegate.launch()) return 3;
  // Running: the first frame of this run is stored, and a moment more has passed.
  if (!spinUntil(
          [&] {
            // Each probe first spins 200 ms, so the memory is not asked in a tight loop during the
            // up to 90 s wait.
            spin(200ms);
            return storedSince(delegate, launched);
          },
          90s))
    return 4;
  spin(1500ms);
  if (!delegate.overlays()) return 5;
  // The watch is made only once the overlays exist, since it connects to their window.
  QQuickWindow* window = delegate.overlays()->window();
  FrameWatch watch(window);

  const auto searchShown = [window] { return shows(window, "searchScreen"); };
  const auto searchReady = [window] { return shows(window, "searchField"); };
  const auto searchKey = [&] {
    // Alt and Shift are held before arming, so the time counts from the Space that completes the
    // chord.
    keys.down(XK_Alt_L);
    keys.down(XK_Shift_L);
    watch.arm(Clock::now(), searchShown, searchReady);
    keys.tap(XK_space);
    keys.up(XK_Shift_L);
    keys.up(XK_Alt_L);
    spinUntil([&] { return watch.done(); }, 10s);
    // Disarming keeps later frames from overwriting the figures. A timeout leaves -1 in them and
    // prints the overlay's state.
    watch.disarm();
    if (!watch.done())
      std::fprintf(stderr, "overlay: after the search key the overlay is %s, search %s\n",
                   delegate.overlays()->isVisible() ? "open" : "closed",
                   searchShown() ? "shown" : "not shown");
    return std::make_pair(watch.change(), watch.content());
  };
  std::vector<double> figures;
  // The first press is closed with Escape, so the second press opens the overlay again. After the
  // second press search stays open for the query; figures 0 to 3 come from these two presses.
  for (int time = 0; time < 2; ++time) {
    const auto [change, content] = searchKey();
    figures.push_back(change);
    figures.push_back(content);
    spin(1500ms);
    if (time == 0) {
      keys.tap(XK_Escape);
      spin(1500ms);
    }
  }

  // A word only the history holds; its cards and their thumbnails come, then Return.
  keys.type(query);
  spin(3s);
  // Content is in place when the moment screen shows and its placeholder mark exists but is
  // hidden. Without the mark, content never counts and stays -1.
  watch.arm(
      Clock::now(), [window] { return shows(window, "momentScreen"); },
      [window] {
        QQuickItem* mark = findItem(window->contentItem(), "placeholderMark");
        return shows(window, "momentScreen") && mark && !mark->isVisible();
      });
  keys.tap(XK_Return);
  spinUntil([&] { return watch.done(); }, 10s);
  watch.disarm();
  figures.push_back(watch.change());
  figures.push_back(watch.content());
  spin(1500ms);
  // Two Escapes with pauses, after the moment has been timed and before the second launch is
  // watched.
  keys.tap(XK_Escape);
  spin(300ms);
  keys.tap(XK_Escape);
  spin(1500ms);

  // A second launch brings the timeline.
  QProcess second;
  // The second process's output is discarded, so it cannot mix with this child's "figures" line.
  second.setStandardOutputFile(QProcess::nullDevice());
  second.setStandardErrorFile(QProcess::nullDevice());
  // Armed before the start, so the time includes launching the second process.
  watch.arm(
      Clock::now(), [window] { return shows(window, "timelineScreen"); },
      [window] { return shows(window, "timelinePicture"); });
  second.start(QString::fromStdString(appPath), {});
  spinUntil([&] { return watch.done(); }, 10s);
  watch.disarm();
  figures.push_back(watch.change());
  figures.push_back(watch.content());
  // Waits up to 5 s for the second process; its result is not used.
  second.waitForFinished(5000);

  // Eight numbers in order: change and content for each search press, for Return, and for the
  // second launch. `measure` drops any run that does not give exactly eight.
  std::printf("figures");
  for (const double f : figures) std::printf(" %.1f", f);
  std::printf("\n");
  // What each opening costs for the glass: the screen grabbed, and blurred on the processor.
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    const QImage grab = window->screen()->grabWindow(0).toImage();
    const double grabbing = ms(Clock::now() - start);
    const double cpu = threadCpuMs();
    start = Clock::now();
    const QImage blurred = tovi::ui::look::BackdropBlur::blurred(grab);
    std::printf("backdrop %d %d %.1f %.1f %.1f\n", grab.width(), grab.height(), grabbing,
                ms(Clock::now() - start), threadCpuMs() - cpu);
  }
  // Flushed by hand, because `_Exit` ends the process without flushing stdio buffers.
  std::fflush(stdout);
  delegate.requestQuit();
  // The wait's result is not checked; the process exits with 0 either way.
  spinUntil([&] { return exited; }, 15s);
  // As the application leaves: without running the destructors of what is still running.
  std::_Exit(0);
}

// Desktop actions that all do nothing, handed to the screens of a bare run.
class NoDesktop final : public tovi::ui::DesktopActions {
 public:
  void copyText(const QString&) override {}
  void copyImage(const tovi::model::MemoryImage&) override {}
  void openUrl(const QUrl&) override {}
  void launchApplication(const QString&) override {}
};

// One screen loaded into a plain window over a memory that never answers: from asking for the
// screen to the first frame that shows it. Prints one "bare" line.
int bareRun(const std::string& which) {
  // Static for the same reason as in `applicationRun`: the application keeps referring to them.
  static int argc = 1;
  static char name[] = "bare";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  // Called after the application is built and before any window exists.
  tovi::ui::look::chooseSceneGraphBackend();
  tovi::runtime::QtContext mainThread;
  auto memory = std::make_shared<tovi::model::testing::FakeMemoryService>();
  auto surfaces =
      tovi::shell::screenSurfaces(memory, mainThread.get_executor(), tovi::runtime::processClock(),
                                  std::make_shared<NoDesktop>());
  // Any `which` other than "moment" or "timeline" measures the search screen.
  tovi::shell::OverlaySurface surface = tovi::shell::SearchSurface{};
  const char* shown = "searchScreen";
  if (which == "moment") {
    // A minimal moment with id 1, captured now, from a terminal application.
    tovi::model::Moment moment;
    moment.id = 1;
    moment.capturedAt = QDateTime::currentDateTime();
    moment.app =
        tovi::model::AppRef(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"));
    surface = tovi::shell::MomentSurface{moment, {}};
    shown = "momentScreen";
  } else if (which == "timeline") {
    surface = tovi::shell::TimelineSurface{QDateTime::currentDateTime()};
    shown = "timelineScreen";
  }
  QQuickView view;
  view.setFlags(Qt::Window | Qt::FramelessWindowHint);
  // A host made by QML, so the screens find their engine and context through it.
  QQmlComponent hostComponent(view.engine());
  hostComponent.setData("import QtQuick\nItem {}", QUrl());
  auto* host = qobject_cast<QQuickItem*>(hostComponent.create());
  if (!host) return 2;
  view.setContent(QUrl(), &hostComponent, host);
  QScreen* screen = QGuiApplication::primaryScreen();
  view.setGeometry(screen->geometry());
  host->setSize(screen->geometry().size());
  FrameWatch watch(&view);
  const auto start = Clock::now();
  // Both tests are the same, so change and content are taken at the same swap; only the change is
  // printed.
  watch.arm(
      start, [&] { return shows(&view, shown); }, [&] { return shows(&view, shown); });
  QQuickItem* item = surfaces->create(surface, {}, host);
  if (!item) return 2;
  item->setParentItem(host);
  // The host covers the full screen geometry, while the screen is placed within the available
  // geometry through `contentRect`.
  const QRectF rect = tovi::shell::contentRect(surface, screen->availableGeometry());
  item->setPosition(rect.topLeft());
  item->setSize(rect.size());
  view.show();
  spinUntil([&] { return watch.done(); }, 10s);
  std::printf("bare %.1f\n", watch.change());
  std::fflush(stdout);
  // The item is deleted while the view and host still exist. The run answers 0 even after a
  // timeout, and then prints -1.
  delete item;
  return 0;
}

// ---- In the benchmark ------------------------------------------------------------------------

std::vector<double> numbersAfter(const std::string& output, const std::string& word) {
  // Collects the numbers from every line that starts with `word` and a space, in order: "figures
  // 12.0 40.5" gives {12.0, 40.5}. Parsing a line stops at its first field that is not a number.
  std::vector<double> numbers;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(word + " ", 0) != 0) continue;
    std::istringstream fields(line.substr(word.size()));
    for (double v; fields >> v;) numbers.push_back(v);
  }
  return numbers;
}

struct Spread {
  double median = -1, low = -1, high = -1;
};

Spread spreadOf(std::vector<double> v) {
  // Negative values are misses (-1) and are dropped. When none remain, every field is -1 and the
  // spread prints as "-".
  std::erase_if(v, [](double x) { return x < 0; });
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  // The upper median for an even count: {10, 20, 30, 40} gives index 2, so 30, with low 10 and
  // high 40.
  return {v[v.size() / 2], v.front(), v.back()};
}

std::string shown(const Spread& s) {
  if (s.median < 0) return "-";
  char text[64];
  // Whole milliseconds, so the example above prints "30 (10-40)".
  std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", s.median, s.low, s.high);
  return text;
}

}  // namespace

void measure(const fs::path& self, const fs::path& dataDir, const std::string& query, int runs) {
  tovi::desktop::Desktop desktop({.freeAltSpace = true});
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  // The settings file sits where the child's organisation and application names lead `QSettings`
  // on Linux.
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf")
      << "[General]\nonboardingCompleted=true\nUnwrittenFramesHistoryChecked=true\n";
  // Set in this process's environment before any child is started, so the child processes see
  // them.
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", dataDir.c_str(), 1);
  // The X platform, so the application reads the X server that the XTest key events go to.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  desktop.focus(desktop.openXterm("work", {"a page of notes", "with some text on it"}));

  // One series for each of the eight figure positions.
  std::vector<std::vector<double>> app(8);
  std::vector<double> grabs, blurs, blurCpu;
  int width = 0, height = 0;
  for (int r = 0; r < runs; ++r) {
    std::string output;
    const int code = desktop.run(
        {self.string(), "--overlay-child", dataDir.string(), TOVI_APP_PATH, query}, &output, 240s);
    const auto backdrop = numbersAfter(output, "backdrop");
    // Backdrop numbers come in groups of five; width and height keep only the last group's values.
    for (std::size_t i = 0; i + 5 <= backdrop.size(); i += 5) {
      width = static_cast<int>(backdrop[i]);
      height = static_cast<int>(backdrop[i + 1]);
      grabs.push_back(backdrop[i + 2]);
      blurs.push_back(backdrop[i + 3]);
      blurCpu.push_back(backdrop[i + 4]);
    }
    const auto figures = numbersAfter(output, "figures");
    // A run without exactly eight figures is skipped, but its backdrop numbers, already collected
    // above, stay.
    if (figures.size() != app.size()) {
      std::fprintf(stderr, "overlay run %d gave no figures (exit %d)\n", r + 1, code);
      continue;
    }
    for (std::size_t i = 0; i < app.size(); ++i) app[i].push_back(figures[i]);
  }
  // `runs` bare children for each of the three screens; only the first number of each "bare" line
  // is used.
  std::vector<double> bare[3];
  const char* screens[3] = {"search", "moment", "timeline"};
  for (int r = 0; r < runs; ++r)
    for (int s = 0; s < 3; ++s) {
      std::string output;
      desktop.run({self.string(), "--overlay-bare", screens[s]}, &output, 60s);
      const auto figures = numbersAfter(output, "bare");
      if (!figures.empty()) bare[s].push_back(figures.front());
    }

  std::printf(
      "\nThe overlay in the running application (ms from the key or the launch to the "
      "first frame swapped with it; median (min-max) of %d fresh processes)\n",
      runs);
  std::printf("%-40s %18s %18s %28s %18s\n", "what", "first change", "content in place", "target",
              "bare first frame");
  // `at` indexes the change series and `at + 1` the content series; `bare` indexes `screens`.
  const struct {
    const char* what;
    std::size_t at;
    const char* target;
    int bare;
  } rows[] = {
      {"search hot key, first time", 0, "<= 50 / <= 250", 0},
      {"search hot key, second time", 2, "<= 50 / <= 250", 0},
      {"Return on a card, first moment", 4, "picture <= 150", 1},
      {"second launch -> timeline", 6, "on screen <= 150", 2},
  };
  for (const auto& row : rows)
    std::printf("%-40s %18s %18s %28s %18s\n", row.what, shown(spreadOf(app[row.at])).c_str(),
                shown(spreadOf(app[row.at + 1])).c_str(), row.target,
                shown(spreadOf(bare[row.bare])).c_str());
  std::printf("%-40s %18s %18s %28s\n", "backdrop at each opening (ms)", "grab", "blur",
              "blur, processor time");
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  std::printf("%-40s %18s %18s %28s\n", size.c_str(), shown(spreadOf(grabs)).c_str(),
              shown(spreadOf(blurs)).c_str(), shown(spreadOf(blurCpu)).c_str());
  std::printf(
      "content in place: the search field; the moment's picture; the timeline's picture. "
      "bare: the same screen\nloaded into a plain QQuickView in a fresh process, over a "
      "memory that does not answer.\n");
}

int child(int argc, char** argv) {
  // The data folder, application path and query follow the flag. -1 tells the caller to run the
  // benchmark itself.
  if (argc >= 5 && std::string(argv[1]) == "--overlay-child")
    return applicationRun(argv[2], argv[3], argv[4]);
  if (argc >= 3 && std::string(argv[1]) == "--overlay-bare") return bareRun(argv[2]);
  return -1;
}

}  // namespace tovi::bench::overlay
