/*
 * Presents one moment to QML by wrapping a MomentModel and forwarding its change signals,
 * rebuilding derived state before each signal goes out. Model images become QImages that share the
 * model's pixel buffers. The recognised lines become a PictureText for the picture item and
 * reading-order blocks of marked rich text for the text view. Loading runs as a UiTask on the main
 * executor and is driven by start(), stop() and setShown(). It must be cancelled before the model
 * goes away, which the destructor does. createItem() instantiates the QML component with this
 * screen as its moment property and then makes the screen a child of that item.
 */
#include "tovi/ui/moment_view/moment_screen.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

#include <algorithm>

#include "tovi/model/window_title.h"
#include "tovi/ui/common/format.h"
#include "tovi/ui/common/term_marks.h"
#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/moment/reading_order.h"
#include "tovi/ui/moment_view/moment_items.h"

namespace tovi::ui {
namespace {

namespace Palette = look::Palette;

// The picture over the memory's own pixels, without copying them: the image holds a share of
// the buffer, so it stays valid after the model lets the picture go. A buffer too short for its
// rows gives no image.
QImage toImage(const model::MemoryImage& image) {
  // Four bytes per pixel for RGB32: a row stride shorter than width × 4, or a buffer shorter than
  // stride × height, would let QImage read past the end.
  if (image.isNull() || image.bytesPerLine < image.width * 4 ||
      image.pixels.size() < qsizetype(image.bytesPerLine) * image.height)
    return {};
  // The cleanup function passed with it deletes this share once the QImage and all its copies
  // release the data.
  auto* share = new QByteArray(image.pixels);
  return QImage(
      reinterpret_cast<const uchar*>(share->constData()), image.width, image.height,
      image.bytesPerLine, QImage::Format_RGB32,
      [](void* held) { delete static_cast<QByteArray*>(held); }, share);
}

TermMarkStyle reading() {
  return {Palette::toviReadingText(), Palette::toviButter(), Palette::toviMatchWash(),
          QFont::Medium, 0};
}
TermMarkStyle secondary(double size) {
  return {Palette::toviSecondary(), Palette::toviButter(), Palette::toviMatchWash(), QFont::Medium,
          size};
}

// The caption style's size, for details and values inside marked text; the body's, for titles.
constexpr double captionSize = 12;
// Also the pixel size of the font entryTitle() measures with, so elided titles fit the row they
// are drawn in.
constexpr double bodySize = 13;
// Extra space between the lines of a paragraph.
constexpr int lineSpacingPoints = 3;

}  // namespace

// Member initialisers run before the body. desktop_ and wallClock_ therefore take their copies
// before the same arguments are moved into the model.
MomentScreen::MomentScreen(std::shared_ptr<model::MemoryService> service, model::Moment moment,
                           QStringList highlightedTerms, asio::any_io_executor mainThread,
                           std::shared_ptr<DesktopActions> desktop,
                           MomentModel::WallClock wallClock, Callbacks callbacks, QObject* parent)
    : QObject(parent),
      desktop_(desktop),
      wallClock_(wallClock),
      callbacks_(std::move(callbacks)),
      mainThread_(mainThread) {
  model_ = std::make_unique<MomentModel>(std::move(service), std::move(moment),
                                         std::move(highlightedTerms), mainThread,
                                         std::move(desktop), std::move(wallClock));
  // The filmstrip always starts from the current moment, so a new current moment changes it too.
  connect(model_.get(), &MomentModel::currentMomentChanged, this, [this] {
    Q_EMIT momentChanged();
    Q_EMIT filmstripChanged();
  });
  connect(model_.get(), &MomentModel::detailChanged, this, [this] {
    // Rebuilt before the signal, so listeners read the new blocks and picture text.
    rebuildDetail();
    Q_EMIT detailChanged();
    Q_EMIT filmstripChanged();
  });
  connect(model_.get(), &MomentModel::imageChanged, this, [this] {
    // The QImage is rebuilt before pictureChanged, so a repaint it triggers sees the new picture.
    updatePicture();
    Q_EMIT pictureChanged();
  });
  connect(model_.get(), &MomentModel::neighborImagesChanged, this,
          &MomentScreen::thumbnailsChanged);
  connect(model_.get(), &MomentModel::textExpandedChanged, this,
          &MomentScreen::textExpandedChanged);
  connect(model_.get(), &MomentModel::reminderPickerPresentedChanged, this,
          &MomentScreen::reminderPickerPresentedChanged);
  connect(model_.get(), &MomentModel::reminderDateChanged, this,
          &MomentScreen::reminderDateChanged);
  connect(model_.get(), &MomentModel::reminderProblemChanged, this,
          &MomentScreen::reminderProblemChanged);
}

MomentScreen::~MomentScreen() {
  // Cancelled before the model is destroyed with the screen, since the task holds a raw pointer to
  // the model.
  loadTask_.cancel();
  model_->cancelLoading();
}

void MomentScreen::start() {
  // A running task is left alone. An empty or finished task lets a new load start, which is what
  // stop() relies on after clearing loadTask_.
  if (loadTask_ && !loadTask_.isFinished()) return;
  MomentModel* model = model_.get();
  // Only the model pointer is captured, not this. The stop token is handed on to the model's load,
  // so a later cancel reaches the request under way.
  loadTask_ = UiTask::spawn(mainThread_, [model](std::stop_token stop) -> asio::awaitable<void> {
    // A screen gone before the task ran cancelled it, and its model is gone with it.
    if (stop.stop_requested()) co_return;
    auto op = model->load(std::move(stop));
    co_await std::move(op);
  });
}

void MomentScreen::stop() {
  loadTask_.cancel();
  // A cancelled task that has not run yet must not hold off the next start.
  loadTask_ = UiTask();
  model_->cancelLoading();
}

void MomentScreen::setShown(bool shown) {
  if (shown)
    start();
  else if (!model_->isLoadFinished())
    stop();  // a finished load is kept, and not asked for again
}

void MomentScreen::close() {
  if (callbacks_.close) callbacks_.close();
}

void MomentScreen::openTimeline() {
  if (callbacks_.openTimeline) callbacks_.openTimeline(model_->currentMoment().capturedAt);
}

void MomentScreen::copySelection(const QString& text) {
  // Empty text never reaches the clipboard, so copying with nothing selected leaves it as it was.
  if (!text.isEmpty()) desktop_->copyText(text);
}

void MomentScreen::updatePicture() {
  const auto& image = model_->image();
  picture_ = image ? toImage(*image) : QImage();
}

// Each call wraps the stored buffer again without copying pixels. An id with no neighbour image,
// or a buffer too short, gives a null image.
QImage MomentScreen::thumbnail(qint64 id) const {
  const auto& images = model_->neighborImages();
  const auto it = images.find(id);
  return it == images.end() ? QImage() : toImage(it->second);
}

void MomentScreen::rebuildDetail() {
  blocks_.clear();
  const auto& detail = model_->detail();
  // Built even when there is no detail, as an empty PictureText, so a selection never points into
  // lines from the previous detail.
  pictureText_ = PictureText(detail ? detail->lines : std::vector<model::TextLine>{});
  if (!detail) return;
  const QStringList& terms = model_->highlightedTerms();
  for (const ReadingBlock& block : TextReadingOrder::blocks(detail->lines)) {
    QVariantMap out;
    // Every block becomes a map with a "kind" of text, items or entries, plus the keys that kind
    // needs. Text gets one html string, items a list of strings, and entries a list of title,
    // plainTitle, value and details maps.
    switch (block.kind) {
      case ReadingBlock::Kind::Text: {
        QStringList lines;
        for (const ReadingLine& line : block.lines)
          lines << (line.isDetail ? markedRichText(line.text, terms, secondary(captionSize))
                                  : markedRichText(line.text, terms, reading()));
        out[QStringLiteral("kind")] = QStringLiteral("text");
        // Lines of a paragraph stand a few points apart.
        out[QStringLiteral("html")] =
            QStringLiteral("<div style=\"-qt-line-height-type:line-distance; line-height:%1px\">")
                .arg(lineSpacingPoints) +
            lines.join(QStringLiteral("<br/>")) + QStringLiteral("</div>");
        break;
      }
      case ReadingBlock::Kind::Items: {
        QStringList items;
        for (const QString& item : block.items) items << markedRichText(item, terms, reading());
        out[QStringLiteral("kind")] = QStringLiteral("items");
        out[QStringLiteral("items")] = items;
        break;
      }
      case ReadingBlock::Kind::Entries: {
        QVariantList entries;
        for (const ReadingEntry& entry : block.entries) {
          QStringList details;
          for (const QString& d : entry.details)
            details << markedRichText(d, terms, secondary(captionSize));
          entries << QVariantMap{
              {"title", markedRichText(entry.title, terms, reading())},
              {"plainTitle", entry.title},
              {"value", markedRichText(entry.value, terms, secondary(captionSize))},
              {"details", details}};
        }
        out[QStringLiteral("kind")] = QStringLiteral("entries");
        out[QStringLiteral("entries")] = entries;
        break;
      }
    }
    blocks_ << out;
  }
}

QString MomentScreen::entryTitle(const QString& plain, double width) const {
  QFont font(look::Typography::family());
  font.setPixelSize(static_cast<int>(bodySize));
  // A negative width is clamped to 0. Eliding happens before marking, so the searched terms are
  // marked in the shortened text.
  const QString shown = QFontMetricsF(font).elidedText(plain, Qt::ElideRight, std::max(0.0, width));
  return markedRichText(shown, model_->highlightedTerms(), reading());
}

QString MomentScreen::clockText() const {
  return ToviFormat::clock(model_->currentMoment().capturedAt);
}
QString MomentScreen::dayText() const {
  return ToviFormat::day(model_->currentMoment().capturedAt);
}

QString MomentScreen::titleText() const {
  const model::Moment& m = model_->currentMoment();
  // When cleaning leaves no title, the application name stands in its place.
  return model::WindowTitle::clean(m.windowTitle, m.app.name).value_or(m.app.name);
}

QString MomentScreen::visitsTodayText() const {
  // Without detail this shows "0" rather than an empty string.
  return QString::number(hasDetail() ? model_->detail()->visitsToday : 0);
}

std::vector<model::Moment> MomentScreen::filmstripMoments() const {
  const model::Moment& current = model_->currentMoment();
  // The current moment always comes first, and a neighbour with the same id is skipped, so it
  // appears once. The stable sort keeps it ahead of a neighbour captured at the same instant. For
  // example, current 41 and neighbour 43, both at 14:30:00, stay in the order 41, 43.
  std::vector<model::Moment> out{current};
  if (const auto& detail = model_->detail())
    for (const model::Moment& n : detail->neighbors)
      if (n.id != current.id) out.push_back(n);
  std::stable_sort(out.begin(), out.end(), [](const model::Moment& a, const model::Moment& b) {
    return a.capturedAt < b.capturedAt;
  });
  return out;
}

QVariantList MomentScreen::filmstrip() const {
  QVariantList out;
  // The wall clock is read once, so every tile's relative day is measured from the same instant.
  const QDateTime now = wallClock_();
  const std::int64_t current = model_->currentMoment().id;
  for (const model::Moment& m : filmstripMoments())
    out << QVariantMap{{"momentId", QVariant::fromValue<qint64>(m.id)},
                       {"help", ToviFormat::relativeDay(m.capturedAt, now)},
                       {"current", m.id == current}};
  return out;
}

int MomentScreen::filmstripCurrent() const {
  const auto moments = filmstripMoments();
  // The current moment is always in the list, so this loop finds its index.
  for (std::size_t i = 0; i < moments.size(); ++i)
    if (moments[i].id == model_->currentMoment().id) return static_cast<int>(i);
  return -1;
}

void MomentScreen::selectFilmstrip(int index) {
  // The list is rebuilt in the same order filmstrip() gives, so an index from QML names the tile
  // it was shown for. An out-of-range index is ignored.
  const auto moments = filmstripMoments();
  if (index < 0 || index >= static_cast<int>(moments.size())) return;
  model_->select(moments[static_cast<std::size_t>(index)]);
}

std::vector<MomentScreen::Mark> MomentScreen::marks(const QRectF& fitted) const {
  std::vector<Mark> out;
  // An empty rectangle gives no marks. Otherwise there is one mark for each matched box, placed
  // against the fitted rectangle.
  if (fitted.isEmpty()) return out;
  for (const QRectF& box : model_->matchedBoxes()) {
    const MatchMark mark = matchMark(box, fitted);
    out.push_back({mark.rect, mark.cornerRadius});
  }
  return out;
}

QVariantMap MomentScreen::type() const { return look::Typography::shared(); }

QVariantMap MomentScreen::metrics() const {
  return {{"headerHeightPoints", 52},
          {"inspectorWidthPoints", 360},
          {"placeholderMarkSizePoints", 36},
          {"frameBorderWidthPoints", 1},
          {"thumbnailWidthPoints", 104},
          {"thumbnailHeightPoints", 65},
          {"selectedBorderWidthPoints", 1.5},
          {"borderWidthPoints", 1},
          {"appIconSizePoints", 18},
          {"titleLineCount", 2},
          {"dividerHeightPoints", 1},
          {"reminderIconSizePoints", 16},
          {"pickerWidthPoints", 380},
          {"lineSpacingPoints", 3},
          {"topFadePoints", 12},
          {"bottomFadePoints", 40},
          {"chipVerticalPaddingPoints", 3},
          {"titleDetailSpacingPoints", 2},
          {"expandButtonPoints", 22}};
}

QQuickItem* MomentScreen::createItem(QQmlEngine* engine, QQuickItem* host) {
  registerAppIcons(engine);
  // A host not made by QML has no context, and the component is then created in the engine's root
  // context.
  QQmlContext* parentContext = host ? qmlContext(host) : nullptr;
  QQmlComponent component(engine, QUrl(QString::fromLatin1(qmlUrl)));
  // (Qt 6.4 crashes when a component that failed is asked for an object with properties.)
  QObject* made = !component.isReady()
                      ? nullptr
                      : component.createWithInitialProperties(
                            {{QStringLiteral("moment"), QVariant::fromValue(this)}},
                            parentContext ? parentContext : engine->rootContext());
  auto* item = qobject_cast<QQuickItem*>(made);
  // An object that is not an item is deleted here, and nothing is returned.
  if (!item) {
    qWarning("%s", qPrintable(component.errorString()));
    delete made;
    return nullptr;
  }
  // From here the item owns the screen, so deleting the item deletes the screen as well.
  setParent(item);
  return item;
}

}  // namespace tovi::ui
