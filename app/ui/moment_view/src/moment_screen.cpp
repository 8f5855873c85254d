#include "tovi/ui/moment_view/moment_screen.h"

#include <QtGui/QFont>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

#include <algorithm>

#include "tovi/model/window_title.h"
#include "tovi/ui/common/format.h"
#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/moment/reading_order.h"
#include "tovi/ui/moment/term_marks.h"
#include "tovi/ui/moment_view/moment_items.h"

namespace tovi::ui {
namespace {

namespace Palette = look::Palette;

QVariantMap style(double size, int weight, double tracking = 0) {
  return {{"size", size}, {"weight", weight}, {"tracking", tracking}};
}

QImage toImage(const model::MemoryImage& image) {
  if (image.isNull() || image.pixels.size() < qsizetype(image.bytesPerLine) * image.height)
    return {};
  const QImage view(reinterpret_cast<const uchar*>(image.pixels.constData()), image.width,
                    image.height, image.bytesPerLine, QImage::Format_RGB32);
  return view.copy();
}

MarkStyle reading() {
  return {Palette::toviReadingText(), Palette::toviButter(), Palette::toviMatchWash(),
          QFont::Medium, 0};
}
MarkStyle secondary(double size) {
  return {Palette::toviSecondary(), Palette::toviButter(), Palette::toviMatchWash(), QFont::Medium,
          size};
}

// The caption style's size, for details and values inside marked text.
constexpr double captionSize = 12;

}  // namespace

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
  connect(model_.get(), &MomentModel::currentMomentChanged, this, [this] {
    Q_EMIT momentChanged();
    Q_EMIT filmstripChanged();
  });
  connect(model_.get(), &MomentModel::detailChanged, this, [this] {
    rebuildDetail();
    Q_EMIT detailChanged();
    Q_EMIT filmstripChanged();
  });
  connect(model_.get(), &MomentModel::imageChanged, this, [this] {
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
}

MomentScreen::~MomentScreen() {
  loadTask_.cancel();
  model_->cancelLoading();
}

void MomentScreen::start() {
  if (loadTask_ && !loadTask_.isFinished()) return;
  MomentModel* model = model_.get();
  loadTask_ = UiTask::spawn(mainThread_, [model](std::stop_token stop) -> asio::awaitable<void> {
    // A screen gone before the task ran cancelled it, and its model is gone with it.
    if (stop.stop_requested()) co_return;
    auto op = model->load(std::move(stop));
    co_await std::move(op);
  });
}

void MomentScreen::stop() {
  loadTask_.cancel();
  model_->cancelLoading();
}

void MomentScreen::close() {
  if (callbacks_.close) callbacks_.close();
}

void MomentScreen::openTimeline() {
  if (callbacks_.openTimeline) callbacks_.openTimeline(model_->currentMoment().capturedAt);
}

void MomentScreen::copySelection(const QString& text) {
  if (!text.isEmpty()) desktop_->copyText(text);
}

void MomentScreen::updatePicture() {
  const auto& image = model_->image();
  picture_ = image ? toImage(*image) : QImage();
}

QImage MomentScreen::thumbnail(qint64 id) const {
  const auto& images = model_->neighborImages();
  const auto it = images.find(id);
  return it == images.end() ? QImage() : toImage(it->second);
}

void MomentScreen::rebuildDetail() {
  blocks_.clear();
  const auto& detail = model_->detail();
  pictureText_ = PictureText(detail ? detail->lines : std::vector<model::TextLine>{});
  if (!detail) return;
  const QStringList& terms = model_->highlightedTerms();
  for (const ReadingBlock& block : TextReadingOrder::blocks(detail->lines)) {
    QVariantMap out;
    switch (block.kind) {
      case ReadingBlock::Kind::Text: {
        QStringList lines;
        for (const ReadingLine& line : block.lines)
          lines << (line.isDetail ? markedHtml(line.text, terms, secondary(captionSize))
                                  : markedHtml(line.text, terms, reading()));
        out[QStringLiteral("kind")] = QStringLiteral("text");
        out[QStringLiteral("html")] = lines.join(QStringLiteral("<br/>"));
        break;
      }
      case ReadingBlock::Kind::Items: {
        QStringList items;
        for (const QString& item : block.items) items << markedHtml(item, terms, reading());
        out[QStringLiteral("kind")] = QStringLiteral("items");
        out[QStringLiteral("items")] = items;
        break;
      }
      case ReadingBlock::Kind::Entries: {
        QVariantList entries;
        for (const ReadingEntry& entry : block.entries) {
          QStringList details;
          for (const QString& d : entry.details)
            details << markedHtml(d, terms, secondary(captionSize));
          entries << QVariantMap{{"title", markedHtml(entry.title, terms, reading())},
                                 {"value", markedHtml(entry.value, terms, secondary(captionSize))},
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

QString MomentScreen::clockText() const {
  return ToviFormat::clock(model_->currentMoment().capturedAt);
}
QString MomentScreen::dayText() const {
  return ToviFormat::day(model_->currentMoment().capturedAt);
}

QString MomentScreen::titleText() const {
  const model::Moment& m = model_->currentMoment();
  return model::WindowTitle::clean(m.windowTitle, m.app.name).value_or(m.app.name);
}

QString MomentScreen::appMonogram() const {
  const QString name = appName().trimmed();
  return name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
}

QString MomentScreen::visitsTodayText() const {
  return QString::number(hasDetail() ? model_->detail()->visitsToday : 0);
}

std::vector<model::Moment> MomentScreen::filmstripMoments() const {
  const model::Moment& current = model_->currentMoment();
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
  for (std::size_t i = 0; i < moments.size(); ++i)
    if (moments[i].id == model_->currentMoment().id) return static_cast<int>(i);
  return -1;
}

void MomentScreen::selectFilmstrip(int index) {
  const auto moments = filmstripMoments();
  if (index < 0 || index >= static_cast<int>(moments.size())) return;
  model_->select(moments[static_cast<std::size_t>(index)]);
}

std::vector<MomentScreen::Mark> MomentScreen::marks(const QRectF& fitted) const {
  std::vector<Mark> out;
  if (fitted.isEmpty()) return out;
  for (const QRectF& box : model_->matchedBoxes()) {
    const QRectF r = boxInFrame(box, fitted);
    const double outset = std::max(1.0, 0.2 * r.height());
    const QRectF grown = r.adjusted(-outset, -outset, outset, outset);
    out.push_back({grown, std::min(0.3 * grown.height(), 4.0)});
  }
  return out;
}

QVariantMap MomentScreen::type() const {
  return {{"eyebrow", style(11, QFont::Medium, 0.22)},
          {"chipTitle", style(12, QFont::Medium)},
          {"icon", style(15, QFont::Medium)},
          {"panelTitle", style(20, QFont::DemiBold, -0.4)},
          {"title", style(22, QFont::DemiBold, -0.44)},
          {"clock", style(24, QFont::Medium, -0.48)}};
}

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
  QQmlContext* parentContext = host ? qmlContext(host) : nullptr;
  QQmlComponent component(engine, QUrl(QString::fromLatin1(qmlUrl)));
  // (Qt 6.4 crashes when a component that failed is asked for an object with properties.)
  QObject* made = !component.isReady()
                      ? nullptr
                      : component.createWithInitialProperties(
                            {{QStringLiteral("moment"), QVariant::fromValue(this)}},
                            parentContext ? parentContext : engine->rootContext());
  auto* item = qobject_cast<QQuickItem*>(made);
  if (!item) {
    qWarning("%s", qPrintable(component.errorString()));
    delete made;
    return nullptr;
  }
  setParent(item);
  return item;
}

}  // namespace tovi::ui
