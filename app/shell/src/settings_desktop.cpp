/*
 * Gives the settings screen desktop services on an X11 session. It lists running applications from
 * the window manager's client list, reveals files through the file manager's D-Bus interface with
 * a folder-opening fallback, and copies text to the clipboard. The X display is opened on first
 * use and kept for later calls. ShowItems replies are handled asynchronously through watchers
 * owned by pending_.
 */
#include "tovi/shell/settings_desktop.h"

#include <xcb/xcb.h>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include <cstdlib>
#include <vector>

#include "tovi/log/log.h"
#include "tovi/x11/display.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"SettingsDesktop"};

std::vector<std::uint32_t> atomList(xcb_connection_t* c, std::uint32_t window,
                                    std::uint32_t property, std::uint32_t type) {
  std::vector<std::uint32_t> out;
  // Reads at most 4096 32-bit units of the property without deleting it; a missing property, or
  // one of another type, yields no values.
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
  if (!r) return out;
  if (r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit items.
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
  for (auto v : list)
    if (v == value) return true;
  return false;
}

}  // namespace

SystemSettingsDesktop::SystemSettingsDesktop(QDBusConnection bus,
                                             std::function<bool(const QUrl&)> open)
    : bus_(std::move(bus)), open_(std::move(open)) {
  // Without a given opener, the system handler for the URL is used.
  if (!open_) open_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
SystemSettingsDesktop::~SystemSettingsDesktop() = default;

std::vector<tovi::ui::RunningApplication> SystemSettingsDesktop::runningApplications() {
  std::vector<tovi::ui::RunningApplication> apps;
  try {
    // A failed open is logged and retried on the next call, since display_ stays empty.
    if (!display_) display_ = tovi::x11::Display::open();
  } catch (const std::exception& e) {
    kLog.error(std::string("No X display for the running applications: ") + e.what());
    return apps;
  }
  xcb_connection_t* c = display_->connection();
  const std::uint32_t normal = display_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
  const std::uint32_t skipTaskbar = display_->atom("_NET_WM_STATE_SKIP_TASKBAR");
  for (std::uint32_t window :
       atomList(c, display_->rootWindow(), display_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
    const auto types = atomList(c, window, display_->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    // A window with no type at all is kept; one whose types lack NORMAL, such as a dock or a
    // dialog, is skipped.
    if (!types.empty() && !contains(types, normal)) continue;
    if (contains(atomList(c, window, display_->atom("_NET_WM_STATE"), XCB_ATOM_ATOM), skipTaskbar))
      continue;
    const auto identity = display_->identify(window);
    apps.push_back({QString::fromStdString(identity.id), QString::fromStdString(identity.name),
                    display_->windowPid(window)});
  }
  return apps;
}

void SystemSettingsDesktop::showItem(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of file URIs and a startup id, left empty here.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // The interface goes on at once; the answer comes later, up to 3 s later.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), pending_.get());
  // Watchers are children of pending_ and use it as context, so deleting pending_ drops unanswered
  // calls and their handlers.
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, pending_.get(), [this, path, watcher] {
        watcher->deleteLater();
        if (!watcher->isError()) return;
        kLog.notice("No file manager answered ShowItems (" +
                    watcher->error().message().toStdString() + "); opening the folder instead");
        openFolder(path);
      });
}

void SystemSettingsDesktop::openFolder(const QString& path) {
  if (!open_(QUrl::fromLocalFile(path))) kLog.error("The folder could not be opened");
}

void SystemSettingsDesktop::copyText(const QString& text) {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace tovi::shell
