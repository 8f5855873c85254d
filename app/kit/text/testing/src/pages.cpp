/*
 * Paints synthetic screens with Qt, either a plain stack of text lines or one of five mock screens
 * (document, terminal, code, spreadsheet, chat) in a light or dark theme, and scores a
 * recognizer's output against what was painted. Every piece of text goes through drawLine, which
 * paints onto page.image and appends the text with its tight ink rectangle to page.lines, so lines
 * are listed in the order they were drawn. A GUI application must exist before any font or painter
 * is used: renderLines, renderDesktop and renderScreen call ensureGuiApplication themselves, while
 * direct callers of drawLine must have done so. words and wordRecall compare texts as multisets of
 * punctuation-trimmed words.
 */
#include "tovi/text/testing/pages.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <cstdlib>
#include <map>

namespace tovi::text::testing {

// Returns at once when a GUI application exists; otherwise it creates one, keeps it in static
// storage and never deletes it, so it lasts until the process exits.
void ensureGuiApplication() {
  // qobject_cast gives null both when there is no application and when the existing one is only a
  // QCoreApplication, which the next line tells apart.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (QCoreApplication::instance()) std::abort();  // a plain QCoreApplication cannot draw text
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // argc and argv are static because Qt requires them to stay valid for the whole lifetime of the
  // application object.
  static int argc = 1;
  static char name[] = "tovi-text-tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

// Builds a frame whose pixel view points into a QImage owned by the shared pointer stored in the
// same TextFrame, so the view stays valid for as long as the frame is held, whatever later happens
// to this Page.
TextFrame Page::frame() const {
  auto copy = std::make_shared<const QImage>(image.convertToFormat(QImage::Format_ARGB32));
  return TextFrame{{copy->constBits(), copy->width(), copy->height(), copy->bytesPerLine()}, copy};
}

// Texts of the drawn lines, in drawing order.
std::vector<QString> Page::texts() const {
  std::vector<QString> out;
  for (const auto& line : lines) out.push_back(line.text);
  return out;
}

namespace {

// The single font recipe behind every drawn line; the size is set in pixels, so glyph sizes do not
// depend on the image's DPI settings.
QFont pageFont(int pixelSize, const QString& family = QStringLiteral("DejaVu Sans"),
               bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Theme colours: ground fills the whole page, bar and panel are the desktop's top strip and left
// column, ink is body text and dimInk secondary text.
struct Colours {
  QColor ground, panel, bar, ink, dimInk;
};

// Any theme other than light gets the dark set.
Colours coloursOf(Theme theme) {
  if (theme == Theme::light)
    return {QColor(0xff, 0xff, 0xff), QColor(0xee, 0xf0, 0xf3), QColor(0xe2, 0xe4, 0xe8),
            QColor(0x1f, 0x23, 0x28), QColor(0x4a, 0x4f, 0x57)};
  return {QColor(0x1e, 0x1e, 0x1e), QColor(0x25, 0x26, 0x2b), QColor(0x32, 0x33, 0x38),
          QColor(0xd4, 0xd4, 0xd4), QColor(0xa8, 0xad, 0xb5)};
}

}  // namespace

// Convenience overload using the default sans family at its default weight.
DrawnLine drawLine(Page& page, const QString& text, QPoint baseline, int pixelSize, QColor ink) {
  return drawLine(page, text, baseline, pixelSize, ink, QStringLiteral("DejaVu Sans"));
}

// Paints text with the left end of its baseline at baseline, records the glyphs' tight bounding
// box in page coordinates and returns it, so callers can place the next piece after
// line.ink.right().
DrawnLine drawLine(Page& page, const QString& text, QPoint baseline, int pixelSize, QColor ink,
                   const QString& family, bool bold) {
  const QFont font = pageFont(pixelSize, family, bold);
  QPainter painter(&page.image);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(baseline, text);
  // Ends the painting explicitly before the rectangle is measured and the line recorded.
  painter.end();
  // tightBoundingRect is relative to a baseline at the origin (its top is negative, above the
  // baseline); translating by baseline puts it on the page, e.g. a top of -14 at baseline y 95
  // becomes 81.
  const QRect ink_ = QFontMetrics(font).tightBoundingRect(text).translated(baseline);
  DrawnLine line{text, ink_};
  // The line is recorded even when it falls partly or wholly outside the image, where the painter
  // clips it.
  page.lines.push_back(line);
  return line;
}

// Lays lines top to bottom at origin.x; the first baseline is origin.y plus the font ascent so the
// first line's box starts at origin.y, and each next baseline is one font height plus lineGap
// lower.
Page renderLines(QSize size, Theme theme, const std::vector<QString>& lines, int pixelSize,
                 QPoint origin, int lineGap) {
  ensureGuiApplication();
  const Colours c = coloursOf(theme);
  Page page;
  page.image = QImage(size, QImage::Format_ARGB32);
  page.image.fill(c.ground);
  // Metrics come from the same font drawLine uses by default, so the spacing matches the painted
  // glyphs.
  const QFontMetrics metrics(pageFont(pixelSize));
  int baseline = origin.y() + metrics.ascent();
  for (const QString& text : lines) {
    drawLine(page, text, {origin.x(), baseline}, pixelSize, c.ink);
    baseline += metrics.height() + lineGap;
  }
  return page;
}

// Desktop screen: a 44-pixel top bar, a 300-pixel left panel with 14 items, a title just right of
// the panel, and 20 prose lines; coordinates are fixed, so on a small size the lower lines are
// clipped but still listed in page.lines.
Page renderDesktop(Theme theme, QSize size) {
  ensureGuiApplication();
  const Colours c = coloursOf(theme);
  Page page;
  page.image = QImage(size, QImage::Format_ARGB32);
  page.image.fill(c.ground);
  {
    QPainter painter(&page.image);
    painter.fillRect(QRect(0, 0, size.width(), 44), c.bar);
    // The panel starts below the bar and runs to the bottom edge.
    painter.fillRect(QRect(0, 44, 300, size.height() - 44), c.panel);
  }
  drawLine(page, QStringLiteral("Project notes - Quarterly planning 2026"), {320, 28}, 14, c.ink);

  // Items are UTF-8, so the accented entry is decoded by fromUtf8 below.
  static const char* const sidebar[] = {
      "Inbox",         "Drafts",        "Sent mail",    "Archive 2025", "Meeting notes",
      "Budget review", "Travel plans",  "Recipes",      "Reading list", "Año nuevo",
      "Invoices 4471", "Design system", "Team updates", "Release 3.2"};
  // Sidebar baselines run from 90 in 30-pixel steps, the last of the 14 at 480.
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
  // Prose baselines run from 100 in 28-pixel steps, the last of the 20 at 632.
  y = 100;
  for (const char* line : prose) {
    drawLine(page, QString::fromUtf8(line), {340, y}, 15, c.ink);
    y += 28;
  }
  return page;
}

namespace {

const QString kMono = QStringLiteral("DejaVu Sans Mono");
const QString kSans = QStringLiteral("DejaVu Sans");

// Every mock screen built here has this fixed 1920×1080 size.
Page blank(QColor ground) {
  Page page;
  page.image = QImage(QSize(1920, 1080), QImage::Format_ARGB32);
  page.image.fill(ground);
  return page;
}

// The painter ends on return, so drawLine can paint on the image right after.
void fill(Page& page, QRect rect, QColor colour) {
  QPainter painter(&page.image);
  painter.fillRect(rect, colour);
}

// Terminal screen: a 30-pixel title strip with a bold title, then 28 monospace rows 35 pixels
// apart from baseline 70 (the last at 1015); command rows are drawn as prompt, path and command
// pieces, output rows as one line at x 12.
Page renderTerminal(Theme theme) {
  const bool light = theme == Theme::light;
  const QColor ground = light ? QColor(0xff, 0xff, 0xff) : QColor(0x12, 0x12, 0x12);
  const QColor ink = light ? QColor(0x10, 0x10, 0x10) : QColor(0xe6, 0xe6, 0xe6);
  const QColor prompt = light ? QColor(0x1a, 0x6b, 0x1a) : QColor(0x8a, 0xe2, 0x34);
  const QColor path = light ? QColor(0x1f, 0x4e, 0xa8) : QColor(0x72, 0x9f, 0xcf);
  Page page = blank(ground);
  fill(page, QRect(0, 0, 1920, 30), light ? QColor(0xdd, 0xdd, 0xdd) : QColor(0x2d, 0x2d, 0x2d));
  drawLine(page, QStringLiteral("maria@atlas: ~/projects/harbor"), {840, 21}, 14, ink, kSans, true);
  struct Row {
    const char* text;
    // Command rows get the coloured prompt and path before their text; output rows do not.
    bool command;
  };
  static const Row rows[] = {
      {"git status", true},
      {"On branch release-2.4", false},
      {"Changes not staged for commit:", false},
      {"modified:   src/parser/tokens.cpp", false},
      {"modified:   tests/parser_test.cpp", false},
      {"ls -l build/logs", true},
      {"-rw-r--r-- 1 maria staff  48213 Mar 14 09:12 compile.log", false},
      {"-rw-r--r-- 1 maria staff   1937 Mar 14 09:14 tests.log", false},
      {"grep -n timeout config/server.toml", true},
      {"42:request_timeout = 30", false},
      {"87:idle_timeout = 600", false},
      {"make -j4 install", true},
      {"Compiling parser/tokens.cpp", false},
      {"Linking harbor-server", false},
      {"Installing to /usr/local/bin/harbor-server", false},
      {"python3 scripts/report.py --month march", true},
      {"Report written to reports/march-summary.csv (312 rows)", false},
      {"curl -s https://example.org/status | head -3", true},
      {"status: healthy", false},
      {"uptime: 14 days, 6 hours", false},
      {"ssh backup@archive.local df -h /srv", true},
      {"Filesystem      Size  Used Avail Use% Mounted on", false},
      {"/dev/sdb1       1.8T  1.1T  704G  61% /srv", false},
      {"tail -n 2 /var/log/nginx/access.log", true},
      {"GET /api/orders/88213 200 1532 bytes", false},
      {"POST /api/login 302 0 bytes", false},
      {"echo $EDITOR", true},
      {"vim", false},
  };
  int y = 70;
  for (const Row& row : rows) {
    if (row.command) {
      // Each piece starts 18 pixels after the previous piece's ink, so the gap follows the
      // measured glyphs rather than a character count.
      const DrawnLine who =
          drawLine(page, QStringLiteral("maria@atlas"), {12, y}, 16, prompt, kMono, true);
      const DrawnLine where = drawLine(page, QStringLiteral("~/projects/harbor$"),
                                       {who.ink.right() + 18, y}, 16, path, kMono, true);
      drawLine(page, QString::fromUtf8(row.text), {where.ink.right() + 18, y}, 16, ink, kMono);
    } else {
      drawLine(page, QString::fromUtf8(row.text), {12, y}, 16, ink, kMono);
    }
    y += 35;
  }
  return page;
}

Page renderCode(Theme theme) {
  const bool light = theme == Theme::light;
  const QColor ground = light ? QColor(0xff, 0xff, 0xff) : QColor(0x1e, 0x1e, 0x1e);
  const QColor side = light ? QColor(0xf3, 0xf3, 0xf3) : QColor(0x25, 0x25, 0x26);
  const QColor ink = light ? QColor(0x1f, 0x1f, 0x1f) : QColor(0xd4, 0xd4, 0xd4);
  const QColor dim = light ? QColor(0x6e, 0x76, 0x81) : QColor(0x85, 0x85, 0x85);
  const QColor keyword = light ? QColor(0x00, 0x00, 0xc0) : QColor(0x56, 0x9c, 0xd6);
  const QColor string = light ? QColor(0xa3, 0x15, 0x15) : QColor(0xce, 0x91, 0x78);
  Page page = blank(ground);
  fill(page, QRect(0, 0, 280, 1080), side);
  fill(page, QRect(280, 0, 1640, 36), side);
  static const char* const files[] = {"main.cpp",       "parser.cpp", "parser.h",    "tokens.cpp",
                                      "tokens.h",       "server.cpp", "config.toml", "README.md",
                                      "CMakeLists.txt", "report.py"};
  int y = 70;
  for (const char* file : files) {
    drawLine(page, QString::fromUtf8(file), {28, y}, 14, ink, kSans);
    y += 28;
  }
  drawLine(page, QStringLiteral("parser.cpp"), {300, 24}, 14, ink, kSans);
  struct Piece {
    const char* text;
    // kind selects the colour in the loop below; the closing line also uses 3, which is drawn dim.
    int kind;  // 0 plain, 1 keyword, 2 string
  };
  using Line = std::vector<Piece>;
  static const std::vector<Line> lines = {
      {{"#include", 1}, {"\"parser.h\"", 2}},
      {{"namespace", 1}, {"harbor {", 0}},
      {{"Token", 0}, {"Parser::next()", 0}, {"{", 0}},
      {{"while", 1}, {"(position_ < source_.size()) {", 0}},
      {{"const", 1}, {"char c = source_[position_];", 0}},
      {{"if", 1}, {"(c == '#') return comment();", 0}},
      {{"if", 1}, {"(isdigit(c)) return number();", 0}},
      {{"if", 1}, {"(c == '\"') return quoted();", 0}},
      {{"++position_;", 0}},
      {{"}", 0}},
      {{"return", 1}, {"Token::end(line_);", 0}},
      {{"}", 0}},
      {{"void", 1}, {"Parser::fail(const std::string& message) {", 0}},
      {{"throw", 1}, {"ParseError(line_, message);", 0}},
      {{"}", 0}},
      {{"log(", 0}, {"\"unexpected character at line\"", 2}, {", line_);", 0}},
      {{"constexpr", 1}, {"int kMaximumDepth = 64;", 0}},
      {{"static_assert", 1}, {"(kMaximumDepth > 8);", 0}},
      {{"std::vector<Token> tokens;", 0}},
      {{"for", 1}, {"(auto& token : tokens) print(token.text);", 0}},
      {{"auto", 1}, {"total = std::accumulate(sizes.begin(), sizes.end(), 0);", 0}},
      {{"settings.timeout =", 0}, {"\"30 seconds\"", 2}, {";", 0}},
      {{"}", 0}, {"// namespace harbor", 3}},
  };
  // One indent level per entry of lines, read with the same index, so both lists must keep the
  // same length (23).
  const int indent[] = {0, 0, 0, 1, 2, 2, 2, 2, 2, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0};
  y = 70;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Line numbers start at 1 and sit at x 300 in the dim colour.
    drawLine(page, QString::number(i + 1), {300, y}, 14, dim, kMono);
    // Code starts at 360 plus 34 pixels per level, e.g. level 2 starts at 428.
    int x = 360 + 34 * indent[i];
    for (const Piece& piece : lines[i]) {
      const QColor colour = piece.kind == 1   ? keyword
                            : piece.kind == 2 ? string
                            : piece.kind == 3 ? dim
                                              : ink;
      // Pieces are laid 10 pixels after the previous piece's ink, so the spaces between them come
      // from this gap, not from the text.
      x = drawLine(page, QString::fromUtf8(piece.text), {x, y}, 15, colour, kMono).ink.right() + 10;
    }
    y += 26;
  }
  return page;
}

// Spreadsheet screen: a 90-pixel header strip, a 50-pixel row-number column, a grid of 150×30
// cells, 12 column headings and 30 data rows whose values are computed from the row index.
Page renderSpreadsheet(Theme theme) {
  const bool light = theme == Theme::light;
  const QColor ground = light ? QColor(0xff, 0xff, 0xff) : QColor(0x20, 0x21, 0x24);
  const QColor header = light ? QColor(0xf1, 0xf3, 0xf4) : QColor(0x2d, 0x2f, 0x33);
  const QColor grid = light ? QColor(0xdc, 0xdc, 0xdc) : QColor(0x3c, 0x40, 0x43);
  const QColor ink = light ? QColor(0x20, 0x21, 0x24) : QColor(0xe8, 0xea, 0xed);
  Page page = blank(ground);
  const int left = 50, top = 90, width = 150, height = 30;
  fill(page, QRect(0, 0, 1920, top), header);
  fill(page, QRect(0, top, left, 1080 - top), header);
  drawLine(page, QStringLiteral("Quarterly sales 2026"), {20, 30}, 16, ink, kSans, true);
  {
    // Scoped so this painter ends before the headings are drawn; vertical lines start one cell
    // height above top so the heading cells get borders too.
    QPainter painter(&page.image);
    painter.setPen(grid);
    for (int x = left; x < 1920; x += width) painter.drawLine(x, top - height, x, 1080);
    for (int y = top; y < 1080; y += height) painter.drawLine(0, y, 1920, y);
  }
  static const char* const heads[] = {"Region", "Product", "January", "February",
                                      "March",  "Total",   "Target",  "Margin",
                                      "Owner",  "Status",  "Updated", "Notes"};
  // Headings sit 9 pixels above top, inside the heading row; the count 12 matches heads and the
  // cells of each row.
  for (int c = 0; c < 12; ++c)
    drawLine(page, QString::fromUtf8(heads[c]), {left + c * width + 8, top - 9}, 13, ink, kSans,
             true);
  static const char* const regions[] = {"North", "South", "East", "West", "Central"};
  static const char* const products[] = {"Lamps", "Chairs", "Desks", "Shelves"};
  static const char* const owners[] = {"Maria", "Jonas", "Aiko", "Pedro", "Lena", "Omar"};
  static const char* const states[] = {"open", "closed", "review", "late"};
  for (int r = 0; r < 30; ++r) {
    // Row r's baseline is 9 pixels above its cell's lower grid line: r 0 gives 111 in the cell
    // spanning 90 to 120, and r 29 gives 981.
    const int y = top + (r + 1) * height - 9;
    // Row labels start at 2, as if the headings were row 1.
    drawLine(page, QString::number(r + 2), {12, y}, 12, ink, kSans);
    // Arithmetic in place of random numbers keeps every run identical: r 1 gives 1579, 1513 and
    // 1771, so its total cell reads 4863.
    const int january = 1200 + (r * 379) % 2300, february = 900 + (r * 613) % 2800,
              march = 1500 + (r * 271) % 1900;
    // Same order as heads; column c is drawn at left + c × 150 + 8, e.g. column 11 at 1708.
    const QString cells[] = {QString::fromUtf8(regions[r % 5]),
                             QString::fromUtf8(products[r % 4]),
                             QString::number(january),
                             QString::number(february),
                             QString::number(march),
                             QString::number(january + february + march),
                             QString::number(4000 + (r * 97) % 3000),
                             QStringLiteral("%1%").arg(8 + (r * 7) % 23),
                             QString::fromUtf8(owners[r % 6]),
                             QString::fromUtf8(states[r % 4]),
                             QStringLiteral("2026-03-%1").arg(1 + r % 28, 2, 10, QChar('0')),
                             r % 3 == 0 ? QStringLiteral("call back") : QStringLiteral("ok")};
    for (int c = 0; c < 12; ++c) drawLine(page, cells[c], {left + c * width + 8, y}, 13, ink);
  }
  return page;
}

// Chat screen: a 360-pixel contact column with nine bold names and dim previews 64 pixels apart,
// then eight message bubbles 118 pixels apart, placed at x 1100 when marked mine and at x 400
// otherwise.
Page renderChat(Theme theme) {
  const bool light = theme == Theme::light;
  const QColor ground = light ? QColor(0xff, 0xff, 0xff) : QColor(0x1a, 0x1d, 0x21);
  const QColor side = light ? QColor(0xf0, 0xf2, 0xf5) : QColor(0x22, 0x25, 0x2a);
  const QColor theirs = light ? QColor(0xe9, 0xec, 0xef) : QColor(0x2f, 0x33, 0x3a);
  const QColor mine = light ? QColor(0xd2, 0xe8, 0xff) : QColor(0x1f, 0x4f, 0x8a);
  const QColor ink = light ? QColor(0x1b, 0x1e, 0x23) : QColor(0xe4, 0xe6, 0xeb);
  const QColor dim = light ? QColor(0x60, 0x66, 0x70) : QColor(0x9a, 0xa0, 0xa8);
  Page page = blank(ground);
  fill(page, QRect(0, 0, 360, 1080), side);
  static const char* const contacts[] = {"Design team", "Maria Lopez", "Jonas Berg",
                                         "Family",      "Aiko Tanaka", "Release 3.2",
                                         "Pedro Alves", "Book club",   "Lena Fischer"};
  static const char* const previews[] = {
      "New mockups are up", "See you at noon",      "Sent the invoice",
      "Dinner on Sunday?",  "Thanks for the notes", "Build 1187 is green",
      "Running late today", "Chapter nine next",    "Call me back please"};
  int y = 60;
  // The bound 9 matches the length of contacts and previews.
  for (int i = 0; i < 9; ++i) {
    drawLine(page, QString::fromUtf8(contacts[i]), {24, y}, 15, ink, kSans, true);
    drawLine(page, QString::fromUtf8(previews[i]), {24, y + 22}, 13, dim, kSans);
    y += 64;
  }
  struct Message {
    const char* name;
    const char* time;
    const char* text;
    bool mine;
  };
  static const Message messages[] = {
      {"Maria Lopez", "09:41", "Good morning! Did you see the new budget figures?", false},
      {"You", "09:43", "Yes, the March numbers look better than expected.", true},
      {"Maria Lopez", "09:44", "Can we move the review to Thursday at 15:30?", false},
      {"You", "09:46", "Thursday works. I will book the small meeting room.", true},
      {"Maria Lopez", "09:47", "Great, please bring the printed report as well.", false},
      {"You", "09:52", "Sure. Should I invite Jonas and Aiko too?", true},
      {"Maria Lopez", "09:53", "Only Jonas, Aiko is travelling until Friday.", false},
      {"You", "10:05", "Done, the invitation went out to both of you.", true},
  };
  y = 60;
  for (const Message& m : messages) {
    const int x = m.mine ? 1100 : 400;
    // A bubble spans from 22 above the name's baseline to 56 below it, enclosing both the name and
    // the text drawn 30 lower.
    fill(page, QRect(x, y - 22, 640, 78), m.mine ? mine : theirs);
    const DrawnLine name =
        drawLine(page, QString::fromUtf8(m.name), {x + 16, y}, 14, ink, kSans, true);
    // The time follows the name's measured ink with a 14-pixel gap.
    drawLine(page, QString::fromUtf8(m.time), {name.ink.right() + 14, y}, 12, dim, kSans);
    drawLine(page, QString::fromUtf8(m.text), {x + 16, y + 30}, 15, ink, kSans);
    y += 118;
  }
  return page;
}

}  // namespace

// Returns a fixed name per kind; "?" comes back only for a value outside the listed enumerators.
const char* nameOf(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::document: return "document";
    case ScreenKind::terminal: return "terminal";
    case ScreenKind::code: return "code";
    case ScreenKind::spreadsheet: return "spreadsheet";
    case ScreenKind::chat: return "chat";
  }
  return "?";
}

// Ensures the GUI application, then dispatches on kind; a value outside the listed enumerators
// falls back to the document screen.
Page renderScreen(ScreenKind kind, Theme theme) {
  ensureGuiApplication();
  switch (kind) {
    case ScreenKind::document: return renderDesktop(theme);
    case ScreenKind::terminal: return renderTerminal(theme);
    case ScreenKind::code: return renderCode(theme);
    case ScreenKind::spreadsheet: return renderSpreadsheet(theme);
    case ScreenKind::chat: return renderChat(theme);
  }
  return renderDesktop(theme);
}

// Splits each text on spaces, dropping empty pieces, and trims characters that are neither letters
// nor digits from both ends while keeping inner ones: "(312 rows)" gives "312" and "rows", "2,316"
// stays whole, and a lone dash disappears.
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

// Share of truth words found in read, matched exactly and case-sensitively, with each read word
// used once: truth {a, a, b} against read {a, c} finds one and gives 1/3. An empty truth scores
// 1.0.
double wordRecall(const std::vector<QString>& truth, const std::vector<QString>& read) {
  if (truth.empty()) return 1.0;
  std::map<QString, int> available;
  for (const QString& w : read) ++available[w];
  int found = 0;
  for (const QString& w : truth) {
    auto it = available.find(w);
    // Every entry starts at one or more; the count going down consumes one read occurrence, so a
    // repeated truth word needs as many copies in read.
    if (it != available.end() && it->second > 0) {
      --it->second;
      ++found;
    }
  }
  return double(found) / double(truth.size());
}

// Texts of recognized lines, in their given order.
std::vector<QString> texts(const std::vector<RecognizedLine>& lines) {
  std::vector<QString> out;
  for (const auto& line : lines) out.push_back(line.text);
  return out;
}

}  // namespace tovi::text::testing
