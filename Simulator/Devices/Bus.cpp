#include "Simulator/Devices/Bus.h"

#include <algorithm>

#include "Simulator/Binding.h"

namespace sim {

void Bus::Map(uint64_t base, uint64_t length, BusDevice &device) {
  mappings_.push_back({base, length, &device});
}

void Bus::Unmap(const BusDevice &device) {
  std::erase_if(mappings_, [&device](const Mapping &m) { return m.device == &device; });
}

void Bus::RequireClaim(uint64_t base, uint64_t length, std::string device, std::string rule) {
  claimed_.push_back({base, length, std::move(device), std::move(rule)});
}

const Bus::Mapping *Bus::Find(uint64_t address) const {
  for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it) {
    if (address >= it->base && address - it->base < it->length &&
        it->device->Claims(address - it->base)) {
      return &*it;
    }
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
