/*
 * Runs a headless X desktop for tests by forking X tools. Xvfb and dbus-daemon report their
 * display number and bus address through a pipe kept open across exec. openbox runs with a copy of
 * the system config, and every other action is a short xdotool, xrandr, xclip or import command
 * run through run(). Long-lived children are kept in processes_ and stopped in reverse order by
 * shutdown, which also restores DISPLAY and the bus address and removes the scratch folder.
 */
#include "tovi/desktop/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tovi::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every setup error throws runtime_error with a "desktop: " prefix; the constructor catches it to
// shut down whatever had started.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("desktop: " + what); }

// fork + exec with the child in its own process group, killed when this process dies.
// `keepFd` stays open in the child (for -displayfd and --print-address); `outFd` becomes stdout.
pid_t start(const std::vector<std::string>& argv, int keepFd = -1, int outFd = -1) {
  // The pointers point into argv's strings, so argv must stay alive until exec; they are built
  // before fork.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The parent's pid is taken before fork so the child can tell whether the parent died before
  // prctl took effect.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    // A process group of its own lets Process::stop send SIGKILL to -pid and reach the program's
    // own children too.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // PDEATHSIG only covers deaths after the prctl call; if the parent is already gone, getppid
    // differs and the child leaves without exec.
    if (getppid() != parent) _exit(127);
    // outFd is duplicated first, so /dev/null replaces stdout only when no pipe was given; stdin
    // is always /dev/null and stderr is inherited.
    if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDIN_FILENO);
      if (outFd < 0) dup2(devnull, STDOUT_FILENO);
    }
    // Closing inherited descriptors matters for run(): a pipe's write end held by some other child
    // would keep the reader from ever seeing end of file.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) close(fd);
    // Children get the default dispositions whatever the test set.
    signal(SIGPIPE, SIG_DFL);
    // execvp searches PATH; exit code 127 tells a failed exec apart.
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Reads from fd until `done` says the text is complete, or the limit passes.
std::string readUntil(int fd, std::chrono::milliseconds limit, bool (*done)(const std::string&)) {
  // Each poll waits at most the time left; a timeout, an error or end of file (read returning 0)
  // stops the loop and returns the text read so far.
  std::string text;
  const auto end = Clock::now() + limit;
  while (!done(text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= 0ms) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Both Xvfb's -displayfd and dbus-daemon's --print-address end their answer with a newline.
bool hasNewline(const std::string& s) { return s.find('\n') != std::string::npos; }

// Strips trailing newlines, spaces and carriage returns only, e.g. "42\n" becomes "42".
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// Empty PATH entries are skipped rather than read as the current folder.
bool onPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Unset and empty both give "", so the caller records presence separately (hadDisplay_, hadBus_).
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

// Stops the process this object owns before taking over the other's; the moved-from pid becomes
// -1, so its destructor does nothing.
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

Process::~Process() { stop(); }

// Once reaped, pid_ is negated, so signal and stop skip it while status_ keeps the wait status;
// waitpid returns 0 while the child lives, and -1 on error also gives false.
bool Process::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = status;
    pid_ = -pid_;
    return false;
  }
  return r == 0;
}

void Process::signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

// Polls every 10 ms; an object that never held a live pid returns status_, which is still -1.
int Process::wait(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (running()) {
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

// A process killed by a signal, or not yet reaped, gives -1.
int Process::exitCode() const {
  return (status_ >= 0 && WIFEXITED(status_)) ? WEXITSTATUS(status_) : -1;
}

// SIGTERM goes to the main process only; after the grace period SIGKILL goes to the whole group
// and the process, then up to 5 s more are spent reaping it.
void Process::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  kill(pid_, SIGTERM);
  if (wait(grace) == -1) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    wait(5s);
  }
}

// Checks these six tool names against PATH only.
bool Desktop::available() {
  for (const char* tool : {"Xvfb", "openbox", "dbus-daemon", "xdotool", "xterm", "xprop"})
    if (!onPath(tool)) return false;
  return true;
}

Desktop::Desktop(Options options) : options_(options) {
  if (!available()) fail("Xvfb, openbox, dbus-daemon, xdotool, xterm or xprop is not installed");
  // mkdtemp rewrites the XXXXXX in the array itself.
  char pattern[] = "/tmp/tovi-desktop-XXXXXX";
  if (!mkdtemp(pattern)) fail("cannot make a scratch folder");
  scratch_ = pattern;
  // Recorded before the start steps overwrite them, so shutdown can restore or unset each
  // variable.
  hadDisplay_ = std::getenv("DISPLAY") != nullptr;
  savedDisplay_ = envOr("DISPLAY");
  hadBus_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
  savedBus_ = envOr("DBUS_SESSION_BUS_ADDRESS");
  // A throwing constructor never runs the destructor, so shutdown is called here before
  // rethrowing.
  try {
    startX();
    startBus();
    if (options_.accessibility) startAccessibility();
    if (options_.windowManager) startWindowManager();
  } catch (...) {
    shutdown();
    throw;
  }
}

