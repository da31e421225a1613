/** @file
  The idle case: the sample's chain run by the timer interrupt. The
  provider places its BIOS and points the vectors at it; a counting record
  on 1Ch is installed first and the sample's on top of it, so the counting
  copy is entered only through the sample's link. Then the processor idles
  in real mode for IDLE_TICKS ticks through the provider's idle call.

  Checked: both copies entered once per tick (the counting copy's count),
  the BIOS tick count advanced by as many, the spinner turned, the counting
  copy's write into itself dropped by the locked shadow RAM, and, back in
  the firmware, its own timer still running: a timer event fires and
  Stall returns.
**/
#include <Csm/CompatibilityBios.h>
#include <Platform/Platform.h>
#include <RealModeIdle.h>
#include <TestSerial.h>

#include "TestCases.h"

#define TEXT_SPINNER_CELL 0xB809E
//
// 10 ms in the timer services' 100 ns units; the wait for it is bounded at
// a second of Stall.
//
#define TIMER_EVENT_DELAY 100000
#define TIMER_WAIT_STALLS 1000
#define TIMER_RELATIVE    2

//
// The two timer services the raw layer leaves untyped (the driver calls
// neither).
//
typedef EFI_STATUS (EFIAPI *TEST_SET_TIMER) (IN EFI_EVENT Event, IN UINT32 Type, IN UINT64 TriggerTime);
typedef EFI_STATUS (EFIAPI *TEST_CHECK_EVENT) (IN EFI_EVENT Event);

namespace {

TEST_RECORD mCounting;
TEST_RECORD mSample;

UINT32
ReadLow32 (IN UINT64 Address)
{
  TestTakePageZero ();
  UINT32 Value = PlatformPhysicalRead32 (Address);
  TestDropPageZero ();
  return Value;
}

VOID
WriteLow32 (IN UINT64 Address, IN UINT32 Value)
{
  TestTakePageZero ();
  PlatformPhysicalWrite32 (Address, Value);
  TestDropPageZero ();
}

BOOLEAN
FirmwareTimerFires (VOID)
{
  EFI_EVENT Event = nullptr;

  if (EFI_ERROR (gTestBootServices->CreateEvent (EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Event))) {
    return FALSE;
  }

  BOOLEAN Fired =
      !EFI_ERROR (((TEST_SET_TIMER) gTestBootServices->SetTimer) (Event, TIMER_RELATIVE, TIMER_EVENT_DELAY));
  UINT32 Stalls = 0;
  while (Fired && (((TEST_CHECK_EVENT) gTestBootServices->CheckEvent) (Event) != EFI_SUCCESS)) {
    if ((Stalls++ == TIMER_WAIT_STALLS) || EFI_ERROR (gTestBootServices->Stall (1000))) {
      Fired = FALSE;
    }
  }

  gTestBootServices->CloseEvent (Event);
  TestPrint (
      "lihtest: after the idle a 10 ms timer event %a after %u stalls of 1 ms\n", Fired ? "fired" : "did not fire",
      Stalls
  );
  return Fired;
}

}  // namespace

