/** @file
  Protocol notification helper.
**/
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

extern "C" EFI_EVENT
EfiCreateProtocolNotifyEvent (
    IN EFI_GUID           *ProtocolGuid,
    IN EFI_TPL             NotifyTpl,
    IN EFI_EVENT_NOTIFY    NotifyFunction,
    IN VOID *NotifyContext OPTIONAL,
    OUT VOID             **Registration
)
{
  EFI_STATUS Status;
  EFI_EVENT  Event;

  ASSERT (ProtocolGuid != NULL);
  ASSERT (NotifyFunction != NULL);
  ASSERT (Registration != NULL);

  Status = gBS->CreateEvent (EVT_NOTIFY_SIGNAL, NotifyTpl, NotifyFunction, NotifyContext, &Event);
  ASSERT_EFI_ERROR (Status);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  //
  // The key must be stored before the event first runs: the notification
  // looks up new handles by it.
  //
  Status = gBS->RegisterProtocolNotify (ProtocolGuid, Event, Registration);
  ASSERT_EFI_ERROR (Status);
  if (EFI_ERROR (Status)) {
    //
    // An event left registered to nothing would still run the function,
    // which may belong to an image the firmware is about to unload.
    //
    gBS->CloseEvent (Event);
    return NULL;
  }

  //
  // Protocols installed before the registration are found by the first run.
  // Below NotifyTpl the notification runs before SignalEvent returns.
  //
  gBS->SignalEvent (Event);

  return Event;
}
