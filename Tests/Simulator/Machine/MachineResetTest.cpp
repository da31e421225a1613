// A machine reset in place is a new machine: after a run that left every
// part dirty (records of all kinds installed, faults injected and left
// unused, hooks and observers set, registers changed, the Legacy BIOS model
// or the UART taken away), the driver's start-up on the reset machine does
// and leaves exactly what it does on a machine built for it.
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <IndustryStandard/Paging.h>
#include <Library/UefiDriverEntryPoint.h>

#include "Platform/Host/HostSerial.h"
#include "Simulator/Machine/Machine.h"

namespace test {
namespace {

// Compares what a driver run leaves on a newly built machine with what the same run leaves on one
// that was dirtied and then reset in place. Plans supplies options and records, RunPlan publishes
// the records around the start of the image, and Observe copies the outcome into an Observed that
// ExpectSame checks field by field. DirtyFurther goes between the dirtying run and the reset, and
// leaves behind things the next run would trip over. Serial output belongs to the host and not to
// a machine, so it has to be observed before another RunPlan clears it.
enum class When { Before, After, DuringNextCall, AfterCopyOfPrevious };

// The position in Plan::records matters as well: it is passed to SampleHandlerImage, and
// AfterCopyOfPrevious refers to the record just before.
struct RecordPlan {
  uint64_t number;
  size_t length;
  When when;
};

struct Plan {
  const char *name;
  sim::MachineOptions options;
  std::vector<RecordPlan> records;
};

// The order is part of the test, because each plan runs after the one before it, in a circle. The
// first follows the bare machine, so that reset has to bring back the Legacy BIOS, the BIOS and
// the UART.
std::vector<Plan> Plans() {
  std::vector<Plan> plans;
  plans.push_back({"records of every kind",
                   {},
                   {{0x1C, 0x40, When::Before},
                    {0x1C, 0x30, When::After},
                    {0x08, 0x20, When::DuringNextCall},
                    {0x20, 0x10, When::After}, // refused: Number too large
                    {0x13, 0x50, When::AfterCopyOfPrevious}}});

  Plan faults{"faults injected", {}, {}};
  faults.options.bootServiceFaults = {{sim::Service::LocateHandle, 3, EFI_DEVICE_ERROR},
                                      {sim::Service::HandleProtocol, 2, EFI_SUCCESS, true}};
  faults.options.legacyBiosFaults = {
      {sim::LegacyBiosService::GetLegacyRegion, 1, sim::LegacyBiosFaultKind::Misaligned},
      {sim::LegacyBiosService::CopyLegacyRegion, 3, sim::LegacyBiosFaultKind::Fail}};
  faults.options.devices.uartPlacement = sim::UartPlacement::Port;
  faults.options.devices.cmosRateSelect = 0x02;
  faults.records = {{0x10, 0x40, When::Before},
                    {0x11, 0x40, When::Before},
                    {0x12, 0x40, When::After},
                    {0x13, 0x40, When::After},
                    {0x14, 0x40, When::After}};
  plans.push_back(faults);

  Plan bare{"no Legacy BIOS, no BIOS, no UART, 2 MiB page", {}, {}};
  bare.options.legacyBios = false;
  bare.options.bios = false;
  bare.options.pageTables.mapping = sim::PageZeroMapping::Page2M;
  bare.options.pageTables.fiveLevel = true;
  bare.options.devices.uartPlacement = sim::UartPlacement::Absent;
  bare.records = {{0x1C, 0x40, When::Before}, {0x1D, 0x40, When::After}};
  plans.push_back(bare);
  return plans;
}

// Both machines go through these same steps, so a difference in what they leave comes from the
// state they started in.
void RunPlan(sim::Machine &machine, const Plan &plan) {
  host::ClearSerialOutput();
  sim::Producer &producer = machine.Producer();
  // Runs parallel to plan.records: ids[i] belongs to record i. All records are added before any is
  // published, so a later one can be tied to the copy of an earlier one.
  std::vector<sim::Producer::RecordId> ids;
  for (size_t i = 0; i < plan.records.size(); ++i) {
    const RecordPlan &record = plan.records[i];
    ids.push_back(producer.Add(
        {record.number, sim::SampleHandlerImage(record.length, static_cast<uint8_t>(i))}));
  }
  // Only Before records are published here; the next two kinds are merely armed and wait for their
  // trigger. AfterCopyOfPrevious in first place has no predecessor, and such a record would stay
  // unpublished.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (plan.records[i].when == When::Before)
      producer.Publish(ids[i]);
    if (plan.records[i].when == When::DuringNextCall)
      producer.PublishDuringNextNotificationCall(ids[i]);
    if (plan.records[i].when == When::AfterCopyOfPrevious && i > 0)
      producer.PublishAfterCopyOf(ids[i - 1], ids[i]);
  }
  // After records wait until the image's entry point has returned.
  machine.StartImage(_ModuleEntryPoint);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (plan.records[i].when == When::After)
      producer.Publish(ids[i]);
  }
}

