// Host backend of physical-memory access: the driver's reads, writes and
// locked exchanges reach the simulated memory bound in Simulator/Binding.h
// the way the processor would carry them out. Page 0 is translated through
// the simulated page tables, so an access while the page is closed faults;
// a write to a read-only range with CR0.WP set is refused; every access
// lands in the memory's driver access log.
#include <Platform/Platform.h>

#include <IndustryStandard/Paging.h>

#include "Simulator/Binding.h"
#include "Simulator/Cpu/Cpu.h"
#include "Simulator/Memory/PageTables.h"
#include "Simulator/Memory/PhysicalMemory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

sim::PhysicalMemory &BoundMemory(const char *operation) {
  sim::PhysicalMemory *memory = sim::Bound().memory;
  if (memory == nullptr) {
    std::fprintf(
        stderr,
        "host platform: %s with no simulated memory bound (bind one with sim::ScopedBinding)\n",
        operation);
    std::abort();
  }
  return *memory;
}

// Page 0 is the only page whose mapping the driver changes, so it is the
// only one translated (and the only one whose walk sets accessed and dirty
// bits); the rest of memory is reached as the identity mapping makes it.
// Without a CPU, or with paging off, nothing translates.
bool PageZeroFaults(sim::PhysicalMemory &memory, const sim::BreachAccess &access) {
  const uint64_t address = access.address;
  const sim::Cpu *cpu = sim::Bound().cpu;
  if (cpu == nullptr || address >= PAGE_SIZE_4K)
    return false;
  const uint64_t cr0 = cpu->Cr0();
  if ((cr0 & CR0_PG) == 0)
    return false;
  const bool faults = TranslateAccess(memory, cr0, cpu->Cr3(), (cpu->Cr4() & CR4_LA57) != 0,
                                      address, access.kind == sim::BreachAccessKind::MemoryWrite);
  if (faults)
    sim::RecordRuleBreach("CPU", "page fault", access);
  return faults;
}

// The exchange is the only store the driver makes to a paging entry, and
// page 0's the only entry it changes: the one that maps address 0, present
// or not, below present upper entries.
bool IsPageZeroEntry(const sim::PhysicalMemory &memory, const sim::Cpu &cpu, uint64_t address) {
  if ((cpu.Cr0() & CR0_PG) == 0)
    return false;
  const sim::PageWalk walk = WalkPageTables(memory, cpu.Cr3(), (cpu.Cr4() & CR4_LA57) != 0, 0);
  const bool reachesEntry =
      walk.present || (walk.entryCount > walk.tableEntries && walk.lastLevel == 1);
  return reachesEntry && walk.entries[walk.entryCount - 1] == address;
}

bool WriteRefused(const sim::PhysicalMemory &memory, const sim::BreachAccess &access,
                  const char *what) {
  sim::Cpu *cpu = sim::Bound().cpu;
  if (cpu == nullptr || (cpu->Cr0() & CR0_WP) == 0)
    return false;
  if (!memory.ReadOnly().Covers(access.address, access.width / 8))
    return false;
  sim::RecordRuleBreach("CPU", std::string(what) + " to read-only memory refused by CR0.WP",
                        access);
  return true;
}

template <class T, T (sim::PhysicalMemory::*Load)(uint64_t) const>
T Read(const char *operation, uint64_t address) {
  sim::PhysicalMemory &memory = BoundMemory(operation);
  // A faulting read has no data; the bus floats high.
  const bool faults = PageZeroFaults(
      memory, {sim::BreachAccessKind::MemoryRead, 8 * sizeof(T), address, static_cast<T>(~T{0})});
  const T value = faults ? static_cast<T>(~T{0}) : (memory.*Load)(address);
  memory.DriverAccesses().Record({sim::MemoryAccessKind::Read, 8 * sizeof(T), address, value});
  return value;
}

template <class T, void (sim::PhysicalMemory::*Store)(uint64_t, T)>
void Write(const char *operation, uint64_t address, T value) {
  sim::PhysicalMemory &memory = BoundMemory(operation);
  memory.DriverAccesses().Record({sim::MemoryAccessKind::Write, 8 * sizeof(T), address, value});
  const sim::BreachAccess access{sim::BreachAccessKind::MemoryWrite, 8 * sizeof(T), address,
                                 static_cast<uint64_t>(value)};
  if (PageZeroFaults(memory, access))
    return;
  if (WriteRefused(memory, access, "write"))
    return;
  (memory.*Store)(address, value);
}

} // namespace

