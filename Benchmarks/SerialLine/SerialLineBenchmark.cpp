// How well the debug output keeps the serial line busy, in the timed model
// where every port, MMIO or configuration access costs 1 us of virtual
// time. Each run brings the UART up, streams 4 KiB of diagnostic lines
// through SerialPortWrite and reports, as counters:
//   utilisation       time the line spent sending frames / elapsed time
//   overruns          bytes written into a full FIFO (lost)
//   accesses_per_byte port or MMIO accesses of the stream per byte sent
//   config_per_burst  PCI configuration accesses per burst (bridge path)
//   skipped_per_byte  of accesses_per_byte, the polls the bus served from
//                     the UART's kept answer: time that only passed
// The wall-clock time Google Benchmark prints is the simulator's, not the
// driver's. With --vcd-dir DIR each case also writes its run as a waveform,
// DIR/<case>-cmos6F-<rate select>.vcd (--vcd-1bit: the 1-bit signals alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <Library/SerialPortLib.h>

#include "Platform/Host/HostSettings.h"
#include "Simulator/Binding.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Simulator/Devices/RepeatWindow.h"
#include "Simulator/Waveform/LineWaveform.h"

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

struct WaveformRequest {
  std::optional<std::string> directory;
  bool oneBit = false;
};
WaveformRequest gWaveform;

// A waveform of one case, from the UART's bring-up to the last stop bit.
class CaseWaveform {
public:
  CaseWaveform(const std::string &name, uint8_t rateSelect, sim::PlatformDevices &devices) {
    if (!gWaveform.directory)
      return;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-cmos6F-%02X.vcd", rateSelect);
    file_.open(*gWaveform.directory + "/" + name + suffix, std::ios::binary);
    if (!file_) {
      std::fprintf(stderr, "BenchSerialLine: cannot write %s%s in %s\n", name.c_str(), suffix,
                   gWaveform.directory->c_str());
      std::exit(2);
    }
    sim::WaveformOptions options;
    options.vectors = !gWaveform.oneBit;
    waveform_.emplace(file_, devices.clock, devices.uart, devices.ports, devices.mmio, options);
  }

private:
  std::ofstream file_;
  std::optional<sim::LineWaveform> waveform_; // declared last: finishes before the file closes
};

struct Figures {
  double utilisation = 0;
  uint64_t overruns = 0;
  double accessesPerByte = 0;
  double configPerBurst = 0;
  double skippedPerByte = 0;
};

// `uartBase`: where the UART's registers answer; IIR is read at base + 2
// once per burst.
Figures SendStream(sim::PlatformDevices &devices, uint64_t uartBase) {
  if (SerialPortInitialize() != RETURN_SUCCESS)
    return {};
  devices.uart.FinishTransmission();
  devices.uart.ClearLineLog();
  devices.trace.Clear();

  const std::string stream = Stream();
  const uint64_t start = devices.clock.Now();
  const uint64_t servedBefore = sim::RepeatedReadsServed();
  for (size_t at = 0; at < stream.size();) {
    const size_t newline = stream.find('\n', at);
    const size_t end = newline == std::string::npos ? stream.size() : newline + 1;
    std::string line = stream.substr(at, end - at);
    SerialPortWrite(reinterpret_cast<UINT8 *>(line.data()), line.size());
    at = end;
  }
  devices.uart.FinishTransmission();
  const uint64_t elapsed = devices.clock.Now() - start;
  const uint64_t skipped = sim::RepeatedReadsServed() - servedBefore;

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
      if (access.address == uartBase + 2)
        ++bursts;
    }
  }
  const size_t sent = devices.uart.LineLog().size();
  figures.accessesPerByte = double(devices.trace.Entries().size() - config) / double(sent);
  figures.configPerBurst = bursts == 0 ? 0 : double(config) / double(bursts);
  figures.skippedPerByte = double(skipped) / double(sent);
  return figures;
}

void Report(benchmark::State &state, const Figures &figures) {
  state.counters["utilisation"] = figures.utilisation;
  state.counters["overruns"] = double(figures.overruns);
  state.counters["accesses_per_byte"] = figures.accessesPerByte;
  state.counters["config_per_burst"] = figures.configPerBurst;
  state.counters["skipped_per_byte"] = figures.skippedPerByte;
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
    const auto rateSelect = uint8_t(state.range(0));
    sim::PlatformDevices devices(Platform(rateSelect, sim::UartPlacement::SuperIoCom1));
    sim::ScopedBinding binding(devices.AsBinding());
    CaseWaveform waveform("FixedBase", rateSelect, devices);
    figures = SendStream(devices, 0x3F8);
  }
  Report(state, figures);
}

void TwoBridges(benchmark::State &state) {
  Figures figures;
  for (auto _ : state) {
    host::ResetSettings();
    const auto rateSelect = uint8_t(state.range(0));
    sim::PlatformDevices devices(Platform(rateSelect, sim::UartPlacement::External));
    sim::PciExpress pci(devices.mmio, devices.ports);
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, devices.uart, {}, &devices.uart);
    host::SetUartPciDevicePath(topology.path);
    sim::ScopedBinding binding(devices.AsBinding());
    CaseWaveform waveform("TwoBridges", rateSelect, devices);
    figures = SendStream(devices, sim::kTwoBridgeIoUart);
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

// Takes the waveform options out before Google Benchmark sees the rest.
int main(int argc, char **argv) {
  std::vector<char *> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--vcd-dir" && i + 1 < argc) {
      gWaveform.directory = argv[++i];
    } else if (argument == "--vcd-1bit") {
      gWaveform.oneBit = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
