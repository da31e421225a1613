// The page-zero guard on any mapping of address 0 (4 KiB, 2 MiB or 1 GiB
// pages, 4- or 5-level paging, non-present upper entries, CR3 low bits,
// read-only tables under CR0.WP) and any entry value, through sequences of
// takes and drops while another party changes the entry between the
// guard's load and its exchange. A small model of the count says what the
// entry must hold after each operation and where the breakpoint must fire.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <IndustryStandard/Paging.h>
#include <Library/PageZeroAccessLib.h>

#include "Simulator/Binding.h"
#include "Simulator/Cpu/Cpu.h"
#include "Simulator/Memory/PageTables.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace {

[[noreturn]] void Finding(const char *what, uint64_t found, uint64_t expected) {
  std::fprintf(stderr, "page-zero fuzzer: %s: 0x%016llx, expected 0x%016llx\n", what,
               static_cast<unsigned long long>(found), static_cast<unsigned long long>(expected));
  std::abort();
}

uint64_t CountOf(uint64_t entry) {
  return (entry & PAGE_ZERO_COUNT_MASK) >> PAGE_ZERO_COUNT_SHIFT;
}

// What the contract gives one take or drop on an entry: the value after
// it, or nothing when the count forbids it (the breakpoint).
std::optional<uint64_t> ModelTake(uint64_t entry) {
  if (CountOf(entry) == PAGE_ZERO_COUNT_MAX)
    return std::nullopt;
  return (entry + PAGE_ZERO_COUNT_ONE) | PAGE_ENTRY_P | PAGE_ENTRY_RW;
}

std::optional<uint64_t> ModelDrop(uint64_t entry) {
  if (CountOf(entry) == 0)
    return std::nullopt;
  uint64_t next = entry - PAGE_ZERO_COUNT_ONE;
  if (CountOf(next) == 0)
    next &= ~(PAGE_ENTRY_P | PAGE_ENTRY_RW);
  return next;
}

// What another processor, or the processor's own page walker, does to the
// entry between the guard's load and its exchange.
enum class Meddling { None, OtherTake, OtherDrop, AccessedDirty, Closed };

std::optional<uint64_t> Meddle(Meddling meddling, uint64_t entry) {
  switch (meddling) {
  case Meddling::None:
    return std::nullopt;
  case Meddling::OtherTake:
    return ModelTake(entry);
  case Meddling::OtherDrop:
    return ModelDrop(entry);
  case Meddling::AccessedDirty:
    return entry | PAGE_ENTRY_A | PAGE_ENTRY_D;
  case Meddling::Closed: // someone cleared P and R/W with references held
    return entry & ~(PAGE_ENTRY_P | PAGE_ENTRY_RW);
  }
  return std::nullopt;
}

