/** @file
  Protocol identifiers this project consumes or produces, defined once.
**/
#include <Protocol/LegacyBios.h>
#include <Protocol/LegacyInterruptHook.h>

extern "C" {
EFI_GUID gEfiLegacyBiosProtocolGuid       = EFI_LEGACY_BIOS_PROTOCOL_GUID;
EFI_GUID gLegacyInterruptHookProtocolGuid = LEGACY_INTERRUPT_HOOK_PROTOCOL_GUID;
}
