// The simulated machine a test or tool builds: physical memory with the
// real-mode vector table and page tables in it, the processor, the firmware
// with its boot services and (optionally) the Legacy BIOS protocol, and the
// producers of hook records. While it lives, the host platform backend
// routes the driver's accesses to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Protocol/LegacyInterruptHook.h>
#include <Uefi.h>

#include "Simulator/Binding.h"
#include "Simulator/Cpu/Cpu.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Simulator/Firmware/Firmware.h"
#include "Simulator/Firmware/LegacyBios.h"
#include "Simulator/Firmware/Producer.h"
#include "Simulator/Memory/PageTables.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

struct MachineOptions {
  // How address 0 is mapped; with a 4 KiB page its entry starts closed.
  PageTableOptions pageTables{};
  bool legacyBios = true; // install the Legacy BIOS protocol
  // The compatibility module's 16-bit BIOS at 0xF0000 (the whole F000
  // segment is its own, never handed out), its BIOS data area, and the 8259
  // pair programmed as it leaves them. Without it every vector still points
  // at F000:(0x100 + 4n), where no code lies.
  bool bios = true;
  // The shadowed legacy region refuses writes but CopyLegacyRegion's (the
  // processor runs with CR0.WP set, as firmware does).
  bool legacyRegionReadOnly = true;
  std::vector<BootServiceFault> bootServiceFaults;
  std::vector<LegacyBiosFault> legacyBiosFaults;
  // The serial devices: CMOS, LPC bridge, Super I/O and the debug UART.
  PlatformOptions devices{};
};

// What the page-zero entry held at one point of a notification.
struct PageZeroSample {
  std::string point; // "enter", the name of a boot service called inside, "leave"
  uint64_t entry;
};

class Machine {
public:
  explicit Machine(const MachineOptions &options = {});
  // The firmware has the machine again: see Pit8254::CheckLeftAsFound.
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // Ends the run as the destructor does and makes this the machine that
  // `options` build, in place, for a fuzzer's next input: the memory's
  // written pages cleared, the processor, the firmware, the Legacy BIOS
  // model and the producer reset, the devices built anew where they stood,
  // the breaches of the run handed over as at the end of the binding. What
  // it costs is what the run used, not the machine's size. Only while no
  // other binding is inside the machine's.
  void Reset(const MachineOptions &options);

  PhysicalMemory &Memory() { return memory_; }
  sim::Cpu &Cpu() { return cpu_; }
  sim::Firmware &Firmware() { return firmware_; }
  sim::LegacyBios *LegacyBios() { return legacyBios_ ? &*legacyBios_ : nullptr; }
  sim::Producer &Producer() { return producer_; }
  PlatformDevices &Devices() { return *devices_; }
  const sim::PageTables &PageTables() const { return tables_; }
  bool HasBios() const { return bios_; }
  // The rules the driver broke on this machine; see Simulator/RuleBreaches.h.
  RuleBreaches &Breaches() { return binding_.Breaches(); }

  // Calls a driver's image entry as the firmware's image loader does.
  EFI_STATUS StartImage(EFI_IMAGE_ENTRY_POINT entry);

  // Each vector n starts as F000:(n * 4 + 0x100), the BIOS's entry for it
  // and a value no installer computes, so a changed entry stands out.
  static constexpr REAL_MODE_FAR_POINTER InitialVector(unsigned number) {
    return {static_cast<UINT16>(number * 4 + 0x100), 0xF000};
  }
  REAL_MODE_FAR_POINTER Vector(unsigned number) const;
  // Points vector n at a handler of the firmware's own. A handler inside the
  // legacy region occupies kFirmwareHandlerSize bytes there (the initial
  // ones sit side by side), which the Legacy BIOS model then never hands
  // out: a copy into a block must not overwrite a handler a chain ends in.
  void SetVector(unsigned number, REAL_MODE_FAR_POINTER vector);
  static constexpr uint64_t kFirmwareHandlerSize = 4;
  // Puts bytes of the firmware's own into memory before the driver runs
  // (code a scenario places, data its handlers use). Inside the legacy
  // region they occupy what they cover, as a handler a vector points at
  // does: the Legacy BIOS model never hands that memory out.
  void PlaceFirmwareBytes(uint64_t address, std::span<const uint8_t> bytes);

  // The entry mapping page 0 (4 KiB mapping only) and its samples around
  // and inside every notification.
  std::optional<uint64_t> PageZeroEntry() const;
  const std::vector<PageZeroSample> &PageZeroSamples() const { return pageZeroSamples_; }

private:
  // What the constructor and a reset do to the parts as they are new.
  void SetUp(const MachineOptions &options);
  Binding Parts();
  void PlaceInitialVectors();
  void WatchPageZero();
  void PlaceBios();
  void WatchTimer();

  PhysicalMemory memory_;
  sim::Cpu cpu_;
  sim::PageTables tables_;
  sim::Firmware firmware_;
  std::optional<sim::LegacyBios> legacyBios_;
  sim::Producer producer_;
  std::vector<PageZeroSample> pageZeroSamples_;
  // Built anew in the same place by a reset: the device models' own state
  // is theirs to define, and a new one is what a reset must equal.
  std::optional<PlatformDevices> devices_;
  bool bios_ = true;
  // Declared last: every part exists for as long as it is bound.
  ScopedBinding binding_;
};

} // namespace sim
