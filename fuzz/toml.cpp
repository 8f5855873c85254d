// Fuzzes the Codex configuration editor: the scanner either refuses the text with a reason or
// gives spans inside the bytes in file order; connecting gives a file the editor reads back as
// connected, a second connect changes nothing, and for a file without an entry disconnecting
// gives back the original bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tovi/agents/error.h"
#include "tovi/agents/toml_config.h"
#include "tovi/agents/toml_scanner.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovi::agents;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto doc = toml::scan(bytes, "f");
    size_t last = 0;
    for (const auto& t : doc.tables) {
      check(t.start >= last && t.start < t.bodyStart && t.bodyStart <= size && !t.keys.empty());
      last = t.start;
    }
    for (const auto& a : doc.assignments) {
      check(a.lineStart <= a.valueStart && a.valueStart < a.valueEnd && a.valueEnd <= a.lineEnd &&
            a.lineEnd <= size);
      check(a.tableIndex < static_cast<long>(doc.tables.size()));
    }
  } catch (const AgentClientError&) {
  }

  try {
    const AgentTOMLConfiguration before(bytes, "f");
    const std::string command = "/opt/t\"o'v\\i/Contents/Helpers/tovi";
    const auto connected = before.connect(command, {"--data-dir", "/d\tata", "mcp"});
    if (connected) {
      const AgentTOMLConfiguration after(*connected, "f");
      check(after.hasEntry() && after.commandValue() == command);
      check(!after.connect(command, {"--data-dir", "/d\tata", "mcp"}));
      if (!before.hasEntry()) check(after.disconnect() == bytes);
    } else {
      check(before.commandValue() == command);
    }
  } catch (const AgentClientError&) {
  }
  return 0;
}
