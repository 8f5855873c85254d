#pragma once
// The moment screen's bridge to QML: it owns the screen's MomentModel and turns its state into
// the texts, blocks and switches the screen shows; the painted picture and thumbnails read the
// pictures through it. The callbacks lead out of the screen (back, open the timeline).
#include <QtQml/qqmlregistration.h>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <functional>
#include <map>
#include <memory>

#include "tovi/model/memory_service.h"
#include "tovi/ui/common/desktop_actions.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/moment/moment_model.h"
#include "tovi/ui/moment/picture_geometry.h"

class QQmlEngine;
class QQuickItem;

namespace tovi::ui {

class MomentScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MomentScreenModel)
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(QString clockText READ clockText NOTIFY momentChanged)
  Q_PROPERTY(QString dayText READ dayText NOTIFY momentChanged)
  Q_PROPERTY(QString titleText READ titleText NOTIFY momentChanged)
  Q_PROPERTY(QString appName READ appName NOTIFY momentChanged)
  Q_PROPERTY(QString appId READ appId NOTIFY momentChanged)
  Q_PROPERTY(QString appMonogram READ appMonogram NOTIFY momentChanged)
  Q_PROPERTY(QString hostText READ hostText NOTIFY momentChanged)
  Q_PROPERTY(bool showsHost READ showsHost NOTIFY momentChanged)
  Q_PROPERTY(QString primaryActionTitle READ primaryActionTitle NOTIFY momentChanged)
  Q_PROPERTY(QString onScreenText READ onScreenText NOTIFY detailChanged)
  Q_PROPERTY(QString visitsTodayText READ visitsTodayText NOTIFY detailChanged)
  Q_PROPERTY(QString lastOpenedText READ lastOpenedText NOTIFY detailChanged)
  Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
  Q_PROPERTY(bool hasLines READ hasLines NOTIFY detailChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY detailChanged)
  Q_PROPERTY(QVariantList filmstrip READ filmstrip NOTIFY filmstripChanged)
  Q_PROPERTY(int filmstripCurrent READ filmstripCurrent NOTIFY filmstripChanged)
  Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY filmstripChanged)
  Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY filmstripChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
  Q_PROPERTY(bool textExpanded READ textExpanded NOTIFY textExpandedChanged)
  Q_PROPERTY(bool reminderPickerPresented READ reminderPickerPresented WRITE
                 setReminderPickerPresented NOTIFY reminderPickerPresentedChanged)
  Q_PROPERTY(
      QDateTime reminderDate READ reminderDate WRITE setReminderDate NOTIFY reminderDateChanged)
  // The text styles of the screen's own parts that the look does not carry (Theme.type has the
  // shared ones), and its measures: maps, read by name in QML.
  Q_PROPERTY(QVariant type READ type CONSTANT)
  Q_PROPERTY(QVariant metrics READ metrics CONSTANT)

 public:
  // The screen's QML, compiled into the module Tovi.Moment.
  static constexpr const char* qmlUrl = "qrc:/qt-project.org/imports/Tovi/Moment/MomentScreen.qml";

  struct Callbacks {
    std::function<void()> close;
    std::function<void(const QDateTime&)> openTimeline;
  };

  MomentScreen(std::shared_ptr<model::MemoryService> service, model::Moment moment,
               QStringList highlightedTerms, asio::any_io_executor mainThread,
               std::shared_ptr<DesktopActions> desktop, MomentModel::WallClock wallClock,
               Callbacks callbacks, QObject* parent = nullptr);
  ~MomentScreen() override;

  MomentModel& model() { return *model_; }
  const MomentModel& model() const { return *model_; }
  // The picture shown (null while there is none) and a neighbour's thumbnail (null when missing).
  const QImage& picture() const { return picture_; }
  QImage thumbnail(qint64 id) const;
  // The detail's lines in reading order, for the picture's selection.
  const PictureText& pictureText() const { return pictureText_; }

  QString clockText() const;
  QString dayText() const;
  QString titleText() const;
  QString appName() const { return model_->currentMoment().app.name; }
  QString appId() const { return model_->currentMoment().app.bundleID; }
  QString appMonogram() const;
  QString hostText() const { return model_->hostText(); }
  bool showsHost() const { return model_->hostText() != appName(); }
  QString primaryActionTitle() const { return model_->primaryActionTitle(); }
  QString onScreenText() const { return model_->onScreenText(); }
  QString visitsTodayText() const;
  QString lastOpenedText() const { return model_->lastOpenedText(); }
  bool hasDetail() const { return model_->detail().has_value(); }
  bool hasLines() const { return hasDetail() && !model_->detail()->lines.empty(); }
  QVariantList blocks() const { return blocks_; }
  QVariantList filmstrip() const;
  int filmstripCurrent() const;
  bool canGoPrevious() const { return model_->previousMoment().has_value(); }
  bool canGoNext() const { return model_->nextMoment().has_value(); }
  bool hasPicture() const { return !picture_.isNull(); }
  bool textExpanded() const { return model_->isTextExpanded(); }
  bool reminderPickerPresented() const { return model_->reminderPickerPresented(); }
  void setReminderPickerPresented(bool on) { model_->setReminderPickerPresented(on); }
  QDateTime reminderDate() const { return model_->reminderDate(); }
  void setReminderDate(const QDateTime& date) { model_->setReminderDate(date); }
  QVariantMap type() const;
  QVariantMap metrics() const;

  // The moments of the filmstrip: the current one and its neighbours, by capture time (the
  // current one first among equal times).
  std::vector<model::Moment> filmstripMoments() const;

  Q_INVOKABLE void start();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void close();
  Q_INVOKABLE void openTimeline();
  Q_INVOKABLE void goPrevious() { model_->goPrevious(); }
  Q_INVOKABLE void goNext() { model_->goNext(); }
  Q_INVOKABLE void selectFilmstrip(int index);
  Q_INVOKABLE void openPage() { model_->openPage(); }
  Q_INVOKABLE void copyText() { model_->copyText(); }
  Q_INVOKABLE void toggleTextExpanded() { model_->toggleTextExpanded(); }
  Q_INVOKABLE void remindLaterToday() { model_->remindLaterToday(); }
  Q_INVOKABLE void remindTomorrow() { model_->remindTomorrow(); }
  Q_INVOKABLE void remindNextWeek() { model_->remindNextWeek(); }
  Q_INVOKABLE void setReminder() { model_->remind(model_->reminderDate()); }
  // Puts text selected on the picture on the clipboard; nothing for an empty selection.
  void copySelection(const QString& text);

  // The match marks over a fitted picture: each matched box grown by a fifth of its height (at
  // least a pixel) with corners of 0.3 of the grown height, at most 4.
  struct Mark {
    QRectF rect;
    double radius = 0;
  };
  std::vector<Mark> marks(const QRectF& fitted) const;

  // Builds the screen's QML item (MomentScreen of Tovi.Moment) with this object as its `moment`,
  // parented to `host`; the screen then lives as long as the item.
  QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host);

 Q_SIGNALS:
  void momentChanged();
  void detailChanged();
  void filmstripChanged();
  void pictureChanged();
  void thumbnailsChanged();
  void textExpandedChanged();
  void reminderPickerPresentedChanged();
  void reminderDateChanged();

 private:
  void rebuildDetail();
  void updatePicture();

  std::unique_ptr<MomentModel> model_;
  std::shared_ptr<DesktopActions> desktop_;
  MomentModel::WallClock wallClock_;
  Callbacks callbacks_;
  asio::any_io_executor mainThread_;
  UiTask loadTask_;
  QImage picture_;
  QVariantList blocks_;
  PictureText pictureText_{{}};
};

}  // namespace tovi::ui
