#pragma once
// Everything declare_operations.inc needs, included before the namespace that it fills.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <tovi/interface/checksum.h>
#include <tovi/interface/entry_points.h>
#include <tovi/interface/shape.h>
#include <tovi/interface/operations.def>
