/*
 * Builds a simulated machine from `options` on first use, runs the driver's image entry on it and
 * compares the outcome with the state the machine started in. Publish, Start and the checks all
 * reach the machine through Machine(), so a test sets `options` before calling them; after a reset
 * of `machine` the next call builds a fresh one. The page-zero and clean-run checks read logs
 * gathered during the run, so they come after Start.
 */
#include "InstallerFixture.h"

#include <regex>

#include <IndustryStandard/Paging.h>

#include <Library/UefiDriverEntryPoint.h>

#include "Platform/Host/HostSerial.h"

// Compares the two words, not the address they form: F000:0100 and F010:0000 both mean 0xF0100 but
// are unequal here.
bool operator==(const REAL_MODE_FAR_POINTER &a, const REAL_MODE_FAR_POINTER &b) {
  return a.Segment == b.Segment && a.Offset == b.Offset;
}

std::ostream &operator<<(std::ostream &out, const REAL_MODE_FAR_POINTER &vector) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", vector.Segment, vector.Offset);
  return out << text;
}

namespace test {

std::string Report(std::string_view text) {
  return "ASSERT Csm/LegacyInterruptHookDxe/LegacyInterruptHook.cpp(N): " + std::string(text) +
         "\r\n";
}

std::string WithoutLineNumbers(const std::string &output) {
  // Multiline lets ^ match at each report, and the class without line breaks keeps a match on one
  // line: "ASSERT x.cpp(12): " becomes "ASSERT x.cpp(N): ", the form Report builds.
  static const std::regex line(R"(^(ASSERT [^(\r\n]+)\(\d+\): )", std::regex::multiline);
  return std::regex_replace(output, line, "$1(N): ");
}

void InstallerTest::SetUp() {
  host::ClearSerialOutput();
}

sim::Machine &InstallerTest::Machine() {
  if (!machine) {
    machine.emplace(options);
    // Drops what the build itself printed and what an earlier machine in the same test left.
    host::ClearSerialOutput();
  }
  return *machine;
}

EFI_STATUS InstallerTest::Start() {
  return Machine().StartImage(_ModuleEntryPoint);
}

RecordId InstallerTest::Add(uint64_t number, size_t length, uint8_t seed) {
  return Machine().Producer().Add({number, sim::SampleHandlerImage(length, seed)});
}

RecordId InstallerTest::Publish(uint64_t number, size_t length, uint8_t seed) {
  const RecordId id = Add(number, length, seed);
  // EXPECT, not ASSERT: a fatal assertion can only be used in a function returning void.
  EXPECT_EQ(Machine().Producer().Publish(id), EFI_SUCCESS);
  return id;
}

std::string InstallerTest::Output() {
  return WithoutLineNumbers(host::SerialOutput());
}

REAL_MODE_FAR_POINTER InstallerTest::CopyVector(RecordId id) {
  // A copy at 0xE0040 gives E004:0004, the offset skipping the four link bytes. Without a copy the
  // test fails but continues with 0000:0004.
  auto address = Machine().Producer().CopyAddress(id);
  EXPECT_TRUE(address.has_value()) << "record " << id << " has no copy";
  return {4, static_cast<UINT16>(address.value_or(0) >> 4)};
}

// Both words are stored low byte first, offset before segment: F000:0100 becomes 00 01 00 F0. The
// image must hold at least four bytes.
std::vector<uint8_t> WithLink(std::vector<uint8_t> image, REAL_MODE_FAR_POINTER vector) {
  image[0] = vector.Offset & 0xFF;
  image[1] = vector.Offset >> 8;
  image[2] = vector.Segment & 0xFF;
  image[3] = vector.Segment >> 8;
  return image;
}

void InstallerTest::ExpectVectorTableUnchangedBut(std::initializer_list<unsigned> changed) {
  for (unsigned n = 0; n < 256; ++n) {
    if (std::find(changed.begin(), changed.end(), n) != changed.end())
      continue;
    EXPECT_EQ(Machine().Vector(n), sim::Machine::InitialVector(n)) << "vector " << n;
  }
}

void InstallerTest::ExpectCleanRun() {
  sim::Machine &m = Machine();
  EXPECT_TRUE(m.Memory()
                  .DriverAccesses()
                  .Within(sim::kLegacyRegionStart, sim::kLegacyRegionEnd - sim::kLegacyRegionStart,
                          sim::MemoryAccessKind::Write)
                  .empty());
  EXPECT_TRUE(m.Breaches().Unexpected().empty());
  EXPECT_EQ(m.Cpu().Breakpoints(), 0u);
}

} // namespace test

namespace test {

void InstallerTest::ExpectPageZeroOpenOnlyInsideNotifications() {
  sim::Machine &m = Machine();
  // The starting entry must have a reference count of zero, because the samples inside a
  // notification are expected to show exactly one.
  const uint64_t closed = options.pageTables.pageZeroEntry;
  size_t notifications = 0;
  for (const sim::PageZeroSample &sample : m.PageZeroSamples()) {
    if (sample.point == "enter" || sample.point == "leave") {
      notifications += sample.point == "enter";
      EXPECT_EQ(sample.entry & ~(PAGE_ENTRY_A | PAGE_ENTRY_D), closed) << "at " << sample.point;
    } else {
      EXPECT_EQ(sample.entry & (PAGE_ENTRY_P | PAGE_ENTRY_RW), PAGE_ENTRY_P | PAGE_ENTRY_RW)
          << "at " << sample.point;
      EXPECT_EQ(sample.entry & PAGE_ZERO_COUNT_MASK, PAGE_ZERO_COUNT_ONE) << "at " << sample.point;
    }
  }
  // Without a sampled notification the loop above would pass having checked nothing.
  EXPECT_GT(notifications, 0u);
  EXPECT_EQ(m.PageZeroEntry(), ClosedAfterUse());
  // Two notifications, for example, must leave exactly four flushes, each of address 0.
  EXPECT_EQ(m.Cpu().Flushes(), std::vector<uint64_t>(2 * notifications, 0));
}

uint64_t InstallerTest::ClosedAfterUse() {
  const sim::MemoryAccessLog &log = Machine().Memory().DriverAccesses();
  const bool read = !log.Within(0, PAGE_SIZE_4K, sim::MemoryAccessKind::Read).empty();
  const bool written = !log.Within(0, PAGE_SIZE_4K, sim::MemoryAccessKind::Write).empty();
  return options.pageTables.pageZeroEntry | (read || written ? PAGE_ENTRY_A : 0) |
         (written ? PAGE_ENTRY_D : 0);
}

std::vector<std::string> InstallerTest::NotificationCalls() {
  std::vector<std::string> calls;
  // Calls are picked by their task priority level, TPL_CALLBACK, which leaves out those made at
  // other levels, and they keep the log's order.
  for (const sim::ServiceCall &call : Machine().Firmware().Log().Calls()) {
    if (call.service == sim::Service::Notification) {
      calls.push_back("Notification");
    } else if (call.tpl == TPL_CALLBACK) {
      const char *status = call.status == EFI_SUCCESS     ? "ok"
                           : call.status == EFI_NOT_FOUND ? "NotFound"
                                                          : "error";
      calls.push_back(call.name + "=" + status);
    }
  }
  return calls;
}

} // namespace test
