/*
 * Exposes an ActivityModel to QML through the `activity` property of the ActivityScreen.qml item.
 * Values are read fresh from the model on each call and turned into lists of maps, text and flags.
 * Three model signals are folded into one changed signal. Period choices flow the other way, as an
 * index into allActivityPeriods. createItem builds the QML item with this object as its bridge.
 */
#include "tovi/ui/activity_view/activity_screen.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

#include <algorithm>
#include <tuple>

#include "tovi/ui/activity/activity_geometry.h"
#include "tovi/ui/activity_view/activity_items.h"
#include "tovi/ui/activity_view/menu_bar_panel.h"
#include "tovi/ui/common/format.h"
#include "type_styles.h"

namespace tovi::ui {

ActivityScreen::ActivityScreen(std::unique_ptr<ActivityModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)) {
  // A change of period, anchor or report can alter every derived list, so all three feed the
  // single changed signal.
  for (auto signal : {&ActivityModel::periodChanged, &ActivityModel::anchorChanged,
                      &ActivityModel::reportChanged})
    connect(model_.get(), signal, this, &ActivityScreen::changed);
}

ActivityScreen::~ActivityScreen() = default;

QStringList ActivityScreen::periodTitles() const {
  QStringList titles;
  // Titles follow allActivityPeriods, so a title's index is the index choosePeriod expects.
  for (const ActivityPeriod p : allActivityPeriods) titles << title(p);
  return titles;
}

QVariantList ActivityScreen::legend() const {
  QVariantList entries;
  for (const auto category : model_->activeCategories())
    entries.push_back(
        QVariantMap{{"name", model::displayName(category)},
                    {"color", detail::categoryColor(category)},
                    {"duration", ToviFormat::duration(model_->categoryTotal(category))}});
  return entries;
}

namespace {

// Rows of (id, name, duration).
QVariantList listRows(const std::vector<std::tuple<QString, QString, double>>& rows,
                      const QString& prefix) {
  std::vector<double> durations;
  for (const auto& r : rows) durations.push_back(std::get<2>(r));
  // scale comes from listScale over every duration in the list. Each bar's fraction is duration /
  // scale clamped to 0..1, so a bar is never negative or longer than its track.
  const double scale = listScale(durations);
  QVariantList out;
  for (const auto& [id, name, duration] : rows)
    out.push_back(QVariantMap{{"key", prefix + id},
                              {"id", id},
                              {"name", name},
                              {"duration", ToviFormat::duration(duration)},
                              {"fraction", std::clamp(duration / scale, 0.0, 1.0)}});
  return out;
}

}  // namespace

QVariantList ActivityScreen::appRows() const {
  std::vector<std::tuple<QString, QString, double>> rows;
  // Without a report the list is empty. Only the first listRowLimitCount apps are taken, in the
  // report's order; in the test, seven apps give five rows.
  if (const auto& r = model_->report())
    for (std::size_t i = 0; i < r->apps.size() && i < static_cast<std::size_t>(listRowLimitCount);
         ++i)
      rows.emplace_back(r->apps[i].app.bundleID, r->apps[i].app.name, r->apps[i].duration);
  return listRows(rows, QStringLiteral("app-"));
}

QVariantList ActivityScreen::siteRows() const {
  std::vector<std::tuple<QString, QString, double>> rows;
  if (const auto& r = model_->report())
    for (std::size_t i = 0;
         i < r->websites.size() && i < static_cast<std::size_t>(listRowLimitCount); ++i)
      rows.emplace_back(r->websites[i].host, r->websites[i].host, r->websites[i].duration);
  return listRows(rows, QStringLiteral("site-"));
}

bool ActivityScreen::chartIsEmpty() const { return ui::chartIsEmpty(model_->chartBuckets()); }

QVariantMap ActivityScreen::type() { return detail::textStyles(); }

void ActivityScreen::choosePeriod(int index) {
  // An index outside the period list is ignored and never reaches setPeriod.
  if (index < 0 || index >= static_cast<int>(std::size(allActivityPeriods))) return;
  model_->setPeriod(allActivityPeriods[index]);
}

namespace detail {

QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host, QObject* bridge, const QString& name,
                       const QString& url) {
  // The item is created in the host's QML context when there is one, otherwise in the engine's
  // root context. The bridge is passed as the initial property `name`, so it is already set when
  // the object is completed.
  QQmlContext* parentContext = host ? qmlContext(host) : nullptr;
  QQmlComponent component(engine, QUrl(url));
  // (Qt 6.4 crashes when a component that failed is asked for an object with properties.)
  QObject* made = !component.isReady() ? nullptr
                                       : component.createWithInitialProperties(
                                             {{name, QVariant::fromValue(bridge)}},
                                             parentContext ? parentContext : engine->rootContext());
  auto* item = qobject_cast<QQuickItem*>(made);
  // This branch covers a component that is not ready, a creation that fails, and an object that is
  // not a QQuickItem. In each case the errors are logged, any object made is deleted, and nullptr
  // is returned.
  if (!item) {
    qWarning("%s", qPrintable(component.errorString()));
    delete made;
    return nullptr;
  }
  // Without a host the item has no parent item, and the caller places it, as both windows do with
  // setContent.
  if (host) item->setParentItem(host);
  return item;
}

}  // namespace detail

QQuickItem* ActivityScreen::createItem(QQmlEngine* engine, QQuickItem* host) {
  return detail::createItem(
      engine, host, this, QStringLiteral("activity"),
      QStringLiteral("qrc:/qt-project.org/imports/Tovi/Activity/ActivityScreen.qml"));
}

}  // namespace tovi::ui
