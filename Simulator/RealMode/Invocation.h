// One real-mode `INT n` on the simulated machine: the caller stub loads the
// registers and executes the interrupt; the processor follows the vector
// table and every installed copy as real hardware would, its port accesses
// reach the machine's port bus, and what it writes below 1 MiB is written
// back into the machine's memory when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Csm/LegacyRegion.h>

#include "Simulator/RealMode/Registers.h"

namespace sim {

class PhysicalMemory;
class PortBus;

// Half-open range of linear addresses.
struct LinearRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  constexpr bool Contains(uint32_t address) const { return address >= begin && address < end; }
};

// The shadow RAM from 0xC0000 to the end of the first MiB.
inline constexpr LinearRange kLockedShadow{LEGACY_SHADOW_BASE, LEGACY_SHADOW_END};

struct InvocationSetup {
  uint8_t vector = 0;
  RealModeRegisters registers;
  uint64_t instructionLimit = 1'000'000;
  // The vector that was current before any hook was installed on `vector`.
  RealModeAddress original;
  // Linear address of the entry (byte 4) of each installed copy.
  std::vector<uint32_t> copyEntries;
  // Where code was placed (the copies, the BIOS, memory a scenario filled):
  // execution anywhere else has no code to run.
  std::vector<LinearRange> code;
  // The shadow RAM (0xC0000-0xFFFFF) is locked, as the chipset keeps it
  // once the BIOS is in place: real-mode writes there are dropped.
  bool shadowLocked = false;
};

enum class InvocationEnd {
  Return,   // the chain came back to the caller with IRET
  Original, // reached the original vector, where no code was placed
  Limit,    // the instruction bound ran out
  Fault,    // an exception, an unmapped access, a halt, code nowhere placed
};

struct PathStep {
  RealModeAddress address;
  bool original = false; // the original vector rather than a copy's entry
};

struct PortAccessRecord {
  uint16_t port = 0;
  unsigned width = 8; // bits
  uint32_t value = 0;
  size_t pathSteps = 0; // steps of the path entered when the access was made
  friend bool operator==(const PortAccessRecord &, const PortAccessRecord &) = default;
};

struct MemoryRun {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
  bool dropped = false; // written to locked shadow RAM, which kept its bytes
  friend bool operator==(const MemoryRun &, const MemoryRun &) = default;
};

struct InvocationResult {
  std::vector<PathStep> path;
  std::vector<PortAccessRecord> portWrites;
  std::vector<PortAccessRecord> portReads;
  std::vector<MemoryRun> memoryWrites; // outside the caller's stub and stack
  InvocationEnd end = InvocationEnd::Fault;
  std::string reason;
  RealModeRegisters registersOut;
  uint64_t instructions = 0;
  bool truncated = false; // the path or an access list reached its bound
};

// Lists stop growing at these lengths; the run itself goes on.
inline constexpr size_t kMaxPathSteps = 256;
inline constexpr size_t kMaxPortAccesses = 4096;

InvocationResult Invoke(PhysicalMemory &memory, PortBus &ports, const InvocationSetup &setup);

} // namespace sim
