/*
 * Reads the machine after a run and fills a Report in two calls. GatherDriverReport works in a
 * fixed order: the vector tables from before and after give the changes, the changes give the
 * chains, and the chains decide which records count as installed. GatherSessionParts then adds the
 * access counts, the serial line and the UART to the same Report. Much is read from the live
 * machine, so the result describes its state at the moment of each call.
 */
#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"

#include <algorithm>

#include "Simulator/Devices/Pci/PciExpress.h"
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/StatusNames.h"

namespace lhs {

// The enum value is the index, so the names must stand in the order of PublishTime's enumerators,
// and a new enumerator needs a name here or the read runs past the array.
std::string WhenName(PublishTime when) {
  constexpr const char *kNames[] = {"before", "after", "inNotification"};
  return kNames[static_cast<size_t>(when)];
}

bool OnChain(const std::vector<ChainReport> &chains, uint64_t vector, uint64_t block) {
  // A copy is entered at its offset 4, after the link. The address is split so that the offset
  // stays below 16: block 0xE0010 gives 0xE0014, and so E001:0004. The search compares segment and
  // offset as a pair, not the linear address.
  const FarPointer entry{static_cast<uint16_t>((block + 4) >> 4),
                         static_cast<uint16_t>((block + 4) & 0xF)};
  for (const ChainReport &chain : chains) {
    if (chain.vector == vector &&
        std::find(chain.copies.begin(), chain.copies.end(), entry) != chain.copies.end())
      return true;
  }
  return false;
}

namespace {

std::string MappingName(PageZeroMapping mapping) {
  switch (mapping) {
  case PageZeroMapping::Page2m:
    return "2m";
  case PageZeroMapping::Page1g:
    return "1g";
  case PageZeroMapping::Unmapped:
    return "unmapped";
  case PageZeroMapping::Page4k:
    break;
  }
  return "4k";
}

AccessCounts CountAccesses(ScenarioMachine &machine, const AccessTally &tally) {
  AccessCounts counts;
  counts.port = tally.Port();
  counts.mmio = tally.Mmio();
  counts.pci = tally.Configuration();
  // Taken from the memory's own log, because the tally counts port, MMIO and configuration
  // accesses but not these.
  counts.memory = machine.Machine().Memory().DriverAccesses().Size();
  return counts;
}

std::vector<LegacyBiosCallReport> LegacyBiosCalls(ScenarioMachine &machine) {
  std::vector<LegacyBiosCallReport> calls;
  const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios();
  // A machine may have no Legacy BIOS; the list is then empty, as it is when the protocol was
  // there but never called.
  if (legacyBios == nullptr)
    return calls;
  for (const sim::LegacyBiosCall &call : legacyBios->Calls()) {
    const bool get = call.service == sim::LegacyBiosService::GetLegacyRegion;
    calls.push_back({get ? "GetLegacyRegion" : "CopyLegacyRegion", call.size, call.address,
                     StatusName(call.status), call.injected});
  }
  return calls;
}

std::vector<BlockReport> Blocks(ScenarioMachine &machine) {
  std::vector<BlockReport> blocks;
  if (const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios()) {
    for (const sim::LegacyBlock &block : legacyBios->Blocks())
      blocks.push_back({block.address, block.size});
  }
  return blocks;
}

std::vector<RecordReport> Records(ScenarioMachine &machine, const Scenario &scenario,
                                  const RunResult &run, const std::vector<ChainReport> &chains) {
  sim::Producer &producer = machine.Machine().Producer();
  std::vector<RecordReport> records;
  // The scenario's records and the run's ids are matched by index, so the run must hold an id for
  // each description, in the same order.
  for (size_t i = 0; i < scenario.records.size(); ++i) {
    const RecordDescription &description = scenario.records[i];
    const sim::Producer::RecordId id = run.records[i];
    RecordReport record;
    record.when = WhenName(description.when);
    record.number = description.number;
    record.length = description.length;
    record.published = producer.Handle(id) != nullptr;
    record.block = producer.CopyAddress(id);
    record.imageUntouched = producer.Image(id) == producer.OriginalImage(id);
    if (record.block) {
      // CopyBytes is dereferenced unchecked, relying on the producer to have bytes whenever it has
      // a copy address; keep this inside the block test.
      const std::vector<uint8_t> copy = *producer.CopyBytes(id);
      const std::vector<uint8_t> &image = producer.Image(id);
      // The copy may be shorter than the image and still match, as only its own length is
      // compared. The size test comes first because std::equal would otherwise read past the end
      // of a shorter image.
      record.copyMatchesImage =
          copy.size() <= image.size() && std::equal(copy.begin(), copy.end(), image.begin());
      if (copy.size() >= 4) {
        // Bytes 0-3 hold a real-mode far pointer, little-endian with the offset first: 34 12 00 F0
        // is F000:1234.
        record.link = FarPointer{static_cast<uint16_t>(copy[2] | copy[3] << 8),
                                 static_cast<uint16_t>(copy[0] | copy[1] << 8)};
      }
      record.installed = OnChain(chains, description.number, *record.block);
    }
    records.push_back(record);
  }
  return records;
}

} // namespace

Report GatherDriverReport(ScenarioMachine &machine, const Scenario &scenario, const RunResult &run,
                          const CallRecorder &recorder) {
  sim::Machine &simulated = machine.Machine();
  Report report;
  report.scenario = scenario.name;
  report.status = StatusName(run.entryStatus);
  report.steps = GatherSteps(machine, recorder, CallText(machine, run));
  report.ivtBefore = run.ivtBefore;
  for (unsigned vector = 0; vector < report.ivtAfter.size(); ++vector) {
    const REAL_MODE_FAR_POINTER pointer = simulated.Vector(vector);
    report.ivtAfter[vector] = {pointer.Segment, pointer.Offset};
    // Only the end values are compared, so a vector that was changed and then put back counts as
    // unchanged and gets no chain.
    if (!(report.ivtAfter[vector] == report.ivtBefore[vector])) {
      report.ivtChanges.push_back(
          {static_cast<uint8_t>(vector), report.ivtBefore[vector], report.ivtAfter[vector]});
    }
  }
  report.chains = TraceChains(machine, report.ivtChanges);
  report.blocks = Blocks(machine);
  report.pageZero.mapping = MappingName(scenario.machine.pageZero.mapping);
  // The earlier entry has to come from the run, which saved it; the machine can now give just the
  // present one, read on the next line.
  report.pageZero.before.entry = run.pageZeroBefore;
  report.pageZero.after.entry = simulated.PageZeroEntry();
  report.pageZero.flushes = simulated.Cpu().Flushes();
  report.breakpoints = simulated.Cpu().Breakpoints();
  // Filtering by cause keeps out the breaches logged under other causes, such as those of the
  // idle, which are reported with their own parts.
  report.deviceBreaches = machine.Breaches().CausedBy(sim::kDriverCause);
  report.legacyBiosCalls = LegacyBiosCalls(machine);
  report.records = Records(machine, scenario, run, report.chains);
  return report;
}

// Fills the parts GatherDriverReport leaves at their defaults; a Report rendered without this call
// shows zero accesses and an empty serial line. The tally must have been listening during the run,
// since it counts accesses as they happen.
void GatherSessionParts(Report &report, ScenarioMachine &machine, const AccessTally &tally) {
  report.accessCounts = CountAccesses(machine, tally);
  report.serial = GatherSerial(machine);
  report.uart = GatherUart(machine, tally);
}

} // namespace lhs
