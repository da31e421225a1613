/*
 * Reads, writes and names the fields of firmware volumes, files and sections. Multi-byte values
 * are little-endian and go through one family of offset-based helpers, on which the 16-bit sum is
 * built too. The readers and writers check no bounds, so a caller must first make sure that the
 * offset plus the field's width lies within the span. No state is kept between calls.
 */
#include "FvLayout.h"

#include <cstdio>

namespace fv {
// The first three fields are stored low byte first, hence the reversed indexes: 3D 1E 9A DB prints
// as DB9A1E3D. The text takes 36 characters and the NUL, which fills the buffer exactly.
std::string GuidText(const Guid &guid) {
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid[3],
                guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9],
                guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
  return text;
}

Guid GuidAt(std::span<const uint8_t> bytes, size_t at) {
  Guid guid{};
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + guid.size()), guid.begin());
  return guid;
}

uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
uint32_t Read24(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | static_cast<uint32_t>(bytes[at + 2]) << 16;
}
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
  // The top byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more would
  // reach the sign bit.
  return Read24(bytes, at) | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint64_t Read64(std::span<const uint8_t> bytes, size_t at) {
  // The high half is widened first, since shifting a 32-bit value by 32 is undefined.
  return Read32(bytes, at) | static_cast<uint64_t>(Read32(bytes, at + 4)) << 32;
}

namespace {
// Stores the low count bytes and drops the rest without notice: Write24 of 0x1234567 leaves 67 45
// 23.
void WriteBytes(std::span<uint8_t> bytes, size_t at, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

void Write16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  WriteBytes(bytes, at, value, 2);
}
void Write24(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  WriteBytes(bytes, at, value, 3);
}
void Write32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  WriteBytes(bytes, at, value, 4);
}
void Write64(std::span<uint8_t> bytes, size_t at, uint64_t value) {
  WriteBytes(bytes, at, value, 8);
}

std::string Hex(uint64_t value) {
  char text[24];
  // The longest result, 0x and 16 digits with the NUL, takes 19 of the 24 bytes.
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The sum is kept modulo 256, so a range that includes its own balancing checksum byte gives 0.
uint8_t Sum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t byte : bytes)
    sum = static_cast<uint8_t>(sum + byte);
  return sum;
}

uint16_t Sum16(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  // Comparing at + 1 with the size handles an empty span and leaves an odd last byte out of the
  // sum.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2)
    sum = static_cast<uint16_t>(sum + Read16(bytes, at));
  return sum;
}

// Gives the byte that brings the header's sum to zero with the skipped bytes counted as zero: a
// sum of 0x30 gives 0xD0, and a sum of 0 gives 0x100, cut to 0. The span must hold the header
// alone, as every other byte in it is added.
uint8_t FileHeaderChecksum(std::span<const uint8_t> header) {
  uint8_t sum = 0;
  for (size_t i = 0; i < header.size(); ++i) {
    if (i != file::kHeaderChecksum && i != file::kFileChecksum && i != file::kState)
      sum = static_cast<uint8_t>(sum + header[i]);
  }
  return static_cast<uint8_t>(0x100 - sum);
}

// Where erased flash reads as ones, state bits are stored inverted. The inversion undoes itself,
// so EffectiveState uses this same function to decode.
uint8_t StoredState(uint8_t state, bool erasePolarity) {
  return erasePolarity ? static_cast<uint8_t>(~state) : state;
}

uint8_t EffectiveState(uint8_t stored, bool erasePolarity) {
  const uint8_t state = StoredState(stored, erasePolarity);
  // State bits are set in rising order as a file goes through its life, so the highest one set is
  // the current state. With erase polarity, a stored 0xF8 decodes to 0x07 and yields 0x04.
  for (uint8_t bit = 0x80; bit != 0; bit >>= 1) {
    if (state & bit)
      return bit;
  }
  return 0;
}

uint64_t FileAlignment(uint8_t attributes) {
  static constexpr uint64_t kAlignments[] = {1, 16, 128, 512, 1 << 10, 4 << 10, 32 << 10, 64 << 10};
  // The alignment field starts at bit 3, and shifted down it indexes the table: 3 gives 512. With
  // the second attribute set, the same 3 gives 128 KiB << 3 = 1 MiB.
  const uint64_t alignment = kAlignments[(attributes & file::kAttribDataAlignment) >> 3];
  // The second table goes on from 128 KiB where the first one ends.
  if (attributes & file::kAttribDataAlignment2)
    return uint64_t{128 << 10} << ((attributes & file::kAttribDataAlignment) >> 3);
  return alignment;
}

std::string FileTypeName(uint8_t type) {
  switch (type) {
  case file::kTypeRaw:
    return "raw";
  case file::kTypeFreeform:
    return "freeform";
  case file::kTypeSecurityCore:
    return "security core";
  case file::kTypePeiCore:
    return "PEI core";
  case file::kTypeDxeCore:
    return "DXE core";
  case file::kTypePeim:
    return "PEI module";
  case file::kTypeDriver:
    return "DXE driver";
  case file::kTypeCombinedPeimDriver:
    return "combined PEI module and driver";
  case file::kTypeApplication:
    return "application";
  case file::kTypeMm:
    return "MM module";
  case file::kTypeVolumeImage:
    return "volume image";
  case file::kTypePad:
    return "pad";
  // A type without a name here is shown by its number, so the result is never empty.
  default: {
    char text[16];
    std::snprintf(text, sizeof text, "type 0x%02X", type);
    return text;
  }
  }
}

// Section types are numbered apart from file types, so a value must go to the function of its own
// kind even where both give the same name, such as "raw".
std::string SectionTypeName(uint8_t type) {
  switch (type) {
  case section::kTypeCompression:
    return "compression";
  case section::kTypeGuidDefined:
    return "GUID-defined";
  case section::kTypePe32:
    return "PE32";
  case section::kTypePic:
    return "PIC";
  case section::kTypeTe:
    return "TE";
  case section::kTypeDxeDepex:
    return "DXE dependency";
  case section::kTypeVersion:
    return "version";
  case section::kTypeUserInterface:
    return "user interface";
  case section::kTypeVolumeImage:
    return "volume image";
  case section::kTypeFreeformSubtypeGuid:
    return "freeform subtype GUID";
  case section::kTypeRaw:
    return "raw";
  case section::kTypePeiDepex:
    return "PEI dependency";
  default: {
    char text[16];
    std::snprintf(text, sizeof text, "type 0x%02X", type);
    return text;
  }
  }
}

} // namespace fv
