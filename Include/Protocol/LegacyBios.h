/** @file
  The Legacy BIOS protocol of a Compatibility Support Module, written from the
  published interface layout. Only the two legacy-region services are typed;
  the other ten members keep their standard positions as slots.
**/
#ifndef PROTOCOL_LEGACY_BIOS_H_
#define PROTOCOL_LEGACY_BIOS_H_

#include <Uefi.h>

#define EFI_LEGACY_BIOS_PROTOCOL_GUID                \
  {                                                  \
    0xDB9A1E3D, 0x45CB, 0x4ABB,                      \
    {                                                \
      0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D \
    }                                                \
  }

typedef struct _EFI_LEGACY_BIOS_PROTOCOL EFI_LEGACY_BIOS_PROTOCOL;

//
// Region selector: bit 0 asks for the 0xE0000 block, bit 1 for the 0xF0000
// block; 0 leaves the choice to the provider. Alignment: the lowest set bit
// of the argument is the alignment in bytes.
//
#define LEGACY_REGION_ANY   0x0
#define LEGACY_REGION_E0000 0x1
#define LEGACY_REGION_F0000 0x2

typedef EFI_STATUS (EFIAPI *EFI_LEGACY_BIOS_GET_LEGACY_REGION
) (IN EFI_LEGACY_BIOS_PROTOCOL *This,
   IN UINTN                     LegacyMemorySize,
   IN UINTN                     Region,
   IN UINTN                     Alignment,
   OUT VOID                   **LegacyMemoryAddress);

typedef EFI_STATUS (EFIAPI *EFI_LEGACY_BIOS_COPY_LEGACY_REGION
) (IN EFI_LEGACY_BIOS_PROTOCOL *This,
   IN UINTN                     LegacyMemorySize,
   IN VOID                     *LegacyMemoryAddress,
   IN VOID                     *LegacyMemorySourceAddress);

struct _EFI_LEGACY_BIOS_PROTOCOL {
  EFI_UNUSED_SERVICE                 Int86;
  EFI_UNUSED_SERVICE                 FarCall86;
  EFI_UNUSED_SERVICE                 CheckPciRom;
  EFI_UNUSED_SERVICE                 InstallPciRom;
  EFI_UNUSED_SERVICE                 LegacyBoot;
  EFI_UNUSED_SERVICE                 UpdateKeyboardLedStatus;
  EFI_UNUSED_SERVICE                 GetBbsInfo;
  EFI_UNUSED_SERVICE                 ShadowAllLegacyOproms;
  EFI_UNUSED_SERVICE                 PrepareToBootEfi;
  EFI_LEGACY_BIOS_GET_LEGACY_REGION  GetLegacyRegion;
  EFI_LEGACY_BIOS_COPY_LEGACY_REGION CopyLegacyRegion;
  EFI_UNUSED_SERVICE                 BootUnconventionalDevice;
};

UEFI_STATIC_ASSERT (
    UEFI_OFFSET_OF (EFI_LEGACY_BIOS_PROTOCOL, GetLegacyRegion) == 72,
    "GetLegacyRegion is the tenth member"
);
UEFI_STATIC_ASSERT (
    UEFI_OFFSET_OF (EFI_LEGACY_BIOS_PROTOCOL, CopyLegacyRegion) == 80,
    "CopyLegacyRegion is the eleventh member"
);
UEFI_STATIC_ASSERT (sizeof (EFI_LEGACY_BIOS_PROTOCOL) == 96, "twelve members");

UEFI_EXTERN_C EFI_GUID gEfiLegacyBiosProtocolGuid;

#endif
