/** @file
  Discovery of a UART function behind PCI-to-PCI bridges.

  PcdUartPciDevicePath names the bridges from bus 0 downward and then the
  UART. The walk checks that each bridge hands a sane bus number range to
  the next entry and forwards a window of the kind the UART is reached
  through, nested inside the window of the bus above. The UART's first BAR
  of that kind gives the register base, or gets the default base when
  firmware left it unassigned.

  A bridge in D3hot forwards no configuration request to its secondary
  side, so the walk wakes each bridge before it reads anything below it,
  and the UART before it reads its BARs. A function woken from D3hot must
  be left alone for its recovery time, and unless it reports No_Soft_Reset
  the wake is an internal reset that clears its BARs, bus numbers and
  windows: everything the walk uses is read after the wake.

  Once the whole path has passed its checks the decode bits are set from
  the top: a memory or I/O access reaches the UART only when every bridge
  above it decodes that space. Only then does the FIFO control write that a
  UART woken from a low-power state needs actually reach it.
**/
#include <IndustryStandard/Pci.h>
#include <IndustryStandard/Uart16550.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/TimerLib.h>

#include "SerialPortInternal.h"

//
// Windows in the units the bridge registers use: 4 KiB blocks of I/O space
// (up to 20 bits with 32-bit I/O decoding), and address bits 31-20 held in
// bits 15-4 for memory. Bus 0 reaches all 64 KiB of legacy ports and the
// whole memory space below 4 GiB.
//
#define BUS0_IO_WINDOW_LIMIT     0x000F
#define BUS0_MEMORY_WINDOW_LIMIT 0xFFF0

//
// How long a function brought to D0 from D3hot must be left alone; D1 and
// D2 need less, and get the same.
//
#define PCI_PM_RECOVERY_MICROSECONDS 10000

typedef struct {
  UINT32 Base;
  UINT32 Limit;
} PCI_WINDOW;

static UINTN
PathEntryAddress (IN UINTN Bus, IN CONST UART_PCI_PATH_ENTRY *Entry)
{
  return PCI_LIB_ADDRESS (Bus, Entry->Device & 0x1F, Entry->Function & 0x07, 0);
}

//
// One bound of a bridge's I/O window, in 4 KiB blocks. The upper 16 address
// bits exist only on bridges that report 32-bit I/O decoding in bit 0.
//
static UINT32
ReadIoWindowBound (IN UINTN Bridge, IN UINTN Register, IN UINTN UpperRegister)
{
  UINT8  Low;
  UINT32 Block;

  Low   = PciRead8 (Bridge + Register);
  Block = (UINT32) (Low >> 4);
  if ((Low & PCI_IO_WINDOW_32BIT) != 0) {
    Block |= (UINT32) PciRead16 (Bridge + UpperRegister) << 4;
  }

  return Block;
}

static VOID
ReadBridgeWindow (IN UINTN Bridge, IN BOOLEAN UseMmio, OUT PCI_WINDOW *Window)
{
  if (UseMmio) {
    Window->Base  = PciRead16 (Bridge + PCI_CFG_MEMORY_BASE) & PCI_MEMORY_WINDOW_MASK;
    Window->Limit = PciRead16 (Bridge + PCI_CFG_MEMORY_LIMIT) & PCI_MEMORY_WINDOW_MASK;
  } else {
    Window->Base  = ReadIoWindowBound (Bridge, PCI_CFG_IO_BASE, PCI_CFG_IO_BASE_UPPER16);
    Window->Limit = ReadIoWindowBound (Bridge, PCI_CFG_IO_LIMIT, PCI_CFG_IO_LIMIT_UPPER16);
  }
}

//
// A window whose limit lies below its base is switched off: the bridge
// forwards nothing of that kind.
//
static BOOLEAN
WindowNestsIn (IN CONST PCI_WINDOW *Inner, IN CONST PCI_WINDOW *Outer)
{
  if (Inner->Limit < Inner->Base) {
    return FALSE;
  }

  return (BOOLEAN) ((Inner->Base >= Outer->Base) && (Inner->Limit <= Outer->Limit));
}

//
// Brings a function to D0 when it has a power management register and is
// in another state, and waits out its recovery: until then it, and for a
// bridge everything below it, loses every access. Returns TRUE when it was
// not in D0.
//
static BOOLEAN
Wake (IN UINTN Function, IN UINT16 PmcsrOffset)
{
  if (PmcsrOffset == 0) {
    return FALSE;
  }

  if ((PciRead16 (Function + PmcsrOffset) & PCI_PMCSR_POWER_STATE_MASK) == PCI_PMCSR_D0) {
    return FALSE;
  }

  PciAnd16 (Function + PmcsrOffset, (UINT16) ~PCI_PMCSR_POWER_STATE_MASK);
  MicroSecondDelay (PCI_PM_RECOVERY_MICROSECONDS);
  return TRUE;
}

//
// The register offset of the first BAR of the wanted kind, or 0 when there
// is none; Bar receives its value. The slot after a 64-bit memory BAR holds
// address bits 63-32 and is no BAR of its own, whatever its bit 0 reads.
//
static UINTN
FindUartBar (IN UINTN Uart, IN BOOLEAN UseMmio, OUT UINT32 *Bar)
{
  UINTN Index;
  UINTN Offset;

  for (Index = 0; Index < PCI_BAR_COUNT; Index++) {
    Offset = PCI_CFG_BAR0 + Index * PCI_BAR_STRIDE;
    *Bar   = PciRead32 (Uart + Offset);
    if ((*Bar & PCI_BAR_IO_SPACE) != 0) {
      if (!UseMmio) {
        return Offset;
      }

      continue;
    }

    if (UseMmio) {
      return Offset;
    }

    if ((*Bar & PCI_BAR_MEMORY_TYPE_MASK) == PCI_BAR_MEMORY_TYPE_64) {
      Index++;
    }
  }

  return 0;
}