Desktop::~Desktop() { shutdown(); }

void Desktop::shutdown() {
  // Reverse order stops openbox and xterms before the bus and Xvfb they use; each gets 1 s of
  // grace.
  for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) it->stop(1s);
  processes_.clear();
  if (hadDisplay_)
    setenv("DISPLAY", savedDisplay_.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (hadBus_)
    setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Errors are ignored, and clearing the path makes a second call skip the removal.
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
    scratch_.clear();
  }
}

// -displayfd makes Xvfb pick a free display and write its number to the pipe. The parent closes
// its own write end so the read sees end of file if Xvfb dies; for example "42\n" becomes ":42".
void Desktop::startX() {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe failed");
  const std::string screen =
      std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
  processes_.emplace_back(start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 screen, "-nolisten", "tcp", "-noreset", "+extension", "RANDR"},
                                fds[1]));
  close(fds[1]);
  const std::string number = trim(readUntil(fds[0], 20s, hasNewline));
  close(fds[0]);
  // Xvfb is already in processes_, so the constructor's shutdown stops it after this throws.
  if (number.empty()) fail("Xvfb did not start");
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
}

// --nofork keeps the tracked pid the daemon's own, and --print-address writes the address line to
// the kept descriptor.
void Desktop::startBus() {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe failed");
  processes_.emplace_back(start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address=" + std::to_string(fds[1])},
                                fds[1]));
  close(fds[1]);
  sessionBus_ = trim(readUntil(fds[0], 10s, hasNewline));
  close(fds[0]);
  if (sessionBus_.empty()) fail("the session bus did not start");
  setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus_.c_str(), 1);
}

// Retries the Set every 50 ms for about 10 s, giving each attempt 2 s, since early calls can fail
// while activation is still under way. The variables set afterwards are inherited by programs
// started later.
void Desktop::startAccessibility() {
  // The session bus starts the accessibility bus launcher on first use (D-Bus activation).
  const auto end = Clock::now() + 10s;
  for (;;) {
    const int code = run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                          "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"},
                         nullptr, 2s);
    if (code == 0) break;
    if (Clock::now() > end) fail("the accessibility bus did not start");
    std::this_thread::sleep_for(50ms);
  }
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  unsetenv("NO_AT_BRIDGE");
}

void Desktop::startWindowManager() {
  // A missing file leaves the config empty, and the empty text is still written and used.
  std::ifstream in("/etc/xdg/openbox/rc.xml");
  std::stringstream rc;
  rc << in.rdbuf();
  std::string config = rc.str();
  if (options_.freeAltSpace) {
    // Erases from the exact opening tag through its closing </keybind>, both included.
    const auto at = config.find("<keybind key=\"A-space\">");
    if (at != std::string::npos) {
      const auto end = config.find("</keybind>", at);
      if (end != std::string::npos) config.erase(at, end + std::strlen("</keybind>") - at);
    }
  }
  const std::string path = writeFile("openbox-rc.xml", config);
  processes_.emplace_back(start({"openbox", "--config-file", path}));
  // Ready once the window manager announces itself on the root window.
  const auto end = Clock::now() + 10s;
  // Polls until openbox sets _NET_SUPPORTING_WM_CHECK on the root window.
  for (;;) {
    std::string out;
    run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out, 2s);
    if (out.find("window id") != std::string::npos) break;
    if (Clock::now() > end) fail("openbox did not start");
    std::this_thread::sleep_for(50ms);
  }
}

// Binary mode writes the bytes unchanged; a failed write throws.
std::string Desktop::writeFile(const std::string& name, const std::string& text) {
  const std::string path = scratch_ + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) fail("cannot write " + path);
  return path;
}

// windows_ gives each text file its own name. -fs is in points, so fontPixels * 3 / 4 converts at
// 96 DPI (16 px gives 12). sh receives the file as $0.
std::uint32_t Desktop::openXterm(const std::string& title, const std::vector<std::string>& lines,
                                 Geometry g) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  const std::string file = writeFile("xterm-" + std::to_string(++windows_) + ".txt", text);
  // With the defaults this is "90x24+40+40".
  const std::string geometry = std::to_string(g.columns) + "x" + std::to_string(g.rows) + "+" +
                               std::to_string(g.x) + "+" + std::to_string(g.y);
  // The shell only prints the file and waits; the title cannot be changed by the text.
  processes_.emplace_back(start({"xterm",
                                 "-T",
                                 title,
                                 "-n",
                                 title,
                                 "-geometry",
                                 geometry,
                                 "-fa",
                                 "DejaVu Sans Mono",
                                 "-fs",
                                 std::to_string(g.fontPixels * 3 / 4),
                                 "-bg",
                                 g.dark ? "black" : "white",
                                 "-fg",
                                 g.dark ? "white" : "black",
                                 "+sb",
                                 "-xrm",
                                 "XTerm*allowTitleOps: false",
                                 "-e",
                                 "sh",
                                 "-c",
                                 "cat \"$0\"; exec sleep 100000",
                                 file}));
  // Anchoring keeps a window whose title merely contains this one from matching.
  const std::uint32_t window = waitForWindow("^" + title + "$", 20s);
  if (window == 0) fail("xterm \"" + title + "\" did not map");
  // Give the text a moment to be drawn.
  std::this_thread::sleep_for(200ms);
  return window;
}

