#include "tovi/atspi/window.h"

#include "internal.h"
#include "tovi/atspi/secure_input.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tovi::atspi {

namespace {

// Owns one reference to a GObject.
template <class T>
struct Ref {
  T* ptr = nullptr;
  Ref() = default;
  explicit Ref(T* p) : ptr(p) {}
  Ref(Ref&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      ptr = std::exchange(other.ptr, nullptr);
    }
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (ptr) g_object_unref(ptr);
    ptr = nullptr;
  }
  explicit operator bool() const { return ptr != nullptr; }
  T* get() const { return ptr; }
};

// Takes a GError: true when there was one (and frees it).
bool failed(GError*& error) {
  if (!error) return false;
  g_error_free(error);
  error = nullptr;
  return true;
}

QString takeString(gchar* text) {
  if (!text) return {};
  QString out = QString::fromUtf8(text);
  g_free(text);
  return out;
}

NodeKind kindOf(AtspiRole role, AtspiStateSet* states) {
  switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT: return NodeKind::secure;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SPIN_BUTTON: return NodeKind::value;
    case ATSPI_ROLE_TEXT:
      return states && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE) ? NodeKind::textArea
                                                                                : NodeKind::value;
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_CAPTION: return NodeKind::textArea;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_MENU_ITEM: return NodeKind::caption;
    default: return NodeKind::other;
  }
}

// The whole text of an element's text interface, at most `limit` characters; nothing without one.
std::optional<QString> textContent(AtspiAccessible* object, int limit) {
  Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  const int count = atspi_text_get_character_count(text.get(), &error);
  if (failed(error) || count < 0) return std::nullopt;
  gchar* content = atspi_text_get_text(text.get(), 0, std::min(count, limit), &error);
  if (failed(error)) return std::nullopt;
  return takeString(content);
}

std::optional<QString> nameOf(AtspiAccessible* object) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(object, &error);
  if (failed(error) || !name) return std::nullopt;
  return takeString(name);
}

// The object replacement character stands for an embedded child (a link in a paragraph); the
// child is read on its own.
QString withoutEmbeddedObjects(QString text) {
  text.remove(QChar(0xFFFC));
  return text;
}

std::map<std::string, std::int32_t>& pidByBusName() {
  static std::map<std::string, std::int32_t> cache;
  return cache;
}

std::optional<std::int32_t> pidOf(AtspiAccessible* application) {
  auto* object = reinterpret_cast<AtspiObject*>(application);
  const char* bus = object && object->app ? object->app->bus_name : nullptr;
  if (bus) {
    auto found = pidByBusName().find(bus);
    if (found != pidByBusName().end()) return found->second;
  }
  GError* error = nullptr;
  const guint pid = atspi_accessible_get_process_id(application, &error);
  if (failed(error)) return std::nullopt;
  if (bus) pidByBusName()[bus] = static_cast<std::int32_t>(pid);
  return static_cast<std::int32_t>(pid);
}

// The application on the bus whose process is `pid`.
Ref<AtspiAccessible> applicationOf(std::int32_t pid) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return {};
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(desktop.get(), &error);
  if (failed(error)) return {};
  for (int i = 0; i < count; ++i) {
    Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    if (failed(error) || !app) continue;
    if (pidOf(app.get()) == pid) return app;
  }
  return {};
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.get(), state);
}

// The application's active window, else its first window showing.
Ref<AtspiAccessible> focusedWindowOf(std::int32_t pid) {
  Ref<AtspiAccessible> app = applicationOf(pid);
  if (!app) return {};
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(app.get(), &error);
  if (failed(error)) return {};
  Ref<AtspiAccessible> showing;
  for (int i = 0; i < count; ++i) {
    Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), i, &error));
    if (failed(error) || !window) continue;
    if (hasState(window.get(), ATSPI_STATE_ACTIVE)) return window;
    if (!showing && hasState(window.get(), ATSPI_STATE_SHOWING)) showing = std::move(window);
  }
  return showing;
}

class AtspiTree final : public Tree {
 public:
  explicit AtspiTree(Ref<AtspiAccessible> window) { objects_.push_back(std::move(window)); }

