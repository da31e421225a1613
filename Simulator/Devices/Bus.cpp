#include "Simulator/Devices/Bus.h"

#include <algorithm>

namespace sim {

void Bus::Map(uint64_t base, uint64_t length, BusDevice &device) {
  mappings_.push_back({base, length, &device});
}

void Bus::Unmap(const BusDevice &device) {
  std::erase_if(mappings_, [&device](const Mapping &m) { return m.device == &device; });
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

namespace {
uint64_t AllOnes(unsigned width) {
  return width >= 64 ? ~0ULL : (1ULL << width) - 1;
}
} // namespace

uint64_t Bus::Read(uint64_t address, unsigned width) {
  clock_.Advance(accessCostNs_);
  const Mapping *mapping = Find(address);
  uint64_t value =
      mapping != nullptr ? mapping->device->Read(address - mapping->base, width) : AllOnes(width);
  value &= AllOnes(width);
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
  trace_.Record(access);
  if (const Mapping *mapping = Find(address)) {
    mapping->device->Write(address - mapping->base, width, value);
  }
  if (observer_ != nullptr)
    observer_->Accessed(access, clock_.Now());
}

} // namespace sim
