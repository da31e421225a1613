/*
 * Assembles the simulated machine from its memory, processor, firmware, devices and optional
 * Legacy BIOS model, and rebuilds it in place for another run. The constructor and Reset both end
 * in SetUp, which builds the page tables before the processor loads them and adds the planned
 * service faults and the observers after the vectors and the BIOS are placed. Whatever is placed
 * in the legacy region is also reserved with the Legacy BIOS model, so that it does not hand out
 * that memory. The timer is checked whenever control returns from the driver and before its
 * devices go away.
 */
#include "Simulator/Machine/Machine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <Csm/CompatibilityBios.h>
#include <IndustryStandard/Paging.h>

#include "Simulator/Machine/CompatibilityBiosImage.h"

#include "Simulator/Firmware/Guid.h"

namespace sim {

namespace {
constexpr unsigned kVectorCount = 256;
}

// The producer starts with no Legacy BIOS because none exists yet; SetUp hands it over. Parts()
// dereferences devices_, so devices_ must stay declared before binding_.
Machine::Machine(const MachineOptions &options)
    : producer_(firmware_, nullptr, memory_), devices_(std::in_place, options.devices),
      binding_(Parts()) {
  SetUp(options);
}

void Machine::Reset(const MachineOptions &options) {
  // Must come before the devices are replaced below, since it examines the timer of the run that
  // is ending.
  devices_->timer.CheckLeftAsFound();
  binding_.Restart();
  memory_.Reset();
  cpu_.Reset();
  firmware_.Reset();
  // A model that is no longer wanted is destroyed and an existing one is reused; one that is
  // wanted but absent is left for SetUp to create.
  if (!options.legacyBios)
    legacyBios_.reset();
  else if (legacyBios_)
    legacyBios_->Reset();
  pageZeroSamples_.clear();
  devices_.emplace(options.devices);
  // The old devices are gone, so the binding gets its pointers to ports, MMIO and UART afresh.
  binding_.Rebind(Parts());
  SetUp(options);
}

Binding Machine::Parts() {
  return Binding{.memory = &memory_,
                 .cpu = &cpu_,
                 .ports = &devices_->ports,
                 .mmio = &devices_->mmio,
                 .debugUart = devices_->AsBinding().debugUart,
                 .firmware = &firmware_};
}

void Machine::SetUp(const MachineOptions &options) {
  tables_ = BuildPageTables(memory_, options.pageTables);
  if (options.legacyBios && !legacyBios_)
    legacyBios_.emplace(memory_);
  // Follows the creation of the Legacy BIOS model, so the producer sees the current one, or null
  // when the options leave it out.
  producer_.Reset(LegacyBios());
  bios_ = options.bios;
  cpu_.LoadPageTables(tables_);
  if (legacyBios_) {
    EFI_HANDLE handle = nullptr;
    firmware_.Handles().Install(handle, kLegacyBiosProtocolGuid, legacyBios_->Protocol());
    for (const LegacyBiosFault &fault : options.legacyBiosFaults)
      legacyBios_->AddFault(fault);
  }
  if (options.legacyRegionReadOnly) {
    memory_.ReadOnly().Protect(kLegacyRegionStart, kLegacyRegionEnd - kLegacyRegionStart);
    // Keeps the other CR0 bits. On x86, supervisor writes ignore read-only page entries while WP
    // is clear.
    cpu_.SetCr0(cpu_.Cr0() | CR0_WP);
  }
  PlaceInitialVectors();
  if (bios_)
    PlaceBios();
  for (const BootServiceFault &fault : options.bootServiceFaults)
    firmware_.AddFault(fault);
  WatchPageZero();
  WatchTimer();
}

// What SetVector does for each vector with its initial value, done at once:
// the table in one write, and the handlers the vectors point at, side by
// side, reserved as one range.
void Machine::PlaceInitialVectors() {
  constexpr auto linear = [](REAL_MODE_FAR_POINTER vector) {
    return uint64_t{vector.Segment} * 16 + vector.Offset;
  };
  // InitialVector(0) is F000:0100, linear 0xF0100, and InitialVector(1) is 0xF0104: the handlers
  // touch without gap or overlap. The last, number 255, begins at 0xF04FC and ends at 0xF0500.
  static_assert(linear(InitialVector(1)) - linear(InitialVector(0)) == kFirmwareHandlerSize);
  static_assert(linear(InitialVector(0)) >= kLegacyRegionStart &&
                linear(InitialVector(kVectorCount - 1)) + kFirmwareHandlerSize <= kLegacyRegionEnd);
  std::array<uint8_t, kVectorCount * sizeof(REAL_MODE_FAR_POINTER)> table;
  for (unsigned n = 0; n < kVectorCount; ++n) {
    const REAL_MODE_FAR_POINTER vector = InitialVector(n);
    // Copies the structure as it lies in memory, offset before segment, which is the order the
    // real-mode table uses.
    std::memcpy(table.data() + n * sizeof vector, &vector, sizeof vector);
  }
  memory_.WriteBytes(0, table);
  if (legacyBios_)
    legacyBios_->Reserve(linear(InitialVector(0)), kVectorCount * kFirmwareHandlerSize);
}

// As the BIOS leaves the machine when it hands over: its segment filled,
// COM1 and the tick count in the data area.
void Machine::PlaceBios() {
  const std::span<const uint8_t> image = CompatibilityBiosImage();
  memory_.WriteBytes(COMPATIBILITY_BIOS_BASE, image);
  // The image must not be longer than the segment, or the unsigned subtraction would wrap.
  memory_.Fill(COMPATIBILITY_BIOS_BASE + image.size(), COMPATIBILITY_BIOS_SIZE - image.size(), 0);
  if (legacyBios_)
    legacyBios_->Reserve(COMPATIBILITY_BIOS_BASE, COMPATIBILITY_BIOS_SIZE);
  memory_.Write16(BDA_COM1_BASE, 0x3F8);
  // Sets the equipment word's serial-port count to one, matching the single COM1 base above, and
  // clears its other bits.
  memory_.Write16(BDA_EQUIPMENT, 1 << BDA_EQUIPMENT_SERIAL_SHIFT);
  memory_.Write32(BDA_TIMER_TICKS, 0);
  memory_.Write8(BDA_TIMER_OVERFLOW, 0);
}

void Machine::WatchPageZero() {
  // Larger pages have no entry for page 0 alone. Returning here is also what lets the observers
  // below dereference PageZeroEntry().
  if (!tables_.pageZeroEntry)
    return;
  firmware_.AddNotificationObserver([this](EFI_EVENT, bool entering) {
    pageZeroSamples_.push_back({entering ? "enter" : "leave", *PageZeroEntry()});
  });
  firmware_.AddCallObserver([this](const ServiceCall &call) {
    // Calls made outside a notification are left out, so the samples between an "enter" and its
    // "leave" belong to that notification.
    if (firmware_.Events().InNotification()) {
      pageZeroSamples_.push_back({call.name, *PageZeroEntry()});
    }
  });
}

EFI_STATUS Machine::StartImage(EFI_IMAGE_ENTRY_POINT entry) {
  const EFI_STATUS status = entry(firmware_.ImageHandle(), firmware_.SystemTable());
  devices_->timer.CheckLeftAsFound();
  return status;
}

Machine::~Machine() {
  devices_->timer.CheckLeftAsFound();
}

void Machine::WatchTimer() {
  // The firmware has the machine again after every notification.
  firmware_.AddNotificationObserver([this](EFI_EVENT, bool entering) {
    if (!entering)
      devices_->timer.CheckLeftAsFound();
  });
}

REAL_MODE_FAR_POINTER Machine::Vector(unsigned number) const {
  // Vector 8, for example, has its offset at 0x20 and its segment at 0x22.
  return {memory_.Read16(number * 4), memory_.Read16(number * 4 + 2)};
}

void Machine::SetVector(unsigned number, REAL_MODE_FAR_POINTER vector) {
  memory_.Write16(number * 4, vector.Offset);
  memory_.Write16(number * 4 + 2, vector.Segment);
  const uint64_t target = uint64_t{vector.Segment} * 16 + vector.Offset;
  // The reservation is cut at the end of the region: a handler starting two bytes before it
  // reserves two bytes, not four.
  if (legacyBios_ && target >= kLegacyRegionStart && target < kLegacyRegionEnd)
    legacyBios_->Reserve(target, std::min(kFirmwareHandlerSize, kLegacyRegionEnd - target));
}

void Machine::PlaceFirmwareBytes(uint64_t address, std::span<const uint8_t> bytes) {
  memory_.WriteBytes(address, bytes);
  // Only the part inside the legacy region is reserved. Bytes wholly outside it, or an empty span,
  // leave begin at or past end.
  const uint64_t begin = std::max(address, kLegacyRegionStart);
  const uint64_t end = std::min(address + bytes.size(), kLegacyRegionEnd);
  if (legacyBios_ && begin < end)
    legacyBios_->Reserve(begin, end - begin);
}

std::optional<uint64_t> Machine::PageZeroEntry() const {
  if (!tables_.pageZeroEntry)
    return std::nullopt;
  return memory_.Read64(*tables_.pageZeroEntry);
}

} // namespace sim
