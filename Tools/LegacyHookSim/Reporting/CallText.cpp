/*
 * Swaps the interface addresses in logged call results for names that stay the same from run to
 * run. The constructor fills the address map once, from the machine and the records listed in the
 * run, so both must be complete before a CallText is made. Result then looks a logged address up
 * in that map, and Detail joins the outcome to the call's arguments.
 */
#include "Tools/LegacyHookSim/Reporting/CallText.h"

#include <charconv>

namespace lhs {

CallText::CallText(ScenarioMachine &machine, const RunResult &run) {
  sim::Machine &simulated = machine.Machine();
  if (sim::LegacyBios *legacyBios = simulated.LegacyBios())
    names_[reinterpret_cast<uintptr_t>(legacyBios->Protocol())] = "LegacyBios instance";
  for (size_t i = 0; i < run.records.size(); ++i) {
    const auto *record = &simulated.Producer().Record(run.records[i]);
    names_[reinterpret_cast<uintptr_t>(record)] = "records[" + std::to_string(i) + "]";
  }
}

std::string CallText::Result(const sim::ServiceCall &call) const {
  // Only these two hand back an interface pointer; the firmware writes it as
  // "0x" and hex digits.
  if (call.service != sim::Service::LocateProtocol && call.service != sim::Service::HandleProtocol)
    return call.result;
  const std::string &text = call.result;
  uint64_t address = 0;
  const char *end = text.data() + text.size();
  if (!text.starts_with("0x"))
    return text;
  // Parsing starts past the "0x" because from_chars takes no prefix in base 16. It must also use
  // up the whole text: "0x10 a" stops at the space, so it is returned as logged.
  const auto [stop, error] = std::from_chars(text.data() + 2, end, address, 16);
  if (error != std::errc() || stop != end)
    return text;
  if (address == 0)
    return "NULL";
  const auto named = names_.find(address);
  return named != names_.end() ? named->second : "an interface of the firmware's";
}

std::string CallText::Detail(const sim::ServiceCall &call) const {
  const std::string result = Result(call);
  return result.empty() ? call.arguments : call.arguments + " -> " + result;
}

} // namespace lhs
