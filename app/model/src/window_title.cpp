#include "tovi/model/window_title.h"

namespace tovi::model::WindowTitle {

const std::array<QString, 5> separators{
    QStringLiteral(" - "),      QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 "),
    QStringLiteral(" \u00B7 "), QStringLiteral(" | "),
};

std::optional<QString> clean(const std::optional<QString>& title, const QString& appName) {
  if (!title) return std::nullopt;
  QString rest = title->trimmed();
  if (rest.isEmpty()) return std::nullopt;
  for (const QString& separator : separators) {
    const QString suffix = separator + appName;
    // Case folding maps code points one to one, so the matched tail has the suffix's length.
    if (rest.endsWith(suffix, Qt::CaseInsensitive)) {
      rest.chop(suffix.size());
      rest = rest.trimmed();
      break;
    }
  }
  if (rest.isEmpty()) return std::nullopt;
  if (rest.compare(appName, Qt::CaseInsensitive) == 0) return std::nullopt;
  return rest;
}

}  // namespace tovi::model::WindowTitle
