// A UART at 0x3F8 on the port bus, always decoded, with its line written
// as a waveform from the first access on, and helpers to drive it as a
// driver would.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Simulator/Waveform/LineWaveform.h"

namespace test {

class WaveformMachine {
public:
  static constexpr uint64_t kBase = sim::uart::kCom1Base;
  static constexpr uint64_t kThr = sim::uart::kThr, kDll = sim::uart::kDll, kDlm = sim::uart::kDlm,
                            kFcr = sim::uart::kFcr, kLcr = sim::uart::kLcr, kMcr = sim::uart::kMcr,
                            kLsr = sim::uart::kLsr;

  WaveformMachine(std::ostream &out, bool vectors = true) : devices_(Options()) {
    sim::WaveformOptions options;
    options.vectors = vectors;
    waveform_.emplace(out, devices_.clock, devices_.uart, devices_.ports, devices_.mmio, options);
  }

  sim::PlatformDevices &Devices() { return devices_; }
  sim::Uart16550 &Uart() { return devices_.uart; }
  uint64_t Now() const { return devices_.clock.Now(); }

  void Out(uint64_t offset, uint8_t value) { devices_.ports.Write(kBase + offset, 8, value); }
  uint8_t In(uint64_t offset) { return uint8_t(devices_.ports.Read(kBase + offset, 8)); }
  // Divisor and line control as a driver sets them, FIFOs on.
  void Program(uint8_t lcr, uint16_t divisor) {
    Out(kLcr, 0x80);
    Out(kDll, uint8_t(divisor));
    Out(kDlm, uint8_t(divisor >> 8));
    Out(kLcr, lcr);
    Out(kFcr, 0x07);
  }
  // Lets the last frame leave and ends the dump.
  void Finish() {
    devices_.uart.FinishTransmission();
    waveform_->Finish();
  }

private:
  static sim::PlatformOptions Options() {
    sim::PlatformOptions options;
    options.uartPlacement = sim::UartPlacement::Port;
    options.uartBase = kBase;
    return options;
  }

  sim::PlatformDevices devices_;
  std::optional<sim::LineWaveform> waveform_;
};

} // namespace test
