// Reads and validates a scenario: every key known, every value of the right
// type and range, before anything of it reaches the machine or the driver.
// A refusal is a BadInput whose message names the key path.
#pragma once

#include <filesystem>
#include <string>

#include "Tools/LegacyHookSim/Parsing/JsonFields.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

// `directory` is where a record's imageFile is looked for.
Scenario ParseScenario(const Json &document, std::string name,
                       const std::filesystem::path &directory = {});
Scenario LoadScenarioFile(const std::string &path);

// The parts of the machine section, each in its own file.
MachineDescription ParseMachine(const Json &machine, const std::string &path);
std::vector<PciFunctionDescription> ParsePciFunctions(const Json &list, const std::string &path);
// `calls` lists the services a fault may name.
std::vector<FaultDescription> ParseFaults(const Json &list, const std::string &path,
                                          bool legacyBios);

} // namespace lhs
