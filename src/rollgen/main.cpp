// RollGen: Intel HEX to ROM image, checksum and bit-text images for rolling-code production.
#include <iostream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "rollgen/help_text.h"
#include "rollgen/rollgen_run.h"

int main(int argc, char** argv) {
  using namespace nvkit;
  if (rollgen::IsHelpRequest(argc, argv)) {
    std::cout << rollgen::ManualPage();
    return rollgen::kExitSuccess;
  }
  const std::vector<std::string> words(argv, argv + argc);
  const rollgen::RunPlace place{platform::ParentPath(platform::ExecutablePath()), std::cout,
                                std::cerr};
  return rollgen::RunRollGen(words, place);
}