// What the run left, with host addresses (of records and protocol
// instances, which two machines hold in different places) left out.
struct Observed {
  std::vector<uint8_t> memory;
  std::vector<sim::MemoryAccess> driverAccesses;
  bool legacyRegionReadOnly = false;
  bool tablesReadOnly = false;
  std::vector<std::string> calls;
  std::vector<sim::CpuEvent> cpuEvents;
  std::vector<uint64_t> registers; // CR0, CR3, CR4, IF
  size_t flushes = 0;
  size_t breakpoints = 0;
  std::vector<std::string> legacyBios; // calls, then copies
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::optional<uint64_t>> copies;
  std::vector<std::string> handles;
  std::vector<std::string> pageZeroSamples;
  std::vector<sim::Access> trace;
  size_t traceTotal = 0;
  uint64_t clockNs = 0;
  std::string serial;
  std::vector<std::string> breaches;
};

// Nine or more hex digits means a value above 32 bits, taken here as a host address:
// 0x7FFE12345678 becomes 0x(host). A simulated address such as 0xE0000 has fewer digits, stays in
// the text and is still compared.
std::string WithoutHostAddresses(const std::string &text) {
  static const std::regex address("0x[0-9A-Fa-f]{9,}");
  return std::regex_replace(text, address, "0x(host)");
}

// Everything is copied out by value, so the result can outlive the machine it came from.
Observed Observe(sim::Machine &machine) {
  Observed seen;
  sim::PhysicalMemory &memory = machine.Memory();
  seen.memory = memory.ReadBytes(0, memory.Size());
  seen.driverAccesses = memory.DriverAccesses().Entries();
  // One byte at the start stands for the whole range here and in the next check: it tells whether
  // protection was left on, not how far it reaches.
  seen.legacyRegionReadOnly = memory.ReadOnly().Covers(sim::kLegacyRegionStart, 1);
  seen.tablesReadOnly = memory.ReadOnly().Covers(machine.PageTables().base, 1);
  for (const sim::ServiceCall &call : machine.Firmware().Log().Calls())
    seen.calls.push_back(WithoutHostAddresses(sim::ToString(call)));
  sim::Cpu &cpu = machine.Cpu();
  seen.cpuEvents = cpu.Events();
  seen.registers = {cpu.Cr0(), cpu.Cr3(), cpu.Cr4(), cpu.InterruptsEnabled()};
  seen.flushes = cpu.FlushCount();
  seen.breakpoints = cpu.Breakpoints();
  sim::Producer &producer = machine.Producer();
  // Turns a source pointer, which differs between two machines, into the id of the record whose
  // image starts there. A pointer that matches no image start becomes "none".
  const auto recordOf = [&](const void *source) {
    for (sim::Producer::RecordId id = 0; id < producer.Count(); ++id) {
      if (producer.Image(id).data() == source)
        return std::to_string(id);
    }
    return std::string("none");
  };
  // A plan may switch the Legacy BIOS off; the list then stays empty on both machines.
  if (const sim::LegacyBios *bios = machine.LegacyBios()) {
    for (const sim::LegacyBiosCall &call : bios->Calls()) {
      seen.legacyBios.push_back(std::to_string(static_cast<int>(call.service)) + " " +
                                std::to_string(call.size) + " " + std::to_string(call.region) +
                                " " + std::to_string(call.alignment) + " " +
                                std::to_string(call.address) + " " + recordOf(call.source) + " " +
                                std::to_string(call.status) + (call.injected ? " injected" : ""));
    }
    for (const sim::LegacyCopy &copy : bios->Copies())
      seen.legacyBios.push_back("copy " + std::to_string(copy.address) + " " +
                                std::to_string(copy.size) + " " + recordOf(copy.source));
  }
  // The index in these three lists is the record id, so records are compared pairwise.
  for (sim::Producer::RecordId id = 0; id < producer.Count(); ++id) {
    seen.images.push_back(producer.Image(id));
    seen.copies.push_back(producer.CopyAddress(id));
    seen.handles.push_back(machine.Firmware().Handles().HandleName(producer.Handle(id)));
  }
  for (const sim::PageZeroSample &sample : machine.PageZeroSamples())
    seen.pageZeroSamples.push_back(sample.point + " " + std::to_string(sample.entry));
  seen.serial = host::SerialOutput();
  sim::PlatformDevices &devices = machine.Devices();
  seen.trace = devices.trace.Entries();
  // Taken beside the entries, because the trace can be told not to keep them.
  seen.traceTotal = devices.trace.Total();
  seen.clockNs = devices.clock.Now();
  for (const sim::RuleBreach &breach : machine.Breaches().All())
    seen.breaches.push_back(sim::ToString(breach));
  return seen;
}

