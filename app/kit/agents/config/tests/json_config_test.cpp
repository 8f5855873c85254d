/*
 * Tests AgentJSONConfiguration, which parses a JSON configuration text and offers connect,
 * disconnect and isConnected; each change returns the new text or nullopt when nothing would
 * change. Corpus fixtures are compared byte for byte with goldens, inline cases pin the written
 * layout (two-space indentation, keys args, command, type), and refused files must throw
 * AgentClientError whose message starts with the given path.
 */
#include <gtest/gtest.h>

#include "agents_test_util.h"
#include "tovi/agents/error.h"
#include "tovi/agents/json_config.h"

namespace tovi::agents {
namespace {

using testing::fixtures;
using testing::slurp;

const std::string kCommand = "/opt/tovi/lib/tovi/Contents/Helpers/tovi";

TEST(JsonConfiguration, CorpusGoldens) {
  for (const char* name : {"claude.json", "cursor_other_copy.json"}) {
    SCOPED_TRACE(name);
    const std::string input = slurp(fixtures() / "json" / name);
    const AgentJSONConfiguration before(input, name);
    EXPECT_FALSE(before.isConnected(kCommand));
    // The third argument is true only for claude.json; the inline cases show that true adds
    // "type": "stdio" to the entry.
    const auto connected = before.connect(kCommand, {"mcp"}, std::string(name) == "claude.json");
    ASSERT_TRUE(connected);
    testing::expectGolden(fixtures() / "json/golden" / (std::string(name) + ".connected"),
                          *connected);

    const AgentJSONConfiguration after(*connected, name);
    EXPECT_TRUE(after.isConnected(kCommand));
    // Connecting an already connected file must report no change rather than rewrite it.
    EXPECT_EQ(after.connect(kCommand, {"mcp"}, std::string(name) == "claude.json"), std::nullopt);
    const auto removed = after.disconnect();
    ASSERT_TRUE(removed);
    testing::expectGolden(fixtures() / "json/golden" / (std::string(name) + ".disconnected"),
                          *removed);
  }
}

TEST(JsonConfiguration, NewFilesAndEntries) {
  // nullopt content stands for a missing file, so connect builds the whole document.
  EXPECT_EQ(AgentJSONConfiguration(std::nullopt, "f").connect(kCommand, {"mcp"}, true),
            "{\n  \"mcpServers\": {\n    \"tovi\": {\n      \"args\": [\n        \"mcp\"\n      "
            "],\n      \"command\": \"" +
                kCommand + "\",\n      \"type\": \"stdio\"\n    }\n  }\n}");
  EXPECT_EQ(AgentJSONConfiguration(std::string("{}"), "f").connect("/t", {"mcp"}, false),
            "{\n  \"mcpServers\": {\n    \"tovi\": {\n      \"args\": [\n        \"mcp\"\n      "
            "],\n      \"command\": "
            "\"/t\"\n    }\n  }\n}");
  // Same values in another spelling: nothing to write. Cursor keeps a "type" it already has.
  const std::string spaced =
      R"({"mcpServers":{"tovi":{ "type":"stdio", "args":["mcp"], "command":"/t" }}})";
  // Whitespace and key order differ but the values match, so neither flag yields a change; false
  // does not remove a "type" already present.
  EXPECT_EQ(AgentJSONConfiguration(spaced, "f").connect("/t", {"mcp"}, false), std::nullopt);
  EXPECT_EQ(AgentJSONConfiguration(spaced, "f").connect("/t", {"mcp"}, true), std::nullopt);
  // The only server going takes mcpServers with it.
  EXPECT_EQ(
      AgentJSONConfiguration(std::string(R"({"a":1,"mcpServers":{"tovi":{}}})"), "f").disconnect(),
      "{\n  \"a\": 1\n}");
  // Without a tovi entry disconnect reports no change, even though the spacing differs from the
  // writer's.
  EXPECT_EQ(AgentJSONConfiguration(std::string(R"({"b":  2})"), "f").disconnect(), std::nullopt);
}

// Files that could not come back with the same content are refused, not silently changed.
TEST(JsonConfiguration, RefusedFiles) {
  // An empty reason means only the path prefix of the message is checked.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"refused_duplicate.json", "The key \"a\" appears more than once in one object."},
      {"refused_big_number.json",
       "The number 12345678901234567890123 cannot be written back with the same value."},
      {"refused_precise_number.json",
       "The number 0.1000000000000000000001 cannot be written back with the same value."},
      {"refused_comment.json", ""},
      {"refused_empty.json", ""},
      {"refused_array.json", "Expected a JSON object."},
      {"refused_servers_array.json", "mcpServers must be an object."},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    try {
      AgentJSONConfiguration c(slurp(fixtures() / "json" / file), "/home/me/.claude.json");
      ADD_FAILURE() << "accepted";
    } catch (const AgentClientError& e) {
      const std::string prefix = "Invalid agent configuration at /home/me/.claude.json: ";
      EXPECT_TRUE(std::string(e.what()).starts_with(prefix)) << e.what();
      if (!reason.empty()) {
        EXPECT_EQ(std::string(e.what()), prefix + reason);
      }
    }
  }
  // A file whose tovi entry is a string still loads; connect throws and isConnected reports false.
  const AgentJSONConfiguration entry(slurp(fixtures() / "json/refused_entry_string.json"), "f");
  EXPECT_THROW(entry.connect("/t", {"mcp"}, true), AgentClientError);
  EXPECT_FALSE(entry.isConnected("/t"));
  // Numbers the writer spells differently but with the same value are fine.
  EXPECT_NO_THROW(
      AgentJSONConfiguration(std::string(R"({"a": 1.50, "b": 1e2, "c": -0, "d": 0.1})"), "f"));
}

}  // namespace
}  // namespace tovi::agents
