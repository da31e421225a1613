// A logged boot-service call as the reports print it. The firmware logs the
// interfaces it hands back by their host addresses, which differ from run to
// run; the reports name them instead (the Legacy BIOS protocol instance, the
// scenario's records by index) so that two runs of a scenario print the same.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Simulator/Firmware/ServiceLog.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"
#include "Tools/LegacyHookSim/Running/ScenarioRunner.h"

namespace lhs {

class CallText {
public:
  CallText(ScenarioMachine &machine, const RunResult &run);

  // What the call handed back besides its status, interfaces named.
  std::string Result(const sim::ServiceCall &call) const;
  // Arguments and result as "arguments -> result".
  std::string Detail(const sim::ServiceCall &call) const;

private:
  std::map<uint64_t, std::string> names_; // host address -> name
};

} // namespace lhs
