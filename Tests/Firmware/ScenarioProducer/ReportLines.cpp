/** @file
  What the firmware holds after the run, one "lihscn:" line per fact on
  COM2: the vector table, the entry of page 0, COM1's line control,
  divisor and FIFO state, and each record's fate with its copy.
**/
#include <IndustryStandard/Paging.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "Producer.h"

#define COM1_BASE     0x3F8
#define UART_IIR      2
#define UART_LCR      3
#define UART_LCR_DLAB 0x80

VOID
ReportVectors (IN CONST CHAR8 *Name)
{
  //
  // The processor marks the page-zero entry accessed as these reads go
  // through it. The mark is taken away again where it was not before, so
  // that the entry reported after the run shows the driver's accesses only.
  //
  BOOLEAN Accessed = (ReadPageZeroEntry () & PAGE_ENTRY_A) != 0;

  TestTakePageZero ();
  for (UINTN Vector = 0; Vector < PRODUCER_VECTOR_COUNT; Vector++) {
    TestPrint (
        "lihscn: %a %02x %04x %04x\n", Name, (UINT32) Vector, PlatformPhysicalRead16 (Vector * 4 + 2),
        PlatformPhysicalRead16 (Vector * 4)
    );
  }

  TestDropPageZero ();
  if (!Accessed) {
    TestClearPageZeroAccessed ();
  }
}

VOID
ReportPageZero (IN CONST CHAR8 *Name)
{
  TestPrint ("lihscn: %a %lx\n", Name, ReadPageZeroEntry ());
}

//
// The divisor latch is read with DLAB set for the two reads and LCR put
// back as it was; IIR bits 7-6 show the FIFOs on, bit 5 the 64-byte FIFO.
//
VOID
ReportUart (VOID)
{
  UINT8 Lcr = PlatformIoRead8 (COM1_BASE + UART_LCR);

  PlatformIoWrite8 (COM1_BASE + UART_LCR, Lcr | UART_LCR_DLAB);
  UINT32 Divisor = PlatformIoRead8 (COM1_BASE) | ((UINT32) PlatformIoRead8 (COM1_BASE + 1) << 8);
  PlatformIoWrite8 (COM1_BASE + UART_LCR, Lcr);
  UINT8 Iir = PlatformIoRead8 (COM1_BASE + UART_IIR);
  TestPrint ("lihscn: uart %02x %04x %02x\n", Lcr, Divisor, Iir);
}

VOID
ReportRecords (VOID)
{
  for (UINT32 Index = 0; Index < RecordCount (); Index++) {
    CONST PUBLISHED_RECORD &Record    = RecordAt (Index);
    CONST UINT8            *Image     = (CONST UINT8 *) Record.Record.Handler;
    BOOLEAN                 Untouched = TRUE;

    for (UINT64 Byte = 0; (Image != nullptr) && (Byte < Record.BufferSize); Byte++) {
      Untouched = Untouched && (Image[Byte] == Record.Original[Byte]);
    }

    TestPrint ("lihscn: record %u %u %u", Index, (UINT32) Record.Published, (UINT32) Untouched);
    if (Record.Copy == 0) {
      TestPrint (" -\n");
      continue;
    }

    BOOLEAN Matches = Record.Record.Length <= Record.BufferSize;
    for (UINT64 Byte = 0; Matches && (Byte < Record.Record.Length); Byte++) {
      Matches = PlatformPhysicalRead8 (Record.Copy + Byte) == Image[Byte];
    }

    TestPrint (
        " %lx %u %04x %04x\n", Record.Copy, (UINT32) Matches, PlatformPhysicalRead16 (Record.Copy + 2),
        PlatformPhysicalRead16 (Record.Copy)
    );
  }
}
