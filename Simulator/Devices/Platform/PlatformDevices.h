// The standard devices of the simulated PC around the debug serial port,
// wired at their addresses: CMOS at 0x70, the interval timer at 0x40 and
// 0x61, the 8259 pair at 0x20 and 0xA0 (channel 0 of the timer on the
// master's line 0; nothing raises the slave's lines), configuration ports at 0xCF8
// reaching the LPC bridge at 0:31.0, the Super I/O at 0x370 behind it and a
// 16550 at COM1 behind both. One clock and one access trace serve the port
// and memory-mapped buses alike.
#pragma once

#include <cstdint>

#include <IndustryStandard/I8259.h>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Platform/Cmos.h"
#include "Simulator/Devices/Pci/ConfigPorts.h"
#include "Simulator/Devices/Platform/LpcBridge.h"
#include "Simulator/Devices/Platform/Pic8259.h"
#include "Simulator/Devices/Platform/Pit8254.h"
#include "Simulator/Devices/Platform/SuperIo.h"
#include "Simulator/Devices/Uart/Uart16550.h"

namespace sim {

enum class UartPlacement {
  Absent,      // no UART: its ports read all ones
  SuperIoCom1, // logical device 2 of the Super I/O at 0x3F8, behind the LPC bridge
  Port,        // at `uartBase` on the port bus, always decoded
  Mmio,        // at `uartBase` on the memory bus
  External,    // mapped by someone else (a PCI function); still the debug UART
};

struct PlatformOptions {
  UartPlacement uartPlacement = UartPlacement::SuperIoCom1;
  uint64_t uartBase = 0x3F8;
  UartOptions uart{};
  bool superIoPresent = true;
  // Earlier firmware already had the LPC bridge decode COM1, COM2 and the
  // Super I/O ports, and activated logical devices 2 and 3 at 0x3F8/0x2F8.
  bool serialEnabledByEarlierFirmware = false;
  Pit8254Options timer{};
  uint8_t cmosRateSelect = 0x00; // CMOS byte 0x6F
  uint64_t accessCostNs = 1000;  // every port, MMIO or configuration access
};

class PlatformDevices {
public:
  static constexpr uint8_t kCmosRateSelect = 0x6F;

  explicit PlatformDevices(const PlatformOptions &options = {});
  PlatformDevices(const PlatformDevices &) = delete;
  PlatformDevices &operator=(const PlatformDevices &) = delete;

  // Ports, MMIO bus and debug UART, for a sim::ScopedBinding.
  Binding AsBinding();

  VirtualClock clock;
  AccessTrace trace;
  PortBus ports{clock, trace};
  MmioBus mmio{clock, trace};
  Cmos cmos;
  Pit8254 timer;
  // As a PC BIOS programs them: INT 08h-0Fh and 70h-77h, only IRQ0 unmasked.
  Pic8259 masterPic{"master", V_8259_BIOS_MASTER_BASE, 0xFE};
  Pic8259 slavePic{"slave", V_8259_BIOS_SLAVE_BASE, 0xFF};
  ConfigPorts configPorts;
  LpcBridge lpc;
  SuperIo superIo{&lpc};
  Uart16550 uart;

private:
  SuperIoSerialDecode com1_;
  UartPlacement placement_;
};

} // namespace sim
