/*
 * Parses the tool's arguments, picks the memory's folder and time zone, and either runs one
 * command on a Memory or hands the streams to the MCP server. Options are read until "--", and
 * every other argument is a word whose first is the command. Usage problems are thrown as Usage
 * and end with status 2 and the help text, while a ToolError from the memory ends with status 1.
 * An answer is printed either as its prose text or as indented JSON.
 */
#include "tovi/cli/cli.h"

#include <charconv>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>

#include "mcp.h"
#include "memory.h"

namespace tovi::cli {

namespace {

namespace fs = std::filesystem;

// The same text also follows every usage error on the error stream.
constexpr const char* kHelp =
    "Usage: tovi [--data-dir DIR] [--json] COMMAND\n"
    "\n"
    "Read what you saw on screen, as Tovi remembers it.\n"
    "\n"
    "Commands:\n"
    "  search WORDS...            moments whose text matches (\"phrases\", today, yesterday,\n"
    "                             app:NAME, since:YYYY-MM-DD, until:YYYY-MM-DD)\n"
    "  moment ID                  one moment's text in reading order, with its title,\n"
    "                             address, application and time\n"
    "  activity [day|week|month]  time per application, site and kind of work\n"
    "  stats                      storage used, frames kept, oldest moment, kept today\n"
    "  mcp                        serve coding agents over MCP on standard input and output\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR  the memory's folder (default: $TOVI_DATA_DIR, else $XDG_DATA_HOME/Tovi)\n"
    "  --json          print the answer as JSON\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// Every terminal search asks for at most this many moments; an MCP search picks its own limit.
constexpr uint32_t kSearchLimit = 20;

// An unset variable and one set to the empty string both give the empty string.
std::string variable(const Environment& env, const std::string& name) {
  const auto it = env.variables.find(name);
  return it == env.variables.end() ? std::string() : it->second;
}

// The order is --data-dir, then TOVI_DATA_DIR, then XDG_DATA_HOME, which is used only when it is
// absolute: with XDG_DATA_HOME=data and HOME=/h the folder is /h/.local/share/Tovi.
std::string dataDirectory(const std::optional<std::string>& option, const Environment& env) {
  std::string dir;
  if (option) {
    dir = *option;
  } else if (const auto fromEnv = variable(env, "TOVI_DATA_DIR"); !fromEnv.empty()) {
    dir = fromEnv;
  } else {
    std::string base = variable(env, "XDG_DATA_HOME");
    if (base.empty() || base.front() != '/') base = variable(env, "HOME") + "/.local/share";
    dir = base + "/Tovi";
  }
  std::error_code ec;
  const auto absolute = fs::absolute(dir, ec);
  // A relative folder is made absolute against the working directory and normalised, so "./x/../d"
  // becomes the working directory plus "/d"; if that fails, the folder is used as given.
  return ec ? dir : absolute.lexically_normal().string();
}

// The zone the application shows times in; what could not be read is said on `err`.
std::string timeZone(const Environment& env, std::ostream& err) {
  // An unset TZ is passed as no value, while a TZ set to empty is passed as an empty string, so
  // the two cases reach systemZone differently.
  const auto it = env.variables.find("TZ");
  const auto tz = it == env.variables.end() ? std::nullopt : std::optional(it->second);
  const timezone::ZoneChoice zone = timezone::systemZone(tz, env.zoneFiles);
  if (!zone.problem.empty()) err << "tovi: " << zone.problem << '\n';
  return zone.name;
}

// The search text of the words as the shell passed them. A word holding white space was quoted
// in the shell and is searched as a phrase; a filter keeps its key (app:"Google Chrome"). A word
// with a double quote of its own is taken as written.
std::string searchText(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) {
    std::string term = w;
    // Only a word with white space and no double quote is rewritten: `app:Google Chrome` becomes
    // `app:"Google Chrome"` and `two words` becomes `"two words"`, while `since:x` and `a"b` pass
    // unchanged.
    if (w.find_first_of(" \t\n\r\f\v") != std::string::npos && w.find('"') == std::string::npos) {
      const auto colon = w.find(':');
      const std::string key = colon == std::string::npos ? "" : w.substr(0, colon);
      const bool filter = key == "app" || key == "since" || key == "until";
      // A backslash just before the closing quote would escape it.
      const std::string quoted =
          "\"" + (filter ? w.substr(colon + 1) : w) + (w.ends_with('\\') ? " \"" : "\"");
      term = filter ? key + ":" + quoted : quoted;
    }
    if (!text.empty()) text += ' ';
    text += term;
  }
  return text;
}

struct Usage {
  std::string message;
};

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& env) {
  std::optional<std::string> dataDirOption;
  bool json = false;
  std::vector<std::string> words;
  try {
    // Options are recognised until "--", and after it every argument, even --json, is a word; a
    // single dash other than -h is also a word.
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (options && a == "--") {
        options = false;
      } else if (options && (a == "--help" || a == "-h")) {
        out << kHelp;
        return kOk;
      } else if (options && a == "--json") {
        json = true;
      } else if (options && a == "--data-dir") {
        if (i + 1 == args.size() || args[i + 1].empty()) throw Usage{"--data-dir needs a folder."};
        dataDirOption = args[++i];
      } else if (options && a.starts_with("--data-dir=")) {
        // 11 is the length of "--data-dir=".
        dataDirOption = a.substr(11);
        if (dataDirOption->empty()) throw Usage{"--data-dir needs a folder."};
      } else if (options && a.starts_with("--")) {
        throw Usage{"Unknown option " + a + "."};
      } else {
        words.push_back(a);
      }
    }
    // The first word is the command and the rest are its arguments; every usage check runs before
    // the memory is opened.
    if (words.empty()) throw Usage{"Name a command."};
    const std::string command = words.front();
    words.erase(words.begin());
    if (command == "search" && words.empty()) throw Usage{"search needs words to look for."};
    if (command == "moment" && words.size() != 1) throw Usage{"moment needs one moment id."};
    if (command == "activity" && words.size() > 1)
      throw Usage{"activity takes one period: day, week or month."};
    if (command == "activity" && words.size() == 1 && words[0] != "day" && words[0] != "week" &&
        words[0] != "month") {
      throw Usage{"The period must be day, week or month."};
    }
    if ((command == "stats" || command == "mcp") && !words.empty())
      throw Usage{command + " takes no arguments."};
    if (command != "search" && command != "moment" && command != "activity" && command != "stats" &&
        command != "mcp") {
      throw Usage{"Unknown command " + command + "."};
    }
    int64_t momentId = 0;
    if (command == "moment") {
      const std::string& w = words[0];
      // from_chars refuses a leading '+', spaces and trailing text: "12x" stops at 'x' and is
      // refused, while "-3" passes.
      const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), momentId);
      if (ec != std::errc() || end != w.data() + w.size())
        throw Usage{"A moment id is a whole number."};
    }

    // Constructing Memory loads the zone's offsets and throws ToolError for an unknown zone, which
    // is caught below as a failure; problems reading the system's zone are only written to err.
    Memory memory(dataDirectory(dataDirOption, env), timeZone(env, err), env.now);
    // mcp is served before the database check, so an agent can connect to a folder with no memory
    // and gets the missing memory reported by each tool call.
    if (command == "mcp") {
      serveMcp(memory, in, out);
      return kOk;
    }
    if (!fs::exists(fs::path(memory.dataDir()) / "tovi.sqlite")) {
      err << "No memory at " << memory.dataDir() << " yet\n";
      return kFailure;
    }
    Answer answer;
    if (command == "search") {
      answer = memory.search(searchText(words), kSearchLimit);
    } else if (command == "moment") {
      answer = memory.moment(momentId);
    } else if (command == "activity") {
      answer = memory.activity(words.empty() ? "day" : words[0]);
    } else {
      answer = memory.stats();
    }
    if (json) {
      // Invalid UTF-8 in captured text is replaced, so dump does not throw.
      out << answer.data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
      out << answer.text;
    }
    return kOk;
  } catch (const Usage& u) {
    err << "tovi: " << u.message << "\n\n" << kHelp;
    return kUsage;
  } catch (const ToolError& e) {
    err << e.what() << '\n';
    return kFailure;
  }
}

}  // namespace tovi::cli
