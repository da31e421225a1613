/*
 * Collects the scenario's settings in one change and applies it, turning each refusal into
 * BadInput with the key in front.
 */
#include "Tools/LegacyHookSim/Running/Settings.h"

#include "Platform/Host/HostSettings.h"
#include "Tools/LegacyHookSim/BadInput.h"

namespace lhs {

void ApplySettings(const Scenario &scenario) {
  // Starts from the as-built values, so nothing set for an earlier scenario in the same process
  // carries over.
  host::ResetSettings();
  host::SettingsChange change;
  for (const SettingValue &setting : scenario.settings) {
    if (auto refusal = change.Set(setting.name, setting.value))
      throw BadInput(setting.path + ": " + *refusal);
  }
  // A scenario without this path skips the call; an empty list is still handed over.
  if (scenario.uartPciDevicePath) {
    std::vector<UART_PCI_PATH_ENTRY> entries;
    for (const PciPathEntry &entry : *scenario.uartPciDevicePath)
      entries.push_back({entry.device, entry.function, entry.pmOffset});
    if (auto refusal = change.SetUartPciDevicePath(entries))
      throw BadInput("settings.PcdUartPciDevicePath: " + *refusal);
  }
  // Checked as a whole, as the firmware build checks a variant.
  if (auto refusal = change.Apply())
    throw BadInput("settings." + refusal->setting + ": " + refusal->reason);
}

} // namespace lhs
