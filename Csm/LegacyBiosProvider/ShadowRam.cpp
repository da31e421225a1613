/** @file
  PAM programming through the configuration ports, which reach device
  0:0.0 before any PCI driver has run. PAM0's low half is reserved: it is
  written as zero.
**/
#include <Platform/Platform.h>

#include "ShadowRam.h"

#define PCI_CONFIG_ADDRESS_PORT 0xCF8
#define PCI_CONFIG_DATA_PORT    0xCFC
#define PCI_CONFIG_ENABLE       0x80000000

namespace {

UINT32
ReadMch32 (IN UINT8 Offset)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS_PORT, PCI_CONFIG_ENABLE | (Offset & 0xFC));
  return PlatformIoRead32 (PCI_CONFIG_DATA_PORT);
}

UINT8
ReadMch8 (IN UINT8 Offset)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS_PORT, PCI_CONFIG_ENABLE | (Offset & 0xFC));
  return PlatformIoRead8 ((UINT16) (PCI_CONFIG_DATA_PORT + (Offset & 3)));
}

VOID
WriteMch8 (IN UINT8 Offset, IN UINT8 Value)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS_PORT, PCI_CONFIG_ENABLE | (Offset & 0xFC));
  PlatformIoWrite8 ((UINT16) (PCI_CONFIG_DATA_PORT + (Offset & 3)), Value);
}

VOID
WriteAll (IN UINT8 Value)
{
  WriteMch8 (R_Q35_PAM0, (UINT8) (Value & 0xF0));
  for (UINT8 Offset = R_Q35_PAM0 + 1; Offset <= R_Q35_PAM6; Offset++) {
    WriteMch8 (Offset, Value);
  }
}

}  // namespace

BOOLEAN
ShadowRamPresent (VOID)
{
  return ReadMch32 (0) == Q35_MCH_VENDOR_DEVICE;
}

VOID
ShadowRamRead (OUT UINT8 *Pam)
{
  for (UINT8 Index = 0; Index < Q35_PAM_COUNT; Index++) {
    Pam[Index] = ReadMch8 ((UINT8) (R_Q35_PAM0 + Index));
  }
}

VOID
ShadowRamOpen (VOID)
{
  WriteAll (V_PAM_OPEN);
}

VOID
ShadowRamLock (VOID)
{
  WriteAll (V_PAM_LOCKED);
}
