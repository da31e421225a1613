/*
 * Carries out the services behind the UEFI tables and records each one. A service opens a log
 * entry with Begin, works through the handle database, the event system or the pool, and leaves
 * through End, which closes the entry and tells the call observers. Services that can fail by plan
 * ask Fault before they check their arguments, so a call refused for bad arguments still counts
 * toward the schedule. Notifications run inside the service that lets them go, so their entries
 * start after that service's entry and end before it.
 */
#include "Simulator/Firmware/Firmware.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "Simulator/Firmware/Guid.h"

namespace sim {

namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

const CHAR16 kVendor[] = {'S', 'i', 'm', 'u', 'l', 'a', 't', 'o', 'r', 0};

// The parts one after another, in one allocation: the log's argument text
// is built for every call the driver makes.
std::string Joined(std::initializer_list<std::string_view> parts) {
  // The views may point into the caller's temporaries, which live until the full expression with
  // this call ends; the returned string owns its text.
  size_t size = 0;
  for (std::string_view part : parts)
    size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts)
    text += part;
  return text;
}

// A protocol argument as the log shows it: its name, its GUID or NULL.
class ProtocolText {
public:
  explicit ProtocolText(const EFI_GUID *guid) {
    if (guid != nullptr)
      label_.emplace(*guid);
  }
  operator std::string_view() const { return label_ ? std::string_view(*label_) : "NULL"; }

private:
  std::optional<GuidLabel> label_;
};
} // namespace

Firmware::Firmware() {
  Reset();
}

// Frees every pool block and event, so pointers the driver kept to them dangle afterwards.
// Assigning a new EventSystem also drops its observer, which is therefore set again below, and the
// image handle is made only once the new database is in place.
void Firmware::Reset() {
  handles_ = HandleDatabase();
  events_ = EventSystem();
  log_.Clear();
  faults_.Clear();
  beforeNextCallInNotification_ = nullptr;
  callObservers_.clear();
  notificationObservers_.clear();
  pool_.clear();
  notifications_.clear();
  // The tables are memory the driver holds pointers into; whatever it
  // wrote there goes too.
  systemTable_ = {};
  bootServices_ = {};
  runtimeServices_ = {};
  FillBootServices(bootServices_);
  FillRuntimeServices(runtimeServices_);
  systemTable_.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, (2u << 16) | 70u, sizeof(EFI_SYSTEM_TABLE), 0, 0};
  systemTable_.FirmwareVendor = const_cast<CHAR16 *>(kVendor);
  systemTable_.FirmwareRevision = 0x10000;
  systemTable_.RuntimeServices = &runtimeServices_;
  systemTable_.BootServices = &bootServices_;
  imageHandle_ = handles_.CreatePermanentHandle();

  events_.SetNotifyObserver([this](EFI_EVENT event, EFI_TPL tpl, bool entering) {
    if (entering) {
      // Goes to the log directly, past Firmware::Begin and End, so a notification neither uses up
      // the action waiting for the next call nor reaches the call observers. The indices form a
      // stack: a nested notification ends its own entry before the outer one ends.
      notifications_.push_back(
          log_.Begin(Service::Notification, "Notification", events_.EventName(event), tpl));
      for (auto &observer : notificationObservers_)
        observer(event, true);
    } else {
      for (auto &observer : notificationObservers_)
        observer(event, false);
      log_.End(notifications_.back(), EFI_SUCCESS);
      notifications_.pop_back();
    }
  });
}

void Firmware::BeforeNextCallInNotification(std::function<void()> action) {
  beforeNextCallInNotification_ = std::move(action);
}

void Firmware::AddNotificationObserver(std::function<void(EFI_EVENT, bool)> observer) {
  notificationObservers_.push_back(std::move(observer));
}

void Firmware::AddCallObserver(std::function<void(const ServiceCall &)> observer) {
  callObservers_.push_back(std::move(observer));
}

