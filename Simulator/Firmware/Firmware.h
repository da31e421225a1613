// The simulated UEFI firmware: a real system table, boot-services table and
// runtime-services table whose members route to the bound firmware
// (Simulator/Binding.h),
// the handle database, events and priority levels behind them, an ordered
// log of every call and the faults planned for chosen calls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <Uefi.h>

#include "Simulator/Firmware/Events.h"
#include "Simulator/Firmware/Faults.h"
#include "Simulator/Firmware/HandleDatabase.h"
#include "Simulator/Firmware/ServiceLog.h"

namespace sim {

class Firmware {
public:
  Firmware();
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  // Back to the state a new firmware has: no handle but the image's, no
  // event, an empty log, no fault planned, no observer, fresh tables. The
  // handles and events made after a reset may lie at other addresses than
  // a new firmware's; their names ("handle#2", "event#1") are the same.
  void Reset();

  EFI_SYSTEM_TABLE *SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES *BootServices() { return &bootServices_; }
  EFI_HANDLE ImageHandle() const { return imageHandle_; }

  HandleDatabase &Handles() { return handles_; }
  EventSystem &Events() { return events_; }
  const ServiceLog &Log() const { return log_; }
  ServiceLog &Log() { return log_; }
  void AddFault(const BootServiceFault &fault) { faults_.Add(fault); }

  // Runs `action` once, at the start of the next boot-service call made from
  // inside a notification, before that call does anything.
  void BeforeNextCallInNotification(std::function<void()> action);
  // Observers run, in the order added, as each notification starts (true)
  // and ends (false), and after every logged call with its finished record.
  void AddNotificationObserver(std::function<void(EFI_EVENT, bool entering)> observer);
  void AddCallObserver(std::function<void(const ServiceCall &)> observer);

  // The members, as the tables' entry points call them.
  EFI_TPL RaiseTpl(EFI_TPL tpl);
  void RestoreTpl(EFI_TPL tpl);
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  EFI_STATUS FreePool(VOID *buffer);
  EFI_STATUS CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, VOID *context,
                         EFI_EVENT *event);
  EFI_STATUS SignalEvent(EFI_EVENT event);
  EFI_STATUS CloseEvent(EFI_EVENT event);
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                      EFI_INTERFACE_TYPE type, VOID *interface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface);
  EFI_STATUS RegisterProtocolNotify(EFI_GUID *protocol, EFI_EVENT event, VOID **registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key,
                          UINTN *bufferSize, EFI_HANDLE *buffer);
  EFI_STATUS LocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface);
  void CopyMem(VOID *destination, VOID *source, UINTN length);
  void SetMem(VOID *buffer, UINTN size, UINT8 value);
  EFI_STATUS Unsupported(const char *member);

private:
  size_t Begin(Service service, std::string arguments, const char *name = nullptr);
  EFI_STATUS End(size_t call, EFI_STATUS status, bool injected = false, std::string result = {});
  std::string Handle(EFI_HANDLE handle) const { return handles_.HandleName(handle); }
  std::optional<BootServiceFault> Fault(Service service) { return faults_.Take(service); }

  HandleDatabase handles_;
  EventSystem events_;
  ServiceLog log_;
  FaultSchedule<Service, BootServiceFault> faults_;
  std::function<void()> beforeNextCallInNotification_;
  std::vector<std::function<void(const ServiceCall &)>> callObservers_;
  std::vector<std::function<void(EFI_EVENT, bool)>> notificationObservers_;
  std::map<void *, std::unique_ptr<std::byte[]>> pool_;
  std::vector<size_t> notifications_; // log entries of the notifications running

  EFI_SYSTEM_TABLE systemTable_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_RUNTIME_SERVICES runtimeServices_{};
  EFI_HANDLE imageHandle_ = nullptr;
};

// Fills the tables with the entry points that route to the bound firmware.
void FillBootServices(EFI_BOOT_SERVICES &table);
void FillRuntimeServices(EFI_RUNTIME_SERVICES &table);

} // namespace sim
