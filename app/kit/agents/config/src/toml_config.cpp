#include "tovi/agents/toml_config.h"

#include <algorithm>

#include "tovi/agents/error.h"
#include "utf8.h"

namespace tovi::agents {

namespace {

constexpr const char* kFormReason =
    "The mcp_servers entry uses dotted keys, an inline table, or an array of tables. Tovi cannot "
    "change that form "
    "safely. Edit the Tovi entry by hand.";
constexpr const char* kDuplicateTableReason = "The Tovi table appears more than once.";
constexpr const char* kDuplicateKeyReason =
    "The Tovi table defines command or args more than once.";
constexpr const char* kHeader = "[mcp_servers.tovi]";

using Keys = std::vector<std::string>;

bool startsWith(const Keys& keys, const Keys& prefix) {
  return keys.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), keys.begin());
}

// The start of the comment lines directly above the line holding `pos` (no blank line between),
// which belong to the table whose header is there; never before `floor`.
size_t commentsAbove(std::string_view b, size_t pos, size_t floor) {
  size_t lineStart = b.rfind('\n', pos == 0 ? 0 : pos - 1);
  lineStart = lineStart == std::string_view::npos || pos == 0 ? 0 : lineStart + 1;
  while (lineStart > floor) {
    const size_t prevEnd = lineStart - 1;  // the LF ending the line above
    const size_t found = prevEnd == 0 ? std::string_view::npos : b.rfind('\n', prevEnd - 1);
    const size_t prevStart = found == std::string_view::npos ? 0 : found + 1;
    if (prevStart < floor) break;
    const std::string_view line = b.substr(prevStart, prevEnd - prevStart);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '#') break;
    lineStart = prevStart;
  }
  return lineStart;
}

// The byte ranges of the Tovi table (at `first`) and of every table under it that follows it,
// each up to the next other header (less the comments that introduce that header), merged.
// Tables under it written before it were the user's before the entry came, and stay.
std::vector<std::pair<size_t, size_t>> removals(const toml::Document& doc, const Keys& tovi,
                                                size_t first) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = first; i < doc.tables.size(); ++i) {
    const auto& t = doc.tables[i];
    if (!startsWith(t.keys, tovi)) continue;
    size_t end = doc.bytes.size();
    if (i + 1 < doc.tables.size()) {
      size_t floor = t.bodyStart;
      for (const auto& a : doc.assignments) {
        if (a.tableIndex == static_cast<long>(i)) floor = std::max(floor, a.lineEnd);
      }
      end = std::max(floor, commentsAbove(doc.bytes, doc.tables[i + 1].start, floor));
    }
    if (!out.empty() && out.back().second >= t.start) {
      out.back().second = std::max(out.back().second, end);
    } else {
      out.emplace_back(t.start, end);
    }
  }
  return out;
}

struct Edit {
  size_t from = 0;
  size_t to = 0;
  std::string text;
};

std::string argumentList(const std::vector<std::string>& arguments) {
  std::string out = "[";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) out += ", ";
    out += toml::quoted(arguments[i]);
  }
  return out + "]";
}

}  // namespace

