#include "tovi/frontmost/accessibility_reader.h"

#include <atspi/atspi.h>

namespace tovi::frontmost {

namespace {

struct Ref {
  AtspiAccessible* p;
  explicit Ref(AtspiAccessible* a = nullptr) : p(a) {}
  Ref(const Ref& o) : p(o.p ? static_cast<AtspiAccessible*>(g_object_ref(o.p)) : nullptr) {}
  Ref& operator=(const Ref& o) {
    if (this != &o) {
      Ref copy(o);
      std::swap(p, copy.p);
    }
    return *this;
  }
  Ref(Ref&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
};

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (!set) return false;
  const bool has = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return has;
}

std::optional<QString> documentAddress(AtspiAccessible* a) {
  AtspiDocument* doc = atspi_accessible_get_document_iface(a);
  if (!doc) return std::nullopt;
  std::optional<QString> out;
  for (const char* key : {"DocURL", "URI"}) {
    GError* error = nullptr;
    gchar* value =
        atspi_document_get_document_attribute_value(doc, const_cast<gchar*>(key), &error);
    if (error) g_error_free(error);
    if (value && *value) out = QString::fromUtf8(value);
    g_free(value);
    if (out) break;
  }
  g_object_unref(doc);
  return out;
}

}  // namespace

AtspiAccessible* AccessibilityReader::focusedWindow(AtspiAccessible* application) {
  if (!application) return nullptr;
  GError* error = nullptr;
  const gint n = atspi_accessible_get_child_count(application, &error);
  if (error) {
    g_error_free(error);
    return nullptr;
  }
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(application, i, nullptr);
    if (!child) continue;
    if (hasState(child, ATSPI_STATE_ACTIVE)) return child;
    g_object_unref(child);
  }
  return nullptr;
}

AtspiAccessible* AccessibilityReader::focusedElement(AtspiAccessible* root) {
  if (!root) return nullptr;
  if (hasState(root, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(root));
  AtspiCollection* collection = atspi_accessible_get_collection_iface(root);
  if (!collection) return nullptr;
  AtspiStateSet* states = atspi_state_set_new(nullptr);
  atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
  AtspiMatchRule* rule = atspi_match_rule_new(
      states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
      ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
  GError* error = nullptr;
  GArray* found = atspi_collection_get_matches(
      collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  AtspiAccessible* result = nullptr;
  if (!error && found && found->len > 0) {
    result = g_array_index(found, AtspiAccessible*, 0);
    for (guint i = 1; i < found->len; ++i)
      g_object_unref(g_array_index(found, AtspiAccessible*, i));
  } else if (found) {
    for (guint i = 0; i < found->len; ++i)
      g_object_unref(g_array_index(found, AtspiAccessible*, i));
  }
  if (found) g_array_free(found, TRUE);
  if (error) g_error_free(error);
  g_object_unref(rule);
  g_object_unref(states);
  g_object_unref(collection);
  return result;
}

std::optional<QString> AccessibilityReader::title(AtspiAccessible* element) {
  if (!element) return std::nullopt;
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(element, &error);
  std::optional<QString> out;
  if (!error && name && *name) out = QString::fromUtf8(name);
  if (error) g_error_free(error);
  g_free(name);
  return out;
}

std::optional<QUrl> AccessibilityReader::browserURL(AtspiAccessible* start) {
  if (!start) return std::nullopt;
  AddressSearch<Ref> search;
  search.isWebArea = [](const Ref& r) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(r.p, &error);
    if (error) {
      g_error_free(error);
      return false;
    }
    return role == ATSPI_ROLE_DOCUMENT_WEB;
  };
  search.address = [](const Ref& r) { return documentAddress(r.p); };
  search.children = [](const Ref& r) {
    std::vector<Ref> out;
    GError* error = nullptr;
    const gint n = atspi_accessible_get_child_count(r.p, &error);
    if (error) {
      g_error_free(error);
      return out;
    }
    for (gint i = 0; i < n; ++i)
      if (AtspiAccessible* c = atspi_accessible_get_child_at_index(r.p, i, nullptr))
        out.emplace_back(c);
    return out;
  };
  return search.run(Ref(static_cast<AtspiAccessible*>(g_object_ref(start))));
}

}  // namespace tovi::frontmost
