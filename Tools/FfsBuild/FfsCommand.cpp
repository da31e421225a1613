/*
 * Runs the ffs-build command from its arguments to the two finished files. Parse turns the
 * arguments into Options, and Build reads and checks the image, makes both outputs in memory and
 * commits them as one set. Problems found on the way are thrown as Refusal up to RunCommand, where
 * RunRefusing wraps both steps. Nothing is opened for writing until the contents of both files are
 * complete.
 */
#include "FfsCommand.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "Ffs.h"
#include "FvLayout.h"
#include "InputFile.h"
#include "OutputFiles.h"
#include "PeImage.h"

namespace fvfile {
namespace {

constexpr const char *kUsage =
    "usage: ffs-build --file-guid GUID [--depex-push GUID]... --pe32 IMAGE.efi "
    "[--name NAME] --depex-out OUT.depex --ffs-out OUT.ffs";

constexpr const char *kHelp =
    "ffs-build: writes a DXE driver's dependency expression and its firmware-file-system file\n"
    "\n"
    "  --file-guid GUID    the file's name in the firmware volume\n"
    "  --depex-push GUID   a protocol the driver waits for (repeatable; none: TRUE)\n"
    "  --pe32 IMAGE.efi    the driver, a PE32+ image\n"
    "  --name NAME         the user-interface name (optional)\n"
    "  --depex-out FILE    the dependency expression alone\n"
    "  --ffs-out FILE      the file: DXE dependency, PE32 and UI sections\n"
    "  --help              this text\n"
    "\n"
    "Exit status 0, or 2 with a one-line reason.\n";

using toolfile::Refusal;

// An empty string stands for an option not given, so an empty --pe32 or output path counts as
// missing and an empty --name means no name.
struct Options {
  std::optional<Guid> fileGuid;
  std::vector<Guid> depexPush;
  std::string pe32, name, depexOut, ffsOut;
  bool help = false;
};

// Checks the arguments alone and touches no file. Unless help is set, the result is sure to hold a
// file GUID, an image path and both output paths, which Build and DriverFile rely on.
Options Parse(std::span<const std::string_view> arguments) {
  Options options;
  // A single-valued option given again would silently replace the first.
  std::set<std::string_view> given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view flag = arguments[i];
    // insert reports false for a flag already in the set. Only --depex-push, which adds to a list,
    // and the help flags may be repeated.
    if (flag != "--depex-push" && flag != "--help" && flag != "-h" && !given.insert(flag).second)
      throw Refusal{std::string(flag) + " given twice"};
    if (flag == "--help" || flag == "-h") {
      // Parsing goes on after help, so a bad option later in the line is still refused; help only
      // lifts the check for required options.
      options.help = true;
      continue;
    }
    if (i + 1 >= arguments.size())
      throw Refusal{"missing value after " + std::string(flag)};
    // The next argument is taken as the value whatever it looks like, so "--name --pe32" sets the
    // name to "--pe32".
    const std::string value(arguments[++i]);
    if (flag == "--file-guid" || flag == "--depex-push") {
      const auto guid = ParseGuid(value);
      if (!guid)
        throw Refusal{"not a GUID: " + value};
      if (flag == "--depex-push")
        options.depexPush.push_back(*guid);
      else
        options.fileGuid = guid;
    } else if (flag == "--pe32") {
      options.pe32 = value;
    } else if (flag == "--name") {
      options.name = value;
    } else if (flag == "--depex-out") {
      options.depexOut = value;
    } else if (flag == "--ffs-out") {
      options.ffsOut = value;
    } else {
      throw Refusal{"unknown option " + std::string(flag) + "; " + kUsage};
    }
  }
  if (!options.help && (!options.fileGuid || options.pe32.empty() || options.depexOut.empty() ||
                        options.ffsOut.empty()))
    throw Refusal{kUsage};
  return options;
}

// The image, read whole: a directory, a device or a file too large for an
// FFS file is refused before any read, and what is read must be a PE32+
// image, since the PE32 section is what the firmware's loader will run.
std::vector<uint8_t> ReadImage(const std::string &path) {
  std::vector<uint8_t> bytes = toolfile::ReadInputFile(path, toolfile::kDriverImageLimit);
  try {
    // Built only for the checks in its constructor and dropped at once. The braces matter:
    // pe::Image(bytes); would declare a new variable called bytes and check nothing.
    pe::Image{bytes};
  } catch (const pe::FormatError &format) {
    throw Refusal{path + ": " + format.what()};
  }
  return bytes;
}

// The .ffs file: DXE dependency, PE32 and, with a name, UI sections.
// Throws std::length_error past the 24-bit size fields.
std::vector<uint8_t> DriverFile(const Options &options, const std::vector<uint8_t> &image,
                                const std::vector<uint8_t> &depex) {
  // Kept in a local because SectionData holds only a span; the bytes must live until BuildFile has
  // copied them.
  const std::vector<uint8_t> name = UserInterfaceData(options.name);
  const SectionData sections[] = {{fv::section::kTypeDxeDepex, depex},
                                  {fv::section::kTypePe32, image},
                                  {fv::section::kTypeUserInterface, name}};
  // The UI section stands last so that first(2) can drop it. The size of the name data cannot
  // decide this, as an empty name still has its terminator.
  return BuildFile(*options.fileGuid, fv::file::kTypeDriver,
                   std::span(sections).first(options.name.empty() ? 2 : 3));
}

Outcome Build(const Options &options) {
  if (options.help)
    return {kExitSuccess, kHelp};
  const std::vector<uint8_t> image = ReadImage(options.pe32);
  const toolfile::NamedFile inputs[] = {{"the --pe32 image", options.pe32}};
  const toolfile::NamedFile outputs[] = {{"--depex-out", options.depexOut},
                                         {"--ffs-out", options.ffsOut}};
  const auto depex = BuildDepex(options.depexPush);
  std::vector<uint8_t> file;
  // An image within the read limit can still be too large once headers and the other sections are
  // added, so the size error is caught here and reported against the image's path.
  try {
    file = DriverFile(options, image, depex);
  } catch (const std::length_error &error) {
    throw Refusal{options.pe32 + ": " + error.what()};
  }
  // Created after everything that can refuse the image, so such a refusal leaves the outputs
  // untouched. The indexes below follow the order of the outputs array.
  toolfile::OutputFiles files(inputs, outputs);
  files.Write(0, depex);
  files.Write(1, file);
  files.Commit();
  return {kExitSuccess, ""};
}

} // namespace

Outcome RunCommand(std::span<const std::string_view> arguments) {
  // Parse is called inside the lambda so that its refusals reach RunRefusing in the same way as
  // those of Build.
  return toolfile::RunRefusing("ffs-build", [&] { return Build(Parse(arguments)); });
}

} // namespace fvfile
