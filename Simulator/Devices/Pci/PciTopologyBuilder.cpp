/*
 * Adds an upper bridge, a lower bridge and a UART to a PciExpress, each below the one before, and
 * describes the same chain as path entries. The PciExpress owns all three, so the references
 * returned hold only as long as it lives.
 */
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"

namespace sim {
namespace {

PciBridgeOptions BridgeOptions(const TwoBridgeOptions &options, uint8_t secondary,
                               PciPowerState power) {
  PciBridgeOptions bridge;
  bridge.function.command = options.bridgeCommand;
  bridge.function.pmcsrOffset = options.bridgePmcsrOffset;
  bridge.function.power = power;
  bridge.function.noSoftReset = options.noSoftReset;
  bridge.secondaryBus = secondary;
  // Both bridges reach up to bus 2: the upper one covers buses 1-2, the lower one just bus 2. They
  // also share windows, command and PMCSR offset, and differ only in secondary bus and power
  // state.
  bridge.subordinateBus = 2;
  bridge.io32 = options.bridgeIo32;
  bridge.ioBase = options.ioWindowBase;
  bridge.ioLimit = options.ioWindowLimit;
  bridge.memoryBase = options.memoryWindowBase;
  bridge.memoryLimit = options.memoryWindowLimit;
  return bridge;
}

} // namespace

TwoBridgeUart BuildTwoBridgeUart(PciExpress &pci, BusDevice &registers,
                                 const TwoBridgeOptions &options, Uart16550 *uart16550) {
  PciBridge &upper = pci.AddBridge(nullptr, options.upperDevice, options.upperFunction,
                                   BridgeOptions(options, 1, options.upperPower));
  PciBridge &lower = pci.AddBridge(&upper, options.lowerDevice, options.lowerFunction,
                                   BridgeOptions(options, 2, options.lowerPower));

  PciUartFunctionOptions uart;
  uart.function.command = options.uartCommand;
  uart.function.pmcsrOffset = options.uartPmcsrOffset;
  uart.function.power = options.uartPower;
  uart.function.noSoftReset = options.noSoftReset;
  uart.sleepAfterBursts = options.uartSleepAfterBursts;
  uart.bars[0].kind = options.memoryBar ? PciBarKind::Memory32 : PciBarKind::Io;
  if (options.programBar) {
    const uint64_t fallback = options.memoryBar ? kTwoBridgeMemoryUart : kTwoBridgeIoUart;
    // 0 stands for no address given. The fallbacks, 0xE000 and 0xFE000000, are the first addresses
    // of the default bridge windows.
    uart.bars[0].address = options.uartAddress != 0 ? options.uartAddress : fallback;
  }
  PciUartFunction &function =
      pci.AddUart(&lower, options.uartDevice, options.uartFunction, uart, registers, uart16550);

  // Ordered from bus 0 down to the UART, without bus numbers.
  std::vector<UART_PCI_PATH_ENTRY> path = {
      {options.upperDevice, options.upperFunction, options.bridgePmcsrOffset},
      {options.lowerDevice, options.lowerFunction, options.bridgePmcsrOffset},
      {options.uartDevice, options.uartFunction, options.uartPmcsrOffset},
  };
  return {upper, lower, function, std::move(path)};
}

} // namespace sim
