// fv-insert: puts firmware files (.ffs) into the DXE volume of a flash
// image, or lists what an image holds, verified.
#include <iostream>
#include <string_view>
#include <vector>

#include "FvInsertCommand.h"

int main(int argc, char **argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto outcome = fv::RunCommand(arguments);
  if (outcome.status == toolfile::kExitSuccess)
    std::cout << outcome.message;
  else
    std::cerr << outcome.message << '\n';
  return outcome.status;
}
