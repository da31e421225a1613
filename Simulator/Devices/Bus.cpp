#include "Simulator/Devices/Bus.h"

#include <algorithm>

#include "Simulator/Binding.h"

namespace sim {

void Bus::Map(uint64_t base, uint64_t length, BusDevice &device) {
  mappings_.push_back({base, length, &device});
  decodeBuilt_ = false;
}

void Bus::Unmap(const BusDevice &device) {
  std::erase_if(mappings_, [&device](const Mapping &m) { return m.device == &device; });
  decodeBuilt_ = false;
}

namespace {

// The last address of a mapping, kept inside the 64-bit space.
uint64_t LastOf(uint64_t base, uint64_t length) {
  return length - 1 > UINT64_MAX - base ? UINT64_MAX : base + (length - 1);
}

} // namespace

void Bus::BuildDecode() const {
  std::vector<uint64_t> edges; // where a segment may start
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
  for (size_t e = 0; e < edges.size(); ++e) {
    const uint64_t first = edges[e];
    const uint64_t last = e + 1 < edges.size() ? edges[e + 1] - 1 : UINT64_MAX;
    const size_t start = candidates_.size();
    for (size_t i = mappings_.size(); i-- > 0;) {
      const Mapping &m = mappings_[i];
      if (m.length != 0 && m.base <= first && LastOf(m.base, m.length) >= first)
        candidates_.push_back(i);
    }
    if (candidates_.size() > start)
      segments_.push_back({first, last, start, candidates_.size() - start});
  }
  lastSegment_ = 0;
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
  const auto next =
      std::upper_bound(segments_.begin(), segments_.end(), address,
                       [](uint64_t a, const Segment &segment) { return a < segment.first; });
  if (next == segments_.begin())
    return nullptr;
  const auto found = std::prev(next);
  if (address > found->last)
    return nullptr;
  lastSegment_ = static_cast<size_t>(found - segments_.begin());
  return &*found;
}

void Bus::RequireClaim(uint64_t base, uint64_t length, std::string device, std::string rule) {
  claimed_.push_back({base, length, std::move(device), std::move(rule)});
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
    if (address >= range.base && address - range.base < range.length)
      RecordRuleBreach(range.device, range.rule);
  }
}

namespace {
uint64_t AllOnes(unsigned width) {
  return width >= 64 ? ~0ULL : (1ULL << width) - 1;
}
} // namespace

uint64_t Bus::Read(uint64_t address, unsigned width) {
  clock_.Advance(accessCostNs_);
  const Mapping *mapping = Find(address);
  BusAccessInFlight inFlight({readKind_, width, address, 0}, trace_.Total());
  uint64_t value = AllOnes(width);
  if (mapping != nullptr)
    value = mapping->device->Read(address - mapping->base, width) & AllOnes(width);
  else
    CheckClaimed(address);
  inFlight.Complete(value);
  const Access access{readKind_, width, address, value};
  trace_.Record(access);
  if (observer_ != nullptr)
    observer_->Accessed(access, clock_.Now());
  return value;
}

void Bus::Write(uint64_t address, unsigned width, uint64_t value) {
  clock_.Advance(accessCostNs_);
  value &= AllOnes(width);
  const Access access{writeKind_, width, address, value};
  BusAccessInFlight inFlight(access, trace_.Total());
  trace_.Record(access);
  if (const Mapping *mapping = Find(address))
    mapping->device->Write(address - mapping->base, width, value);
  else
    CheckClaimed(address);
  if (observer_ != nullptr)
    observer_->Accessed(access, clock_.Now());
}

} // namespace sim
