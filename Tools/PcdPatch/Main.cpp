// pcd-patch: changes a patchable setting in a built firmware image.
#include <iostream>
#include <string_view>
#include <vector>

#include "PcdPatch.h"

int main(int argc, char **argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto outcome = pcdpatch::Run(arguments);
  (outcome.status == pcdpatch::kExitSuccess ? std::cout : std::cerr) << outcome.message << '\n';
  return outcome.status;
}
