#include "tovi/frontmost/focus_context.h"

#include "tovi/x11/app_identity.h"
#include "tovi/x11/display.h"

namespace tovi::frontmost {

FrontmostApp FrontmostApp::make(std::int32_t processID, const std::string& applicationID,
                                const std::string& executableName, const std::string& displayName) {
  FrontmostApp app;
  app.processID = processID;
  if (!applicationID.empty())
    app.bundleID = QString::fromStdString(applicationID);
  else if (!executableName.empty())
    app.bundleID = QStringLiteral("exec:") + QString::fromStdString(executableName);
  else
    app.bundleID = QStringLiteral("pid:") + QString::number(processID);
  app.appName = displayName.empty() ? app.bundleID : QString::fromStdString(displayName);
  return app;
}

std::optional<FrontmostApp> FrontmostApp::current(x11::Display& display) {
  const auto active = display.activeWindow();
  if (!active) return std::nullopt;
  const auto identity = display.identify(*active);
  return make(display.windowPid(*active), identity.id, {}, identity.name);
}

const std::set<QString>& browserBundleIDs() {
  static const std::set<QString> ids{
      // macOS bundle identifiers, as other machines' records may carry them.
      "app.zen-browser.zen", "com.apple.Safari", "com.apple.SafariTechnologyPreview",
      "com.brave.Browser", "com.brave.Browser.beta", "com.google.Chrome", "com.google.Chrome.beta",
      "com.google.Chrome.canary", "com.kagi.kagimacOS", "com.microsoft.edgemac",
      "com.microsoft.edgemac.Beta", "com.operasoftware.Opera", "com.vivaldi.Vivaldi",
      "company.thebrowser.Browser", "company.thebrowser.dia", "net.imput.helium",
      "org.chromium.Chromium", "org.mozilla.firefox",
      // The same browsers by their Linux desktop-entry ids.
      "firefox", "firefox-esr", "org.mozilla.firefox_beta", "chromium", "chromium-browser",
      "google-chrome", "google-chrome-beta", "google-chrome-unstable", "com.google.ChromeDev",
      "brave-browser", "brave-browser-beta", "com.brave.Browser.Beta", "microsoft-edge",
      "microsoft-edge-beta", "com.microsoft.Edge", "opera", "com.opera.Opera", "vivaldi-stable",
      "app.zen_browser.zen", "zen", "helium", "org.gnome.Epiphany", "epiphany", "org.kde.falkon",
      "librewolf", "io.gitlab.librewolf-community"};
  return ids;
}

std::optional<std::uint32_t> ActiveDisplay::currentID(x11::Display& display) {
  return display.activeMonitor();
}

}  // namespace tovi::frontmost
