/*
 * Each awaitable method of the agent fake hands its call to its own FakeCalls recorder, so a test
 * sees every call with its arguments and later resolves or fails it by index. The two plain
 * getters return fixed strings that tests look for in copied and status texts.
 */
#pragma once
// Fakes of the settings window's services for its tests: an agent service whose calls the test
// completes by hand, and a desktop that records what it was asked.
#include <QtCore/QStringList>

#include <vector>

#include "tovi/model/agent_client.h"
#include "tovi/model/testing/fake_calls.h"
#include "tovi/ui/settings/settings_model.h"

namespace tovi::ui::testing {

using model::testing::FakeCalls;
using Kind = model::AgentClient::Kind;
using model::AgentClient;
using model::CommandLineToolState;

class FakeAgentService final : public model::AgentClientService {
 public:
  // Each method has a separate recorder, so call counts and indexes never mix between methods.
  FakeCalls<std::vector<AgentClient>> clientsCalls;
  FakeCalls<void, Kind> connectCalls;
  FakeCalls<void, Kind> disconnectCalls;
  FakeCalls<CommandLineToolState> stateCalls;
  FakeCalls<void> installCalls;
  FakeCalls<void> uninstallCalls;

  asio::awaitable<std::vector<AgentClient>> clients() override { return clientsCalls(); }
  asio::awaitable<void> connect(Kind kind) override { return connectCalls(kind); }
  asio::awaitable<void> disconnect(Kind kind) override { return disconnectCalls(kind); }
  // Fixed text that the copy test expects to find among the desktop's copied texts.
  QString manualConfiguration() const override { return QStringLiteral("{\"mcpServers\":{}}"); }
  // Fixed path that appears in the status text once the tool is installed.
  QString commandLinePath() const override { return QStringLiteral("/usr/local/bin/tovi"); }
  asio::awaitable<CommandLineToolState> commandLineState() override { return stateCalls(); }
  asio::awaitable<void> installCommandLine() override { return installCalls(); }
  asio::awaitable<void> uninstallCommandLine() override { return uninstallCalls(); }
};

class RecordingDesktop final : public SettingsDesktop {
 public:
  // Assigned by a test before it asks for addable apps and returned unchanged.
  std::vector<RunningApplication> running;
  // Each list records its paths or texts in call order, repeats included.
  QStringList shown, opened, copied;
  std::vector<RunningApplication> runningApplications() override { return running; }
  void showItem(const QString& path) override { shown << path; }
  void openFolder(const QString& path) override { opened << path; }
  void copyText(const QString& text) override { copied << text; }
};

}  // namespace tovi::ui::testing
