// Reads a firmware-file-system file and a dependency expression back,
// independently of the code that wrote them, so the tests check the format
// and not the writer against itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace test {

using Guid = std::array<uint8_t, 16>;

struct Section {
  uint8_t type = 0;
  std::vector<uint8_t> data;
};

struct File {
  Guid name{};
  uint8_t type = 0;
  uint8_t attributes = 0;
  uint8_t state = 0;
  uint8_t fileChecksum = 0;
  bool headerChecksumOk = false;
  std::vector<Section> sections;
};

inline uint32_t Size24(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
}

// Nothing if the sizes do not add up to the file.
inline std::optional<File> ReadFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < 24 || Size24(bytes, 20) != bytes.size())
    return std::nullopt;
  File file;
  std::copy(bytes.begin(), bytes.begin() + 16, file.name.begin());
  file.type = bytes[18];
  file.attributes = bytes[19];
  file.fileChecksum = bytes[17];
  file.state = bytes[23];
  uint8_t sum = 0;
  for (size_t i = 0; i < 24; ++i)
    if (i != 17 && i != 23)
      sum = static_cast<uint8_t>(sum + bytes[i]);
  file.headerChecksumOk = sum == 0;

  size_t at = 24;
  while (at < bytes.size()) {
    at = (at + 3) & ~size_t{3};
    if (at + 4 > bytes.size())
      return std::nullopt;
    const uint32_t size = Size24(bytes, at);
    if (size < 4 || at + size > bytes.size())
      return std::nullopt;
    file.sections.push_back({bytes[at + 3], {bytes.begin() + at + 4, bytes.begin() + at + size}});
    at += size;
  }
  return file;
}

// A dependency expression of PUSH GUID, AND ..., END: the GUIDs pushed.
// Nothing if it holds another opcode or does not end in END.
inline std::optional<std::vector<Guid>> ReadPushAndEnd(std::span<const uint8_t> depex) {
  std::vector<Guid> pushed;
  for (size_t at = 0; at < depex.size();) {
    const uint8_t opcode = depex[at++];
    if (opcode == 0x08) // END
      return at == depex.size() ? std::optional(pushed) : std::nullopt;
    if (opcode == 0x02 && at + 16 <= depex.size()) { // PUSH
      Guid guid;
      std::copy(depex.begin() + at, depex.begin() + at + 16, guid.begin());
      pushed.push_back(guid);
      at += 16;
    } else if (opcode != 0x03 || pushed.size() < 2) { // AND joins two pushed values
      return std::nullopt;
    }
  }
  return std::nullopt;
}

inline std::string Utf16Name(std::span<const uint8_t> data) {
  std::string name;
  for (size_t i = 0; i + 1 < data.size() && (data[i] || data[i + 1]); i += 2)
    name += static_cast<char>(data[i]);
  return name;
}

// The Legacy BIOS protocol GUID DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D as stored.
inline constexpr Guid kLegacyBiosGuid = {0x3D, 0x1E, 0x9A, 0xDB, 0xCB, 0x45, 0xBB, 0x4A,
                                         0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D};

} // namespace test
