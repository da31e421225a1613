// The entry points behind the tables: each routes to the bound firmware.
#include "Simulator/Firmware/Firmware.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "Simulator/Binding.h"

namespace sim {

namespace {

// A service called with no firmware bound is a bug in the test that calls
// it; there is no sound status to return, so stop with its name.
Firmware &Bound() {
  // The qualified name takes the declaration made directly in sim, which is the binding's. A plain
  // Bound() here would find this very function and recurse.
  Firmware *firmware = sim::Bound().firmware;
  if (firmware == nullptr) {
    std::fprintf(stderr, "simulated firmware: a service was called with no firmware bound\n");
    std::abort();
  }
  return *firmware;
}

// The firmware is looked up anew on each call, here and in the entries that follow. The tables
// therefore hold no pointer to a particular firmware, and the same entry serves whichever one is
// bound when the call arrives.
EFI_TPL EFIAPI RaiseTpl(EFI_TPL tpl) {
  return Bound().RaiseTpl(tpl);
}
VOID EFIAPI RestoreTpl(EFI_TPL tpl) {
  Bound().RestoreTpl(tpl);
}
// Arguments pass through unchecked, here as in the other entries. A null out-pointer or an odd
// size reaches the firmware exactly as the driver gave it, so judging it is the firmware's part
// and not the table's.
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  return Bound().AllocatePool(type, size, buffer);
}
EFI_STATUS EFIAPI FreePool(VOID *buffer) {
  return Bound().FreePool(buffer);
}
EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, VOID *context,
                              EFI_EVENT *event) {
  return Bound().CreateEvent(type, tpl, function, context, event);
}
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) {
  return Bound().SignalEvent(event);
}
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) {
  return Bound().CloseEvent(event);
}
EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                           EFI_INTERFACE_TYPE type, VOID *interface) {
  return Bound().InstallProtocolInterface(handle, protocol, type, interface);
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol,
                                             VOID *interface) {
  return Bound().UninstallProtocolInterface(handle, protocol, interface);
}
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
  return Bound().HandleProtocol(handle, protocol, interface);
}
EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  return Bound().RegisterProtocolNotify(protocol, event, registration);
}
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key,
                               UINTN *bufferSize, EFI_HANDLE *buffer) {
  return Bound().LocateHandle(type, protocol, key, bufferSize, buffer);
}
EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface) {
  return Bound().LocateProtocol(protocol, registration, interface);
}
VOID EFIAPI CopyMem(VOID *destination, VOID *source, UINTN length) {
  Bound().CopyMem(destination, source, length);
}
// The order is buffer, size, value as UEFI declares it, not memset's buffer, value, size.
VOID EFIAPI SetMem(VOID *buffer, UINTN size, UINT8 value) {
  Bound().SetMem(buffer, size, value);
}

// The members this firmware does not provide answer EFI_UNSUPPORTED and are
// logged by name. The Microsoft x64 convention leaves the arguments to the
// caller, so one argument-less function can stand in for any member.
// clang-format off
#define SIM_UNSUPPORTED_MEMBERS(X) \
  X(AllocatePages) \
  X(FreePages) \
  X(GetMemoryMap) \
  X(SetTimer) \
  X(WaitForEvent) \
  X(CheckEvent) \
  X(ReinstallProtocolInterface) \
  X(LocateDevicePath) \
  X(InstallConfigurationTable) \
  X(LoadImage) \
  X(StartImage) \
  X(Exit) \
  X(UnloadImage) \
  X(ExitBootServices) \
  X(GetNextMonotonicCount) \
  X(Stall) \
  X(SetWatchdogTimer) \
  X(ConnectController) \
  X(DisconnectController) \
  X(OpenProtocol) \
  X(CloseProtocol) \
  X(OpenProtocolInformation) \
  X(ProtocolsPerHandle) \
  X(LocateHandleBuffer) \
  X(InstallMultipleProtocolInterfaces) \
  X(UninstallMultipleProtocolInterfaces) \
  X(CalculateCrc32) \
  X(CreateEventEx) \
  X(GetTime) \
  X(SetTime) \
  X(GetWakeupTime) \
  X(SetWakeupTime) \
  X(SetVirtualAddressMap) \
  X(ConvertPointer) \
  X(GetVariable) \
  X(GetNextVariableName) \
  X(SetVariable) \
  X(GetNextHighMonotonicCount) \
  X(ResetSystem) \
  X(UpdateCapsule) \
  X(QueryCapsuleCapabilities) \
  X(QueryVariableInfo)
