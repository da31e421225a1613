// Malformed on purpose: a configuration window off its 256 MiB alignment.
constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  Settings.PcdPcieConfigBase = 0xB0100000;
  return Settings;
}
