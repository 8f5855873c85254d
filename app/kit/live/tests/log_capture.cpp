#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <mutex>

#include "live_test_support.h"

namespace tovi::live::test {
namespace {

std::mutex mutex;
std::string capturedCategory;
std::vector<std::string> captured;

}  // namespace

LogCapture::LogCapture(const char* category) {
  std::lock_guard lock(mutex);
  capturedCategory = category;
  captured.clear();
  previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previous_); }

void LogCapture::handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
  std::lock_guard lock(mutex);
  if (context.category && capturedCategory == context.category) captured.push_back(message.toStdString());
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex);
  return captured;
}

bool LogCapture::contains(const std::string& text) const {
  const auto all = lines();
  return std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
}

}  // namespace tovi::live::test
