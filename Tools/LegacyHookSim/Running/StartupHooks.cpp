// The driver's start-up functions, seen from outside: the tool is linked
// with --wrap for each, so the driver's calls come here first, are noted by
// the run's recorder with their status, and go on to the real function.
#include <Uefi.h>

#include "Tools/LegacyHookSim/Running/CallRecorder.h"

namespace {

template <class Call> auto Noted(const char *name, Call call) {
  lhs::CallRecorder *recorder = lhs::CallRecorder::Active();
  if (recorder != nullptr)
    recorder->BeginStartup(name);
  const auto status = call();
  if (recorder != nullptr)
    recorder->EndStartup(status);
  return status;
}

} // namespace

extern "C" {

RETURN_STATUS __real_SerialPortInitialize(VOID);
RETURN_STATUS __real_PlatformHookSerialPortInitialize(VOID);
EFI_STATUS __real_UefiBootServicesTableLibConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE *);
EFI_STATUS __real_UefiRuntimeServicesTableLibConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE *);
EFI_STATUS EFIAPI __real_LegacyInterruptHookEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *);

RETURN_STATUS __wrap_SerialPortInitialize(VOID) {
  return Noted("SerialPortInitialize", [] { return __real_SerialPortInitialize(); });
}

RETURN_STATUS __wrap_PlatformHookSerialPortInitialize(VOID) {
  return Noted("PlatformHookSerialPortInitialize",
               [] { return __real_PlatformHookSerialPortInitialize(); });
}

EFI_STATUS __wrap_UefiBootServicesTableLibConstructor(EFI_HANDLE image, EFI_SYSTEM_TABLE *table) {
  return Noted("UefiBootServicesTableLibConstructor",
               [&] { return __real_UefiBootServicesTableLibConstructor(image, table); });
}

EFI_STATUS __wrap_UefiRuntimeServicesTableLibConstructor(EFI_HANDLE image,
                                                         EFI_SYSTEM_TABLE *table) {
  return Noted("UefiRuntimeServicesTableLibConstructor",
               [&] { return __real_UefiRuntimeServicesTableLibConstructor(image, table); });
}

EFI_STATUS EFIAPI __wrap_LegacyInterruptHookEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *table) {
  return Noted("LegacyInterruptHookEntry",
               [&] { return __real_LegacyInterruptHookEntry(image, table); });
}

} // extern "C"
