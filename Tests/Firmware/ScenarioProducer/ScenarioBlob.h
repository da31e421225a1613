/** @file
  A scenario as the firmware producer receives it from legacy-hook-sim:
  one fw_cfg file ("opt/lih/scenario"), little-endian, a header of counts
  followed by its tables and then the bytes they point into. The tool
  writes it and the producer reads it through this one declaration.
**/
#ifndef SCENARIO_BLOB_H_
#define SCENARIO_BLOB_H_

#include <Uefi.h>

#define SCENARIO_BLOB_FILE  "opt/lih/scenario"
#define SCENARIO_BLOB_MAGIC 0x5348494CU  // "LIHS"

//
// The tool turns QEMU's execution log on when the producer's first line is
// out and then writes this value to COM2's scratch register; the producer
// waits for it, up to SCENARIO_LOG_WAIT_MS, before it does anything the
// report reads.
//
#define SCENARIO_LOG_ON_VALUE 0x4C  // "L"
#define SCENARIO_LOG_WAIT_MS  60000

#define SCENARIO_WHEN_BEFORE          0
#define SCENARIO_WHEN_AFTER           1
#define SCENARIO_WHEN_IN_NOTIFICATION 2

#define SCENARIO_FAULT_GET_LEGACY_REGION  0
#define SCENARIO_FAULT_COPY_LEGACY_REGION 1

#define SCENARIO_FAULT_FAIL       0
#define SCENARIO_FAULT_MISALIGN   1
#define SCENARIO_FAULT_ABOVE_1MIB 2

#define SCENARIO_UART_RESET      0
#define SCENARIO_UART_PROGRAMMED 1

//
// Records the producer keeps; the tool refuses a scenario with more.
//
#define SCENARIO_RECORD_MAX 64

//
// Registers of one invocation, in the order the report names them.
//
#define SCENARIO_REGISTER_COUNT 10

typedef struct {
  UINT32 Magic;
  UINT32 TotalSize;
  UINT32 RecordCount;
  UINT32 MemoryCount;
  UINT32 FaultCount;
  UINT32 InvocationCount;
  UINT32 CmosCount;
  UINT32 IvtCount;
  UINT64 PageZeroEntry;
  UINT8  TablesReadOnly;
  UINT8  LegacyBiosPresent;
  UINT8  UartState;
  UINT8  UartLcr;
  UINT16 UartDivisor;
  UINT8  Bios;  // the compatibility module's BIOS at 0xF0000
  UINT8  Reserved;
  UINT32 IdleTicks;  // after the invocations, the provider's real-mode idle; 0 for none
  UINT32 Reserved2;
} SCENARIO_BLOB_HEADER;

typedef struct {
  UINT64 Number;
  UINT64 Length;
  UINT32 When;
  UINT32 NullHandler;
  UINT32 ImageOffset;  // from the start of the blob
  UINT32 ImageSize;    // the producer's whole buffer
} SCENARIO_BLOB_RECORD;

typedef struct {
  UINT64 Address;
  UINT32 DataOffset;
  UINT32 Size;
} SCENARIO_BLOB_MEMORY;

typedef struct {
  UINT32     Call;
  UINT32     Nth;
  UINT32     Kind;
  UINT32     Reserved;
  EFI_STATUS Status;
} SCENARIO_BLOB_FAULT;

typedef struct {
  UINT16 Vector;
  UINT16 Registers[SCENARIO_REGISTER_COUNT];  // ax bx cx dx si di bp ds es flags
  UINT16 Reserved;
} SCENARIO_BLOB_INVOCATION;

typedef struct {
  UINT8  Vector;
  UINT8  Reserved;
  UINT16 Offset;
  UINT16 Segment;
} SCENARIO_BLOB_VECTOR;

typedef struct {
  UINT8 Index;
  UINT8 Value;
} SCENARIO_BLOB_CMOS;

//
// The tables follow the header in this order, each entry of its type.
//
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_HEADER) == 56, "header layout");
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_RECORD) == 32, "record layout");
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_MEMORY) == 16, "memory layout");
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_FAULT) == 24, "fault layout");
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_INVOCATION) == 24, "invocation layout");
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_VECTOR) == 6, "vector layout");
UEFI_STATIC_ASSERT (sizeof (SCENARIO_BLOB_CMOS) == 2, "CMOS layout");

#endif
