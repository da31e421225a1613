/** @file
  The pair of 8259A interrupt controllers of a PC: the master at 0x20/0x21
  takes IRQ0-7, the slave at 0xA0/0xA1 IRQ8-15 and signals the master's
  IRQ2. Names follow the data sheet: initialisation command words (ICW) on
  a write of the command port with bit 4 set, then on the data port;
  operation command words (OCW) otherwise.
**/
#ifndef I8259_H_
#define I8259_H_

// clang-format off

#define R_8259_MASTER_COMMAND       0x20
#define R_8259_MASTER_DATA          0x21    // OCW1 (interrupt mask) once initialised
#define R_8259_SLAVE_COMMAND        0xA0
#define R_8259_SLAVE_DATA           0xA1

#define   B_8259_ICW1               0x10    // command port: starts initialisation
#define   B_8259_ICW1_IC4           0x01    // ICW4 follows
#define   B_8259_ICW1_SINGLE        0x02    // no cascade: no ICW3
#define   B_8259_ICW1_LTIM          0x08    // level-triggered inputs
#define   B_8259_ICW4_8086          0x01    // 8086 mode: the vector is base + IRQ
#define   B_8259_ICW4_AUTO_EOI      0x02

#define   B_8259_OCW3               0x08    // command port, bit 4 clear: OCW3 rather than OCW2
#define   B_8259_OCW3_READ_IRR      0x02    // with B_8259_OCW3_READ: the next read gives IRR
#define   B_8259_OCW3_READ_ISR      0x03    //                            ... ISR
#define   B_8259_OCW3_READ_MASK     0x03
#define   B_8259_OCW3_POLL          0x04
#define   B_8259_OCW3_SPECIAL_MASK  0x40

#define   B_8259_OCW2_EOI           0x20    // non-specific end of interrupt
#define   B_8259_OCW2_SPECIFIC      0x40    // with EOI: the level in bits 2-0
#define   B_8259_OCW2_ROTATE        0x80

#define   V_8259_MASTER_CASCADE     0x04    // ICW3 of the master: the slave on IRQ2
#define   V_8259_SLAVE_IDENTITY     0x02    // ICW3 of the slave: its cascade line

//
// The vector bases a PC BIOS programs: INT 08h-0Fh for IRQ0-7 and
// INT 70h-77h for IRQ8-15.
//
#define V_8259_BIOS_MASTER_BASE     0x08
#define V_8259_BIOS_SLAVE_BASE      0x70

// clang-format on

#endif
