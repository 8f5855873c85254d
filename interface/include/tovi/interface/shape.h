#pragma once
// The shape of an interface type: a text that names its encoding completely, nested records and
// enumeration cases included, with the interface names. Both halves give the same text for the
// same definition, so a checksum over shapes changes whenever a record or case changes.
//   FfiFrameStamp{id:i64,capturedAtMs:i64,changeRatio:f32}
//   FfiLineSource(ocr,accessibility,title)
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <tovi/interface/type_info.h>

namespace tovi::interface {

template <class T>
std::string shape() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, float>) {
    return "f32";
  } else if constexpr (std::is_integral_v<T>) {
    return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (is_bytes_v<T>) {
    return "bytes";
  } else if constexpr (is_optional_v<T>) {
    return "opt<" + shape<typename T::value_type>() + ">";
  } else if constexpr (is_vector_v<T>) {
    return "seq<" + shape<typename T::value_type>() + ">";
  } else if constexpr (Enumeration<T>) {
    constexpr EnumInfo info = enum_info<T>();
    std::string out(info.name);
    char separator = '(';
    for (std::string_view name : info.cases) {
      out += separator;
      out += name;
      separator = ',';
    }
    return out + ")";
  } else if constexpr (ErrorValue<T>) {
    return shape<typename T::Kind>() + "{message:string}";
  } else if constexpr (Record<T>) {
    std::string out(T::tovi_record_name);
    char separator = '{';
    const T probe{};
    T::tovi_visit(probe, [&](std::string_view name, const auto& field) {
      out += separator;
      out += name;
      out += ':';
      out += shape<std::remove_cvref_t<decltype(field)>>();
      separator = ',';
    });
    return out + "}";
  } else {
    static_assert(!sizeof(T*), "not a type of the engine interface");
  }
}

}  // namespace tovi::interface
