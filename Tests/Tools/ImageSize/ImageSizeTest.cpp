// The size report: each part with the bytes it uses and takes in the file,
// totals that add up to the file.
#include <gtest/gtest.h>

#include "PeFixture.h"
#include "SizeReport.h"

namespace test {
namespace {

TEST(ImageSize, ReportsHeadersAndSectionsUsedAndInTheFile) {
  // Headers end after two section entries (0x198) and the first section's
  // data starts at 0x200; each section uses 0x30 of its 0x200 file bytes.
  const pe::Image image(test::MakePeImage());
  EXPECT_EQ(imagesize::Report("Fixture.efi", image), "Fixture.efi: 1536 bytes\n"
                                                     "  part           used  in file\n"
                                                     "  headers         408      512\n"
                                                     "  .text            48      512\n"
                                                     "  .lihpcd          48      512\n"
                                                     "  total           504     1536\n");
}

TEST(ImageSize, CountsBytesPastTheLastSection) {
  auto bytes = test::MakePeImage({.withSettings = false});
  bytes.resize(bytes.size() + 100, 0xCC);
  const auto parts = imagesize::Parts(pe::Image(bytes));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].name, ".text");
  EXPECT_EQ(parts[2].name, "trailing");
  // The settings section's bytes are no one's now: 0x200 of the old file
  // and the 100 appended.
  EXPECT_EQ(parts[2].inFile, 0x200u + 100u);
  uint64_t inFile = 0;
  for (const auto &part : parts)
    inFile += part.inFile;
  EXPECT_EQ(inFile, bytes.size());
}

} // namespace
} // namespace test