  NodeRef root() const override { return 0; }

  std::optional<Node> read(NodeRef ref, const ChildBudget& budget) override {
    if (ref >= objects_.size()) return std::nullopt;
    AtspiAccessible* object = objects_[ref].get();
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (failed(error) || role == ATSPI_ROLE_INVALID) return std::nullopt;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    Node node;
    node.kind = kindOf(role, states.get());
    if (states) {
      node.hidden = !atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE) &&
                    !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
      node.focused = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
      node.managesDescendants =
          atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS);
    }
    if (node.kind == NodeKind::secure) {
      if (node.focused) setSecureInputActive(true);
      return node;  // nothing else of it is ever asked
    }
    if (Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object)); component) {
      AtspiRect* rect =
          atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
      if (!failed(error) && rect) {
        if (rect->width >= 0 && rect->height >= 0 && rect->x > -100000 && rect->y > -100000)
          node.frame = QRectF(rect->x, rect->y, rect->width, rect->height);
      }
      if (rect) g_free(rect);
    }
    const int children =
        node.managesDescendants ? 0 : atspi_accessible_get_child_count(object, &error);
    if (!failed(error)) {
      const auto wanted = static_cast<std::size_t>(std::max(children, 0));
      node.children.reserve(std::min(wanted, budget.count));
      for (int i = 0; i < children; ++i) {
        if (node.children.size() >= budget.count || budget.expired()) {
          node.childrenCut = true;
          break;
        }
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, &error));
        if (failed(error) || !child) continue;
        node.children.push_back(static_cast<NodeRef>(objects_.size()));
        objects_.push_back(std::move(child));
      }
    }
    if (node.kind == NodeKind::value) {
      // A label's name is its text (and comes from the cache); an entry's name is its caption.
      const bool isLabel = role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC;
      auto text = isLabel ? nameOf(object) : textContent(object, kValueLimit);
      if (!text || text->trimmed().isEmpty())
        text = isLabel ? textContent(object, kValueLimit) : nameOf(object);
      if (text) node.valueText = withoutEmbeddedObjects(*text);
    } else if (node.kind == NodeKind::caption && node.children.empty()) {
      auto title = nameOf(object);
      if (!title || title->trimmed().isEmpty()) title = textContent(object, kValueLimit);
      if (title) node.titleText = withoutEmbeddedObjects(*title);
    }
    return node;
  }

  std::optional<VisibleRange> visibleText(NodeRef ref, const QRectF& visible) override {
    if (ref >= objects_.size()) return std::nullopt;
    Ref<AtspiText> text(atspi_accessible_get_text_iface(objects_[ref].get()));
    if (!text) return std::nullopt;
    GError* error = nullptr;
    const int count = atspi_text_get_character_count(text.get(), &error);
    if (failed(error) || count < 0) return std::nullopt;
    // The characters under the visible part's first and last points bound the range; a point
    // that hits no character leaves the range open at that end.
    int start = atspi_text_get_offset_at_point(text.get(), static_cast<int>(visible.left()) + 1,
                                               static_cast<int>(visible.top()) + 1,
                                               ATSPI_COORD_TYPE_SCREEN, &error);
    if (failed(error) || start < 0) start = 0;
    int end = atspi_text_get_offset_at_point(text.get(), static_cast<int>(visible.right()) - 1,
                                             static_cast<int>(visible.bottom()) - 1,
                                             ATSPI_COORD_TYPE_SCREEN, &error);
    if (failed(error) || end < 0 || end >= count)
      end = count;
    else
      end = std::min(count, end + 1);
    if (end <= start) return VisibleRange{};
    end = std::min(end, start + kVisibleLimit);
    gchar* content = atspi_text_get_text(text.get(), start, end, &error);
    if (failed(error)) return std::nullopt;
    return VisibleRange{withoutEmbeddedObjects(takeString(content))};
  }

 private:
  static constexpr int kValueLimit = 8000;
  // 200 lines of 2000 characters are the most a text area can give.
  static constexpr int kVisibleLimit = 200 * 2001;
  std::vector<Ref<AtspiAccessible>> objects_;
};

