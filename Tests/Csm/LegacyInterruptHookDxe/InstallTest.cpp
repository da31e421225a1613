// Installing records: the link, the copy, the vector and the order of their
// steps; chains on one vector; records published later or from inside a
// notification; and the messages each installation sends.
#include "InstallerFixture.h"

#include <IndustryStandard/Paging.h>

#include "Platform/Host/HostSettings.h"

namespace test {
namespace {

using sim::MemoryAccess;
using sim::MemoryRead;
using sim::MemoryWrite;

TEST_F(InstallerTest, ARecordIsLinkedCopiedAndHookedInThatOrder) {
  const RecordId id = Publish(0x13, 0x40);
  const REAL_MODE_FAR_POINTER before = sim::Machine::InitialVector(0x13);
  // At the copy the vector must still be the old one and the image linked.
  std::vector<REAL_MODE_FAR_POINTER> vectorAtCopy;
  Machine().LegacyBios()->AddCopyObserver(
      [&](const sim::LegacyCopy &) { vectorAtCopy.push_back(Machine().Vector(0x13)); });

  EXPECT_EQ(Start(), EFI_SUCCESS);

  sim::Producer &producer = Machine().Producer();
  const uint64_t copy = producer.CopyAddress(id).value_or(0);
  EXPECT_EQ(copy % 16, 0u);
  EXPECT_GE(copy, sim::kLegacyRegionStart);
  EXPECT_LE(copy + 0x40, sim::kLegacyRegionEnd);
  const REAL_MODE_FAR_POINTER hooked{4, static_cast<UINT16>(copy >> 4)};
  EXPECT_EQ(Machine().Vector(0x13), hooked);
  EXPECT_EQ(vectorAtCopy, (std::vector<REAL_MODE_FAR_POINTER>{before}));
  // The producer's image: the link in bytes 0-3, the rest as published.
  EXPECT_EQ(producer.Image(id), WithLink(producer.OriginalImage(id), before));
  EXPECT_EQ(producer.CopyBytes(id), producer.Image(id));

  // The old entry is read segment word first; the new one is written
  // segment word first, so a half-written entry never points into the copy.
  const auto &log = Machine().Memory().DriverAccesses();
  const auto reads = log.Within(0x4C, 4, sim::MemoryAccessKind::Read);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0], MemoryRead(16, 0x4E, before.Segment));
  EXPECT_EQ(reads[1], MemoryRead(16, 0x4C, before.Offset));
  EXPECT_EQ(
      log.Within(0x4C, 4, sim::MemoryAccessKind::Write),
      (std::vector<MemoryAccess>{MemoryWrite(16, 0x4E, hooked.Segment), MemoryWrite(16, 0x4C, 4)}));
  const auto legacy = Machine().LegacyBios()->Calls();
  ASSERT_EQ(legacy.size(), 2u);
  EXPECT_EQ(legacy[0].service, sim::LegacyBiosService::GetLegacyRegion);
  EXPECT_EQ(legacy[0].size, 0x40u);
  EXPECT_EQ(legacy[0].region, 0u);
  EXPECT_EQ(legacy[0].alignment, 0x10u);
  EXPECT_EQ(legacy[1].service, sim::LegacyBiosService::CopyLegacyRegion);
  EXPECT_EQ(legacy[1].source, producer.Record(id).Handler);
  ExpectPageZeroOpenOnlyInsideNotifications();
  ExpectCleanRun();
}

