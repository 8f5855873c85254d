/*
 * Answers MCP requests for a Memory, one JSON-RPC message per line. serveMcp reads lines and
 * passes each to reply, which checks the envelope, drops notifications and replies, and sends
 * requests to handle. handle answers initialize, ping, tools/list and tools/call, and the last
 * goes through callTool to the Memory. Protocol failures travel as RpcError and become JSON-RPC
 * error objects, while a ToolError from the memory becomes an ordinary result flagged isError, so
 * the agent reads the message as tool output.
 */
#include "mcp.h"

#include <istream>
#include <ostream>

namespace tovi::cli {

namespace {

using nlohmann::json;

constexpr const char* kLatestProtocol = "2025-06-18";
constexpr const char* kProtocols[] = {"2025-06-18", "2025-03-26", "2024-11-05"};
// The standard JSON-RPC 2.0 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// Sent to the client in the initialize result.
constexpr const char* kInstructions =
    "Tovi is the user's private memory of what was on their screen: the text read from each "
    "screen, with the "
    "application, window title, web address and time. Use it only when the user asks about "
    "something they saw, "
    "read or worked on earlier. Search first, then open a moment by its id for its full text.";

// A protocol-level failure, which reply turns into a JSON-RPC error object.
struct RpcError {
  int code;
  std::string message;
};

// The limit's default of 10 and its range of 1 to 50 match what callTool applies.
json tools() {
  return json::array({
      {{"name", "search"},
       {"title", "Search the screen memory"},
       {"description",
        "Find moments whose on-screen text matches. Words must all appear; \"quoted phrases\" "
        "match as written. "
        "Filters: today, yesterday, app:NAME, since:YYYY-MM-DD, until:YYYY-MM-DD. Newest first."},
       {"inputSchema",
        {{"type", "object"},
         {"properties",
          {{"query", {{"type", "string"}, {"description", "Words, phrases and filters"}}},
           {"limit",
            {{"type", "integer"},
             {"minimum", 1},
             {"maximum", 50},
             {"description", "At most this many (10)"}}}}},
         {"required", {"query"}}}}},
      {{"name", "moment"},
       {"title", "Read one moment"},
       {"description",
        "The text of one screen in reading order, with its title, address, application and time."},
       {"inputSchema",
        {{"type", "object"},
         {"properties",
          {{"id", {{"type", "integer"}, {"description", "A moment id from search"}}}}},
         {"required", {"id"}}}}},
      {{"name", "activity"},
       {"title", "Time on screen"},
       {"description",
        "Time per application, web site and kind of work today, over the last 7 or 30 days."},
       {"inputSchema",
        {{"type", "object"},
         {"properties", {{"period", {{"type", "string"}, {"enum", {"day", "week", "month"}}}}}}}}},
  });
}

json callTool(Memory& memory, const json& params) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    throw RpcError{kInvalidParams, "tools/call needs a tool name."};
  }
  const std::string name = params["name"];
  // Missing arguments count as an empty object, so activity called with no arguments reports the
  // day.
  const json args = params.value("arguments", json::object());
  if (!args.is_object()) throw RpcError{kInvalidParams, "The arguments must be an object."};
  Answer answer;
  // Only a ToolError from the memory is caught here; the RpcError validation failures thrown
  // inside pass through to reply and become JSON-RPC errors.
  try {
    if (name == "search") {
      if (!args.contains("query") || !args["query"].is_string())
        throw RpcError{kInvalidParams, "search needs a query text."};
      int64_t limit = 10;
      if (args.contains("limit")) {
        if (!args["limit"].is_number_integer())
          throw RpcError{kInvalidParams, "limit must be a whole number."};
        // A limit outside 1..50 is pulled in, so 0 becomes 1 and 500 becomes 50; 3.5 is refused
        // because it is not an integer.
        limit = std::clamp<int64_t>(args["limit"].get<int64_t>(), 1, 50);
      }
      answer = memory.search(args["query"].get<std::string>(), static_cast<uint32_t>(limit));
    } else if (name == "moment") {
      if (!args.contains("id") || !args["id"].is_number_integer())
        throw RpcError{kInvalidParams, "moment needs an id."};
      answer = memory.moment(args["id"].get<int64_t>());
    } else if (name == "activity") {
      const json period = args.value("period", json("day"));
      // An unknown period string is left to Memory::activity, whose ToolError becomes an isError
      // result.
      if (!period.is_string()) throw RpcError{kInvalidParams, "period must be day, week or month."};
      answer = memory.activity(period.get<std::string>());
    } else {
      throw RpcError{kInvalidParams, "Unknown tool: " + name};
    }
  } catch (const ToolError& e) {
    // A memory failure is returned as an ordinary result flagged isError, with the message as its
    // text.
    return {{"content", json::array({{{"type", "text"}, {"text", e.what()}}})}, {"isError", true}};
  }
  return {{"content", json::array({{{"type", "text"}, {"text", answer.text}}})},
          {"structuredContent", answer.data},
          {"isError", false}};
}

