/** @file
  Installs real-mode interrupt handlers published as
  LEGACY_INTERRUPT_HOOK_PROTOCOL records: each handler image is linked to
  the vector it replaces, copied into the legacy BIOS region and hooked in.
**/
#ifndef LEGACY_INTERRUPT_HOOK_H_
#define LEGACY_INTERRUPT_HOOK_H_

#include <Uefi.h>
#include <Protocol/LegacyBios.h>
#include <Protocol/LegacyInterruptHook.h>

//
// The record's own limits are in Protocol/LegacyInterruptHook.h; a copy must
// also lie below 1 MiB, where real mode reaches it.
//
#define LEGACY_REGION_END 0x100000
//
// Copies start on a paragraph, so image offset k is code-segment offset k.
//
#define LEGACY_HANDLER_ALIGNMENT_MASK 0xF
#define LEGACY_HANDLER_ALIGNMENT      (LEGACY_HANDLER_ALIGNMENT_MASK + 1)

#ifdef __cplusplus
extern "C" {
#endif

extern EFI_LEGACY_BIOS_PROTOCOL *gLegacyBios;
extern VOID                     *gRegistration;

EFI_STATUS EFIAPI LegacyInterruptHookEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
VOID EFIAPI       InstallNewLegacyInterrupts (IN EFI_EVENT Event, IN VOID *Context);

#ifdef __cplusplus
}
#endif

#endif
