// Planned faults of boot services: each hits only the chosen call of its
// service, and a failed call changes nothing.
#include "FirmwareFixture.h"

namespace test {
using namespace sim;
namespace {

// Plans faults with AddFault, each naming a service, the number of the call to hit counted from 1,
// and the status to return; the optional flag makes a successful call hand back a null interface.
// The tests then make the calls in order and compare results, outputs and the call log, where a
// hit call is marked as injected. Calls are counted per service, so the order in which different
// services are called does not shift a fault.
TEST_F(FirmwareTest, AFaultHitsOnlyTheChosenCallOfItsService) {
  int record = 0;
  EFI_HANDLE installed = InstallRecord(&record);
  firmware.AddFault({Service::HandleProtocol, 2, EFI_DEVICE_ERROR});
  firmware.AddFault({Service::HandleProtocol, 3, EFI_SUCCESS, true});
  firmware.AddFault({Service::LocateProtocol, 1, EFI_NOT_FOUND});

  void *interface = nullptr;
  EXPECT_EQ(bs->HandleProtocol(installed, &guid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &record);
  EXPECT_EQ(bs->HandleProtocol(installed, &guid, &interface), EFI_DEVICE_ERROR);
  EXPECT_EQ(interface, nullptr);
  // The previous call already left null here, so a non-null value is needed to show that the next
  // call clears it itself.
  interface = &record;
  EXPECT_EQ(bs->HandleProtocol(installed, &guid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, nullptr); // succeeded with a null interface
  EXPECT_EQ(bs->HandleProtocol(installed, &guid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &record);

  EXPECT_EQ(bs->LocateProtocol(&guid, nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(bs->LocateProtocol(&guid, nullptr, &interface), EFI_SUCCESS);

  const auto calls = firmware.Log().CallsOf(Service::HandleProtocol);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_FALSE(calls[0].injected);
  EXPECT_TRUE(calls[1].injected);
  EXPECT_EQ(calls[1].status, EFI_DEVICE_ERROR);
  EXPECT_TRUE(calls[2].injected);
}

TEST_F(FirmwareTest, FailedCallsChangeNothing) {
  firmware.AddFault({Service::CreateEvent, 1, EFI_OUT_OF_RESOURCES});
  firmware.AddFault({Service::RegisterProtocolNotify, 1, EFI_OUT_OF_RESOURCES});
  firmware.AddFault({Service::LocateHandle, 1, EFI_DEVICE_ERROR});
  firmware.AddFault({Service::SignalEvent, 1, EFI_INVALID_PARAMETER});
  NotifyProbe probe;
  EFI_EVENT event = nullptr;
  EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &probe, &event),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(event, nullptr);
  event = NotifyEvent(TPL_CALLBACK, probe);
  void *key = nullptr;
  EXPECT_EQ(bs->RegisterProtocolNotify(&guid, event, &key), EFI_OUT_OF_RESOURCES);
  // This is the service's second call, so the fault planned for call 1 no longer applies.
  ASSERT_EQ(bs->RegisterProtocolNotify(&guid, event, &key), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(probe.levels.empty()); // the failed signal ran nothing
  int record = 0;
  EFI_HANDLE installed = InstallRecord(&record);
  // The install signals at application level, where each signal runs at once, so a registration
  // left behind by the failed call would show as a second entry.
  EXPECT_EQ(probe.levels.size(), 1u); // one registration, one run
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(Next(key, handle), EFI_DEVICE_ERROR);
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS); // the failed call took no handle
  EXPECT_EQ(handle, installed);
}

} // namespace
} // namespace test
