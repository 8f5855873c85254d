#pragma once
// The activity window's bridge to QML: it owns the window's ActivityModel and hands the toolbar,
// the summary, the chart and the lists their texts and rows; the painted chart reads the model's
// buckets and labels through it.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <memory>

#include "tovi/ui/activity/activity_model.h"

class QQmlEngine;
class QQuickItem;

namespace tovi::ui {

class ActivityScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ActivityScreenModel)
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(int periodIndex READ periodIndex NOTIFY changed)
  Q_PROPERTY(QStringList periodTitles READ periodTitles CONSTANT)
  Q_PROPERTY(QString stepperTitle READ stepperTitle NOTIFY changed)
  Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
  Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
  Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
  Q_PROPERTY(QString comparisonText READ comparisonText NOTIFY changed)
  Q_PROPERTY(QVariantList legend READ legend NOTIFY changed)
  Q_PROPERTY(QVariantList appRows READ appRows NOTIFY changed)
  Q_PROPERTY(QVariantList siteRows READ siteRows NOTIFY changed)
  Q_PROPERTY(bool chartIsEmpty READ chartIsEmpty NOTIFY changed)
  // The text styles: a map, read by name in QML.
  Q_PROPERTY(QVariant type READ type CONSTANT)

 public:
  static constexpr double chartHeightPoints = 214;
  static constexpr int listRowLimitCount = 5;

  explicit ActivityScreen(std::unique_ptr<ActivityModel> model, QObject* parent = nullptr);
  ~ActivityScreen() override;

  ActivityModel& model() { return *model_; }
  const ActivityModel& model() const { return *model_; }

  int periodIndex() const { return static_cast<int>(model_->period()); }
  QStringList periodTitles() const;
  QString stepperTitle() const { return model_->stepperTitle(); }
  bool canGoForward() const { return model_->canGoForward(); }
  QString dateLine() const { return model_->dateLine(); }
  QString totalText() const { return model_->totalText(); }
  QString comparisonText() const { return model_->comparisonText(); }
  // {name, color, duration} per category with time, in legend order.
  QVariantList legend() const;
  // {key, id, name, duration, fraction}: the first five, the bar's share of the row width.
  QVariantList appRows() const;
  QVariantList siteRows() const;
  bool chartIsEmpty() const;
  // The text styles the window uses: {size, weight, tracking} by name.
  static QVariantMap type();

  Q_INVOKABLE void choosePeriod(int index);
  Q_INVOKABLE void step(int count) { model_->step(count); }
  Q_INVOKABLE void appear() { model_->appear(); }

  // Builds the screen's QML item (ActivityScreen of Tovi.Activity) with this object as its
  // `activity`.
  QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host = nullptr);

 Q_SIGNALS:
  void changed();

 private:
  std::unique_ptr<ActivityModel> model_;
};

}  // namespace tovi::ui
