/*
 * Turns a scenario's list of faults into FaultDescriptions, refusing a kind of fault that the
 * named call does not admit. ParseFaults hands each element to ParseFault with its own indexed
 * path, so that a refusal points at the exact entry. ParseFault reads all the keys first, then
 * checks them against the table of calls and fills in defaults for those left out. The first
 * refusal throws, so no partial list is returned.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"
#include "Tools/LegacyHookSim/StatusNames.h"

namespace lhs {
namespace {

struct FaultableCall {
  std::string_view name;
  bool legacyBios;
  std::array<bool, 4> kinds; // fail, nullInterface, misalign, above1MiB
};

// A row's flags stand in the order of kKindNames: GetLegacyRegion's {true, false, true, true}
// admits fail, misalign and above1MiB but not nullInterface.
constexpr std::array kFaultableCalls = {
    FaultableCall{"LocateProtocol", false, {true, false, false, false}},
    FaultableCall{"CreateEvent", false, {true, false, false, false}},
    FaultableCall{"RegisterProtocolNotify", false, {true, false, false, false}},
    FaultableCall{"SignalEvent", false, {true, false, false, false}},
    FaultableCall{"LocateHandle", false, {true, false, false, false}},
    FaultableCall{"HandleProtocol", false, {true, true, false, false}},
    FaultableCall{"GetLegacyRegion", true, {true, false, true, true}},
    FaultableCall{"CopyLegacyRegion", true, {true, false, false, false}},
};

constexpr std::array<std::string_view, 4> kKindNames = {"fail", "nullInterface", "misalign",
                                                        "above1MiB"};

std::string CallsOf(bool legacyBios) {
  std::string names;
  for (const FaultableCall &call : kFaultableCalls) {
    if (call.legacyBios == legacyBios)
      names += (names.empty() ? "" : ", ") + std::string(call.name);
  }
  return names;
}

FaultDescription ParseFault(const Json &item, const std::string &path, bool legacyBios) {
  ObjectReader reader(item, path);
  const auto call = reader.String("call");
  const auto nth = reader.Number("nth", UINT32_MAX);
  const auto kind = reader.Choice("kind", {"fail", "nullInterface", "misalign", "above1MiB"});
  const auto status = reader.String("status");
  // Must follow all the getters, since a key counts as known only once it was asked for.
  reader.RefuseUnknownKeys();

  if (!call)
    Refuse(reader.PathOf("call"), "missing");
  auto found =
      std::find_if(kFaultableCalls.begin(), kFaultableCalls.end(), [&](const FaultableCall &entry) {
        // Both must match: CopyLegacyRegion in a list read with legacyBios false is refused,
        // although the table has it.
        return entry.name == *call && entry.legacyBios == legacyBios;
      });
  if (found == kFaultableCalls.end())
    Refuse(reader.PathOf("call"), "\"" + *call + "\" is none of " + CallsOf(legacyBios));

  FaultDescription fault;
  fault.call = *call;
  if (nth && *nth == 0)
    Refuse(reader.PathOf("nth"), "out of range: calls are counted from 1");
  fault.nth = static_cast<uint32_t>(nth.value_or(1));
  // The index of the chosen name becomes the FaultKind and then the column in kinds, so these
  // orders must agree. An absent kind gives 0, which is fail.
  fault.kind = static_cast<FaultKind>(kind.value_or(0));
  if (!found->kinds[static_cast<size_t>(fault.kind)]) {
    Refuse(reader.PathOf("kind"), "\"" + std::string(kKindNames[static_cast<size_t>(fault.kind)]) +
                                      "\" does not apply to " + *call);
  }
  fault.status = *StatusByName("EFI_DEVICE_ERROR");
  if (status) {
    if (fault.kind != FaultKind::Fail)
      Refuse(reader.PathOf("status"), "only a fault of kind \"fail\" has a status");
    const auto value = StatusByName(*status);
    if (!value)
      Refuse(reader.PathOf("status"), "\"" + *status + "\" is not a UEFI status name");
    // A failing call must not report success, so a known name alone is not enough.
    if (!IsErrorStatus(*value))
      Refuse(reader.PathOf("status"), *status + " is not an error status");
    fault.status = *value;
  }
  return fault;
}

} // namespace

std::vector<FaultDescription> ParseFaults(const Json &list, const std::string &path,
                                          bool legacyBios) {
  std::vector<FaultDescription> faults;
  for (size_t i = 0; i < list.size(); ++i)
    faults.push_back(ParseFault(list[i], path + "[" + std::to_string(i) + "]", legacyBios));
  return faults;
}

} // namespace lhs
