/*
 * Turns a finished Report into plain text on a stream. RenderText writes the title and then calls
 * one helper per section in the order a reader sees them, ending with the invocations and the idle
 * run. The helpers only read the report and share nothing but the stream. Sections after the steps
 * begin with their own newline, so the blank lines between them don't depend on what the section
 * before printed.
 */
#include <cstdio>

#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"

namespace lhs {
namespace {

std::string Pointer(FarPointer pointer) {
  return HexDigits(pointer.segment, 4) + ":" + HexDigits(pointer.offset, 4);
}

// Line times to the microsecond, padded so that the lines' texts align.
std::string Milliseconds(uint64_t ns, int width = 10) {
  // The largest uint64_t gives 14 digits, a point, 6 decimals and " ms", 24 characters, so 32 is
  // enough at the widths used here. For example, 1234567 ns prints as "1.234567 ms", padded on the
  // left to 10 characters before the unit; width 0 turns the padding off.
  char text[32];
  std::snprintf(text, sizeof text, "%*.6f ms", width, static_cast<double>(ns) / 1e6);
  return text;
}

// The count and flag bits are read only once an entry is known to exist; under a large page there
// is none to decode.
std::string Entry(const PageZeroEntryReport &entry) {
  if (!entry.entry)
    return "none of its own (large page)";
  return HexText(*entry.entry, 16) + "  count " + std::to_string(entry.count()) + "  P " +
         (entry.present() ? "1" : "0") + "  RW " + (entry.writable() ? "1" : "0");
}

void Steps(const Report &report, std::ostream &out) {
  out << "Start-up and notifications (image entry status " << report.status << ")\n";
  for (const StepReport &step : report.steps) {
    // Two spaces per level show the nesting, so a step of depth 2 is indented by four spaces
    // beyond the margin.
    out << "  " << std::string(2 * step.depth, ' ') << step.name << "(" << step.detail << ")";
    // Notifications carry an empty status, since they return none.
    if (!step.status.empty())
      out << " = " << step.status;
    if (step.injected)
      out << "  [injected fault]";
    out << "\n";
  }
}

void Serial(const Report &report, std::ostream &out) {
  const SerialReport &serial = report.serial;
  out << "\nSerial line (" << report.uart.placement << "): " << serial.bytes << " bytes, "
      << serial.overruns << " overruns, line utilisation ";
  char utilization[32];
  // Formatting into a buffer leaves the caller's stream precision alone. The value is a fraction,
  // not a percentage: 0.2500 means the line was busy a quarter of the time.
  std::snprintf(utilization, sizeof utilization, "%.4f", serial.utilization);
  out << utilization << " over " << Milliseconds(serial.elapsedNs, 0) << "\n";
  if (serial.lines.empty())
    out << "  (nothing was sent)\n";
  for (const SerialLineReport &line : serial.lines)
    out << "  [" << Milliseconds(line.timeNs) << "] " << line.text << "\n";
}

void Vectors(const Report &report, std::ostream &out) {
  out << "\nVector table entries changed\n";
  if (report.ivtChanges.empty())
    out << "  none\n";
  for (const IvtChange &change : report.ivtChanges) {
    out << "  " << HexText(change.vector, 2) << "  " << Pointer(change.before) << " -> "
        << Pointer(change.after) << "\n";
  }
  out << "\nChains (vector, each copy, the original vector)\n";
  if (report.chains.empty())
    out << "  none\n";
  for (const ChainReport &chain : report.chains) {
    out << "  " << HexText(chain.vector, 2) << ":";
    // Every copy is followed by an arrow, so the final pointer always has something leading to it;
    // a chain without copies shows just that pointer.
    for (FarPointer copy : chain.copies)
      out << " " << Pointer(copy) << " ->";
    out << " " << Pointer(chain.original)
        << (chain.endsInCopyLoop ? " (loops back)" : " (original)") << "\n";
  }
  out << "\nLegacy region blocks handed out\n";
  if (report.blocks.empty())
    out << "  none\n";
  for (const BlockReport &block : report.blocks)
    out << "  " << HexText(block.address, 5) << "  " << HexText(block.size) << " bytes\n";
}

void Records(const Report &report, std::ostream &out) {
  out << "\nRecords\n";
  if (report.records.empty())
    out << "  none\n";
  for (size_t i = 0; i < report.records.size(); ++i) {
    const RecordReport &record = report.records[i];
    out << "  [" << i << "] " << record.when << ", number " << HexText(record.number, 2)
        << ", length " << HexText(record.length) << ": ";
    // The order of the tests matters: "copied but not on its chain" is reached only when the
    // record is not installed. An installed record must have both block and link set, as they are
    // dereferenced unchecked.
    if (!record.published)
      out << "never published";
    else if (record.installed)
      out << "installed at " << HexText(*record.block, 5) << ", link " << Pointer(*record.link);
    else if (record.block)
      out << "copied to " << HexText(*record.block, 5) << " but not on its vector's chain";
    else
      out << "not installed";
    // The comparison with the image means something only if a copy was made.
    if (record.block)
      out << (record.copyMatchesImage ? ", copy matches image" : ", copy differs from image");
    out << (record.imageUntouched ? ", image untouched" : ", image link written") << "\n";
  }
}

void Machine(const Report &report, std::ostream &out) {
  const PageZeroReport &pageZero = report.pageZero;
  out << "\nPage zero (" << pageZero.mapping << " mapping)\n"
      << "  before  " << Entry(pageZero.before) << "\n"
      << "  after   " << Entry(pageZero.after) << "\n"
      << "  flushes " << pageZero.flushes.size() << "\n";
  out << "\nBreakpoints: " << report.breakpoints << "\n";
  RenderBreachesText(report.deviceBreaches, "  ", out);
  const AccessCounts &counts = report.accessCounts;
  out << "Accesses: port " << counts.port << ", MMIO " << counts.mmio << ", PCI configuration "
      << counts.pci << ", physical memory " << counts.memory << "\n";
  const UartReport &uart = report.uart;
  // FCR appears twice because the two values can differ: the first is rebuilt from the FIFO modes
  // in force, the second is the last byte written. A write of 0x07 that leaves the FIFOs on
  // without 64-byte mode shows 0x01, written last 0x07.
  out << "UART at the end: LCR " << HexText(uart.lcr, 2) << ", divisor " << HexText(uart.divisor, 4)
      << ", FCR " << HexText(uart.fcr, 2) << " (written "
      << (uart.fcrWritten ? "last " + HexText(*uart.fcrWritten, 2) : std::string("never"))
      << "), MCR " << HexText(uart.mcr, 2) << "\n";
}

} // namespace

void RenderText(const Report &report, std::ostream &out) {
  out << "legacy-hook-sim: scenario " << report.scenario << "\n\n";
  Steps(report, out);
  Serial(report, out);
  Vectors(report, out);
  Records(report, out);
  Machine(report, out);
  RenderInvocationsText(report.invocations, out);
  RenderIdleText(report.idle, out);
}

} // namespace lhs
