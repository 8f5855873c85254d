#pragma once
// The text styles of the activity window and the tray panel ({size, weight, tracking} in pixels
// and QFont weights), in the interface's typeface.
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "tovi/model/activity.h"

namespace tovi::ui::detail {

QVariantMap textStyles();
QFont font(double size, int weight = QFont::Normal);
// The category's colour in the chart and the legend.
const QColor& categoryColor(model::ActivityCategory category);

}  // namespace tovi::ui::detail

class QQmlEngine;
class QQuickItem;
class QObject;

namespace tovi::ui::detail {
// Builds the QML item at `url` with its required property `name` set to `bridge`, parented to
// `host`.
QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host, QObject* bridge, const QString& name,
                       const QString& url);
}  // namespace tovi::ui::detail
