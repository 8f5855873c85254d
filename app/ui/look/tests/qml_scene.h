#pragma once
// A QML snippet that imports Tovi.Look, shown on a window of its own, for the look's tests.
#include <QtCore/QCoreApplication>
#include <QtCore/QSize>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <memory>

namespace tovi::ui::look {

class QmlScene {
 public:
  QmlScene(const char* qml, QSize size) {
    component_.setData(qml, QUrl());
    root_.reset(component_.create());
    item_ = qobject_cast<QQuickItem*>(root_.get());
    if (!item_) return;
    item_->setParentItem(window_.contentItem());
    window_.resize(size);
    // Shown until its first frame is on screen: a renderer with a thread of its own (OpenGL)
    // grabs nothing before that.
    bool swapped = false;
    const auto connection =
        QObject::connect(&window_, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    window_.show();
    const bool drawn = QTest::qWaitFor([&swapped] { return swapped; }, 5000);
    QObject::disconnect(connection);
    if (!drawn) QCoreApplication::processEvents();
  }
  // The scene's root item; nothing when the snippet did not load (see error()).
  QQuickItem* item() const { return item_; }
  QString error() const { return component_.errorString(); }
  QQuickWindow& window() { return window_; }

 private:
  QQmlEngine engine_;
  QQmlComponent component_{&engine_};
  std::unique_ptr<QObject> root_;
  QQuickWindow window_;
  QQuickItem* item_ = nullptr;
};

}  // namespace tovi::ui::look
