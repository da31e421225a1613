/** @file
  Entry and notification of the legacy interrupt hook driver.

  All installing happens in the notification, at TPL_CALLBACK, with physical
  page 0 held open for the whole run. A record that fails a check is
  reported and left alone; the notification goes on with the next one, so a
  bad producer can neither corrupt the vector table nor stop a boot.
**/
#include "LegacyInterruptHook.h"

#include <Library/DebugLib.h>
#include <Library/PageZeroAccessLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Platform/Platform.h>

extern "C" {
EFI_LEGACY_BIOS_PROTOCOL *gLegacyBios   = nullptr;
VOID                     *gRegistration = nullptr;
}

namespace {

UINT64
VectorEntryAddress (IN UINT64 Number)
{
  return Number * sizeof (REAL_MODE_FAR_POINTER);
}

//
// Reports Condition, in its own words with the limits spelled out, when it
// fails, and clears Holds. The decision is taken apart from the report: with
// assertions masked off in PcdDebugMask the report vanishes, but a bad record
// must still be refused. The condition reads fields only, so evaluating it
// twice is harmless.
//
#define CHECK_AND_REPORT(Holds, Condition) \
  do {                                     \
    ASSERT (Condition);                    \
    if (!(Condition)) {                    \
      (Holds) = FALSE;                     \
    }                                      \
  } while (FALSE)

//
// Every check runs and reports, so one look at the log shows all that is
// wrong with a record.
//
BOOLEAN
RecordIsUsable (IN CONST LEGACY_INTERRUPT_HOOK_PROTOCOL *LegacyInterrupt)
{
  BOOLEAN Usable;

  Usable = TRUE;
  CHECK_AND_REPORT (Usable, LegacyInterrupt->Number < LEGACY_INTERRUPT_VECTOR_LIMIT);
  CHECK_AND_REPORT (Usable, LegacyInterrupt->Handler != NULL);
  CHECK_AND_REPORT (Usable, LegacyInterrupt->Length < LEGACY_HANDLER_LENGTH_LIMIT);
  CHECK_AND_REPORT (Usable, LegacyInterrupt->Length > LEGACY_HANDLER_LINK_SIZE);
  return Usable;
}

//
// Bytes 0-3 of the producer's image become the vector being replaced, so
// that the copy can chain to it. The words move one at a time and the
// segment goes first; that is the order of the accesses, not the layout,
// where the offset is at byte 0.
//
VOID
LinkPreviousVector (IN CONST LEGACY_INTERRUPT_HOOK_PROTOCOL *LegacyInterrupt)
{
  volatile REAL_MODE_FAR_POINTER *Link;
  UINT64                          Entry;

  Link          = (volatile REAL_MODE_FAR_POINTER *) LegacyInterrupt->Handler;
  Entry         = VectorEntryAddress (LegacyInterrupt->Number);
  Link->Segment = PlatformPhysicalRead16 (Entry + UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Segment));
  Link->Offset  = PlatformPhysicalRead16 (Entry + UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Offset));
}

//
// Has the Legacy BIOS protocol place a copy of the image below 1 MiB.
// Returns FALSE, with nothing copied, when no usable block was obtained.
//
BOOLEAN
CopyHandlerToLegacyRegion (IN CONST LEGACY_INTERRUPT_HOOK_PROTOCOL *LegacyInterrupt, OUT VOID **Copy)
{
  EFI_STATUS Status;
  VOID      *NewHandler;

  NewHandler = nullptr;
  DEBUG ((DEBUG_ERROR, "GetLegacyRegion...\n"));
  Status = gLegacyBios->GetLegacyRegion (
      gLegacyBios, LegacyInterrupt->Length, LEGACY_REGION_ANY, LEGACY_HANDLER_ALIGNMENT, &NewHandler
  );
  ASSERT_EFI_ERROR (Status);
  if (EFI_ERROR (Status)) {
    return FALSE;
  }

  //
  // A block off a paragraph would shift image offsets against code-segment
  // offsets; one reaching past 1 MiB is out of real mode's reach. The end is
  // tested without the addition, which a stray address could overflow.
  //
  ASSERT (((UINTN) NewHandler & LEGACY_HANDLER_ALIGNMENT_MASK) == 0);
  ASSERT (((UINTN) NewHandler + LegacyInterrupt->Length) <= LEGACY_REGION_END);
  if ((((UINTN) NewHandler & LEGACY_HANDLER_ALIGNMENT_MASK) != 0) || ((UINTN) NewHandler > LEGACY_REGION_END) ||
      (LegacyInterrupt->Length > LEGACY_REGION_END - (UINTN) NewHandler))
  {
    return FALSE;
  }

  DEBUG ((DEBUG_ERROR, "CopyLegacyRegion...\n"));
  Status = gLegacyBios->CopyLegacyRegion (gLegacyBios, LegacyInterrupt->Length, NewHandler, LegacyInterrupt->Handler);
  ASSERT_EFI_ERROR (Status);
  if (EFI_ERROR (Status)) {
    return FALSE;
  }

  *Copy = NewHandler;
  return TRUE;
}

