// Where each firmware call of a run fell among the driver's port, MMIO and
// physical-memory accesses. The boot-services table and the Legacy BIOS
// protocol are function tables, so the recorder puts its own entries in
// them for the run: each notes the lengths of the access logs and hands the
// call on unchanged. Only one recorder may be active at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <Protocol/LegacyBios.h>
#include <Uefi.h>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Firmware/Firmware.h"
#include "Simulator/Firmware/LegacyBios.h"
#include "Simulator/Memory/MemoryAccessLog.h"

namespace lhs {

struct TracePosition {
  size_t bus = 0;    // entries of the port and MMIO trace made before
  size_t memory = 0; // entries of the driver's physical-memory log made before
};

// A Legacy BIOS call: its index in the model's call log, how many
// boot-service calls had begun before it, and where it fell in the traces.
struct LegacyCallMark {
  size_t call;
  size_t servicesBefore;
  TracePosition position;
};

// A function of the driver's start-up as it ran: a library constructor, the
// platform hook inside the serial port's, or the module entry.
struct StartupMark {
  std::string name;
  unsigned depth = 0;        // nesting among these functions
  size_t servicesBefore = 0; // boot-service calls begun before it began
  size_t servicesAfter = 0;  // and before it returned
  TracePosition position;
  uint64_t status = 0;
};

class CallRecorder {
public:
  CallRecorder(sim::Firmware &firmware, sim::LegacyBios *legacyBios, const sim::AccessTrace &trace,
               const sim::MemoryAccessLog &memoryLog);
  ~CallRecorder();
  CallRecorder(const CallRecorder &) = delete;
  CallRecorder &operator=(const CallRecorder &) = delete;

  // Where boot-service call `index` of the firmware's log began, when it was
  // made through the table (notifications are the firmware's own).
  std::optional<TracePosition> BeginOf(size_t index) const;
  const std::vector<LegacyCallMark> &LegacyCalls() const { return legacyCalls_; }
  const std::vector<StartupMark> &StartupSteps() const { return startup_; }
  // The nesting of each call of the firmware's log, start-up functions
  // included: the calls the module entry makes sit one deeper than it.
  std::vector<unsigned> ServiceDepths() const;

  // The recorder of the run, or null outside one.
  static CallRecorder *Active();

  // Called by the table entries.
  void MarkServiceCall();
  void MarkLegacyCall();
  // Called around each start-up function.
  void BeginStartup(const char *name);
  void EndStartup(uint64_t status);

private:
  TracePosition Now() const;

  sim::Firmware &firmware_;
  sim::LegacyBios *legacyBios_;
  const sim::AccessTrace &trace_;
  const sim::MemoryAccessLog &memoryLog_;
  EFI_BOOT_SERVICES savedServices_;
  EFI_LEGACY_BIOS_PROTOCOL savedLegacyBios_{};
  std::vector<std::optional<TracePosition>> serviceBegins_;
  std::vector<LegacyCallMark> legacyCalls_;
  std::vector<StartupMark> startup_;
  std::vector<size_t> openStartup_; // indices into startup_, innermost last
};

} // namespace lhs
