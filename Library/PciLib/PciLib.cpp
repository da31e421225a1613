/** @file
  PCI configuration access through the PCI Express memory-mapped window.

  The window maps 256 buses of 1 MiB each at PcdPcieConfigBase, so every
  register of a function's 4 KiB configuration space is one memory access
  away. An access of a given width is exactly one access of that width: the
  function sees its byte enables, and a 16-bit register written as two bytes
  would take two separate writes.
**/
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Platform/Platform.h>

static UINT64
PciExpressAddress (IN UINTN Address)
{
  ASSERT (Address < PCIE_CONFIG_WINDOW_SIZE);
  return PcdGet64 (PcdPcieConfigBase) + Address;
}

extern "C" UINT8
PciRead8 (IN UINTN Address)
{
  return PlatformMmioRead8 (PciExpressAddress (Address));
}

extern "C" UINT16
PciRead16 (IN UINTN Address)
{
  return PlatformMmioRead16 (PciExpressAddress (Address));
}

extern "C" UINT32
PciRead32 (IN UINTN Address)
{
  return PlatformMmioRead32 (PciExpressAddress (Address));
}

extern "C" UINT32
PciWrite32 (IN UINTN Address, IN UINT32 Value)
{
  PlatformMmioWrite32 (PciExpressAddress (Address), Value);
  return Value;
}

extern "C" UINT16
PciOr16 (IN UINTN Address, IN UINT16 OrData)
{
  UINT64 Register;
  UINT16 Value;

  Register = PciExpressAddress (Address);
  Value    = (UINT16) (PlatformMmioRead16 (Register) | OrData);
  PlatformMmioWrite16 (Register, Value);
  return Value;
}

extern "C" UINT16
PciAnd16 (IN UINTN Address, IN UINT16 AndData)
{
  UINT64 Register;
  UINT16 Value;

  Register = PciExpressAddress (Address);
  Value    = (UINT16) (PlatformMmioRead16 (Register) & AndData);
  PlatformMmioWrite16 (Register, Value);
  return Value;
}
