/** @file
  The scenario producer: a boot application that builds in OVMF the
  machine a legacy-hook-sim scenario describes, publishes the scenario's
  records around the driver's start, runs its invocations through the
  provider's Int86 and reports what the firmware holds afterwards on COM2,
  one "lihscn:" line per fact, for the tool to turn into its JSON report.
**/
#ifndef PRODUCER_H_
#define PRODUCER_H_

#include <Protocol/LegacyBios.h>
#include <Protocol/LegacyInterruptHook.h>

#include "../LegacyHookTestApp/TestApp.h"
#include "ScenarioBlob.h"

#define PRODUCER_VECTOR_COUNT 0x20
#define PRODUCER_LOW_MEMORY   0x100000

//
// The blob as read, with typed views of its tables.
//
struct SCENARIO {
  CONST SCENARIO_BLOB_HEADER     *Header;
  CONST SCENARIO_BLOB_RECORD     *Records;
  CONST SCENARIO_BLOB_MEMORY     *Memory;
  CONST SCENARIO_BLOB_FAULT      *Faults;
  CONST SCENARIO_BLOB_INVOCATION *Invocations;
  CONST SCENARIO_BLOB_VECTOR     *Vectors;
  CONST SCENARIO_BLOB_CMOS       *Cmos;
  CONST UINT8                    *Bytes;
};

//
// One record as published: its image in the producer's memory and what the
// image held before the driver saw it.
//
struct PUBLISHED_RECORD {
  LEGACY_INTERRUPT_HOOK_PROTOCOL Record;
  UINT8                         *Original;
  UINT64                         BufferSize;
  BOOLEAN                        Published;
  UINT64                         Copy;  // where CopyLegacyRegion put it, 0 for none
};

BOOLEAN ReadScenario (OUT SCENARIO *Scenario);

//
// The machine before the driver (MachineSetUp.cpp): page 0 split and set
// to the scenario's entry, the vector table, low memory, CMOS and COM1.
// Returns FALSE, having reported why, when the firmware cannot be made so.
//
BOOLEAN SetUpMachine (IN CONST SCENARIO &Scenario);
//
// Where an original vector leads when no code was placed there: a stub
// that records the registers and returns (OriginalStub.nasm).
//
BOOLEAN PlaceOriginalStubs (IN CONST SCENARIO &Scenario);

//
// Records (RecordPublisher.cpp): published in the scenario's order before
// and after the driver and from inside the notification that copies the
// record before them.
//
BOOLEAN                 PrepareRecords (IN CONST SCENARIO &Scenario);
VOID                    PublishRecords (IN UINT32 When);
UINT32                  RecordCount (VOID);
CONST PUBLISHED_RECORD &RecordAt (IN UINT32 Index);

//
// The provider's two legacy-region services under the scenario's faults
// (LegacyRegionFaults.cpp); every block handed out and every copy made is
// reported.
//
VOID WrapLegacyRegionServices (IN CONST SCENARIO &Scenario, IN EFI_LEGACY_BIOS_PROTOCOL *LegacyBios);

//
// Called by the copy wrapper after a copy succeeded (RecordPublisher.cpp).
//
VOID RecordCopied (IN UINT64 Source, IN UINT64 Destination);

//
// The invocations through Int86 (Invocations.cpp).
//
VOID RunInvocations (IN CONST SCENARIO &Scenario, IN EFI_LEGACY_BIOS_PROTOCOL *LegacyBios);
//
// After them the provider's real-mode idle for the scenario's ticks.
//
VOID RunIdle (IN CONST SCENARIO &Scenario);

//
// The state after the run, on COM2 (ReportLines.cpp).
//
VOID ReportVectors (IN CONST CHAR8 *Name);
VOID ReportPageZero (IN CONST CHAR8 *Name);
VOID ReportUart (VOID);
VOID ReportRecords (VOID);

#endif
