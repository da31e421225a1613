/** @file
  Boot application of legacy-hook-sim's firmware runs, booted as
  \EFI\BOOT\BOOTX64.EFI from a volume that holds the Legacy BIOS provider
  and the driver. It takes the scenario from fw_cfg, builds the machine,
  starts the provider (unless the scenario has none) and the driver with
  the records published around it, runs the invocations and the idle and
  reports.

  The tool reads COM2 through QEMU's record of the port writes, so the
  marker lines ("lihscn: driver start", "lihscn: invoke N begin", ...)
  place the driver's COM1 output and the real-mode runs among them.
**/
#include <IndustryStandard/Uart16550.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "BiosPlacement.h"
#include "Producer.h"

namespace {

//
// The scenario's tables lie in the blob in this order; each must end
// inside it.
//
template <typename T>
CONST T *
Table (IN CONST UINT8 *Blob, IN UINT32 Size, IN OUT UINT32 *Offset, IN UINT32 Count, OUT BOOLEAN *Fits)
{
  CONST T *First = (CONST T *) (Blob + *Offset);
  UINT64   End   = (UINT64) *Offset + (UINT64) Count * sizeof (T);

  if (End > Size) {
    *Fits = FALSE;
    return nullptr;
  }

  *Offset = (UINT32) End;
  return First;
}

}  // namespace

BOOLEAN
ReadScenario (OUT SCENARIO *Scenario)
{
  UINT16 Selector;
  UINT32 Size;
  VOID  *Blob;

  if (!FwCfgFindFile (SCENARIO_BLOB_FILE, &Selector, &Size) || (Size < sizeof (SCENARIO_BLOB_HEADER))) {
    TestPrint ("lihscn: error no scenario in fw_cfg\n");
    return FALSE;
  }

  if (EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, Size, &Blob))) {
    TestPrint ("lihscn: error no memory for the scenario\n");
    return FALSE;
  }

  FwCfgReadItem (Selector, (UINT8 *) Blob, Size);
  CONST UINT8                *Bytes  = (CONST UINT8 *) Blob;
  CONST SCENARIO_BLOB_HEADER *Header = (CONST SCENARIO_BLOB_HEADER *) Blob;
  if ((Header->Magic != SCENARIO_BLOB_MAGIC) || (Header->TotalSize != Size)) {
    TestPrint ("lihscn: error scenario blob of another layout\n");
    return FALSE;
  }

  BOOLEAN Fits          = TRUE;
  UINT32  Offset        = sizeof (SCENARIO_BLOB_HEADER);
  Scenario->Header      = Header;
  Scenario->Records     = Table<SCENARIO_BLOB_RECORD> (Bytes, Size, &Offset, Header->RecordCount, &Fits);
  Scenario->Memory      = Table<SCENARIO_BLOB_MEMORY> (Bytes, Size, &Offset, Header->MemoryCount, &Fits);
  Scenario->Faults      = Table<SCENARIO_BLOB_FAULT> (Bytes, Size, &Offset, Header->FaultCount, &Fits);
  Scenario->Invocations = Table<SCENARIO_BLOB_INVOCATION> (Bytes, Size, &Offset, Header->InvocationCount, &Fits);
  Scenario->Vectors     = Table<SCENARIO_BLOB_VECTOR> (Bytes, Size, &Offset, Header->IvtCount, &Fits);
  Scenario->Cmos        = Table<SCENARIO_BLOB_CMOS> (Bytes, Size, &Offset, Header->CmosCount, &Fits);
  Scenario->Bytes       = Bytes;
  for (UINT32 Index = 0; Fits && (Index < Header->RecordCount); Index++) {
    Fits = (UINT64) Scenario->Records[Index].ImageOffset + Scenario->Records[Index].ImageSize <= Size;
  }

  for (UINT32 Index = 0; Fits && (Index < Header->MemoryCount); Index++) {
    Fits = (UINT64) Scenario->Memory[Index].DataOffset + Scenario->Memory[Index].Size <= Size;
  }

  if (!Fits) {
    TestPrint ("lihscn: error scenario blob tables run past its end\n");
  }

  return Fits;
}

