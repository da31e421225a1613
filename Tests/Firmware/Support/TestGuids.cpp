/** @file
  Identifiers used only by the firmware test pieces.
**/
#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>
#include <ProviderLog.h>
#include <RealModeIdle.h>

extern "C" {
EFI_GUID gEfiLoadedImageProtocolGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
EFI_GUID gEfiDevicePathProtocolGuid  = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID gLihTestProviderLogGuid     = LIH_TEST_PROVIDER_LOG_GUID;
EFI_GUID gLihRealModeIdleGuid        = LIH_REAL_MODE_IDLE_GUID;
}
