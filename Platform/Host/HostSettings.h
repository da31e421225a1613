// The host's settable copy of the build-time settings. Firmware images fix
// them at compile time; on the host every test and scenario starts from the
// as-built values and may change any of them. A value the setting cannot
// take is refused here, where it is made, as the firmware build refuses it
// at compile time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <PcdStorage.h>

namespace host {

void ResetSettings();

// Names of the scalar settings, in declaration order.
std::vector<std::string_view> ScalarSettingNames();
std::optional<uint64_t> GetSetting(std::string_view name);

// Returns the reason when the value is refused; the setting is then unchanged.
std::optional<std::string> SetSetting(std::string_view name, uint64_t value);

// The entries without the terminator, which is added here.
std::optional<std::string> SetUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries);
std::vector<UART_PCI_PATH_ENTRY> UartPciDevicePath(); // without the terminator

} // namespace host