extern "C" {

UINT8 PlatformPhysicalRead8(UINT64 Address) {
  return Read<uint8_t, &sim::PhysicalMemory::Read8>("PlatformPhysicalRead8", Address);
}
UINT16 PlatformPhysicalRead16(UINT64 Address) {
  return Read<uint16_t, &sim::PhysicalMemory::Read16>("PlatformPhysicalRead16", Address);
}
UINT32 PlatformPhysicalRead32(UINT64 Address) {
  return Read<uint32_t, &sim::PhysicalMemory::Read32>("PlatformPhysicalRead32", Address);
}
UINT64 PlatformPhysicalRead64(UINT64 Address) {
  return Read<uint64_t, &sim::PhysicalMemory::Read64>("PlatformPhysicalRead64", Address);
}

VOID PlatformPhysicalWrite8(UINT64 Address, UINT8 Value) {
  Write<uint8_t, &sim::PhysicalMemory::Write8>("PlatformPhysicalWrite8", Address, Value);
}
VOID PlatformPhysicalWrite16(UINT64 Address, UINT16 Value) {
  Write<uint16_t, &sim::PhysicalMemory::Write16>("PlatformPhysicalWrite16", Address, Value);
}
VOID PlatformPhysicalWrite32(UINT64 Address, UINT32 Value) {
  Write<uint32_t, &sim::PhysicalMemory::Write32>("PlatformPhysicalWrite32", Address, Value);
}
VOID PlatformPhysicalWrite64(UINT64 Address, UINT64 Value) {
  Write<uint64_t, &sim::PhysicalMemory::Write64>("PlatformPhysicalWrite64", Address, Value);
}

UINT64 PlatformCompareExchange64(UINT64 PhysicalAddress, UINT64 CompareValue,
                                 UINT64 ExchangeValue) {
  sim::PhysicalMemory &memory = BoundMemory("PlatformCompareExchange64");
  sim::Cpu *cpu = sim::Bound().cpu;
  if (cpu == nullptr) {
    std::fprintf(stderr, "host platform: PlatformCompareExchange64 with no simulated CPU bound\n");
    std::abort();
  }
  // Another processor, or this one's page walker, may act between the
  // caller's plain load and its exchange.
  cpu->BeforeExchange();
  memory.DriverAccesses().Record(
      {sim::MemoryAccessKind::Exchange, 64, PhysicalAddress, ExchangeValue});
  const sim::BreachAccess access{sim::BreachAccessKind::MemoryWrite, 64, PhysicalAddress,
                                 ExchangeValue};
  if (PageZeroFaults(memory, access) || WriteRefused(memory, access, "locked exchange")) {
    // The faulting instruction stores nothing; what the caller sees back is
    // the word as it stands.
    return memory.Read64(PhysicalAddress);
  }
  const UINT64 found = memory.CompareExchange64(PhysicalAddress, CompareValue, ExchangeValue);
  if (found == CompareValue && IsPageZeroEntry(memory, *cpu, PhysicalAddress))
    cpu->LeafEntryStored(0, found, ExchangeValue);
  return found;
}

// The steps of the hardware backend's one stretch of instructions, each on
// the CPU model, so that the model's rules see every one of them.
UINT64 PlatformCompareExchange64WriteProtected(UINT64 PhysicalAddress, UINT64 CompareValue,
                                               UINT64 ExchangeValue) {
  sim::Cpu *cpu = sim::Bound().cpu;
  if (cpu == nullptr) {
    std::fprintf(stderr, "host platform: PlatformCompareExchange64WriteProtected with no "
                         "simulated CPU bound\n");
    std::abort();
  }
  const bool interruptsEnabled = cpu->SaveAndDisableInterrupts();
  const uint64_t cr0 = cpu->Cr0();
  const uint64_t cr4 = cpu->Cr4();
  if ((cr4 & CR4_CET) != 0)
    cpu->WriteCr4(cr4 & ~CR4_CET);
  cpu->WriteCr0(cr0 & ~CR0_WP);
  const UINT64 found = PlatformCompareExchange64(PhysicalAddress, CompareValue, ExchangeValue);
  cpu->WriteCr0(cr0);
  if ((cr4 & CR4_CET) != 0)
    cpu->WriteCr4(cr4);
  cpu->SetInterruptState(interruptsEnabled);
  return found;
}

} // extern "C"
