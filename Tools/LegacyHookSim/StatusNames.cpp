/*
 * Looks UEFI status codes up in both directions by scanning one table, built at compile time from
 * the UEFI name lists with warnings ahead of errors.
 */
#include "Tools/LegacyHookSim/StatusNames.h"

#include <utility>

#include <Uefi/UefiStatusNames.h>

#include "Tools/LegacyHookSim/HexText.h"

namespace lhs {
namespace {

#define STATUS_ENTRY(Name, Text) std::pair<std::string_view, uint64_t>{#Name, Name},
#define NO_ENTRY()

// Warnings have the top bit clear, so a caller takes them as success.
constexpr std::pair<std::string_view, uint64_t> kStatuses[] = {
    UEFI_WARNING_STATUSES(STATUS_ENTRY) UEFI_ERROR_STATUSES(STATUS_ENTRY, NO_ENTRY)};

#undef STATUS_ENTRY
#undef NO_ENTRY

} // namespace

// The match is exact and case-sensitive; an unknown name gives nullopt, leaving the caller to
// report it.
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

// Bit 63 marks an error: 0x800000000000000E gives true, 0 and warnings give false.
bool IsErrorStatus(uint64_t status) {
  return (status >> 63) != 0;
}

} // namespace lhs
