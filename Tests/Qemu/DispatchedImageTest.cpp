// The OVMF images the firmware build made with our files in their DXE
// volume, read by a parser of its own (UEFIExtract of uefitool-cli) and by
// fv-insert's verifier: every file where it belongs, no complaint; one
// broken header checksum is found by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FfsReader.h"
#include "QemuBoot.h"

namespace test {
namespace {

namespace fs = std::filesystem;

struct Command {
  int status = -1;
  std::string output; // stdout and stderr
};

Command RunIn(const std::string &directory, const std::string &command) {
  const std::string log = directory + "/command.log";
  const int raw =
      std::system(("cd '" + directory + "' && " + command + " >'" + log + "' 2>&1").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(log)};
}

std::vector<uint8_t> Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name GUID of a built .ffs, as text.
std::string FileGuid(const std::string &ffs) {
  const auto file = ReadFile(Bytes(FirmwareDir() + "/" + ffs + ".ffs"));
  EXPECT_TRUE(file) << ffs;
  if (!file)
    return "";
  const auto &g = file->name;
  char text[40];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
  return text;
}

// A scratch folder of its own with a copy of the image as image.fd.
std::string CopyImage(const std::string &image, const std::string &name) {
  const std::string directory = RunDirectory("images/" + name);
  fs::remove_all(directory);
  fs::create_directories(directory);
  fs::copy_file(FirmwareDir() + "/" + image + ".fd", directory + "/image.fd");
  return directory;
}

struct ImageCase {
  const char *image;
  std::vector<const char *> files; // .ffs names, in volume order
};

void PrintTo(const ImageCase &image, std::ostream *out) {
  *out << image.image;
}

class DispatchedImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(DispatchedImage, IndependentParserFindsOurFilesAndNoFault) {
  const std::string directory = CopyImage(GetParam().image, GetParam().image);
  const auto report = RunIn(directory, "UEFIExtract image.fd report");
  ASSERT_EQ(report.status, 0) << report.output;
  EXPECT_EQ(report.output, "") << "UEFIExtract's messages on the image";
  const std::string text = ReadText(directory + "/image.fd.report.txt");

  // The listing of fv-insert, in volume order, each file in the DXE volume.
  const auto listing = RunIn(directory, "'" + FvInsertTool() + "' --list image.fd");
  ASSERT_EQ(listing.status, 0) << listing.output;
  size_t last = listing.output.find("volume 7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1");
  ASSERT_NE(last, std::string::npos) << listing.output;
  for (const char *file : GetParam().files) {
    const std::string guid = FileGuid(file);
    EXPECT_NE(text.find(guid), std::string::npos)
        << "UEFIExtract does not see " << file << " (" << guid << ")";
    const size_t at = listing.output.find("file " + guid + " DXE driver");
    EXPECT_NE(at, std::string::npos) << file << "\n" << listing.output;
    EXPECT_GT(at, last) << file << " out of order";
    last = at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, DispatchedImage,
    ::testing::Values(
        ImageCase{"OvmfDispatched",
                  {"LegacyBiosProvider", "LegacyInterruptHookDxe", "TimerTickHook"}},
        ImageCase{"OvmfDispatchedDebug",
                  {"LegacyBiosProvider", "LegacyInterruptHookDxe-debug", "TimerTickHook"}},
        ImageCase{"OvmfDriverFirst",
                  {"LegacyInterruptHookDxe-debug", "LegacyBiosProvider", "TimerTickHook"}},
        ImageCase{"OvmfNoProvider", {"LegacyInterruptHookDxe-debug", "TimerTickHook"}}),
    [](const auto &info) { return std::string(info.param.image); });

TEST(DispatchedImageFiles, DebugCopyIsTheSameFileToTheDispatcher) {
  const auto asBuilt = ReadFile(Bytes(FirmwareDir() + "/LegacyInterruptHookDxe.ffs"));
  const auto debug = ReadFile(Bytes(FirmwareDir() + "/LegacyInterruptHookDxe-debug.ffs"));
  ASSERT_TRUE(asBuilt && debug);
  EXPECT_EQ(debug->name, asBuilt->name);
  EXPECT_EQ(debug->type, asBuilt->type);
  ASSERT_EQ(debug->sections.size(), asBuilt->sections.size());
  EXPECT_EQ(debug->sections[0].data, asBuilt->sections[0].data) << "the dependency expression";
  EXPECT_NE(debug->sections[1].data, asBuilt->sections[1].data) << "the patched image";
  EXPECT_EQ(debug->sections[2].data, asBuilt->sections[2].data) << "the user-interface name";
}

TEST(DispatchedImageFiles, OneBrokenHeaderChecksumIsRefusedByTheListing) {
  const std::string directory = CopyImage("OvmfDispatched", "broken-header-checksum");
  auto image = Bytes(directory + "/image.fd");
  // The file that holds the LZMA section starts with it: its header is the
  // 24 bytes before the section's 4-byte header and the LZMA GUID.
  const uint8_t lzma[] = {0x98, 0x58, 0x4E, 0xEE, 0x14, 0x39, 0x59, 0x42,
                          0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF};
  const auto found = std::search(image.begin(), image.end(), std::begin(lzma), std::end(lzma));
  ASSERT_NE(found, image.end());
  const size_t header = static_cast<size_t>(found - image.begin()) - 4 - 24;
  image[header + 16] ^= 0x01;
  std::ofstream(directory + "/broken.fd", std::ios::binary)
      .write(reinterpret_cast<const char *>(image.data()),
             static_cast<std::streamsize>(image.size()));

  const auto listing = RunIn(directory, "'" + FvInsertTool() + "' --list broken.fd");
  EXPECT_EQ(listing.status, 2) << listing.output;
  EXPECT_NE(listing.output.find("header checksum"), std::string::npos) << listing.output;
  const auto report = RunIn(directory, "UEFIExtract broken.fd report");
  EXPECT_NE(report.output.find("invalid header checksum"), std::string::npos)
      << "the independent parser sees the same fault: " << report.output;
}

} // namespace
} // namespace test
