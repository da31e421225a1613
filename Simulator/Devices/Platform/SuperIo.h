// A Super I/O controller on the LPC bus, configured through an index port
// (0x370) and a data port (0x371) with no entry key. Registers below 0x30
// are global, 0x07 among them selecting the logical device; from 0x30 up
// each logical device has its own: 0x30 activate (bit 0), 0x60/0x61 I/O
// base, 0x70 interrupt, 0xF0 and up device-specific. A logical device that
// the part lacks reads all ones and ignores writes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Simulator/Devices/Bus.h"

namespace sim {

class LpcBridge;

class SuperIo : public BusDevice {
public:
  static constexpr uint64_t kIndexPort = 0x370;
  static constexpr uint64_t kPortCount = 2;
  static constexpr uint8_t kSelect = 0x07, kActivate = 0x30, kBaseHigh = 0x60, kBaseLow = 0x61,
                           kInterrupt = 0x70;

  // `bridge`, when given, must forward the ports before the part sees them.
  explicit SuperIo(const LpcBridge *bridge,
                   std::vector<uint8_t> logicalDevices = {0x02, 0x03, 0x11});

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  bool Claims(uint64_t offset) const override;

  uint8_t Register(uint8_t device, uint8_t reg) const;
  void SetRegister(uint8_t device, uint8_t reg, uint8_t value);
  uint8_t Selected() const { return global_[kSelect]; }
  // TRUE when an active logical device has its I/O base at `base`.
  bool DeviceActiveAt(uint8_t device, uint16_t base) const;

private:
  using Registers = std::array<uint8_t, 256>;
  const LpcBridge *bridge_;
  Registers global_{};
  // A bank for each logical device the part has, found through an index by
  // device number (kAbsent: none): the UART decode asks on every UART
  // access, and a machine built per fuzz input zeroes only the banks it has.
  static constexpr uint16_t kAbsent = 0xFFFF;
  std::array<uint16_t, 256> bank_;
  std::vector<Registers> banks_;
  uint8_t index_ = 0;
};

// Forwards to a UART of logical device `device` only while the bridge
// decodes its ports and the logical device is active at `base`.
class SuperIoSerialDecode : public BusDevice {
public:
  SuperIoSerialDecode(BusDevice &uart, const LpcBridge &bridge, const SuperIo *superIo,
                      uint8_t device, uint16_t base)
      : uart_(uart), bridge_(bridge), superIo_(superIo), device_(device), base_(base) {}

  uint64_t Read(uint64_t offset, unsigned width) override { return uart_.Read(offset, width); }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    uart_.Write(offset, width, value);
  }
  bool Claims(uint64_t offset) const override;
  uint64_t SameAnswerUntilNs(uint64_t offset, unsigned width) const override {
    return uart_.SameAnswerUntilNs(offset, width);
  }

private:
  BusDevice &uart_;
  const LpcBridge &bridge_;
  const SuperIo *superIo_;
  uint8_t device_;
  uint16_t base_;
};

} // namespace sim
