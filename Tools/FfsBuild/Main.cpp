// ffs-build: writes a driver's dependency expression (.depex) and its
// firmware-file-system file (.ffs: DXE dependency, PE32 and UI sections).
#include <iostream>
#include <string_view>
#include <vector>

#include "FfsCommand.h"

int main(int argc, char **argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto outcome = fvfile::RunCommand(arguments);
  if (outcome.status == fvfile::kExitSuccess)
    std::cout << outcome.message;
  else
    std::cerr << outcome.message << '\n';
  return outcome.status;
}
