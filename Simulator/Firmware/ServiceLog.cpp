/*
 * Records service calls with their nesting and formats them as text. Begin appends a call and puts
 * its index on a stack of open calls; End fills in the outcome at that index and takes it off the
 * stack. The call on top when another begins becomes its enclosing call, so a Begin needs its End,
 * inner calls first.
 */
#include "Simulator/Firmware/ServiceLog.h"

#include <cstdio>

namespace sim {

std::string_view ServiceName(Service service) {
  switch (service) {
  case Service::RaiseTPL:
    return "RaiseTPL";
  case Service::RestoreTPL:
    return "RestoreTPL";
  case Service::AllocatePool:
    return "AllocatePool";
  case Service::FreePool:
    return "FreePool";
  case Service::CreateEvent:
    return "CreateEvent";
  case Service::SignalEvent:
    return "SignalEvent";
  case Service::CloseEvent:
    return "CloseEvent";
  case Service::InstallProtocolInterface:
    return "InstallProtocolInterface";
  case Service::UninstallProtocolInterface:
    return "UninstallProtocolInterface";
  case Service::HandleProtocol:
    return "HandleProtocol";
  case Service::RegisterProtocolNotify:
    return "RegisterProtocolNotify";
  case Service::LocateHandle:
    return "LocateHandle";
  case Service::LocateProtocol:
    return "LocateProtocol";
  case Service::CopyMem:
    return "CopyMem";
  case Service::SetMem:
    return "SetMem";
  case Service::Unsupported:
    return "Unsupported";
  case Service::Notification:
    return "Notification";
  }
  // Reached only by a value outside the cases above.
  return "?";
}

std::string ToString(const ServiceCall &call) {
  char status[24];
  // Needs at most 18 characters and the terminator: 0x and 16 digits for a 64-bit status.
  std::snprintf(status, sizeof status, "0x%llX", static_cast<unsigned long long>(call.status));
  std::string text = call.name + "(" + call.arguments + ")";
  if (!call.result.empty())
    text += " -> " + call.result;
  text += std::string(" = ") + status;
  if (call.injected)
    text += " [injected]";
  return text + " @TPL" + std::to_string(call.tpl);
}

std::ostream &operator<<(std::ostream &out, const ServiceCall &call) {
  return out << ToString(call);
}

size_t ServiceLog::Begin(Service service, std::string name, std::string arguments, EFI_TPL tpl) {
  ServiceCall call;
  call.service = service;
  call.name = std::move(name);
  call.arguments = std::move(arguments);
  call.tpl = tpl;
  // Read before the new index is pushed, or the call would become its own enclosing call.
  if (!open_.empty())
    call.enclosing = open_.back();
  calls_.push_back(std::move(call));
  open_.push_back(calls_.size() - 1);
  return calls_.size() - 1;
}

void ServiceLog::End(size_t index, EFI_STATUS status, bool injected, std::string result) {
  if (index < calls_.size()) {
    calls_[index].status = status;
    calls_[index].injected = injected;
    calls_[index].result = std::move(result);
  }
  // Calls end innermost first; a cleared log leaves stale indices behind.
  while (!open_.empty()) {
    // Ending 2 while 0, 2 and 3 are open drops 3 and 2 and leaves 0 open.
    const size_t last = open_.back();
    open_.pop_back();
    if (last == index)
      break;
  }
}

// Returns copies in the order the calls began; their enclosing values still index the full log,
// not this result.
std::vector<ServiceCall> ServiceLog::CallsOf(Service service) const {
  std::vector<ServiceCall> found;
  for (const ServiceCall &call : calls_) {
    if (call.service == service)
      found.push_back(call);
  }
  return found;
}

void ServiceLog::Clear() {
  calls_.clear();
  open_.clear();
}

} // namespace sim
