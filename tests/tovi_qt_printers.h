#pragma once
// GoogleTest printers for QtCore values, so failures show text instead of object bytes.
// Include in test files that compare Qt types.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDateTime& d, std::ostream* os) {
  *os << d.toUTC().toString(Qt::ISODateWithMs).toStdString();
}
inline void PrintTo(const QUrl& u, std::ostream* os) { *os << u.toString().toStdString(); }
