/** @file
  The record that producers publish to have a real-mode interrupt handler
  installed, and the real-mode far pointer it is linked by. Shared with
  separately built drivers, written in C or C++: every size and offset is
  fixed and checked at compile time.
**/
#ifndef PROTOCOL_LEGACY_INTERRUPT_HOOK_H_
#define PROTOCOL_LEGACY_INTERRUPT_HOOK_H_

#include <Uefi/UefiBaseType.h>

#define LEGACY_INTERRUPT_HOOK_PROTOCOL_GUID          \
  {                                                  \
    0xD765BF98, 0x2F0B, 0x4E07,                      \
    {                                                \
      0xAE, 0x77, 0x7E, 0x74, 0x1C, 0xB8, 0x9E, 0xFF \
    }                                                \
  }

//
// Number:  real-mode vector to hook, below LEGACY_INTERRUPT_VECTOR_LIMIT.
// Handler: the handler image in the producer's writable memory. Bytes 0-3 are
//          the link, written by the installer with the vector that was
//          current; execution enters at byte 4, which runs at code-segment
//          offset 4 of the installed copy.
// Length:  size of the image, link included, below LEGACY_HANDLER_LENGTH_LIMIT
//          and above LEGACY_HANDLER_LINK_SIZE.
//
typedef struct {
  UINT64 Number;
  VOID  *Handler;
  UINT64 Length;
} LEGACY_INTERRUPT_HOOK_PROTOCOL;

//
// A real-mode far pointer as it sits in the vector table and in a handler's
// link: linear address Segment * 16 + Offset.
//
typedef struct {
  UINT16 Offset;
  UINT16 Segment;
} REAL_MODE_FAR_POINTER;

//
// The limits a record must keep, as the installer tests them. Vectors
// 0x00-0x1F: their entries are physical 0x00-0x7F. An image below 128 KiB
// that holds its 4-byte link and some code. Plain numbers, since the
// installer's refusal reports quote each check with its limit spelled out.
//
#define LEGACY_INTERRUPT_VECTOR_LIMIT 0x20
#define LEGACY_HANDLER_LENGTH_LIMIT   0x20000
#define LEGACY_HANDLER_LINK_SIZE      4

UEFI_STATIC_ASSERT (sizeof (VOID *) == 8, "records are built for x86-64");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (LEGACY_INTERRUPT_HOOK_PROTOCOL, Number) == 0, "Number at 0");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (LEGACY_INTERRUPT_HOOK_PROTOCOL, Handler) == 8, "Handler at 8");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (LEGACY_INTERRUPT_HOOK_PROTOCOL, Length) == 16, "Length at 16");
UEFI_STATIC_ASSERT (sizeof (LEGACY_INTERRUPT_HOOK_PROTOCOL) == 24, "three 64-bit fields");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Offset) == 0, "Offset at 0");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (REAL_MODE_FAR_POINTER, Segment) == 2, "Segment at 2");
UEFI_STATIC_ASSERT (sizeof (REAL_MODE_FAR_POINTER) == 4, "a far pointer is 4 bytes");
UEFI_STATIC_ASSERT (LEGACY_HANDLER_LINK_SIZE == sizeof (REAL_MODE_FAR_POINTER), "the link is one far pointer");

UEFI_EXTERN_C EFI_GUID gLegacyInterruptHookProtocolGuid;

#endif
