// Malformed on purpose: 64-byte FIFO mode with a burst size of 0.
constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  Settings.PcdUartFifoControl        = 0x27;
  Settings.PcdUartExtendedTxFifoSize = 0;
  return Settings;
}
