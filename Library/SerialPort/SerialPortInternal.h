/** @file
  Pieces of the serial port library shared by the UART driver and the PCI
  UART discovery.
**/
#ifndef SERIAL_PORT_INTERNAL_H_
#define SERIAL_PORT_INTERNAL_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif

// One byte access at Base + Offset, port I/O or MMIO as PcdUartUseMmio says.
UINT8 ReadUartRegister (IN UINT64 Base, IN UINT64 Offset);
UINT8 WriteUartRegister (IN UINT64 Base, IN UINT64 Offset, IN UINT8 Value);

// TRUE when the flow-control lines allow the next byte.
BOOLEAN UartWritable (IN UINT64 Base);

// The UART's register base, located anew on every call; 0 when none is found.
UINT64 LocateUartBase (VOID);

// The PCI branch of LocateUartBase, taken when PcdUartPciDevicePath names a UART.
UINT64 LocatePciUartBase (VOID);

// Returns the base the BAR holds, or gives it DefaultBase AND Mask when it holds none.
UINT32 ProgramUartBar (IN UINT64 BarAddress, IN UINT32 DefaultBase, IN UINT32 Mask);

#ifdef __cplusplus
}
#endif

#endif
