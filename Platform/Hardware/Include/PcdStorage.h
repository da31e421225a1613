/** @file
  Firmware storage of the build-time settings.

  Every setting but one is a compile-time constant: the as-built value from
  Pcd/PcdList.h, overridden by the variant this image is built for
  (PcdVariant.h, found on the include path the build chooses for the
  variant). The values are checked here with static_assert, so a malformed
  variant does not build.

  PcdDebugRuntimeLevel stays patchable: it lives in a volatile global in a
  writable section of its own, named by LIH_PCD_SECTION_NAME, behind a small
  self-describing header, so that a patch tool can find and change it in the
  finished image without a map file.
**/
#ifndef HARDWARE_PCD_STORAGE_H_
#define HARDWARE_PCD_STORAGE_H_

#include <Pcd/PcdList.h>

//
// Every setting with its fixed value, in one record.
//
typedef struct {
#define HARDWARE_PCD_FIELD(Name, Type, Value) Type Name;
  LEGACY_HOOK_SCALAR_PCDS (HARDWARE_PCD_FIELD)
#undef HARDWARE_PCD_FIELD
  UART_PCI_PATH_ENTRY PcdUartPciDevicePath[UART_PCI_PATH_MAX_ENTRIES];
} PCD_SETTINGS;

inline constexpr PCD_SETTINGS mPcdAsBuilt = {
#define HARDWARE_PCD_VALUE(Name, Type, Value) (Type) (Value),
    LEGACY_HOOK_SCALAR_PCDS (HARDWARE_PCD_VALUE)
#undef HARDWARE_PCD_VALUE
        PCD_UART_PCI_DEVICE_PATH_AS_BUILT};

//
// The variant's header defines PcdVariantSettings (PCD_SETTINGS AsBuilt),
// returning the settings of this image.
//
#include <PcdVariant.h>

inline constexpr PCD_SETTINGS gPcdSettings = PcdVariantSettings (mPcdAsBuilt);

//
// The patchable record. Signature and name let the patch tool check that it
// found the right bytes; Size is the width of Value in bytes.
//
#define LIH_PCD_SECTION_NAME        ".lihpcd"
#define LIH_PCD_PATCHABLE_SIGNATURE 0x313044435048494CULL  // the bytes "LIHPCD01"
#define LIH_PCD_NAME_LENGTH         32

typedef struct {
  UINT64 Signature;
  CHAR8  Name[LIH_PCD_NAME_LENGTH];
  UINT32 Size;
  UINT32 Value;
} PCD_PATCHABLE_UINT32;

UEFI_STATIC_ASSERT (sizeof (PCD_PATCHABLE_UINT32) == 48, "the patch tool reads this layout");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (PCD_PATCHABLE_UINT32, Value) == 44, "the patch tool reads this layout");

UEFI_EXTERN_C volatile PCD_PATCHABLE_UINT32 gPcdDebugRuntimeLevel;

//
// Reads a setting: the constant, or for the patchable one the image's data.
// Reading through volatile keeps the compiler from folding the as-built
// value into the code, where a patch could not reach it.
//
template <auto Member>
constexpr auto
PcdRead (VOID)
{
  return gPcdSettings.*Member;
}

template <>
inline auto
PcdRead<&PCD_SETTINGS::PcdDebugRuntimeLevel> (VOID)
{
  return (UINT32) gPcdDebugRuntimeLevel.Value;
}

//
// The PCI UART path as the image holds it: the entries up to and including
// the terminator, on their own. Read by index, it is the one setting the
// compiler cannot fold into the code; kept inside the settings record it
// would bring the whole record and the unused rest of the path array into
// the image's read-only data.
//
constexpr UINTN
PcdPathLength (IN CONST PCD_SETTINGS &Settings)
{
  for (UINTN Index = 0; Index < UART_PCI_PATH_MAX_ENTRIES; Index++) {
    if (Settings.PcdUartPciDevicePath[Index].Device == UART_PCI_PATH_END) {
      return Index + 1;
    }
  }

  return UART_PCI_PATH_MAX_ENTRIES;
}

template <UINTN Length> struct PCD_UART_PCI_PATH {
  UART_PCI_PATH_ENTRY Entries[Length];
};

template <UINTN Length>
constexpr PCD_UART_PCI_PATH<Length>
PcdPathEntries (IN CONST PCD_SETTINGS &Settings)
{
  PCD_UART_PCI_PATH<Length> Path = {};

  for (UINTN Index = 0; Index < Length; Index++) {
    Path.Entries[Index] = Settings.PcdUartPciDevicePath[Index];
  }

  return Path;
}

inline constexpr auto gPcdUartPciDevicePath = PcdPathEntries<PcdPathLength (gPcdSettings)> (gPcdSettings);

template <>
constexpr auto
PcdRead<&PCD_SETTINGS::PcdUartPciDevicePath> (VOID)
{
  return &gPcdUartPciDevicePath.Entries[0];
}

#define PCD_GET(Name) (PcdRead<&PCD_SETTINGS::Name> ())

//
// Checks of the values this image is built with.
//
constexpr BOOLEAN
PcdPathIsWellFormed (IN CONST PCD_SETTINGS &Settings)
{
  for (UINTN Index = 0; Index < UART_PCI_PATH_MAX_ENTRIES; Index++) {
    CONST UART_PCI_PATH_ENTRY &Entry = Settings.PcdUartPciDevicePath[Index];
    if (Entry.Device == UART_PCI_PATH_END) {
      return TRUE;
    }

    // A PCI device number has 5 bits and a function number 3.
    if ((Entry.Device > 0x1F) || (Entry.Function > 0x07)) {
      return FALSE;
    }

    if (!UART_PCI_PMCSR_OFFSET_IS_VALID (Entry.PowerManagementOffset)) {
      return FALSE;
    }
  }

  return FALSE;
}

constexpr UINT32
PcdBurstSize (IN CONST PCD_SETTINGS &Settings)
{
  if ((Settings.PcdUartFifoControl & 0x01) == 0) {
    return 1;
  }

  if ((Settings.PcdUartFifoControl & 0x20) == 0) {
    return 16;
  }

  return Settings.PcdUartExtendedTxFifoSize;
}

static_assert (
    PcdPathIsWellFormed (gPcdSettings),
    "PcdUartPciDevicePath needs a terminator (Device 0xFF) within its entries, "
    "and device numbers below 0x20, function numbers below 8 and PMCSR offsets "
    "of 0 or even within 0x40-0xFE before it"
);
static_assert (PcdBurstSize (gPcdSettings) != 0, "the UART burst size must not be 0");
static_assert (gPcdSettings.PcdUartRegisterBase != 0, "a UART register base of 0 means no UART");
static_assert (
    gPcdSettings.PcdUartUseMmio || (gPcdSettings.PcdUartRegisterBase <= 0xFFF8),
    "an I/O UART base must leave its eight registers inside the 64 KiB port space"
);
// The window of 256 buses is 256 MiB and lies on a multiple of its size.
static_assert ((gPcdSettings.PcdPcieConfigBase & 0x0FFFFFFF) == 0, "PcdPcieConfigBase must be 256 MiB aligned");
static_assert (gPcdSettings.PcdUartUseMmio <= 1, "PcdUartUseMmio is a boolean");
static_assert (gPcdSettings.PcdUartHardwareFlowControl <= 1, "PcdUartHardwareFlowControl is a boolean");
static_assert (gPcdSettings.PcdUartDetectCable <= 1, "PcdUartDetectCable is a boolean");

#endif