json handle(Memory& memory, const std::string& method, const json& params) {
  if (method == "initialize") {
    // Asking for "2024-11-05" gets "2024-11-05" back, while asking for "2023-01-01", or for no
    // version, gets kLatestProtocol.
    std::string version = kLatestProtocol;
    if (params.is_object() && params.contains("protocolVersion") &&
        params["protocolVersion"].is_string()) {
      const std::string asked = params["protocolVersion"];
      for (const char* v : kProtocols) {
        if (asked == v) version = asked;
      }
    }
    return {{"protocolVersion", version},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "tovi"}, {"title", "Tovi"}, {"version", "1.0"}}},
            {"instructions", kInstructions}};
  }
  if (method == "ping") return json::object();
  if (method == "tools/list") return {{"tools", tools()}};
  if (method == "tools/call") return callTool(memory, params);
  // An unknown method in a request with an id gets -32601; without an id, reply has already
  // dropped it.
  throw RpcError{kMethodNotFound, "Method not found: " + method};
}

json errorReply(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// The reply to one line, or null for a notification.
json reply(Memory& memory, const std::string& line) {
  // Parsed without exceptions: bad JSON yields a discarded value and a -32700 reply with a null
  // id.
  json msg = json::parse(line, nullptr, false);
  if (msg.is_discarded()) return errorReply(nullptr, kParseError, "Parse error");
  if (!msg.is_object()) return errorReply(nullptr, kInvalidRequest, "Invalid Request");
  const bool hasId = msg.contains("id");
  const json id = hasId ? msg["id"] : json(nullptr);
  // Only a string or integer id is accepted; a null, fractional or object id is refused with a
  // null id in the reply.
  if (hasId && !id.is_string() && !id.is_number_integer())
    return errorReply(nullptr, kInvalidRequest, "Invalid Request");
  if (msg.value("jsonrpc", json()) != "2.0" || !msg.contains("method") ||
      !msg["method"].is_string()) {
    // A reply sent to us (it has a result or an error) needs no answer.
    if (!msg.contains("method") && (msg.contains("result") || msg.contains("error")))
      return nullptr;
    return errorReply(id, kInvalidRequest, "Invalid Request");
  }
  const std::string method = msg["method"];
  const json params = msg.value("params", json::object());
  // Any message without an id gets no reply, whether its method is known or not, and its params
  // are not checked.
  if (!hasId) return nullptr;  // notifications: initialized, cancelled, ...
  // Params that are neither an object nor an array, such as "params": 3, get -32602.
  if (!params.is_object() && !params.is_array())
    return errorReply(id, kInvalidParams, "Invalid params");
  try {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", handle(memory, method, params)}};
  } catch (const RpcError& e) {
    return errorReply(id, e.code, e.message);
  } catch (const std::exception& e) {
    // Any other exception raised while answering becomes -32603, with its message.
    return errorReply(id, kInternalError, e.what());
  }
}

}  // namespace

void serveMcp(Memory& memory, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    // A trailing carriage return from CRLF input is dropped before parsing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines holding only spaces and tabs are skipped without a reply.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const json r = reply(memory, line);
    if (r.is_null()) continue;
    // dump(-1) writes compact JSON, and JSON escapes newlines inside strings, so each reply stays
    // on one line; invalid UTF-8 is replaced.
    out << r.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    // Flushed after each reply, so a client reading line by line gets it at once.
    out.flush();
  }
}

}  // namespace tovi::cli
