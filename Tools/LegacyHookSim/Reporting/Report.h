// What a run did, gathered from the machine after the driver's start-up and
// every publication of the scenario: plain values for the renderers, which
// neither see the machine nor compute anything of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Simulator/RealMode/Idle.h"
#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RuleBreaches.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

// One boot-service call or notification of the run, nested as it ran.
struct StepReport {
  std::string name;
  std::string detail; // arguments and results as the firmware logged them
  std::string status; // UEFI name
  bool injected = false;
  unsigned depth = 0;
};

struct SerialLineReport {
  uint64_t timeNs;  // when the line's first byte started on the wire
  std::string text; // without its CR LF
};

struct SerialReport {
  std::string text; // everything sent, as bytes
  std::vector<SerialLineReport> lines;
  uint64_t bytes = 0;
  uint64_t overruns = 0;
  double utilization = 0; // time spent sending frames / elapsed virtual time
  uint64_t elapsedNs = 0;
};

struct IvtChange {
  uint8_t vector;
  FarPointer before;
  FarPointer after;
};

// Vector, then each installed copy it leads through, then the vector that
// was there before any hook.
struct ChainReport {
  uint8_t vector;
  std::vector<FarPointer> copies;
  FarPointer original;
  bool endsInCopyLoop = false; // a link led back to a copy already drawn
};

struct BlockReport {
  uint64_t address;
  uint64_t size;
};

struct PageZeroEntryReport {
  std::optional<uint64_t> entry; // only a 4 KiB mapping has an entry of its own
  unsigned count() const { return entry ? static_cast<unsigned>((*entry >> 52) & 0x7FF) : 0; }
  bool present() const { return entry && (*entry & 1) != 0; }
  bool writable() const { return entry && (*entry & 2) != 0; }
};

struct PageZeroReport {
  std::string mapping; // "4k", "2m", "1g", "unmapped"
  PageZeroEntryReport before;
  PageZeroEntryReport after;
  std::vector<uint64_t> flushes; // INVLPG addresses in order
};

struct RecordReport {
  std::string when;
  uint64_t number = 0;
  uint64_t length = 0;
  bool published = false;
  bool installed = false; // its copy is on the chain of its vector
  std::optional<uint64_t> block;
  std::optional<FarPointer> link; // bytes 0-3 of the copy, or of the image without one
  bool copyMatchesImage = false;
  bool imageUntouched = true;
};

struct UartReport {
  bool present = true;
  std::string placement; // "COM1 (Super I/O)", "port 0x2F8", "MMIO 0x...", "PCI 1:0.0"
  uint8_t lcr = 0;
  uint16_t divisor = 0;
  uint8_t fcr = 0; // the FIFO control bits in force: 0x01 FIFOs on, 0x20 64-byte FIFO
  std::optional<uint8_t> fcrWritten; // the last value the driver wrote, if any
  uint8_t mcr = 0;
};

struct LegacyBiosCallReport {
  std::string call;
  uint64_t size = 0;
  uint64_t address = 0;
  std::string status;
  bool injected = false;
};

struct AccessCounts {
  uint64_t port = 0;
  uint64_t mmio = 0;
  uint64_t pci = 0;    // configuration accesses: through 0xCF8/0xCFC or the PCI Express window
  uint64_t memory = 0; // the driver's physical-memory accesses
};

// One --invoke: INT vector from the caller's registers, and what it did.
struct InvocationReport {
  uint8_t vector = 0;
  sim::RealModeRegisters registersIn;
  sim::InvocationResult result;
  std::vector<sim::RuleBreach> breaches; // the rules the handlers broke while it ran
};

// --idle-ticks: what the timer interrupt ran while the caller idled.
inline constexpr std::string_view kIdleCause = "idle";
struct IdleReport {
  sim::IdleResult result;
  std::vector<sim::RuleBreach> breaches; // the rules broken while it ran
};

struct Report {
  std::string scenario;
  std::string status; // the image's entry status
  std::vector<StepReport> steps;
  std::array<FarPointer, 32> ivtBefore{};
  std::array<FarPointer, 32> ivtAfter{};
  std::vector<IvtChange> ivtChanges;
  std::vector<ChainReport> chains;
  std::vector<BlockReport> blocks;
  PageZeroReport pageZero;
  uint64_t breakpoints = 0;
  // Every hardware rule the driver broke in its start-up and notifications:
  // the processor's, the UART's, the PCI topology's, the timer's.
  std::vector<sim::RuleBreach> deviceBreaches;
  std::vector<LegacyBiosCallReport> legacyBiosCalls;
  AccessCounts accessCounts;
  std::vector<RecordReport> records;
  SerialReport serial;
  UartReport uart;
  std::vector<InvocationReport> invocations; // in command-line order
  std::optional<IdleReport> idle;
};

} // namespace lhs
