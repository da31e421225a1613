/** @file
  Every build-time setting of the driver, declared once with its as-built
  value. A backend turns this list into storage: constants in the firmware
  image (PcdDebugRuntimeLevel excepted, which stays patchable) and a settable
  copy on the host.
**/
#ifndef PCD_LIST_H_
#define PCD_LIST_H_

#include <Uefi/UefiBaseType.h>

//
// One entry of PcdUartPciDevicePath: the bridges from bus 0 downward, then
// the UART function, then an entry whose Device is 0xFF.
//
typedef struct {
  UINT8  Device;                 // bits 4-0 used; 0xFF ends the list
  UINT8  Function;               // bits 2-0 used
  UINT16 PowerManagementOffset;  // PMCSR offset in configuration space, 0 = none
} UART_PCI_PATH_ENTRY;

UEFI_STATIC_ASSERT (sizeof (UART_PCI_PATH_ENTRY) == 4, "path entries are 4 bytes");

#define UART_PCI_PATH_END         0xFF
#define UART_PCI_PATH_MAX_ENTRIES 16

//
// A PowerManagementOffset is 0 (none) or names a 16-bit register inside the
// capability area of the function's own header, 0x40 to 0xFF: an offset
// past it would reach another register, or another function's space.
//
#define UART_PCI_PMCSR_OFFSET_IS_VALID(Offset) \
  (((Offset) == 0) || ((((Offset) % 2) == 0) && ((Offset) >= 0x40) && ((Offset) <= 0xFE)))

//
// PCD (Name, Type, As-built value) for every scalar setting.
//
// clang-format off
#define LEGACY_HOOK_SCALAR_PCDS(PCD)                    \
  PCD (PcdDebugMask,               UINT8,   0x1F)       \
  PCD (PcdDebugFixedLevel,         UINT32,  0xFFFFFFFF) \
  PCD (PcdDebugRuntimeLevel,       UINT32,  0)          \
  PCD (PcdPcieConfigBase,          UINT64,  0x80000000) \
  PCD (PcdUartRegisterBase,        UINT64,  0x3F8)      \
  PCD (PcdUartUseMmio,             BOOLEAN, FALSE)      \
  PCD (PcdUartLineControl,         UINT8,   0x03)       \
  PCD (PcdUartFifoControl,         UINT8,   0x07)       \
  PCD (PcdUartExtendedTxFifoSize,  UINT32,  64)         \
  PCD (PcdUartHardwareFlowControl, BOOLEAN, FALSE)      \
  PCD (PcdUartDetectCable,         BOOLEAN, FALSE)

//
// As built no PCI UART is named: the terminator alone.
//
#define PCD_UART_PCI_DEVICE_PATH_AS_BUILT  { { UART_PCI_PATH_END, 0, 0 } }
// clang-format on

#endif
