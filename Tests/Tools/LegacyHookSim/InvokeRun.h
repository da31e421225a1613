// Scenarios for the --invoke tests: records whose images are the handlers
// the build assembled, written to a file of their own and run with --json.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test {

// A record published before the driver starts, its image the built handler
// `handler` (AnnounceHandler, IretHandler, NestedIntHandler, Com1Handler,
// LoopHandler, SelfWriteHandler).
nlohmann::json HandlerRecord(const std::string &handler, unsigned number);
// Runs `scenario` with --json and the arguments; the run must succeed.
nlohmann::json RunInvoke(const nlohmann::json &scenario, const std::vector<std::string> &arguments);
// "SSSS:OOOO" of a copy's entry, block / 16 and offset 4.
std::string EntryText(const nlohmann::json &record);

} // namespace test
