// Saving and loading the settings document.
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"
#include "tovi/ffi/settings.h"

namespace tovi::ffi {

void Engine::update_settings(FfiSettings s) {
  s.capture_interval_seconds = settings::clamp_capture_interval(s.capture_interval_seconds);
  const std::string document = settings::encode(s);
  std::vector<std::string> bundle_ids;
  bundle_ids.reserve(s.excluded_apps.size());
  for (const auto& app : s.excluded_apps) bundle_ids.push_back(app.bundle_id);
  // The document and the excluded applications are saved together or not at all.
  mapped([&] { store_->save_settings(settings::kDocumentKey, document, bundle_ids); });
}

FfiSettings Engine::load_settings() {
  return settings::from_rows(mapped([&] { return store_->settings(); }));
}

}  // namespace tovi::ffi
