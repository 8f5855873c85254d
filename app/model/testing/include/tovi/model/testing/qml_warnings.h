#pragma once
// Screens' tests fail on any warning of the QML engine (a module or type it cannot load, a
// binding that throws or loops, a property it cannot assign), not only when an object they look
// for is missing: failOnQmlWarnings() once in the test program, before the first screen loads.
// Every message still reaches the output as before.
#include <gtest/gtest.h>

#include <QtCore/QByteArrayView>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdio>

namespace tovi::model::testing {

// Whether a message comes from the QML engine or is about QML: its own logging categories
// (console.warn in QML, the engine's checks), a QML file's location, or a component's state.
inline bool isQmlWarning(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return false;
  const QByteArrayView category(context.category ? context.category : "");
  if (category == "qml" || category == "js" || category.startsWith("qt.qml")) return true;
  if (context.file && QByteArrayView(context.file).endsWith(".qml")) return true;
  static const QRegularExpression aboutQml(
      QStringLiteral(R"(\.qml\b|^<Unknown File>|^QQml|^QQuick\w*Component|module "[^"]+" )"
                     R"(is not installed)"));
  return aboutQml.match(message).hasMatch();
}

namespace detail {
inline QtMessageHandler& previousHandler() {
  static QtMessageHandler previous = nullptr;
  return previous;
}
inline void failingOnQml(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (QtMessageHandler previous = previousHandler()) {
    previous(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
  if (isQmlWarning(type, context, text)) ADD_FAILURE() << "QML warning: " << text.toStdString();
}
}  // namespace detail

inline void failOnQmlWarnings() {
  static const bool installed = [] {
    detail::previousHandler() = qInstallMessageHandler(detail::failingOnQml);
    return true;
  }();
  (void)installed;
}

}  // namespace tovi::model::testing
