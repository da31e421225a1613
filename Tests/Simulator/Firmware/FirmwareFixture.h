// A firmware alone, driven through its boot-services table as a driver
// would, with a notify function that records the level it ran at.
#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Binding.h"
#include "Simulator/Firmware/Firmware.h"
#include "Simulator/Firmware/Guid.h"

namespace test {

struct NotifyProbe {
  std::vector<EFI_TPL> levels;  // the level each run saw
  std::function<void()> action; // runs inside each notification
};

inline VOID EFIAPI RecordNotify(EFI_EVENT, VOID *context) {
  auto *probe = static_cast<NotifyProbe *>(context);
  probe->levels.push_back(sim::Bound().firmware->Events().Current());
  if (probe->action)
    probe->action();
}

class FirmwareTest : public ::testing::Test {
protected:
  EFI_EVENT NotifyEvent(EFI_TPL tpl, NotifyProbe &probe) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, tpl, RecordNotify, &probe, &event), EFI_SUCCESS);
    return event;
  }
  EFI_HANDLE InstallRecord(void *interface, EFI_HANDLE handle = nullptr) {
    EXPECT_EQ(bs->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface),
              EFI_SUCCESS);
    return handle;
  }
  EFI_STATUS Next(void *key, EFI_HANDLE &handle, UINTN size = sizeof(EFI_HANDLE)) {
    return bs->LocateHandle(ByRegisterNotify, nullptr, key, &size, &handle);
  }

  sim::Firmware firmware;
  sim::ScopedBinding binding{{.firmware = &firmware}};
  EFI_BOOT_SERVICES *bs = firmware.BootServices();
  EFI_GUID guid = sim::kLegacyInterruptHookProtocolGuid;
};

} // namespace test