size_t Firmware::Begin(Service service, std::string arguments, const char *name) {
  // Runs ahead of log_.Begin, so services the action calls are logged before this one, and the
  // level recorded is the one the action leaves. The arguments text was built earlier and still
  // shows the state before the action.
  if (beforeNextCallInNotification_ && events_.InNotification()) {
    std::function<void()> action = std::move(beforeNextCallInNotification_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; otherwise
    // a service called by the action could enter this branch again.
    beforeNextCallInNotification_ = nullptr;
    action();
  }
  return log_.Begin(service, name != nullptr ? name : std::string(ServiceName(service)),
                    std::move(arguments), events_.Current());
}

EFI_STATUS Firmware::End(size_t call, EFI_STATUS status, bool injected, std::string result) {
  log_.End(call, status, injected, std::move(result));
  // The log may have been cleared while the call was running, leaving no entry at this index; the
  // observers are then not told, but the caller still gets its status.
  if (call < log_.Calls().size()) {
    for (auto &observer : callObservers_)
      observer(log_.Calls()[call]);
  }
  return status;
}

EFI_TPL Firmware::RaiseTpl(EFI_TPL tpl) {
  const size_t call = Begin(Service::RaiseTPL, std::to_string(tpl));
  EFI_TPL previous = 0;
  const bool allowed = events_.Raise(tpl, previous);
  // Lowering the level through RaiseTPL is a caller's bug; it changes nothing.
  End(call, allowed ? EFI_SUCCESS : EFI_INVALID_PARAMETER, false, std::to_string(previous));
  return previous;
}

void Firmware::RestoreTpl(EFI_TPL tpl) {
  const size_t call = Begin(Service::RestoreTPL, std::to_string(tpl));
  // Pending notifications above tpl run within this line, so their entries fall between this
  // call's Begin and End.
  const bool allowed = events_.Restore(tpl);
  End(call, allowed ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
}

EFI_STATUS Firmware::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  const size_t call =
      Begin(Service::AllocatePool, std::to_string(static_cast<int>(type)) + ", " + Hex(size));
  if (buffer == nullptr || type >= EfiMaxMemoryType)
    return End(call, EFI_INVALID_PARAMETER);
  // A size of 0 still gets one byte, so the block has an address of its own as its key in pool_.
  // make_unique zero-fills it.
  auto block = std::make_unique<std::byte[]>(size == 0 ? 1 : size);
  *buffer = block.get();
  pool_[*buffer] = std::move(block);
  return End(call, EFI_SUCCESS);
}

EFI_STATUS Firmware::FreePool(VOID *buffer) {
  const size_t call = Begin(Service::FreePool, "");
  // Erasing frees the block. An address not in the map, whether freed already or never handed out,
  // erases nothing and is refused.
  return End(call, pool_.erase(buffer) == 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
}

EFI_STATUS Firmware::CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, VOID *context,
                                 EFI_EVENT *event) {
  const size_t call = Begin(Service::CreateEvent, Hex(type) + ", " + std::to_string(tpl) + ", " +
                                                      (function ? "function" : "NULL") + ", " +
                                                      (context ? "context" : "NULL"));
  if (auto fault = Fault(Service::CreateEvent))
    return End(call, fault->status, true);
  const EFI_STATUS status = events_.Create(type, tpl, function, context, event);
  return End(call, status, false, status == EFI_SUCCESS ? events_.EventName(*event) : "");
}

EFI_STATUS Firmware::SignalEvent(EFI_EVENT event) {
  const size_t call = Begin(Service::SignalEvent, events_.EventName(event));
  // A failed signal queues no notification.
  if (auto fault = Fault(Service::SignalEvent))
    return End(call, fault->status, true);
  return End(call, events_.Signal(event));
}

EFI_STATUS Firmware::CloseEvent(EFI_EVENT event) {
  // The name is taken before Close, after which EventName would only give event#?.
  const size_t call = Begin(Service::CloseEvent, events_.EventName(event));
  const EFI_STATUS status = events_.Close(event);
  // A later event may get the freed address, and a registration left behind would then signal it.
  if (status == EFI_SUCCESS)
    handles_.DropRegistrationsOf(event);
  return End(call, status);
}

EFI_STATUS Firmware::InstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                              EFI_INTERFACE_TYPE type, VOID *interface) {
  const size_t call =
      Begin(Service::InstallProtocolInterface,
            Joined({handle ? Handle(*handle) : std::string("NULL"), ", ", ProtocolText(protocol)}));
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) {
    return End(call, EFI_INVALID_PARAMETER);
  }
  const EFI_STATUS status = handles_.Install(*handle, *protocol, interface);
  if (status != EFI_SUCCESS)
    return End(call, status);
  // The database holds the new interface before any notification runs.
  events_.SignalAll(handles_.EventsRegisteredFor(*protocol));
  // A null *handle asks for a new handle, so the result names the handle as it stands after the
  // installation.
  return End(call, EFI_SUCCESS, false, Handle(*handle));
}

