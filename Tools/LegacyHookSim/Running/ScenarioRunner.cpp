#include "Tools/LegacyHookSim/Running/ScenarioRunner.h"

#include <Library/UefiDriverEntryPoint.h>

#include "Tools/LegacyHookSim/Running/RecordImage.h"

namespace lhs {

RunResult RunScenario(ScenarioMachine &machine, const Scenario &scenario) {
  sim::Machine &simulated = machine.Machine();
  sim::Producer &producer = simulated.Producer();
  RunResult result;
  for (unsigned vector = 0; vector < result.ivtBefore.size(); ++vector) {
    const REAL_MODE_FAR_POINTER pointer = simulated.Vector(vector);
    result.ivtBefore[vector] = {pointer.Segment, pointer.Offset};
  }
  result.pageZeroBefore = simulated.PageZeroEntry();

  for (size_t i = 0; i < scenario.records.size(); ++i) {
    const RecordDescription &record = scenario.records[i];
    sim::HookRecordDescription description;
    description.number = record.number;
    description.length = record.length;
    description.nullHandler = record.nullHandler;
    if (!record.nullHandler)
      description.image = MakeRecordImage(record.length, record.image, i);
    result.records.push_back(producer.Add(description));
  }
  auto publish = [&](PublishTime when) {
    for (size_t i = 0; i < scenario.records.size(); ++i) {
      if (scenario.records[i].when == when)
        producer.Publish(result.records[i]);
    }
  };
  // A record published from inside a notification follows the copy of the
  // record before it, while that notification is still installing.
  for (size_t i = 1; i < scenario.records.size(); ++i) {
    if (scenario.records[i].when == PublishTime::InNotification)
      producer.PublishAfterCopyOf(result.records[i - 1], result.records[i]);
  }

  publish(PublishTime::Before);
  result.entryStatus = simulated.StartImage(_ModuleEntryPoint);
  publish(PublishTime::After);
  // What the UART still holds goes out on the line before the report.
  machine.Devices().uart.FinishTransmission();
  return result;
}

} // namespace lhs
