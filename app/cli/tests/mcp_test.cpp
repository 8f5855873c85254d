/*
 * Tests `tovi mcp`, which reads JSON-RPC 2.0 requests one per line from stdin and writes one reply
 * per line to stdout until input ends. `converse` sends the lines and parses each output line as a
 * reply. The session test covers initialize, tools/list, the three tools under a one-day history
 * limit, and ping. Further tests cover JSON-RPC error codes, tool failures reported as `isError`
 * results, and a missing memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace tovi::cli {
namespace {

using nlohmann::json;
using testing::MemoryFixture;

// Every request is ended with a newline, and the output is split on newlines; a non-JSON output
// line makes `json::parse` throw and fails the test.
std::vector<json> converse(const MemoryFixture& m, const std::vector<std::string>& lines) {
  std::string input;
  for (const auto& l : lines) input += l + "\n";
  const auto r = m.run({"mcp"}, input);
  EXPECT_EQ(r.status, kOk) << r.err;
  std::vector<json> replies;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) replies.push_back(json::parse(line));
  return replies;
}

TEST(Mcp, SessionWithTools) {
  // One-day limit, so the document frame is outside what agents may read.
  const MemoryFixture m(1);
  const auto replies = converse(
      m,
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
       R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       R"({"jsonrpc":"2.0","id":"two","method":"tools/list"})",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"search","arguments":{"query":"invoice"}}})",
       R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"moment","arguments":{"id":)" +
           std::to_string(m.invoiceId) + "}}}",
       R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"search","arguments":{"query":"papyrus"}}})",
       R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"moment","arguments":{"id":)" +
           std::to_string(m.papyrusId) + "}}}",
       R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"activity","arguments":{"period":"week"}}})",
       R"({"jsonrpc":"2.0","id":8,"method":"ping"})"});
  // Nine messages are sent, but the `initialized` notification has no id, so there are eight
  // replies.
  ASSERT_EQ(replies.size(), 8u) << "the notification gets no reply";
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(replies[0]["result"]["serverInfo"]["name"], "tovi");
  EXPECT_TRUE(replies[0]["result"]["capabilities"].contains("tools"));

  // A string id is echoed back as it was sent.
  EXPECT_EQ(replies[1]["id"], "two");
  std::vector<std::string> names;
  for (const auto& t : replies[1]["result"]["tools"]) {
    names.push_back(t["name"]);
    EXPECT_EQ(t["inputSchema"]["type"], "object");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"search", "moment", "activity"}));

  const json& search = replies[2]["result"];
  EXPECT_EQ(search["isError"], false);
  EXPECT_EQ(search["structuredContent"]["results"][0]["id"], m.invoiceId);
  EXPECT_THAT(search["content"][0]["text"].get<std::string>(),
              ::testing::HasSubstr("Quarterly invoice 4471"));
  // The moment's lines come in reading order; the "Total due" line, lowest on the page, is third.
  EXPECT_EQ(replies[3]["result"]["structuredContent"]["lines"][2], "Total due 1,250 EUR");
  // Older than the day agents may read back: not found.
  EXPECT_TRUE(replies[4]["result"]["structuredContent"]["results"].empty());
  // The moment id exists, but it is beyond the cutoff, so the tool call fails.
  EXPECT_EQ(replies[5]["result"]["isError"], true);
  // Only the invoice's 30 min fall inside the one-day limit.
  EXPECT_EQ(replies[6]["result"]["structuredContent"]["totalMs"], 30 * 60'000);
  EXPECT_EQ(replies[7], json::parse(R"({"jsonrpc":"2.0","id":8,"result":{}})"));
}

TEST(Mcp, ProtocolErrors) {
  const MemoryFixture m;
  struct Case {
    std::string request;
    json id;
    int code;
  };
  // Standard JSON-RPC codes: -32700 for unparsable text and -32600 for an invalid request (a batch
  // array, the wrong version, an object id) with the id echoed when usable and null otherwise.
  // -32601 is an unknown method. -32602 covers bad tool parameters: an unknown tool, no query, a
  // non-numeric id, a non-string period.
  const std::vector<Case> cases = {
      {"{not json", nullptr, -32700},
      {"[1,2]", nullptr, -32600},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", 1, -32600},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})", 2, -32601},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"screenshot"}})", 3,
       -32602},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"search","arguments":{}}})",
       4, -32602},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"moment","arguments":{"id":"x"}}})",
       5, -32602},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"activity","arguments":{"period":7}}})",
       6, -32602},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto replies = converse(m, {c.request});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["jsonrpc"], "2.0");
    EXPECT_EQ(replies[0]["id"], c.id);
    EXPECT_EQ(replies[0]["error"]["code"], c.code);
  }
  // A bad period is the tool's own failure, shown to the agent.
  const auto r = converse(
      m,
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"activity","arguments":{"period":"year"}}})"});
  // "year" is a string, so it passes the parameter check and reaches the tool, whose failure comes
  // back as a result with `isError` set.
  EXPECT_EQ(r[0]["result"]["isError"], true);
  // Empty input gives no replies and a normal exit.
  EXPECT_EQ(converse(m, {}).size(), 0u) << "end of input ends the server";
}

TEST(Mcp, NoMemoryYetIsAToolError) {
  MemoryFixture m;
  const auto r = m.runRaw(
      {"--data-dir", m.dir + "/nothing", "mcp"},
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search","arguments":{"query":"x"}}})"
      "\n");
  // The server still runs and exits 0. The missing folder becomes a tool failure carrying the same
  // message as the command line, without "tovi:" or a newline.
  EXPECT_EQ(r.status, kOk);
  const json reply = json::parse(r.out);
  EXPECT_EQ(reply["result"]["isError"], true);
  EXPECT_EQ(reply["result"]["content"][0]["text"], "No memory at " + m.dir + "/nothing yet");
}

}  // namespace
}  // namespace tovi::cli
