#pragma once
// What screens ask of the desktop: the clipboard, opening an address, launching an application.
// One injected interface, so tests record the calls and no screen reaches the desktop directly.
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "tovi/model/memory_image.h"

namespace tovi::ui {

class DesktopActions {
 public:
  virtual ~DesktopActions() = default;
  // Replaces the clipboard's content with plain text.
  virtual void copyText(const QString& text) = 0;
  // Replaces the clipboard's content with the picture.
  virtual void copyImage(const model::MemoryImage& image) = 0;
  // Opens an http or https address in the user's browser; other schemes are refused.
  virtual void openUrl(const QUrl& url) = 0;
  // Launches the application of a desktop-entry id; nothing happens when it is not installed.
  virtual void launchApplication(const QString& desktopEntryId) = 0;
};

}  // namespace tovi::ui