TEST_F(InstallerTest, TheLargestVectorAndImageAndTheSmallestImageAreAccepted) {
  // Each in a machine of its own. With the BIOS in the F000 segment the
  // E0000 block is all there is, 0x10000 bytes in one piece; without it
  // 0x10100 bytes fit below the firmware's handlers at F000:0100 and up.
  for (const bool bios : {true, false}) {
    const uint64_t largest = bios ? 0x10000 : 0x10100;
    options.bios = bios;
    for (const auto &[number, length] :
         {std::pair{0x1Fu, largest}, std::pair{0x00u, uint64_t{5}}}) {
      machine.reset();
      const RecordId id = Publish(number, length);
      EXPECT_EQ(Start(), EFI_SUCCESS);
      EXPECT_EQ(Machine().Vector(number), CopyVector(id));
      EXPECT_EQ(Machine().Producer().CopyBytes(id), Machine().Producer().Image(id));
      ExpectVectorTableUnchangedBut({number});
      EXPECT_EQ(Output(), "");
    }
    machine.reset();
    Publish(0x1F, largest + 1);
    EXPECT_EQ(Start(), EFI_SUCCESS);
    ASSERT_EQ(Machine().LegacyBios()->Calls().size(), 1u);
    EXPECT_EQ(Machine().LegacyBios()->Calls()[0].status, EFI_OUT_OF_RESOURCES);
  }
  // The largest image the checks accept reaches GetLegacyRegion, which has
  // no room for it beside the handlers.
  machine.reset();
  Publish(0x1F, 0x1FFFF);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  const auto &calls = Machine().LegacyBios()->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].size, 0x1FFFFu);
  EXPECT_EQ(calls[0].status, EFI_OUT_OF_RESOURCES);
  ExpectVectorTableUnchangedBut({});
}

// The handlers the vector table starts out pointing at stay out of every
// block, so no copy overwrites the code a chain ends in: without the BIOS
// the four bytes of each; with it, its whole segment (below).
TEST_F(InstallerTest, BlocksLeaveTheFirmwareHandlersAlone) {
  options.bios = false;
  const RecordId below = Publish(0x08, 0x10100);
  const RecordId above = Publish(0x09, 0x40);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  const uint64_t handlersStart = 0xF0100;
  const uint64_t handlersEnd = handlersStart + 256 * sim::Machine::kFirmwareHandlerSize;
  EXPECT_EQ(Machine().Producer().CopyAddress(below), sim::kLegacyRegionStart);
  EXPECT_EQ(Machine().Producer().CopyAddress(above), handlersEnd);
  for (const sim::LegacyBlock &block : Machine().LegacyBios()->Blocks())
    EXPECT_TRUE(block.address + block.size <= handlersStart || block.address >= handlersEnd)
        << std::hex << block.address << " +" << block.size;
  ExpectVectorTableUnchangedBut({0x08, 0x09});
}

TEST_F(InstallerTest, BlocksStayOutOfTheBiosSegment) {
  const RecordId first = Publish(0x08, 0xFFF0);
  const RecordId second = Publish(0x09, 0x10);
  const RecordId third = Publish(0x0A, 0x10);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Machine().Producer().CopyAddress(first), sim::kLegacyRegionStart);
  EXPECT_EQ(Machine().Producer().CopyAddress(second), sim::kLegacyRegionStart + 0xFFF0);
  EXPECT_FALSE(Machine().Producer().CopyAddress(third)) << "the F000 segment is the BIOS's";
  const auto &calls = Machine().LegacyBios()->Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls.back().status, EFI_OUT_OF_RESOURCES);
}

// Vector n hooked by A and then by B: the entry points at B's copy, B's
// link at A's copy, A's link at what was there before both.
void ExpectChain(sim::Machine &m, RecordId a, RecordId b, unsigned n, REAL_MODE_FAR_POINTER aVector,
                 REAL_MODE_FAR_POINTER bVector) {
  sim::Producer &producer = m.Producer();
  EXPECT_EQ(m.Vector(n), bVector);
  EXPECT_EQ(producer.Image(b), WithLink(producer.OriginalImage(b), aVector));
  EXPECT_EQ(producer.Image(a), WithLink(producer.OriginalImage(a), sim::Machine::InitialVector(n)));
  EXPECT_EQ(producer.CopyBytes(a), producer.Image(a));
  EXPECT_EQ(producer.CopyBytes(b), producer.Image(b));
}

TEST_F(InstallerTest, TwoRecordsOnOneVectorChainInOneNotification) {
  const RecordId a = Publish(0x08, 0x40, 0x10);
  const RecordId b = Publish(0x08, 0x60, 0x20);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Machine().Firmware().Log().CallsOf(sim::Service::Notification).size(), 1u);
  EXPECT_NE(CopyVector(a), CopyVector(b));
  ExpectChain(Machine(), a, b, 0x08, CopyVector(a), CopyVector(b));
  ExpectVectorTableUnchangedBut({0x08});
  ExpectCleanRun();
}

