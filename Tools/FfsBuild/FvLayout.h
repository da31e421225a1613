// The layouts of a firmware flash image: firmware volumes, the files of
// their file system and the sections inside the files; one source for the
// tools that write files (ffs-build) and volumes (fv-insert). Offsets are the ones of the
// structures' C declarations; every multi-byte field is little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Ffs.h"

namespace fv {

// A GUID in its stored form, and "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1"
// to it, as ffs-build writes them; and back to text.
using fvfile::Guid;
using fvfile::ParseGuid;
std::string GuidText(const Guid &guid);
Guid GuidAt(std::span<const uint8_t> bytes, size_t at);

uint16_t Read16(std::span<const uint8_t> bytes, size_t at);
uint32_t Read24(std::span<const uint8_t> bytes, size_t at);
uint32_t Read32(std::span<const uint8_t> bytes, size_t at);
uint64_t Read64(std::span<const uint8_t> bytes, size_t at);
void Write16(std::span<uint8_t> bytes, size_t at, uint16_t value);
void Write24(std::span<uint8_t> bytes, size_t at, uint32_t value);
void Write32(std::span<uint8_t> bytes, size_t at, uint32_t value);
void Write64(std::span<uint8_t> bytes, size_t at, uint64_t value);

// EFI_FIRMWARE_VOLUME_HEADER, then its block map of {count, length} pairs
// ending in {0, 0}. The 16-bit words of HeaderLength bytes sum to 0.
namespace volume {
inline constexpr size_t kFileSystemGuid = 16;
inline constexpr size_t kLength = 32;
inline constexpr size_t kSignature = 40;
inline constexpr size_t kAttributes = 44;
inline constexpr size_t kHeaderLength = 48;
inline constexpr size_t kChecksum = 50;
inline constexpr size_t kExtHeaderOffset = 52;
inline constexpr size_t kRevision = 55;
inline constexpr size_t kBlockMap = 56;
inline constexpr size_t kMinHeaderSize = kBlockMap + 16; // one entry and the terminator
inline constexpr uint32_t kSignatureValue = 0x4856465F;  // "_FVH"
inline constexpr uint32_t kAttribErasePolarity = 0x00000800;
// EFI_FIRMWARE_VOLUME_EXT_HEADER: the volume's name, then its size.
inline constexpr size_t kExtName = 0;
inline constexpr size_t kExtSize = 16;
inline constexpr size_t kExtMinSize = 20;
// Files start 8-byte aligned from the volume's start.
inline constexpr size_t kFileAlignment = 8;
} // namespace volume

// The file systems whose files this tool reads; any other volume (a
// variable store) is checked by its header alone.
inline constexpr Guid kFileSystem2 = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                      0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
inline constexpr Guid kFileSystem3 = {0x7A, 0xC0, 0x73, 0x54, 0xCB, 0x3D, 0xCA, 0x4D,
                                      0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A};

// EFI_FFS_FILE_HEADER, and EFI_FFS_FILE_HEADER2 (a large file: Size 0,
// the 64-bit ExtendedSize behind the header).
namespace file {
inline constexpr size_t kName = 0;
inline constexpr size_t kHeaderChecksum = 16;
inline constexpr size_t kFileChecksum = 17;
inline constexpr size_t kType = 18;
inline constexpr size_t kAttributes = 19;
inline constexpr size_t kSize = 20;
inline constexpr size_t kState = 23;
inline constexpr size_t kExtendedSize = 24;
inline constexpr size_t kHeaderSize = 24;
inline constexpr size_t kLargeHeaderSize = 32;
inline constexpr uint32_t kMaxSize = 0xFFFFFF;

inline constexpr uint8_t kAttribLargeFile = 0x01;
inline constexpr uint8_t kAttribDataAlignment2 = 0x02; // alignments of 128 KiB and up
inline constexpr uint8_t kAttribFixed = 0x04;
inline constexpr uint8_t kAttribDataAlignment = 0x38;
inline constexpr uint8_t kAttribChecksum = 0x40;
// Without kAttribChecksum the file-checksum byte holds this value.
inline constexpr uint8_t kFixedChecksum = 0xAA;

// State bits, each set in turn as a file is written (on a volume whose
// erased state is 1 they are stored inverted). The highest set bit is the
// file's state.
inline constexpr uint8_t kStateHeaderConstruction = 0x01;
inline constexpr uint8_t kStateHeaderValid = 0x02;
inline constexpr uint8_t kStateDataValid = 0x04;
inline constexpr uint8_t kStateMarkedForUpdate = 0x08;
inline constexpr uint8_t kStateDeleted = 0x10;
inline constexpr uint8_t kStateHeaderInvalid = 0x20;
inline constexpr uint8_t kStateWritten =
    kStateHeaderConstruction | kStateHeaderValid | kStateDataValid;

inline constexpr uint8_t kTypeRaw = 0x01;
inline constexpr uint8_t kTypeFreeform = 0x02;
inline constexpr uint8_t kTypeSecurityCore = 0x03;
inline constexpr uint8_t kTypePeiCore = 0x04;
inline constexpr uint8_t kTypeDxeCore = 0x05;
inline constexpr uint8_t kTypePeim = 0x06;
inline constexpr uint8_t kTypeDriver = 0x07;
inline constexpr uint8_t kTypeCombinedPeimDriver = 0x08;
inline constexpr uint8_t kTypeApplication = 0x09;
inline constexpr uint8_t kTypeMm = 0x0A;
inline constexpr uint8_t kTypeVolumeImage = 0x0B;
inline constexpr uint8_t kTypePad = 0xF0;
} // namespace file

// EFI_COMMON_SECTION_HEADER, and EFI_COMMON_SECTION_HEADER2 (Size
// 0xFFFFFF, the 32-bit ExtendedSize behind it). Sections start 4-byte
// aligned from the start of the file's data.
namespace section {
inline constexpr size_t kSize = 0;
inline constexpr size_t kType = 3;
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kLargeHeaderSize = 8;
inline constexpr size_t kAlignment = 4;

inline constexpr uint8_t kTypeCompression = 0x01;
inline constexpr uint8_t kTypeGuidDefined = 0x02;
inline constexpr uint8_t kTypePe32 = 0x10;
inline constexpr uint8_t kTypePic = 0x11;
inline constexpr uint8_t kTypeTe = 0x12;
inline constexpr uint8_t kTypeDxeDepex = 0x13;
inline constexpr uint8_t kTypeVersion = 0x14;
inline constexpr uint8_t kTypeUserInterface = 0x15;
inline constexpr uint8_t kTypeVolumeImage = 0x17;
inline constexpr uint8_t kTypeFreeformSubtypeGuid = 0x18;
inline constexpr uint8_t kTypeRaw = 0x19;
inline constexpr uint8_t kTypePeiDepex = 0x1B;

// EFI_GUID_DEFINED_SECTION behind the common header: the GUID of the
// encoding, where its data starts, how it must be processed.
inline constexpr size_t kGuidDefinedGuid = 0;
inline constexpr size_t kGuidDefinedDataOffset = 16;
inline constexpr size_t kGuidDefinedAttributes = 18;
inline constexpr size_t kGuidDefinedSize = 20;
} // namespace section

// The GUID-defined section whose data is an LZMA stream of sections.
inline constexpr Guid kLzmaSection = {0x98, 0x58, 0x4E, 0xEE, 0x14, 0x39, 0x59, 0x42,
                                      0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF};

// The 8-bit sum of a file header that makes it 0, with the file checksum
// and the state counted as 0 (the state changes as the file is written;
// the file checksum is computed over the data afterwards).
uint8_t FileHeaderChecksum(std::span<const uint8_t> header);
uint8_t Sum8(std::span<const uint8_t> bytes);
uint16_t Sum16(std::span<const uint8_t> bytes);

// A file's state as stored on a volume of that erase polarity, and back.
uint8_t StoredState(uint8_t state, bool erasePolarity);
// The highest state bit set, 0 for none.
uint8_t EffectiveState(uint8_t stored, bool erasePolarity);

// The data alignment a file's attributes ask for, in bytes.
uint64_t FileAlignment(uint8_t attributes);

// "0x1F" for the refusals and the listing.
std::string Hex(uint64_t value);
inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::string FileTypeName(uint8_t type);
std::string SectionTypeName(uint8_t type);

} // namespace fv