AgentTOMLConfiguration::AgentTOMLConfiguration(const std::optional<std::string>& content,
                                               const std::string& file)
    : bytes_(content.value_or(std::string())) {
  if (!utf8::valid(bytes_))
    throw AgentClientError::invalidConfiguration(file, "Expected UTF-8 TOML text.");
  const toml::Document doc = toml::scan(bytes_, file);
  bomLength_ = doc.bomLength;

  const Keys servers{"mcp_servers"};
  const Keys tovi{"mcp_servers", "tovi"};
  for (const auto& t : doc.tables) {
    if (t.isArray && (t.keys == servers || t.keys == tovi))
      throw AgentClientError::invalidConfiguration(file, kFormReason);
  }
  for (const auto& a : doc.assignments) {
    const Keys prefix =
        a.tableIndex >= 0 ? doc.tables[static_cast<size_t>(a.tableIndex)].keys : Keys{};
    if (startsWith(prefix, tovi)) continue;
    Keys full = prefix;
    full.insert(full.end(), a.keys.begin(), a.keys.end());
    if (!full.empty() && full[0] == "mcp_servers" && (full.size() == 1 || full[1] == "tovi")) {
      throw AgentClientError::invalidConfiguration(file, kFormReason);
    }
  }
  std::optional<size_t> index;
  for (size_t i = 0; i < doc.tables.size(); ++i) {
    if (doc.tables[i].keys != tovi) continue;
    if (index) throw AgentClientError::invalidConfiguration(file, kDuplicateTableReason);
    index = i;
  }
  if (index) {
    const auto& t = doc.tables[*index];
    Entry e;
    e.start = t.start;
    e.bodyStart = t.bodyStart;
    e.insertedSeparator = t.insertedSeparator;
    for (const auto& a : doc.assignments) {
      if (a.tableIndex != static_cast<long>(*index)) continue;
      std::optional<toml::Assignment>* slot = nullptr;
      if (a.keys == Keys{"command"}) {
        slot = &e.command;
      } else if (a.keys == Keys{"args"}) {
        slot = &e.args;
      } else {
        continue;
      }
      if (*slot) throw AgentClientError::invalidConfiguration(file, kDuplicateKeyReason);
      *slot = a;
    }
    if (e.command) {
      size_t p = e.command->valueStart;
      commandValue_ = toml::readString(bytes_, p);
    }
    e.removals = removals(doc, tovi, *index);
    entry_ = std::move(e);
  }

  // Line breaks written are those of the first line break; a file without any that ends in CR
  // gets CR LF, so that the line break added after it reads back as the file's own kind.
  const size_t lf = bytes_.find('\n');
  const bool crlf = lf != std::string::npos ? lf > 0 && bytes_[lf - 1] == '\r'
                                            : !bytes_.empty() && bytes_.back() == '\r';
  lineEnding_ = crlf ? "\r\n" : "\n";
}

std::optional<std::string> AgentTOMLConfiguration::connect(
    const std::string& command, const std::vector<std::string>& arguments) const {
  const std::string& nl = lineEnding_;
  const std::string commandLine = "command = " + toml::quoted(command);
  const std::string argsLine = "args = " + argumentList(arguments);

  if (!entry_) {
    std::string out = bytes_;
    const bool hasContent = out.size() > bomLength_;
    const bool needsBreak = hasContent && out.back() != '\n';
    if (needsBreak) out += nl;
    out += kHeader;
    if (needsBreak) out += " " + std::string(toml::kSeparatorMarker);
    out += nl + commandLine + nl + argsLine + nl;
    return out;
  }

  const Entry& e = *entry_;
  std::vector<Edit> edits;
  auto insert = [&](size_t at, std::string text) {
    if (at > 0 && bytes_[at - 1] != '\n') text = nl + text;
    edits.push_back({at, at, std::move(text)});
  };
  if (e.command && e.args) {
    edits.push_back({e.command->valueStart, e.command->valueEnd, toml::quoted(command)});
    edits.push_back({e.args->valueStart, e.args->valueEnd, argumentList(arguments)});
  } else if (e.command) {
    edits.push_back({e.command->valueStart, e.command->valueEnd, toml::quoted(command)});
    insert(e.command->lineEnd, argsLine + nl);
  } else if (e.args) {
    edits.push_back({e.args->valueStart, e.args->valueEnd, argumentList(arguments)});
    insert(e.args->lineStart, commandLine + nl);
  } else {
    insert(e.bodyStart, commandLine + nl + argsLine + nl);
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.from > b.from; });
  std::string out = bytes_;
  for (const auto& edit : edits) out.replace(edit.from, edit.to - edit.from, edit.text);
  if (out == bytes_) return std::nullopt;
  return out;
}

std::optional<std::string> AgentTOMLConfiguration::disconnect() const {
  if (!entry_) return std::nullopt;
  const Entry& e = *entry_;
  std::string out = bytes_;
  // From the last range back, so earlier offsets stay valid.
  for (auto it = e.removals.rbegin(); it != e.removals.rend(); ++it) {
    size_t from = it->first;
    // The line break the marker stands for is the kind this file's line breaks are, which is the
    // kind the editor wrote; a CR of the user's before it stays.
    if (from == e.start && e.insertedSeparator && it->second == bytes_.size() && from > 0 &&
        bytes_[from - 1] == '\n') {
      const bool crlf = lineEnding_.size() == 2 && from >= 2 && bytes_[from - 2] == '\r';
      from -= crlf ? 2 : 1;
    }
    out.erase(from, it->second - from);
  }
  return out;
}

}  // namespace tovi::agents
