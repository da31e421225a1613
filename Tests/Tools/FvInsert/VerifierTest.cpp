// The verifier on a well-formed image and on a table of images each broken
// in one rule, in every layer: the outer volume, the compressed stream and
// the volume inside it.
#include <gtest/gtest.h>

#include "FlashFixture.h"
#include "Verifier.h"

namespace test {
namespace {

using fv::VerifyError;

// Builds a firmware image with MakeFlash, passes it to VerifyImage, and checks either the tree
// that comes back or the VerifyError thrown. The first test walks the whole tree of a good image
// and its text listing. The table then breaks one layer per case through a Breaks hook, and each
// case expects a refusal containing a given phrase. The last test covers a deleted file, which is
// accepted and kept in the tree, and stray bytes after the last volume, which are not.
TEST(Verifier, ReadsEveryLayerOfAWellFormedImage) {
  const fv::Image image = fv::VerifyImage(MakeFlash());
  ASSERT_EQ(image.volumes.size(), 2u);
  const auto &main = image.volumes[0];
  EXPECT_EQ(main.name, kMainName);
  EXPECT_TRUE(main.erasePolarity);
  ASSERT_EQ(main.files.size(), 2u); // the extended header's pad, the holder
  const auto &lzma = main.files[1].sections.at(0);
  ASSERT_EQ(lzma.sections.size(), 4u);
  const auto &dxe = lzma.sections[3].volumes.at(0);
  EXPECT_EQ(dxe.name, kDxeName);
  ASSERT_EQ(dxe.files.size(), 2u);
  EXPECT_EQ(dxe.files[1].name, kResidentDriver);
  EXPECT_EQ(dxe.files[1].offset, kFirstFile);
  EXPECT_EQ(dxe.freeOffset, (kFirstFile + dxe.files[1].size + 7) / 8 * 8);

  const std::string listing = fv::ListImage(image);
  EXPECT_NE(listing.find("volume 7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1, 0x10000 bytes"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("file 11111111-2222-3333-4444-555555555555 DXE driver"),
            std::string::npos);
  EXPECT_NE(listing.find("verified: 4 volumes, 6 files"), std::string::npos) << listing;
}

// Byte offsets into the DXE volume's resident driver.
constexpr size_t kDriver = kFirstFile;

struct BrokenCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char *name;
  Breaks breaks;
  const char *reason; // a phrase of the refusal
};

void PrintTo(const BrokenCase &broken, std::ostream *out) {
  *out << broken.name;
}

// XOR with 1 changes the byte whatever it held, so the break cannot turn out to be a no-op.
void Flip(Bytes &bytes, size_t at) {
  bytes[at] ^= 0x01;
}

// Offsets in the volume lambdas follow the firmware volume header: length at 32, signature at 40,
// 16-bit checksum at 50, first block count at 56.
const BrokenCase kBroken[] = {
    {"OuterSignature", {.mainVolume = [](Bytes &v) { Flip(v, 40); }}, "no _FVH signature"},
    {"OuterHeaderChecksum", {.mainVolume = [](Bytes &v) { Flip(v, 50); }}, "header checksum"},
    {"OuterLengthPastImage",
     {.mainVolume = [](Bytes &v) { Put(v, 32, kMainLength + 0x2000, 8), ResealVolume(v); }},
     "runs past"},
    {"BlockMapShort",
     {.mainVolume =
          [](Bytes &v) {
            // One block too few: 0x1F blocks of 0x1000 bytes cover the 0x1F000 in the message.
            Put(v, 56, kMainLength / 0x1000 - 1, 4);
            ResealVolume(v);
          }},
     "block map covers 0x1F000 bytes"},
    {"InnerHeaderChecksum", {.dxeVolume = [](Bytes &v) { Flip(v, 51); }}, "in its volume image"},
    {"FileHeaderChecksum",
     {.dxeVolume = [](Bytes &v) { Flip(v, kDriver + 16); }},
     "header checksum"},
    // The fault that stops a dispatcher cold: the file-checksum byte
    // counted into the header's sum.
    {"FileChecksumCountedIntoHeader",
     {.dxeVolume =
          [](Bytes &v) { v[kDriver + 16] = static_cast<uint8_t>(v[kDriver + 16] - 0xAA); }},
     "(state and file checksum counted as 0)"},
    {"FixedFileChecksumNotAA",
     {.dxeVolume = [](Bytes &v) { v[kDriver + 17] = 0x55; }},
     "must be 0xAA"},
    {"DataChangedUnderChecksum",
     {.dxeVolume =
          [](Bytes &v) {
            // The checksum attribute set, the header sum kept, the data sum wrong.
            v[kDriver + 19] |= 0x40;
            ResealFile(v, kDriver);
          }},
     "data checksum"},
    {"FileSizePastVolume",
     {.dxeVolume =
          [](Bytes &v) {
            // The file starts at kDriver, so a size equal to the whole volume ends kDriver bytes
            // past it.
            Put(v, kDriver + 20, kDxeLength, 3);
            ResealFile(v, kDriver);
          }},
     "is not within"},
    {"StateNotWritten",
     {.dxeVolume = [](Bytes &v) { v[kDriver + 23] = 0xFC; }},
     "not that of a written file"},
    {"SectionPastFile",
     {.dxeVolume = [](Bytes &v) { Put(v, kDriver + 24, 0x4000, 3); }},
     "section at 0x18"},
    {"DataInFreeSpace", {.dxeVolume = [](Bytes &v) { v[kDxeLength - 1] = 0x00; }}, "not erased"},
    {"StreamCutShort", {.stream = [](Bytes &s) { s.resize(s.size() / 2); }}, "does not decode"},
    {"StreamSizeWrong", {.stream = [](Bytes &s) { s[5] ^= 0x10; }}, "does not decode"},
};

class VerifierBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(VerifierBroken, RefusesWithTheRuleNamed) {
  const Bytes image = MakeFlash(GetParam().breaks);
  // Caught by hand because the message is needed; any other exception type still fails the test.
  try {
    fv::VerifyImage(image);
    FAIL() << "verified an image broken by " << GetParam().name;
  } catch (const VerifyError &error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, VerifierBroken, ::testing::ValuesIn(kBroken),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Verifier, DeletedFileIsPassedOverAndAnImageMustBeVolumesEndToEnd) {
  Bytes image =
      MakeFlash({.dxeVolume = [](Bytes &v) { v[kDriver + 23] = static_cast<uint8_t>(~0x17); }});
  const auto tree = fv::VerifyImage(image);
  EXPECT_EQ(tree.volumes[0].files[1].sections[0].sections[3].volumes[0].files[1].state,
            fv::file::kStateDeleted);

  // Even bytes that look like erased flash are refused when no volume covers them.
  image.resize(image.size() + 0x100, 0xFF);
  EXPECT_THROW(fv::VerifyImage(image), VerifyError);
}

} // namespace
} // namespace test
