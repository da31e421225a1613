// Malformed on purpose: a device path whose every entry names a device.
constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  for (UART_PCI_PATH_ENTRY &Entry : Settings.PcdUartPciDevicePath) {
    Entry = {0x10, 0, 0};
  }
  return Settings;
}