sim::PageTableOptions PickMapping(FuzzedDataProvider &input) {
  sim::PageTableOptions options;
  options.mapping =
      input.PickValueInArray({sim::PageZeroMapping::Page4K, sim::PageZeroMapping::Page4K,
                              sim::PageZeroMapping::Page2M, sim::PageZeroMapping::Page1G});
  options.fiveLevel = input.ConsumeBool();
  options.notPresentLevel = input.ConsumeIntegralInRange<unsigned>(0, 7);
  // The non-present entry lies above the leaf: level 2 up to the top for a
  // 4 KiB page, above level 2 or 3 for a 2 MiB or 1 GiB page.
  const unsigned lowest = options.mapping == sim::PageZeroMapping::Page4K   ? 2
                          : options.mapping == sim::PageZeroMapping::Page2M ? 3
                                                                            : 4;
  if (options.notPresentLevel < lowest || options.notPresentLevel > (options.fiveLevel ? 5u : 4u))
    options.notPresentLevel = 0;
  options.cr3LowBits = input.ConsumeBool() ? input.ConsumeIntegral<uint64_t>() & 0xFFF : 0;
  options.readOnlyTables = input.ConsumeBool();
  // Counts near both limits, any flags, bit 63 either way; the frame is 0.
  const uint64_t count = input.PickValueInArray<uint64_t>({0, 1, 2, 0x7FE, 0x7FF}) ^
                         (input.ConsumeBool() ? input.ConsumeIntegral<uint64_t>() & 0x7FF : 0);
  options.pageZeroEntry = (count << PAGE_ZERO_COUNT_SHIFT) |
                          (input.ConsumeIntegral<uint64_t>() & 0xFFF) |
                          (input.ConsumeBool() ? PAGE_ENTRY_XD : 0);
  return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  // One memory for every input, reset rather than rebuilt: a new one costs
  // its whole size, a reset only the pages the last input wrote.
  static sim::PhysicalMemory memory;
  memory.Reset();
  sim::Cpu cpu;
  // The guard's breakpoints at a full count are wanted here; the log is
  // read below rather than left to stop the run at the first one.
  sim::RuleBreaches breaches;
  sim::ScopedBinding binding({.memory = &memory, .cpu = &cpu, .breaches = &breaches});
  const sim::PageTableOptions options = PickMapping(input);
  const sim::PageTables tables = sim::BuildPageTables(memory, options);
  cpu.LoadPageTables(tables);
  const uint64_t cr0 = cpu.Cr0();
  const bool interrupts = cpu.InterruptsEnabled();
  const std::vector<uint8_t> tablesBefore = memory.ReadBytes(tables.base, tables.size);

  // The guard counts only in a 4 KiB entry it reaches through present tables.
  const bool counted = tables.pageZeroEntry.has_value() && options.notPresentLevel == 0;
  uint64_t model = counted ? memory.Read64(*tables.pageZeroEntry) : 0;
  const uint64_t kept = PAGE_ENTRY_XD | PAGE_ENTRY_FRAME_MASK;
  const uint64_t keptBits = model & kept;
  size_t breakpoints = 0;
  size_t flushes = 0;

  while (input.remaining_bytes() > 0) {
    const bool take = input.ConsumeBool();
    Meddling meddling = counted
                            ? input.PickValueInArray({Meddling::None, Meddling::None,
                                                      Meddling::OtherTake, Meddling::OtherDrop,
                                                      Meddling::AccessedDirty, Meddling::Closed})
                            : Meddling::None;
    const auto guardOn = [&](uint64_t entry) { return take ? ModelTake(entry) : ModelDrop(entry); };
    // Another party acts only where the guard gets as far as its exchange.
    std::optional<uint64_t> meddled;
    if (counted && guardOn(model))
      meddled = Meddle(meddling, model);
    bool meddledDone = false;
    if (meddled) {
      const uint64_t address = *tables.pageZeroEntry;
      const uint64_t value = *meddled;
      cpu.BeforeNextExchange([&, address, value] {
        memory.Write64(address, value);
        meddledDone = true;
      });
      model = value;
    }

    if (take)
      EnablePageZeroAccess();
    else
      DisablePageZeroAccess();

    if (meddled && !meddledDone)
      Finding("the guard made no exchange where one was due", 0, 1);
    if (counted) {
      if (const std::optional<uint64_t> next = guardOn(model)) {
        model = *next;
        ++flushes;
      } else {
        ++breakpoints;
      }
      const uint64_t entry = memory.Read64(*tables.pageZeroEntry);
      if (entry != model)
        Finding(take ? "entry after a take" : "entry after a drop", entry, model);
      if ((entry & kept) != keptBits)
        Finding("bit 63 or the frame changed", entry, keptBits);
    } else if (!memory.Holds(tables.base, tablesBefore)) {
      Finding("tables changed where the guard has no entry to count in", 0, 0);
    }
    if (cpu.Breakpoints() != breakpoints)
      Finding("breakpoints", cpu.Breakpoints(), breakpoints);
    if (cpu.FlushCount() != flushes)
      Finding("flushes", cpu.FlushCount(), flushes);
    breaches.Expect("breakpoint (INT3) executed");
    if (!breaches.Unexpected().empty())
      Finding("processor rule broken", breaches.Unexpected().size(), 0);
    if (cpu.Cr0() != cr0 || cpu.InterruptsEnabled() != interrupts)
      Finding("CR0 or the interrupt flag not put back", cpu.Cr0(), cr0);
  }
  return 0;
}
