/*
 * Wires one simulated machine: the constructor puts the fixed devices on the port bus, optionally
 * sets the state earlier firmware would have left, then places the UART where the options say.
 * COM1 goes through com1_, which asks the bridge and the Super I/O whether to decode, while the
 * Port and Mmio placements reach the UART directly. AsBinding hands out pointers into this object,
 * so it must outlive whatever uses them.
 */
#include "Simulator/Devices/Platform/PlatformDevices.h"

namespace sim {

PlatformDevices::PlatformDevices(const PlatformOptions &options)
    : timer(clock, options.timer), uart(clock, options.uart),
      com1_(uart, lpc, options.superIoPresent ? &superIo : nullptr, 0x02, uart::kCom1Base),
      placement_(options.uartPlacement) {
  ports.SetAccessCostNs(options.accessCostNs);
  mmio.SetAccessCostNs(options.accessCostNs);
  cmos.SetByte(kCmosRateSelect, options.cmosRateSelect);
  ports.Map(Cmos::kIndexPort, Cmos::kPortCount, cmos);
  ports.Map(Pit8254::kCounterPorts, Pit8254::kCounterPortCount, timer.Counters());
  ports.Map(Pit8254::kPortB, 1, timer.PortB());
  ports.Map(R_8259_MASTER_COMMAND, Pic8259::kPortCount, masterPic);
  ports.Map(R_8259_SLAVE_COMMAND, Pic8259::kPortCount, slavePic);
  ports.Map(ConfigPorts::kAddressPort, ConfigPorts::kPortCount, configPorts);
  configPorts.Attach(LpcBridge::kBus, LpcBridge::kDevice, LpcBridge::kFunction, lpc);
  // Without the part its ports stay unmapped, and com1_ holds a null pointer, so the bridge alone
  // decides whether COM1 answers.
  if (options.superIoPresent)
    ports.Map(SuperIo::kIndexPort, SuperIo::kPortCount, superIo);

  if (options.serialEnabledByEarlierFirmware) {
    lpc.SetDecode(0x1010, 0x040B);
    const struct {
      uint8_t device;
      uint16_t base;
      uint8_t irq;
    } serial[] = {{0x02, 0x3F8, 4}, {0x03, 0x2F8, 3}};
    for (const auto &s : serial) {
      // SetRegister takes the device number directly, so neither the select register nor the port
      // decoding matters here. Base 0x2F8 is split into 0x02 and 0xF8.
      superIo.SetRegister(s.device, SuperIo::kBaseHigh, static_cast<uint8_t>(s.base >> 8));
      superIo.SetRegister(s.device, SuperIo::kBaseLow, static_cast<uint8_t>(s.base));
      superIo.SetRegister(s.device, SuperIo::kInterrupt, s.irq);
      superIo.SetRegister(s.device, SuperIo::kActivate, 0x01);
    }
  }

  switch (placement_) {
  case UartPlacement::SuperIoCom1:
    ports.Map(uart::kCom1Base, uart::kRegisterCount, com1_);
    // With a Super I/O to enable, the driver's platform part turns the
    // decoding on before the UART part touches a register; without one
    // there is nothing to enable and COM1 is probed like any absent part.
    if (options.superIoPresent) {
      ports.RequireClaim(uart::kCom1Base, uart::kRegisterCount, "UART",
                         "COM1 accessed while the LPC bridge or the Super I/O does not decode it");
    }
    break;
  case UartPlacement::Port:
    ports.Map(options.uartBase, Uart16550::kRegisterCount, uart);
    break;
  case UartPlacement::Mmio:
    mmio.Map(options.uartBase, Uart16550::kRegisterCount, uart);
    break;
  case UartPlacement::Absent:
  case UartPlacement::External:
    break;
  }
}

Binding PlatformDevices::AsBinding() {
  Binding parts;
  parts.ports = &ports;
  parts.mmio = &mmio;
  // External still yields the UART although the constructor mapped it on neither bus.
  if (placement_ != UartPlacement::Absent)
    parts.debugUart = &uart;
  return parts;
}

} // namespace sim