//
// The copy's code starts 4 bytes in; with the copy on a paragraph the
// vector is (copy / 16):0004. As for the link, the segment word is written
// before the offset word; in the entry the offset is at byte 0.
//
VOID
PointVectorAtCopy (IN UINT64 Number, IN VOID *NewHandler)
{
  UINT64 Entry;
  UINT64 Code;

  Entry = VectorEntryAddress (Number);
  Code  = (UINTN) NewHandler + LEGACY_HANDLER_LINK_SIZE;
  PlatformPhysicalWrite16 (Entry + UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Segment), (UINT16) (Code >> 4));
  PlatformPhysicalWrite16 (Entry + UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Offset), (UINT16) (Code & 0xF));
}

VOID
InstallLegacyInterrupt (IN CONST LEGACY_INTERRUPT_HOOK_PROTOCOL *LegacyInterrupt)
{
  VOID  *NewHandler;
  UINT64 Entry;

  if (!RecordIsUsable (LegacyInterrupt)) {
    return;
  }

  LinkPreviousVector (LegacyInterrupt);
  if (!CopyHandlerToLegacyRegion (LegacyInterrupt, &NewHandler)) {
    return;
  }

  PointVectorAtCopy (LegacyInterrupt->Number, NewHandler);

  Entry = VectorEntryAddress (LegacyInterrupt->Number);
  DEBUG (
      (DEBUG_ERROR, "Install Interrupt[%02x] - %04x:%04x l=%04x\n", (UINT32) LegacyInterrupt->Number,
       (UINT32) PlatformPhysicalRead16 (Entry + UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Segment)),
       (UINT32) PlatformPhysicalRead16 (Entry + UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Offset)),
       (UINT32) LegacyInterrupt->Length)
  );
}

}  // namespace

extern "C" VOID EFIAPI
InstallNewLegacyInterrupts (IN EFI_EVENT Event, IN VOID *Context)
{
  EFI_STATUS                      Status;
  EFI_HANDLE                      Handle;
  UINTN                           BufferSize;
  LEGACY_INTERRUPT_HOOK_PROTOCOL *LegacyInterrupt;

  (VOID) Event;
  (VOID) Context;

  //
  // With the count full nothing was taken: the vector table may close at
  // any moment and there is no reference to drop. The records stay queued
  // for the registration and go in with the next notification.
  //
  if (!TryEnablePageZeroAccess ()) {
    return;
  }

  for (;;) {
    //
    // One handle per call: each success is a record this registration has
    // not seen yet; an error means none is left, the normal end.
    //
    BufferSize = sizeof (Handle);
    Status     = gBS->LocateHandle (ByRegisterNotify, nullptr, gRegistration, &BufferSize, &Handle);
    if (EFI_ERROR (Status)) {
      break;
    }

    LegacyInterrupt = nullptr;
    Status          = gBS->HandleProtocol (Handle, &gLegacyInterruptHookProtocolGuid, (VOID **) &LegacyInterrupt);
    ASSERT_EFI_ERROR (Status);
    if (EFI_ERROR (Status)) {
      continue;
    }

    ASSERT (LegacyInterrupt != NULL);
    if (LegacyInterrupt == NULL) {
      continue;
    }

    InstallLegacyInterrupt (LegacyInterrupt);
  }

  DisablePageZeroAccess ();
}

extern "C" EFI_STATUS EFIAPI
LegacyInterruptHookEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  EFI_STATUS Status;
  EFI_EVENT  Event;

  (VOID) ImageHandle;
  (VOID) SystemTable;

  Status = gBS->LocateProtocol (&gEfiLegacyBiosProtocolGuid, NULL, (VOID **) &gLegacyBios);
  ASSERT_EFI_ERROR (Status);
  if (EFI_ERROR (Status)) {
    //
    // Return before registering: the firmware unloads a driver whose entry
    // fails, and a registration left behind would call into the unloaded
    // image. Nothing is kept of the failed lookup either.
    //
    gLegacyBios = nullptr;
    return Status;
  }

  //
  // The registration runs the first notification before it returns, for
  // every record published before this driver started.
  //
  Event = EfiCreateProtocolNotifyEvent (
      &gLegacyInterruptHookProtocolGuid, TPL_CALLBACK, InstallNewLegacyInterrupts, NULL, &gRegistration
  );
  if (Event == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  return EFI_SUCCESS;
}
