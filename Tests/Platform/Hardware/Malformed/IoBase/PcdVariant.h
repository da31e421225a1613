// Malformed on purpose: an I/O UART base past the port space.
constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  Settings.PcdUartRegisterBase = 0x10000;
  return Settings;
}
