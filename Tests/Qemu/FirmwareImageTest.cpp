// The built firmware files themselves: both driver images are relocatable
// PE32+ boot-service drivers with their patchable setting, and the .depex
// and .ffs files read back to the image and its dependency.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FfsReader.h"
#include "PatchableSettings.h"
#include "PeImage.h"
#include "QemuBoot.h"

namespace test {
namespace {

using test::FirmwareDir;

std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing " << path << ": build the firmware first (scripts/build-firmware.sh)";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Base relocation blocks: page RVA, block size, then 16-bit entries (type
// in the top 4 bits). Returns the RVAs of the 64-bit fix-ups.
std::set<uint32_t> Dir64Relocations(const pe::Image &image) {
  std::set<uint32_t> fixups;
  const auto directory = image.Directory(pe::kDirectoryBaseRelocation);
  const auto start = image.FileOffsetOf(directory.virtualAddress);
  if (!start)
    return fixups;
  const auto bytes = std::span<const uint8_t>(image.Bytes());
  for (uint32_t at = 0; at + 8 <= directory.size;) {
    const uint32_t page = pe::Read32(bytes, *start + at);
    const uint32_t size = pe::Read32(bytes, *start + at + 4);
    if (size < 8)
      break;
    for (uint32_t entry = 8; entry + 2 <= size; entry += 2) {
      const uint16_t value = pe::Read16(bytes, *start + at + entry);
      if (value >> 12 == 10) // IMAGE_REL_BASED_DIR64
        fixups.insert(page + (value & 0xFFF));
    }
    at += size;
  }
  return fixups;
}

// Every place in the sections whose 8 bytes read as an address inside the
// image as linked: what a loader must fix up when it moves the image. Code
// holds such an address only as the immediate of a 64-bit move, at any
// byte offset, so every offset is tried.
std::set<uint32_t> AbsoluteAddresses(const pe::Image &image) {
  std::set<uint32_t> places;
  const uint64_t low = image.ImageBase() + image.SizeOfHeaders();
  const uint64_t high = image.ImageBase() + image.SizeOfImage();
  for (const auto &section : image.Sections()) {
    const auto data = image.SectionData(section);
    for (size_t at = 0; at + 8 <= data.size(); ++at) {
      const uint64_t value = pe::Read64(data, at);
      if (value >= low && value < high)
        places.insert(section.virtualAddress + static_cast<uint32_t>(at));
    }
  }
  return places;
}

class DriverImage : public ::testing::TestWithParam<const char *> {};

TEST_P(DriverImage, IsARelocatableBootServiceDriverWithItsSetting) {
  const pe::Image image(ReadBytes(FirmwareDir() + "/" + GetParam() + ".efi"));
  std::cout << "[ size     ] " << GetParam() << ".efi " << image.Bytes().size() << " bytes\n";
  ::testing::Test::RecordProperty("image_bytes", std::to_string(image.Bytes().size()));
  EXPECT_EQ(image.Machine(), 0x8664);
  EXPECT_EQ(image.Subsystem(), 11) << "EFI boot-service driver";
  EXPECT_EQ(image.Characteristics() & pe::kRelocsStripped, 0);
  EXPECT_NE(image.Characteristics() & pe::kExecutableImage, 0);
  EXPECT_NE(image.AddressOfEntryPoint(), 0u);

  // Firmware sets page protection per section: sections start on pages.
  EXPECT_EQ(image.SectionAlignment(), 0x1000u);

  // The firmware loads the image wherever it has memory: every absolute
  // address the image holds, in code or data, has its fix-up, and every
  // fix-up lies in a section. (An image that reaches all of itself
  // RIP-relative needs none.)
  const auto fixups = Dir64Relocations(image);
  for (uint32_t rva : fixups)
    EXPECT_TRUE(image.FileOffsetOf(rva)) << std::hex << rva;
  for (uint32_t rva : AbsoluteAddresses(image))
    EXPECT_TRUE(fixups.count(rva)) << "address at RVA " << std::hex << rva << " has no fix-up";

  const auto settingsSection = image.FindSection(pcdpatch::kSectionName);
  ASSERT_TRUE(settingsSection);
  EXPECT_NE(settingsSection->characteristics & pe::kSectionMemWrite, 0u)
      << "the driver reads it as data";
  const auto settings = pcdpatch::FindPatchableSettings(image);
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->size(), 1u);
  EXPECT_EQ((*settings)[0].name, "PcdDebugRuntimeLevel");
  EXPECT_EQ((*settings)[0].width, 4u);
  EXPECT_EQ((*settings)[0].value, 0u) << "as built, messages are dropped";
}

TEST_P(DriverImage, DepexAndFfsReadBack) {
  const std::string base = FirmwareDir() + "/" + GetParam();
  const auto efi = ReadBytes(base + ".efi");
  const auto depex = ReadBytes(base + ".depex");
  EXPECT_EQ(test::ReadPushAndEnd(depex), std::vector<test::Guid>{test::kLegacyBiosGuid})
      << "PUSH of the Legacy BIOS protocol, END";

  const auto file = test::ReadFile(ReadBytes(base + ".ffs"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->type, 0x07) << "driver";
  EXPECT_TRUE(file->headerChecksumOk);
  ASSERT_EQ(file->sections.size(), 3u);
  EXPECT_EQ(file->sections[0].type, 0x13);
  EXPECT_EQ(file->sections[0].data, depex);
  EXPECT_EQ(file->sections[1].type, 0x10);
  EXPECT_EQ(file->sections[1].data, efi) << "the PE32 section is the image byte for byte";
  EXPECT_EQ(file->sections[2].type, 0x15);
  EXPECT_EQ(test::Utf16Name(file->sections[2].data), GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothVariants, DriverImage,
                         ::testing::Values("LegacyInterruptHookDxe", "LegacyInterruptHookDxe-q35"));

TEST(DriverImageVariants, DifferOnlyWhereTheirSettingsDo) {
  const auto asBuilt = ReadBytes(FirmwareDir() + "/LegacyInterruptHookDxe.efi");
  const auto q35 = ReadBytes(FirmwareDir() + "/LegacyInterruptHookDxe-q35.efi");
  EXPECT_NE(asBuilt, q35) << "the q35 image must carry its own settings";
  const auto asBuiltFile = test::ReadFile(ReadBytes(FirmwareDir() + "/LegacyInterruptHookDxe.ffs"));
  const auto q35File = test::ReadFile(ReadBytes(FirmwareDir() + "/LegacyInterruptHookDxe-q35.ffs"));
  ASSERT_TRUE(asBuiltFile && q35File);
  EXPECT_NE(asBuiltFile->name, q35File->name) << "two files of one volume need two names";
}

} // namespace
} // namespace test