extern "C" UINT32
ProgramUartBar (IN UINT64 BarAddress, IN UINT32 DefaultBase, IN UINT32 Mask)
{
  UINT32 Base;

  Base = PciRead32 (BarAddress) & Mask;
  if (Base != 0) {
    return Base;
  }

  //
  // Unassigned. The BAR's read-only bits (its kind, the size bits) ignore
  // what is written, so the value is not read back.
  //
  Base = DefaultBase & Mask;
  PciWrite32 (BarAddress, Base);
  return Base;
}

extern "C" UINT64
LocatePciUartBase (VOID)
{
  CONST UART_PCI_PATH_ENTRY *Path;
  BOOLEAN                    UseMmio;
  UINT16                     Decode;
  PCI_WINDOW                 Window;
  PCI_WINDOW                 BridgeWindow;
  UINTN                      Bus;
  UINTN                      Index;
  UINTN                      Bridge;
  UINT8                      Secondary;
  UINT8                      Subordinate;
  UINTN                      Uart;
  UINTN                      BarOffset;
  UINT32                     Bar;
  UINT32                     Mask;
  UINT32                     Base;
  UINT32                     Unit;
  BOOLEAN                    WasAsleep;

  Path    = (CONST UART_PCI_PATH_ENTRY *) PcdGetPtr (PcdUartPciDevicePath);
  UseMmio = PcdGetBool (PcdUartUseMmio);
  Decode  = UseMmio ? PCI_COMMAND_MEMORY_SPACE : PCI_COMMAND_IO_SPACE;

  Window.Base  = 0;
  Window.Limit = UseMmio ? BUS0_MEMORY_WINDOW_LIMIT : BUS0_IO_WINDOW_LIMIT;

  //
  // Every entry but the last is a bridge. Apart from the wakes nothing is
  // written until the whole path has been checked. A bridge reset by its
  // wake reads secondary bus 0, and the walk ends there: bus 0 is where
  // the bridge itself sits.
  //
  Bus = 0;
  for (Index = 0; Path[Index + 1].Device != UART_PCI_PATH_END; Index++) {
    Bridge = PathEntryAddress (Bus, &Path[Index]);
    Wake (Bridge, Path[Index].PowerManagementOffset);
    Secondary   = PciRead8 (Bridge + PCI_CFG_SECONDARY_BUS);
    Subordinate = PciRead8 (Bridge + PCI_CFG_SUBORDINATE_BUS);
    if ((Secondary == 0) || (Secondary > Subordinate)) {
      return 0;
    }

    ReadBridgeWindow (Bridge, UseMmio, &BridgeWindow);
    if (!WindowNestsIn (&BridgeWindow, &Window)) {
      return 0;
    }

    Window = BridgeWindow;
    Bus    = Secondary;
  }

  Uart      = PathEntryAddress (Bus, &Path[Index]);
  WasAsleep = Wake (Uart, Path[Index].PowerManagementOffset);
  BarOffset = FindUartBar (Uart, UseMmio, &Bar);
  if (BarOffset == 0) {
    return 0;
  }

  //
  // A 64-bit BAR assigned above 4 GiB cannot be reached through a 32-bit
  // base, and must not be given the default base either: it is live. One in
  // the last slot has no upper half at all and is malformed.
  //
  if (UseMmio && ((Bar & PCI_BAR_MEMORY_TYPE_MASK) == PCI_BAR_MEMORY_TYPE_64)) {
    if ((BarOffset == PCI_CFG_BAR0 + (PCI_BAR_COUNT - 1) * PCI_BAR_STRIDE) ||
        (PciRead32 (Uart + BarOffset + PCI_BAR_STRIDE) != 0))
    {
      return 0;
    }
  }

  Mask = UseMmio ? PCI_BAR_MEMORY_ADDRESS_MASK : PCI_BAR_IO_UART_MASK;
  Base = ProgramUartBar (Uart + BarOffset, (UINT32) PcdGet64 (PcdUartRegisterBase), Mask);

  if (UseMmio) {
    Unit = (Base >> PCI_MEMORY_WINDOW_SHIFT) & PCI_MEMORY_WINDOW_MASK;
  } else {
    Unit = Base >> PCI_IO_WINDOW_BLOCK_SHIFT;
  }

  if ((Unit < Window.Base) || (Unit > Window.Limit)) {
    return 0;
  }

  //
  // Switch the path on from bus 0 downward. The bus numbers are read again:
  // they lead the way to the next bridge.
  //
  Bus = 0;
  for (Index = 0; Path[Index + 1].Device != UART_PCI_PATH_END; Index++) {
    Bridge = PathEntryAddress (Bus, &Path[Index]);
    PciOr16 (Bridge + PCI_CFG_COMMAND, Decode);
    Bus = PciRead8 (Bridge + PCI_CFG_SECONDARY_BUS);
  }

  PciOr16 (Uart + PCI_CFG_COMMAND, Decode);

  //
  // A UART coming out of a low-power state has lost its FIFO setting.
  //
  if (WasAsleep) {
    WriteUartRegister (Base, R_UART_FCR, (UINT8) (PcdGet8 (PcdUartFifoControl) & B_UART_FCR_USED));
  }

  return Base;
}
