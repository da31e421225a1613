/** @file
  Port and byte-wide memory-mapped I/O on top of the platform layer. Each
  call is exactly one access of its width, made in program order: the UART
  and configuration registers behind them have side effects on every read
  and write.
**/
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Platform/Platform.h>

extern "C" UINT8
IoRead8 (IN UINTN Port)
{
  return PlatformIoRead8 ((UINT16) Port);
}

extern "C" UINT8
IoWrite8 (IN UINTN Port, IN UINT8 Value)
{
  PlatformIoWrite8 ((UINT16) Port, Value);
  return Value;
}

//
// A dword port access that is not dword aligned is split or misrouted by
// the chipset (0xCF8 only latches a configuration address on a full dword
// write), so an unaligned port is a caller's fault.
//
extern "C" UINT32
IoRead32 (IN UINTN Port)
{
  ASSERT ((Port & 3) == 0);
  return PlatformIoRead32 ((UINT16) Port);
}

extern "C" UINT32
IoWrite32 (IN UINTN Port, IN UINT32 Value)
{
  ASSERT ((Port & 3) == 0);
  PlatformIoWrite32 ((UINT16) Port, Value);
  return Value;
}

extern "C" UINT8
MmioRead8 (IN UINTN Address)
{
  return PlatformMmioRead8 (Address);
}

extern "C" UINT8
MmioWrite8 (IN UINTN Address, IN UINT8 Value)
{
  PlatformMmioWrite8 (Address, Value);
  return Value;
}