bool isWebDocument(AtspiRole role) {
  return role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME;
}

std::optional<QUrl> addressOf(AtspiAccessible* document) {
  Ref<AtspiDocument> iface(atspi_accessible_get_document_iface(document));
  if (!iface) return std::nullopt;
  for (const char* name : {"DocURL", "URI"}) {
    GError* error = nullptr;
    gchar* value =
        atspi_document_get_document_attribute_value(iface.get(), const_cast<gchar*>(name), &error);
    if (failed(error) || !value) continue;
    const QUrl url(takeString(value), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) return url;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Tree> focusedWindowTree(std::int32_t pid) {
  Ref<AtspiAccessible> window = focusedWindowOf(pid);
  if (!window) return nullptr;
  return std::make_unique<AtspiTree>(std::move(window));
}

std::optional<QUrl> browserUrl(std::int32_t pid, std::chrono::milliseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  Ref<AtspiAccessible> window = focusedWindowOf(pid);
  if (!window) return std::nullopt;
  std::vector<std::pair<Ref<AtspiAccessible>, int>> queue;
  queue.emplace_back(std::move(window), 0);
  for (std::size_t index = 0; index < queue.size() && index < 400; ++index) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    AtspiAccessible* object = queue[index].first.get();
    const int depth = queue[index].second;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (!failed(error) && isWebDocument(role)) {
      if (auto url = addressOf(object)) return url;
    }
    if (depth > 11 || hasState(object, ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
    const int count = atspi_accessible_get_child_count(object, &error);
    if (failed(error)) continue;
    // Elements past the 400th are never examined: they are not fetched either.
    for (int i = 0; i < count && queue.size() < 400; ++i) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, &error));
      if (failed(error) || !child) continue;
      queue.emplace_back(std::move(child), depth + 1);
    }
  }
  return std::nullopt;
}

bool focusIsInPasswordField(std::int32_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  Ref<AtspiAccessible> window = focusedWindowOf(pid);
  if (!window) return false;
  std::vector<Ref<AtspiAccessible>> queue;
  queue.push_back(std::move(window));
  for (std::size_t index = 0; index < queue.size(); ++index) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    AtspiAccessible* object = queue[index].get();
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    if (!states) continue;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
      GError* error = nullptr;
      const AtspiRole role = atspi_accessible_get_role(object, &error);
      return !failed(error) && role == ATSPI_ROLE_PASSWORD_TEXT;
    }
    if (index > 0 && !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) continue;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(object, &error);
    if (failed(error)) continue;
    for (int i = 0; i < count && queue.size() < 400; ++i) {
      Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, &error));
      if (failed(error) || !child) continue;
      queue.push_back(std::move(child));
    }
  }
  return false;
}

std::optional<QString> focusedWindowName(std::int32_t pid) {
  Ref<AtspiAccessible> window = focusedWindowOf(pid);
  if (!window) return std::nullopt;
  return nameOf(window.get());
}

std::optional<std::int32_t> processOf(AtspiAccessible* object) {
  if (!object) return std::nullopt;
  auto* base = reinterpret_cast<AtspiObject*>(object);
  const char* bus = base->app ? base->app->bus_name : nullptr;
  if (bus) {
    auto found = pidByBusName().find(bus);
    if (found != pidByBusName().end()) return found->second;
  }
  GError* error = nullptr;
  Ref<AtspiAccessible> app(atspi_accessible_get_application(object, &error));
  if (failed(error) || !app) return std::nullopt;
  return pidOf(app.get());
}

namespace {
std::atomic<bool> secureInput{false};
std::atomic<void (*)(bool)> secureInputObserver{nullptr};
}  // namespace

bool isSecureInputActive() noexcept { return secureInput.load(std::memory_order_acquire); }

void setSecureInputActive(bool active) noexcept {
  if (secureInput.exchange(active, std::memory_order_acq_rel) == active) return;
  if (auto observer = secureInputObserver.load(std::memory_order_acquire)) observer(active);
}

void setSecureInputObserver(void (*observer)(bool active)) noexcept {
  secureInputObserver.store(observer, std::memory_order_release);
}

}  // namespace tovi::atspi
