/** @file
  The Legacy BIOS protocol of a Compatibility Support Module, written from the
  published interface layout. The real-mode call (Int86, FarCall86) and the
  two legacy-region services are typed; the other eight members keep their
  standard positions as slots.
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

//
// The processor flags as a real-mode caller sees them, bit for bit.
//
typedef struct {
  UINT32 CF : 1;
  UINT32 Reserved1 : 1;
  UINT32 PF : 1;
  UINT32 Reserved2 : 1;
  UINT32 AF : 1;
  UINT32 Reserved3 : 1;
  UINT32 ZF : 1;
  UINT32 SF : 1;
  UINT32 TF : 1;
  UINT32 IF : 1;
  UINT32 DF : 1;
  UINT32 OF : 1;
  UINT32 IOPL : 2;
  UINT32 NT : 1;
  UINT32 Reserved4 : 2;
  UINT32 VM : 1;
  UINT32 Reserved5 : 14;
} EFI_EFLAGS_REG;

typedef struct {
  UINT16 CF : 1;
  UINT16 Reserved1 : 1;
  UINT16 PF : 1;
  UINT16 Reserved2 : 1;
  UINT16 AF : 1;
  UINT16 Reserved3 : 1;
  UINT16 ZF : 1;
  UINT16 SF : 1;
  UINT16 TF : 1;
  UINT16 IF : 1;
  UINT16 DF : 1;
  UINT16 OF : 1;
  UINT16 IOPL : 2;
  UINT16 NT : 1;
  UINT16 Reserved4 : 1;
} EFI_FLAGS_REG;

//
// The registers of a real-mode call, in three views of the same 48 bytes:
// 32-bit registers, their low words, and the low and high bytes of the
// first four. Segment registers are words in every view.
//
typedef struct {
  UINT32         EAX;
  UINT32         EBX;
  UINT32         ECX;
  UINT32         EDX;
  UINT32         ESI;
  UINT32         EDI;
  EFI_EFLAGS_REG EFlags;
  UINT16         ES;
  UINT16         CS;
  UINT16         SS;
  UINT16         DS;
  UINT16         FS;
  UINT16         GS;
  UINT32         EBP;
  UINT32         ESP;
} EFI_DWORD_REGS;

typedef struct {
  UINT16        AX;
  UINT16        ReservedAX;
  UINT16        BX;
  UINT16        ReservedBX;
  UINT16        CX;
  UINT16        ReservedCX;
  UINT16        DX;
  UINT16        ReservedDX;
  UINT16        SI;
  UINT16        ReservedSI;
  UINT16        DI;
  UINT16        ReservedDI;
  EFI_FLAGS_REG Flags;
  UINT16        ReservedFlags;
  UINT16        ES;
  UINT16        CS;
  UINT16        SS;
  UINT16        DS;
  UINT16        FS;
  UINT16        GS;
  UINT16        BP;
  UINT16        ReservedBP;
  UINT16        SP;
  UINT16        ReservedSP;
} EFI_WORD_REGS;

typedef struct {
  UINT8  AL;
  UINT8  AH;
  UINT16 ReservedAX;
  UINT8  BL;
  UINT8  BH;
  UINT16 ReservedBX;
  UINT8  CL;
  UINT8  CH;
  UINT16 ReservedCX;
  UINT8  DL;
  UINT8  DH;
  UINT16 ReservedDX;
} EFI_BYTE_REGS;

typedef union {
  EFI_DWORD_REGS E;
  EFI_WORD_REGS  X;
  EFI_BYTE_REGS  H;
} EFI_IA32_REGISTER_SET;

UEFI_STATIC_ASSERT (sizeof (EFI_EFLAGS_REG) == 4, "EFLAGS is a doubleword");
UEFI_STATIC_ASSERT (sizeof (EFI_FLAGS_REG) == 2, "FLAGS is a word");
UEFI_STATIC_ASSERT (sizeof (EFI_IA32_REGISTER_SET) == 48, "twelve doublewords");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_DWORD_REGS, EFlags) == 24, "flags after the six general registers");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_DWORD_REGS, ES) == 28, "segment registers after the flags");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_DWORD_REGS, GS) == 38, "six segment words: ES CS SS DS FS GS");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_DWORD_REGS, EBP) == 40, "EBP after the segment registers");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_DWORD_REGS, ESP) == 44, "ESP last");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_WORD_REGS, Flags) == 24, "word view: flags over EFlags");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_WORD_REGS, ES) == 28, "word view: ES over ES");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_WORD_REGS, BP) == 40, "word view: BP over EBP");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_WORD_REGS, SP) == 44, "word view: SP over ESP");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BYTE_REGS, AH) == 1, "byte view: AH is the second byte of EAX");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BYTE_REGS, DL) == 12, "byte view: DL over EDX");

//
// Runs the real-mode interrupt BiosInt with Regs loaded, and stores the
// registers back. Returns TRUE when the carry flag is set on return.
//
typedef BOOLEAN (EFIAPI *EFI_LEGACY_BIOS_INT86
) (IN EFI_LEGACY_BIOS_PROTOCOL *This, IN UINT8 BiosInt, IN OUT EFI_IA32_REGISTER_SET *Regs);

//
// Calls the real-mode far procedure Segment:Offset with Regs loaded and
// StackSize bytes of Stack copied onto the real-mode stack. Returns TRUE
// when the carry flag is set on return.
//
typedef BOOLEAN (EFIAPI *EFI_LEGACY_BIOS_FARCALL86
) (IN EFI_LEGACY_BIOS_PROTOCOL *This,
   IN UINT16                    Segment,
   IN UINT16                    Offset,
   IN EFI_IA32_REGISTER_SET    *Regs,
   IN VOID                     *Stack,
   IN UINTN                     StackSize);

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
  EFI_LEGACY_BIOS_INT86              Int86;
  EFI_LEGACY_BIOS_FARCALL86          FarCall86;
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

UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_LEGACY_BIOS_PROTOCOL, Int86) == 0, "Int86 is the first member");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_LEGACY_BIOS_PROTOCOL, FarCall86) == 8, "FarCall86 is the second member");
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
