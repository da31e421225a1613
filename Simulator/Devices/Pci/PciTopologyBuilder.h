// A ready-made topology: a UART function behind two PCI-to-PCI bridges,
//
//   bus 0: bridge A (secondary 1, subordinate 2)
//   bus 1:   bridge B (secondary 2, subordinate 2)
//   bus 2:     UART, registers behind BAR 0
//
// with the path entries that name it. Every knob that the discovery reacts
// to is an option. By default the BAR is programmed and everything is in D0
// with decoding off, as firmware that assigned resources but enabled nothing
// leaves it: the path works only once the discovery has turned it on.
//
// With the platform devices of the serial tests (UartPlacement::External):
//
//   sim::PciExpress pci(devices.mmio, devices.ports);
//   sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, devices.uart, {}, &devices.uart);
//   host::SetUartPciDevicePath(topology.path);  // and PcdUartUseMmio for memoryBar
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <Pcd/PcdList.h>

#include "Simulator/Devices/Pci/PciExpress.h"

namespace sim {

struct TwoBridgeOptions {
  bool memoryBar = false;   // the UART's BAR 0: 32-bit memory, or I/O
  bool programBar = true;   // false leaves the BAR at 0 for the discovery to program
  uint64_t uartAddress = 0; // programmed BAR; 0 takes kTwoBridgeIoUart / kTwoBridgeMemoryUart
  uint32_t ioWindowBase = 0xE000, ioWindowLimit = 0xEFFF;
  bool bridgeIo32 = true; // bridges implement the upper 16 I/O address bits
  uint32_t memoryWindowBase = 0xFE000000, memoryWindowLimit = 0xFE0FFFFF;

  uint8_t upperDevice = 0x1C, upperFunction = 0;
  uint8_t lowerDevice = 0x00, lowerFunction = 0;
  uint8_t uartDevice = 0x00, uartFunction = 0;

  uint16_t bridgePmcsrOffset = 0x44; // 0: no power management
  uint16_t uartPmcsrOffset = 0x44;
  PciPowerState upperPower = PciPowerState::D0;
  PciPowerState lowerPower = PciPowerState::D0;
  PciPowerState uartPower = PciPowerState::D0;
  // No_Soft_Reset of all three: whether a wake from D3hot keeps their set-up.
  bool noSoftReset = false;
  uint16_t bridgeCommand = 0; // as after reset: nothing decoded
  uint16_t uartCommand = 0;
  // Other software puts the UART back into D3hot after this many IIR reads.
  std::optional<unsigned> uartSleepAfterBursts;
};

struct TwoBridgeUart {
  PciBridge &upper;
  PciBridge &lower;
  PciUartFunction &uart;
  std::vector<UART_PCI_PATH_ENTRY> path; // without the terminator
};

inline constexpr uint32_t kTwoBridgeIoUart = 0xE000;
inline constexpr uint32_t kTwoBridgeMemoryUart = 0xFE000000;

TwoBridgeUart BuildTwoBridgeUart(PciExpress &pci, BusDevice &registers,
                                 const TwoBridgeOptions &options = {}, Uart16550 *uart = nullptr);

} // namespace sim
