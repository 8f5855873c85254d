#pragma once
// libx265 keeps some of its encoders' filter buffers, and Tesseract its word lists, until the
// process ends; the leak checker is told to look past them, so it still reports everything of
// ours. Included by one source of each test program.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libtesseract.so\n";
}
