/** @file
  Protocol notification helper.
**/
#ifndef UEFI_LIB_H_
#define UEFI_LIB_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

//
// Creates a signal event at NotifyTpl, registers it for installations of
// ProtocolGuid (key in *Registration) and signals it once, so that protocols
// installed earlier are seen too. Returns the event, or NULL when the event
// could not be created or registered (the event is then closed again).
//
EFI_EVENT EfiCreateProtocolNotifyEvent (
    IN EFI_GUID           *ProtocolGuid,
    IN EFI_TPL             NotifyTpl,
    IN EFI_EVENT_NOTIFY    NotifyFunction,
    IN VOID *NotifyContext OPTIONAL,
    OUT VOID             **Registration
);

#ifdef __cplusplus
}
#endif

#endif
