/** @file
  Platform enabling that must precede the first UART access.
**/
#ifndef PLATFORM_HOOK_LIB_H_
#define PLATFORM_HOOK_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif

RETURN_STATUS PlatformHookSerialPortInitialize (VOID);

#ifdef __cplusplus
}
#endif

#endif
