/** @file
  Discovery of a UART function behind PCI-to-PCI bridges, in three phases.

  The walk follows PcdUartPciDevicePath from bus 0 downward: the bridges,
  then the UART. It checks that each function is there, that each bridge
  hands a sane bus number range to the next entry and forwards a window of
  the kind the UART is reached through, nested inside the window of the bus
  above. A function that is not there reads all ones as its vendor ID, and
  the walk ends at it: nothing else of it is read, nothing below it exists.

  A bridge in D3hot forwards no configuration request to its secondary
  side, so the walk wakes each bridge before it reads anything below it,
  and the UART before its BARs are read. A function woken from D3hot must
  be left alone for its recovery time, and unless it reports No_Soft_Reset
  the wake is an internal reset that clears its BARs, bus numbers and
  windows: everything the walk uses is read after the wake. A path entry's
  power management offset is trusted only when the capability around it is
  the power management one.

  Choosing the BAR takes the UART's first BAR of the kind the UART is
  reached through as the register base, or gives it the default base when
  firmware left it unassigned, and tests the base against the innermost
  window.

  Once the whole path has passed its checks, enabling sets the decode bits
  from the top: a memory or I/O access reaches the UART only when every
  bridge above it decodes that space. Only then do the writes that a UART
  woken from a low-power state needs actually reach it: its FIFO setting,
  or, when the wake reset it, its whole line programming.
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
  return PCI_LIB_ADDRESS (Bus, Entry->Device, Entry->Function, 0);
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
// What a wake did to a function.
//
typedef enum {
  PciWakeNone,  // it was in D0, or has no power management to speak of
  PciWakeKept,  // brought to D0 with its configuration kept
  PciWakeReset  // brought from D3hot to D0 with No_Soft_Reset clear: reset
} PCI_WAKE;

//
// A function that is not there answers no configuration read: all ones.
//
static BOOLEAN
FunctionPresent (IN UINTN Function)
{
  return (BOOLEAN) (PciRead16 (Function + PCI_CFG_VENDOR_ID) != PCI_VENDOR_ID_NONE);
}

//
// The PMCSR follows the capability's ID, next pointer and capabilities
// register. Capabilities live past the header, so an offset that would put
// the ID inside it names no PMCSR at all.
//
static BOOLEAN
IsPmcsr (IN UINTN Function, IN UINT16 PmcsrOffset)
{
  if (PmcsrOffset < PCI_CAPABILITY_FIRST + PCI_PM_CAP_PMCSR) {
    return FALSE;
  }

  return (BOOLEAN) (PciRead8 (Function + PmcsrOffset - PCI_PM_CAP_PMCSR) == PCI_CAP_ID_PM);
}

//
// Brings a function to D0 when it has a power management register and is
// in another state, and waits out its recovery: until then it, and for a
// bridge everything below it, loses every access.
//
static PCI_WAKE
Wake (IN UINTN Function, IN UINT16 PmcsrOffset)
{
  UINT16 Pmcsr;

  if ((PmcsrOffset == 0) || !IsPmcsr (Function, PmcsrOffset)) {
    return PciWakeNone;
  }

  Pmcsr = PciRead16 (Function + PmcsrOffset);
  if ((Pmcsr & PCI_PMCSR_POWER_STATE_MASK) == PCI_PMCSR_D0) {
    return PciWakeNone;
  }

  PciAnd16 (Function + PmcsrOffset, (UINT16) ~PCI_PMCSR_POWER_STATE_MASK);
  MicroSecondDelay (PCI_PM_RECOVERY_MICROSECONDS);
  if (((Pmcsr & PCI_PMCSR_POWER_STATE_MASK) == PCI_PMCSR_D3HOT) && ((Pmcsr & PCI_PMCSR_NO_SOFT_RESET) == 0)) {
    return PciWakeReset;
  }

  return PciWakeKept;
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

//
// Walk: from bus 0 down to the UART, waking each function, testing each
// bridge's bus numbers and its window of the wanted kind. Apart from the
// wakes nothing is written. A bridge reset by its wake reads secondary
// bus 0, and the walk ends there: bus 0 is where the bridge itself sits.
// Returns FALSE where the path fails; else Uart, Window and UartWake tell
// where the UART is, what reaches it and what its own wake did.
//
static BOOLEAN
WalkToUart (
    IN CONST UART_PCI_PATH_ENTRY *Path,
    IN BOOLEAN                    UseMmio,
    OUT UINTN                    *Uart,
    OUT PCI_WINDOW               *Window,
    OUT PCI_WAKE                 *UartWake
)
{
  PCI_WINDOW BridgeWindow;
  UINTN      Bus;
  UINTN      Index;
  UINTN      Bridge;
  UINT8      Secondary;
  UINT8      Subordinate;

  Window->Base  = 0;
  Window->Limit = UseMmio ? BUS0_MEMORY_WINDOW_LIMIT : BUS0_IO_WINDOW_LIMIT;

  Bus = 0;
  for (Index = 0; Path[Index + 1].Device != UART_PCI_PATH_END; Index++) {
    Bridge = PathEntryAddress (Bus, &Path[Index]);
    if (!FunctionPresent (Bridge)) {
      return FALSE;
    }

    Wake (Bridge, Path[Index].PowerManagementOffset);
    Secondary   = PciRead8 (Bridge + PCI_CFG_SECONDARY_BUS);
    Subordinate = PciRead8 (Bridge + PCI_CFG_SUBORDINATE_BUS);
    if ((Secondary == 0) || (Secondary > Subordinate)) {
      return FALSE;
    }

    ReadBridgeWindow (Bridge, UseMmio, &BridgeWindow);
    if (!WindowNestsIn (&BridgeWindow, Window)) {
      return FALSE;
    }

    *Window = BridgeWindow;
    Bus     = Secondary;
  }

  *Uart = PathEntryAddress (Bus, &Path[Index]);
  if (!FunctionPresent (*Uart)) {
    return FALSE;
  }

  *UartWake = Wake (*Uart, Path[Index].PowerManagementOffset);
  return TRUE;
}

//
// Choose the BAR: the register base, given its default if unassigned, when
// the innermost window forwards it; else 0.
//
static UINT32
ChooseUartBase (IN UINTN Uart, IN BOOLEAN UseMmio, IN CONST PCI_WINDOW *Window)
{
  UINTN  BarOffset;
  UINT32 Bar;
  UINT32 Mask;
  UINT32 Base;
  UINT32 Unit;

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

  if ((Unit < Window->Base) || (Unit > Window->Limit)) {
    return 0;
  }

  return Base;
}

//
// Enable: the path's decode bits from bus 0 downward (the bus numbers are
// read again, they lead the way to the next bridge), then the UART's, then
// what its wake took from it.
//
static VOID
EnablePath (IN CONST UART_PCI_PATH_ENTRY *Path, IN BOOLEAN UseMmio, IN UINTN Uart, IN PCI_WAKE UartWake, IN UINT64 Base)
{
  UINT16 Decode;
  UINTN  Bus;
  UINTN  Index;
  UINTN  Bridge;

  Decode = UseMmio ? PCI_COMMAND_MEMORY_SPACE : PCI_COMMAND_IO_SPACE;
  Bus    = 0;
  for (Index = 0; Path[Index + 1].Device != UART_PCI_PATH_END; Index++) {
    Bridge = PathEntryAddress (Bus, &Path[Index]);
    PciOr16 (Bridge + PCI_CFG_COMMAND, Decode);
    Bus = PciRead8 (Bridge + PCI_CFG_SECONDARY_BUS);
  }

  PciOr16 (Uart + PCI_CFG_COMMAND, Decode);

  if (UartWake == PciWakeReset) {
    //
    // The reset took the UART's line settings with its header: its rate,
    // format, FIFOs and modem controls are those after power-on. Its FIFOs
    // are empty, so nothing is cut off.
    //
    ProgramUartLine (Base, SelectedDivisor ());
  } else if (UartWake == PciWakeKept) {
    //
    // A UART coming out of a low-power state has lost its FIFO setting.
    //
    WriteUartRegister (Base, R_UART_FCR, (UINT8) (PcdGet8 (PcdUartFifoControl) & B_UART_FCR_USED));
  }
}

extern "C" UINT64
LocatePciUartBase (VOID)
{
  CONST UART_PCI_PATH_ENTRY *Path;
  BOOLEAN                    UseMmio;
  UINTN                      Uart;
  PCI_WINDOW                 Window;
  PCI_WAKE                   UartWake;
  UINT32                     Base;

  Path    = (CONST UART_PCI_PATH_ENTRY *) PcdGetPtr (PcdUartPciDevicePath);
  UseMmio = PcdGetBool (PcdUartUseMmio);
  if (!WalkToUart (Path, UseMmio, &Uart, &Window, &UartWake)) {
    return 0;
  }

  Base = ChooseUartBase (Uart, UseMmio, &Window);
  if (Base == 0) {
    return 0;
  }

  EnablePath (Path, UseMmio, Uart, UartWake, Base);
  return Base;
}
