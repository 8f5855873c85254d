#pragma once
// The overlay's screens over the memory service: the timeline, the moment and search. And the
// desktop the screens act on (clipboard, browser, applications).
#include <asio/any_io_executor.hpp>

#include <memory>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/shell/overlay_controller.h"
#include "tovi/ui/common/desktop_actions.h"

namespace tovi::shell {

std::unique_ptr<OverlaySurfaces> screenSurfaces(std::shared_ptr<tovi::model::MemoryService> memory,
                                                asio::any_io_executor mainThread,
                                                tovi::runtime::Clock& clock,
                                                std::shared_ptr<tovi::ui::DesktopActions> desktop);

// The desktop itself: the clipboard, the user's browser for http and https only, and applications
// launched from their desktop entry with an argument vector, never through a shell.
class SystemDesktopActions final : public tovi::ui::DesktopActions {
 public:
  void copyText(const QString& text) override;
  void copyImage(const tovi::model::MemoryImage& image) override;
  void openUrl(const QUrl& url) override;
  void launchApplication(const QString& desktopEntryId) override;

  // The argument vector of a desktop entry's Exec line, field codes dropped; empty when the
  // entry has none.
  static QStringList execArguments(const QString& execLine);
};

}  // namespace tovi::shell
