#include "Tools/LegacyHookSim/StatusNames.h"

#include <array>
#include <utility>

#include <Uefi/UefiBaseType.h>

#include "Tools/LegacyHookSim/HexText.h"

namespace lhs {
namespace {

#define STATUS_ENTRY(Name)                \
  std::pair<std::string_view, uint64_t> { \
#Name, Name                           \
  }

constexpr std::array kStatuses = {
    STATUS_ENTRY(EFI_SUCCESS),
    STATUS_ENTRY(EFI_LOAD_ERROR),
    STATUS_ENTRY(EFI_INVALID_PARAMETER),
    STATUS_ENTRY(EFI_UNSUPPORTED),
    STATUS_ENTRY(EFI_BAD_BUFFER_SIZE),
    STATUS_ENTRY(EFI_BUFFER_TOO_SMALL),
    STATUS_ENTRY(EFI_NOT_READY),
    STATUS_ENTRY(EFI_DEVICE_ERROR),
    STATUS_ENTRY(EFI_WRITE_PROTECTED),
    STATUS_ENTRY(EFI_OUT_OF_RESOURCES),
    STATUS_ENTRY(EFI_VOLUME_CORRUPTED),
    STATUS_ENTRY(EFI_VOLUME_FULL),
    STATUS_ENTRY(EFI_NO_MEDIA),
    STATUS_ENTRY(EFI_MEDIA_CHANGED),
    STATUS_ENTRY(EFI_NOT_FOUND),
    STATUS_ENTRY(EFI_ACCESS_DENIED),
    STATUS_ENTRY(EFI_NO_RESPONSE),
    STATUS_ENTRY(EFI_NO_MAPPING),
    STATUS_ENTRY(EFI_TIMEOUT),
    STATUS_ENTRY(EFI_NOT_STARTED),
    STATUS_ENTRY(EFI_ALREADY_STARTED),
    STATUS_ENTRY(EFI_ABORTED),
    STATUS_ENTRY(EFI_ICMP_ERROR),
    STATUS_ENTRY(EFI_TFTP_ERROR),
    STATUS_ENTRY(EFI_PROTOCOL_ERROR),
    STATUS_ENTRY(EFI_INCOMPATIBLE_VERSION),
    STATUS_ENTRY(EFI_SECURITY_VIOLATION),
    STATUS_ENTRY(EFI_CRC_ERROR),
    STATUS_ENTRY(EFI_END_OF_MEDIA),
    STATUS_ENTRY(EFI_END_OF_FILE),
    STATUS_ENTRY(EFI_INVALID_LANGUAGE),
    STATUS_ENTRY(EFI_COMPROMISED_DATA),
    // Warnings: the top bit clear, so a caller takes them as success.
    std::pair<std::string_view, uint64_t>{"EFI_WARN_UNKNOWN_GLYPH", RETURN_WARN_UNKNOWN_GLYPH},
    std::pair<std::string_view, uint64_t>{"EFI_WARN_DELETE_FAILURE", RETURN_WARN_DELETE_FAILURE},
    std::pair<std::string_view, uint64_t>{"EFI_WARN_WRITE_FAILURE", RETURN_WARN_WRITE_FAILURE},
    std::pair<std::string_view, uint64_t>{"EFI_WARN_BUFFER_TOO_SMALL",
                                          RETURN_WARN_BUFFER_TOO_SMALL},
    std::pair<std::string_view, uint64_t>{"EFI_WARN_STALE_DATA", RETURN_WARN_STALE_DATA},
};

#undef STATUS_ENTRY

} // namespace

std::optional<uint64_t> StatusByName(std::string_view name) {
  for (const auto &[entryName, value] : kStatuses) {
    if (entryName == name)
      return value;
  }
  return std::nullopt;
}

std::string StatusName(uint64_t status) {
  for (const auto &[entryName, value] : kStatuses) {
    if (value == status)
      return std::string(entryName);
  }
  return HexText(status, 16);
}

bool IsErrorStatus(uint64_t status) {
  return (status >> 63) != 0;
}

} // namespace lhs
