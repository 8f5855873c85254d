#pragma once
// One connection to a D-Bus bus, driven by the runtime: its socket is watched on a strand of the
// shared pool, and every use of the connection happens on that strand.
#include "tovi/runtime/pool.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

typedef struct sd_bus sd_bus;
typedef struct sd_bus_message sd_bus_message;

namespace tovi::session {

class BusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a signal handler is shown of a message; valid only during the handler.
class MessageView {
 public:
  explicit MessageView(sd_bus_message* m) : m_(m) {}
  // The next argument as a Boolean; nothing when it is not one.
  std::optional<bool> readBool();
  std::optional<std::string> readString();
  // For org.freedesktop.DBus.Properties.PropertiesChanged: the Boolean properties among the
  // changed ones, with their names.
  std::vector<std::pair<std::string, bool>> changedBooleans();
  sd_bus_message* raw() const { return m_; }

 private:
  sd_bus_message* m_;
};

struct Match {
  std::string sender;  // empty: any
  std::string path;    // empty: any
  std::string interface;
  std::string member;
};

// A value a method returns or a property holds, as far as these layers need.
using Value = std::variant<std::monostate, bool, std::string, std::uint32_t>;

class Bus : public std::enable_shared_from_this<Bus> {
 public:
  // The system bus, the session bus, or the bus at `address`. Throws BusError when it cannot be
  // reached.
  static std::shared_ptr<Bus> system();
  static std::shared_ptr<Bus> sessionBus();
  static std::shared_ptr<Bus> at(const std::string& address);

  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  const runtime::Strand& strand() const { return strand_; }

  // Calls `handler` on the bus's strand for every signal that matches. Returns an id for
  // unsubscribe(). Call on any thread; the match is installed once this returns.
  asio::awaitable<std::uint64_t> subscribe(Match match, std::function<void(MessageView&)> handler);
  asio::awaitable<void> unsubscribe(std::uint64_t id);

  // A property's value; nothing when the call fails or the type is not one of Value's.
  asio::awaitable<Value> property(std::string destination, std::string path, std::string interface,
                                  std::string name);
  // Sets a Boolean property; false when the call fails.
  asio::awaitable<bool> setProperty(std::string destination, std::string path,
                                    std::string interface, std::string name, bool value);
  // Calls a method with no argument (monostate) or one argument (a Boolean "b", a text "s" or
  // a number "u") and reads a reply of one object path; nothing when the call fails.
  asio::awaitable<std::optional<std::string>> callForPath(std::string destination, std::string path,
                                                          std::string interface, std::string method,
                                                          Value argument);
  // Calls a method without arguments and reads a reply of one Boolean; nothing when it fails.
  asio::awaitable<std::optional<bool>> callForBool(std::string destination, std::string path,
                                                   std::string interface, std::string method);

  // How long a method call may take.
  static constexpr std::uint64_t kCallTimeoutUs = 1'000'000;

 private:
  struct Impl;
  explicit Bus(std::unique_ptr<Impl> impl);
  static std::shared_ptr<Bus> open(sd_bus* bus, int r, const char* what);
  void arm();        // waits, on the strand, for the socket to have something to read
  void pumpLater();  // dispatches what a blocking call left read but undispatched
  // The operations' bodies, on the strand.
  static asio::awaitable<std::uint64_t> doSubscribe(std::shared_ptr<Bus> self, Match match,
                                                    std::function<void(MessageView&)> handler);
  static asio::awaitable<void> doUnsubscribe(std::shared_ptr<Bus> self, std::uint64_t id);
  static asio::awaitable<Value> doProperty(std::shared_ptr<Bus> self, std::string destination,
                                           std::string path, std::string interface,
                                           std::string name);
  static asio::awaitable<bool> doSetProperty(std::shared_ptr<Bus> self, std::string destination,
                                             std::string path, std::string interface,
                                             std::string name, bool value);
  static asio::awaitable<std::optional<std::string>> doCallForPath(
      std::shared_ptr<Bus> self, std::string destination, std::string path, std::string interface,
      std::string method, Value argument);
  static asio::awaitable<std::optional<bool>> doCallForBool(std::shared_ptr<Bus> self,
                                                            std::string destination,
                                                            std::string path, std::string interface,
                                                            std::string method);
  std::unique_ptr<Impl> impl_;
  runtime::Strand strand_;
};

}  // namespace tovi::session
