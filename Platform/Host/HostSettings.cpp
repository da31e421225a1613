#include "Platform/Host/HostSettings.h"

#include <limits>

extern "C" {
HOST_PCD_DATABASE gHostPcd;
}

namespace host {
namespace {

struct ScalarSetting {
  std::string_view name;
  uint64_t asBuilt;
  uint64_t max;
  void (*store)(uint64_t);
  uint64_t (*load)();
};

// BOOLEAN and UINT8 are the same C type, so the declared type's name decides.
template <class T> constexpr uint64_t MaxOf(std::string_view typeName) {
  return typeName == "BOOLEAN" ? 1 : std::numeric_limits<T>::max();
}

const std::vector<ScalarSetting> &Scalars() {
  static const std::vector<ScalarSetting> scalars = {
#define HOST_PCD_ENTRY(Name, Type, Value)                    \
  {#Name, static_cast<uint64_t>(Value), MaxOf<Type>(#Type),  \
   [](uint64_t v) { gHostPcd.Name = static_cast<Type>(v); }, \
   []() { return static_cast<uint64_t>(gHostPcd.Name); }},
      LEGACY_HOOK_SCALAR_PCDS(HOST_PCD_ENTRY)
#undef HOST_PCD_ENTRY
  };
  return scalars;
}

const ScalarSetting *Find(std::string_view name) {
  for (const auto &setting : Scalars()) {
    if (setting.name == name)
      return &setting;
  }
  return nullptr;
}

} // namespace

void ResetSettings() {
  for (const auto &setting : Scalars())
    setting.store(setting.asBuilt);
  const UART_PCI_PATH_ENTRY asBuilt[] = PCD_UART_PCI_DEVICE_PATH_AS_BUILT;
  for (auto &entry : gHostPcd.PcdUartPciDevicePath)
    entry = asBuilt[0];
}

std::vector<std::string_view> ScalarSettingNames() {
  std::vector<std::string_view> names;
  for (const auto &setting : Scalars())
    names.push_back(setting.name);
  return names;
}

std::optional<uint64_t> GetSetting(std::string_view name) {
  const ScalarSetting *setting = Find(name);
  if (setting == nullptr)
    return std::nullopt;
  return setting->load();
}

std::optional<std::string> SetSetting(std::string_view name, uint64_t value) {
  const ScalarSetting *setting = Find(name);
  if (setting == nullptr)
    return "unknown setting " + std::string(name);
  if (value > setting->max) {
    return std::string(name) + " cannot hold " + std::to_string(value) + " (at most " +
           std::to_string(setting->max) + ")";
  }
  // A burst size of 0 would never finish a write with the 64-byte FIFO on.
  if (name == "PcdUartExtendedTxFifoSize" && value == 0) {
    return "PcdUartExtendedTxFifoSize must not be 0";
  }
  setting->store(value);
  return std::nullopt;
}

std::optional<std::string> SetUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries) {
  if (entries.size() + 1 > UART_PCI_PATH_MAX_ENTRIES) {
    return "PcdUartPciDevicePath holds at most " + std::to_string(UART_PCI_PATH_MAX_ENTRIES - 1) +
           " entries before its terminator";
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Device == UART_PCI_PATH_END) {
      return "PcdUartPciDevicePath entry " + std::to_string(i) +
             " has device 0xFF, which only the terminator may have";
    }
    if (!UART_PCI_PMCSR_OFFSET_IS_VALID(entries[i].PowerManagementOffset)) {
      return "PcdUartPciDevicePath entry " + std::to_string(i) +
             " has a PMCSR offset that is neither 0 nor even within 0x40-0xFE";
    }
  }
  size_t i = 0;
  for (; i < entries.size(); ++i)
    gHostPcd.PcdUartPciDevicePath[i] = entries[i];
  for (; i < UART_PCI_PATH_MAX_ENTRIES; ++i) {
    gHostPcd.PcdUartPciDevicePath[i] = UART_PCI_PATH_ENTRY{UART_PCI_PATH_END, 0, 0};
  }
  return std::nullopt;
}

std::vector<UART_PCI_PATH_ENTRY> UartPciDevicePath() {
  std::vector<UART_PCI_PATH_ENTRY> entries;
  for (const auto &entry : gHostPcd.PcdUartPciDevicePath) {
    if (entry.Device == UART_PCI_PATH_END)
      break;
    entries.push_back(entry);
  }
  return entries;
}

} // namespace host
