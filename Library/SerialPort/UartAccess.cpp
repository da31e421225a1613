/** @file
  Register access, flow control and location of the debug UART. Every
  UART access of the serial library goes through ReadUartRegister and
  WriteUartRegister, so port I/O and memory-mapped UARTs differ in one
  place only.
**/
#include <IndustryStandard/Uart16550.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>

#include "SerialPortInternal.h"

extern "C" UINT8
ReadUartRegister (IN UINT64 Base, IN UINT64 Offset)
{
  if (PcdGetBool (PcdUartUseMmio)) {
    return MmioRead8 ((UINTN) (Base + Offset));
  }

  return IoRead8 ((UINTN) (Base + Offset));
}

extern "C" UINT8
WriteUartRegister (IN UINT64 Base, IN UINT64 Offset, IN UINT8 Value)
{
  if (PcdGetBool (PcdUartUseMmio)) {
    return MmioWrite8 ((UINTN) (Base + Offset), Value);
  }

  return IoWrite8 ((UINTN) (Base + Offset), Value);
}

//
// With cable detection a peer must be present (DSR) and ready (CTS).
// Without it only a present peer that holds CTS low stops the output: a
// line with nothing attached (DSR low) is written regardless.
//
extern "C" BOOLEAN
UartWritable (IN UINT64 Base)
{
  UINT8 Msr;

  if (!PcdGetBool (PcdUartHardwareFlowControl)) {
    return TRUE;
  }

  Msr = ReadUartRegister (Base, R_UART_MSR) & B_UART_MSR_FLOW;
  if (PcdGetBool (PcdUartDetectCable)) {
    return (BOOLEAN) (Msr == B_UART_MSR_FLOW);
  }

  return (BOOLEAN) (Msr != B_UART_MSR_DSR);
}

//
// Located anew on every call: a PCI UART's base can change or vanish
// between two messages.
//
extern "C" UINT64
LocateUartBase (VOID)
{
  CONST UART_PCI_PATH_ENTRY *Path;

  Path = (CONST UART_PCI_PATH_ENTRY *) PcdGetPtr (PcdUartPciDevicePath);
  if (Path[0].Device == UART_PCI_PATH_END) {
    return PcdGet64 (PcdUartRegisterBase);
  }

  return LocatePciUartBase ();
}
