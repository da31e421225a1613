/** @file
  Publishes the test's records and checks what the driver made of each:
  for an installed record the provider calls, the copy in the legacy region
  and the link in the image; for a refused one that nothing changed. After
  every notification page 0 must be closed again.
**/
#include <IndustryStandard/Paging.h>
#include <TestSerial.h>

#include "TestCases.h"

LIH_TEST_PROVIDER_LOG_PROTOCOL *gTestProviderLog;

VOID
CheckPageZeroClosed (IN CONST CHAR8 *When)
{
  UINT64 Entry = ReadPageZeroEntry ();

  TestPrint ("lihtest: page-zero entry %a: 0x%016lx\n", When, Entry);
  TEST_CHECK ((Entry & (PAGE_ZERO_COUNT_MASK | PAGE_ENTRY_XD)) == 0, Entry);
  TEST_CHECK ((Entry & (PAGE_ENTRY_P | PAGE_ENTRY_RW)) == 0, Entry);
}

VOID
SetUpRecord (OUT TEST_RECORD *Test, IN UINT64 Number, IN UINT8 *Image, IN UINT64 Length)
{
  Test->Record.Number  = Number;
  Test->Record.Handler = Image;
  Test->Record.Length  = Length;
  for (UINTN Index = 0; (Image != nullptr) && (Index < Length) && (Index < SNAPSHOT_MAX); Index++) {
    Test->Original[Index] = Image[Index];
  }
}

EFI_STATUS
Publish (IN TEST_RECORD *Test)
{
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status;

  Status = gTestBootServices->InstallProtocolInterface (
      &Handle, &gLegacyInterruptHookProtocolGuid, EFI_NATIVE_INTERFACE, &Test->Record
  );
  TestPrint (
      "lihtest: published Number=0x%lx Handler=0x%lx Length=0x%lx, status 0x%lx\n", Test->Record.Number,
      (UINT64) (UINTN) Test->Record.Handler, Test->Record.Length, Status
  );
  return Status;
}

//
// The index of the provider's CopyLegacyRegion call for a record (its
// source is the record's image), or -1; the block goes to Test->Block.
//
INT32
FindInstall (IN TEST_RECORD *Test)
{
  for (UINT32 Index = 1; (gTestProviderLog != nullptr) && (Index < gTestProviderLog->Count); Index++) {
    CONST PROVIDER_CALL *Copy = &gTestProviderLog->Calls[Index];
    if ((Copy->Call == PROVIDER_CALL_COPY_LEGACY_REGION) && (Copy->Source == (UINT64) (UINTN) Test->Record.Handler)) {
      Test->Block = Copy->Address;
      return (INT32) Index;
    }
  }

  return -1;
}

//
// One installed record: the copy is 16-byte aligned below 1 MiB and equal
// to the image; the image's link is Previous and its bytes from 4 on are
// the producer's.
//
VOID
CheckInstalled (IN CONST CHAR8 *Name, IN TEST_RECORD *Test, IN UINT32 Previous)
{
  CONST UINT8 *Image = (CONST UINT8 *) Test->Record.Handler;

  TestPrint ("lihtest: checking record %a\n", Name);
  INT32 CopyIndex = FindInstall (Test);
  if (!TEST_CHECK (CopyIndex >= 0, Test->Record.Number)) {
    return;
  }

  //
  // GetLegacyRegion for the record's length in region 0 at 16-byte
  // alignment, then CopyLegacyRegion from the image into that very block.
  //
  CONST PROVIDER_CALL *Get  = &gTestProviderLog->Calls[CopyIndex - 1];
  CONST PROVIDER_CALL *Copy = &gTestProviderLog->Calls[CopyIndex];
  TEST_CHECK (Get->Call == PROVIDER_CALL_GET_LEGACY_REGION, Get->Call);
  TEST_CHECK (Get->Size == Test->Record.Length, Get->Size);
  TEST_CHECK (Get->Region == 0, Get->Region);
  TEST_CHECK (Get->Alignment == 0x10, Get->Alignment);
  TEST_CHECK (Get->Address == Copy->Address, Copy->Address);
  TEST_CHECK (Copy->Size == Test->Record.Length, Copy->Size);
  TEST_CHECK (Copy->Status == EFI_SUCCESS, Copy->Status);

  TestPrint ("lihtest: %a copy at 0x%lx, link %08x\n", Name, Test->Block, AsNumber (FarPointerAt (Image)));
  TEST_CHECK ((Test->Block & 0xF) == 0, Test->Block);
  TEST_CHECK (Test->Block + Test->Record.Length <= 0x100000, Test->Block);
  TEST_CHECK (AsNumber (FarPointerAt (Image)) == Previous, AsNumber (FarPointerAt (Image)));

  BOOLEAN CopyEqual     = TRUE;
  BOOLEAN BodyUnchanged = TRUE;
  for (UINTN Index = 0; Index < Test->Record.Length; Index++) {
    if (((CONST volatile UINT8 *) (UINTN) Test->Block)[Index] != Image[Index]) {
      CopyEqual = FALSE;
    }

    if ((Index >= 4) && (Index < SNAPSHOT_MAX) && (Image[Index] != Test->Original[Index])) {
      BodyUnchanged = FALSE;
    }
  }

  TEST_CHECK (CopyEqual, Test->Block);
  TEST_CHECK (BodyUnchanged, Test->Record.Number);
}

