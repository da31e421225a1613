// Malformed on purpose: device 0x20 has no 5-bit number.
constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  Settings.PcdUartPciDevicePath[0] = {0x20, 0, 0};
  Settings.PcdUartPciDevicePath[1] = {0xFF, 0, 0};
  return Settings;
}
