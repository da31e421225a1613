/** @file
  Firmware test application, booted as \EFI\BOOT\BOOTX64.EFI from a volume
  that also holds the Legacy BIOS provider, the legacy interrupt hook
  driver and the sample producer.

  The case comes from QEMU's fw_cfg file "opt/lih/case". The application
  runs it (CaseRunner.cpp), reports every check on COM2 ("lihtest: ...")
  and ends with a "lihtest: RESULT" line, then shuts the machine down.
**/
#include <TestSerial.h>

#include "TestCases.h"

extern "C" EFI_STATUS EFIAPI
_ModuleEntryPoint (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  CHAR8     Name[64];
  TEST_CASE Case = {TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE};

  gTestImageHandle  = ImageHandle;
  gTestBootServices = SystemTable->BootServices;
  TestSerialInitialize ();
  gTestBootServices->SetWatchdogTimer (0, 0, 0, nullptr);

  //
  // Booted without the harness's fw_cfg file: the plain case.
  //
  CONST CHAR8 *CaseName = FwCfgReadFile ("opt/lih/case", Name, sizeof (Name)) ? Name : "as-built";

  TestPrint ("lihtest: case %a\n", CaseName);
  if (TestSameText (CaseName, "as-built-ro-l1")) {
    Case.ReadOnlyLevel1 = TRUE;
  } else if (TestSameText (CaseName, "cmos")) {
    Case.SetCmosTo9600 = TRUE;
  } else if (TestSameText (CaseName, "no-legacy-bios")) {
    Case.LoadProvider = FALSE;
  } else if (TestSameText (CaseName, "q35-pci")) {
    Case.ClearPciSerialDecode = TRUE;
  } else if (TestSameText (CaseName, "smp")) {
    Case.StressOnProcessors = TRUE;
  } else if (TestSameText (CaseName, "dispatched") || TestSameText (CaseName, "dispatched-driver-first")) {
    Case.Dispatched         = TRUE;
    Case.DispatchedProvider = TRUE;
  } else if (TestSameText (CaseName, "dispatched-no-provider")) {
    Case.Dispatched = TRUE;
  } else if (TestSameText (CaseName, "idle")) {
    Case.IdleInRealMode = TRUE;
  } else if (!TestSameText (CaseName, "as-built") && !TestSameText (CaseName, "patched")) {
    TEST_CHECK (FALSE, 0);  // unknown case
  }

  if (Case.Dispatched) {
    RunDispatchedCase (Case);
  } else if (Case.IdleInRealMode) {
    RunIdleCase ();
  } else {
    RunCase (Case);
  }

  TestPrint ("lihtest: RESULT %a (%u failures)\n", (gTestFailures == 0) ? "PASS" : "FAIL", gTestFailures);
  SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
