#pragma once
// Everything declare_records.inc needs, included before the namespace that it fills.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tovi/interface/error_description.h>
#include <tovi/interface/type_info.h>
#include <tovi/interface/records.def>
