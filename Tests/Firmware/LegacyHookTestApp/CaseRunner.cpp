/** @file
  One case from start to end: closes page 0 (after splitting its mapping),
  starts the provider and seeds the vectors, starts the sample producer,
  publishes records before and after the driver starts, and checks the
  vector table, the copies and the links after every notification; then
  runs every installed chain in real mode through the provider's Int86 and
  publishes one more record after those calls.
**/
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "TestCases.h"

namespace {

TEST_RECORD mSample;
TEST_RECORD mRecordA;
TEST_RECORD mRecordB;
TEST_RECORD mRecordC;
TEST_RECORD mRecordLast;
TEST_RECORD mBadNumber;
TEST_RECORD mBadNumberHigh;
TEST_RECORD mBadHandler;
TEST_RECORD mBadLength;

REAL_MODE_FAR_POINTER mInitialVectors[VECTOR_COUNT];

}  // namespace

VOID
RunCase (IN CONST TEST_CASE &Case)
{
  PAGE_ZERO_LAYOUT      Layout;
  REAL_MODE_FAR_POINTER Vectors[VECTOR_COUNT];
  EFI_STATUS            Status;

  if (!TEST_CHECK (PreparePageZero (Case.ReadOnlyLevel1, &Layout), Layout.Level1Table)) {
    return;
  }

  TestPrint (
      "lihtest: page 0 closed; split 1G=%u 2M=%u, level-1 table 0x%lx, read-only %u\n", Layout.Split1G, Layout.Split2M,
      Layout.Level1Table, Layout.Level1ReadOnly
  );
  TEST_CHECK (Layout.Split2M || Layout.Split1G, 0);
  CheckPageZeroClosed ("after closing");

  //
  // The provider points every vector at its BIOS when it starts, so it
  // starts before the vectors are seeded; its writes to page 0 go through
  // the guard, which page 0 closed must survive.
  //
  if (Case.LoadProvider) {
    if (!TEST_CHECK (LoadAndStartImage ("\\LegacyBiosProvider.efi") == EFI_SUCCESS, 0)) {
      return;
    }

    TEST_CHECK (
        gTestBootServices->LocateProtocol (&gLihTestProviderLogGuid, nullptr, (VOID **) &gTestProviderLog) ==
            EFI_SUCCESS,
        0
    );
    CheckPageZeroClosed ("after the provider");
  }

  if (!TEST_CHECK (SeedVectors (), 0)) {
    return;
  }

  CheckPageZeroClosed ("after seeding the vectors");
  ReadVectors (mInitialVectors);
  TEST_CHECK (AsNumber (mInitialVectors[0x1C]) == OriginalVector (0x1C), AsNumber (mInitialVectors[0x1C]));
  TestPrint (
      "lihtest: vector 1C %08x, vector 1D %08x\n", AsNumber (mInitialVectors[0x1C]), AsNumber (mInitialVectors[0x1D])
  );

  //
  // Before the driver: the sample's record and two of ours on one vector,
  // all installed by the driver's first notification.
  //
  if (!TEST_CHECK (LoadAndStartImage ("\\TimerTickHook.efi") == EFI_SUCCESS, 0) ||
      !TEST_CHECK (FindSampleRecord (&mSample), 0))
  {
    return;
  }

  //
  // B's length leaves out three pattern bytes: the copy is as long as the
  // record says, not as the image is.
  //
  SetUpRecord (&mRecordA, 0x1D, gTestImageA, gTestImageSize);
  SetUpRecord (&mRecordB, 0x1D, gTestImageB, gTestImageSize - 3);
  SetUpRecord (&mRecordC, 0x1C, gTestImageC, gTestImageSize);
  SetUpRecord (&mRecordLast, 0x1F, gTestImageLast, gTestImageLastSize);
  SetUpRecord (&mBadNumber, 0x20, gTestImageBad, gTestImageSize);
  SetUpRecord (&mBadNumberHigh, 0x100000001ULL, gTestImageBad, gTestImageSize);
  SetUpRecord (&mBadHandler, 0x1D, nullptr, gTestImageSize);
  SetUpRecord (&mBadLength, 0x1D, gTestImageBad, 0x20000);
  TEST_CHECK (Publish (&mRecordA) == EFI_SUCCESS, 0);
  TEST_CHECK (Publish (&mRecordB) == EFI_SUCCESS, 0);

  if (Case.SetCmosTo9600) {
    SetCmosTo9600 ();
  }

  UINT8 SerialBus = 0;
  if (Case.ClearPciSerialDecode) {
    SerialBus = ClearPciSerialDecode ();
  }

  CheckPageZeroClosed ("before the driver");
  Status = LoadAndStartImage ("\\LegacyInterruptHookDxe.efi");

  if (!Case.LoadProvider) {
    //
    // Without a Legacy BIOS protocol the entry fails and the firmware
    // unloads the driver: a later record changes nothing.
    //
    TEST_CHECK (EFI_ERROR (Status), Status);
    CheckRefused ("after a failed start", &mRecordC);
    ReadVectors (Vectors);
    TEST_CHECK (SameVectors (Vectors, mInitialVectors), 0);
    TEST_CHECK (FarPointerAt (gTestImageA).Offset == 0xCCCC, AsNumber (FarPointerAt (gTestImageA)));
    TEST_CHECK (gTestBootServices->Stall (1000) == EFI_SUCCESS, 0);
    return;
  }

  TEST_CHECK (Status == EFI_SUCCESS, Status);
  CheckPageZeroClosed ("after the first notification");

  //
  // Sample and A, B: the order in which the driver took A and B decides
  // which one chains to which.
  //
  CheckInstalled ("sample", &mSample, AsNumber (mInitialVectors[0x1C]));
  TEST_CHECK (Vector (0x1C) == VectorOfCopy (mSample.Block), Vector (0x1C));
  TEST_CHECK (FindInstall (&mRecordA) >= 0 && FindInstall (&mRecordB) >= 0, 0);
  BOOLEAN      AFirst = FindInstall (&mRecordA) < FindInstall (&mRecordB);
  TEST_RECORD *First  = AFirst ? &mRecordA : &mRecordB;
  TEST_RECORD *Second = AFirst ? &mRecordB : &mRecordA;
  CheckInstalled ("first on 1D", First, AsNumber (mInitialVectors[0x1D]));
  CheckInstalled ("second on 1D", Second, VectorOfCopy (First->Block));
  TEST_CHECK (Vector (0x1D) == VectorOfCopy (Second->Block), Vector (0x1D));
  TEST_CHECK (gTestProviderLog->Count == 6, gTestProviderLog->Count);

  if (Case.SetCmosTo9600) {
    CheckCom1At9600 ();
  }

  if (Case.ClearPciSerialDecode) {
    CheckPciSerialDecodeOn (SerialBus);
  }

  //
  // After the driver: a record on the sample's vector chains to the
  // sample's copy; records that fail a check change nothing.
  //
  TEST_CHECK (Publish (&mRecordC) == EFI_SUCCESS, 0);
  CheckPageZeroClosed ("after record C");
  CheckInstalled ("C on 1C", &mRecordC, VectorOfCopy (mSample.Block));
  TEST_CHECK (Vector (0x1C) == VectorOfCopy (mRecordC.Block), Vector (0x1C));

  CheckRefused ("Number 0x20", &mBadNumber);
  CheckRefused ("Number 2^32+1", &mBadNumberHigh);
  CheckRefused ("Handler NULL", &mBadHandler);
  CheckRefused ("Length 0x20000", &mBadLength);

  //
  // The processor in real mode takes every chain: 1D through both copies
  // newest first; vector 1, which the record with Number 2^32+1 would have
  // hooked if the check took the low bits only, straight to the terminal
  // handler; 1C through C and the sample's copy. No call runs while CR3
  // lies above 4 GiB, where the thunk could not reload it. Page 0 stays
  // closed: real mode runs without paging. A chain that went wrong may
  // leave the next INT unable to return, so the case ends at the first
  // failed path.
  //
  UINT64 PageZeroEntry = ReadPageZeroEntry ();
  CheckPageZeroClosed ("before the real-mode calls");
  if (!CheckRealModePath ({0x1D, {SegmentOf (*Second), SegmentOf (*First)}, 2, FALSE, REAL_MODE_SI_IN}) ||
      !CheckRealModePath ({0x01, {}, 0, TRUE, REAL_MODE_SI_IN}) || !CheckSampleInRealMode (mRecordC, mSample))
  {
    TestPrint ("lihtest: real-mode calls stopped after a failed path\n");
    return;
  }

  CheckRefusalWithCr3AboveFourGiB ();
  CheckPageZeroClosed ("after the real-mode calls");
  TEST_CHECK (ReadPageZeroEntry () == PageZeroEntry, ReadPageZeroEntry ());

  //
  // Back from real mode the driver's notifications still run: the largest
  // vector number is accepted, and its handler's SI comes back in Regs.
  //
  TEST_CHECK (Publish (&mRecordLast) == EFI_SUCCESS, 0);
  CheckPageZeroClosed ("after the record on 1F");
  CheckInstalled ("on 1F", &mRecordLast, AsNumber (mInitialVectors[0x1F]));
  TEST_CHECK (Vector (0x1F) == VectorOfCopy (mRecordLast.Block), Vector (0x1F));
  CheckRealModePath ({0x1F, {SegmentOf (mRecordLast)}, 1, FALSE, SegmentOf (mRecordLast)});

  //
  // Only the hooked vectors changed.
  //
  ReadVectors (Vectors);
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    if ((Index != 0x1C) && (Index != 0x1D) && (Index != 0x1F)) {
      TEST_CHECK (AsNumber (Vectors[Index]) == AsNumber (mInitialVectors[Index]), Index);
    }
  }

  TEST_CHECK (gTestProviderLog->Count == 10, gTestProviderLog->Count);
  TestPrint ("lihtest: provider calls %u\n", gTestProviderLog->Count);

  if (Case.StressOnProcessors) {
    RunProcessorStress ();
  }
}