// clang-format on

enum Member {
// Numbers the names in list order: kAllocatePages is 0, kFreePages is 1, and so on. The
// enumeration is unscoped so that a Member can index kMemberNames without a cast.
#define SIM_MEMBER_INDEX(Name) k##Name,
  SIM_UNSUPPORTED_MEMBERS(SIM_MEMBER_INDEX)
#undef SIM_MEMBER_INDEX
};

// Expanded from the same list as Member, so the two cannot drift apart: kMemberNames[kFreePages]
// is "FreePages". A new name goes into the list once, and the fill function of its table needs a
// line for it too.
constexpr const char *kMemberNames[] = {
#define SIM_MEMBER_NAME(Name) #Name,
    SIM_UNSUPPORTED_MEMBERS(SIM_MEMBER_NAME)
#undef SIM_MEMBER_NAME
};

// An entry of the member's own type: a call through a pointer of another
// function type is undefined, even when the arguments go unused.
template <Member M, class F> struct Unsupported;
// Takes the member's pointer type apart into its result and parameter types, so Call has exactly
// the signature the table expects. M is part of the type, which gives two members of equal
// signature separate functions that each report their own name. A type that does not match this
// pattern finds only the undefined primary template and fails to compile.
template <Member M, class R, class... A> struct Unsupported<M, R(EFIAPI *)(A...)> {
  static R EFIAPI Call(A...) {
    // The name is fixed at compile time through M; the driver's arguments are neither looked at
    // nor passed on.
    const EFI_STATUS status = Bound().Unsupported(kMemberNames[M]);
    // A member declared VOID, as UEFI declares ResetSystem, has no status to hand back, and a
    // return with a value would not compile there, so the branch is discarded. Such a call comes
    // back to the driver with no sign of failure.
    if constexpr (std::is_same_v<R, EFI_STATUS>)
      return status;
  }
};

} // namespace

// SIM_UNSUPPORTED(table, Stall) becomes table.Stall = &Unsupported<kStall,
// decltype(table.Stall)>::Call. The operand of decltype must stay without parentheses of its own:
// with them it would yield a reference type, which the specialization does not match.
#define SIM_UNSUPPORTED(Table, Name) Table.Name = &Unsupported<k##Name, decltype(Table.Name)>::Call

