// How well the debug output keeps the serial line busy, in the timed model
// where every port, MMIO or configuration access costs 1 us of virtual
// time. Each run brings the UART up, streams 4 KiB of diagnostic lines
// through SerialPortWrite and reports, as counters:
//   utilisation       time the line spent sending frames / elapsed time
//   overruns          bytes written into a full FIFO (lost)
//   accesses_per_byte port or MMIO accesses of the stream per byte sent
//   config_per_burst  PCI configuration accesses per burst (bridge path)
// The wall-clock time Google Benchmark prints is the simulator's, not the
// driver's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include <Library/SerialPortLib.h>

#include "Platform/Host/HostSettings.h"
#include "Simulator/Binding.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"

namespace {

constexpr size_t kStreamBytes = 4096;
constexpr uint64_t kConfigBase = 0x80000000, kConfigSize = 256ULL << 20;

// Lines shaped like the driver's own messages.
std::string Stream() {
  std::string stream;
  for (unsigned i = 0; stream.size() < kStreamBytes; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "Install Interrupt[%02X] - F000:%04X l=%04X\r\n", i & 0x1F,
                  0x0004 + i * 16, 0x0040 + i);
    stream += line;
  }
  stream.resize(kStreamBytes);
  return stream;
}

struct Figures {
  double utilisation = 0;
  uint64_t overruns = 0;
  double accessesPerByte = 0;
  double configPerBurst = 0;
};

Figures SendStream(sim::PlatformDevices &devices) {
  if (SerialPortInitialize() != RETURN_SUCCESS)
    return {};
  devices.uart.FinishTransmission();
  devices.uart.ClearLineLog();
  devices.trace.Clear();

  const std::string stream = Stream();
  const uint64_t start = devices.clock.Now();
  for (size_t at = 0; at < stream.size();) {
    const size_t newline = stream.find('\n', at);
    const size_t end = newline == std::string::npos ? stream.size() : newline + 1;
    std::string line = stream.substr(at, end - at);
    SerialPortWrite(reinterpret_cast<UINT8 *>(line.data()), line.size());
    at = end;
  }
  devices.uart.FinishTransmission();
  const uint64_t elapsed = devices.clock.Now() - start;

  Figures figures;
  figures.utilisation = double(devices.uart.LineBusyNs()) / double(elapsed);
  figures.overruns = devices.uart.Overruns();
  size_t bursts = 0, config = 0;
  for (const sim::Access &access : devices.trace.Entries()) {
    const bool mmio =
        access.kind == sim::AccessKind::MmioRead || access.kind == sim::AccessKind::MmioWrite;
    if (mmio && access.address >= kConfigBase && access.address < kConfigBase + kConfigSize) {
      ++config;
    } else if (access.kind == sim::AccessKind::PortRead ||
               access.kind == sim::AccessKind::MmioRead) {
      // IIR is read once per burst, at base + 2.
      if ((access.address & 7) == 2)
        ++bursts;
    }
  }
  const size_t sent = devices.uart.LineLog().size();
  figures.accessesPerByte = double(devices.trace.Entries().size() - config) / double(sent);
  figures.configPerBurst = bursts == 0 ? 0 : double(config) / double(bursts);
  return figures;
}

void Report(benchmark::State &state, const Figures &figures) {
  state.counters["utilisation"] = figures.utilisation;
  state.counters["overruns"] = double(figures.overruns);
  state.counters["accesses_per_byte"] = figures.accessesPerByte;
  state.counters["config_per_burst"] = figures.configPerBurst;
}

// CMOS byte 0x6F for the rate: 0x00 = 115200, 0x06 = 9600.
sim::PlatformOptions Platform(uint8_t rateSelect, sim::UartPlacement placement) {
  sim::PlatformOptions options;
  options.cmosRateSelect = rateSelect;
  options.uartPlacement = placement;
  options.accessCostNs = 1000;
  return options;
}

void FixedBase(benchmark::State &state) {
  Figures figures;
  for (auto _ : state) {
    host::ResetSettings();
    sim::PlatformDevices devices(
        Platform(uint8_t(state.range(0)), sim::UartPlacement::SuperIoCom1));
    sim::ScopedBinding binding(devices.Parts());
    figures = SendStream(devices);
  }
  Report(state, figures);
}

void TwoBridges(benchmark::State &state) {
  Figures figures;
  for (auto _ : state) {
    host::ResetSettings();
    sim::PlatformDevices devices(Platform(uint8_t(state.range(0)), sim::UartPlacement::External));
    sim::PciExpress pci(devices.mmio, devices.ports);
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, devices.uart);
    host::SetUartPciDevicePath(topology.path);
    sim::ScopedBinding binding(devices.Parts());
    figures = SendStream(devices);
  }
  Report(state, figures);
}

} // namespace

BENCHMARK(FixedBase)->ArgName("cmos6F")->Arg(0x00)->Arg(0x06)->Iterations(1)->Unit(
    benchmark::kMillisecond);
BENCHMARK(TwoBridges)
    ->ArgName("cmos6F")
    ->Arg(0x00)
    ->Arg(0x06)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