EFI_STATUS Firmware::UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol,
                                                VOID *interface) {
  const size_t call = Begin(Service::UninstallProtocolInterface,
                            Joined({Handle(handle), ", ", ProtocolText(protocol)}));
  if (protocol == nullptr)
    return End(call, EFI_INVALID_PARAMETER);
  return End(call, handles_.Uninstall(handle, *protocol, interface));
}

EFI_STATUS Firmware::HandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
  const size_t call =
      Begin(Service::HandleProtocol, Joined({Handle(handle), ", ", ProtocolText(protocol)}));
  // Cleared before the fault and the checks, so a failure at either point leaves null rather than
  // the caller's old value.
  if (interface != nullptr)
    *interface = nullptr;
  if (auto fault = Fault(Service::HandleProtocol)) {
    // A nullInterface fault reports success with the null set above, which a caller that tests
    // only the status will not notice.
    return End(call, fault->nullInterface ? EFI_SUCCESS : fault->status, true,
               fault->nullInterface ? "NULL" : "");
  }
  if (protocol == nullptr || interface == nullptr)
    return End(call, EFI_INVALID_PARAMETER);
  const EFI_STATUS status = handles_.Find(handle, *protocol, interface);
  return End(call, status, false,
             status == EFI_SUCCESS ? Hex(reinterpret_cast<uintptr_t>(*interface)) : "");
}

EFI_STATUS Firmware::RegisterProtocolNotify(EFI_GUID *protocol, EFI_EVENT event,
                                            VOID **registration) {
  const size_t call = Begin(Service::RegisterProtocolNotify,
                            Joined({ProtocolText(protocol), ", ", events_.EventName(event)}));
  if (auto fault = Fault(Service::RegisterProtocolNotify))
    return End(call, fault->status, true);
  if (protocol == nullptr || registration == nullptr || !events_.Exists(event)) {
    return End(call, EFI_INVALID_PARAMETER);
  }
  *registration = handles_.Register(*protocol, event);
  return End(call, EFI_SUCCESS, false, handles_.KeyName(*registration));
}

