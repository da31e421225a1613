#include <gtest/gtest.h>

#include <vector>

#include "Ffs.h"
#include "FfsReader.h"

namespace test {
namespace {

TEST(FfsGuid, ParsesToTheStoredLayout) {
  const auto guid = fvfile::ParseGuid("DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D");
  ASSERT_TRUE(guid);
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
  const fvfile::SectionData sections[] = {{fvfile::kSectionDxeDepex, depex},
                                          {fvfile::kSectionPe32, image},
                                          {fvfile::kSectionUserInterface, hook}};
  const auto bytes = fvfile::BuildFile(name, fvfile::kFileTypeDriver, sections);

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
  const std::vector<uint8_t> huge(fvfile::kMaxSize24 - fvfile::kSectionHeaderSize + 1);
  const fvfile::SectionData tooLarge[] = {{fvfile::kSectionPe32, huge}};
  EXPECT_THROW(fvfile::BuildFile(name, fvfile::kFileTypeDriver, tooLarge), std::length_error);

  const std::vector<uint8_t> half(fvfile::kMaxSize24 / 2);
  const fvfile::SectionData fitEach[] = {{fvfile::kSectionPe32, half},
                                         {fvfile::kSectionUserInterface, half}};
  EXPECT_THROW(fvfile::BuildFile(name, fvfile::kFileTypeDriver, fitEach), std::length_error);

  const std::vector<uint8_t> largest(fvfile::kMaxSize24 - fvfile::kFileHeaderSize -
                                     fvfile::kSectionHeaderSize);
  const fvfile::SectionData fits[] = {{fvfile::kSectionPe32, largest}};
  EXPECT_EQ(fvfile::BuildFile(name, fvfile::kFileTypeDriver, fits).size(), fvfile::kMaxSize24);
}

} // namespace
} // namespace test
