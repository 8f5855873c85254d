// A headless desktop for end-to-end tests: Xvfb, openbox, a private D-Bus session bus and, when
// asked, the accessibility bus. Starting one points this process's DISPLAY and
// DBUS_SESSION_BUS_ADDRESS at it; its destructor stops everything it started.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tovi::desktop {

// A child process started by the desktop (or by a test through it).
class Process {
 public:
  Process() = default;
  explicit Process(pid_t pid) : pid_(pid) {}
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }
  Process& operator=(Process&& other) noexcept;
  ~Process();

  pid_t pid() const { return pid_; }
  bool running();
  // Sends the signal to the process (not its children).
  void signal(int sig) const;
  // Waits for the end; returns the wait status, or -1 when the limit passed first.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The exit code when it ended normally, else -1.
  int exitCode() const;
  // SIGTERM, then SIGKILL after the grace period.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

struct Options {
  int width = 1920;
  int height = 1080;
  // Start the accessibility bus with IsEnabled set before any window opens.
  bool accessibility = false;
  // Remove openbox's own Alt+Space binding (the window menu), so an application can take it.
  bool freeAltSpace = false;
  // Start openbox at all.
  bool windowManager = true;
};

// Where a window opens, in screen pixels.
struct Geometry {
  int x = 40;
  int y = 40;
  int columns = 90;
  int rows = 24;
  int fontPixels = 16;
  // Light text on dark when true; the default is black on white.
  bool dark = false;
};

class Desktop {
 public:
  explicit Desktop(Options options = {});
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The X display name, e.g. ":42".
  const std::string& display() const { return display_; }
  const std::string& sessionBus() const { return sessionBus_; }
  // A scratch folder that lives as long as the desktop.
  const std::string& scratch() const { return scratch_; }

  // An xterm showing the lines, titled `title`; returns its X window id once it is mapped.
  std::uint32_t openXterm(const std::string& title, const std::vector<std::string>& lines,
                          Geometry geometry = {});
  // The first visible window whose title matches the regular expression, once there is one;
  // 0 when none showed within the limit. Windows that close while it looks are no error.
  std::uint32_t waitForWindow(const std::string& title,
                              std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Makes the window active (and waits until it is).
  void focus(std::uint32_t window);
  // The active window, or 0.
  std::uint32_t activeWindow();
  // Types text into the focused window.
  void type(const std::string& text);
  // Presses keys as xdotool names them, e.g. "alt+space", "ctrl+c", "Escape".
  void key(const std::string& keys);
  void keyDown(const std::string& keys);
  void keyUp(const std::string& keys);
  // Moves the pointer, and clicks (button 1 by default).
  void movePointer(int x, int y);
  void click(int button = 1);
  // Sets the window's title.
  void setTitle(std::uint32_t window, const std::string& title);
  // Declares a RandR monitor over part of the screen (xrandr --setmonitor).
  void addMonitor(const std::string& name, int x, int y, int width, int height);
  // A PNG of the whole screen.
  void screenshot(const std::string& path);
  // The text on the clipboard (xclip), or empty.
  std::string clipboard();

  // Starts a program on this desktop (with this process's environment).
  Process spawn(const std::vector<std::string>& argv);
  // Runs a program to its end; returns its exit code, and its standard output when asked.
  int run(const std::vector<std::string>& argv, std::string* output = nullptr,
          std::chrono::milliseconds limit = std::chrono::seconds(20));

  // Whether the programs a desktop needs are installed.
  static bool available();

 private:
  void shutdown();
  void startX();
  void startBus();
  void startAccessibility();
  void startWindowManager();
  std::string writeFile(const std::string& name, const std::string& text);

  Options options_;
  std::string display_;
  std::string sessionBus_;
  std::string scratch_;
  std::vector<Process> processes_;
  std::string savedDisplay_;
  std::string savedBus_;
  bool hadDisplay_ = false;
  bool hadBus_ = false;
  int windows_ = 0;
};

}  // namespace tovi::desktop
