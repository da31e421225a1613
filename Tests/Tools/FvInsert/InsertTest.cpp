// Files put into the DXE volume of the small image: where they land, how
// they are stored, and the refusals that depend on the image's content.
#include <gtest/gtest.h>

#include "FlashFixture.h"
#include "Verifier.h"
#include "VolumeInsert.h"

namespace test {
namespace {

// Walks the layers of MakeFlash: the main volume, the holder after the pad file, its LZMA section,
// then the fourth decoded section, since a raw section precedes each of the two volume sections.
// at() throws if the shape differs, and the reference is valid only while `image` lives.
const fv::Volume &DxeVolume(const fv::Image &image) {
  return image.volumes.at(0).files.at(1).sections.at(0).sections.at(3).volumes.at(0);
}

// The DXE volume's bytes as they stand in the decoded stream. File offsets in fv::Volume count
// from the volume's start, so they index this span directly; it points into `image`.
std::span<const uint8_t> DxeBytes(const fv::Image &image) {
  const auto &lzma = image.volumes.at(0).files.at(1).sections.at(0);
  const auto &holder = lzma.sections.at(3);
  return std::span(lzma.decoded).subspan(holder.offset + holder.headerSize, kDxeLength);
}

std::vector<fv::FirmwareFile> Files(const std::vector<Bytes> &files) {
  std::vector<fv::FirmwareFile> named;
  // The index in the name lets a refusal be matched to the file it blames.
  for (size_t i = 0; i < files.size(); ++i)
    named.push_back({"file" + std::to_string(i) + ".ffs", files[i]});
  return named;
}

// Returns the refusal's text. An accepted insert gives "(inserted)", which holds none of the texts
// looked for, so the test fails instead of passing unnoticed.
std::string InsertRefusal(const Bytes &image, const std::vector<Bytes> &files,
                          const fv::Guid &target = kDxeName) {
  try {
    fv::InsertFiles(image, target, Files(files));
  } catch (const std::exception &error) {
    return error.what();
  }
  return "(inserted)";
}

TEST(Insert, AppendsTheFilesInOrderWithTheVolumesStateBits) {
  const Bytes driver = DriverFile(kDriverName, 300);
  const Bytes provider = DriverFile(kProvider, 1000);
  const Bytes result = fv::InsertFiles(MakeFlash(), kDxeName, Files({driver, provider}));
  ASSERT_EQ(result.size(), MakeFlash().size());

  const fv::Image image = fv::VerifyImage(result);
  const fv::Volume &dxe = DxeVolume(image);
  ASSERT_EQ(dxe.files.size(), 4u);
  EXPECT_EQ(dxe.files[1].name, kResidentDriver);
  EXPECT_EQ(dxe.files[2].name, kDriverName) << "the order given, whatever the dependencies";
  EXPECT_EQ(dxe.files[3].name, kProvider);
  // The resident file starts at 120 and is 236 bytes long, so it ends at 356 and the next multiple
  // of 8 is 360. The driver's 336 bytes end at 696, already a multiple of 8, where the provider
  // starts.
  EXPECT_EQ(dxe.files[2].offset, (dxe.files[1].offset + dxe.files[1].size + 7) / 8 * 8);
  EXPECT_EQ(dxe.files[3].offset, (dxe.files[2].offset + dxe.files[2].size + 7) / 8 * 8);

  const auto bytes = DxeBytes(image);
  const Bytes *given[] = {&driver, &provider};
  for (size_t i = 0; i < 2; ++i) {
    const auto stored = bytes.subspan(dxe.files[2 + i].offset, given[i]->size());
    EXPECT_EQ(stored[23], 0xF8) << "header construction, header valid, data valid, stored inverted";
    EXPECT_EQ(stored[17], 0xAA);
    // Byte 23, the state, is the one byte that may differ from the input: 0x07 inverted is 0xF8.
    // The header checksum leaves it out, so it stays valid.
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 23, given[i]->begin()));
    EXPECT_TRUE(std::equal(stored.begin() + 24, stored.end(), given[i]->begin() + 24));
  }
  // Everything past the last file is still erased.
  const auto rest = bytes.subspan(dxe.freeOffset);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0xFF; }));
  // The main volume past the holder file: erased.
  const auto &main = image.volumes[0];
  const auto after =
      std::span(result).subspan(main.files[1].offset + main.files[1].size,
                                main.length - main.files[1].offset - main.files[1].size);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(Insert, AlignedFileDataLandsOnItsBoundaryBehindAPadFile) {
  // Attribute bits 3-5 = 5: the data on a 4 KiB boundary of the volume.
  const Bytes aligned = MakeFile(kDriverName, 0x07, {MakeSection(0x10, Bytes(64, 0x90))}, 0x28);
  const fv::Image image = fv::VerifyImage(fv::InsertFiles(MakeFlash(), kDxeName, Files({aligned})));
  const fv::Volume &dxe = DxeVolume(image);
  ASSERT_EQ(dxe.files.size(), 4u);
  EXPECT_EQ(dxe.files[2].type, fv::file::kTypePad);
  EXPECT_EQ(dxe.files[2].offset, (dxe.files[1].offset + dxe.files[1].size + 7) / 8 * 8);
  EXPECT_EQ(dxe.files[3].name, kDriverName);
  // The 24-byte header lies before the boundary: for the boundary at 0x1000 the file starts at
  // 4072, and the pad file fills the 3712 bytes from 360.
  EXPECT_EQ((dxe.files[3].offset + 24) % 0x1000, 0u);
  EXPECT_EQ(dxe.files[2].offset + dxe.files[2].size, dxe.files[3].offset);
}

