#pragma once
// SIGTERM and SIGINT reach the main thread as a signal, so they take the one quit road. The
// handler only writes the signal's number to a pipe; the dispositions stay handlers, never
// SIG_IGN, which children would inherit.
#include <QtCore/QObject>

class QSocketNotifier;

namespace tovi::shell {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 Q_SIGNALS:
  void received(int signalNumber);

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tovi::shell
