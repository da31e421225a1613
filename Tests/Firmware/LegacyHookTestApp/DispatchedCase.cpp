/** @file
  The case of a firmware that carries the provider, the driver and the
  sample in its own DXE volume: its dispatcher started them, in the order
  their dependencies allow, before the boot manager started this
  application. Nothing is loaded here. With the provider in the volume the
  driver must have installed the sample's record, and must still install a
  record published now; without it the driver was never started and the
  sample's record lies untouched.
**/
#include <TestSerial.h>

#include "TestCases.h"

namespace {

TEST_RECORD mSample;
TEST_RECORD mRecordC;

//
// Behind vector 1Ch lies the provider's BIOS, whose IRET logs nothing. The
// chain the driver built is followed to its end, the link it stored in the
// sample's copy; that link, checked first, is then pointed at the test's
// terminal handler, so that an INT through the chain shows its path. The
// copy lies in shadow RAM the provider keeps locked, so the new link goes
// in through CopyLegacyRegion, as any write to the region must.
//
VOID
EndSampleChainInTerminal (VOID)
{
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = nullptr;
  UINT8                     Link[4];
  UINT32                    Entry = OriginalVector (0x1C);

  TEST_CHECK (
      AsNumber (FarPointerAt ((CONST VOID *) (UINTN) mSample.Block)) ==
          AsNumber (FarPointerAt (mSample.Record.Handler)),
      0
  );
  for (UINTN Index = 0; Index < 4; Index++) {
    Link[Index]                               = (UINT8) (Entry >> (8 * Index));
    ((UINT8 *) mSample.Record.Handler)[Index] = Link[Index];
  }

  TEST_CHECK (
      gTestBootServices->LocateProtocol (&gEfiLegacyBiosProtocolGuid, nullptr, (VOID **) &LegacyBios) == EFI_SUCCESS, 0
  );
  TEST_CHECK (
      LegacyBios->CopyLegacyRegion (LegacyBios, sizeof (Link), (VOID *) (UINTN) mSample.Block, Link) == EFI_SUCCESS, 0
  );
}

VOID
CheckDriverNeverStarted (VOID)
{
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = nullptr;

  TEST_CHECK (
      gTestBootServices->LocateProtocol (&gEfiLegacyBiosProtocolGuid, nullptr, (VOID **) &LegacyBios) == EFI_NOT_FOUND,
      0
  );
  //
  // A driver that had started would have stored the vector in the image's
  // link and pointed the vector at a copy; the sample's image starts with a
  // zero link and OVMF's vector table is zeroed.
  //
  TEST_CHECK (Vector (0x1C) == 0, Vector (0x1C));
  TEST_CHECK (AsNumber (FarPointerAt (mSample.Record.Handler)) == 0, AsNumber (FarPointerAt (mSample.Record.Handler)));
  TestPrint ("lihtest: without a provider the driver was not dispatched; vector 1C %08x\n", Vector (0x1C));
}

}  // namespace

VOID
RunDispatchedCase (IN CONST TEST_CASE &Case)
{
  TestPrint ("lihtest: provider, driver and sample dispatched from the firmware volume\n");
  if (!TEST_CHECK (FindSampleRecord (&mSample), 0)) {
    return;
  }

  EFI_STATUS Status =
      gTestBootServices->LocateProtocol (&gLihTestProviderLogGuid, nullptr, (VOID **) &gTestProviderLog);
  if (!Case.DispatchedProvider) {
    TEST_CHECK (Status == EFI_NOT_FOUND, Status);
    gTestProviderLog = nullptr;
    CheckDriverNeverStarted ();
    return;
  }

  if (!TEST_CHECK (Status == EFI_SUCCESS, Status)) {
    return;
  }

  //
  // The sample's record, published during DXE, was installed by the
  // dispatched driver: the only legacy-region calls so far are its two.
  //
  UINT32 Previous = AsNumber (FarPointerAt (mSample.Record.Handler));
  TestPrint ("lihtest: vector 1C %08x, the sample's link %08x\n", Vector (0x1C), Previous);
  CheckInstalled ("sample", &mSample, Previous);
  TEST_CHECK (Vector (0x1C) == VectorOfCopy (mSample.Block), Vector (0x1C));
  TEST_CHECK (gTestProviderLog->Count == 2, gTestProviderLog->Count);

  if (!TEST_CHECK (PlaceTerminalHandler (), 0)) {
    return;
  }

  EndSampleChainInTerminal ();
  //
  // INT 1Ch through the vector the driver set: the sample's copy (which
  // logs nothing) and on to the end of its chain.
  //
  if (!CheckRealModePath ({0x1C, {}, 0, FALSE, REAL_MODE_SI_IN})) {
    TestPrint ("lihtest: real-mode calls stopped after a failed path\n");
    return;
  }

  //
  // The dispatched driver still takes records: one published now chains to
  // the sample's copy, and INT 1Ch runs both.
  //
  SetUpRecord (&mRecordC, 0x1C, gTestImageC, gTestImageSize);
  TEST_CHECK (Publish (&mRecordC) == EFI_SUCCESS, 0);
  CheckInstalled ("C on 1C", &mRecordC, VectorOfCopy (mSample.Block));
  TEST_CHECK (Vector (0x1C) == VectorOfCopy (mRecordC.Block), Vector (0x1C));
  CheckSampleInRealMode (mRecordC, mSample);
  TEST_CHECK (gTestProviderLog->Count == 5, gTestProviderLog->Count);
  TestPrint ("lihtest: provider calls %u\n", gTestProviderLog->Count);
}
