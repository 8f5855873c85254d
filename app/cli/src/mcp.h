#pragma once
// The MCP server: newline-delimited JSON-RPC 2.0 over standard input and output, with the tools
// search, moment and activity. It answers until the input ends.
#include <iosfwd>

#include "memory.h"

namespace tovi::cli {

void serveMcp(Memory& memory, std::istream& in, std::ostream& out);

}  // namespace tovi::cli
