/** @file
  Sample producer: publishes a LEGACY_INTERRUPT_HOOK_PROTOCOL record for a
  real-mode INT 1Ch handler (TimerTickHandler.nasm).

  The installer writes the previous vector into the first four bytes of the
  image and copies it below 1 MiB, so the image stays in writable memory and
  the record stays installed for as long as boot services last. A producer
  needs nothing else: no link to the installer, no wait for it. Records
  published before the installer starts are installed when it starts.
**/
#include <Uefi.h>
#include <Protocol/LegacyInterruptHook.h>

//
// The user timer tick, called by the BIOS's INT 08h handler.
//
#define TIMER_TICK_VECTOR 0x1C

extern "C" {
extern UINT8        gTimerTickHandler[];
extern CONST UINT32 gTimerTickHandlerSize;
}

namespace {

LEGACY_INTERRUPT_HOOK_PROTOCOL mTimerTickHook;

}  // namespace

extern "C" EFI_STATUS EFIAPI
TimerTickHookEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  EFI_HANDLE Handle;

  (VOID) ImageHandle;

  mTimerTickHook.Number  = TIMER_TICK_VECTOR;
  mTimerTickHook.Handler = gTimerTickHandler;
  mTimerTickHook.Length  = gTimerTickHandlerSize;

  //
  // A handle of its own: the installer finds it by the registration for
  // the record's GUID.
  //
  Handle = nullptr;
  return SystemTable->BootServices->InstallProtocolInterface (
      &Handle, &gLegacyInterruptHookProtocolGuid, EFI_NATIVE_INTERFACE, &mTimerTickHook
  );
}
