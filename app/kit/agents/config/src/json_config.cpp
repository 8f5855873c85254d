/*
 * Parses an agent's JSON configuration strictly and produces new text that adds, updates or
 * removes the "tovi" entry under mcpServers. The constructor parses through a SAX handler that
 * refuses duplicate keys and floats whose text would not survive being dumped again. It keeps the
 * document and a copy of mcpServers, and missing content starts both as empty objects. connect and
 * disconnect change copies and return serialized text, or none when nothing would change, and
 * isConnected checks only the stored command.
 */
#include "tovi/agents/json_config.h"

#include <cctype>
#include <set>

#include "tovi/agents/error.h"

namespace tovi::agents {

namespace {

using json = nlohmann::json;

// A decimal number reduced to sign, significant digits and exponent, so that two spellings of
// one value compare equal ("1e2" and "100.0", "0.10" and "0.1").
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  long long exponent = 0;
  bool operator==(const Decimal&) const = default;
};

// Accepts an optional sign, digits with at most the last dot counted, and an optional exponent,
// and rejects anything else. For example, "1e2" has digits "1", point 1 and exp 2, giving exponent
// 3; "100.0" has digits "1000" and point 3, which trims to "1" with exponent 3. So the two compare
// equal.
std::optional<Decimal> decimal(const std::string& s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  std::string digits;
  long long point = -1;
  for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'); ++i) {
    if (s[i] == '.') {
      point = static_cast<long long>(digits.size());
    } else {
      digits.push_back(s[i]);
    }
  }
  long long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
      // Caps the exponent so that exp * 10 cannot overflow.
      if (exp > 100000000) return std::nullopt;
      exp = exp * 10 + (s[i] - '0');
    }
    if (neg) exp = -exp;
  }
  if (i != s.size() || digits.empty()) return std::nullopt;
  if (point < 0) point = static_cast<long long>(digits.size());
  // value = 0.digits * 10^(point + exp)
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  // Zero always has negative false, so "-0.0" and "0" compare equal.
  if (lead == digits.size()) return Decimal{};  // zero, either sign
  size_t end = digits.size();
  while (digits[end - 1] == '0') --end;
  d.digits = digits.substr(lead, end - lead);
  d.exponent = point - static_cast<long long>(lead) + exp;
  return d;
}

// Strict parsing that also refuses what the writer could not give back unchanged.
class StrictSax : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<json>;
  // The false turns off the base parser's exceptions, so errors come back through the handlers'
  // return values.
  explicit StrictSax(json& root) : Base(root, false) {}

  // Keeps one set of seen keys per open object, as a stack that matches the nesting.
  bool start_object(std::size_t n) {
    keys_.emplace_back();
    return Base::start_object(n);
  }
  bool end_object() {
    keys_.pop_back();
    return Base::end_object();
  }
  bool key(json::string_t& k) {
    if (!keys_.back().insert(k).second) {
      problem = "The key \"" + k + "\" appears more than once in one object.";
      return false;
    }
    return Base::key(k);
  }
  // Compares the source text with the double dumped again. For example, "0.10000000000000000001"
  // parses to the same double as 0.1 and dumps as "0.1", so the digits differ and it is refused.
  bool number_float(json::number_float_t value, const json::string_t& text) {
    const auto original = decimal(text);
    const auto written = decimal(json(value).dump());
    if (!original || !written || *original != *written) {
      problem = "The number " + text + " cannot be written back with the same value.";
      return false;
    }
    return Base::number_float(value, text);
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    // Keeps a reason already set by a handler ahead of the parser's own message.
    if (problem.empty()) problem = ex.what();
    (void)position;
    (void)token;
    return false;
  }

  std::string problem;

 private:
  std::vector<std::set<std::string>> keys_;
};

}  // namespace

AgentJSONConfiguration::AgentJSONConfiguration(const std::optional<std::string>& content,
                                               std::string file)
    : file_(std::move(file)), document_(json::object()), servers_(json::object()) {
  if (content) {
    json parsed;
    StrictSax sax(parsed);
    // Strict mode requires the input to end after the one value, and comments are not accepted.
    const bool ok = json::sax_parse(*content, &sax, json::input_format_t::json, true, false);
    if (!ok || !sax.problem.empty()) {
      throw AgentClientError::invalidConfiguration(
          file_, sax.problem.empty() ? "Not valid JSON." : sax.problem);
    }
    if (!parsed.is_object())
      throw AgentClientError::invalidConfiguration(file_, "Expected a JSON object.");
    document_ = std::move(parsed);
  }
  if (auto it = document_.find("mcpServers"); it != document_.end()) {
    if (!it->is_object())
      throw AgentClientError::invalidConfiguration(file_, "mcpServers must be an object.");
    servers_ = *it;
  }
}

std::string AgentJSONConfiguration::serialize(const json& document) const {
  try {
    // Indents by two spaces and writes non-ASCII text as UTF-8. The strict handler throws on
    // invalid UTF-8, which is reported as invalidConfiguration.
    return document.dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception& e) {
    throw AgentClientError::invalidConfiguration(file_, e.what());
  }
}

// Merges into any existing entry, so the user's other keys in it stay. It returns none only when
// an existing entry already equals the result; a missing entry always yields text.
std::optional<std::string> AgentJSONConfiguration::connect(
    const std::string& command, const std::vector<std::string>& arguments,
    bool includesType) const {
  const auto existing = servers_.find("tovi");
  if (existing != servers_.end() && !existing->is_object()) {
    throw AgentClientError::invalidConfiguration(file_, "The Tovi entry must be a JSON object.");
  }
  json entry = existing != servers_.end() ? *existing : json::object();
  entry["command"] = command;
  entry["args"] = arguments;
  if (includesType) entry["type"] = "stdio";
  if (existing != servers_.end() && *existing == entry) return std::nullopt;
  json servers = servers_;
  servers["tovi"] = std::move(entry);
  json document = document_;
  document["mcpServers"] = std::move(servers);
  return serialize(document);
}

std::optional<std::string> AgentJSONConfiguration::disconnect() const {
  json servers = servers_;
  // Removing the last server also removes the empty mcpServers key.
  if (servers.erase("tovi") == 0) return std::nullopt;
  json document = document_;
  if (servers.empty()) {
    document.erase("mcpServers");
  } else {
    document["mcpServers"] = std::move(servers);
  }
  return serialize(document);
}

// Only the command is compared; args and any other keys are ignored.
bool AgentJSONConfiguration::isConnected(const std::string& command) const {
  const auto entry = servers_.find("tovi");
  if (entry == servers_.end() || !entry->is_object()) return false;
  const auto c = entry->find("command");
  return c != entry->end() && c->is_string() && c->get<std::string>() == command;
}

}  // namespace tovi::agents
