/*
 * Tests AgentTOMLConfiguration, which edits the [mcp_servers.tovi] table of a Codex config.toml.
 * connect returns the new text or nullopt when nothing changes, disconnect removes the table and
 * its later sub-tables, and commandValue reads the command. Corpus files named codex_* are checked
 * against goldens and Python's tomllib; targeted cases pin exact bytes for line endings, the
 * marker comment on an appended header, and the refused forms with their messages.
 */
#include <gtest/gtest.h>

#include "agents_test_util.h"
#include "tovi/agents/error.h"
#include "tovi/agents/toml_config.h"
#include "tovi_test_util.h"

namespace tovi::agents {
namespace {

using testing::fixtures;
using testing::slurp;

const std::string kCommand = "/opt/tovi/lib/tovi/Contents/Helpers/tovi";
const std::vector<std::string> kArgs{"mcp"};

// Maps connect's no-change nullopt to "<unchanged>" so EXPECT_EQ compares plain strings and an
// unexpected no-op shows in the failure text.
std::string connectText(const std::optional<std::string>& content,
                        const std::vector<std::string>& args = kArgs) {
  AgentTOMLConfiguration c(content, "/home/me/.codex/config.toml");
  return c.connect(kCommand, args).value_or("<unchanged>");
}

// Every real-world-shaped file: byte-exact goldens for connect and disconnect, Python's reader
// accepts each output, and connecting then disconnecting gives back a file without an entry.
TEST(TomlConfiguration, CorpusGoldens) {
  tovi::test::TempDir tmp;
  int seen = 0;
  for (const auto& f : std::filesystem::directory_iterator(fixtures() / "toml")) {
    const std::string name = f.path().filename().string();
    // Only regular files starting with codex_ count, which skips the golden folder and the
    // refused_* fixtures.
    if (!f.is_regular_file() || !name.starts_with("codex_")) continue;
    SCOPED_TRACE(name);
    ++seen;
    const std::string input = slurp(f.path());
    const AgentTOMLConfiguration before(input, "config.toml");
    const auto connected = before.connect(kCommand, kArgs);
    ASSERT_TRUE(connected);
    testing::expectGolden(
        fixtures() / "toml/golden" / (f.path().stem().string() + ".connected.toml"), *connected);
    testing::expectValidToml(*connected, tmp.path() / "check.toml");

    const AgentTOMLConfiguration after(*connected, "config.toml");
    EXPECT_EQ(after.commandValue(), kCommand);
    EXPECT_EQ(after.connect(kCommand, kArgs), std::nullopt) << "a second connect changes nothing";
    const auto removed = after.disconnect();
    ASSERT_TRUE(removed);
    testing::expectValidToml(*removed, tmp.path() / "check.toml");
    // Without a prior entry, disconnect(connect(x)) must return x byte for byte; with one,
    // disconnecting the input is compared with its own golden instead.
    if (!before.hasEntry()) {
      EXPECT_EQ(*removed, input) << "disconnect(connect(x)) == x";
      EXPECT_EQ(before.disconnect(), std::nullopt);
    } else {
      const auto direct = before.disconnect();
      ASSERT_TRUE(direct);
      testing::expectGolden(
          fixtures() / "toml/golden" / (f.path().stem().string() + ".disconnected.toml"), *direct);
    }
  }
  // At least ten corpus files must be seen, so an empty or renamed fixture folder cannot pass with
  // no checks.
  EXPECT_GE(seen, 10);
}

TEST(TomlConfiguration, RefusedFormsNameTheirReason) {
  // Dotted keys, inline tables and arrays of tables all share this one message.
  const std::string form =
      "The mcp_servers entry uses dotted keys, an inline table, or an array of tables. Tovi cannot "
      "change that form "
      "safely. Edit the Tovi entry by hand.";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"refused_dotted.toml", form},
      {"refused_inline.toml", form},
      {"refused_array.toml", form},
      {"refused_duplicate_table.toml", "The Tovi table appears more than once."},
      {"refused_duplicate_key.toml", "The Tovi table defines command or args more than once."},
      {"refused_string.toml", "Could not read a TOML string."},
      {"refused_utf8.toml", "Expected UTF-8 TOML text."},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    try {
      AgentTOMLConfiguration c(slurp(fixtures() / "toml" / file), "/home/me/.codex/config.toml");
      ADD_FAILURE() << "accepted";
    } catch (const AgentClientError& e) {
      // Each refusal has kind invalidConfiguration and a message prefixed with the path given to
      // the constructor.
      EXPECT_EQ(e.kind(), AgentClientError::Kind::invalidConfiguration);
      EXPECT_EQ(std::string(e.what()),
                "Invalid agent configuration at /home/me/.codex/config.toml: " + reason);
    }
  }
}

