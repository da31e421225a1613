/** @file
  The machine a scenario describes, made in OVMF before the driver starts:
  page 0 mapped by a 4 KiB entry holding the scenario's value, the vector
  table as the simulator's machine has it (every vector n at
  F000:(0x100 + 4n) unless the scenario names it) with the compatibility
  module's BIOS behind it, which the provider placed (or the producer, for
  a scenario without a provider), or nothing there for a scenario without
  a BIOS; the scenario's bytes in low memory, its CMOS bytes and COM1 in
  the state it asks for. The shadow RAM 0xC0000-0xFFFFF is opened for the
  bytes and locked again, read-only, as the simulator's is.
**/
#include <Csm/CompatibilityBios.h>
#include <IndustryStandard/Cmos.h>
#include <IndustryStandard/Paging.h>
#include <IndustryStandard/Uart16550.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "Producer.h"
#include "ShadowRam.h"

#define VECTOR_TABLE_ENTRIES 256

//
// Conventional memory below the legacy video window is the firmware's to
// allocate; page 0 and the region above 640 KiB are not in its map.
//
#define CONVENTIONAL_START 0x1000
#define CONVENTIONAL_END   0xA0000

#define COM1_BASE 0x3F8
//
// FIFOs on, both emptied.
//
#define UART_FCR_FIFO_ON_AND_CLEARED (B_UART_FCR_FIFO_ENABLE | B_UART_FCR_RX_RESET | B_UART_FCR_TX_RESET)

