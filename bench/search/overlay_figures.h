#pragma once
// The overlay as a person meets it, measured inside the running application: from the key event
// (or the second launch) to the first frame swapped with the new screen, and to the first frame
// swapped with its content in place. Each run is a fresh process on a headless desktop, so every
// "first time" is one; a bare process beside it loads the same screens into a plain QQuickView.
#include <filesystem>
#include <string>

namespace tovi::bench::overlay {

// Runs `runs` application processes and as many bare ones over the memory in `dataDir` (a copy the
// runs may record into), types `query` (a word only the memory's history holds) for the card to
// open, and prints the table. `self` is this program, started again as the child.
void measure(const std::filesystem::path& self, const std::filesystem::path& dataDir,
             const std::string& query, int runs);

// The child's side: `argv` after the program name, starting with "--overlay-child" or
// "--overlay-bare". Answers the exit code, or -1 when `argv` asks for neither.
int child(int argc, char** argv);

}  // namespace tovi::bench::overlay
