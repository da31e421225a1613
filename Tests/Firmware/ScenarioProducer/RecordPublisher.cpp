/** @file
  The scenario's records, each with the producer's buffer behind it (the
  tool sends the whole buffer: the given image and the simulator's pattern
  after it), published in the scenario's order: the "before" ones before
  the driver starts, the "after" ones once it has, and each
  "inNotification" one from inside the notification, right after the copy
  of the record before it.
**/
#include <TestSerial.h>

#include "Producer.h"

#define PRODUCER_RECORD_MAX SCENARIO_RECORD_MAX

namespace {

PUBLISHED_RECORD mRecords[PRODUCER_RECORD_MAX];
UINT32           mWhen[PRODUCER_RECORD_MAX];
UINT32           mCount;

VOID
Publish (IN UINT32 Index)
{
  EFI_HANDLE Handle = nullptr;

  mRecords[Index].Published = TRUE;
  EFI_STATUS Status         = gTestBootServices->InstallProtocolInterface (
              &Handle, &gLegacyInterruptHookProtocolGuid, EFI_NATIVE_INTERFACE, &mRecords[Index].Record
          );
  if (EFI_ERROR (Status)) {
    mRecords[Index].Published = FALSE;
    TestPrint ("lihscn: error record %u not published, status %lx\n", Index, Status);
  }
}

}  // namespace

BOOLEAN
PrepareRecords (IN CONST SCENARIO &Scenario)
{
  if (Scenario.Header->RecordCount > PRODUCER_RECORD_MAX) {
    TestPrint ("lihscn: error more than %u records\n", PRODUCER_RECORD_MAX);
    return FALSE;
  }

  mCount = Scenario.Header->RecordCount;
  for (UINT32 Index = 0; Index < mCount; Index++) {
    CONST SCENARIO_BLOB_RECORD &From     = Scenario.Records[Index];
    PUBLISHED_RECORD           &To       = mRecords[Index];
    VOID                       *Image    = nullptr;
    VOID                       *Original = nullptr;

    mWhen[Index]     = From.When;
    To.Record.Number = From.Number;
    To.Record.Length = From.Length;
    To.BufferSize    = From.ImageSize;
    if (From.NullHandler == 0) {
      if (EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, From.ImageSize, &Image)) ||
          EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, From.ImageSize, &Original)))
      {
        TestPrint ("lihscn: error no memory for the image of record %u\n", Index);
        return FALSE;
      }

      for (UINT32 Byte = 0; Byte < From.ImageSize; Byte++) {
        ((UINT8 *) Image)[Byte]    = Scenario.Bytes[From.ImageOffset + Byte];
        ((UINT8 *) Original)[Byte] = Scenario.Bytes[From.ImageOffset + Byte];
      }
    }

    To.Record.Handler = Image;
    To.Original       = (UINT8 *) Original;
  }

  return TRUE;
}

VOID
PublishRecords (IN UINT32 When)
{
  for (UINT32 Index = 0; Index < mCount; Index++) {
    if (mWhen[Index] == When) {
      Publish (Index);
    }
  }
}

VOID
RecordCopied (IN UINT64 Source, IN UINT64 Destination)
{
  for (UINT32 Index = 0; Index < mCount; Index++) {
    if (((UINT64) (UINTN) mRecords[Index].Record.Handler != Source) || (Source == 0) || (mRecords[Index].Copy != 0)) {
      continue;
    }

    mRecords[Index].Copy = Destination;
    if ((Index + 1 < mCount) && (mWhen[Index + 1] == SCENARIO_WHEN_IN_NOTIFICATION) && !mRecords[Index + 1].Published) {
      Publish (Index + 1);
    }

    return;
  }
}

UINT32
RecordCount (VOID)
{
  return mCount;
}

CONST PUBLISHED_RECORD &
RecordAt (IN UINT32 Index)
{
  return mRecords[Index];
}
