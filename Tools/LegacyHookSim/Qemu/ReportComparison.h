// The simulator's report held to the firmware's: the fields both reports
// carry are compared exactly, addresses included. The firmware report holds
// only what the firmware run produced, so what it leaves out (steps, access
// counts, timing) is not compared; within a list every element counts, and
// an element one report lacks is a difference.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tools/LegacyHookSim/Parsing/JsonFields.h"

namespace lhs {

struct ReportDifference {
  std::string path;              // "records[1].link.segment"
  std::optional<Json> simulator; // nullopt: the simulator's list ended before
  std::optional<Json> firmware;
};

std::vector<ReportDifference> CompareReports(const Json &simulator, const Json &firmware);

// "KEY.PATH: simulator VALUE, firmware VALUE", a missing element as "absent".
std::string DifferenceText(const ReportDifference &difference);

} // namespace lhs
