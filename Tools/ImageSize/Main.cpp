// image-size: prints the size report of each PE32+ image named.
//
//   image-size IMAGE.efi...
#include <iostream>
#include <string_view>
#include <vector>

#include "SizeCommand.h"

int main(int argc, char **argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto outcome = imagesize::RunCommand(arguments, std::cout);
  if (outcome.status != toolfile::kExitSuccess)
    std::cerr << outcome.message << '\n';
  return outcome.status;
}
