/** @file
  The 8254 programmable interval timer: three counters clocked at
  1.193182 MHz and a control-word port. Channel 0 raises IRQ0, channel 1
  once paced memory refresh, channel 2 is gated and read through system
  control port B (0x61).
**/
#ifndef I8254_H_
#define I8254_H_

// clang-format off

#define R_8254_COUNTER0             0x40
#define R_8254_COUNTER1             0x41
#define R_8254_COUNTER2             0x42
#define R_8254_CONTROL              0x43
#define   B_8254_SELECT_SHIFT       6       // bits 7-6: channel, 3 = read-back
#define   B_8254_ACCESS_SHIFT       4       // bits 5-4: 0 latch, 1 LSB, 2 MSB, 3 LSB then MSB
#define   V_8254_ACCESS_LSB_MSB     3
#define   B_8254_MODE_SHIFT         1       // bits 3-1: counting mode
#define   V_8254_MODE_RATE          2       // mode 2: a pulse every N clocks
#define   V_8254_MODE_SQUARE_WAVE   3       // mode 3: square wave of period N
#define   B_8254_BCD                0x01

#define V_8254_INPUT_HZ             1193182

// clang-format on

#endif
