#pragma once
// A dbus-daemon of the test's own, and a fake logind served on it.
#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace tovi::session::test {

// Starts `dbus-daemon --session` on a private socket; stops it when destroyed.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The daemon goes with the test, whatever ends it, and holds none of its output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--print-address=1", nullptr);
      _exit(127);
    }
    close(out[1]);
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = 0;
  std::string address_;
};

// A connection of the test's own that serves objects and emits signals from its own thread.
class Peer {
 public:
  explicit Peer(const std::string& address) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    ok_ = sd_bus_start(bus_) >= 0;
    thread_ = std::thread([this] { loop(); });
  }
  ~Peer() {
    running_ = false;
    thread_.join();
    sd_bus_slot_unref(vtableSlot_);
    sd_bus_slot_unref(sessionSlot_);
    sd_bus_flush_close_unref(bus_);
  }
  bool ok() const { return ok_; }

  // Runs `fn` with the connection on the peer's thread and waits for it.
  void run(std::function<void(sd_bus*)> fn) {
    std::promise<void> done;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([&] {
        fn(bus_);
        done.set_value();
      });
    }
    done.get_future().wait();
  }

  sd_bus_slot* vtableSlot_ = nullptr;
  sd_bus_slot* sessionSlot_ = nullptr;

 private:
  void loop() {
    while (running_) {
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
      }
      for (auto& f : batch) f();
      sd_bus_wait(bus_, 5000);
    }
  }

  sd_bus* bus_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
};

}  // namespace tovi::session::test
