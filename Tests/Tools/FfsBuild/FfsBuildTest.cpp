/*
 * Checks the code that turns GUID text, a dependency expression and sections into a firmware file,
 * reading its output back with the separate parser in FfsReader.h. GUID text becomes stored bytes,
 * those bytes go into the expression, and the expression serves as one section of a built file.
 * Type codes are expected as plain numbers where the builder gets named constants, so a wrong
 * constant fails too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Ffs.h"
#include "FfsReader.h"
#include "FvLayout.h"

namespace test {
namespace {

TEST(FfsGuid, ParsesToTheStoredLayout) {
  const auto guid = fvfile::ParseGuid("DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D");
  ASSERT_TRUE(guid);
  // The first three fields are stored low byte first and the last eight bytes in text order:
  // DB9A1E3D becomes 3D 1E 9A DB, while 853B stays 85 3B.
  EXPECT_EQ(*guid, test::kLegacyBiosGuid);
  EXPECT_EQ(fvfile::ParseGuid("db9a1e3d-45cb-4abb-853b-e5387fdb2e2d"), guid);

  for (const char *bad :
       {"", "DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2", "DB9A1E3D 45CB-4ABB-853B-E5387FDB2E2D",
        "XB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D"})
    EXPECT_FALSE(fvfile::ParseGuid(bad)) << bad;
}

TEST(FfsDepex, PushesEachProtocolAndEnds) {
  const fvfile::Guid legacy = test::kLegacyBiosGuid;
  const auto one = fvfile::BuildDepex(std::vector{legacy});
  // One opcode byte and 16 GUID bytes for the push, then the END byte: 1 + 16 + 1.
  EXPECT_EQ(one.size(), 18u);
  EXPECT_EQ(test::ReadPushAndEnd(one), std::vector<test::Guid>{legacy});

  fvfile::Guid other = legacy;
  other[0] ^= 0xFF;
  const auto two = fvfile::BuildDepex(std::vector{legacy, other});
  EXPECT_EQ(test::ReadPushAndEnd(two), (std::vector<test::Guid>{legacy, other}));

  // With nothing to wait for the driver may start at once: TRUE, END.
  EXPECT_EQ(fvfile::BuildDepex({}), (std::vector<uint8_t>{fvfile::kDepexTrue, fvfile::kDepexEnd}));
}

TEST(FfsFile, ReadsBackWithValidHeaderAndAlignedSections) {
  const fvfile::Guid name = *fvfile::ParseGuid("6F1C2B3A-8E4D-4C55-9A77-31D2C0E6B9A4");
  const auto depex = fvfile::BuildDepex(std::vector{fvfile::Guid(test::kLegacyBiosGuid)});
  // An odd-sized image makes the next section start on padding.
  const std::vector<uint8_t> image = {'M', 'Z', 1, 2, 3, 4, 5};
  const std::vector<uint8_t> hook = fvfile::UserInterfaceData("Hook");
  const fvfile::SectionData sections[] = {{fv::section::kTypeDxeDepex, depex},
                                          {fv::section::kTypePe32, image},
                                          {fv::section::kTypeUserInterface, hook}};
  // The depex section takes 4 + 18 bytes from offset 24 and ends at 46, so the image section
  // starts at 48; its 4 + 7 bytes end at 59, and the name section starts at 60.
  const auto bytes = fvfile::BuildFile(name, fv::file::kTypeDriver, sections);

  const auto file = test::ReadFile(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, name);
  EXPECT_EQ(file->type, 0x07) << "a DXE driver";
  EXPECT_TRUE(file->headerChecksumOk);
  EXPECT_EQ(file->fileChecksum, 0xAA) << "no data checksum: the fixed value";
  EXPECT_EQ(file->attributes, 0);
  ASSERT_EQ(file->sections.size(), 3u);
  EXPECT_EQ(file->sections[0].type, 0x13);
  EXPECT_EQ(file->sections[0].data, depex);
  EXPECT_EQ(file->sections[1].type, 0x10);
  EXPECT_EQ(file->sections[1].data, image);
  EXPECT_EQ(file->sections[2].type, 0x15);
  EXPECT_EQ(test::Utf16Name(file->sections[2].data), "Hook");
}

// A section's size counts its header, a file's its own header and the
// padding between sections: each must fit in 24 bits.
TEST(FfsFile, RefusesSizesBeyondTwentyFourBits) {
  const fvfile::Guid name{};
  const std::vector<uint8_t> huge(fv::file::kMaxSize - fv::section::kHeaderSize + 1);
  const fvfile::SectionData tooLarge[] = {{fv::section::kTypePe32, huge}};
  EXPECT_THROW(fvfile::BuildFile(name, fv::file::kTypeDriver, tooLarge), std::length_error);

  // Each half fits as a section of its own; only their sum passes the limit, so the file's size
  // needs a check apart from the sections'.
  const std::vector<uint8_t> half(fv::file::kMaxSize / 2);
  const fvfile::SectionData fitEach[] = {{fv::section::kTypePe32, half},
                                         {fv::section::kTypeUserInterface, half}};
  EXPECT_THROW(fvfile::BuildFile(name, fv::file::kTypeDriver, fitEach), std::length_error);

  // The exact limit: both headers and this data add up to kMaxSize, and a single section needs no
  // padding.
  const std::vector<uint8_t> largest(fv::file::kMaxSize - fv::file::kHeaderSize -
                                     fv::section::kHeaderSize);
  const fvfile::SectionData fits[] = {{fv::section::kTypePe32, largest}};
  EXPECT_EQ(fvfile::BuildFile(name, fv::file::kTypeDriver, fits).size(), fv::file::kMaxSize);
}

} // namespace
} // namespace test
