/** @file
  The loaded-image protocol, written from the published interface layout:
  what the firmware tells an image about itself, above all the device it
  was loaded from.
**/
#ifndef PROTOCOL_LOADED_IMAGE_H_
#define PROTOCOL_LOADED_IMAGE_H_

#include <Uefi.h>
#include <Protocol/DevicePath.h>

#define EFI_LOADED_IMAGE_PROTOCOL_GUID               \
  {                                                  \
    0x5B1B31A1, 0x9562, 0x11D2,                      \
    {                                                \
      0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B \
    }                                                \
  }

/* The firmware and the image share this record in memory, so member order and widths are a binary
   contract: adding, removing or resizing one moves those behind it. */
typedef struct {
  UINT32                    Revision;
  EFI_HANDLE                ParentHandle;
  EFI_SYSTEM_TABLE         *SystemTable;
  EFI_HANDLE                DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID                     *Reserved;
  UINT32                    LoadOptionsSize;
  VOID                     *LoadOptions;
  VOID                     *ImageBase;
  UINT64                    ImageSize;
  EFI_MEMORY_TYPE           ImageCodeType;
  EFI_MEMORY_TYPE           ImageDataType;
  /* An untyped slot that holds the position of a function pointer; calling through it would need a
     cast. */
  VOID                     *Unload;
} EFI_LOADED_IMAGE_PROTOCOL;

/* Revision takes 4 bytes and 4 of padding, then three pointers follow at 8, 16 and 24. */
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24, "DeviceHandle");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64, "ImageBase");
/* The two memory types share bytes 80 to 87 as 4-byte values, so Unload fills 88 to 95. */
UEFI_STATIC_ASSERT (sizeof (EFI_LOADED_IMAGE_PROTOCOL) == 96, "loaded-image protocol size");

UEFI_EXTERN_C EFI_GUID gEfiLoadedImageProtocolGuid;

#endif
