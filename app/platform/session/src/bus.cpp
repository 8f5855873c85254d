/*
 * Wraps an sd-bus connection so that all use of it is serialized on one strand of the process
 * pool. The connection's descriptor is handed to an asio stream descriptor, and arm() waits on it
 * and pumps the connection whenever it is readable. Each public operation co_spawns its static
 * do-body onto that strand and awaits it. The bodies make blocking sd-bus calls, then post a pump,
 * because a blocking call can read signals and leave them queued. Subscriptions live in the
 * private implementation's map and are released before the connection closes. MessageView reads
 * typed arguments from the message a handler is given.
 */
#include "tovi/session/bus.h"

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <systemd/sd-bus.h>

#include <cstring>
#include <map>

namespace tovi::session {

namespace {

// An empty field becomes a null pointer, which sd-bus takes as a match on any value.
const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// sd-bus reports errors as negated errno values, so the sign is dropped before strerror: -2 and 2
// describe the same error.
std::string describe(int r) { return std::strerror(r < 0 ? -r : r); }

}  // namespace

std::optional<bool> MessageView::readBool() {
  char type = 0;
  // peek_type returns zero at the end of the message, so reading past the last argument gives
  // nothing rather than a failure.
  if (sd_bus_message_peek_type(m_, &type, nullptr) <= 0 || type != 'b') return std::nullopt;
  int value = 0;
  if (sd_bus_message_read_basic(m_, 'b', &value) < 0) return std::nullopt;
  return value != 0;
}

std::optional<std::string> MessageView::readString() {
  char type = 0;
  // Object paths count as text too and are read with their own type code.
  if (sd_bus_message_peek_type(m_, &type, nullptr) <= 0 || (type != 's' && type != 'o'))
    return std::nullopt;
  const char* value = nullptr;
  if (sd_bus_message_read_basic(m_, type, &value) < 0 || !value) return std::nullopt;
  return std::string(value);
}

std::vector<std::pair<std::string, bool>> MessageView::changedBooleans() {
  std::vector<std::pair<std::string, bool>> out;
  const char* interface = nullptr;
  // Reads in PropertiesChanged's order: the interface name, then the array of name/variant
  // entries; the trailing list of invalidated names is not read. A failed read stops the walk and
  // returns the pairs gathered so far.
  if (sd_bus_message_read_basic(m_, 's', &interface) < 0) return out;
  if (sd_bus_message_enter_container(m_, 'a', "{sv}") <= 0) return out;
  while (sd_bus_message_enter_container(m_, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read_basic(m_, 's', &name) < 0) break;
    const char* contents = nullptr;
    char type = 0;
    if (sd_bus_message_peek_type(m_, &type, &contents) <= 0) break;
    // Only variants holding one Boolean are read; any other variant is skipped whole so the cursor
    // lands on the next entry.
    if (contents && std::strcmp(contents, "b") == 0) {
      int value = 0;
      if (sd_bus_message_enter_container(m_, 'v', "b") <= 0 ||
          sd_bus_message_read_basic(m_, 'b', &value) < 0)
        break;
      // Leaves the variant; the exit at the loop's end then leaves the dict entry, and both exits
      // are needed before the next entry can be entered.
      sd_bus_message_exit_container(m_);
      out.emplace_back(name, value != 0);
    } else if (sd_bus_message_skip(m_, "v") < 0) {
      break;
    }
    sd_bus_message_exit_container(m_);
  }
  return out;
}

struct Bus::Impl {
  // Its address is the user data of its sd-bus slot, so it lives behind a unique_ptr that map
  // changes never move.
  struct Subscription {
    std::function<void(MessageView&)> handler;
    sd_bus_slot* slot = nullptr;
  };

  explicit Impl(sd_bus* b) : bus(b), socket(runtime::processPool().get_executor()) {}
  ~Impl() {
    // Match slots are released first so no handler runs against a subscription about to be freed;
    // the descriptor is released from asio so that only sd_bus_flush_close_unref closes it.
    for (auto& [id, sub] : subscriptions) sd_bus_slot_unref(sub->slot);
    asio::error_code ignored;
    // Cancelling completes a pending wait with an error, which arm()'s handler takes as the end.
    socket.cancel(ignored);
    socket.release();  // the connection owns the descriptor
    sd_bus_flush_close_unref(bus);
  }

  static int onSignal(sd_bus_message* m, void* data, sd_bus_error*) {
    MessageView view(m);
    static_cast<Subscription*>(data)->handler(view);
    return 0;
  }

  // Dispatches everything the connection has read or can read now.
  void pump() {
    // sd_bus_process returns a positive value while it did work, so the loop stops at the first
    // call that finds nothing or fails.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
  }

