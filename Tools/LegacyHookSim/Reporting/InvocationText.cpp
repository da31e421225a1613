// The invocations and the idle of the text report: each path drawn as the chains are,
// one step a line, with the port writes made while that step ran beside it.
#include <map>

#include "Simulator/RealMode/CallerStub.h"
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"

namespace lhs {
namespace {

std::string RegistersText(const sim::RealModeRegisters &registers) {
  std::string text;
  for (size_t i = 0; i < sim::kRegisterCount; ++i)
    text += (i ? " " : "") + std::string(sim::kRegisterNames[i]) + "=" +
            HexDigits(registers.values[i], 4);
  return text;
}

// The writes made after `steps` path steps were entered and before the next.
std::string WritesAt(const std::vector<sim::PortAccessRecord> &writes, size_t steps) {
  // A write belongs to a step when its pathSteps equals the number of steps entered by then. With
  // writes at 0, 1, 1 and 2, asking for 1 gives the middle two, in the order they were made. No
  // match gives an empty string, so the caller can append the result without a test.
  std::string text;
  for (const sim::PortAccessRecord &write : writes) {
    if (write.pathSteps == steps)
      text += "  out " + HexText(write.port) + " <- " + HexText(write.value, write.width / 4);
  }
  return text;
}

void Invocation(const InvocationReport &invocation, std::ostream &out) {
  const sim::InvocationResult &result = invocation.result;
  out << "  INT " << HexText(invocation.vector, 2) << "  " << RegistersText(invocation.registersIn)
      << "\n";
  // Writes with a step count of 0 came before any path step was entered, so they are put beside
  // the caller.
  out << "    caller " << sim::AddressText(sim::CallerStub::kEntry)
      << WritesAt(result.portWrites, 0) << "\n";
  // path[i] is entered as step i + 1, hence the shifted count below: the writes of path[0] carry
  // 1. Passing i instead would print each step's writes one line too early.
  for (size_t i = 0; i < result.path.size(); ++i) {
    const sim::PathStep &step = result.path[i];
    out << "    -> " << sim::AddressText(step.address) << (step.original ? " (original)" : "")
        << WritesAt(result.portWrites, i + 1) << "\n";
  }
  out << "    end: " << EndName(result.end) << " after " << result.instructions
      << " instructions: " << result.reason << "\n";
  out << "    registers out  " << RegistersText(result.registersOut) << "\n";
  out << "    port accesses: " << result.portWrites.size() << " writes, " << result.portReads.size()
      << " reads" << (result.truncated ? " (lists cut at their bound)" : "") << "\n";
  for (const sim::MemoryRun &run : result.memoryWrites) {
    std::string bytes;
    // At most 16 bytes are shown to keep the line short. The count printed with them is the full
    // size, so a run of 20 reads "20 bytes", 16 values and then " ...".
    for (size_t i = 0; i < run.bytes.size() && i < 16; ++i)
      bytes += " " + HexDigits(run.bytes[i], 2);
    out << "    memory " << HexText(run.address, 5) << " (" << run.bytes.size()
        << (run.bytes.size() == 1 ? " byte):" : " bytes):") << bytes
        << (run.bytes.size() > 16 ? " ..." : "")
        << (run.dropped ? "  (dropped: locked shadow RAM)" : "") << "\n";
  }
  RenderBreachesText(invocation.breaches, "    ", out);
}

} // namespace

void RenderInvocationsText(const std::vector<InvocationReport> &invocations, std::ostream &out) {
  // Without invocations even the heading is left out, so a report made without them has no empty
  // section.
  if (invocations.empty())
    return;
  out << "\nInvocations (INT n in real mode; each copy entered, then the original vector)\n";
  for (const InvocationReport &invocation : invocations)
    Invocation(invocation, out);
}

} // namespace lhs

namespace lhs {

// Each entry a line with its count, then the port writes tallied by port
// and value (an idle of many ticks writes the same EOI many times).
void RenderIdleText(const std::optional<IdleReport> &idle, std::ostream &out) {
  if (!idle)
    return;
  const sim::IdleResult &result = idle->result;
  out << "\nIdle (real mode, interrupts on, the timer interrupt delivered as INT 08h)\n";
  // Milliseconds with one decimal, cut rather than rounded, in integer arithmetic. For 54925400 ns
  // the whole part is 54; 54925400 / 1000 is 54925, its last three digits are 925, and 925 / 100
  // is 9, giving "54.9".
  out << "  ticks " << result.ticks << ", tick count at 0040:006C " << HexText(result.bdaTickCount)
      << ", " << result.virtualNs / 1000000 << "." << (result.virtualNs / 1000) % 1000 / 100
      << " ms of virtual time\n";
  for (const sim::IdleEntry &entry : result.entries)
    out << "    -> " << sim::AddressText(entry.address) << "  entered " << entry.count << "\n";
  // The map sorts the lines by port and then by value, so the order of the writes is lost. The
  // width is not part of the key: a byte and a word write of the same value to one port are
  // counted together.
  std::map<std::pair<uint16_t, uint32_t>, uint64_t> writes;
  for (const sim::PortAccessRecord &write : result.portWrites)
    ++writes[{write.port, write.value}];
  for (const auto &[write, count] : writes)
    out << "    out " << HexText(write.first) << " <- " << HexText(write.second, 2) << "  x"
        << count << "\n";
  // Only address and size are printed here; the bytes themselves are in the JSON report.
  for (const sim::MemoryRun &run : result.memoryWrites) {
    out << "    memory " << HexText(run.address, 5) << " (" << run.bytes.size()
        << (run.bytes.size() == 1 ? " byte)" : " bytes)")
        << (run.dropped ? "  (dropped: locked shadow RAM)" : "") << "\n";
  }
  // When the list was cut, the tallies above cover just the writes that were kept, so they are
  // lower bounds.
  out << "  end: " << IdleEndName(result.end) << ": " << result.reason
      << (result.truncated ? " (port writes cut at their bound)" : "") << "\n";
  RenderBreachesText(idle->breaches, "    ", out);
}

} // namespace lhs
