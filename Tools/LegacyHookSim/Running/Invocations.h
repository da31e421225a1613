// The --invoke runs: after the scenario's start-up and publications, each
// requested INT n executes in real mode on the scenario's machine, in
// command-line order over the same memory.
#pragma once

#include <optional>
#include <vector>

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Reporting/Report.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"
#include "Tools/LegacyHookSim/Running/ScenarioRunner.h"

namespace lhs {

// Refuses, as bad input, scenario memory that the caller's stub (or the
// idle loop in its place) would overwrite.
void CheckInvocationRoom(const Scenario &scenario, const CommandLine &line);

// The idle of --idle-ticks after the invocations, on the same memory;
// nullopt without the option.
std::optional<IdleReport> RunIdle(ScenarioMachine &machine, const Scenario &scenario,
                                  const RunResult &run, const CommandLine &line);

std::vector<InvocationReport> RunInvocations(ScenarioMachine &machine, const Scenario &scenario,
                                             const RunResult &run, const CommandLine &line);

} // namespace lhs
