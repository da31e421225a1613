#include "Tools/LegacyHookSim/Reporting/TraceWriter.h"

#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/StatusNames.h"

namespace lhs {
namespace {

struct Marker {
  TracePosition position;
  std::string line;
};

std::string ServiceLine(const sim::ServiceCall &call, unsigned depth, const CallText &callText) {
  std::string line =
      "call   " + std::string(2 * depth, ' ') + call.name + "(" + call.arguments + ")";
  if (const std::string result = callText.Result(call); !result.empty())
    line += " -> " + result;
  if (call.service != sim::Service::Notification)
    line += " = " + StatusName(call.status);
  return line + (call.injected ? " [injected]" : "");
}

std::string StartupLine(const StartupMark &mark) {
  return "start  " + std::string(2 * mark.depth, ' ') + mark.name +
         "() = " + StatusName(mark.status);
}

std::string LegacyLine(const sim::LegacyBiosCall &call) {
  const bool get = call.service == sim::LegacyBiosService::GetLegacyRegion;
  return std::string("legacy ") + (get ? "GetLegacyRegion" : "CopyLegacyRegion") + "(size " +
         HexText(call.size) + ") " + (get ? "-> " : "to ") + HexText(call.address) + " = " +
         StatusName(call.status) + (call.injected ? " [injected]" : "");
}

// Calls in the order they began, each at the point of the traces where it
// began. A call the recorder did not see (a notification, which the
// firmware runs itself) begins where the call before it did: no driver code
// runs between a firmware service starting and the notification it runs.
std::vector<Marker> Markers(ScenarioMachine &machine, const CallRecorder &recorder,
                            const CallText &callText) {
  const std::vector<sim::ServiceCall> &calls = machine.Machine().Firmware().Log().Calls();
  const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios();
  const std::vector<LegacyCallMark> &legacy = recorder.LegacyCalls();
  const std::vector<StartupMark> &startup = recorder.StartupSteps();
  const std::vector<unsigned> depths = recorder.ServiceDepths();
  std::vector<Marker> markers;
  TracePosition last;
  size_t nextLegacy = 0;
  size_t nextStartup = 0;
  for (size_t i = 0; i <= calls.size(); ++i) {
    for (; nextStartup < startup.size() && startup[nextStartup].servicesBefore <= i;
         ++nextStartup) {
      const StartupMark &mark = startup[nextStartup];
      markers.push_back({mark.position, StartupLine(mark)});
      last = mark.position;
    }
    for (; nextLegacy < legacy.size() && legacy[nextLegacy].servicesBefore <= i; ++nextLegacy) {
      const LegacyCallMark &mark = legacy[nextLegacy];
      if (legacyBios != nullptr && mark.call < legacyBios->Calls().size()) {
        markers.push_back({mark.position, LegacyLine(legacyBios->Calls()[mark.call])});
        last = mark.position;
      }
    }
    if (i == calls.size())
      break;
    last = recorder.BeginOf(i).value_or(last);
    markers.push_back({last, ServiceLine(calls[i], depths[i], callText)});
  }
  return markers;
}

} // namespace

void WriteTrace(ScenarioMachine &machine, const CallRecorder &recorder, const CallText &callText,
                TraceSpill &bus, std::ostream &out) {
  const std::vector<sim::MemoryAccess> memory =
      machine.Machine().Memory().DriverAccesses().Entries();
  bus.Rewind();
  size_t busDone = 0;
  size_t memoryDone = 0;
  sim::Access access{};
  // Between two calls the simulator keeps the memory and bus logs apart; the
  // installer's code makes its memory accesses (page-zero entry, vector,
  // link) before the port accesses of the message that follows them.
  auto catchUp = [&](TracePosition position) {
    for (; memoryDone < position.memory && memoryDone < memory.size(); ++memoryDone)
      out << "memory " << sim::ToString(memory[memoryDone]) << "\n";
    for (; busDone < position.bus && bus.Next(access); ++busDone)
      out << "bus    " << sim::ToString(access) << "\n";
  };
  for (const Marker &marker : Markers(machine, recorder, callText)) {
    catchUp(marker.position);
    out << marker.line << "\n";
  }
  catchUp({bus.Size(), memory.size()});
  bus.CheckWhole();
}

} // namespace lhs
