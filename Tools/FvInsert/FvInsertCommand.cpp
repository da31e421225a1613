/*
 * Runs the fv-insert command from its arguments to an exit status and a message. RunCommand parses
 * the arguments and then either lists an image or inserts files into it. The helpers below turn
 * the errors of reading, verifying and inserting into a Refusal, and RunCommand alone has the
 * wrapper that makes an Outcome of it. A failed write is the exception: it comes back as an
 * Outcome with a status of its own. Insertion claims the output first, then reads, builds the
 * result in memory and commits it last.
 */
#include "FvInsertCommand.h"

#include <string>
#include <vector>

#include "InputFile.h"
#include "OutputFiles.h"
#include "Verifier.h"
#include "VolumeInsert.h"

namespace fv {
namespace {

using toolfile::kExitSuccess;
using toolfile::NamedFile;
using toolfile::Outcome;
using toolfile::Refusal;

constexpr const char *kUsage =
    "usage: fv-insert IN.fd FILE.ffs... -o OUT.fd [--volume GUID] | fv-insert --list IN.fd";

// The default GUID is spelled out in this text, so a change of kDxeVolumeName has to be repeated
// here.
constexpr const char *kHelp =
    "fv-insert: puts firmware files into the DXE volume of a flash image\n"
    "\n"
    "  fv-insert IN.fd FILE.ffs... -o OUT.fd   append the files, in order, to the volume\n"
    "  --volume GUID                           the volume's name (default "
    "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)\n"
    "  fv-insert --list IN.fd                  every volume and file of the image, verified\n"
    "  --help                                  this text\n"
    "\n"
    "The volume is found by its name inside an LZMA section of one of the image's volumes; the\n"
    "result is read back whole before it is written. Exit status 0; 2 with a one-line reason,\n"
    "nothing written; 1 when writing failed, no output left behind.\n";

// A flash part holds a few MiB; the largest an x86 platform maps below
// 4 GiB is 16 MiB.
constexpr toolfile::SizeLimit kImageLimit{64ull << 20, "a flash image"};
// The 24-bit size of a firmware file.
constexpr toolfile::SizeLimit kFileLimit{16ull << 20, "a firmware file"};

struct Options {
  bool help = false;
  bool list = false;
  std::string image;
  std::vector<std::string> files;
  std::string output;
  // Dereferenced without a test: kDxeVolumeName has to be text that ParseGuid accepts.
  Guid volume = *ParseGuid(kDxeVolumeName);
};

// Options may stand anywhere; what is left over is sorted by position afterwards. "a.fd b.ffs -o
// out.fd c.ffs" gives the image a.fd, the files b.ffs and c.ffs in that order, and the output
// out.fd.
Options Parse(std::span<const std::string_view> arguments) {
  Options options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (argument == "-o" || argument == "--volume") {
      if (i + 1 >= arguments.size())
        throw Refusal{std::string(argument) + " needs an argument; " + kUsage};
      // The next argument is consumed as the value whatever it looks like, even with a leading
      // dash. When an option is repeated, the last value stands.
      const std::string value(arguments[++i]);
      if (argument == "-o") {
        options.output = value;
      } else {
        const auto guid = ParseGuid(value);
        if (!guid)
          throw Refusal{"--volume: not a GUID: " + value};
        options.volume = *guid;
      }
    } else if (argument.starts_with("-") && argument.size() > 1) {
      // A lone "-" does not come here; it counts as a positional argument.
      throw Refusal{"unknown option " + std::string(argument) + "; " + kUsage};
    } else {
      positional.emplace_back(argument);
    }
  }
  // Help is answered before the completeness checks, so it needs no image. An unknown option in
  // the same command is still refused, since the loop above has already thrown.
  if (options.help)
    return options;
  if (positional.empty())
    throw Refusal{std::string("no input image; ") + kUsage};
  options.image = positional.front();
  options.files.assign(positional.begin() + 1, positional.end());
  if (options.list) {
    if (!options.files.empty() || !options.output.empty())
      throw Refusal{std::string("--list takes one image and nothing else; ") + kUsage};
    return options;
  }
  if (options.files.empty())
    throw Refusal{std::string("no firmware file to insert; ") + kUsage};
  if (options.output.empty())
    throw Refusal{std::string("no output image (-o OUT.fd); ") + kUsage};
  return options;
}

std::vector<uint8_t> ReadImage(const std::string &path) {
  try {
    return toolfile::ReadInputFile(path, kImageLimit);
  } catch (const toolfile::InputError &error) {
    throw Refusal{error.what()};
  }
}

Outcome List(const Options &options) {
  const auto image = ReadImage(options.image);
  try {
    // ListImage gets a tree only if the whole image verified, so a broken image yields the reason
    // and no partial listing.
    return {kExitSuccess, ListImage(VerifyImage(image))};
  } catch (const VerifyError &error) {
    throw Refusal{options.image + ": " + error.what()};
  }
}

Outcome Insert(const Options &options) {
  // The output is checked against every input before anything is read,
  // so a refusal of it costs nothing and changes nothing.
  std::vector<NamedFile> inputs{{"the input image", options.image}};
  for (const auto &file : options.files)
    inputs.push_back({"the firmware file", file});
  const std::vector<NamedFile> outputs{{"output", options.output}};
  // Optional so that it can be constructed inside the try block and still be there for the write
  // at the end.
  std::optional<toolfile::OutputFiles> out;
  try {
    out.emplace(inputs, outputs);
  } catch (const toolfile::OutputRefused &error) {
    throw Refusal{error.what()};
  }

  const auto image = ReadImage(options.image);
  std::vector<FirmwareFile> files;
  for (const auto &path : options.files) {
    try {
      files.push_back({path, toolfile::ReadInputFile(path, kFileLimit)});
    } catch (const toolfile::InputError &error) {
      throw Refusal{error.what()};
    }
  }
  std::vector<uint8_t> result;
  try {
    // An error in verifying gets the image's path in front, while an insertion error is passed on
    // in its own words.
    result = InsertFiles(image, options.volume, files);
  } catch (const VerifyError &error) {
    throw Refusal{options.image + ": " + error.what()};
  } catch (const InsertError &error) {
    throw Refusal{error.what()};
  }
  try {
    out->Write(0, result);
    out->Commit();
  } catch (const toolfile::WriteFailed &error) {
    // Returned and not thrown as a Refusal, so that the status stays distinct; the command's name
    // is therefore added by hand.
    return {kExitWriteFailed, std::string("fv-insert: ") + error.what()};
  }
  // Main adds a newline to errors only, so a success message brings its own.
  return {kExitSuccess, "fv-insert: wrote " + options.output + ": " + std::to_string(files.size()) +
                            " files in volume " + GuidText(options.volume) + ", verified\n"};
}

} // namespace

Outcome RunCommand(std::span<const std::string_view> arguments) {
  // The lambda states its return type because the braced result for --help gives the compiler
  // nothing to deduce it from.
  return toolfile::RunRefusing("fv-insert", [&]() -> Outcome {
    const Options options = Parse(arguments);
    if (options.help)
      return {kExitSuccess, kHelp};
    return options.list ? List(options) : Insert(options);
  });
}

} // namespace fv
