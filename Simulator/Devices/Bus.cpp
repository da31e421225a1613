/*
 * Routes each access to the mapped device that claims it, answers all ones where none does, and
 * accounts for it in the trace. Lookup goes through a table of address segments, built from the
 * mappings on first use. A read inside an open repeat window is answered from the kept value; any
 * other read ends the windows, asks the device and may open a new one. Writes and changes to the
 * mappings or required claims end the windows too, since a kept answer rests on them.
 */
#include "Simulator/Devices/Bus.h"

#include <algorithm>

#include "Simulator/Binding.h"

namespace sim {

void Bus::Map(uint64_t base, uint64_t length, BusDevice &device) {
  mappings_.push_back({base, length, &device});
  decodeBuilt_ = false;
  EndRepeatWindows();
}

void Bus::Unmap(const BusDevice &device) {
  std::erase_if(mappings_, [&device](const Mapping &m) { return m.device == &device; });
  // Erasing shifts the positions that candidates_ refers to, so the old table must not be used
  // again.
  decodeBuilt_ = false;
  EndRepeatWindows();
}

namespace {

// The last address of a mapping, kept inside the 64-bit space.
uint64_t LastOf(uint64_t base, uint64_t length) {
  // Compares before adding, since the sum may wrap: base 0xFFFFFFFFFFFFF000 with length 0x2000
  // ends at UINT64_MAX. Callers rule out length 0 first, as length - 1 would wrap.
  return length - 1 > UINT64_MAX - base ? UINT64_MAX : base + (length - 1);
}

} // namespace

// Cuts the space at each mapping's start and just past its end. With [0x0, 0x100) mapped first and
// [0x40, 0x48) second, 0x0-0x3F and 0x48-0xFF list the first alone, and 0x40-0x47 lists the
// second, then the first.
void Bus::BuildDecode() const {
  std::vector<uint64_t> edges; // where a segment may start
  edges.reserve(2 * mappings_.size());
  for (const Mapping &m : mappings_) {
    if (m.length == 0)
      continue;
    edges.push_back(m.base);
    const uint64_t last = LastOf(m.base, m.length);
    if (last != UINT64_MAX)
      edges.push_back(last + 1);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  segments_.clear();
  candidates_.clear();
  segments_.reserve(edges.size());
  candidates_.reserve(2 * edges.size()); // most segments lie under one or two mappings
  for (size_t e = 0; e < edges.size(); ++e) {
    const uint64_t first = edges[e];
    const uint64_t last = e + 1 < edges.size() ? edges[e + 1] - 1 : UINT64_MAX;
    const size_t start = candidates_.size();
    for (size_t i = mappings_.size(); i-- > 0;) {
      const Mapping &m = mappings_[i];
      // Testing the segment's first address is enough, because no mapping starts or ends inside a
      // segment.
      if (m.length != 0 && m.base <= first && LastOf(m.base, m.length) >= first)
        candidates_.push_back(i);
    }
    if (candidates_.size() > start)
      segments_.push_back({first, last, start, candidates_.size() - start});
  }
  lastSegment_ = 0;
  // First above last makes the gap empty; one kept from the old mappings could hide a newly mapped
  // device.
  gapFirst_ = 1;
  gapLast_ = 0;
  decodeBuilt_ = true;
}

const Bus::Segment *Bus::SegmentOf(uint64_t address) const {
  if (!decodeBuilt_)
    BuildDecode();
  if (lastSegment_ < segments_.size()) {
    const Segment &last = segments_[lastSegment_];
    if (address >= last.first && address <= last.last)
      return &last;
  }
  if (address >= gapFirst_ && address <= gapLast_)
    return nullptr;
  const auto next =
      std::upper_bound(segments_.begin(), segments_.end(), address,
                       [](uint64_t a, const Segment &segment) { return a < segment.first; });
  if (next == segments_.begin() || address > std::prev(next)->last) {
    // Between segments, where nothing is mapped (a port the driver writes
    // to no device): the gap is kept, as the last segment is.
    gapFirst_ = next == segments_.begin() ? 0 : std::prev(next)->last + 1;
    gapLast_ = next == segments_.end() ? UINT64_MAX : next->first - 1;
    return nullptr;
  }
  const auto found = std::prev(next);
  lastSegment_ = static_cast<size_t>(found - segments_.begin());
  return &*found;
}

void Bus::RequireClaim(uint64_t base, uint64_t length, std::string device, std::string rule) {
  claimed_.push_back({base, length, std::move(device), std::move(rule)});
  EndRepeatWindows();
}

const Bus::Mapping *Bus::Find(uint64_t address) const {
  const Segment *segment = SegmentOf(address);
  if (segment == nullptr)
    return nullptr;
  for (size_t k = 0; k < segment->count; ++k) {
    const Mapping &m = mappings_[candidates_[segment->candidates + k]];
    if (m.device->Claims(address - m.base))
      return &m;
  }
  return nullptr;
}

void Bus::CheckClaimed(uint64_t address) const {
  for (const ClaimedRange &range : claimed_) {
    // Subtracting the base avoids computing base + length, which could wrap.
    if (address >= range.base && address - range.base < range.length)
      RecordRuleBreach(range.device, range.rule);
  }
}

namespace {
uint64_t AllOnes(unsigned width) {
  // Shifting a 64-bit value by 64 is undefined, so that width has its own branch; width 8 gives
  // 0xFF.
  return width >= 64 ? ~0ULL : (1ULL << width) - 1;
}
} // namespace

uint64_t Bus::ReadWatched(uint64_t address, unsigned width) {
  if (!repeat_.Covers(width, address, clock_.Now()))
    return ReadDevice(address, width);
  CountRepeatServed();
  return ServeRepeat(address, width);
}

// What the ordinary path does but ask the device: a listener or the
// observer that records a breach finds the same access in flight.
uint64_t Bus::ServeRepeat(uint64_t address, unsigned width) {
  Access access{readKind_, width, address, repeat_.Value()};
  BusAccessInFlight inFlight(access, trace_.Total(), BusAccessInFlight::kAnswered);
  trace_.Record(access);
  if (observer_ != nullptr)
    observer_->Accessed(access, clock_.Now());
  return access.value;
}

uint64_t Bus::ReadDevice(uint64_t address, unsigned width) {
  EndRepeatWindows();
  // Sampled before the device runs, so that an event during the read shows as a different count
  // below.
  const uint64_t events = MachineEvents();
  const Mapping *mapping = Find(address);
  Access access{readKind_, width, address, 0};
  BusAccessInFlight inFlight(access, trace_.Total());
  uint64_t value = AllOnes(width);
  if (mapping != nullptr)
    value = mapping->device->Read(address - mapping->base, width) & AllOnes(width);
  else
    CheckClaimed(address);
  inFlight.Complete(value);
  // Nothing else happened during the read (no breach, no change made by the
  // device's own callbacks): its answer may be kept.
  if (mapping != nullptr && events == MachineEvents() && ServingRepeatedReads()) {
    // The device speaks only for its own answer. The time is then cut to how long the claims hold,
    // since another mapping could take the address over.
    uint64_t until = mapping->device->SameAnswerUntilNs(address - mapping->base, width);
    if (until > clock_.Now())
      until = std::min(until, ClaimsHoldUntilNs(address, *mapping));
    if (until > clock_.Now())
      repeat_.Open(width, address, value, until, events);
  }
  trace_.Record(access);
  if (observer_ != nullptr)
    observer_->Accessed(access, clock_.Now());
  return value;
}

// Devices asked before the claiming one count too: they declined, and one that began to claim
// would answer instead. If a declining device gives 500 and the claiming one 900, the result is
// 500.
uint64_t Bus::ClaimsHoldUntilNs(uint64_t address, const Mapping &claimed) const {
  const Segment *segment = SegmentOf(address);
  uint64_t until = kSameForever;
  for (size_t k = 0; segment != nullptr && k < segment->count; ++k) {
    const Mapping &m = mappings_[candidates_[segment->candidates + k]];
    until = std::min(until, m.device->SameClaimUntilNs(address - m.base));
    if (&m == &claimed)
      break;
  }
  return until;
}

void Bus::Write(uint64_t address, unsigned width, uint64_t value) {
  clock_.Advance(accessCostNs_);
  EndRepeatWindows();
  value &= AllOnes(width);
  Access access{writeKind_, width, address, value};
  BusAccessInFlight inFlight(access, trace_.Total());
  // Recorded before the device acts, so listeners see the write ahead of its effects; a device
  // read is recorded afterwards, once its value is known.
  trace_.Record(access);
  if (const Mapping *mapping = Find(address))
    mapping->device->Write(address - mapping->base, width, value);
  else
    CheckClaimed(address);
  if (observer_ != nullptr)
    observer_->Accessed(access, clock_.Now());
}

} // namespace sim
