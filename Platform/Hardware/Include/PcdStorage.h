/** @file
  Firmware storage of the build-time settings.

  Every setting but one is a compile-time constant: the as-built value from
  Pcd/PcdList.h, overridden by the variant this image is built for
  (PcdVariant.h, found on the include path the build chooses for the
  variant). The values are checked here with static_assert against the
  rules of Pcd/PcdRules.h, so a malformed variant does not build.

  PcdDebugRuntimeLevel stays patchable: it lives in a volatile global in a
  writable section of its own, named by LIH_PCD_SECTION_NAME, behind a small
  self-describing header, so that a patch tool can find and change it in the
  finished image without a map file.
**/
#ifndef HARDWARE_PCD_STORAGE_H_
#define HARDWARE_PCD_STORAGE_H_

#include <Pcd/PcdPatchable.h>
#include <Pcd/PcdRules.h>

//
// The variant's header defines PcdVariantSettings (PCD_SETTINGS AsBuilt),
// returning the settings of this image.
//
#include <PcdVariant.h>

inline constexpr PCD_SETTINGS gPcdSettings = PcdVariantSettings (mPcdAsBuilt);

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
// Every rule of Pcd/PcdRules.h, checked on the settings of this image.
//
#define HARDWARE_PCD_RULE(Check, Setting, Reason) static_assert (Check (gPcdSettings), Reason);
LEGACY_HOOK_PCD_RULES (HARDWARE_PCD_RULE)
#undef HARDWARE_PCD_RULE

#endif
