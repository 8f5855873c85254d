#pragma once
#include <QtCore/QString>

#include <array>
#include <optional>

namespace tovi::model::WindowTitle {

// " - ", " – ", " — ", " · ", " | ": the signs applications put before their own name in titles.
extern const std::array<QString, 5> separators;

// The title worth showing: trimmed, with one trailing "<separator><appName>" removed (letter case
// ignored, first matching separator only), and none when nothing but blank space or the
// application's own name is left.
std::optional<QString> clean(const std::optional<QString>& title, const QString& appName);

}  // namespace tovi::model::WindowTitle