//
// A refused record: no provider call, no vector changed, its image untouched.
// Every refused record's image is one of the test's own.
//
VOID
CheckRefused (IN CONST CHAR8 *Name, IN TEST_RECORD *Test)
{
  REAL_MODE_FAR_POINTER Before[VECTOR_COUNT];
  REAL_MODE_FAR_POINTER After[VECTOR_COUNT];
  UINT32                Calls = (gTestProviderLog != nullptr) ? gTestProviderLog->Count : 0;

  TestPrint ("lihtest: publishing refused record %a\n", Name);
  ReadVectors (Before);
  TEST_CHECK (Publish (Test) == EFI_SUCCESS, 0);
  CheckPageZeroClosed (Name);
  ReadVectors (After);
  TEST_CHECK (SameVectors (Before, After), 0);
  TEST_CHECK (((gTestProviderLog != nullptr) ? gTestProviderLog->Count : 0) == Calls, Calls);

  CONST UINT8 *Image     = (CONST UINT8 *) Test->Record.Handler;
  BOOLEAN      Unchanged = TRUE;
  for (UINTN Index = 0; (Image != nullptr) && (Index < gTestImageSize); Index++) {
    Unchanged = Unchanged && (Image[Index] == Test->Original[Index]);
  }

  TEST_CHECK (Unchanged, 0);
}

//
// The record the sample producer published, kept in Sample: the only one
// but Ours, the test's own if it published one before.
//
BOOLEAN
FindSampleRecord (OUT TEST_RECORD *Sample, IN CONST TEST_RECORD *Ours)
{
  EFI_HANDLE                     *Handles = nullptr;
  UINTN                           Count   = 0;
  LEGACY_INTERRUPT_HOOK_PROTOCOL *Record  = nullptr;

  if (EFI_ERROR (gTestBootServices->LocateHandleBuffer (
          ByProtocol, &gLegacyInterruptHookProtocolGuid, nullptr, &Count, &Handles
      )))
  {
    return FALSE;
  }

  TEST_CHECK (Count == ((Ours != nullptr) ? 2U : 1U), Count);
  EFI_STATUS Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Count; Index++) {
    Status = gTestBootServices->HandleProtocol (Handles[Index], &gLegacyInterruptHookProtocolGuid, (VOID **) &Record);
    if (EFI_ERROR (Status) || (Ours == nullptr) || (Record != &Ours->Record)) {
      break;
    }
  }

  gTestBootServices->FreePool (Handles);
  if (EFI_ERROR (Status)) {
    return FALSE;
  }

  SetUpRecord (Sample, Record->Number, (UINT8 *) Record->Handler, Record->Length);
  Sample->Record = *Record;
  TestPrint ("lihtest: sample record Number=0x%lx Length=0x%lx\n", Record->Number, Record->Length);
  TEST_CHECK (Record->Number == 0x1C, Record->Number);
  TEST_CHECK (Record->Length > 4 && Record->Length <= SNAPSHOT_MAX, Record->Length);
  return TRUE;
}
