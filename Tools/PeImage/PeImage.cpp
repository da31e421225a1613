#include "PeImage.h"

#include <algorithm>
#include <cstring>

namespace pe {
namespace {

constexpr uint16_t kDosSignature = 0x5A4D;    // "MZ"
constexpr uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr uint16_t kPe32PlusMagic = 0x020B;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
// Offsets inside the PE32+ optional header.
constexpr size_t kOptEntryPoint = 16;
constexpr size_t kOptImageBase = 24;
constexpr size_t kOptSectionAlignment = 32;
constexpr size_t kOptFileAlignment = 36;
constexpr size_t kOptSizeOfImage = 56;
constexpr size_t kOptSizeOfHeaders = 60;
constexpr size_t kOptSubsystem = 68;
constexpr size_t kOptDirectoryCount = 108;
constexpr size_t kOptDirectories = 112;

void Need(std::span<const uint8_t> bytes, size_t offset, size_t size) {
  if (offset > bytes.size() || size > bytes.size() - offset)
    throw FormatError("truncated PE file");
}

} // namespace

uint16_t Read16(std::span<const uint8_t> bytes, size_t offset) {
  Need(bytes, offset, 2);
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t offset) {
  return Read16(bytes, offset) | static_cast<uint32_t>(Read16(bytes, offset + 2)) << 16;
}

uint64_t Read64(std::span<const uint8_t> bytes, size_t offset) {
  return Read32(bytes, offset) | static_cast<uint64_t>(Read32(bytes, offset + 4)) << 32;
}

void Write32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  Need(bytes, offset, 4);
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Image::Image(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() < 64 || Read16(bytes_, 0) != kDosSignature)
    throw FormatError("not a PE image (no MZ header)");
  peOffset_ = Read32(bytes_, 0x3C);
  if (Read32(bytes_, peOffset_) != kPeSignature)
    throw FormatError("not a PE image (no PE signature)");
  const uint32_t fileHeader = peOffset_ + 4;
  const uint16_t sectionCount = Read16(bytes_, fileHeader + 2);
  const uint16_t optionalSize = Read16(bytes_, fileHeader + 16);
  if (optionalSize < kOptDirectories || Read16(bytes_, OptionalHeaderOffset()) != kPe32PlusMagic)
    throw FormatError("not a PE32+ image");
  directoryCount_ = Read32(bytes_, OptionalHeaderOffset() + kOptDirectoryCount);
  if (kOptDirectories + 8ull * directoryCount_ > optionalSize)
    throw FormatError("data directories overrun the optional header");

  const size_t table = fileHeader + kFileHeaderSize + optionalSize;
  // As many as the file can hold, not as many as it claims.
  sections_.reserve(std::min<size_t>(sectionCount, bytes_.size() / kSectionHeaderSize));
  for (size_t i = 0; i < sectionCount; ++i) {
    const size_t at = table + i * kSectionHeaderSize;
    Need(bytes_, at, kSectionHeaderSize);
    Section s;
    const char *name = reinterpret_cast<const char *>(&bytes_[at]);
    s.name.assign(name, strnlen(name, 8));
    s.virtualSize = Read32(bytes_, at + 8);
    s.virtualAddress = Read32(bytes_, at + 12);
    s.rawSize = Read32(bytes_, at + 16);
    s.rawOffset = Read32(bytes_, at + 20);
    s.characteristics = Read32(bytes_, at + 36);
    Need(bytes_, s.rawOffset, s.rawSize);
    sections_.push_back(std::move(s));
  }
  sectionTableEnd_ = static_cast<uint32_t>(table + sectionCount * kSectionHeaderSize);
}

uint16_t Image::Machine() const {
  return Read16(bytes_, peOffset_ + 4);
}
uint16_t Image::Characteristics() const {
  return Read16(bytes_, peOffset_ + 4 + 18);
}
uint16_t Image::Subsystem() const {
  return Read16(bytes_, OptionalHeaderOffset() + kOptSubsystem);
}
uint64_t Image::ImageBase() const {
  return Read64(bytes_, OptionalHeaderOffset() + kOptImageBase);
}
uint32_t Image::AddressOfEntryPoint() const {
  return Read32(bytes_, OptionalHeaderOffset() + kOptEntryPoint);
}
uint32_t Image::SectionAlignment() const {
  return Read32(bytes_, OptionalHeaderOffset() + kOptSectionAlignment);
}
uint32_t Image::FileAlignment() const {
  return Read32(bytes_, OptionalHeaderOffset() + kOptFileAlignment);
}
uint32_t Image::SizeOfImage() const {
  return Read32(bytes_, OptionalHeaderOffset() + kOptSizeOfImage);
}
uint32_t Image::SizeOfHeaders() const {
  return Read32(bytes_, OptionalHeaderOffset() + kOptSizeOfHeaders);
}
uint32_t Image::CheckSum() const {
  return Read32(bytes_, CheckSumOffset());
}

uint32_t Image::HeadersEnd() const {
  return std::max(Read32(bytes_, OptionalHeaderOffset() + kOptSizeOfHeaders), sectionTableEnd_);
}

DataDirectory Image::Directory(unsigned index) const {
  if (index >= directoryCount_)
    return {};
  const size_t at = OptionalHeaderOffset() + kOptDirectories + 8 * index;
  return {Read32(bytes_, at), Read32(bytes_, at + 4)};
}

std::optional<Section> Image::FindSection(std::string_view name) const {
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [&](const Section &s) { return s.name == name; });
  if (it == sections_.end())
    return std::nullopt;
  return *it;
}

std::span<const uint8_t> Image::SectionData(const Section &section) const {
  const uint32_t size =
      section.virtualSize != 0 ? std::min(section.virtualSize, section.rawSize) : section.rawSize;
  return std::span<const uint8_t>(bytes_).subspan(section.rawOffset, size);
}

std::optional<uint32_t> Image::FileOffsetOf(uint32_t virtualAddress) const {
  for (const auto &s : sections_) {
    if (virtualAddress >= s.virtualAddress && virtualAddress - s.virtualAddress < s.rawSize)
      return s.rawOffset + (virtualAddress - s.virtualAddress);
  }
  return std::nullopt;
}

// The sum of the file's 16-bit words with end-around carry, the checksum
// field counted as 0, plus the file length. The words are summed wide and
// folded once at the end, which is the same sum as folding after every word
// (end-around carry is addition modulo 0xFFFF, and both give 0 only for a
// file of zeros), in a loop with one comparison per word.
uint32_t Image::ComputeCheckSum() const {
  // The words skipped are those that start inside the field, wherever the
  // headers put it: at an odd offset, the two that start after its first byte.
  const size_t field = (size_t{CheckSumOffset()} + 1) & ~size_t{1};
  const auto sumOfWords = [this](size_t from, size_t to) {
    to = std::min(to, bytes_.size());
    uint64_t sum = 0;
    size_t i = from;
    for (; i + 1 < to; i += 2)
      sum += bytes_[i] | static_cast<uint32_t>(bytes_[i + 1]) << 8;
    if (i < to) // an odd last byte is a word of its own
      sum += bytes_[i];
    return sum;
  };
  uint64_t sum = sumOfWords(0, field) + sumOfWords(field + 4, bytes_.size());
  while (sum > 0xFFFF)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + bytes_.size());
}

void Image::StoreCheckSum(uint32_t value) {
  Write32(bytes_, CheckSumOffset(), value);
}

} // namespace pe