namespace {

//
// The simulator's machine without its BIOS: nothing in the F000 segment
// and a data area no BIOS has filled in.
//
VOID
RemoveBios (VOID)
{
  for (UINT32 Index = 0; Index < COMPATIBILITY_BIOS_SIZE; Index++) {
    PlatformPhysicalWrite8 (COMPATIBILITY_BIOS_BASE + Index, 0);
  }

  TestTakePageZero ();
  PlatformPhysicalWrite16 (BDA_COM1_BASE, 0);
  PlatformPhysicalWrite16 (BDA_EQUIPMENT, 0);
  PlatformPhysicalWrite32 (BDA_TIMER_TICKS, 0);
  PlatformPhysicalWrite8 (BDA_TIMER_OVERFLOW, 0);
  TestDropPageZero ();
}

VOID
WriteVector (IN UINTN Vector, IN UINT16 Segment, IN UINT16 Offset)
{
  PlatformPhysicalWrite16 (Vector * 4, Offset);
  PlatformPhysicalWrite16 (Vector * 4 + 2, Segment);
}

VOID
SeedVectorTable (IN CONST SCENARIO &Scenario)
{
  TestTakePageZero ();
  for (UINTN Vector = 0; Vector < VECTOR_TABLE_ENTRIES; Vector++) {
    WriteVector (Vector, COMPATIBILITY_BIOS_SEGMENT, (UINT16) COMPATIBILITY_BIOS_ENTRY_OFFSET (Vector));
  }

  for (UINT32 Index = 0; Index < Scenario.Header->IvtCount; Index++) {
    CONST SCENARIO_BLOB_VECTOR &Entry = Scenario.Vectors[Index];
    WriteVector (Entry.Vector, Entry.Segment, Entry.Offset);
  }

  TestDropPageZero ();
}

//
// Writes Size bytes at Address below 1 MiB and tells whether they read back:
// outside RAM (a ROM, no device) the bytes are not kept.
//
BOOLEAN
WriteLowMemory (IN UINT64 Address, IN CONST UINT8 *Bytes, IN UINT32 Size)
{
  BOOLEAN Kept = TRUE;

  TestTakePageZero ();
  for (UINT32 Index = 0; Index < Size; Index++) {
    PlatformPhysicalWrite8 (Address + Index, Bytes[Index]);
    Kept = Kept && (PlatformPhysicalRead8 (Address + Index) == Bytes[Index]);
  }

  TestDropPageZero ();
  return Kept;
}

BOOLEAN
PlaceMemory (IN CONST SCENARIO &Scenario)
{
  for (UINT32 Index = 0; Index < Scenario.Header->MemoryCount; Index++) {
    CONST SCENARIO_BLOB_MEMORY &Block = Scenario.Memory[Index];
    UINT64                      End   = Block.Address + Block.Size;

    //
    // Bytes in conventional memory are placed only where the firmware
    // hands the pages over, so that nothing of its own is overwritten.
    //
    if ((Block.Address < CONVENTIONAL_END) && (End > CONVENTIONAL_START)) {
      EFI_PHYSICAL_ADDRESS First = Block.Address & ~0xFFFULL;
      UINTN                Pages = (UINTN) (((End + 0xFFF) & ~0xFFFULL) - First) / 0x1000;
      if (EFI_ERROR (gTestBootServices->AllocatePages (AllocateAddress, EfiBootServicesData, Pages, &First))) {
        TestPrint ("lihscn: error memory at %lx is the firmware's\n", Block.Address);
        return FALSE;
      }
    }

    if (!WriteLowMemory (Block.Address, Scenario.Bytes + Block.DataOffset, Block.Size)) {
      TestPrint ("lihscn: error memory at %lx does not keep what is written\n", Block.Address);
      return FALSE;
    }
  }

  return TRUE;
}

VOID
WriteCmos (IN UINT8 Index, IN UINT8 Value)
{
  PlatformIoWrite8 (CMOS_INDEX_PORT, Index);
  PlatformIoWrite8 (CMOS_DATA_PORT, Value);
}

VOID
SetCmos (IN CONST SCENARIO &Scenario)
{
  //
  // The simulator's CMOS reads 0 where the scenario names nothing; QEMU's
  // holds what OVMF left, so the rate byte is always written.
  //
  WriteCmos (CMOS_UART_RATE_SELECT, 0);
  for (UINT32 Index = 0; Index < Scenario.Header->CmosCount; Index++) {
    WriteCmos (Scenario.Cmos[Index].Index, Scenario.Cmos[Index].Value);
  }
}

//
// OVMF leaves COM1 programmed for its console; the scenario's UART is in
// reset (FIFOs off, line control 0) or programmed by earlier firmware.
//
VOID
SetUart (IN CONST SCENARIO &Scenario)
{
  if (Scenario.Header->UartState == SCENARIO_UART_PROGRAMMED) {
    PlatformIoWrite8 (COM1_BASE + R_UART_LCR, B_UART_LCR_DLAB);
    PlatformIoWrite8 (COM1_BASE + R_UART_DLL, (UINT8) Scenario.Header->UartDivisor);
    PlatformIoWrite8 (COM1_BASE + R_UART_DLM, (UINT8) (Scenario.Header->UartDivisor >> 8));
    PlatformIoWrite8 (COM1_BASE + R_UART_LCR, Scenario.Header->UartLcr);
    PlatformIoWrite8 (COM1_BASE + R_UART_FCR, UART_FCR_FIFO_ON_AND_CLEARED);
  } else {
    PlatformIoWrite8 (COM1_BASE + R_UART_LCR, 0);
    PlatformIoWrite8 (COM1_BASE + R_UART_FCR, 0);
    PlatformIoWrite8 (COM1_BASE + R_UART_MCR, 0);
  }
}

//
// The scenario's entry of page 0, written as it stands, with CR0.WP set
// when the scenario's page tables are read-only.
//
VOID
SetPageZeroEntry (IN CONST SCENARIO &Scenario, IN CONST PAGE_ZERO_LAYOUT &Layout)
{
  BOOLEAN Interrupts = PlatformSaveAndDisableInterrupts ();
  UINT64  Cr0        = PlatformReadCr0 ();
  PlatformWriteCr0 (Cr0 & ~CR0_WP);
  PlatformPhysicalWrite64 (Layout.Level1Table, Scenario.Header->PageZeroEntry);
  PlatformInvalidatePage (0);
  PlatformWriteCr0 ((Scenario.Header->TablesReadOnly != 0) ? (Cr0 | CR0_WP) : Cr0);
  PlatformSetInterruptState (Interrupts);
}

}  // namespace

BOOLEAN
SetUpMachine (IN CONST SCENARIO &Scenario)
{
  PAGE_ZERO_LAYOUT Layout;

  //
  // Page 0 gets an entry of its own first (the test application's split
  // tables); the vector table and the bytes are then written under
  // references of the producer's own, and the scenario's entry last.
  //
  if (!PreparePageZero (Scenario.Header->TablesReadOnly != 0, &Layout)) {
    TestPrint ("lihscn: error page 0 could not be given an entry of its own\n");
    return FALSE;
  }

  ShadowRamOpen ();
  if (Scenario.Header->Bios == 0) {
    RemoveBios ();
  }

  SeedVectorTable (Scenario);
  if ((Scenario.Header->InvocationCount != 0) && !PlaceOriginalStubs (Scenario)) {
    return FALSE;
  }

  if (!PlaceMemory (Scenario)) {
    return FALSE;
  }

  //
  // Locked as the simulator's shadow RAM is once code is in it: reads from
  // it, writes dropped.
  //
  ShadowRamLock ();
  SetCmos (Scenario);
  SetUart (Scenario);
  SetPageZeroEntry (Scenario, Layout);
  return TRUE;
}
