// The Legacy BIOS protocol of a Compatibility Support Module, as far as the
// legacy region goes. The region is the shadow RAM from 0xE0000 to 0xFFFFF,
// two 64 KiB blocks that the chipset keeps read-only for real-mode code;
// GetLegacyRegion reserves a part of it for good and CopyLegacyRegion
// unlocks the shadow, writes, and locks it again. So nothing but
// CopyLegacyRegion puts bytes there: a direct write by a driver would show
// in the driver's physical-memory access log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <Csm/LegacyRegion.h>
#include <Protocol/LegacyBios.h>

#include "Simulator/Firmware/Faults.h"

namespace sim {

class PhysicalMemory;

// Where blocks come from and how they are placed: Include/Csm/LegacyRegion.h,
// which the provider under OVMF follows too.
inline constexpr uint64_t kLegacyRegionStart = LEGACY_REGION_BASE;
inline constexpr uint64_t kLegacyBlockSize =
    LEGACY_REGION_BLOCK_SIZE; // the E0000 and the F0000 block
inline constexpr uint64_t kLegacyRegionEnd = LEGACY_REGION_END;

enum class LegacyBiosService { GetLegacyRegion, CopyLegacyRegion };

enum class LegacyBiosFaultKind {
  Fail,        // the call returns `status`, reserving or copying nothing
  Misaligned,  // GetLegacyRegion hands out a block 8 bytes off the asked alignment
  AboveOneMiB, // GetLegacyRegion hands out a 16-byte aligned block that ends above 1 MiB
};

struct LegacyBiosFault {
  LegacyBiosService service;
  unsigned call = 1; // counted from 1 per service
  LegacyBiosFaultKind kind = LegacyBiosFaultKind::Fail;
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
};

struct LegacyBiosCall {
  LegacyBiosService service;
  uint64_t size;
  uint64_t region;    // GetLegacyRegion
  uint64_t alignment; // GetLegacyRegion
  uint64_t address;   // the block handed out, or the copy's destination
  const void *source; // CopyLegacyRegion
  EFI_STATUS status;
  bool injected;
};

struct LegacyBlock {
  uint64_t address;
  uint64_t size;
};

struct LegacyCopy {
  uint64_t address;
  uint64_t size;
  const void *source;
};

class LegacyBios {
public:
  explicit LegacyBios(PhysicalMemory &memory);
  LegacyBios(const LegacyBios &) = delete;
  LegacyBios &operator=(const LegacyBios &) = delete;

  // Back to the state a new model has: the region all free, nothing
  // called, no fault planned, no observer. The protocol stays where it is.
  void Reset();

  EFI_LEGACY_BIOS_PROTOCOL *Protocol() { return &instance_.protocol; }

  void AddFault(const LegacyBiosFault &fault) { faults_.Add(fault); }
  // Memory of the region that the firmware's own code occupies (the
  // handlers the vector table points at): never handed out.
  void Reserve(uint64_t address, uint64_t size);
  // Observers run, in the order added, after every successful copy, e.g.
  // to publish a record from inside the notification that installed another.
  void AddCopyObserver(std::function<void(const LegacyCopy &)> observer);

  const std::vector<LegacyBiosCall> &Calls() const { return calls_; }
  const std::vector<LegacyBlock> &Blocks() const { return blocks_; }
  const std::vector<LegacyCopy> &Copies() const { return copies_; }

  EFI_STATUS GetLegacyRegion(UINTN size, UINTN region, UINTN alignment, VOID **address);
  EFI_STATUS CopyLegacyRegion(UINTN size, VOID *address, VOID *source);

private:
  // The protocol comes first, so a `This` pointer leads back to the model.
  struct Instance {
    EFI_LEGACY_BIOS_PROTOCOL protocol;
    LegacyBios *owner;
  };
  static EFI_STATUS EFIAPI GetLegacyRegionEntry(EFI_LEGACY_BIOS_PROTOCOL *self, UINTN size,
                                                UINTN region, UINTN alignment, VOID **address);
  static EFI_STATUS EFIAPI CopyLegacyRegionEntry(EFI_LEGACY_BIOS_PROTOCOL *self, UINTN size,
                                                 VOID *address, VOID *source);

  void Take(uint64_t address, uint64_t size);
  uint64_t FindFree(uint64_t size, uint64_t start, uint64_t end, uint64_t alignment) const;
  EFI_STATUS Record(LegacyBiosCall call);

  PhysicalMemory &memory_;
  Instance instance_{};
  FaultSchedule<LegacyBiosService, LegacyBiosFault> faults_;
  std::vector<std::function<void(const LegacyCopy &)>> copyObservers_;
  std::vector<LegacyBiosCall> calls_;
  std::vector<LegacyBlock> blocks_;
  std::vector<LegacyCopy> copies_;
  // Every range not to hand out (blocks and reservations) as disjoint
  // [start, end) ranges by start address, overlapping and touching ones
  // merged (an injected misaligned block overlaps its neighbour): a search
  // starts at its first candidate in logarithmic time.
  std::map<uint64_t, uint64_t> taken_;
};

} // namespace sim
