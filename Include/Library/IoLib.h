/** @file
  Port and memory-mapped I/O, one access each, in program order.
**/
#ifndef IO_LIB_H_
#define IO_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif

UINT8  IoRead8 (IN UINTN Port);
UINT8  IoWrite8 (IN UINTN Port, IN UINT8 Value);
UINT32 IoRead32 (IN UINTN Port);
// Port must be a multiple of 4 (asserted).
UINT32 IoWrite32 (IN UINTN Port, IN UINT32 Value);
UINT8  MmioRead8 (IN UINTN Address);
UINT8  MmioWrite8 (IN UINTN Address, IN UINT8 Value);

#ifdef __cplusplus
}
#endif

#endif
