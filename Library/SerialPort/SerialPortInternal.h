/** @file
  Pieces of the serial port library shared by the UART driver and the PCI
  UART discovery.
**/
#ifndef SERIAL_PORT_INTERNAL_H_
#define SERIAL_PORT_INTERNAL_H_

#include <Uefi/UefiBaseType.h>

// Polls of one wait before it gives up. The longest legitimate wait is a
// 64-byte FIFO draining at 9600 bit/s: 640 bit times, about 67 ms. 300000
// polls cover that for polls as fast as 0.22 us each; a port read takes
// about 1 us and an MMIO read of a PCI UART rarely less than 0.3 us. A
// UART that never gets there costs one such wait, about 0.3 s at 1 us per
// read, per SerialPortInitialize and per message.
#define UART_POLL_LIMIT 300000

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
