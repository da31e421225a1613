#include "Simulator/Firmware/LegacyBios.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include <Csm/LegacyRegion.h>

#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

LegacyBios::LegacyBios(PhysicalMemory &memory) : memory_(memory) {
  Reset();
}

void LegacyBios::Reset() {
  // The instance is memory the driver holds a pointer to.
  instance_ = {};
  instance_.protocol.GetLegacyRegion = GetLegacyRegionEntry;
  instance_.protocol.CopyLegacyRegion = CopyLegacyRegionEntry;
  instance_.owner = this;
  faults_.Clear();
  copyObservers_.clear();
  calls_.clear();
  blocks_.clear();
  copies_.clear();
  taken_.clear();
}

EFI_STATUS EFIAPI LegacyBios::GetLegacyRegionEntry(EFI_LEGACY_BIOS_PROTOCOL *self, UINTN size,
                                                   UINTN region, UINTN alignment, VOID **address) {
  return reinterpret_cast<Instance *>(self)->owner->GetLegacyRegion(size, region, alignment,
                                                                    address);
}

EFI_STATUS EFIAPI LegacyBios::CopyLegacyRegionEntry(EFI_LEGACY_BIOS_PROTOCOL *self, UINTN size,
                                                    VOID *address, VOID *source) {
  return reinterpret_cast<Instance *>(self)->owner->CopyLegacyRegion(size, address, source);
}

void LegacyBios::AddCopyObserver(std::function<void(const LegacyCopy &)> observer) {
  copyObservers_.push_back(std::move(observer));
}

EFI_STATUS LegacyBios::Record(LegacyBiosCall call) {
  calls_.push_back(call);
  return call.status;
}

void LegacyBios::Reserve(uint64_t address, uint64_t size) {
  Take(address, size);
}

void LegacyBios::Take(uint64_t address, uint64_t size) {
  if (size == 0)
    return;
  uint64_t start = address;
  uint64_t end = address + size < address ? UINT64_MAX : address + size;
  // Merged with every range it overlaps or touches, so that blocks handed
  // out side by side stay one range however many there are. The first range
  // merged keeps its node, grown in place when it starts at or below the new
  // one (blocks handed out lowest first), its key rewritten through a node
  // handle otherwise: a merge costs no allocation.
  auto it = taken_.upper_bound(start);
  if (it != taken_.begin() && std::prev(it)->second >= start)
    --it;
  if (it != taken_.end() && it->first <= start) {
    const auto grown = it++;
    end = std::max(end, grown->second);
    while (it != taken_.end() && it->first <= end) {
      end = std::max(end, it->second);
      it = taken_.erase(it);
    }
    grown->second = end;
    return;
  }
  // Every range left to merge starts above the new one.
  decltype(taken_)::node_type kept;
  while (it != taken_.end() && it->first <= end) {
    end = std::max(end, it->second);
    if (kept.empty()) {
      const auto next = std::next(it);
      kept = taken_.extract(it);
      it = next;
    } else {
      it = taken_.erase(it);
    }
  }
  if (kept.empty()) {
    taken_.emplace(start, end);
    return;
  }
  kept.key() = start;
  kept.mapped() = end;
  taken_.insert(std::move(kept));
}

// Lowest aligned address in [start, end) where `size` bytes are free; 0 when
// there is none. From the taken range at or below the first candidate
// upwards: the candidate only moves up, past each range it would overlap.
uint64_t LegacyBios::FindFree(uint64_t size, uint64_t start, uint64_t end,
                              uint64_t alignment) const {
  uint64_t candidate = LegacyRegionAlignUp(start, alignment);
  auto it = taken_.upper_bound(candidate);
  if (it != taken_.begin())
    --it;
  for (; it != taken_.end(); ++it) {
    const auto &[takenStart, takenEnd] = *it;
    if (candidate >= end || size > end - candidate)
      return 0;
    if (takenStart > candidate && size <= takenStart - candidate)
      return candidate;
    if (takenEnd > candidate) {
      if (takenEnd >= end)
        return 0;
      candidate = LegacyRegionAlignUp(takenEnd, alignment);
    }
  }
  return candidate < end && size <= end - candidate ? candidate : 0;
}

EFI_STATUS LegacyBios::GetLegacyRegion(UINTN size, UINTN region, UINTN alignment, VOID **address) {
  LegacyBiosCall call{
      LegacyBiosService::GetLegacyRegion, size, region, alignment, 0, nullptr, EFI_SUCCESS, false};
  const auto fault = faults_.Take(LegacyBiosService::GetLegacyRegion);
  if (fault && fault->kind == LegacyBiosFaultKind::Fail) {
    call.status = fault->status;
    call.injected = true;
    return Record(call);
  }
  UINT64 start = 0;
  UINT64 end = 0;
  if (address == nullptr || size == 0 || !LegacyRegionBounds(region, &start, &end)) {
    call.status = EFI_INVALID_PARAMETER;
    return Record(call);
  }
  const uint64_t align = LegacyRegionAlignment(alignment);

  uint64_t block = 0;
  if (fault && fault->kind == LegacyBiosFaultKind::AboveOneMiB) {
    block = LegacyRegionAlignUp(kLegacyRegionEnd - size + 1, 16);
  } else {
    block = FindFree(size, start, end, align);
    if (block == 0) {
      call.status = EFI_OUT_OF_RESOURCES;
      return Record(call);
    }
    if (fault && fault->kind == LegacyBiosFaultKind::Misaligned)
      block += 8;
  }
  call.injected = fault.has_value();
  blocks_.push_back({block, size});
  Take(block, size);
  *address = reinterpret_cast<VOID *>(static_cast<uintptr_t>(block));
  call.address = block;
  return Record(call);
}

EFI_STATUS LegacyBios::CopyLegacyRegion(UINTN size, VOID *address, VOID *source) {
  const uint64_t destination = reinterpret_cast<uintptr_t>(address);
  LegacyBiosCall call{
      LegacyBiosService::CopyLegacyRegion, size, 0, 0, destination, source, EFI_SUCCESS, false};
  if (auto fault = faults_.Take(LegacyBiosService::CopyLegacyRegion)) {
    call.status = fault->status;
    call.injected = true;
    return Record(call);
  }
  // Only the shadowed legacy region can be written this way.
  if (source == nullptr || destination < kLegacyRegionStart || destination > kLegacyRegionEnd ||
      size > kLegacyRegionEnd - destination) {
    call.status = EFI_ACCESS_DENIED;
    return Record(call);
  }
  memory_.WriteBytes(destination, std::span(static_cast<const uint8_t *>(source), size));
  copies_.push_back({destination, size, source});
  Record(call);
  const LegacyCopy copy = copies_.back();
  for (auto &observer : copyObservers_)
    observer(copy);
  return EFI_SUCCESS;
}

} // namespace sim
