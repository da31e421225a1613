// The ordered record of boot-service calls the simulated firmware received,
// and the faults that can be planned for them.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <Uefi.h>

namespace sim {

enum class Service {
  RaiseTPL,
  RestoreTPL,
  AllocatePool,
  FreePool,
  CreateEvent,
  SignalEvent,
  CloseEvent,
  InstallProtocolInterface,
  UninstallProtocolInterface,
  HandleProtocol,
  RegisterProtocolNotify,
  LocateHandle,
  LocateProtocol,
  CopyMem,
  SetMem,
  Unsupported,  // any member the simulated firmware does not provide
  Notification, // not a service: the firmware running an event's notify function
};

std::string_view ServiceName(Service service);

struct ServiceCall {
  Service service = Service::Unsupported;
  std::string name;      // the member's name (differs for Unsupported)
  std::string arguments; // those that matter, as text
  std::string result;    // what the call handed back besides its status
  EFI_STATUS status = EFI_SUCCESS;
  EFI_TPL tpl = 0;                 // level of the caller
  std::optional<size_t> enclosing; // index of the call or notification this one ran inside
  bool injected = false;           // the status came from a planned fault
};

std::string ToString(const ServiceCall &call);
std::ostream &operator<<(std::ostream &out, const ServiceCall &call);

// Makes the call of `service` numbered `call` (from 1) fail with `status`,
// or, for HandleProtocol with `nullInterface`, succeed with a null interface.
struct BootServiceFault {
  Service service;
  unsigned call = 1;
  EFI_STATUS status = EFI_DEVICE_ERROR;
  bool nullInterface = false;
};

class ServiceLog {
public:
  size_t Begin(Service service, std::string name, std::string arguments, EFI_TPL tpl);
  void End(size_t index, EFI_STATUS status, bool injected = false, std::string result = {});

  const std::vector<ServiceCall> &Calls() const { return calls_; }
  std::vector<ServiceCall> CallsOf(Service service) const;
  // Only between calls: indices of calls still running would go stale.
  void Clear();

private:
  std::vector<ServiceCall> calls_;
  std::vector<size_t> open_; // calls begun and not yet ended, innermost last
};

} // namespace sim
