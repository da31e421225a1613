// The firmware's handle database: handles carrying protocol interfaces, and
// protocol-notify registrations, each of which hands out every installation
// of its protocol once, in installation order, from the first installation
// on (those made before the registration included).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Uefi.h>

namespace sim {

struct Arrival {
  EFI_HANDLE handle;
  void *interface;
};

class HandleDatabase {
public:
  // A handle that stays even while it carries no protocol (an image handle).
  EFI_HANDLE CreatePermanentHandle();
  bool Exists(EFI_HANDLE handle) const;

  // Creates a handle when `handle` is null. Returns the installation's status.
  EFI_STATUS Install(EFI_HANDLE &handle, const EFI_GUID &protocol, void *interface);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID &protocol, void *interface);
  EFI_STATUS Find(EFI_HANDLE handle, const EFI_GUID &protocol, void **interface) const;
  void *FirstInterface(const EFI_GUID &protocol) const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &protocol) const;
  std::vector<EFI_HANDLE> AllHandles() const;

  // Registrations: the key is what RegisterProtocolNotify hands out.
  void *Register(const EFI_GUID &protocol, EFI_EVENT event);
  bool IsRegistration(const void *key) const;
  std::optional<Arrival> PeekArrival(const void *key) const;
  void TakeArrival(const void *key); // past the arrival PeekArrival showed
  std::vector<EFI_EVENT> EventsRegisteredFor(const EFI_GUID &protocol) const;
  void DropRegistrationsOf(EFI_EVENT event);

  // Stable short names for logs: "handle#2", "key#1".
  std::string HandleName(EFI_HANDLE handle) const;
  std::string KeyName(const void *key) const;

private:
  struct Handle {
    unsigned number;
    bool permanent;
    std::vector<std::pair<EFI_GUID, void *>> protocols;
  };
  struct Installation {
    EFI_GUID protocol;
    EFI_HANDLE handle;
    void *interface;
    bool present;
  };
  struct Registration {
    unsigned number;
    EFI_GUID protocol;
    EFI_EVENT event;
    size_t next; // index into installations_
  };

  EFI_HANDLE NewHandle(bool permanent);
  Handle *Lookup(EFI_HANDLE handle);
  const Handle *Lookup(EFI_HANDLE handle) const;
  const Registration *LookupKey(const void *key) const;
  std::optional<size_t> NextInstallation(const Registration &registration) const;

  std::vector<std::unique_ptr<Handle>> handles_;

  // The same handles by address, for a lookup in logarithmic time.

  std::map<EFI_HANDLE, Handle *> byAddress_;
  std::vector<Installation> installations_;
  std::vector<std::unique_ptr<Registration>> registrations_;
  unsigned handleCount_ = 0;
  unsigned registrationCount_ = 0;
};

} // namespace sim