  sd_bus* bus;
  asio::posix::stream_descriptor socket;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::unique_ptr<Subscription>> subscriptions;
};

std::shared_ptr<Bus> Bus::open(sd_bus* bus, int r, const char* what) {
  // A negative result frees whatever was allocated and becomes a BusError naming `what` and the
  // errno text.
  if (r < 0) {
    if (bus) sd_bus_unref(bus);
    throw BusError(std::string("Could not connect to ") + what + ": " + describe(r));
  }
  std::shared_ptr<Bus> made(new Bus(std::make_unique<Impl>(bus)));
  // arm() runs only once a shared_ptr owns the Bus, since weak_from_this() in the constructor
  // would be empty and no pump would ever run.
  made->arm();
  return made;
}

std::shared_ptr<Bus> Bus::system() {
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_system(&bus);
  return open(bus, r, "the system bus");
}

std::shared_ptr<Bus> Bus::sessionBus() {
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_user(&bus);
  return open(bus, r, "the session bus");
}

std::shared_ptr<Bus> Bus::at(const std::string& address) {
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  // Each setup step runs only if the previous one succeeded; the first failure's code reaches
  // open(), which frees the half-built connection.
  if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  return open(bus, r, address.c_str());
}

Bus::Bus(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), strand_(asio::make_strand(runtime::processPool())) {
  // Every blocking method call on this connection fails after one second, so a stalled peer cannot
  // hold the strand longer.
  sd_bus_set_method_call_timeout(impl_->bus, kCallTimeoutUs);
  impl_->socket.assign(sd_bus_get_fd(impl_->bus));
}

Bus::~Bus() = default;

// Each completion pumps and re-arms, so one wait is pending at a time. The handler holds only a
// weak pointer, so the wait never keeps the Bus alive, and a destroyed Bus or an error ends the
// chain.
void Bus::arm() {
  impl_->socket.async_wait(
      asio::posix::stream_descriptor::wait_read,
      asio::bind_executor(strand_, [weak = weak_from_this()](asio::error_code ec) {
        auto self = weak.lock();
        if (!self || ec) return;
        self->impl_->pump();
        self->arm();
      }));
}

void Bus::pumpLater() {
  // Going through the strand, the pump runs after the current body and never alongside another use
  // of the connection.
  asio::post(strand_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->impl_->pump();
  });
}

asio::awaitable<std::uint64_t> Bus::subscribe(Match match,
                                              std::function<void(MessageView&)> handler) {
  // use_awaitable hands the body's result or its BusError back to the awaiting caller; the
  // shared_ptr passed in keeps the Bus alive until the body ends.
  return asio::co_spawn(strand_,
                        doSubscribe(shared_from_this(), std::move(match), std::move(handler)),
                        asio::use_awaitable);
}

asio::awaitable<std::uint64_t> Bus::doSubscribe(std::shared_ptr<Bus> self, Match match,
                                                std::function<void(MessageView&)> handler) {
  auto sub = std::make_unique<Impl::Subscription>();
  sub->handler = std::move(handler);
  const int r = sd_bus_match_signal(self->impl_->bus, &sub->slot, orNull(match.sender),
                                    orNull(match.path), orNull(match.interface),
                                    orNull(match.member), &Impl::onSignal, sub.get());
  // Failing here destroys sub with the throw, so nothing is recorded and no id is used up.
  if (r < 0)
    throw BusError("Could not watch " + match.interface + "." + match.member + ": " + describe(r));
  // Ids start at 1 and only grow, so none is reused during the Bus's life.
  const std::uint64_t id = self->impl_->nextId++;
  self->impl_->subscriptions.emplace(id, std::move(sub));
  // Installing a match talks to the bus and may leave signals read but not dispatched.
  self->pumpLater();
  co_return id;
}

asio::awaitable<void> Bus::unsubscribe(std::uint64_t id) {
  return asio::co_spawn(strand_, doUnsubscribe(shared_from_this(), id), asio::use_awaitable);
}

asio::awaitable<void> Bus::doUnsubscribe(std::shared_ptr<Bus> self, std::uint64_t id) {
  auto found = self->impl_->subscriptions.find(id);
  // An unknown or already removed id does nothing, so unsubscribing twice is allowed.
  if (found == self->impl_->subscriptions.end()) co_return;
  // The slot goes first so the match is gone before the handler it points to is freed with the map
  // entry.
  sd_bus_slot_unref(found->second->slot);
  self->impl_->subscriptions.erase(found);
}

asio::awaitable<Value> Bus::property(std::string destination, std::string path,
                                     std::string interface, std::string name) {
  return asio::co_spawn(strand_,
                        doProperty(shared_from_this(), std::move(destination), std::move(path),
                                   std::move(interface), std::move(name)),
                        asio::use_awaitable);
}

