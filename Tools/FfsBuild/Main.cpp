// ffs-build: writes a driver's dependency expression (.depex) and its
// firmware-file-system file (.ffs: DXE dependency, PE32 and UI sections).
//
//   ffs-build --file-guid GUID [--depex-push GUID]... --pe32 IMAGE.efi
//             [--name NAME] --depex-out OUT.depex --ffs-out OUT.ffs
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Ffs.h"

namespace {

struct Options {
  std::optional<fvfile::Guid> fileGuid;
  std::vector<fvfile::Guid> depexPush;
  std::string pe32, name, depexOut, ffsOut;
};

int Fail(const std::string &message) {
  std::cerr << "ffs-build: " << message << '\n';
  return 2;
}

bool Write(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The .ffs file: DXE dependency, PE32 and, with a name, UI sections.
// Throws std::length_error past the 24-bit size fields.
std::vector<uint8_t> DriverFile(const Options &options, const std::vector<uint8_t> &image,
                                const std::vector<uint8_t> &depex) {
  std::vector<std::vector<uint8_t>> sections = {
      fvfile::BuildSection(fvfile::kSectionDxeDepex, depex),
      fvfile::BuildSection(fvfile::kSectionPe32, image)};
  if (!options.name.empty())
    sections.push_back(fvfile::BuildSection(fvfile::kSectionUserInterface,
                                            fvfile::UserInterfaceData(options.name)));
  return fvfile::BuildFile(*options.fileGuid, fvfile::kFileTypeDriver, sections);
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc)
      return Fail("missing value after " + std::string(flag));
    const std::string value = argv[++i];
    if (flag == "--file-guid" || flag == "--depex-push") {
      const auto guid = fvfile::ParseGuid(value);
      if (!guid)
        return Fail("not a GUID: " + value);
      if (flag == "--file-guid")
        options.fileGuid = guid;
      else
        options.depexPush.push_back(*guid);
    } else if (flag == "--pe32") {
      options.pe32 = value;
    } else if (flag == "--name") {
      options.name = value;
    } else if (flag == "--depex-out") {
      options.depexOut = value;
    } else if (flag == "--ffs-out") {
      options.ffsOut = value;
    } else {
      return Fail("unknown option " + std::string(flag));
    }
  }
  if (!options.fileGuid || options.pe32.empty() || options.depexOut.empty() ||
      options.ffsOut.empty())
    return Fail("usage: ffs-build --file-guid GUID [--depex-push GUID]... --pe32 IMAGE.efi "
                "[--name NAME] --depex-out OUT.depex --ffs-out OUT.ffs");

  std::ifstream in(options.pe32, std::ios::binary);
  if (!in)
    return Fail("cannot read " + options.pe32);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};

  const auto depex = fvfile::BuildDepex(options.depexPush);
  std::vector<uint8_t> file;
  try {
    file = DriverFile(options, image, depex);
  } catch (const std::length_error &error) {
    return Fail(options.pe32 + ": " + error.what());
  }

  if (!Write(options.depexOut, depex))
    return Fail("cannot write " + options.depexOut);
  if (!Write(options.ffsOut, file))
    return Fail("cannot write " + options.ffsOut);
  return 0;
}
