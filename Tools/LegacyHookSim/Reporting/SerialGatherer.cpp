// The debug serial line and the UART's registers as the run left them.
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"

namespace lhs {
namespace {

// The FIFO control register is write-only (its offset reads as IIR), so the
// value in force is the last one the driver wrote.
constexpr uint64_t kFcrOffset = 2;

std::optional<uint8_t> LastFcr(const AccessTally &tally, const UartLocation &location) {
  const sim::AccessKind write =
      location.mmio ? sim::AccessKind::MmioWrite : sim::AccessKind::PortWrite;
  const auto fcr = tally.LastWrite(write, location.base + kFcrOffset);
  if (!fcr)
    return std::nullopt;
  return static_cast<uint8_t>(*fcr);
}

} // namespace

SerialReport GatherSerial(ScenarioMachine &machine) {
  sim::Uart16550 &uart = machine.Devices().uart;
  SerialReport serial;
  const std::vector<sim::LineByte> &line = uart.LineLog();
  bool lineOpen = false;
  for (const sim::LineByte &byte : line) {
    serial.text.push_back(static_cast<char>(byte.value));
    if (!lineOpen) {
      serial.lines.push_back({byte.startNs, ""});
      lineOpen = true;
    }
    if (byte.value == '\n')
      lineOpen = false;
    else if (byte.value != '\r')
      serial.lines.back().text.push_back(static_cast<char>(byte.value));
  }
  serial.bytes = line.size();
  serial.overruns = uart.Overruns();
  serial.elapsedNs = machine.Devices().clock.Now();
  serial.utilization =
      serial.elapsedNs == 0 ? 0.0 : static_cast<double>(uart.LineBusyNs()) / serial.elapsedNs;
  return serial;
}

UartReport GatherUart(ScenarioMachine &machine, const AccessTally &tally) {
  const UartLocation location = machine.Uart();
  sim::Uart16550 &uart = machine.Devices().uart;
  UartReport report;
  report.present = location.present;
  report.placement = location.description;
  report.lcr = uart.Lcr();
  report.divisor = uart.Divisor();
  report.mcr = uart.Mcr();
  // FCR is write-only (its offset reads as IIR); what the UART does with
  // the bits written is what stands.
  report.fcr =
      static_cast<uint8_t>((uart.FifosEnabled() ? 0x01 : 0) | (uart.Fifo64Enabled() ? 0x20 : 0));
  report.fcrWritten = LastFcr(tally, location);
  return report;
}

} // namespace lhs
