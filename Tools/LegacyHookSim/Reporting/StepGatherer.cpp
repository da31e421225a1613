// The run's steps: the driver's start-up functions, every boot-service call
// and notification as the firmware logged them, nested as they ran, with the
// Legacy BIOS calls put where the recorder saw them among the boot-service
// calls.
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"
#include "Tools/LegacyHookSim/StatusNames.h"

namespace lhs {
namespace {

StepReport LegacyStep(const sim::LegacyBiosCall &call, unsigned depth) {
  StepReport step;
  const bool get = call.service == sim::LegacyBiosService::GetLegacyRegion;
  step.name = get ? "LegacyBios.GetLegacyRegion" : "LegacyBios.CopyLegacyRegion";
  step.detail = "size " + HexText(call.size);
  if (get) {
    step.detail += ", region " + HexText(call.region) + ", alignment " + HexText(call.alignment);
    if (call.status == 0)
      step.detail += " -> " + HexText(call.address);
  } else {
    step.detail += ", to " + HexText(call.address);
  }
  step.status = StatusName(call.status);
  step.injected = call.injected;
  step.depth = depth;
  return step;
}

} // namespace

std::vector<StepReport> GatherSteps(ScenarioMachine &machine, const CallRecorder &recorder,
                                    const CallText &callText) {
  const std::vector<sim::ServiceCall> &calls = machine.Machine().Firmware().Log().Calls();
  const std::vector<unsigned> depths = recorder.ServiceDepths();
  const std::vector<StartupMark> &startup = recorder.StartupSteps();
  const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios();
  const std::vector<LegacyCallMark> &legacy = recorder.LegacyCalls();
  std::vector<StepReport> steps;
  size_t nextLegacy = 0;
  size_t nextStartup = 0;
  // Start-up functions run outside notifications, so none begins between a
  // Legacy BIOS call and the boot-service call after it.
  auto emitBefore = [&](size_t serviceIndex) {
    for (; nextStartup < startup.size() && startup[nextStartup].servicesBefore <= serviceIndex;
         ++nextStartup) {
      const StartupMark &mark = startup[nextStartup];
      steps.push_back({mark.name, "", StatusName(mark.status), false, mark.depth});
    }
    for (; nextLegacy < legacy.size() && legacy[nextLegacy].servicesBefore <= serviceIndex;
         ++nextLegacy) {
      const LegacyCallMark &mark = legacy[nextLegacy];
      if (legacyBios == nullptr || mark.call >= legacyBios->Calls().size())
        continue;
      // Made by the code that made the call before it: a sibling of a plain
      // call, a child of a notification that had just begun.
      unsigned depth = 0;
      if (mark.servicesBefore > 0) {
        const size_t previous = mark.servicesBefore - 1;
        depth = depths[previous] + (calls[previous].service == sim::Service::Notification ? 1 : 0);
      }
      steps.push_back(LegacyStep(legacyBios->Calls()[mark.call], depth));
    }
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    emitBefore(i);
    const sim::ServiceCall &call = calls[i];
    StepReport step;
    step.name = call.name;
    step.detail = callText.Detail(call);
    step.status = call.service == sim::Service::Notification ? "" : StatusName(call.status);
    step.injected = call.injected;
    step.depth = depths[i];
    steps.push_back(step);
  }
  emitBefore(calls.size());
  return steps;
}

} // namespace lhs
