// A simulated processor and memory with page tables, bound for the host
// platform backend, for the tests of the page-zero guard.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <IndustryStandard/Paging.h>
#include <Library/PageZeroAccessLib.h>

#include "Simulator/Binding.h"
#include "Simulator/Cpu/Cpu.h"
#include "Simulator/Memory/PageTables.h"
#include "Simulator/Memory/PhysicalMemory.h"

#include <cstdint>
#include <vector>

namespace test {

constexpr uint64_t kOpen = PAGE_ENTRY_P | PAGE_ENTRY_RW;

constexpr uint64_t Count(uint64_t references) {
  return references << PAGE_ZERO_COUNT_SHIFT;
}

class PageZeroFixture {
public:
  void Build(const sim::PageTableOptions &options) {
    tables_ = sim::BuildPageTables(memory_, options);
    cpu_.LoadPageTables(tables_);
    // A large page maps address 0 to physical page 0, which holds whatever
    // the firmware keeps there. Make its first word a present, writable
    // entry naming page 0 itself, so that a walk mistaking the leaf for a
    // table goes on to find an "entry" and counts in it, instead of being
    // stopped by an empty page by luck.
    if (options.mapping != sim::PageZeroMapping::Page4K)
      memory_.Write64(0, PAGE_ENTRY_P | PAGE_ENTRY_RW);
  }
  void BuildWithEntry(uint64_t entry) { Build({.pageZeroEntry = entry}); }

  uint64_t Entry() const { return memory_.Read64(*tables_.pageZeroEntry); }
  std::vector<uint8_t> Tables() const { return memory_.ReadBytes(tables_.base, tables_.size); }
  // Writes and exchanges the driver attempted anywhere.
  // The rules broken on this machine; a test that provokes one marks it.
  sim::RuleBreaches &Breaches() { return binding_.Breaches(); }
  // The page faults on the log that no test has marked yet.
  struct Fault {
    uint64_t address;
    bool write;
    friend bool operator==(const Fault &, const Fault &) = default;
  };
  std::vector<Fault> PageFaults() {
    std::vector<Fault> faults;
    for (const sim::RuleBreach &breach : Breaches().Unexpected()) {
      if (breach.rule == "page fault" && breach.access)
        faults.push_back(
            {breach.access->address, breach.access->kind == sim::BreachAccessKind::MemoryWrite});
    }
    return faults;
  }
  size_t DriverStores() const {
    size_t stores = 0;
    for (const sim::MemoryAccess &access : memory_.DriverAccesses().Entries()) {
      stores += access.kind != sim::MemoryAccessKind::Read;
    }
    return stores;
  }

protected:
  sim::PhysicalMemory memory_;
  sim::Cpu cpu_;
  sim::ScopedBinding binding_{{.memory = &memory_, .cpu = &cpu_}};
  sim::PageTables tables_;
};

} // namespace test
