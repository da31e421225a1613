/** @file
  The CMOS RAM of the real-time clock as the serial code and its firmware
  test pieces reach it: always through ports, even beside a memory-mapped
  UART.
**/
#ifndef CMOS_H_
#define CMOS_H_

// clang-format off

//
// Bit 7 of the index gates NMI; bits 6-0 select one of 128 bytes.
//
#define CMOS_INDEX_PORT              0x70
#define CMOS_DATA_PORT               0x71

//
// The byte whose bits 1-2 choose the debug port's bit rate.
//
#define CMOS_UART_RATE_SELECT        0x6F
#define   B_CMOS_UART_RATE           0x06           // 115200, 57600, 19200, 9600 bit/s

// clang-format on

#endif
