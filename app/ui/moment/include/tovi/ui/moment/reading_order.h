// Reading the recognised text lines of one frame the way a person would: fragments joined into
// rows, rows grouped into columns (with values attached to their labels), and the result read as
// a flat order for copying or as blocks (paragraphs, item lists, title and value entries).
// Boxes are normalised to 0..1 with the origin at the top left and y growing downward.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "tovi/model/moments.h"

namespace tovi::ui {

using model::TextLine;

// One line of a column with the value lines attached to it (a label and its values).
struct TextPiece {
  TextLine line;
  std::vector<TextLine> values;  // by minX ascending

  friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

// A line of a paragraph; details are shown in the secondary style.
struct ReadingLine {
  QString text;
  bool isDetail = false;

  friend bool operator==(const ReadingLine&, const ReadingLine&) = default;
};

// A title and value pair with at most two short lines under the title.
struct ReadingEntry {
  QString title;
  QString value;  // the label's values joined with two spaces
  QStringList details;

  friend bool operator==(const ReadingEntry&, const ReadingEntry&) = default;
};

// A paragraph of lines, a list of short items, or a list of title and value entries.
struct ReadingBlock {
  enum class Kind { Text, Items, Entries };

  Kind kind = Kind::Text;
  std::vector<ReadingLine> lines;     // Text
  QStringList items;                  // Items
  std::vector<ReadingEntry> entries;  // Entries

  static ReadingBlock text(std::vector<ReadingLine> lines);
  static ReadingBlock itemList(QStringList items);
  static ReadingBlock entryList(std::vector<ReadingEntry> entries);

  friend bool operator==(const ReadingBlock&, const ReadingBlock&) = default;
};

// Joins fragments that sit side by side on one visual row and drops boxes too low to be text.
struct TextRows {
  TextRows() = delete;

  // The rows of the lines, in the order of the minX of each row's leftmost fragment.
  static std::vector<TextLine> readable(const std::vector<TextLine>& lines);
  // Joins a fragment to the right end of a row.
  static TextLine join(const TextLine& row, const TextLine& fragment);
};

// Groups rows into columns, left to right, each top to bottom, with value columns attached to
// the labels on their rows.
struct TextColumns {
  TextColumns() = delete;

  static std::vector<std::vector<TextPiece>> columnsOf(const std::vector<TextLine>& rows);
};

struct TextReadingOrder {
  TextReadingOrder() = delete;

  // Column after column, each top to bottom, each label followed by its values.
  static std::vector<TextLine> order(const std::vector<TextLine>& lines);
  // The texts of order() joined with line feeds: what "Copy text" puts on the clipboard.
  static QString copiedText(const std::vector<TextLine>& lines);
  static std::vector<ReadingBlock> blocks(const std::vector<TextLine>& lines);
};

// Counts of user-perceived characters and of whitespace-separated words.
int graphemeCount(const QString& text);
int wordCount(const QString& text);

}  // namespace tovi::ui