EFI_STATUS Firmware::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key,
                                  UINTN *bufferSize, EFI_HANDLE *buffer) {
  static const char *const kTypes[] = {"AllHandles", "ByRegisterNotify", "ByProtocol"};
  const std::string kind = type >= AllHandles && type <= ByProtocol ? kTypes[type] : "?";
  const size_t call = Begin(Service::LocateHandle,
                            Joined({kind, ", ", ProtocolText(protocol), ", ", handles_.KeyName(key),
                                    ", ", bufferSize ? Hex(*bufferSize) : std::string("NULL")}));
  if (auto fault = Fault(Service::LocateHandle))
    return End(call, fault->status, true);
  if (bufferSize == nullptr)
    return End(call, EFI_INVALID_PARAMETER);

  std::vector<EFI_HANDLE> found;
  switch (type) {
  case ByRegisterNotify: {
    if (!handles_.IsRegistration(key))
      return End(call, EFI_INVALID_PARAMETER);
    // One handle per call: the next installation this key has not handed out.
    if (auto arrival = handles_.PeekArrival(key))
      found.push_back(arrival->handle);
    break;
  }
  case ByProtocol:
    if (protocol == nullptr)
      return End(call, EFI_INVALID_PARAMETER);
    found = handles_.HandlesWith(*protocol);
    break;
  case AllHandles:
    found = handles_.AllHandles();
    break;
  default:
    return End(call, EFI_INVALID_PARAMETER);
  }

  if (found.empty())
    return End(call, EFI_NOT_FOUND);
  const UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // Tested before the buffer pointer, so a size query with size 0 and a null buffer works. With
  // 8-byte handles and three found, a size of 16 is raised to 24 and the caller can try again with
  // that.
  if (*bufferSize < needed) {
    *bufferSize = needed;
    return End(call, EFI_BUFFER_TOO_SMALL, false, "size " + Hex(needed));
  }
  if (buffer == nullptr)
    return End(call, EFI_INVALID_PARAMETER);
  std::memcpy(buffer, found.data(), needed);
  *bufferSize = needed;
  // Taken only after the handle has been copied out: a call that ended with EFI_BUFFER_TOO_SMALL
  // leaves the arrival in place, and a repeated call finds it again.
  if (type == ByRegisterNotify)
    handles_.TakeArrival(key);
  std::string result;
  for (EFI_HANDLE handle : found)
    result += (result.empty() ? "" : " ") + Handle(handle);
  return End(call, EFI_SUCCESS, false, result);
}

EFI_STATUS Firmware::LocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface) {
  const size_t call = Begin(Service::LocateProtocol,
                            Joined({ProtocolText(protocol), ", ", handles_.KeyName(registration)}));
  if (interface != nullptr)
    *interface = nullptr;
  if (auto fault = Fault(Service::LocateProtocol))
    return End(call, fault->status, true);
  if (protocol == nullptr || interface == nullptr)
    return End(call, EFI_INVALID_PARAMETER);
  if (registration != nullptr) {
    if (!handles_.IsRegistration(registration))
      return End(call, EFI_INVALID_PARAMETER);
    auto arrival = handles_.PeekArrival(registration);
    if (!arrival)
      return End(call, EFI_NOT_FOUND);
    handles_.TakeArrival(registration);
    *interface = arrival->interface;
  } else {
    *interface = handles_.FirstInterface(*protocol);
    // A null interface alone does not prove absence, since a protocol may be installed with a null
    // interface; only having no handle counts as not found.
    if (*interface == nullptr && handles_.HandlesWith(*protocol).empty()) {
      return End(call, EFI_NOT_FOUND);
    }
  }
  return End(call, EFI_SUCCESS, false, Hex(reinterpret_cast<uintptr_t>(*interface)));
}

void Firmware::CopyMem(VOID *destination, VOID *source, UINTN length) {
  const size_t call = Begin(Service::CopyMem, Hex(length));
  // memmove allows overlapping ranges; a length of 0 skips it, so null pointers are then accepted.
  if (length != 0)
    std::memmove(destination, source, length);
  End(call, EFI_SUCCESS);
}

void Firmware::SetMem(VOID *buffer, UINTN size, UINT8 value) {
  const size_t call = Begin(Service::SetMem, Hex(size) + ", " + Hex(value));
  if (size != 0)
    std::memset(buffer, value, size);
  End(call, EFI_SUCCESS);
}

EFI_STATUS Firmware::Unsupported(const char *member) {
  // The member's name is logged in place of the service's, so the log shows which table entry was
  // called.
  const size_t call = Begin(Service::Unsupported, "", member);
  return End(call, EFI_UNSUPPORTED);
}

} // namespace sim
