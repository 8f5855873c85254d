#include "tovi/text/testing/pages.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <cstdlib>
#include <map>

namespace tovi::text::testing {

void ensureGuiApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (QCoreApplication::instance()) std::abort();  // a plain QCoreApplication cannot draw text
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "tovi-text-tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

TextFrame Page::frame() const {
  auto copy = std::make_shared<const QImage>(image.convertToFormat(QImage::Format_ARGB32));
  return TextFrame{{copy->constBits(), copy->width(), copy->height(), copy->bytesPerLine()}, copy};
}

std::vector<QString> Page::texts() const {
  std::vector<QString> out;
  for (const auto& line : lines) out.push_back(line.text);
  return out;
}

namespace {

QFont pageFont(int pixelSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

struct Colours {
  QColor ground, panel, bar, ink, dimInk;
};

Colours coloursOf(Theme theme) {
  if (theme == Theme::light)
    return {QColor(0xff, 0xff, 0xff), QColor(0xee, 0xf0, 0xf3), QColor(0xe2, 0xe4, 0xe8),
            QColor(0x1f, 0x23, 0x28), QColor(0x4a, 0x4f, 0x57)};
  return {QColor(0x1e, 0x1e, 0x1e), QColor(0x25, 0x26, 0x2b), QColor(0x32, 0x33, 0x38),
          QColor(0xd4, 0xd4, 0xd4), QColor(0xa8, 0xad, 0xb5)};
}

}  // namespace

DrawnLine drawLine(Page& page, const QString& text, QPoint baseline, int pixelSize, QColor ink) {
  const QFont font = pageFont(pixelSize);
  QPainter painter(&page.image);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(baseline, text);
  painter.end();
  const QRect ink_ = QFontMetrics(font).tightBoundingRect(text).translated(baseline);
  DrawnLine line{text, ink_};
  page.lines.push_back(line);
  return line;
}

Page renderLines(QSize size, Theme theme, const std::vector<QString>& lines, int pixelSize,
                 QPoint origin, int lineGap) {
  ensureGuiApplication();
  const Colours c = coloursOf(theme);
  Page page;
  page.image = QImage(size, QImage::Format_ARGB32);
  page.image.fill(c.ground);
  const QFontMetrics metrics(pageFont(pixelSize));
  int baseline = origin.y() + metrics.ascent();
  for (const QString& text : lines) {
    drawLine(page, text, {origin.x(), baseline}, pixelSize, c.ink);
    baseline += metrics.height() + lineGap;
  }
  return page;
}

Page renderDesktop(Theme theme, QSize size) {
  ensureGuiApplication();
  const Colours c = coloursOf(theme);
  Page page;
  page.image = QImage(size, QImage::Format_ARGB32);
  page.image.fill(c.ground);
  {
    QPainter painter(&page.image);
    painter.fillRect(QRect(0, 0, size.width(), 44), c.bar);
    painter.fillRect(QRect(0, 44, 300, size.height() - 44), c.panel);
  }
  drawLine(page, QStringLiteral("Project notes - Quarterly planning 2026"), {320, 28}, 14, c.ink);

  static const char* const sidebar[] = {
      "Inbox",         "Drafts",        "Sent mail",    "Archive 2025", "Meeting notes",
      "Budget review", "Travel plans",  "Recipes",      "Reading list", "Año nuevo",
      "Invoices 4471", "Design system", "Team updates", "Release 3.2"};
  int y = 90;
  for (const char* item : sidebar) {
    drawLine(page, QString::fromUtf8(item), {32, y}, 13, c.dimInk);
    y += 30;
  }

  static const char* const prose[] = {
      "The quarterly review starts on Monday at 09:30 in the large meeting room.",
      "Please bring the budget figures for March, April and May, rounded to 1,000 euros.",
      "Our release 3.2 fixed 148 reported issues and shipped to 12,480 users last week.",
      "El año pasado el equipo trabajó en la migración de los datos del cliente.",
      "Invoice 2026-0417 is due on the 15th; the amount is 3,275.40 including tax.",
      "The new search index answers most queries in under 40 milliseconds.",
      "Remember to renew the domain before the certificate expires in 21 days.",
      "Lunch options: pasta, grilled vegetables, tomato soup and a fresh salad.",
      "Mañana revisamos el diseño de la página principal con el cliente.",
      "The build server compiled 2,316 files and ran 9,842 tests without a failure.",
      "Shipping address: 742 Evergreen Terrace, Springfield, postcode 58008.",
      "Keep the draft short: three paragraphs, one chart, and a clear request.",
      "Temperature in the server room stayed between 19 and 23 degrees today.",
      "The team voted to move the weekly sync from Thursday to Wednesday morning.",
      "Phone the supplier about order 88213 and ask for the corrected delivery date.",
      "Battery health is at 87 percent after 412 charge cycles.",
      "Read chapter seven before the workshop and note two questions for the speaker.",
      "La reunión de diseño empieza a las 16:00 en la sala pequeña.",
      "Backups completed at 02:14 with 63 gigabytes copied to the archive disk.",
      "Ask Maria whether the conference badge covers the evening dinner as well.",
  };
  y = 100;
  for (const char* line : prose) {
    drawLine(page, QString::fromUtf8(line), {340, y}, 15, c.ink);
    y += 28;
  }
  return page;
}

std::vector<QString> words(const std::vector<QString>& texts) {
  std::vector<QString> out;
  for (const QString& text : texts) {
    for (QString word : text.split(QChar(' '), Qt::SkipEmptyParts)) {
      while (!word.isEmpty() && !word.front().isLetterOrNumber()) word.remove(0, 1);
      while (!word.isEmpty() && !word.back().isLetterOrNumber()) word.chop(1);
      if (!word.isEmpty()) out.push_back(word);
    }
  }
  return out;
}

double wordRecall(const std::vector<QString>& truth, const std::vector<QString>& read) {
  if (truth.empty()) return 1.0;
  std::map<QString, int> available;
  for (const QString& w : read) ++available[w];
  int found = 0;
  for (const QString& w : truth) {
    auto it = available.find(w);
    if (it != available.end() && it->second > 0) {
      --it->second;
      ++found;
    }
  }
  return double(found) / double(truth.size());
}

std::vector<QString> texts(const std::vector<RecognizedLine>& lines) {
  std::vector<QString> out;
  for (const auto& line : lines) out.push_back(line.text);
  return out;
}

}  // namespace tovi::text::testing