TEST_F(InstallerTest, ARecordAfterStartIsInstalledByTheNotificationItsInstallationSignals) {
  const RecordId a = Publish(0x08, 0x40, 0x10);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  Machine().Firmware().Log().Clear();
  const RecordId b = Publish(0x08, 0x60, 0x20);

  const auto &calls = Machine().Firmware().Log().Calls();
  const auto notifications = Machine().Firmware().Log().CallsOf(sim::Service::Notification);
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(calls[notifications[0].enclosing.value()].service,
            sim::Service::InstallProtocolInterface);
  EXPECT_EQ(NotificationCalls(),
            (std::vector<std::string>{"Notification", "LocateHandle=ok", "HandleProtocol=ok",
                                      "LocateHandle=NotFound"}));
  ExpectChain(Machine(), a, b, 0x08, CopyVector(a), CopyVector(b));
  ExpectPageZeroOpenOnlyInsideNotifications();
  ExpectCleanRun();
}

// A record published while a notification runs is installed exactly once:
// by that notification when it comes before its last LocateHandle, else by
// the next one, which its installation queues.
enum class During { NextCall, AfterFirstCopy, AfterLastLocateHandle };

class PublishedDuringANotification : public InstallerTest,
                                     public ::testing::WithParamInterface<During> {};

TEST_P(PublishedDuringANotification, IsInstalledExactlyOnce) {
  const RecordId a = Publish(0x08, 0x40, 0x10);
  const RecordId b = Add(0x08, 0x60, 0x20);
  sim::Producer &producer = Machine().Producer();
  bool published = false;
  switch (GetParam()) {
  case During::NextCall:
    producer.PublishDuringNextNotificationCall(b);
    break;
  case During::AfterFirstCopy:
    producer.PublishAfterCopyOf(a, b);
    break;
  case During::AfterLastLocateHandle:
    Machine().Firmware().AddCallObserver([&](const sim::ServiceCall &call) {
      if (!published && call.service == sim::Service::LocateHandle &&
          call.status == EFI_NOT_FOUND) {
        published = true;
        producer.Publish(b);
      }
    });
    break;
  }

  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_NE(producer.Handle(b), nullptr);
  size_t copiesOfB = 0;
  for (const sim::LegacyCopy &copy : Machine().LegacyBios()->Copies())
    copiesOfB += copy.source == producer.Record(b).Handler;
  EXPECT_EQ(copiesOfB, 1u);
  EXPECT_EQ(Machine().LegacyBios()->Blocks().size(), 2u);
  // Its installation queued a second notification, which runs once the
  // first returns and finds what is left.
  const std::vector<std::string> second =
      GetParam() == During::AfterLastLocateHandle
          ? std::vector<std::string>{"Notification", "LocateHandle=ok", "HandleProtocol=ok",
                                     "LocateHandle=NotFound"}
          : std::vector<std::string>{"Notification", "LocateHandle=NotFound"};
  const auto calls = NotificationCalls();
  const auto start = std::find(calls.begin() + 1, calls.end(), "Notification");
  EXPECT_EQ(std::vector<std::string>(start, calls.end()), second);
  ExpectChain(Machine(), a, b, 0x08, CopyVector(a), CopyVector(b));
  ExpectPageZeroOpenOnlyInsideNotifications();
  ExpectCleanRun();
}

INSTANTIATE_TEST_SUITE_P(Installer, PublishedDuringANotification,
                         ::testing::Values(During::NextCall, During::AfterFirstCopy,
                                           During::AfterLastLocateHandle));