// Writes the table in place, so pointers to it that a driver already holds stay good. Services
// with an entry point of their own come first, then those that answer through Unsupported.
void FillBootServices(EFI_BOOT_SERVICES &table) {
  // Clears whatever the table held before. A member that gets no line below stays null, so a call
  // through it has no function to reach and leaves no name behind.
  table = {};
  // The revision carries the major number in the upper 16 bits and the minor, in tenths, in the
  // lower: (2 << 16) | 70 is 0x00020046, UEFI 2.7. The two zeros are the CRC32 and the reserved
  // field; no checksum is computed.
  table.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, (2u << 16) | 70u, sizeof(EFI_BOOT_SERVICES), 0, 0};
  // These assignments are checked by the compiler: an entry whose parameters or result differ from
  // the member's type is refused.
  table.RaiseTPL = RaiseTpl;
  table.RestoreTPL = RestoreTpl;
  table.AllocatePool = AllocatePool;
  table.FreePool = FreePool;
  table.CreateEvent = CreateEvent;
  table.SignalEvent = SignalEvent;
  table.CloseEvent = CloseEvent;
  table.InstallProtocolInterface = InstallProtocolInterface;
  table.UninstallProtocolInterface = UninstallProtocolInterface;
  table.HandleProtocol = HandleProtocol;
  table.RegisterProtocolNotify = RegisterProtocolNotify;
  table.LocateHandle = LocateHandle;
  table.LocateProtocol = LocateProtocol;
  table.CopyMem = CopyMem;
  table.SetMem = SetMem;
  // To provide one of these services, give it an entry point above, assign that here and drop the
  // name from the list. A line left behind then stops compiling, because its k-enumerator is gone.
  SIM_UNSUPPORTED(table, AllocatePages);
  SIM_UNSUPPORTED(table, FreePages);
  SIM_UNSUPPORTED(table, GetMemoryMap);
  SIM_UNSUPPORTED(table, SetTimer);
  SIM_UNSUPPORTED(table, WaitForEvent);
  SIM_UNSUPPORTED(table, CheckEvent);
  SIM_UNSUPPORTED(table, ReinstallProtocolInterface);
  SIM_UNSUPPORTED(table, LocateDevicePath);
  SIM_UNSUPPORTED(table, InstallConfigurationTable);
  SIM_UNSUPPORTED(table, LoadImage);
  SIM_UNSUPPORTED(table, StartImage);
  SIM_UNSUPPORTED(table, Exit);
  SIM_UNSUPPORTED(table, UnloadImage);
  SIM_UNSUPPORTED(table, ExitBootServices);
  SIM_UNSUPPORTED(table, GetNextMonotonicCount);
  SIM_UNSUPPORTED(table, Stall);
  SIM_UNSUPPORTED(table, SetWatchdogTimer);
  SIM_UNSUPPORTED(table, ConnectController);
  SIM_UNSUPPORTED(table, DisconnectController);
  SIM_UNSUPPORTED(table, OpenProtocol);
  SIM_UNSUPPORTED(table, CloseProtocol);
  SIM_UNSUPPORTED(table, OpenProtocolInformation);
  SIM_UNSUPPORTED(table, ProtocolsPerHandle);
  SIM_UNSUPPORTED(table, LocateHandleBuffer);
  SIM_UNSUPPORTED(table, InstallMultipleProtocolInterfaces);
  SIM_UNSUPPORTED(table, UninstallMultipleProtocolInterfaces);
  SIM_UNSUPPORTED(table, CalculateCrc32);
  SIM_UNSUPPORTED(table, CreateEventEx);
}

// No runtime service has an entry point of its own: every member assigned here goes to the
// firmware's Unsupported under its own name.
void FillRuntimeServices(EFI_RUNTIME_SERVICES &table) {
  table = {};
  table.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, (2u << 16) | 70u, sizeof(EFI_RUNTIME_SERVICES), 0,
               0};
  SIM_UNSUPPORTED(table, GetTime);
  SIM_UNSUPPORTED(table, SetTime);
  SIM_UNSUPPORTED(table, GetWakeupTime);
  SIM_UNSUPPORTED(table, SetWakeupTime);
  SIM_UNSUPPORTED(table, SetVirtualAddressMap);
  SIM_UNSUPPORTED(table, ConvertPointer);
  SIM_UNSUPPORTED(table, GetVariable);
  SIM_UNSUPPORTED(table, GetNextVariableName);
  SIM_UNSUPPORTED(table, SetVariable);
  SIM_UNSUPPORTED(table, GetNextHighMonotonicCount);
  SIM_UNSUPPORTED(table, ResetSystem);
  SIM_UNSUPPORTED(table, UpdateCapsule);
  SIM_UNSUPPORTED(table, QueryCapsuleCapabilities);
  SIM_UNSUPPORTED(table, QueryVariableInfo);
}

} // namespace sim
