// Firmware-file-system pieces for a DXE driver: its dependency expression
// and the FFS file that carries it with the PE32 image, as a firmware volume
// builder expects them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fvfile {

// A GUID in its stored form: 32-bit, two 16-bit little-endian fields, 8 bytes.
using Guid = std::array<uint8_t, 16>;

// "DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D" to its stored bytes.
std::optional<Guid> ParseGuid(std::string_view text);

// Dependency-expression opcodes.
inline constexpr uint8_t kDepexPush = 0x02;
inline constexpr uint8_t kDepexAnd = 0x03;
inline constexpr uint8_t kDepexTrue = 0x06;
inline constexpr uint8_t kDepexEnd = 0x08;

// PUSH of every GUID, joined by AND, then END. With no GUID: TRUE, END.
std::vector<uint8_t> BuildDepex(std::span<const Guid> protocols);

// A UI section's data: the name in UCS-2, NUL-terminated.
std::vector<uint8_t> UserInterfaceData(std::string_view name);

// What one section of a file carries.
struct SectionData {
  uint8_t type;
  std::span<const uint8_t> data;
};

// The file: header, then each section on a 4-byte boundary, its 4-byte
// header (24-bit size including the header, type) before its data. Written
// straight into the file, whose size is known before the first byte.
// Throws std::length_error for a section or a file past 24 bits of size.
std::vector<uint8_t> BuildFile(const Guid &name, uint8_t type,
                               std::span<const SectionData> sections);

} // namespace fvfile
