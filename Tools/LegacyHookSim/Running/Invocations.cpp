#include "Tools/LegacyHookSim/Running/Invocations.h"

#include <Csm/CompatibilityBios.h>

#include "Simulator/Machine/CompatibilityBiosImage.h"
#include "Simulator/RealMode/CallerStub.h"
#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/HexText.h"

namespace lhs {
namespace {

// The copies the Legacy BIOS model made, the BIOS and the bytes the
// scenario placed: all the code there is below 1 MiB.
void PlacedCode(ScenarioMachine &machine, const Scenario &scenario, sim::InvocationSetup &setup) {
  if (machine.Machine().HasBios()) {
    const auto size = static_cast<uint32_t>(sim::CompatibilityBiosImage().size());
    setup.code.push_back({COMPATIBILITY_BIOS_BASE, COMPATIBILITY_BIOS_BASE + size});
    setup.shadowLocked = true;
  }
  if (const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios()) {
    for (const sim::LegacyCopy &copy : legacyBios->Copies()) {
      const auto address = static_cast<uint32_t>(copy.address);
      setup.copyEntries.push_back(address + 4);
      setup.code.push_back({address, static_cast<uint32_t>(address + copy.size)});
    }
  }
  for (const MemoryBlock &block : scenario.machine.memory) {
    const auto address = static_cast<uint32_t>(block.address);
    setup.code.push_back({address, static_cast<uint32_t>(address + block.bytes.size())});
  }
}

} // namespace

void CheckInvocationRoom(const Scenario &scenario, const CommandLine &line) {
  if (line.invocations.empty())
    return;
  constexpr sim::LinearRange area = sim::CallerStub::kArea;
  for (size_t i = 0; i < scenario.machine.memory.size(); ++i) {
    const MemoryBlock &block = scenario.machine.memory[i];
    if (block.address < area.end && block.address + block.bytes.size() > area.begin) {
      throw BadInput("--invoke: machine.memory[" + std::to_string(i) + "] overlaps " +
                     HexText(area.begin) + "-" + HexText(area.end - 1) +
                     ", the caller's stub and stack");
    }
  }
}

std::vector<InvocationReport> RunInvocations(ScenarioMachine &machine, const Scenario &scenario,
                                             const RunResult &run, const CommandLine &line) {
  std::vector<InvocationReport> reports;
  for (const InvokeRequest &request : line.invocations) {
    // What the handlers break while this call runs is the call's doing.
    const std::string cause = "invocations[" + std::to_string(reports.size()) + "]";
    const sim::ScopedBreachCause caused(cause);
    sim::InvocationSetup setup;
    setup.vector = request.vector;
    setup.registers = request.registers;
    setup.instructionLimit = line.invokeLimit;
    const FarPointer original = run.ivtBefore[request.vector];
    setup.original = {original.segment, original.offset};
    PlacedCode(machine, scenario, setup);
    InvocationReport report{request.vector,
                            request.registers,
                            sim::Invoke(machine.Machine().Memory(), machine.Devices().ports, setup),
                            {}};
    report.breaches = machine.Breaches().CausedBy(cause);
    reports.push_back(std::move(report));
  }
  // What a handler sent is on the line before the report reads it.
  machine.Devices().uart.FinishTransmission();
  return reports;
}

} // namespace lhs
