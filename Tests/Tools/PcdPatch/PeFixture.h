// A minimal PE32+ image made in memory: headers, a code section and,
// optionally, the patchable-settings section with one record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

struct PeFixtureOptions {
  bool pe32Plus = true;
  bool withSettings = true;
  std::string settingName = "PcdDebugRuntimeLevel";
  uint32_t settingWidth = 4;
  uint32_t settingValue = 0;
  uint32_t checkSum = 0;
  unsigned recordCount = 1; // records in the section, all with the one name
  // Where the record sits in the file; another offset than the section's
  // usual one makes the section's data start there.
  size_t recordOffset = 0x400;
};

inline void Put(std::vector<uint8_t> &bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr size_t kPeOffset = 0x40;
constexpr size_t kOptionalHeader = kPeOffset + 24;
constexpr size_t kCheckSumOffset = kOptionalHeader + 64;
constexpr size_t kSectionTable = kOptionalHeader + 240;
constexpr size_t kRecordOffset = 0x400; // file offset of the settings section
constexpr size_t kValueOffset = kRecordOffset + 44;

inline std::vector<uint8_t> MakePeImage(const PeFixtureOptions &options = {}) {
  const uint16_t sections = options.withSettings ? 2 : 1;
  std::vector<uint8_t> image(0x600, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put(image, 0x3C, kPeOffset, 4);
  std::memcpy(&image[kPeOffset], "PE\0\0", 4);
  Put(image, kPeOffset + 4, 0x8664, 2);   // machine
  Put(image, kPeOffset + 6, sections, 2); // number of sections
  Put(image, kPeOffset + 20, 240, 2);     // size of optional header
  Put(image, kPeOffset + 22, 0x2022, 2);  // executable, large address aware, DLL
  Put(image, kOptionalHeader, options.pe32Plus ? 0x20B : 0x10B, 2);
  Put(image, kCheckSumOffset, options.checkSum, 4);
  Put(image, kOptionalHeader + 68, 11, 2);  // boot-service driver
  Put(image, kOptionalHeader + 108, 16, 4); // data directories

  auto section = [&](size_t index, const char *name, uint32_t rva, uint32_t raw, uint32_t flags) {
    const size_t at = kSectionTable + 40 * index;
    std::memcpy(&image[at], name, std::strlen(name));
    Put(image, at + 8, 0x30, 4); // virtual size
    Put(image, at + 12, rva, 4);
    Put(image, at + 16, 0x200, 4); // raw size
    Put(image, at + 20, raw, 4);
    Put(image, at + 36, flags, 4);
  };
  section(0, ".text", 0x1000, 0x200, 0x60000020);
  for (size_t i = 0x200; i < 0x400; ++i)
    image[i] = static_cast<uint8_t>(i * 7);
  if (options.withSettings) {
    const size_t at = options.recordOffset;
    section(1, ".lihpcd", 0x2000, static_cast<uint32_t>(at), 0xC0000040);
    Put(image, kSectionTable + 40 + 8, 48 * options.recordCount, 4); // virtual size
    for (size_t record = at; record < at + 48 * options.recordCount; record += 48) {
      std::memcpy(&image[record], "LIHPCD01", 8);
      std::memcpy(&image[record + 8], options.settingName.data(), options.settingName.size());
      Put(image, record + 40, options.settingWidth, 4);
      Put(image, record + 44, options.settingValue, 4);
    }
  }
  return image;
}

// The PE checksum, written out independently of the tool: 16-bit words
// summed with the carries folded back, the checksum field skipped, plus the
// file length.
inline uint32_t ReferenceCheckSum(const std::vector<uint8_t> &image) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < image.size(); i += 2) {
    if (i == kCheckSumOffset || i == kCheckSumOffset + 2)
      continue;
    sum += image[i] | image[i + 1] << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<uint32_t>(image.size());
}

} // namespace test
