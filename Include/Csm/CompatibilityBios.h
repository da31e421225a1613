/** @file
  Where the 16-bit BIOS of the compatibility module (Csm/CompatibilityBios)
  puts things, for the simulator and the Legacy BIOS provider alike: the
  F000 segment it fills, the entry of every vector in it, and the BIOS
  data area it expects below it.
**/
#ifndef CSM_COMPATIBILITY_BIOS_H_
#define CSM_COMPATIBILITY_BIOS_H_

// clang-format off

#define COMPATIBILITY_BIOS_SEGMENT        0xF000
#define COMPATIBILITY_BIOS_BASE           0xF0000
#define COMPATIBILITY_BIOS_SIZE           0x10000   // the whole segment; zero past the image

//
// Vector n enters the BIOS at F000:(0x100 + 4n), a four-byte slot holding an
// IRET or a jump to the vector's handler.
//
#define COMPATIBILITY_BIOS_VECTOR_COUNT   256
#define COMPATIBILITY_BIOS_ENTRY_OFFSET(Vector)  (0x100 + 4 * (Vector))

#define COMPATIBILITY_BIOS_TIMER_VECTOR      0x08  // IRQ0 as the master 8259 delivers it
#define COMPATIBILITY_BIOS_USER_TICK_VECTOR  0x1C  // called by the timer handler

//
// The BIOS data area at 0040:0000.
//
#define BDA_COM1_BASE                     0x400     // word: I/O base of the first serial port
#define BDA_EQUIPMENT                     0x410     // word: bits 11-9 count the serial ports
#define   BDA_EQUIPMENT_SERIAL_SHIFT      9
#define BDA_TIMER_TICKS                   0x46C     // dword: ticks since midnight
#define BDA_TIMER_OVERFLOW                0x470     // byte: set when the count passed midnight
#define BDA_TICKS_PER_DAY                 0x1800B0  // where the count wraps to 0

//
// The BIOS rate of the 8254's channel 0: its full count, 65536 input clocks
// of 1.193182 MHz per tick, about 18.2 ticks a second.
//
#define COMPATIBILITY_BIOS_TIMER_DIVISOR  0x10000

// clang-format on

#endif
