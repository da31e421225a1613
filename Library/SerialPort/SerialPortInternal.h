/** @file
  Pieces of the serial port library shared by the UART driver and the PCI
  UART discovery.
**/
#ifndef SERIAL_PORT_INTERNAL_H_
#define SERIAL_PORT_INTERNAL_H_

#include <Uefi/UefiBaseType.h>

// clang-format off
//
// How long a wait may last before the UART counts as stuck: twice the time
// a full burst takes to drain at the slowest rate the CMOS byte selects,
// with frames of the longest format (start bit, 8 data bits, parity, 2 stop
// bits). A burst of 64 bytes gives 160 ms, one of 16 bytes 40 ms.
//
#define UART_SLOWEST_RATE            9600
#define UART_LONGEST_FRAME_BITS      12
#define UART_WAIT_MARGIN             2
//
// Polls between two readings of the timer. A reading costs three port
// accesses, so reading seldom keeps the first poll that sees the awaited
// bits close behind the event; 256 polls take at most 0.5 ms even at 2 us
// per access, far inside the 54.9 ms the timer's count takes to wrap.
// A wait that ends within the first 256 polls never reads the timer.
//
#define UART_POLLS_PER_TIMER_READING 256
// clang-format on

#ifdef __cplusplus
extern "C" {
#endif

// One byte access at Base + Offset, port I/O or MMIO as PcdUartUseMmio says.
UINT8 ReadUartRegister (IN UINT64 Base, IN UINT64 Offset);
UINT8 WriteUartRegister (IN UINT64 Base, IN UINT64 Offset, IN UINT8 Value);

// TRUE when the flow-control lines allow the next byte.
BOOLEAN UartWritable (IN UINT64 Base);

// The divisor of the rate that CMOS byte 0x6F selects.
UINT16 SelectedDivisor (VOID);

// Programs rate, line format and FIFOs, and clears the modem controls, as
// initialisation does; the UART must be idle.
VOID ProgramUartLine (IN UINT64 Base, IN UINT16 Divisor);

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
