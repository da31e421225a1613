/*
 * Keeps handles with their protocols, plus a history of installations that only grows and on which
 * the notify registrations depend. Install adds to both the handle and the history; Uninstall
 * removes the protocol from the handle but only marks the history entry as absent, so positions in
 * it stay valid. Each registration holds a position in that history: PeekArrival looks from there
 * without moving, and TakeArrival moves past what it finds. Searches by protocol walk the history,
 * so their results come in installation order.
 */
#include "Simulator/Firmware/HandleDatabase.h"

#include <algorithm>

#include "Simulator/Firmware/Guid.h"

namespace sim {

EFI_HANDLE HandleDatabase::NewHandle(bool permanent) {
  // Numbers start at 1 and are not given out again, so a name such as handle#2 stays with one
  // handle even after that handle is gone.
  handles_.push_back(std::make_unique<Handle>(Handle{++handleCount_, permanent, {}}));
  byAddress_.emplace(handles_.back().get(), handles_.back().get());
  return handles_.back().get();
}

EFI_HANDLE HandleDatabase::CreatePermanentHandle() {
  return NewHandle(true);
}

HandleDatabase::Handle *HandleDatabase::Lookup(EFI_HANDLE handle) {
  // The pointer is only compared, not followed, so a handle that is not in the database gives
  // null.
  const auto found = byAddress_.find(handle);
  return found == byAddress_.end() ? nullptr : found->second;
}

const HandleDatabase::Handle *HandleDatabase::Lookup(EFI_HANDLE handle) const {
  return const_cast<HandleDatabase *>(this)->Lookup(handle);
}

bool HandleDatabase::Exists(EFI_HANDLE handle) const {
  return Lookup(handle) != nullptr;
}

// A handle holds a protocol at most once: a second install of the same GUID on it is refused,
// whatever the interface, and nothing is recorded.
EFI_STATUS HandleDatabase::Install(EFI_HANDLE &handle, const EFI_GUID &protocol, void *interface) {
  Handle *target = nullptr;
  if (handle == nullptr) {
    handle = NewHandle(false);
    target = Lookup(handle);
  } else {
    target = Lookup(handle);
    if (target == nullptr)
      return EFI_INVALID_PARAMETER;
    for (const auto &[guid, existing] : target->protocols) {
      if (SameGuid(guid, protocol))
        return EFI_INVALID_PARAMETER;
    }
  }
  target->protocols.emplace_back(protocol, interface);
  installations_.push_back({protocol, handle, interface, true});
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID &protocol, void *interface) {
  Handle *target = Lookup(handle);
  if (target == nullptr)
    return EFI_INVALID_PARAMETER;
  auto found = std::find_if(target->protocols.begin(), target->protocols.end(), [&](auto &p) {
    return SameGuid(p.first, protocol) && p.second == interface;
  });
  if (found == target->protocols.end())
    return EFI_NOT_FOUND;
  target->protocols.erase(found);
  // The entry stays in place because registrations keep indexes into this vector; erasing it would
  // shift the later entries and could make a registration skip one.
  for (Installation &installation : installations_) {
    if (installation.present && installation.handle == handle &&
        SameGuid(installation.protocol, protocol)) {
      installation.present = false;
    }
  }
  // A handle without protocols ceases to exist.
  if (target->protocols.empty() && !target->permanent) {
    // Both containers must drop the handle together, or Lookup would return a pointer to freed
    // memory.
    byAddress_.erase(target);
    std::erase_if(handles_, [&](auto &entry) { return entry.get() == target; });
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Find(EFI_HANDLE handle, const EFI_GUID &protocol,
                                void **interface) const {
  const Handle *target = Lookup(handle);
  if (target == nullptr)
    return EFI_INVALID_PARAMETER;
  for (const auto &[guid, existing] : target->protocols) {
    if (SameGuid(guid, protocol)) {
      *interface = existing;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

// Null means that no handle carries the protocol, or that the earliest installation still present
// has a null interface.
void *HandleDatabase::FirstInterface(const EFI_GUID &protocol) const {
  for (const Installation &installation : installations_) {
    if (installation.present && SameGuid(installation.protocol, protocol)) {
      return installation.interface;
    }
  }
  return nullptr;
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID &protocol) const {
  std::vector<EFI_HANDLE> found;
  for (const Installation &installation : installations_) {
    if (installation.present && SameGuid(installation.protocol, protocol)) {
      found.push_back(installation.handle);
    }
  }
  return found;
}

std::vector<EFI_HANDLE> HandleDatabase::AllHandles() const {
  std::vector<EFI_HANDLE> all;
  for (const auto &entry : handles_)
    all.push_back(entry.get());
  return all;
}

void *HandleDatabase::Register(const EFI_GUID &protocol, EFI_EVENT event) {
  // The key is the address of the registration itself, which stays put while the vector grows
  // because each one is allocated separately.
  registrations_.push_back(
      std::make_unique<Registration>(Registration{++registrationCount_, protocol, event, 0}));
  return registrations_.back().get();
}

const HandleDatabase::Registration *HandleDatabase::LookupKey(const void *key) const {
  for (const auto &entry : registrations_) {
    if (entry.get() == key)
      return entry.get();
  }
  return nullptr;
}

bool HandleDatabase::IsRegistration(const void *key) const {
  return LookupKey(key) != nullptr;
}

// With next at 0, entry 0 uninstalled, entry 1 of another protocol and entry 2 matching, the
// result is 2; TakeArrival then sets next to 3.
std::optional<size_t> HandleDatabase::NextInstallation(const Registration &registration) const {
  for (size_t i = registration.next; i < installations_.size(); ++i) {
    const Installation &installation = installations_[i];
    if (installation.present && SameGuid(installation.protocol, registration.protocol))
      return i;
  }
  return std::nullopt;
}

std::optional<Arrival> HandleDatabase::PeekArrival(const void *key) const {
  const Registration *registration = LookupKey(key);
  if (registration == nullptr)
    return std::nullopt;
  auto index = NextInstallation(*registration);
  if (!index)
    return std::nullopt;
  return Arrival{installations_[*index].handle, installations_[*index].interface};
}

// With nothing to take, next stays as it is, so an installation added later is still found.
void HandleDatabase::TakeArrival(const void *key) {
  auto *registration = const_cast<Registration *>(LookupKey(key));
  if (registration == nullptr)
    return;
  if (auto index = NextInstallation(*registration))
    registration->next = *index + 1;
}

std::vector<EFI_EVENT> HandleDatabase::EventsRegisteredFor(const EFI_GUID &protocol) const {
  std::vector<EFI_EVENT> events;
  for (const auto &entry : registrations_) {
    if (SameGuid(entry->protocol, protocol))
      events.push_back(entry->event);
  }
  return events;
}

void HandleDatabase::DropRegistrationsOf(EFI_EVENT event) {
  std::erase_if(registrations_, [&](auto &entry) { return entry->event == event; });
}

std::string HandleDatabase::HandleName(EFI_HANDLE handle) const {
  if (handle == nullptr)
    return "NULL";
  const Handle *target = Lookup(handle);
  return target == nullptr ? "handle#?" : "handle#" + std::to_string(target->number);
}

std::string HandleDatabase::KeyName(const void *key) const {
  if (key == nullptr)
    return "NULL";
  const Registration *registration = LookupKey(key);
  return registration == nullptr ? "key#?" : "key#" + std::to_string(registration->number);
}

} // namespace sim