// Other holders have the count full: the notification's take stops at the
// breakpoint and takes nothing, so the notification must neither drop a
// reference (it would take away another holder's) nor touch page 0 on one
// it does not hold. Its records stay queued for the registration and go in
// with the next notification, once a reference is free.
TEST_F(InstallerTest, ANotificationWhoseTakeFindsTheCountFullDropsNothing) {
  const uint64_t open = PAGE_ENTRY_P | PAGE_ENTRY_RW;
  options.pageTables.pageZeroEntry = (uint64_t{0x7FF} << PAGE_ZERO_COUNT_SHIFT) | open;
  const RecordId a = Publish(0x08, 0x40, 0x10);

  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Machine().PageZeroEntry(), options.pageTables.pageZeroEntry);
  EXPECT_EQ(Machine().Cpu().Breakpoints(), 1u);
  EXPECT_EQ(Machine().Breaches().Expect("breakpoint"), 1u);
  EXPECT_EQ(Machine().Vector(0x08), sim::Machine::InitialVector(0x08));
  EXPECT_TRUE(Machine().LegacyBios()->Copies().empty());

  // Another holder drops its reference; the next record's notification
  // installs both.
  const uint64_t released = (uint64_t{0x7FE} << PAGE_ZERO_COUNT_SHIFT) | open;
  Machine().Memory().Write64(*Machine().PageTables().pageZeroEntry, released);
  const RecordId b = Publish(0x09, 0x40, 0x20);
  // Writing the two vectors through the entry marks it accessed and dirty.
  EXPECT_EQ(Machine().PageZeroEntry(), released | PAGE_ENTRY_A | PAGE_ENTRY_D);
  EXPECT_EQ(Machine().Vector(0x08), CopyVector(a));
  EXPECT_EQ(Machine().Vector(0x09), CopyVector(b));
  EXPECT_EQ(Machine().Cpu().Breakpoints(), 1u);
}

// An upper paging entry on the way to address 0 is not present: page 0 is
// not mapped at all, so the take fails and the notification neither
// touches the vector table nor drops. Once firmware maps the page again
// the next notification installs the records that waited.
TEST_F(InstallerTest, ANotificationWithPageZeroUnmappedInstallsNothing) {
  options.pageTables.notPresentLevel = 2;
  const RecordId a = Publish(0x08, 0x40, 0x10);

  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Machine().Vector(0x08), sim::Machine::InitialVector(0x08));
  EXPECT_TRUE(Machine().LegacyBios()->Copies().empty());
  EXPECT_TRUE(Machine().Breaches().Unexpected().empty());
  EXPECT_TRUE(Machine().Cpu().Flushes().empty());

  const uint64_t level2 = Machine().PageTables().table[2];
  Machine().Memory().Write64(level2, Machine().Memory().Read64(level2) | PAGE_ENTRY_P);
  const RecordId b = Publish(0x09, 0x40, 0x20);
  EXPECT_EQ(Machine().Vector(0x08), CopyVector(a));
  EXPECT_EQ(Machine().Vector(0x09), CopyVector(b));
  ExpectCleanRun();
}

TEST_F(InstallerTest, AtTheErrorLevelEachRecordSendsThreeMessages) {
  ASSERT_EQ(host::SetSetting("PcdDebugRuntimeLevel", 0x80000000), std::nullopt);
  Publish(0x08, 0x40);
  Publish(0x1C, 0x1234);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Output(), "GetLegacyRegion...\r\n"
                      "CopyLegacyRegion...\r\n"
                      "Install Interrupt[08] - E000:0004 l=0040\r\n"
                      "GetLegacyRegion...\r\n"
                      "CopyLegacyRegion...\r\n"
                      "Install Interrupt[1C] - E004:0004 l=1234\r\n");
}

TEST_F(InstallerTest, AtTheErrorLevelAFailedStatusIsNamedBeforeItsReport) {
  ASSERT_EQ(host::SetSetting("PcdDebugRuntimeLevel", 0x80000000), std::nullopt);
  options.legacyBiosFaults = {{sim::LegacyBiosService::GetLegacyRegion, 1,
                               sim::LegacyBiosFaultKind::Fail, EFI_OUT_OF_RESOURCES}};
  Publish(0x08, 0x40);
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Output(), "GetLegacyRegion...\r\n"
                      "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\n" +
                          Report("!EFI_ERROR (Status)"));
}

} // namespace
} // namespace test
