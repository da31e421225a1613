// Malformed on purpose: PMCSR offset 0x1044 lies in the configuration space
// of the next function.
constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  Settings.PcdUartPciDevicePath[0] = {0x1C, 0, 0x44};
  Settings.PcdUartPciDevicePath[1] = {0x00, 0, 0x1044};
  Settings.PcdUartPciDevicePath[2] = {0xFF, 0, 0};
  return Settings;
}
