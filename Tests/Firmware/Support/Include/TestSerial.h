/** @file
  Output of the firmware test pieces on a serial port of their own, COM2 at
  I/O port 0x2F8, so that it never mixes with the driver's output on COM1.
  Every line starts with the piece's tag; the host-side harness reads them.
**/
#ifndef TEST_SERIAL_H_
#define TEST_SERIAL_H_

#include <Uefi/UefiBaseType.h>

#define TEST_SERIAL_BASE 0x2F8

#ifdef __cplusplus
extern "C" {
#endif

// 115200 bit/s, 8 data bits, no parity, 1 stop bit, FIFOs on.
VOID TestSerialInitialize (VOID);

//
// A small formatter: %a (ASCII string), %d (INT32), %u (UINT32), %x (UINT32,
// upper-case hex), %lx (UINT64, upper-case hex), %c, %%; an optional width
// with a leading 0 pads with zeros. "\n" goes out as CR LF.
//
VOID TestPrint (IN CONST CHAR8 *Format, ...);

#ifdef __cplusplus
}
#endif

#endif
