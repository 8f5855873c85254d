// The root helper that changes the command-line link, started through pkexec:
//   tovi-link-helper install|remove TARGET
// TARGET must be Tovi's command-line tool; the link is always /usr/local/bin/tovi. No shell is
// involved. (TOVI_LINK_DIR moves the link's folder for tests; pkexec clears the environment, so
// it never reaches a helper run with administrator rights.)
#include <sys/stat.h>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tovi/agents/command_line_link.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "install" && std::string(argv[1]) != "remove")) {
    std::cerr << "usage: tovi-link-helper install|remove TARGET\n";
    return 2;
  }
  const std::string verb = argv[1];
  const std::string target = argv[2];
  if (const std::string problem = tovi::agents::checkHelperTarget(target); !problem.empty()) {
    std::cerr << problem << '\n';
    return 1;
  }
  const char* dir = std::getenv("TOVI_LINK_DIR");
  const std::string link = std::string(dir && *dir ? dir : "/usr/local/bin") + "/tovi";
  std::string problem;
  if (verb == "install") {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
      std::cerr << target << " is not an executable file.\n";
      return 1;
    }
    problem = tovi::agents::placeLink(link, target);
  } else {
    problem = tovi::agents::removeLink(link, target);
  }
  if (!problem.empty()) {
    std::cerr << problem << '\n';
    return 1;
  }
  return 0;
}
