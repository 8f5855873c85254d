#pragma once
// The interface typeface: registered once per process, before the first QML engine loads, and
// chosen by family and weight. Sizes are in pixels.
#include <QtCore/QString>

namespace tovi::ui::look {

class Typography {
 public:
  // Registers every font file in `directory` (the staged Resources/fonts folder) once per
  // process; later calls do nothing. Answers whether the interface family is available.
  static bool registerFonts(const QString& directory);
  // The interface family when registered, else the application's default family.
  static QString family();
  static constexpr const char* interfaceFamily = "Schibsted Grotesk";
};

}  // namespace tovi::ui::look
