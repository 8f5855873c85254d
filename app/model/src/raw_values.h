#pragma once
// Building an enumeration back from its raw text: exact, case-sensitive, none when unmatched.
#include <QtCore/QString>

#include <array>
#include <cstddef>
#include <optional>

namespace tovi::model {

// `rawValue(case)` is found next to each enumeration.
template <class Enum, std::size_t N>
std::optional<Enum> fromRawValue(const std::array<Enum, N>& allCases, const QString& raw) {
  for (Enum c : allCases) {
    if (rawValue(c) == raw) return c;
  }
  return std::nullopt;
}

}  // namespace tovi::model
