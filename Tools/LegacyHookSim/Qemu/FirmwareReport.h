// The firmware run's report, in the simulator's JSON form and from the
// firmware run alone: the producer's lines on COM2 give the vector table,
// the page-zero entry, COM1's state, the blocks and the records' copies;
// QEMU's record gives the driver's COM1 text, each invocation's path
// (translation blocks at the copies' entries and at the original vector)
// and its port writes, and the idle's entries and port writes. What only the simulator can know
// (steps, access counts, timing, instruction counts, a return's reason, which names the simulator's
// caller) is left out.
#pragma once

#include <vector>

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/JsonFields.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"
#include "Tools/LegacyHookSim/Qemu/QemuLog.h"

namespace lhs {

// Throws std::runtime_error when the producer reported that it could not
// build the scenario's machine, or its report is incomplete.
Json FirmwareReport(const Scenario &scenario, const std::vector<InvokeRequest> &invocations,
                    std::optional<uint64_t> idleTicks, const QemuRecord &record);

} // namespace lhs
