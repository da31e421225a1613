// The priority-level rule of event notification.
#include "FirmwareFixture.h"

namespace test {
using namespace sim;
namespace {

// Drives the simulated boot services through `bs` and uses probes to see when a notification runs;
// a probe's `levels` gains one entry per run, the task level in force at that moment. A signal
// runs the notification before SignalEvent returns if the current level is below the event's, and
// otherwise leaves it pending until the level has dropped far enough. The later tests cover
// refused arguments, closed events and services that answer EFI_UNSUPPORTED.
TEST_F(FirmwareTest, SignalFromBelowRunsAtOnceAtTheEventsLevel) {
  NotifyProbe probe;
  EFI_EVENT event = NotifyEvent(TPL_CALLBACK, probe);
  EXPECT_EQ(firmware.Events().Current(), static_cast<EFI_TPL>(TPL_APPLICATION));
  EXPECT_EQ(bs->SignalEvent(event), EFI_SUCCESS);
  EXPECT_EQ(probe.levels, (std::vector<EFI_TPL>{TPL_CALLBACK}));
  EXPECT_EQ(firmware.Events().Current(), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(FirmwareTest, SignalAtOrAboveTheEventsLevelWaitsUntilTheLevelDrops) {
  NotifyProbe probe;
  EFI_EVENT event = NotifyEvent(TPL_CALLBACK, probe);
  const EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(old, static_cast<EFI_TPL>(TPL_APPLICATION));
  bs->SignalEvent(event);
  bs->SignalEvent(event); // absorbed: already queued
  // A drop alone must not release the notification: going from TPL_HIGH_LEVEL (31) back to
  // TPL_NOTIFY (16) still leaves the level above TPL_CALLBACK (8). Only the return to
  // TPL_APPLICATION (4) does.
  bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->RestoreTPL(TPL_NOTIFY);
  EXPECT_TRUE(probe.levels.empty());
  bs->RestoreTPL(old);
  EXPECT_EQ(probe.levels, (std::vector<EFI_TPL>{TPL_CALLBACK}));
  EXPECT_EQ(firmware.Events().Current(), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(FirmwareTest, SignalsFromInsideANotificationFollowTheSameRule) {
  NotifyProbe same, higher, outer;
  EFI_EVENT sameEvent = NotifyEvent(TPL_CALLBACK, same);
  EFI_EVENT higherEvent = NotifyEvent(TPL_NOTIFY, higher);
  EFI_EVENT outerEvent = NotifyEvent(TPL_CALLBACK, outer);
  std::vector<std::string> order;
  outer.action = [&] {
    bs->SignalEvent(sameEvent);   // same level: after this notification returns
    bs->SignalEvent(higherEvent); // higher level: at once
    // Both strings are taken while the outer notification is still running. After it returns, each
    // probe holds one entry and the order could no longer be told.
    order.push_back(same.levels.empty() ? "outer, same pending" : "outer, same ran");
    order.push_back(higher.levels.size() == 1 ? "higher ran" : "higher pending");
  };
  bs->SignalEvent(outerEvent);
  EXPECT_EQ(order, (std::vector<std::string>{"outer, same pending", "higher ran"}));
  EXPECT_EQ(same.levels, (std::vector<EFI_TPL>{TPL_CALLBACK}));
  EXPECT_EQ(higher.levels, (std::vector<EFI_TPL>{TPL_NOTIFY}));
  EXPECT_EQ(firmware.Events().Current(), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(FirmwareTest, EventsAreCheckedAndClosedEventsStopRunning) {
  NotifyProbe probe;
  EFI_EVENT event = nullptr;
  // A notification level has to lie above TPL_APPLICATION, or no code could run below it and be
  // interrupted.
  EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, RecordNotify, &probe, &event),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &event),
            EFI_INVALID_PARAMETER);
  event = NotifyEvent(TPL_CALLBACK, probe);
  void *key = nullptr;
  ASSERT_EQ(bs->RegisterProtocolNotify(&guid, event, &key), EFI_SUCCESS);
  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(event), EFI_INVALID_PARAMETER);
  // Installing the protocol would signal the event if its registration had outlived CloseEvent.
  int record = 0;
  InstallRecord(&record);
  EXPECT_TRUE(probe.levels.empty());
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(Next(key, handle), EFI_INVALID_PARAMETER); // the registration went with the event
}

TEST_F(FirmwareTest, UnprovidedMembersAnswerUnsupportedAndAreLogged) {
  EXPECT_EQ(bs->Stall(10), EFI_UNSUPPORTED);
  EXPECT_EQ(bs->OpenProtocol(nullptr, &guid, nullptr, nullptr, nullptr, 0), EFI_UNSUPPORTED);
  const auto calls = firmware.Log().CallsOf(Service::Unsupported);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "Stall");
  EXPECT_EQ(calls[1].name, "OpenProtocol");
  EXPECT_EQ(firmware.SystemTable()->BootServices, bs);
  EXPECT_EQ(firmware.SystemTable()->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
}

} // namespace
} // namespace test
