// Saving and loading the settings document.
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"
#include "tovi/ffi/settings.h"

namespace tovi::ffi {

void Engine::update_settings(FfiSettings s) {
  s.capture_interval_seconds = settings::clamp_capture_interval(s.capture_interval_seconds);
  const std::string document = settings::encode(s);
  mapped([&] { store_->set_setting(settings::kDocumentKey, document); });
  // Only after the document is saved; a failure here leaves the previous list in the table.
  std::vector<std::string> bundle_ids;
  bundle_ids.reserve(s.excluded_apps.size());
  for (const auto& app : s.excluded_apps) bundle_ids.push_back(app.bundle_id);
  mapped([&] { store_->set_excluded_apps(bundle_ids); });
}

FfiSettings Engine::load_settings() {
  const auto rows = mapped([&] { return store_->settings(); });
  const auto it = rows.find(settings::kDocumentKey);
  if (it == rows.end()) return settings::defaults();
  return settings::decode(it->second);
}

}  // namespace tovi::ffi
