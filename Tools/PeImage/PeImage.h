// A PE32+ image held in memory: its headers, its sections and its checksum.
// The bytes are the file's; nothing is mapped or relocated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

// Raised for a file that is not a well-formed PE32+ image.
class FormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct Section {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;
};

// IMAGE_FILE_HEADER.Characteristics
inline constexpr uint16_t kRelocsStripped = 0x0001;
inline constexpr uint16_t kExecutableImage = 0x0002;
// IMAGE_SCN_*
inline constexpr uint32_t kSectionMemWrite = 0x80000000;
// Data directory indices.
inline constexpr unsigned kDirectoryBaseRelocation = 5;

struct DataDirectory {
  uint32_t virtualAddress = 0;
  uint32_t size = 0;
};

class Image {
public:
  // Parses the headers; throws FormatError.
  explicit Image(std::vector<uint8_t> bytes);

  const std::vector<uint8_t> &Bytes() const { return bytes_; }
  std::span<uint8_t> Mutable() { return bytes_; }

  uint16_t Machine() const;
  uint16_t Characteristics() const;
  uint16_t Subsystem() const;
  uint64_t ImageBase() const;
  uint32_t AddressOfEntryPoint() const;
  uint32_t SectionAlignment() const;
  uint32_t FileAlignment() const;
  uint32_t SizeOfImage() const;
  uint32_t SizeOfHeaders() const;
  // Where the headers as written end: the byte after the section table.
  uint32_t SectionTableEnd() const { return sectionTableEnd_; }
  uint32_t CheckSum() const;
  DataDirectory Directory(unsigned index) const;
  const std::vector<Section> &Sections() const { return sections_; }
  std::optional<Section> FindSection(std::string_view name) const;

  // The file bytes of a section: its initialised data, cut to its virtual size.
  std::span<const uint8_t> SectionData(const Section &section) const;
  // File offset of a virtual address, or nothing if no section's file data holds it.
  std::optional<uint32_t> FileOffsetOf(uint32_t virtualAddress) const;

  // File bytes the headers occupy: up to SizeOfHeaders, and at least to the
  // end of the section table.
  uint32_t HeadersEnd() const;

  // The checksum of the optional header, over the file as it stands.
  uint32_t ComputeCheckSum() const;
  void StoreCheckSum(uint32_t value);

private:
  uint32_t OptionalHeaderOffset() const { return peOffset_ + 24; }
  uint32_t CheckSumOffset() const { return OptionalHeaderOffset() + 64; }

  std::vector<uint8_t> bytes_;
  uint32_t peOffset_ = 0;
  uint32_t directoryCount_ = 0;
  uint32_t sectionTableEnd_ = 0;
  std::vector<Section> sections_;
};

// Little-endian field access with bounds checks (FormatError past the end).
uint16_t Read16(std::span<const uint8_t> bytes, size_t offset);
uint32_t Read32(std::span<const uint8_t> bytes, size_t offset);
uint64_t Read64(std::span<const uint8_t> bytes, size_t offset);
void Write32(std::span<uint8_t> bytes, size_t offset, uint32_t value);

} // namespace pe
