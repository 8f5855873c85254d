#pragma once
// A result card's thumbnail: the moment's picture fitted whole and centred in the card's area
// (bands of the surface colour beside it), the matched lines marked over it, clipped to rounded
// corners with a hairline border. Until the picture arrives only the placeholder shows.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtQuick/QQuickPaintedItem>

#include <vector>

#include "tovi/ui/search_view/search_screen.h"

namespace tovi::ui {

class SearchThumbnail : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::SearchScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)
  // A number in QML: hit ids fit the 53 bits of a double.
  Q_PROPERTY(double hitId READ hitId WRITE setHitId NOTIFY hitIdChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

 public:
  static constexpr double aspectRatio = 1.6;
  static constexpr double cornerRadius = 8;
  static constexpr double markOutsetFraction = 0.2, markCornerFraction = 0.3, markMinimumOutset = 1,
                          markMaximumCorner = 4;

  explicit SearchThumbnail(QQuickItem* parent = nullptr);
  SearchScreen* screen() const { return screen_; }
  void setScreen(SearchScreen* screen);
  qint64 hitId() const { return hitId_; }
  void setHitId(qint64 id);
  bool hasPicture() const;
  void paint(QPainter* painter) override;

  // The picture of `picture` pixels fitted whole into `area`, centred.
  static QRectF fitted(QSizeF picture, QRectF area);
  // A matched line's mark: the box (fractions of the picture, origin top left) on the fitted
  // picture, grown on every side by the larger of the minimum outset and the outset fraction of
  // its height; with its corner radius.
  struct Mark {
    QRectF rect;
    double radius = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
  };
  static Mark mark(const QRectF& box, const QRectF& picture);

 Q_SIGNALS:
  void screenChanged();
  void hitIdChanged();
  void pictureChanged();

 private:
  QPointer<SearchScreen> screen_;
  qint64 hitId_ = -1;
};

}  // namespace tovi::ui
