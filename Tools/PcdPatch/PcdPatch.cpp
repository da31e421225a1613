/*
 * Turns a command line into a patched copy of a PE image. The arguments are parsed in full before
 * a file is touched; then the image is read into memory, each named setting is found and
 * overwritten there, and the checksum is refreshed. The result reaches the output name only
 * through a temporary that is committed last. A problem found on the way is thrown as a Refusal,
 * which leaves through the callable that Run hands to RunRefusing.
 */
#include "PcdPatch.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "InputFile.h"
#include "NumberText.h"
#include "OutputFiles.h"
#include "PatchableSettings.h"
#include "PeImage.h"

namespace pcdpatch {
namespace {

using toolfile::Refusal;

struct Assignment {
  std::string name;
  uint64_t value = 0;
};

struct Arguments {
  std::vector<Assignment> assignments;
  std::string input;
  std::string output;
};

const char *kUsage = "usage: pcd-patch --set NAME=VALUE IN.efi -o OUT.efi";

// Splits at the first '=', so "A=B=1" gives the name "A" and the value text "B=1", which is then
// refused as no number. The name is not checked here; Patch matches it against the image's
// records.
Assignment ParseAssignment(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0)
    throw Refusal{"--set needs NAME=VALUE, got '" + std::string(text) + "'"};
  const std::string value(text.substr(equals + 1));
  const tools::UnsignedText number = tools::ReadUnsigned(value);
  // Tested before the missing value, since ReadUnsigned leaves the value empty in both cases and
  // 2^64 would otherwise be reported as not a number.
  if (number.tooLarge)
    throw Refusal{"value '" + value + "' is out of range (more than 64 bits)"};
  if (!number.value)
    throw Refusal{"value '" + value + "' is not a decimal or 0x-hex number"};
  return {std::string(text.substr(0, equals)), *number.value};
}

// One setting set twice would silently take the last value.
void Add(std::vector<Assignment> &assignments, Assignment assignment) {
  for (const Assignment &earlier : assignments) {
    if (earlier.name == assignment.name)
      throw Refusal{"--set " + assignment.name + " given twice"};
  }
  assignments.push_back(std::move(assignment));
}

Arguments ParseArguments(std::span<const std::string_view> arguments) {
  Arguments parsed;
  bool outputGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool hasNext = i + 1 < arguments.size();
    if (argument == "--set" || argument == "-o") {
      if (!hasNext)
        throw Refusal{std::string(argument) + " needs an argument; " + kUsage};
      // Moving i on consumes the option's argument whatever it looks like, so "-o -x" names the
      // output "-x".
      const std::string_view next = arguments[++i];
      if (argument == "--set") {
        Add(parsed.assignments, ParseAssignment(next));
      } else {
        // A flag rather than a test for an empty path, so that a second -o is refused even after
        // an empty first one.
        if (outputGiven)
          throw Refusal{"-o given twice; " + std::string(kUsage)};
        outputGiven = true;
        parsed.output = next;
      }
    } else if (argument.starts_with("--set=")) {
      Add(parsed.assignments, ParseAssignment(argument.substr(6)));
    } else if (argument.starts_with("-") && argument.size() > 1) {
      throw Refusal{"unknown option '" + std::string(argument) + "'; " + kUsage};
    } else if (parsed.input.empty()) {
      // A lone "-" also arrives here and is taken as a plain file name.
      parsed.input = argument;
    } else {
      throw Refusal{"more than one input image; " + std::string(kUsage)};
    }
  }
  if (parsed.assignments.empty())
    throw Refusal{std::string("nothing to set; ") + kUsage};
  if (parsed.input.empty())
    throw Refusal{std::string("no input image; ") + kUsage};
  if (parsed.output.empty())
    throw Refusal{std::string("no output image (-o OUT.efi); ") + kUsage};
  return parsed;
}

std::string Names(const std::vector<PatchableSetting> &settings) {
  std::string names;
  for (const auto &setting : settings)
    names += (names.empty() ? "" : ", ") + setting.name;
  return names;
}

// A 64-bit value needs at most 16 hex digits, so the conversion always fits. to_chars writes no
// terminator, hence the string is cut at its end pointer.
std::string Hex(uint64_t value) {
  char text[19];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
  (void)error;
  return "0x" + std::string(text, end);
}

Outcome Patch(const Arguments &arguments) {
  // Optional so that the image can be built inside the try block, where a FormatError gains the
  // file's name, and still be used after it.
  std::optional<pe::Image> image;
  try {
    image.emplace(toolfile::ReadInputFile(arguments.input, toolfile::kDriverImageLimit));
  } catch (const pe::FormatError &error) {
    throw Refusal{arguments.input + ": " + error.what()};
  }

  std::optional<std::vector<PatchableSetting>> settings;
  try {
    settings = FindPatchableSettings(*image);
  } catch (const pe::FormatError &error) {
    throw Refusal{arguments.input + ": " + error.what()};
  }
  if (!settings)
    throw Refusal{arguments.input + ": no patchable settings (no " + kSectionName + " section)"};

  std::string summary;
  for (const auto &assignment : arguments.assignments) {
    // At most one record can match, because FindPatchableSettings refuses duplicate names.
    const auto it = std::find_if(settings->begin(), settings->end(),
                                 [&](const auto &s) { return s.name == assignment.name; });
    if (it == settings->end())
      throw Refusal{"unknown setting '" + assignment.name + "'; " + arguments.input +
                    " can patch: " + Names(*settings)};
    // A setting of width 1 takes up to 0xff; 0x100 is refused here, as the byte loop below would
    // store it as 0.
    if (assignment.value > it->Max())
      throw Refusal{"value " + Hex(assignment.value) + " out of range for " + it->name +
                    " (at most " + Hex(it->Max()) + ")"};
    // Little-endian, lowest byte first: 0x1234 at width 2 stores 0x34, then 0x12. Only the
    // setting's own bytes change and the file keeps its length.
    for (uint32_t i = 0; i < it->width; ++i)
      image->Mutable()[it->valueOffset + i] = static_cast<uint8_t>(assignment.value >> (8 * i));
    summary += " " + it->name + "=" + Hex(assignment.value);
  }

  // A checksum of 0 means none is kept; a set one must stay true.
  if (image->CheckSum() != 0)
    image->StoreCheckSum(image->ComputeCheckSum());

  // Listing the input lets OutputFiles refuse an output that is the same file, even through a
  // link. It is built only after every assignment has passed, so a refused one creates no
  // temporary.
  const toolfile::NamedFile inputs[] = {{"the input image", arguments.input}};
  const toolfile::NamedFile outputs[] = {{"-o", arguments.output}};
  toolfile::OutputFiles files(inputs, outputs);
  // A failed write is not reported here but by Commit; if Commit is not reached, the temporary is
  // removed and the output name keeps what it had.
  files.Write(0, image->Bytes());
  files.Commit();
  return {kExitSuccess, "pcd-patch: wrote " + arguments.output + ":" + summary};
}

} // namespace

Outcome Run(std::span<const std::string_view> arguments) {
  return toolfile::RunRefusing("pcd-patch", [&] { return Patch(ParseArguments(arguments)); });
}

} // namespace pcdpatch
