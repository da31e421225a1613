// Registers of the 16550 and its 64-byte-FIFO relatives as the model and
// every test name them, byte offsets from the register base, from the data
// sheet. Kept apart from the driver's header so that a wrong offset or bit
// there makes the driver miss the model's registers instead of agreeing
// with them.
#pragma once

#include <cstdint>

namespace sim::uart {

constexpr uint64_t kRegisterCount = 8; // base + 0 through base + 7, one byte each
constexpr unsigned kRegisterBits = 8;

constexpr uint64_t kRbr = 0; // receiver buffer (read)
constexpr uint64_t kThr = 0; // transmit holding register (write)
constexpr uint64_t kDll = 0; // divisor latch, low byte, while LCR.DLAB is set
constexpr uint64_t kIer = 1; // interrupt enable
constexpr uint64_t kDlm = 1; // divisor latch, high byte, while LCR.DLAB is set

constexpr uint64_t kIir = 2; // interrupt identification (read)
constexpr uint8_t kIirNoInterrupt = 0x01;
constexpr uint8_t kIirFifo64 = 0x20; // 64-byte FIFO in use (16750)
constexpr uint8_t kIirFifos = 0xC0;  // both set: FIFOs on

constexpr uint64_t kFcr = 2;         // FIFO control (write)
constexpr uint8_t kFcrEnable = 0x01; // changing it empties both FIFOs
constexpr uint8_t kFcrRxReset = 0x02;
constexpr uint8_t kFcrTxReset = 0x04;
constexpr uint8_t kFcrFifo64 = 0x20; // 16750: taken only while DLAB is set

constexpr uint64_t kLcr = 3; // line control
namespace lcr {
constexpr uint8_t kWordLength = 0x03;   // 5 + n data bits
constexpr uint8_t kTwoStopBits = 0x04;  // 2 stop bits, 1.5 with 5-bit words
constexpr uint8_t kParityEnable = 0x08; //
constexpr uint8_t kEvenParity = 0x10;   // with stick parity: the parity bit is 0
constexpr uint8_t kStickParity = 0x20;  // parity bit fixed, 1 unless even is set
constexpr uint8_t kBreak = 0x40;        // holds the line low (spacing)
constexpr uint8_t kDlab = 0x80;         // offsets 0 and 1 reach the divisor latch
} // namespace lcr

constexpr uint64_t kMcr = 4; // modem control

constexpr uint64_t kLsr = 5;       // line status (read only)
constexpr uint8_t kLsrThre = 0x20; // transmit holding register (or FIFO) empty
constexpr uint8_t kLsrTemt = 0x40; // holding and shift registers empty

constexpr uint64_t kMsr = 6; // modem status (read only)
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;

constexpr uint64_t kScratch = 7;

// The legacy COM1 base a PC decodes through its LPC bridge and Super I/O.
constexpr uint64_t kCom1Base = 0x3F8;

} // namespace sim::uart
