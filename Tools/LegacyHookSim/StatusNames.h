// UEFI status codes by their names in the UEFI tables ("EFI_NOT_FOUND"), as
// scenario files name injected failures and reports name results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lhs {

std::optional<uint64_t> StatusByName(std::string_view name);
// The name, or "0x" and 16 hex digits for a code without one.
std::string StatusName(uint64_t status);
bool IsErrorStatus(uint64_t status);

} // namespace lhs
