/** @file
  The page-zero guard on every processor at once. The application
  processors run take/drop loops of the guard library through the
  firmware's multi-processor services while the boot processor publishes
  records, which the driver installs under references of its own. Every
  loop reads page 0 while it holds a reference: were the page closed under
  it, the read would fault on that processor and the boot would hang.
**/
#include <IndustryStandard/Paging.h>
#include <Library/PageZeroAccessLib.h>
#include <MpServices.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "TestCases.h"

EFI_GUID gTestMpServicesProtocolGuid = TEST_MP_SERVICES_PROTOCOL_GUID;

namespace {

//
// Loops each application processor makes at least, and goes on making
// until the boot processor has published its last record.
//
#define AP_MIN_LOOPS 20000
//
// Records the boot processor publishes while the loops run, all on one
// vector no other record of the application uses.
//
#define STRESS_RECORDS    8
#define STRESS_VECTOR     0x1E
#define STRESS_IMAGE_SIZE 24
//
// Take/drop pairs of the boot processor's own between two records.
//
#define BSP_LOOPS_PER_RECORD 2000
//
// Waits for the application processors, in 1 ms steps.
//
#define WAIT_LIMIT_MS 60000
//
// The processor sets these in the page-zero entry on its own when page 0
// is read or written; the guard keeps every other bit.
//
#define PAGE_ENTRY_SET_BY_PROCESSOR (PAGE_ENTRY_A | PAGE_ENTRY_D)

//
// CheckEvent, a slot this project's boot-services table leaves untyped.
//
typedef EFI_STATUS (EFIAPI *CHECK_EVENT) (IN EFI_EVENT Event);

struct STRESS_SHARED {
  UINT64          Cr3;      // the boot processor's; every processor must walk the same tables
  UINT32          Vector0;  // vector 0, which no record hooks
  volatile UINT32 Stop;
  volatile UINT32 Started;
  volatile UINT32 Finished;
  volatile UINT64 Pairs;  // take/drop pairs of the application processors
  volatile UINT32 Failures;
  volatile UINT64 FirstBadEntry;
  volatile UINT64 HighestCount;  // the most references seen held at once
};

STRESS_SHARED mShared;
UINT8         mStressImages[STRESS_RECORDS][STRESS_IMAGE_SIZE];
TEST_RECORD   mStressRecords[STRESS_RECORDS];

VOID
NoteFailure (IN UINT64 Entry)
{
  if (__atomic_fetch_add (&mShared.Failures, 1, __ATOMIC_SEQ_CST) == 0) {
    mShared.FirstBadEntry = Entry;
  }
}

//
// With a reference held page 0 must be present and writable, the count at
// least the references this loop holds, and the vector table readable.
//
VOID
CheckWhileHeld (IN UINT64 Held)
{
  UINT64 Entry = ReadPageZeroEntry ();

  if (((Entry & (PAGE_ENTRY_P | PAGE_ENTRY_RW)) != (PAGE_ENTRY_P | PAGE_ENTRY_RW)) ||
      ((Entry & PAGE_ZERO_COUNT_MASK) < Held * PAGE_ZERO_COUNT_ONE))
  {
    NoteFailure (Entry);
  }

  if (PlatformPhysicalRead32 (0) != mShared.Vector0) {
    NoteFailure (Entry);
  }

  UINT64 Count = (Entry & PAGE_ZERO_COUNT_MASK) / PAGE_ZERO_COUNT_ONE;
  UINT64 Seen  = __atomic_load_n (&mShared.HighestCount, __ATOMIC_RELAXED);
  while ((Count > Seen) &&
         !__atomic_compare_exchange_n (&mShared.HighestCount, &Seen, Count, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
  {
  }
}

//
// One application processor: single and nested takes in turn.
//
VOID EFIAPI
TakeDropLoops (IN OUT VOID *Argument)
{
  (VOID) Argument;
  if (PlatformReadCr3 () != mShared.Cr3) {
    NoteFailure (PlatformReadCr3 ());
  }

  __atomic_fetch_add (&mShared.Started, 1, __ATOMIC_SEQ_CST);
  UINT64 Loops = 0;
  while ((Loops < AP_MIN_LOOPS) || (__atomic_load_n (&mShared.Stop, __ATOMIC_SEQ_CST) == 0)) {
    EnablePageZeroAccess ();
    CheckWhileHeld (1);
    if ((Loops & 1) != 0) {
      EnablePageZeroAccess ();
      CheckWhileHeld (2);
      DisablePageZeroAccess ();
    }

    DisablePageZeroAccess ();
    Loops++;
  }

  __atomic_fetch_add (&mShared.Pairs, Loops + Loops / 2, __ATOMIC_SEQ_CST);
  __atomic_fetch_add (&mShared.Finished, 1, __ATOMIC_SEQ_CST);
}

//
// Waits until Counter reaches Expected; FALSE after the limit.
//
BOOLEAN
WaitFor (IN volatile UINT32 *Counter, IN UINT32 Expected)
{
  for (UINTN Waited = 0; Waited < WAIT_LIMIT_MS; Waited++) {
    if (__atomic_load_n (Counter, __ATOMIC_SEQ_CST) >= Expected) {
      return TRUE;
    }

    gTestBootServices->Stall (1000);
  }

  return FALSE;
}

//
// Time stamp counter ticks per millisecond, against the firmware's Stall.
//
UINT64
TicksPerMillisecond (VOID)
{
  UINT64 Start = __builtin_ia32_rdtsc ();

  gTestBootServices->Stall (100000);
  return (__builtin_ia32_rdtsc () - Start) / 100;
}

}  // namespace

VOID
RunProcessorStress (VOID)
{
  TEST_MP_SERVICES_PROTOCOL *Mp         = nullptr;
  UINTN                      Processors = 0;
  UINTN                      Enabled    = 0;
  REAL_MODE_FAR_POINTER      Vectors[VECTOR_COUNT];
  EFI_EVENT                  Done = nullptr;

  TestPrint ("lihtest: processor stress\n");
  if (!TEST_CHECK (
          gTestBootServices->LocateProtocol (&gTestMpServicesProtocolGuid, nullptr, (VOID **) &Mp) == EFI_SUCCESS, 0
      ) ||
      !TEST_CHECK (Mp->GetNumberOfProcessors (Mp, &Processors, &Enabled) == EFI_SUCCESS, 0) ||
      !TEST_CHECK (Enabled >= 2, Enabled))
  {
    return;
  }

  UINT32 Aps = (UINT32) (Enabled - 1);
  CheckPageZeroClosed ("before the processor stress");
  UINT64 EntryBefore = ReadPageZeroEntry ();
  ReadVectors (Vectors);
  mShared.Cr3       = PlatformReadCr3 ();
  mShared.Vector0   = AsNumber (Vectors[0]);
  UINT64 TicksPerMs = TicksPerMillisecond ();

  if (!TEST_CHECK (gTestBootServices->CreateEvent (0, 0, nullptr, nullptr, &Done) == EFI_SUCCESS, 0)) {
    return;
  }

  UINT64     Start  = __builtin_ia32_rdtsc ();
  EFI_STATUS Status = Mp->StartupAllAPs (Mp, TakeDropLoops, FALSE, Done, 0, nullptr, nullptr);
  if (!TEST_CHECK (Status == EFI_SUCCESS, Status) || !TEST_CHECK (WaitFor (&mShared.Started, Aps), mShared.Started)) {
    return;
  }

  //
  // Each record chains to the one before; the driver installs it inside
  // InstallProtocolInterface while the loops go on.
  //
  UINT32 Previous = AsNumber (Vectors[STRESS_VECTOR]);
  UINT64 BspPairs = 0;
  for (UINTN Index = 0; Index < STRESS_RECORDS; Index++) {
    for (UINTN Byte = 0; Byte < STRESS_IMAGE_SIZE; Byte++) {
      mStressImages[Index][Byte] = (UINT8) (0x60 + Index * 8 + Byte);
    }

    SetUpRecord (&mStressRecords[Index], STRESS_VECTOR, mStressImages[Index], STRESS_IMAGE_SIZE);
    TEST_CHECK (Publish (&mStressRecords[Index]) == EFI_SUCCESS, Index);
    CheckInstalled ("under stress", &mStressRecords[Index], Previous);
    Previous = VectorOfCopy (mStressRecords[Index].Block);
    TEST_CHECK (Vector (STRESS_VECTOR) == Previous, Vector (STRESS_VECTOR));
    for (UINTN Loop = 0; Loop < BSP_LOOPS_PER_RECORD; Loop++) {
      EnablePageZeroAccess ();
      CheckWhileHeld (1);
      DisablePageZeroAccess ();
      BspPairs++;
    }
  }

  __atomic_store_n (&mShared.Stop, 1, __ATOMIC_SEQ_CST);
  TEST_CHECK (WaitFor (&mShared.Finished, Aps), mShared.Finished);
  UINT64 Elapsed = __builtin_ia32_rdtsc () - Start;

  //
  // The firmware notices the processors' return on a timer of its own.
  //
  CHECK_EVENT CheckEvent = (CHECK_EVENT) gTestBootServices->CheckEvent;
  UINTN       Waited     = 0;
  while ((CheckEvent (Done) != EFI_SUCCESS) && (Waited++ < WAIT_LIMIT_MS)) {
    gTestBootServices->Stall (1000);
  }

  TEST_CHECK (Waited < WAIT_LIMIT_MS, Waited);
  gTestBootServices->CloseEvent (Done);

  UINT64 EntryAfter = ReadPageZeroEntry ();
  TEST_CHECK (mShared.Failures == 0, mShared.FirstBadEntry);
  TEST_CHECK ((EntryAfter & ~PAGE_ENTRY_SET_BY_PROCESSOR) == (EntryBefore & ~PAGE_ENTRY_SET_BY_PROCESSOR), EntryAfter);
  CheckPageZeroClosed ("after the processor stress");
  //
  // More references than one processor's loop holds at a time (two): the
  // loops really overlapped.
  //
  TEST_CHECK (mShared.HighestCount > 2, mShared.HighestCount);
  TestPrint (
      "lihtest: processors %u, take/drop pairs %lu (application processors %lu, boot processor %lu), "
      "records %u, at most %lu references at once, %lu ms\n",
      (UINT32) Enabled, mShared.Pairs + BspPairs, mShared.Pairs, BspPairs, (UINT32) STRESS_RECORDS,
      mShared.HighestCount, (TicksPerMs == 0) ? 0 : Elapsed / TicksPerMs
  );
}
