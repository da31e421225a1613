// The scenario as the firmware producer reads it from fw_cfg
// (Tests/Firmware/ScenarioProducer/ScenarioBlob.h): the machine, the
// records with the producer's whole buffers (given image, then the same
// pattern the simulator's producer fills in), the invocations and the
// ticks of the idle after them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

std::vector<uint8_t> ScenarioBlob(const Scenario &scenario,
                                  const std::vector<InvokeRequest> &invocations,
                                  std::optional<uint64_t> idleTicks);

} // namespace lhs
