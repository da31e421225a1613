// Follows each changed vector through the copies it leads to: a pointer at
// offset 4 of an installed copy leads to that copy's link in its bytes 0-3;
// any other pointer is the vector that was there before the first hook.
#include <set>

#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"

namespace lhs {
namespace {

uint64_t Linear(FarPointer pointer) {
  return uint64_t{pointer.segment} * 16 + pointer.offset;
}

bool IsCopyEntry(const sim::LegacyBios *legacyBios, uint64_t linear) {
  if (legacyBios == nullptr || linear < 4)
    return false;
  for (const sim::LegacyCopy &copy : legacyBios->Copies()) {
    if (copy.address == linear - 4)
      return true;
  }
  return false;
}

} // namespace

std::vector<ChainReport> TraceChains(ScenarioMachine &machine,
                                     const std::vector<IvtChange> &changes) {
  const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios();
  const sim::PhysicalMemory &memory = machine.Machine().Memory();
  std::vector<ChainReport> chains;
  for (const IvtChange &change : changes) {
    ChainReport chain{change.vector, {}, change.after};
    std::set<uint64_t> seen;
    FarPointer pointer = change.after;
    while (IsCopyEntry(legacyBios, Linear(pointer))) {
      if (!seen.insert(Linear(pointer)).second) {
        chain.endsInCopyLoop = true;
        break;
      }
      chain.copies.push_back(pointer);
      const uint64_t block = Linear(pointer) - 4;
      pointer = {memory.Read16(block + 2), memory.Read16(block)};
    }
    chain.original = pointer;
    chains.push_back(chain);
  }
  return chains;
}

} // namespace lhs