// The sizes are asserted first because the loop indexes both memories with one counter. The other
// fields use EXPECT, so one run reports each field that differs.
void ExpectSame(const Observed &fresh, const Observed &reset) {
  ASSERT_EQ(fresh.memory.size(), reset.memory.size());
  for (size_t address = 0; address < fresh.memory.size(); ++address) {
    if (fresh.memory[address] != reset.memory[address]) {
      ADD_FAILURE() << "memory differs first at 0x" << std::hex << address << ": new machine 0x"
                    << int{fresh.memory[address]} << ", reset one 0x" << int{reset.memory[address]};
      // Stops at the first difference, since a shifted block could otherwise add thousands of
      // failures.
      break;
    }
  }
  EXPECT_EQ(fresh.driverAccesses, reset.driverAccesses);
  EXPECT_EQ(fresh.legacyRegionReadOnly, reset.legacyRegionReadOnly);
  EXPECT_EQ(fresh.tablesReadOnly, reset.tablesReadOnly);
  EXPECT_EQ(fresh.calls, reset.calls);
  EXPECT_EQ(fresh.cpuEvents, reset.cpuEvents);
  EXPECT_EQ(fresh.registers, reset.registers);
  EXPECT_EQ(fresh.flushes, reset.flushes);
  EXPECT_EQ(fresh.breakpoints, reset.breakpoints);
  EXPECT_EQ(fresh.legacyBios, reset.legacyBios);
  EXPECT_EQ(fresh.images, reset.images);
  EXPECT_EQ(fresh.copies, reset.copies);
  EXPECT_EQ(fresh.handles, reset.handles);
  EXPECT_EQ(fresh.pageZeroSamples, reset.pageZeroSamples);
  EXPECT_EQ(fresh.trace, reset.trace);
  EXPECT_EQ(fresh.traceTotal, reset.traceTotal);
  EXPECT_EQ(fresh.clockNs, reset.clockNs);
  EXPECT_EQ(fresh.serial, reset.serial);
  EXPECT_EQ(fresh.breaches, reset.breaches);
}

