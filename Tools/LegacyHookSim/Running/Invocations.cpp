/*
 * Runs interrupt handlers in the machine after the driver is done, either one requested vector at
 * a time or over a number of idle ticks. Both paths use PlacedCode to list the address ranges that
 * hold code, run the simulator, and collect the rule breaches recorded under a cause name of their
 * own. CheckInvocationRoom rejects scenarios whose memory blocks collide with the caller's stub, a
 * test the two run functions do not repeat. Each run function finishes the UART's transmission
 * before returning, so the serial line is complete when it is read.
 */
#include "Tools/LegacyHookSim/Running/Invocations.h"

#include <algorithm>

#include <Csm/CompatibilityBios.h>

#include "Simulator/Machine/CompatibilityBiosImage.h"
#include "Simulator/RealMode/CallerStub.h"
#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/HexText.h"

namespace lhs {
namespace {

// The copies the Legacy BIOS model made, the BIOS and the bytes the
// scenario placed: all the code there is below 1 MiB. With `biosEntries`
// each of the BIOS's vector entries is a range of its own, so that coming
// to one from the BIOS's own code counts as entering it.
template <class Setup>
void PlacedCode(ScenarioMachine &machine, const Scenario &scenario, Setup &setup,
                std::vector<uint32_t> &copyEntries, bool biosEntries) {
  if (machine.Machine().HasBios()) {
    // Ranges are half-open: the end is the first address past the image.
    const auto end =
        static_cast<uint32_t>(COMPATIBILITY_BIOS_BASE + sim::CompatibilityBiosImage().size());
    constexpr uint32_t entries = COMPATIBILITY_BIOS_BASE + COMPATIBILITY_BIOS_ENTRY_OFFSET(0);
    constexpr uint32_t handlers =
        COMPATIBILITY_BIOS_BASE + COMPATIBILITY_BIOS_ENTRY_OFFSET(COMPATIBILITY_BIOS_VECTOR_COUNT);
    if (biosEntries) {
      // The split leaves no gap: the bytes before the entry table, one 4-byte range per vector,
      // then the rest up to the end.
      setup.code.push_back({COMPATIBILITY_BIOS_BASE, entries});
      for (uint32_t entry = entries; entry < handlers; entry += 4)
        setup.code.push_back({entry, entry + 4});
      setup.code.push_back({handlers, end});
    } else {
      setup.code.push_back({COMPATIBILITY_BIOS_BASE, end});
    }
    setup.shadowLocked = true;
  }
  if (const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios()) {
    for (const sim::LegacyCopy &copy : legacyBios->Copies()) {
      const auto address = static_cast<uint32_t>(copy.address);
      // A copy starts with its 4-byte link to the next handler, so code is entered just after it:
      // a copy at 0xE0000 is entered at 0xE0004. The code range still covers the whole copy.
      copyEntries.push_back(address + 4);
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
  if (line.invocations.empty() && !line.idleTicks)
    return;
  // With both options given, the message names --invoke.
  const std::string option = line.invocations.empty() ? "--idle-ticks" : "--invoke";
  constexpr sim::LinearRange area = sim::CallerStub::kArea;
  for (size_t i = 0; i < scenario.machine.memory.size(); ++i) {
    const MemoryBlock &block = scenario.machine.memory[i];
    // Both ranges are half-open, so a block that ends exactly at area.begin, or starts at
    // area.end, is accepted. The message prints area.end - 1 as the last occupied byte.
    if (block.address < area.end && block.address + block.bytes.size() > area.begin) {
      throw BadInput(option + ": machine.memory[" + std::to_string(i) + "] overlaps " +
                     HexText(area.begin) + "-" + HexText(area.end - 1) +
                     ", the caller's stub and stack");
    }
  }
}

std::vector<InvocationReport> RunInvocations(ScenarioMachine &machine, const Scenario &scenario,
                                             const RunResult &run, const CommandLine &line) {
  std::vector<InvocationReport> reports;
  // Requests run in order on the same machine and the loop resets nothing between them, so what
  // one handler changes in memory or devices can affect the next.
  for (const InvokeRequest &request : line.invocations) {
    // What the handlers break while this call runs is the call's doing.
    const std::string cause = "invocations[" + std::to_string(reports.size()) + "]";
    // The scope must cover the Invoke call, as breaches are looked up by this cause afterwards.
    // The name uses the index the report is about to get, so the first is "invocations[0]".
    const sim::ScopedBreachCause caused(cause);
    sim::InvocationSetup setup;
    setup.vector = request.vector;
    setup.registers = request.registers;
    setup.instructionLimit = line.invokeLimit;
    // The original is the vector from before the driver ran, not the current one, which may point
    // at a copy. request.vector must be a valid index into ivtBefore.
    const FarPointer original = run.ivtBefore[request.vector];
    setup.original = {original.segment, original.offset};
    PlacedCode(machine, scenario, setup, setup.copyEntries, false);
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

std::optional<IdleReport> RunIdle(ScenarioMachine &machine, const Scenario &scenario,
                                  const RunResult &run, const CommandLine &line) {
  if (!line.idleTicks)
    return std::nullopt;
  const sim::ScopedBreachCause caused{std::string(kIdleCause)};
  sim::IdleSetup setup;
  setup.ticks = *line.idleTicks;
  setup.instructionLimit = line.invokeLimit;
  // Here the BIOS's vector entries get ranges of their own, unlike in RunInvocations, and the
  // copies' entry points go straight into setup.entries.
  PlacedCode(machine, scenario, setup, setup.entries, true);
  // Each vector as it stood before the driver ran counts as an original.
  for (const FarPointer &original : run.ivtBefore)
    setup.entries.push_back(sim::RealModeAddress{original.segment, original.offset}.Linear());
  // Many vectors can share one handler, and a copy's entry may be listed too. unique drops only
  // adjacent duplicates, so the sort has to come first.
  std::sort(setup.entries.begin(), setup.entries.end());
  setup.entries.erase(std::unique(setup.entries.begin(), setup.entries.end()), setup.entries.end());
  sim::PlatformDevices &devices = machine.Devices();
  IdleReport report{sim::Idle({machine.Machine().Memory(), devices.ports, devices.clock,
                               devices.timer, devices.masterPic},
                              setup),
                    {}};
  // Only breaches under the idle cause are taken, which keeps those of the driver and of the
  // invocations out of this report.
  report.breaches = machine.Breaches().CausedBy(kIdleCause);
  devices.uart.FinishTransmission();
  return report;
}

} // namespace lhs
