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

} // namespace

std::vector<ChainReport> FollowChains(const std::vector<IvtChange> &changes,
                                      const CopyLinkAt &linkOfCopyAt) {
  std::vector<ChainReport> chains;
  for (const IvtChange &change : changes) {
    ChainReport chain{change.vector, {}, change.after};
    std::set<uint64_t> seen;
    FarPointer pointer = change.after;
    while (Linear(pointer) >= 4) {
      const std::optional<FarPointer> link = linkOfCopyAt(Linear(pointer) - 4);
      if (!link)
        break;
      if (!seen.insert(Linear(pointer)).second) {
        chain.endsInCopyLoop = true;
        break;
      }
      chain.copies.push_back(pointer);
      pointer = *link;
    }
    chain.original = pointer;
    chains.push_back(chain);
  }
  return chains;
}

std::vector<ChainReport> TraceChains(ScenarioMachine &machine,
                                     const std::vector<IvtChange> &changes) {
  const sim::LegacyBios *legacyBios = machine.Machine().LegacyBios();
  const sim::PhysicalMemory &memory = machine.Machine().Memory();
  return FollowChains(changes, [&](uint64_t block) -> std::optional<FarPointer> {
    if (legacyBios == nullptr)
      return std::nullopt;
    for (const sim::LegacyCopy &copy : legacyBios->Copies()) {
      if (copy.address == block)
        return FarPointer{memory.Read16(block + 2), memory.Read16(block)};
    }
    return std::nullopt;
  });
}

} // namespace lhs
