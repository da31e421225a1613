/** @file
  The serial port behind all diagnostic output.
**/
#ifndef SERIAL_PORT_LIB_H_
#define SERIAL_PORT_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif

RETURN_STATUS SerialPortInitialize (VOID);
// Returns the number of bytes counted as written: Count, or 0.
UINTN SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes);

#ifdef __cplusplus
}
#endif

#endif
