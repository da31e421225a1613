/** @file
  Registers of the 16550 UART and its 64-byte-FIFO relatives, at byte
  offsets from the register base (stride 1). Names follow the data sheet.
**/
#ifndef UART_16550_H_
#define UART_16550_H_

// clang-format off

//
// Offset 0: receiver buffer (read) and transmit holding register (write);
// with DLAB set, the low byte of the divisor latch instead.
//
#define R_UART_RBR                   0x00
#define R_UART_THR                   0x00
#define R_UART_DLL                   0x00

//
// Offset 1: interrupt enable register; with DLAB set, the divisor's high
// byte. The output path polls, so IER is never read or written.
//
#define R_UART_IER                   0x01
#define R_UART_DLM                   0x01

//
// Offset 2: interrupt identification (read) and FIFO control (write).
//
#define R_UART_IIR                   0x02
#define   B_UART_IIR_NO_INTERRUPT    0x01           // no interrupt pending
#define   B_UART_IIR_FIFO64          0x20           // 64-byte FIFO in use (16750)
#define   B_UART_IIR_FIFOS           0xC0           // 00 = FIFOs off, 11 = FIFOs on
#define R_UART_FCR                   0x02
#define   B_UART_FCR_FIFO_ENABLE     0x01           // changing it empties both FIFOs
#define   B_UART_FCR_RX_RESET        0x02
#define   B_UART_FCR_TX_RESET        0x04
#define   B_UART_FCR_FIFO64          0x20           // 16750: taken only while DLAB is set
#define   B_UART_FCR_USED            (B_UART_FCR_FIFO_ENABLE | B_UART_FCR_FIFO64)

//
// Offset 3: line control.
//
#define R_UART_LCR                   0x03
#define   B_UART_LCR_WORD_LENGTH     0x03           // 5 + value data bits
#define   B_UART_LCR_STOP_BITS       0x04           // 2 stop bits (1.5 with 5 data bits)
#define   B_UART_LCR_PARITY          0x38           // parity enable, even, stick
#define   B_UART_LCR_FORMAT          0x3F           // word length, stop bits and parity
#define   B_UART_LCR_BREAK           0x40
#define   B_UART_LCR_DLAB            0x80           // divisor latch access

//
// Offset 4: modem control. Written 0: no loopback, no OUT2 interrupt gate.
//
#define R_UART_MCR                   0x04

//
// Offset 5: line status.
//
#define R_UART_LSR                   0x05
#define   B_UART_LSR_THRE            0x20           // transmit holding register (or FIFO) empty
#define   B_UART_LSR_TEMT            0x40           // holding register and shift register empty
#define   B_UART_LSR_TX_IDLE         (B_UART_LSR_THRE | B_UART_LSR_TEMT)

//
// Offset 6: modem status.
//
#define R_UART_MSR                   0x06
#define   B_UART_MSR_CTS             0x10           // clear to send
#define   B_UART_MSR_DSR             0x20           // data set ready: a peer is attached
#define   B_UART_MSR_FLOW            (B_UART_MSR_CTS | B_UART_MSR_DSR)

//
// Offset 7: scratch, a byte the part keeps and nothing else uses.
//
#define R_UART_SCR                   0x07

//
// Divisor latch values for a 1.8432 MHz clock: 115200 / rate.
//
#define UART_DIVISOR_BASE_RATE       115200

//
// Transmit FIFO depths.
//
#define UART_FIFO_DEPTH              16
#define UART_FIFO64_DEPTH            64

//
// Registers at base + 0 through base + 7.
//
#define UART_REGISTER_COUNT          8

// clang-format on

#endif
