// Reads the report out of the machine in two steps: the driver's results
// once its start-up and notifications are over, the shared line and
// devices once the invocations are too. Sources: the firmware's call log,
// the Legacy BIOS model, memory, processor, UART and the tally of the bus
// accesses.
#pragma once

#include <functional>
#include <optional>

#include "Tools/LegacyHookSim/Reporting/AccessTally.h"
#include "Tools/LegacyHookSim/Running/CallRecorder.h"
#include "Tools/LegacyHookSim/Reporting/CallText.h"
#include "Tools/LegacyHookSim/Reporting/Report.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"
#include "Tools/LegacyHookSim/Running/ScenarioRunner.h"

namespace lhs {

// What the driver did: its steps, the vector table, the chains and blocks,
// page zero, the rules it broke and each record's fate. Read once the
// start-up and every publication are over and before any --invoke runs,
// since a handler may rewrite a vector or its own copy, and what it does
// belongs to its invocation, not to the driver.
Report GatherDriverReport(ScenarioMachine &machine, const Scenario &scenario, const RunResult &run,
                          const CallRecorder &recorder);
// What the whole session shares, read at its end: the serial line (which
// carries what handlers sent too), the UART and the access counts, the
// invocations' included.
void GatherSessionParts(Report &report, ScenarioMachine &machine, const AccessTally &tally);

// The parts, each in its own file.
std::vector<StepReport> GatherSteps(ScenarioMachine &machine, const CallRecorder &recorder,
                                    const CallText &callText);
SerialReport GatherSerial(ScenarioMachine &machine);
UartReport GatherUart(ScenarioMachine &machine, const AccessTally &tally);
std::vector<ChainReport> TraceChains(ScenarioMachine &machine,
                                     const std::vector<IvtChange> &changes);
// The chains of either world: `linkOfCopyAt` gives the link in bytes 0-3 of
// the installed copy that starts at a linear address, or nullopt when no
// copy starts there.
using CopyLinkAt = std::function<std::optional<FarPointer>(uint64_t block)>;
std::vector<ChainReport> FollowChains(const std::vector<IvtChange> &changes,
                                      const CopyLinkAt &linkOfCopyAt);
// Whether the copy at `block` is on the chain of `vector`: a record installed.
bool OnChain(const std::vector<ChainReport> &chains, uint64_t vector, uint64_t block);
std::string WhenName(PublishTime when); // "before", "after", "inNotification"

} // namespace lhs
