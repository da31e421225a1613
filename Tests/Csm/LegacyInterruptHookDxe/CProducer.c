/*
  A producer built by a C compiler: the shared header compiles as C11 (its
  size and offset checks run here too) and the record and identifier it
  yields are handed to the C++ side, which compares them with its own.
*/
#include <Protocol/LegacyInterruptHook.h>

static UINT8 mCProducerImage[0x10];

const EFI_GUID gCProducerGuid = LEGACY_INTERRUPT_HOOK_PROTOCOL_GUID;

LEGACY_INTERRUPT_HOOK_PROTOCOL gCProducerRecord = {0x1C, mCProducerImage, sizeof(mCProducerImage)};

const UINT64 gCProducerLayout[] = {
    sizeof(LEGACY_INTERRUPT_HOOK_PROTOCOL),
    UEFI_OFFSET_OF(LEGACY_INTERRUPT_HOOK_PROTOCOL, Number),
    UEFI_OFFSET_OF(LEGACY_INTERRUPT_HOOK_PROTOCOL, Handler),
    UEFI_OFFSET_OF(LEGACY_INTERRUPT_HOOK_PROTOCOL, Length),
    sizeof(REAL_MODE_FAR_POINTER),
    UEFI_OFFSET_OF(REAL_MODE_FAR_POINTER, Offset),
    UEFI_OFFSET_OF(REAL_MODE_FAR_POINTER, Segment),
};