// Each search gets the time left but at least 1 s, and only the first token counts. std::stoul
// throws invalid_argument or out_of_range, both logic_error, for text that is not a number.
std::uint32_t Desktop::waitForWindow(const std::string& title, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    // xdotool stops with BadWindow when a window it walks past closes meanwhile (a busy desktop
    // opens and closes many): look again.
    std::string out;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    run({"xdotool", "search", "--onlyvisible", "--name", title}, &out, std::max(left, 1000ms));
    std::istringstream ids(out);
    std::string first;
    if (ids >> first) {
      try {
        return static_cast<std::uint32_t>(std::stoul(first));
      } catch (const std::logic_error&) {
        // Not an id: an error's text.
      }
    }
    if (Clock::now() >= end) return 0;
    std::this_thread::sleep_for(100ms);
  }
}

// --sync waits for xdotool, then activeWindow is polled for up to 5 s; no error is raised if the
// window never becomes active.
void Desktop::focus(std::uint32_t window) {
  run({"xdotool", "windowactivate", "--sync", std::to_string(window)}, nullptr, 10s);
  const auto end = Clock::now() + 5s;
  while (activeWindow() != window && Clock::now() < end) std::this_thread::sleep_for(20ms);
}

// A nonzero exit or output that is not a number gives 0.
std::uint32_t Desktop::activeWindow() {
  std::string out;
  if (run({"xdotool", "getactivewindow"}, &out, 5s) != 0) return 0;
  try {
    return static_cast<std::uint32_t>(std::stoul(trim(out)));
  } catch (...) {
    return 0;
  }
}

void Desktop::type(const std::string& text) {
  // At 15 ms per key, the 60 s limit covers about 4000 characters.
  run({"xdotool", "type", "--delay", "15", text}, nullptr, 60s);
}
// These helpers ignore run's result and use its default 20 s limit.
void Desktop::key(const std::string& keys) { run({"xdotool", "key", keys}); }
void Desktop::keyDown(const std::string& keys) { run({"xdotool", "keydown", keys}); }
void Desktop::keyUp(const std::string& keys) { run({"xdotool", "keyup", keys}); }
void Desktop::movePointer(int x, int y) {
  run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}
void Desktop::click(int button) { run({"xdotool", "click", std::to_string(button)}); }

void Desktop::setTitle(std::uint32_t window, const std::string& title) {
  run({"xdotool", "set_window", "--name", title, std::to_string(window)});
}

// For example 1920x1080 at 0,0 gives "1920/499x1080/280+0+0", since 1920 * 26 / 100 is 499 and
// 1080 * 26 / 100 is 280 with integer division.
void Desktop::addMonitor(const std::string& name, int x, int y, int width, int height) {
  // Physical size in millimetres only matters for DPI; 1 px = 0.26 mm.
  const std::string spec = std::to_string(width) + "/" + std::to_string(width * 26 / 100) + "x" +
                           std::to_string(height) + "/" + std::to_string(height * 26 / 100) + "+" +
                           std::to_string(x) + "+" + std::to_string(y);
  if (run({"xrandr", "--setmonitor", name, spec, "none"}) != 0)
    fail("xrandr --setmonitor " + name + " failed");
}

void Desktop::screenshot(const std::string& path) {
  if (run({"import", "-window", "root", path}, nullptr, 30s) != 0)
    fail("screenshot to " + path + " failed");
}

// Gives empty text when nothing is on the clipboard or xclip fails.
std::string Desktop::clipboard() {
  std::string out;
  run({"xclip", "-selection", "clipboard", "-o"}, &out, 5s);
  return out;
}

// Standard output goes to /dev/null; the caller's Process owns and stops the child.
Process Desktop::spawn(const std::vector<std::string>& argv) { return Process(start(argv)); }

// With output, the pipe's write end becomes the child's stdout and the parent closes its copy, so
// reading ends at the child's exit or at the limit. wait then allows the full limit again. A
// timeout stops the child and returns -1, and a child killed by a signal also gives -1.
int Desktop::run(const std::vector<std::string>& argv, std::string* output,
                 std::chrono::milliseconds limit) {
  int fds[2] = {-1, -1};
  if (output && pipe(fds) != 0) fail("pipe failed");
  Process p(start(argv, -1, output ? fds[1] : -1));
  if (output) {
    close(fds[1]);
    *output = readUntil(fds[0], limit, [](const std::string&) { return false; });
    close(fds[0]);
  }
  const int status = p.wait(limit);
  if (status == -1) {
    p.stop(200ms);
    return -1;
  }
  return p.exitCode();
}

}  // namespace tovi::desktop
