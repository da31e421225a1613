/** @file
  The record of every build-time setting and the rules a set of settings
  must keep. The firmware build checks its settings against each rule with
  static_assert; the host refuses a change that breaks one. Both read the
  rules from here, so a value one world takes the other takes too.
**/
#ifndef PCD_RULES_H_
#define PCD_RULES_H_

#include <IndustryStandard/Pci.h>
#include <IndustryStandard/Uart16550.h>
#include <Pcd/PcdList.h>

typedef struct {
#define PCD_SETTINGS_FIELD(Name, Type, Value) Type Name;
  LEGACY_HOOK_SCALAR_PCDS (PCD_SETTINGS_FIELD)
#undef PCD_SETTINGS_FIELD
  UART_PCI_PATH_ENTRY PcdUartPciDevicePath[UART_PCI_PATH_MAX_ENTRIES];
} PCD_SETTINGS;

inline constexpr PCD_SETTINGS mPcdAsBuilt = {
#define PCD_SETTINGS_VALUE(Name, Type, Value) (Type) (Value),
    LEGACY_HOOK_SCALAR_PCDS (PCD_SETTINGS_VALUE)
#undef PCD_SETTINGS_VALUE
        PCD_UART_PCI_DEVICE_PATH_AS_BUILT};

//
// The last port address, and the last of the eight register ports an I/O
// UART at the highest base may use.
//
#define IO_PORT_MAX      0xFFFF
#define UART_IO_BASE_MAX (IO_PORT_MAX - (UART_REGISTER_COUNT - 1))

//
// Bytes a burst may hand to the UART without polling: what its transmit
// FIFO holds once the transmitter is empty.
//
constexpr UINT32
PcdUartBurstSize (IN UINT8 FifoControl, IN UINT32 ExtendedTxFifoSize)
{
  if ((FifoControl & B_UART_FCR_FIFO_ENABLE) == 0) {
    return 1;
  }

  if ((FifoControl & B_UART_FCR_FIFO64) == 0) {
    return UART_FIFO_DEPTH;
  }

  return ExtendedTxFifoSize;
}

//
// The rules. Each is TRUE for settings an image can be built with.
//
constexpr BOOLEAN
PcdUartPathIsWellFormed (IN CONST PCD_SETTINGS &Settings)
{
  for (UINTN Index = 0; Index < UART_PCI_PATH_MAX_ENTRIES; Index++) {
    CONST UART_PCI_PATH_ENTRY &Entry = Settings.PcdUartPciDevicePath[Index];
    if (Entry.Device == UART_PCI_PATH_END) {
      return TRUE;
    }

    if ((Entry.Device > PCI_MAX_DEVICE) || (Entry.Function > PCI_MAX_FUNCTION)) {
      return FALSE;
    }

    if (!UART_PCI_PMCSR_OFFSET_IS_VALID (Entry.PowerManagementOffset)) {
      return FALSE;
    }
  }

  return FALSE;
}

constexpr BOOLEAN
PcdUartBurstIsNotEmpty (IN CONST PCD_SETTINGS &Settings)
{
  return PcdUartBurstSize (Settings.PcdUartFifoControl, Settings.PcdUartExtendedTxFifoSize) != 0;
}

constexpr BOOLEAN
PcdUartBaseIsSet (IN CONST PCD_SETTINGS &Settings)
{
  return Settings.PcdUartRegisterBase != 0;
}

constexpr BOOLEAN
PcdUartIoRegistersFit (IN CONST PCD_SETTINGS &Settings)
{
  return Settings.PcdUartUseMmio || (Settings.PcdUartRegisterBase <= UART_IO_BASE_MAX);
}

constexpr BOOLEAN
PcdPcieConfigBaseIsAligned (IN CONST PCD_SETTINGS &Settings)
{
  return (Settings.PcdPcieConfigBase & (PCIE_CONFIG_WINDOW_SIZE - 1)) == 0;
}

constexpr BOOLEAN
PcdSwitchesAreBoolean (IN CONST PCD_SETTINGS &Settings)
{
  return (Settings.PcdUartUseMmio <= 1) && (Settings.PcdUartHardwareFlowControl <= 1) &&
         (Settings.PcdUartDetectCable <= 1);
}

//
// RULE (Check, Setting blamed, Reason) for every rule above.
//
// clang-format off
#define LEGACY_HOOK_PCD_RULES(RULE)                                                           \
  RULE (PcdUartPathIsWellFormed, PcdUartPciDevicePath,                                        \
        "PcdUartPciDevicePath needs a terminator (Device 0xFF) within its entries, "          \
        "and device numbers below 0x20, function numbers below 8 and PMCSR offsets "          \
        "of 0 or even within 0x40-0xFE before it")                                            \
  RULE (PcdUartBurstIsNotEmpty, PcdUartExtendedTxFifoSize,                                    \
        "PcdUartExtendedTxFifoSize must not be 0 with the 64-byte FIFO on: "                  \
        "the UART burst size must not be 0")                                                  \
  RULE (PcdUartBaseIsSet, PcdUartRegisterBase, "a UART register base of 0 means no UART")     \
  RULE (PcdUartIoRegistersFit, PcdUartRegisterBase,                                           \
        "an I/O UART base must leave its eight registers inside the 64 KiB port space")       \
  RULE (PcdPcieConfigBaseIsAligned, PcdPcieConfigBase,                                        \
        "PcdPcieConfigBase must be 256 MiB aligned")                                          \
  RULE (PcdSwitchesAreBoolean, PcdUartUseMmio,                                                \
        "PcdUartUseMmio, PcdUartHardwareFlowControl and PcdUartDetectCable are booleans")
// clang-format on

#endif
