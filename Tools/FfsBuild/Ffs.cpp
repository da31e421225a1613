/*
 * Turns GUID text, protocol lists, names and section contents into the bytes of an FFS driver
 * file. The pieces are independent: a caller parses its GUIDs, builds the dependency expression
 * and the name data, then passes them to BuildFile as sections beside the image. Malformed text
 * comes back as an empty optional, while excess size is thrown as std::length_error before the
 * file is allocated.
 */
#include "Ffs.h"

#include <cctype>
#include <stdexcept>

#include "FvLayout.h"

namespace fvfile {
namespace {

// BuildFile has refused every size past 24 bits before it allocates.
void Put24(std::vector<uint8_t> &out, size_t at, size_t value) {
  // Low byte first: 0x012345 is stored as 45 23 01.
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
  out[at + 2] = static_cast<uint8_t>(value >> 16);
}

// Gives no value at the first character that is not a hexadecimal digit. The length is the
// caller's concern: past 16 digits the top ones would be shifted out, and ParseGuid passes 16 at
// most.
std::optional<uint64_t> Hex(std::string_view text) {
  uint64_t value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
    // Each digit moves the earlier ones up four bits: "4A" gives 4, then 4 << 4 | 10 = 0x4A.
    value = value << 4 | static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(c) - 'a' + 10);
  }
  return value;
}

} // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
  // 8-4-4-4-12 hexadecimal digits.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  // The length check above keeps every substr in range, and a dash out of place inside a group is
  // refused by Hex.
  const auto data1 = Hex(text.substr(0, 8));
  const auto data2 = Hex(text.substr(9, 4));
  const auto data3 = Hex(text.substr(14, 4));
  // The last two groups, 4 and 12 digits, are joined because together they fill exactly 64 bits.
  const auto data4 = Hex(std::string(text.substr(19, 4)) + std::string(text.substr(24, 12)));
  if (!data1 || !data2 || !data3 || !data4)
    return std::nullopt;
  Guid guid{};
  // The text has the high byte first and the stored form the low one: DB9A1E3D becomes 3D 1E 9A
  // DB.
  for (int i = 0; i < 4; ++i)
    guid[i] = static_cast<uint8_t>(*data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) {
    guid[4 + i] = static_cast<uint8_t>(*data2 >> (8 * i));
    guid[6 + i] = static_cast<uint8_t>(*data3 >> (8 * i));
  }
  // The last eight bytes are stored in the order they are written.
  for (int i = 0; i < 8; ++i)
    guid[8 + i] = static_cast<uint8_t>(*data4 >> (8 * (7 - i)));
  return guid;
}

// The expression is postfix, so an AND follows each GUID from the second on and the evaluation
// stack never holds more than two values. Two GUIDs give PUSH A, PUSH B, AND, END: 17 + 17 + 1 + 1
// = 36 bytes.
std::vector<uint8_t> BuildDepex(std::span<const Guid> protocols) {
  std::vector<uint8_t> depex;
  if (protocols.empty())
    depex.push_back(kDepexTrue);
  for (size_t i = 0; i < protocols.size(); ++i) {
    depex.push_back(kDepexPush);
    depex.insert(depex.end(), protocols[i].begin(), protocols[i].end());
    if (i > 0)
      depex.push_back(kDepexAnd);
  }
  depex.push_back(kDepexEnd);
  return depex;
}

// Each char becomes one 16-bit unit with a zero high byte, which suits ASCII names. An empty name
// still yields the two terminator bytes, so the caller decides whether to add the section at all.
std::vector<uint8_t> UserInterfaceData(std::string_view name) {
  std::vector<uint8_t> data;
  data.reserve(2 * name.size() + 2);
  for (char c : name) {
    data.push_back(static_cast<uint8_t>(c));
    data.push_back(0);
  }
  data.insert(data.end(), {0, 0});
  return data;
}

std::vector<uint8_t> BuildFile(const Guid &name, uint8_t type,
                               std::span<const SectionData> sections) {
  size_t size = fv::file::kHeaderSize;
  // This pass must advance exactly as the writing loop below does, since the copies there rely on
  // the size found here.
  for (const SectionData &section : sections) {
    // The header is subtracted from the limit, not added to the section's size, so the comparison
    // cannot wrap.
    if (section.data.size() > fv::file::kMaxSize - fv::section::kHeaderSize)
      throw std::length_error("FFS file or section larger than 16 MiB");
    size =
        fv::AlignUp(size, fv::section::kAlignment) + fv::section::kHeaderSize + section.data.size();
  }
  if (size > fv::file::kMaxSize)
    throw std::length_error("FFS file or section larger than 16 MiB");
  std::vector<uint8_t> file(size);
  std::copy(name.begin(), name.end(), file.begin());
  file[fv::file::kType] = type;
  file[fv::file::kAttributes] = 0; // no tail, no data checksum, default alignment
  size_t at = fv::file::kHeaderSize;
  for (const SectionData &section : sections) {
    at = fv::AlignUp(at, fv::section::kAlignment); // the padding is the zeros the file starts with
    // The stored size counts the header and data but not the padding: 5 data bytes give 9, and the
    // next section starts 12 bytes after this one.
    Put24(file, at, fv::section::kHeaderSize + section.data.size());
    file[at + fv::section::kType] = section.type;
    std::copy(section.data.begin(), section.data.end(),
              file.begin() + at + fv::section::kHeaderSize);
    at += fv::section::kHeaderSize + section.data.size();
  }
  Put24(file, fv::file::kSize, file.size());
  // Computed only once name, type, attributes and size are in place, since it covers them. The
  // file checksum and state are left out of the sum, so they can be set afterwards.
  file[fv::file::kHeaderChecksum] =
      fv::FileHeaderChecksum(std::span(file).first(fv::file::kHeaderSize));
  file[fv::file::kFileChecksum] = fv::file::kFixedChecksum;
  file[fv::file::kState] = fv::file::kStateWritten;
  return file;
}

} // namespace fvfile
