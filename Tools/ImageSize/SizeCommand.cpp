#include "SizeCommand.h"

#include <filesystem>
#include <string>

#include "InputFile.h"
#include "SizeReport.h"

namespace imagesize {

toolfile::Outcome RunCommand(std::span<const std::string_view> arguments, std::ostream &reports) {
  return toolfile::RunRefusing("image-size", [&]() -> toolfile::Outcome {
    if (arguments.empty())
      throw toolfile::Refusal{"usage: image-size IMAGE.efi..."};
    for (const std::string_view argument : arguments) {
      const std::string path(argument);
      try {
        const pe::Image image(toolfile::ReadInputFile(path, toolfile::kDriverImageLimit));
        reports << Report(std::filesystem::path(path).filename().string(), image);
      } catch (const pe::FormatError &error) {
        throw toolfile::Refusal{path + ": " + error.what()};
      }
    }
    return {toolfile::kExitSuccess, ""};
  });
}

} // namespace imagesize
