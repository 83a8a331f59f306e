// Saves one preference and exits: a save small enough to trace its system calls from outside
// (tests/platform/prefs_test.cpp runs it under strace).
#include <cstdlib>
#include <iostream>

#include "platform/io/Prefs.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " DATA_DIR KEY VALUE\n";
    return 2;
  }
  engine::PrefsStore store(argv[1]);
  store.SetInt(argv[2], std::atoi(argv[3]));
  return 0;
}
