// The start-up: constructors, then the entry, whose registration runs the
// first notification before it returns; and what the entry does when the
// firmware cannot give it what it needs.
#include "InstallerFixture.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiDriverEntryPoint.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace test {
namespace {

std::vector<std::string> Names(const std::vector<sim::ServiceCall> &calls, EFI_TPL tpl) {
  std::vector<std::string> names;
  for (const sim::ServiceCall &call : calls) {
    if (call.tpl == tpl && call.service != sim::Service::Notification)
      names.push_back(call.name);
  }
  return names;
}

TEST_F(InstallerTest, ConstructorsRunInOrderBeforeTheEntry) {
  // A null image handle and a table without runtime services make the two
  // table constructors report, each in its turn. The UART starts in its
  // reset state behind an LPC bridge that does not decode it yet: a report
  // reaches the line only once the debug library's constructor has enabled
  // the decoding and programmed the UART.
  options.devices.uartPlacement = sim::UartPlacement::SuperIoCom1;
  options.devices.serialEnabledByEarlierFirmware = false;
  options.devices.uart.programmed = false;
  sim::Machine &m = Machine();
  EFI_SYSTEM_TABLE table = *m.Firmware().SystemTable();
  table.RuntimeServices = nullptr;
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  bool globalsSetAtFirstCall = false;
  m.Firmware().AddCallObserver([&](const sim::ServiceCall &call) {
    if (call.service == sim::Service::LocateProtocol)
      globalsSetAtFirstCall = gST == &table && gBS == m.Firmware().BootServices() && gRT == nullptr;
  });

  EXPECT_EQ(_ModuleEntryPoint(nullptr, &table), EFI_SUCCESS);
  EXPECT_EQ(Output(),
            "ASSERT Library/UefiBootServicesTableLib/UefiBootServicesTableLib.cpp(N): "
            "gImageHandle != ((void *) 0)\r\n"
            "ASSERT Library/UefiRuntimeServicesTableLib/UefiRuntimeServicesTableLib.cpp(N): "
            "gRT != ((void *) 0)\r\n");
  EXPECT_TRUE(globalsSetAtFirstCall);
  EXPECT_EQ(Names(m.Firmware().Log().Calls(), TPL_APPLICATION),
            (std::vector<std::string>{"LocateProtocol", "CreateEvent", "RegisterProtocolNotify",
                                      "SignalEvent"}));
}

TEST_F(InstallerTest, RecordsPublishedBeforeStartAreInstalledInsideTheRegistration) {
  const RecordId timer = Publish(0x08, 0x40);
  const RecordId keyboard = Publish(0x09, 0x123, 0x50);
  Machine().Firmware().Log().Clear();

  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(gImageHandle, Machine().Firmware().ImageHandle());
  EXPECT_EQ(gST, Machine().Firmware().SystemTable());
  EXPECT_EQ(gBS, Machine().Firmware().BootServices());
  EXPECT_EQ(gRT, Machine().Firmware().SystemTable()->RuntimeServices);

  // The one notification ran inside SignalEvent, itself the last call of
  // EfiCreateProtocolNotifyEvent, at TPL_CALLBACK.
  const auto &calls = Machine().Firmware().Log().Calls();
  const auto notifications = Machine().Firmware().Log().CallsOf(sim::Service::Notification);
  ASSERT_EQ(notifications.size(), 1u);
  ASSERT_TRUE(notifications[0].enclosing.has_value());
  EXPECT_EQ(calls[*notifications[0].enclosing].service, sim::Service::SignalEvent);
  EXPECT_EQ(notifications[0].tpl, static_cast<EFI_TPL>(TPL_CALLBACK));
  EXPECT_EQ(
      NotificationCalls(),
      (std::vector<std::string>{"Notification", "LocateHandle=ok", "HandleProtocol=ok",
                                "LocateHandle=ok", "HandleProtocol=ok", "LocateHandle=NotFound"}));

  EXPECT_EQ(Machine().Vector(0x08), CopyVector(timer));
  EXPECT_EQ(Machine().Vector(0x09), CopyVector(keyboard));
  ExpectVectorTableUnchangedBut({0x08, 0x09});
  ExpectPageZeroOpenOnlyInsideNotifications();
  ExpectCleanRun();
  EXPECT_EQ(Output(), "");
}

TEST_F(InstallerTest, WithoutRecordsANotificationOnlyTakesAndDropsPageZero) {
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(NotificationCalls(),
            (std::vector<std::string>{"Notification", "LocateHandle=NotFound"}));
  ExpectPageZeroOpenOnlyInsideNotifications();
  EXPECT_EQ(Machine().Cpu().Flushes().size(), 2u);
  EXPECT_TRUE(Machine().LegacyBios()->Calls().empty());
  // The guard reads and exchanges the page-table entry; nothing else.
  EXPECT_TRUE(
      Machine().Memory().DriverAccesses().Within(0, 0x1000, sim::MemoryAccessKind::Read).empty());
  EXPECT_TRUE(
      Machine().Memory().DriverAccesses().Within(0, 0x1000, sim::MemoryAccessKind::Write).empty());
  ExpectVectorTableUnchangedBut({});
  ExpectCleanRun();
  EXPECT_EQ(Output(), "");
}

// The entry fails and leaves nothing registered that could call into an
// image the firmware then unloads; a record published later changes nothing.
struct EntryFailure {
  const char *name;
  bool legacyBios;
  sim::BootServiceFault fault;
  EFI_STATUS expected;
  std::string output;
  std::vector<std::string> calls; // at TPL_APPLICATION
};

void PrintTo(const EntryFailure &c, std::ostream *out) {
  *out << c.name;
}

class EntryFailureTest : public InstallerTest,
                         public ::testing::WithParamInterface<EntryFailure> {};

TEST_P(EntryFailureTest, ReportsAndReturnsAFailure) {
  const EntryFailure &c = GetParam();
  options.legacyBios = c.legacyBios;
  options.bootServiceFaults = {c.fault};
  EXPECT_EQ(Start(), c.expected);
  EXPECT_EQ(Output(), c.output);
  EXPECT_EQ(Names(Machine().Firmware().Log().Calls(), TPL_APPLICATION), c.calls);

  Publish(0x08, 0x40);
  EXPECT_TRUE(Machine().Firmware().Log().CallsOf(sim::Service::Notification).empty());
  ExpectVectorTableUnchangedBut({});
  if (Machine().LegacyBios() != nullptr) {
    EXPECT_TRUE(Machine().LegacyBios()->Calls().empty());
  }
}

const std::string kLocateReport = Report("!EFI_ERROR (Status)");
const std::string kRegistrationReport =
    "ASSERT Library/UefiLib/UefiLib.cpp(N): !EFI_ERROR (Status)\r\n";

INSTANTIATE_TEST_SUITE_P(
    Entry, EntryFailureTest,
    ::testing::Values(EntryFailure{"NoLegacyBios",
                                   false,
                                   {sim::Service::LocateProtocol, 99},
                                   EFI_NOT_FOUND,
                                   kLocateReport,
                                   {"LocateProtocol"}},
                      EntryFailure{"LocateProtocolFails",
                                   true,
                                   {sim::Service::LocateProtocol, 1, EFI_DEVICE_ERROR},
                                   EFI_DEVICE_ERROR,
                                   kLocateReport,
                                   {"LocateProtocol"}},
                      EntryFailure{"CreateEventFails",
                                   true,
                                   {sim::Service::CreateEvent, 1, EFI_OUT_OF_RESOURCES},
                                   EFI_OUT_OF_RESOURCES,
                                   kRegistrationReport,
                                   {"LocateProtocol", "CreateEvent"}},
                      EntryFailure{"RegisterProtocolNotifyFails",
                                   true,
                                   {sim::Service::RegisterProtocolNotify, 1, EFI_INVALID_PARAMETER},
                                   EFI_OUT_OF_RESOURCES,
                                   kRegistrationReport,
                                   {"LocateProtocol", "CreateEvent", "RegisterProtocolNotify",
                                    "CloseEvent"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