TEST(TomlConfiguration, WrittenLinesAndLineEndings) {
  const std::string table =
      "[mcp_servers.tovi]\ncommand = \"" + kCommand + "\"\nargs = [\"mcp\"]\n";
  // When the file lacks a final newline, connect adds one and marks the header with this comment
  // so disconnect can take that newline back out.
  const std::string marked =
      "[mcp_servers.tovi] # Tovi added the preceding newline.\ncommand = \"" + kCommand +
      "\"\nargs = [\"mcp\"]\n";
  struct Case {
    const char* name;
    std::optional<std::string> input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, table},
      {"empty file", "", table},
      {"no final newline", "[other]\na = 1", "[other]\na = 1\n" + marked},
      {"first LF not after CR", "a = 1\nb = 2\r\n", "a = 1\nb = 2\r\n" + table},
      {"command only, last line", "[mcp_servers.tovi]\ncommand = 'x'",
       "[mcp_servers.tovi]\ncommand = \"" + kCommand + "\"\nargs = [\"mcp\"]\n"},
      {"args only, indented", "[mcp_servers.tovi]\n  args = [ \"a\" ]\n",
       "[mcp_servers.tovi]\n  \ncommand = \"" + kCommand + "\"\nargs = [\"mcp\"]\n"},
      {"header ends the file", "[mcp_servers.tovi]", "[mcp_servers.tovi]\n" + table.substr(19)},
      {"number command", "[mcp_servers.tovi]\ncommand = 3\nargs = []\n", table},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(connectText(c.input), c.expected);
  }
  // commandValue reports nullopt when command is not a string.
  EXPECT_EQ(AgentTOMLConfiguration("[mcp_servers.tovi]\ncommand = 3\n", "f").commandValue(),
            std::nullopt);
  // Arguments of an overridden data directory, quoted.
  EXPECT_EQ(connectText(std::nullopt, {"--data-dir", "/data/my \"memory\"", "mcp"}),
            "[mcp_servers.tovi]\ncommand = \"" + kCommand +
                "\"\nargs = [\"--data-dir\", \"/data/my \\\"memory\\\"\", \"mcp\"]\n");
}

TEST(TomlConfiguration, DisconnectKeepsWhatBelongsToOthers) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"sub-tables go, the next table's comment stays",
       "a = 1\n\n[mcp_servers.tovi]\ncommand = \"x\"\n\n[mcp_servers.tovi.env]\nK = \"v\"\n\n# "
       "about b\n[b]\nc = 2\n",
       "a = 1\n\n# about b\n[b]\nc = 2\n"},
      {"a later sub-table elsewhere goes too",
       "[mcp_servers.tovi]\ncommand = \"x\"\n[b]\n[mcp_servers.tovi.env]\nK = 1\n", "[b]\n"},
      {"a sub-table written before the entry stays",
       "[mcp_servers.tovi.env]\nK = 1\n[mcp_servers.tovi]\ncommand = \"x\"\n",
       "[mcp_servers.tovi.env]\nK = 1\n"},
      {"marker's line break after another table was appended",
       "a = 1\n[mcp_servers.tovi] # Tovi added the preceding newline.\ncommand = \"x\"\n[b]\n",
       "a = 1\n[b]\n"},
      {"CRLF marker",
       "a = 1\r\n[mcp_servers.tovi] # Tovi added the preceding newline.\r\ncommand = \"x\"\r\n",
       "a = 1"},
      {"a user's CR before the marker's line break stays",
       "a = 1\nb = 2\r\n[mcp_servers.tovi] # Tovi added the preceding newline.\n",
       "a = 1\nb = 2\r"},
      {"a comment ending a multi-line string is not taken for the next table's",
       "[mcp_servers.tovi]\nnote = \"\"\"\n# x\"\"\"\n[b]\n", "[b]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AgentTOMLConfiguration(c.input, "f").disconnect(), c.expected);
  }
}

}  // namespace
}  // namespace tovi::agents
