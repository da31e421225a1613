// The image reading and file building of ffs-build on any bytes: the PE32+
// reader either refuses the bytes with a one-line reason or accepts an
// image whose headers and section table lie inside the file; the firmware
// file built around the bytes reads back, independently of the writer,
// with its sizes and header checksum right and the PE32 section holding
// exactly those bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ffs.h"
#include "FvLayout.h"
#include "PeImage.h"
#include "Tests/Tools/FfsBuild/FfsReader.h"

namespace {

[[noreturn]] void Finding(const std::string &what) {
  std::fprintf(stderr, "ffs-build fuzzer: %s\n", what.c_str());
  std::abort();
}

const fvfile::Guid kFile = *fvfile::ParseGuid("8E2D3A7C-3C0D-4B4A-9C1D-2F6B7B1E9A10");
const fvfile::Guid kLegacyBios = *fvfile::ParseGuid("DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D");

void CheckImage(std::vector<uint8_t> bytes) {
  try {
    const pe::Image image(std::move(bytes));
    const std::vector<uint8_t> &file = image.Bytes();
    for (const pe::Section &section : image.Sections()) {
      const auto data = image.SectionData(section);
      if (!data.empty() &&
          (data.data() < file.data() || data.data() + data.size() > file.data() + file.size()))
        Finding("section data outside the file");
      // A virtual size of 0 means the raw size (as in object files).
      if (data.size() > section.rawSize ||
          (section.virtualSize != 0 && data.size() > section.virtualSize))
        Finding("section data longer than the section");
    }
    (void)image.ComputeCheckSum();
  } catch (const pe::FormatError &error) {
    const std::string reason = error.what();
    if (reason.empty() || reason.find('\n') != std::string::npos)
      Finding("refusal not on one line: " + reason);
  }
}

void CheckFile(std::span<const uint8_t> bytes) {
  // The same for every input: built once.
  static const std::vector<uint8_t> depex = fvfile::BuildDepex(std::vector{kLegacyBios});
  static const std::vector<uint8_t> name = fvfile::UserInterfaceData("LegacyInterruptHookDxe");
  const fvfile::SectionData sections[] = {{fv::section::kTypeDxeDepex, depex},
                                          {fv::section::kTypePe32, bytes},
                                          {fv::section::kTypeUserInterface, name}};
  std::vector<uint8_t> file;
  try {
    file = fvfile::BuildFile(kFile, fv::file::kTypeDriver, sections);
  } catch (const std::length_error &) {
    // Each section starts aligned after the one before it.
    uint64_t size = fv::file::kHeaderSize;
    for (const fvfile::SectionData &section : sections)
      size = fv::AlignUp(size, fv::section::kAlignment) + fv::section::kHeaderSize +
             section.data.size();
    if (size <= fv::file::kMaxSize)
      Finding("a file that fits 24 bits refused");
    return;
  }
  const auto read = test::ReadFile(file);
  if (!read)
    Finding("file sizes do not add up");
  if (!read->headerChecksumOk || read->name != kFile || read->type != fv::file::kTypeDriver)
    Finding("file header wrong");
  if (read->sections.size() != 3 || read->sections[1].type != fv::section::kTypePe32 ||
      !std::equal(read->sections[1].data.begin(), read->sections[1].data.end(), bytes.begin(),
                  bytes.end()) ||
      read->sections[0].data != depex)
    Finding("sections do not read back as built");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CheckFile(std::span(data, size));
  CheckImage(std::vector<uint8_t>(data, data + size));
  return 0;
}
