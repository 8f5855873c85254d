#pragma once
// Pictures of known text, drawn with a fixed font, and how much of it a read recovered.
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <memory>
#include <vector>

#include "tovi/text/text_recognizer.h"

namespace tovi::text::testing {

enum class Theme { light, dark };

// One line as drawn: its text and the pixels its ink covers.
struct DrawnLine {
  QString text;
  QRect ink;
};

struct Page {
  QImage image;  // 32-bit BGRA (QImage::Format_ARGB32 on a little-endian machine)
  std::vector<DrawnLine> lines;

  // The picture as the recognizer takes it; the frame keeps a copy of the image alive.
  TextFrame frame() const;
  std::vector<QString> texts() const;
};

// Makes sure a QGuiApplication exists (offscreen), so that fonts can be drawn.
void ensureGuiApplication();

// A plain page: `lines` drawn one under the other from `origin` in DejaVu Sans at `pixelSize`.
Page renderLines(QSize size, Theme theme, const std::vector<QString>& lines, int pixelSize = 18,
                 QPoint origin = {40, 40}, int lineGap = 14);

// Draws `text` onto `page` at `baseline` in DejaVu Sans; returns and records the drawn line.
DrawnLine drawLine(Page& page, const QString& text, QPoint baseline, int pixelSize, QColor ink);
// The same in another DejaVu family ("DejaVu Sans Mono"), bold when asked.
DrawnLine drawLine(Page& page, const QString& text, QPoint baseline, int pixelSize, QColor ink,
                   const QString& family, bool bold = false);

// A desktop-like screen: a title bar, a sidebar of short items on a darker (light theme) or
// lighter (dark theme) ground, and a main column of prose with numbers and Spanish words.
Page renderDesktop(Theme theme, QSize size = {1920, 1080});

// The kinds of screens text is read from, each drawn as a 1920 x 1080 frame of known text.
enum class ScreenKind { document, terminal, code, spreadsheet, chat };
inline constexpr ScreenKind kScreenKinds[] = {ScreenKind::document, ScreenKind::terminal,
                                              ScreenKind::code, ScreenKind::spreadsheet,
                                              ScreenKind::chat};
const char* nameOf(ScreenKind kind);
// A document is renderDesktop(); a terminal shows shell sessions in a monospaced font; code an
// editor with line numbers and coloured syntax; a spreadsheet a grid of figures and labels;
// chat a list of conversations and message bubbles with names and times.
Page renderScreen(ScreenKind kind, Theme theme);

// The words of `texts` with surrounding punctuation dropped.
std::vector<QString> words(const std::vector<QString>& texts);
// Share (0 to 1) of the truth's words found among the read words, each read word counting once.
double wordRecall(const std::vector<QString>& truth, const std::vector<QString>& read);
std::vector<QString> texts(const std::vector<RecognizedLine>& lines);

}  // namespace tovi::text::testing
