// A 16550-compatible UART as the transmit path sees it: registers behind
// DLAB, FIFOs, a shift register that sends one frame at a time at the
// programmed divisor in virtual time, and the serial line it sends onto.
// Every access that breaks a rule a polled output driver must keep goes to
// the bound machine's breach log (Simulator/RuleBreaches.h) with the access
// that broke it: a register access wider than the part's 8 bits, IER or the
// receiver touched, a divisor write the driver did not mean, a write to a
// read-only register, and a byte written into a full transmit FIFO (those
// are counted, not stored one by one).
// An observer (a waveform) is told each frame, status change and control
// change as it happens in virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Uart/UartFrame.h"
#include "Simulator/Devices/Uart/UartObserver.h"
#include "Simulator/Devices/Uart/UartRegisters.h"

namespace sim {

enum class UartKind {
  Uart16550, // 16-byte FIFOs
  Uart16750, // 64-byte FIFO, enabled by FCR bit 5 written while DLAB is set
};

struct UartOptions {
  UartKind kind = UartKind::Uart16550;
  // Earlier firmware left the UART programmed: this line control and
  // divisor, FIFOs on. Otherwise the UART is in its reset state.
  bool programmed = false;
  uint8_t programmedLcr = 0x03;
  uint16_t programmedDivisor = 1;
  // Programmed only: bytes an earlier stage left in the transmit FIFO, the
  // first shifting out from virtual time 0, at programmedDivisor and
  // programmedLcr. More than 16 on a 16750 means its 64-byte FIFO is on.
  unsigned pendingBytes = 0;
  // A transmitter that never finishes a frame: LSR never shows THRE or TEMT.
  bool stuck = false;
  // Other software turns the FIFOs off once this many IIR reads have found
  // them on (so the next burst of a write finds them off). Bytes already
  // handed to the UART still leave, as if it had waited for them.
  std::optional<unsigned> fifoOffAfterBursts;
  uint8_t msr = 0x00; // modem status lines (CTS, DSR) as the peer drives them
};

// One byte on the line: when its start bit began and its last stop bit ended.
struct LineByte {
  uint8_t value;
  uint64_t startNs;
  uint64_t endNs;
};

class Uart16550 : public BusDevice {
public:
  static constexpr uint64_t kRegisterCount = uart::kRegisterCount;
  static constexpr uint64_t kInputClockHz = kUartInputClockHz;

  Uart16550(VirtualClock &clock, UartOptions options = {});

  // Pending bytes go on the line as this.
  static constexpr uint8_t kPendingByte = '~';

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  // LSR holds until the frame on the line ends; MSR, LCR, MCR, the scratch
  // register and the offsets past the registers until something changes them.
  uint64_t SameAnswerUntilNs(uint64_t offset, unsigned width) const override;

  // The part's reset input: every register to its value after power-on, the
  // FIFOs emptied and a frame on the line cut off.
  void Reset();

  // Modem status as the peer drives it, now or after `afterReads` more MSR reads.
  void SetModemStatus(uint8_t msr);
  void ScheduleModemStatus(unsigned afterReads, uint8_t msr);

  // State as the line and a test see it, brought up to the clock's time.
  const std::vector<LineByte> &LineLog();
  std::string LineText();
  void ClearLineLog();
  // Lets virtual time pass until the transmitter is empty (not if stuck).
  void FinishTransmission();
  // Nanoseconds the line spent sending frames, over everything logged.
  uint64_t LineBusyNs();

  // One watcher of the line at a time (a waveform); null stops watching.
  void SetObserver(UartObserver *observer);
  // Brings the transmitter up to the clock's time, telling the observer of
  // every frame that started meanwhile.
  void CatchUp() { Advance(clock_.Now()); }
  UartTransmitStatus TransmitStatus() const;
  // Brought up to the clock's time: nothing left to send.
  bool TransmitterIdle();

  uint64_t Overruns() const { return overruns_; }
  uint8_t Lcr() const { return lcr_; }
  uint8_t Mcr() const { return mcr_; }
  uint8_t Msr() const { return msr_; }
  uint16_t Divisor() const { return divisor_; }
  bool FifosEnabled() const { return fifoEnabled_; }
  bool Fifo64Enabled() const { return fifoEnabled_ && fifo64_; }
  unsigned FcrWrites() const { return fcrWrites_; }
  size_t TxFifoDepth() const;
  // Frame time at the present line control and divisor.
  uint64_t FrameNs() const;

private:
  bool Dlab() const;
  void Breach(std::string rule);
  uint8_t ReadRegister(uint64_t offset);
  void WriteRegister(uint64_t offset, uint8_t byte);
  void WriteDivisorByte(uint64_t offset, uint8_t byte);
  void Advance(uint64_t now);
  void StartFrame(uint8_t value, uint64_t startNs);
  void TellStatus(uint64_t ns);
  void TellControl();
  void Transmit(uint8_t value, uint64_t now);
  void WriteFcr(uint8_t value);
  uint8_t ReadLsr();
  uint8_t ReadMsr();
  uint8_t ReadIir();

  VirtualClock &clock_;
  UartOptions options_;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t scratch_ = 0;
  uint16_t divisor_ = 0;
  bool fifoEnabled_ = false;
  bool fifo64_ = false;
  unsigned fcrWrites_ = 0;
  // Divisor bytes written since DLAB was last set (bit 0: DLL, bit 1: DLM).
  unsigned divisorWritesThisDlab_ = 0;
  unsigned iirReadsWithFifos_ = 0;
  uint8_t msr_;
  std::optional<std::pair<unsigned, uint8_t>> scheduledMsr_;

  std::deque<uint8_t> txFifo_;
  bool shifting_ = false;
  uint8_t shiftValue_ = 0;
  uint64_t shiftStartNs_ = 0;
  uint64_t shiftEndNs_ = 0;

  std::vector<LineByte> line_;
  uint64_t overruns_ = 0;
  UartObserver *observer_ = nullptr;
  UartTransmitStatus toldStatus_;
};

} // namespace sim