// Whatever a run's own steps did not: hooks and observers that would fire
// in the next run, faults for calls the next run makes, registers and
// memory changed behind the driver's back, a breach marked expected, the
// trace told to keep nothing.
void DirtyFurther(sim::Machine &machine) {
  // The reset keeps the same machine object, so a surviving hook would still have a valid
  // reference and write 0xAA into memory that ExpectSame compares.
  machine.Cpu().BeforeEveryExchange([&machine] { machine.Memory().Write8(0x300000, 0xAA); });
  machine.Cpu().SetCr4(machine.Cpu().Cr4() | CR4_PKE);
  machine.Cpu().Breakpoint();
  // Marking the breach as expected keeps the reset from failing this test over it.
  EXPECT_EQ(machine.Breaches().Expect("breakpoint (INT3) executed"), 1u);
  // Faults are placed by call number. After two LocateProtocol calls the fault is set for the
  // third, which is the next run's first if both the count and the fault survive the reset.
  const unsigned locateProtocols =
      static_cast<unsigned>(machine.Firmware().Log().CallsOf(sim::Service::LocateProtocol).size());
  machine.Firmware().AddFault({sim::Service::LocateProtocol, locateProtocols + 1, EFI_NOT_FOUND});
  machine.Firmware().BeforeNextCallInNotification([] { ADD_FAILURE() << "left from before"; });
  machine.Firmware().AddNotificationObserver(
      [](EFI_EVENT, bool) { ADD_FAILURE() << "observer left from before"; });
  if (sim::LegacyBios *bios = machine.LegacyBios()) {
    // Same placing for the region service; each matching call adds 1.
    unsigned regions = 0;
    for (const sim::LegacyBiosCall &call : bios->Calls())
      regions += call.service == sim::LegacyBiosService::GetLegacyRegion;
    bios->AddFault({sim::LegacyBiosService::GetLegacyRegion, regions + 1});
    bios->AddCopyObserver(
        [](const sim::LegacyCopy &) { ADD_FAILURE() << "copy observer left from before"; });
    // If it survived, blocks that belong in the first 0x800 bytes at 0xE0000 would be placed
    // elsewhere.
    bios->Reserve(0xE0000, 0x800);
  }
  // A publication still waiting for a copy, on storage the next run's
  // records may reuse.
  sim::Producer &producer = machine.Producer();
  // Ties record 0 to a copy of the last record. The check keeps Count() - 1 from wrapping round
  // when there are no records.
  if (producer.Count() > 0)
    producer.PublishAfterCopyOf(producer.Count() - 1, 0);
  machine.Memory().ReadOnly().Protect(0x1000, 0x1000);
  machine.Memory().Write64(0x200000, 0x1122334455667788);
  // If this outlived the reset, the next run's entries would be missing from the comparison with
  // the new machine.
  machine.Devices().trace.KeepEntries(false);
  machine.Devices().trace.AddListener(
      [](const sim::Access &) { ADD_FAILURE() << "trace listener left from before"; });
  machine.Devices().cmos.SetByte(sim::PlatformDevices::kCmosRateSelect, 0x06);
}

TEST(MachineReset, AResetMachineRunsAsANewOneAfterADirtyingRun) {
  const std::vector<Plan> plans = Plans();
  for (size_t p = 0; p < plans.size(); ++p) {
    const Plan &plan = plans[p];
    // The plan before this one, in a circle: for p = 0 of three, (0 + 3 - 1) % 3 = 2. Adding the
    // size first keeps the unsigned subtraction from wrapping.
    const Plan &dirtying = plans[(p + plans.size() - 1) % plans.size()];
    SCOPED_TRACE(std::string(plan.name) + " after " + dirtying.name);
    Observed fresh;
    {
      // This machine is gone before the second is built; only the copied observations remain.
      sim::Machine machine(plan.options);
      RunPlan(machine, plan);
      fresh = Observe(machine);
    }
    sim::Machine machine(dirtying.options);
    RunPlan(machine, dirtying);
    DirtyFurther(machine);
    // The reset takes the new plan's options, so what the dirtying plan had switched on or off
    // must not show through.
    machine.Reset(plan.options);
    RunPlan(machine, plan);
    ExpectSame(fresh, Observe(machine));
  }
}

// The breaches of a run are read at the reset as at the end of a binding:
// one nobody expected fails the test, and the next run starts on an empty log.
TEST(MachineReset, AResetHandsOverTheRunsBreachesAndEmptiesTheLog) {
  sim::Machine machine;
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // Nobody calls Expect for this breach, so it counts as a failure when the log is read.
    machine.Cpu().Breakpoint();
    // Has to happen while the reporter is alive, which catches the failure in results instead of
    // failing this test.
    machine.Reset({});
  }
  ASSERT_EQ(results.size(), 1);
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("breakpoint (INT3)"),
            std::string::npos);
  // With the log empty, the machine's own end has no old breach left to report.
  EXPECT_TRUE(machine.Breaches().All().empty());
}

} // namespace
} // namespace test