asio::awaitable<Value> Bus::doProperty(std::shared_ptr<Bus> self, std::string destination,
                                       std::string path, std::string interface, std::string name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Properties.Get takes the interface and property name ("ss") and replies with one variant.
  const int r = sd_bus_call_method(self->impl_->bus, destination.c_str(), path.c_str(),
                                   "org.freedesktop.DBus.Properties", "Get", &error, &reply, "ss",
                                   interface.c_str(), name.c_str());
  // The error details are dropped; callers only learn whether r was negative.
  sd_bus_error_free(&error);
  self->pumpLater();
  Value value;
  if (r < 0) co_return value;
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(reply, &type, &contents) > 0 && type == 'v' && contents &&
      sd_bus_message_enter_container(reply, 'v', contents) > 0) {
    // The variant's contents signature picks the alternative: "b" gives bool, "s" or "o" a string,
    // "u" a uint32; any other, such as "i", leaves monostate.
    if (std::strcmp(contents, "b") == 0) {
      int b = 0;
      if (sd_bus_message_read_basic(reply, 'b', &b) >= 0) value = b != 0;
    } else if (std::strcmp(contents, "s") == 0 || std::strcmp(contents, "o") == 0) {
      const char* text = nullptr;
      if (sd_bus_message_read_basic(reply, contents[0], &text) >= 0 && text)
        value = std::string(text);
    } else if (std::strcmp(contents, "u") == 0) {
      std::uint32_t u = 0;
      if (sd_bus_message_read_basic(reply, 'u', &u) >= 0) value = u;
    }
  }
  sd_bus_message_unref(reply);
  co_return value;
}

asio::awaitable<bool> Bus::setProperty(std::string destination, std::string path,
                                       std::string interface, std::string name, bool value) {
  return asio::co_spawn(strand_,
                        doSetProperty(shared_from_this(), std::move(destination), std::move(path),
                                      std::move(interface), std::move(name), value),
                        asio::use_awaitable);
}

asio::awaitable<bool> Bus::doSetProperty(std::shared_ptr<Bus> self, std::string destination,
                                         std::string path, std::string interface, std::string name,
                                         bool value) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r =
      sd_bus_set_property(self->impl_->bus, destination.c_str(), path.c_str(), interface.c_str(),
                          name.c_str(), &error, "b", static_cast<int>(value));
  sd_bus_error_free(&error);
  self->pumpLater();
  co_return r >= 0;
}

asio::awaitable<std::optional<std::string>> Bus::callForPath(std::string destination,
                                                             std::string path,
                                                             std::string interface,
                                                             std::string method, Value argument) {
  return asio::co_spawn(strand_,
                        doCallForPath(shared_from_this(), std::move(destination), std::move(path),
                                      std::move(interface), std::move(method), std::move(argument)),
                        asio::use_awaitable);
}

asio::awaitable<std::optional<std::string>> Bus::doCallForPath(std::shared_ptr<Bus> self,
                                                               std::string destination,
                                                               std::string path,
                                                               std::string interface,
                                                               std::string method, Value argument) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  sd_bus* bus = self->impl_->bus;
  const char* d = destination.c_str();
  const char* p = path.c_str();
  const char* i = interface.c_str();
  const char* m = method.c_str();
  int r = 0;
  // The alternative held picks the signature: bool sends "b", a string "s", a uint32 "u",
  // monostate no argument; GetSessionByPID, for example, gets a uint32 process id.
  if (const auto* b = std::get_if<bool>(&argument))
    r = sd_bus_call_method(bus, d, p, i, m, &error, &reply, "b", static_cast<int>(*b));
  else if (const auto* text = std::get_if<std::string>(&argument))
    r = sd_bus_call_method(bus, d, p, i, m, &error, &reply, "s", text->c_str());
  else if (const auto* u = std::get_if<std::uint32_t>(&argument))
    r = sd_bus_call_method(bus, d, p, i, m, &error, &reply, "u", *u);
  else
    r = sd_bus_call_method(bus, d, p, i, m, &error, &reply, "");
  sd_bus_error_free(&error);
  self->pumpLater();
  std::optional<std::string> out;
  if (r < 0) co_return out;
  const char* object = nullptr;
  // A reply holding something other than an object path leaves the result empty, and the reply is
  // still freed.
  if (sd_bus_message_read_basic(reply, 'o', &object) >= 0 && object) out = std::string(object);
  sd_bus_message_unref(reply);
  co_return out;
}

asio::awaitable<std::optional<bool>> Bus::callForBool(std::string destination, std::string path,
                                                      std::string interface, std::string method) {
  return asio::co_spawn(strand_,
                        doCallForBool(shared_from_this(), std::move(destination), std::move(path),
                                      std::move(interface), std::move(method)),
                        asio::use_awaitable);
}

asio::awaitable<std::optional<bool>> Bus::doCallForBool(std::shared_ptr<Bus> self,
                                                        std::string destination, std::string path,
                                                        std::string interface, std::string method) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(self->impl_->bus, destination.c_str(), path.c_str(),
                                   interface.c_str(), method.c_str(), &error, &reply, "");
  sd_bus_error_free(&error);
  self->pumpLater();
  std::optional<bool> out;
  if (r < 0) co_return out;
  int b = 0;
  if (sd_bus_message_read_basic(reply, 'b', &b) >= 0) out = b != 0;
  sd_bus_message_unref(reply);
  co_return out;
}

}  // namespace tovi::session