TEST(Insert, RefusesWhatTheImageCannotTake) {
  const Bytes image = MakeFlash();
  const Bytes driver = DriverFile(kDriverName);
  Bytes broken = driver;
  broken[16] ^= 0x01;
  // Bits 3-5 = 1 with the second table: 256 KiB, past the volume's 64 KiB.
  const Bytes overAligned = MakeFile(kProvider, 0x07, {MakeSection(0x10, Bytes(16))}, 0x0A);

  EXPECT_NE(
      InsertRefusal(image, {broken}).find("file0.ffs: not a valid firmware file: file 7EB6CDE0"),
      std::string::npos);
  EXPECT_NE(InsertRefusal(image, {driver, DriverFile(kProvider), driver})
                .find("file2.ffs: file 7EB6CDE0-EE31-5A2E-A8A1-AABC78D4062F is given twice"),
            std::string::npos);
  EXPECT_NE(
      InsertRefusal(image, {DriverFile(kResidentDriver)}).find("is already in volume 7CB8BDC9"),
      std::string::npos);
  // The volume holds 65536 bytes. The driver ends at 596 and the provider, 32804 bytes from 600,
  // at 33404; the third file would run from 33408 to 66212, so it alone is refused.
  EXPECT_NE(
      InsertRefusal(image, {driver, DriverFile(kProvider, kDxeLength / 2),
                            DriverFile(G("22222222-2222-3333-4444-555555555555"), kDxeLength / 2)})
          .find("file2.ffs: does not fit"),
      std::string::npos);
  EXPECT_NE(InsertRefusal(image, {overAligned}).find("asks for 0x40000-byte alignment"),
            std::string::npos);
  // The target must be a volume's name; this GUID names a file.
  EXPECT_NE(InsertRefusal(image, {driver}, kProvider).find("no volume BFB5A35D"),
            std::string::npos);
  // A bare DXE volume is no flash image of the expected shape.
  EXPECT_NE(
      InsertRefusal(MakeVolume(kDxeName, kDxeLength, {}), {driver}).find("no volume 7CB8BDC9"),
      std::string::npos);
  Bytes padFile = MakeFile(kProvider, 0xF0, {});
  EXPECT_NE(InsertRefusal(image, {padFile}).find("a pad file"), std::string::npos);
}

} // namespace
} // namespace test