namespace {

BOOLEAN
RunScenario (VOID)
{
  SCENARIO                  Scenario;
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = nullptr;

  if (!ReadScenario (&Scenario)) {
    return FALSE;
  }

  //
  // The provider first: as a compatibility module's start does, it places
  // the BIOS, points every vector at it and locks the shadow RAM; the
  // scenario's machine is then made over that.
  //
  if (Scenario.Header->LegacyBiosPresent != 0) {
    if (EFI_ERROR (LoadAndStartImage ("\\LegacyBiosProvider.efi")) ||
        EFI_ERROR (gTestBootServices->LocateProtocol (&gEfiLegacyBiosProtocolGuid, nullptr, (VOID **) &LegacyBios)))
    {
      TestPrint ("lihscn: error the Legacy BIOS provider did not start\n");
      return FALSE;
    }

    WrapLegacyRegionServices (Scenario, LegacyBios);
  } else if ((Scenario.Header->Bios != 0) && EFI_ERROR (PlaceCompatibilityBios ())) {
    TestPrint ("lihscn: error the BIOS could not be placed\n");
    return FALSE;
  }

  if (!SetUpMachine (Scenario) || !PrepareRecords (Scenario)) {
    return FALSE;
  }

  //
  // The entry first: reading the vector table makes the processor set the
  // entry's accessed bit.
  //
  ReportPageZero ("pageZeroBefore");
  ReportVectors ("ivtBefore");
  PublishRecords (SCENARIO_WHEN_BEFORE);
  TestPrint ("lihscn: driver start\n");
  EFI_STATUS Status = LoadAndStartImage ("\\LegacyInterruptHookDxe.efi");
  TestPrint ("lihscn: status %lx\n", Status);
  PublishRecords (SCENARIO_WHEN_AFTER);
  if (((Scenario.Header->InvocationCount != 0) || (Scenario.Header->IdleTicks != 0)) && (LegacyBios == nullptr)) {
    TestPrint ("lihscn: error invocations and the idle need the provider\n");
    return FALSE;
  }

  //
  // The driver's results as it left them; the invocations' own writes show
  // in their reports. The serial line and COM1 include the invocations.
  //
  ReportVectors ("ivt");
  ReportPageZero ("pageZeroAfter");
  ReportRecords ();
  RunInvocations (Scenario, LegacyBios);
  RunIdle (Scenario);
  TestPrint ("lihscn: serial end\n");
  ReportUart ();
  return TRUE;
}

//
// QEMU's execution log, with block chaining off, makes a boot about three
// times slower; the tool turns it on only once this application runs and
// says so through COM2's scratch register. TCG looks a block up by the
// flags it was translated under, so every block executed after the switch
// is translated again, with its code logged, and chains no more.
//
BOOLEAN
WaitForTheLog (VOID)
{
  for (UINT32 Waited = 0; Waited < SCENARIO_LOG_WAIT_MS; Waited++) {
    if (PlatformIoRead8 (TEST_SERIAL_BASE + R_UART_SCR) == SCENARIO_LOG_ON_VALUE) {
      return TRUE;
    }

    gTestBootServices->Stall (1000);
  }

  TestPrint ("lihscn: error the tool never said that QEMU's log is on\n");
  return FALSE;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI
_ModuleEntryPoint (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  gTestImageHandle  = ImageHandle;
  gTestBootServices = SystemTable->BootServices;
  TestSerialInitialize ();
  gTestBootServices->SetWatchdogTimer (0, 0, 0, nullptr);
  TestPrint ("lihscn: begin\n");
  BOOLEAN Ran = WaitForTheLog () && RunScenario ();
  TestPrint ("lihscn: end %a\n", Ran ? "ran" : "failed");
  SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
