// The `tovi` command-line tool.
#include <iostream>

#include "tovi/cli/cli.h"

extern char** environ;

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  tovi::cli::Environment env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // Each NAME=VALUE entry is split at its first '='; entries without one are skipped, and
    // emplace keeps the first of two equal names.
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env.variables.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return tovi::cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                        std::cerr, env);
}