VOID
RunIdleCase (VOID)
{
  LIH_REAL_MODE_IDLE_PROTOCOL *Idle   = nullptr;
  LIH_REAL_MODE_IDLE_RESULT    Result = {};

  if (!TEST_CHECK (LoadAndStartImage ("\\LegacyBiosProvider.efi") == EFI_SUCCESS, 0) ||
      !TEST_CHECK (
          gTestBootServices->LocateProtocol (&gLihTestProviderLogGuid, nullptr, (VOID **) &gTestProviderLog) ==
              EFI_SUCCESS,
          0
      ) ||
      !TEST_CHECK (
          gTestBootServices->LocateProtocol (&gLihRealModeIdleGuid, nullptr, (VOID **) &Idle) == EFI_SUCCESS, 0
      ))
  {
    return;
  }

  CONST UINT32 TimerEntry =
      (COMPATIBILITY_BIOS_SEGMENT << 16) | COMPATIBILITY_BIOS_ENTRY_OFFSET (COMPATIBILITY_BIOS_TIMER_VECTOR);
  CONST UINT32 UserTickEntry =
      (COMPATIBILITY_BIOS_SEGMENT << 16) | COMPATIBILITY_BIOS_ENTRY_OFFSET (COMPATIBILITY_BIOS_USER_TICK_VECTOR);
  TEST_CHECK (Vector (COMPATIBILITY_BIOS_TIMER_VECTOR) == TimerEntry, Vector (COMPATIBILITY_BIOS_TIMER_VECTOR));
  TEST_CHECK (
      Vector (COMPATIBILITY_BIOS_USER_TICK_VECTOR) == UserTickEntry, Vector (COMPATIBILITY_BIOS_USER_TICK_VECTOR)
  );

  SetUpRecord (&mCounting, COMPATIBILITY_BIOS_USER_TICK_VECTOR, gTestCountingImage, gTestCountingImageSize);
  TEST_CHECK (Publish (&mCounting) == EFI_SUCCESS, 0);
  if (!TEST_CHECK (LoadAndStartImage ("\\LegacyInterruptHookDxe.efi") == EFI_SUCCESS, 0) ||
      !TEST_CHECK (LoadAndStartImage ("\\TimerTickHook.efi") == EFI_SUCCESS, 0) ||
      !TEST_CHECK (FindSampleRecord (&mSample, &mCounting), 0))
  {
    return;
  }

  CheckInstalled ("counting on 1C", &mCounting, UserTickEntry);
  CheckInstalled ("sample on 1C", &mSample, VectorOfCopy (mCounting.Block));
  TEST_CHECK (Vector (COMPATIBILITY_BIOS_USER_TICK_VECTOR) == VectorOfCopy (mSample.Block), Vector (0x1C));

  volatile UINT8 *Cell = (volatile UINT8 *) (UINTN) TEXT_SPINNER_CELL;
  *Cell                = ' ';
  WriteLow32 (IDLE_ENTRY_COUNT, 0);
  UINT32 TicksBefore = ReadLow32 (BDA_TIMER_TICKS);

  EFI_STATUS Status     = Idle->Idle (Idle, IDLE_TICKS, &Result);
  UINT32     Entries    = ReadLow32 (IDLE_ENTRY_COUNT);
  UINT32     TicksAfter = ReadLow32 (BDA_TIMER_TICKS);
  UINT8      Mark       = ((CONST volatile UINT8 *) (UINTN) mCounting.Block)[gTestCountingMarkOffset];
  TestPrint (
      "lihtest: real-mode idle: ticks=%u entries=%u (tick count 0x%x -> 0x%x, spinner '%c', mark in the copy 0x%02x)\n",
      Result.Ticks, Entries, TicksBefore, TicksAfter, *Cell, Mark
  );

  TEST_CHECK (Status == EFI_SUCCESS, Status);
  TEST_CHECK (Result.Ticks == IDLE_TICKS, Result.Ticks);
  TEST_CHECK (Entries == IDLE_TICKS, Entries);
  TEST_CHECK (TicksAfter - TicksBefore == IDLE_TICKS, TicksAfter - TicksBefore);
  TEST_CHECK (Result.TickCountBefore == TicksBefore && Result.TickCountAfter == TicksAfter, Result.TickCountAfter);
  TEST_CHECK (*Cell != ' ', *Cell);
  TEST_CHECK (Mark == 0, Mark);
  TEST_CHECK (FirmwareTimerFires (), 0);
  TEST_CHECK (gTestBootServices->Stall (1000) == EFI_SUCCESS, 0);
  TEST_CHECK (Idle->Idle (Idle, 0, &Result) == EFI_INVALID_PARAMETER, 0);
}
