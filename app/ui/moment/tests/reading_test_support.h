// Readable failure messages for reading blocks.
#pragma once

#include <ostream>

#include "tovi/ui/moment/reading_order.h"

namespace tovi::ui {

// GoogleTest finds this overload by argument-dependent lookup in tovi::ui, so a failed comparison
// of blocks prints readable text.
inline void PrintTo(const ReadingBlock& b, std::ostream* os) {
  switch (b.kind) {
    case ReadingBlock::Kind::Text:
      *os << "text[";
      // Each line is quoted and followed by a space, with detail lines prefixed, e.g. text["a"
      // (detail)"b" ].
      for (const ReadingLine& l : b.lines)
        *os << (l.isDetail ? "(detail)" : "") << '"' << l.text.toStdString() << "\" ";
      break;
    case ReadingBlock::Kind::Items:
      *os << "items[" << b.items.join(QStringLiteral(" | ")).toStdString();
      break;
    case ReadingBlock::Kind::Entries:
      *os << "entries[";
      // Each entry prints as title=value {detail, detail} .
      for (const ReadingEntry& e : b.entries)
        *os << e.title.toStdString() << '=' << e.value.toStdString() << " {"
            << e.details.join(QStringLiteral(", ")).toStdString() << "} ";
      break;
  }
  *os << ']';
}

}  // namespace tovi::ui
