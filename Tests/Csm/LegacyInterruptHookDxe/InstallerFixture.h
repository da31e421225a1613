// Whole start-ups of the driver on a simulated machine: the firmware calls
// its image entry, producers publish records, and the tests look at the
// vector table, the copies and links, the page-zero entry, the driver's
// physical-memory accesses and what reached the debug serial line.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Machine/Machine.h"

bool operator==(const REAL_MODE_FAR_POINTER &a, const REAL_MODE_FAR_POINTER &b);
std::ostream &operator<<(std::ostream &out, const REAL_MODE_FAR_POINTER &vector);

namespace test {

using RecordId = sim::Producer::RecordId;

// The report of a failed check in the installer's source, line number left out.
std::string Report(std::string_view text);
// `image` with the link bytes that a previous `vector` gives it.
std::vector<uint8_t> WithLink(std::vector<uint8_t> image, REAL_MODE_FAR_POINTER vector);
// The serial output with the line numbers of assertion reports left out.
std::string WithoutLineNumbers(const std::string &output);

class InstallerTest : public ::testing::Test {
protected:
  void SetUp() override;

  // Builds the machine from `options` on first use.
  sim::Machine &Machine();
  EFI_STATUS Start();

  RecordId Publish(uint64_t number, size_t length, uint8_t seed = 0x10);
  RecordId Add(uint64_t number, size_t length, uint8_t seed = 0x10);

  // The serial output since the machine was built, line numbers left out.
  std::string Output();
  // The vector that the copy of `id` installed: its segment, offset 4.
  REAL_MODE_FAR_POINTER CopyVector(RecordId id);
  // Vectors 0 to 255 as the machine started, but `changed`.
  void ExpectVectorTableUnchangedBut(std::initializer_list<unsigned> changed);
  // The driver never wrote the legacy region itself, never touched page 0
  // while it was closed, and broke no processor rule.
  void ExpectCleanRun();
  // Page 0 closed (its entry as the machine started, but for the accessed
  // and dirty bits) as each notification starts and ends, open with one
  // reference at every boot-service call inside; one flush of address 0 per
  // take and per drop.
  void ExpectPageZeroOpenOnlyInsideNotifications();
  // The page-zero entry as the machine started, with the bits the processor
  // sets in it for the driver's accesses to page 0 in a run that did not
  // fault: accessed on any access, dirty on any write.
  uint64_t ClosedAfterUse();
  // The boot-service calls inside notifications, "Notification" marking
  // each start, as "Name=status" texts.
  std::vector<std::string> NotificationCalls();

  sim::MachineOptions options;
  std::optional<sim::Machine> machine;
};

} // namespace test
