#include "Simulator/Devices/Uart/Uart16550.h"

#include "Simulator/Binding.h"

namespace sim {

using namespace uart;

Uart16550::Uart16550(VirtualClock &clock, UartOptions options)
    : clock_(clock), options_(options), msr_(options.msr) {
  if (options_.programmed) {
    lcr_ = options_.programmedLcr;
    divisor_ = options_.programmedDivisor;
    fifoEnabled_ = true;
    fifo64_ = options_.kind == UartKind::Uart16750 && options_.pendingBytes > 16;
    for (unsigned i = 0; i < options_.pendingBytes; ++i)
      Transmit(kPendingByte, 0);
  }
  toldStatus_ = TransmitStatus();
}

bool Uart16550::TransmitterIdle() {
  Advance(clock_.Now());
  return TransmitStatus().temt;
}

void Uart16550::Reset() {
  EndRepeatWindows();
  Advance(clock_.Now());
  lcr_ = 0;
  mcr_ = 0;
  scratch_ = 0;
  divisor_ = 0;
  fifoEnabled_ = false;
  fifo64_ = false;
  divisorWritesThisDlab_ = 0;
  iirReadsWithFifos_ = 0;
  txFifo_.clear();
  shifting_ = false;
  TellStatus(clock_.Now());
  TellControl();
}

void Uart16550::SetObserver(UartObserver *observer) {
  observer_ = observer;
  toldStatus_ = TransmitStatus();
}

void Uart16550::ScheduleModemStatus(unsigned afterReads, uint8_t msr) {
  EndRepeatWindows();
  scheduledMsr_ = std::pair{afterReads, msr};
}

size_t Uart16550::TxFifoDepth() const {
  if (!fifoEnabled_)
    return 1; // the transmit holding register alone
  return fifo64_ ? 64 : 16;
}

uint64_t Uart16550::FrameNs() const {
  return HalfBitsNs(UartFrameFormat::FromLcr(lcr_).HalfBits(), divisor_);
}

bool Uart16550::Dlab() const {
  return (lcr_ & lcr::kDlab) != 0;
}

UartTransmitStatus Uart16550::TransmitStatus() const {
  UartTransmitStatus status;
  status.fifoCount = txFifo_.size();
  status.thre = !options_.stuck && txFifo_.empty();
  status.temt = status.thre && !shifting_;
  return status;
}

void Uart16550::TellStatus(uint64_t ns) {
  const UartTransmitStatus status = TransmitStatus();
  if (observer_ != nullptr && status != toldStatus_)
    observer_->TransmitStatusChanged(ns, status);
  toldStatus_ = status;
}

void Uart16550::TellControl() {
  if (observer_ != nullptr)
    observer_->ControlChanged(clock_.Now(), lcr_, mcr_, msr_);
}

void Uart16550::StartFrame(uint8_t value, uint64_t startNs) {
  shiftValue_ = value;
  shiftStartNs_ = startNs;
  shiftEndNs_ = startNs + FrameNs();
  shifting_ = true;
  if (observer_ != nullptr)
    observer_->FrameStarted({value, lcr_, divisor_, shiftStartNs_, shiftEndNs_});
  TellStatus(startNs);
}

// Moves the transmitter forward to `now`: each finished frame goes on the
// line log and the next byte of the FIFO starts right after it.
void Uart16550::Advance(uint64_t now) {
  if (options_.stuck)
    return;
  while (shifting_ && shiftEndNs_ <= now) {
    line_.push_back({shiftValue_, shiftStartNs_, shiftEndNs_});
    shifting_ = false;
    if (txFifo_.empty()) {
      TellStatus(shiftEndNs_);
    } else {
      const uint8_t next = txFifo_.front();
      txFifo_.pop_front();
      StartFrame(next, shiftEndNs_);
    }
  }
}

void Uart16550::Transmit(uint8_t value, uint64_t now) {
  Advance(now);
  if (!shifting_ && txFifo_.empty() && !options_.stuck) {
    StartFrame(value, now);
    return;
  }
  if (txFifo_.size() >= TxFifoDepth()) {
    ++overruns_; // written into a full FIFO: the byte is lost
    RecordRuleBreach("UART", "byte written into a full transmit FIFO and lost",
                     BreachRepeats::Counted);
    return;
  }
  txFifo_.push_back(value);
  TellStatus(now);
}

void Uart16550::WriteFcr(uint8_t value) {
  Advance(clock_.Now());
  ++fcrWrites_;
  const bool enable = (value & kFcrEnable) != 0;
  if (enable != fifoEnabled_ || (value & kFcrTxReset) != 0) {
    txFifo_.clear(); // switching the FIFOs on or off empties them
  }
  fifoEnabled_ = enable;
  // The 64-byte mode bit is writable only while DLAB is set; a 16550
  // ignores it altogether.
  if (options_.kind == UartKind::Uart16750 && Dlab()) {
    fifo64_ = (value & kFcrFifo64) != 0;
  }
  TellStatus(clock_.Now());
}

uint8_t Uart16550::ReadIir() {
  if (fifoEnabled_ && options_.fifoOffAfterBursts &&
      iirReadsWithFifos_ >= *options_.fifoOffAfterBursts) {
    fifoEnabled_ = false; // bytes already queued are kept: see UartOptions
    options_.fifoOffAfterBursts.reset();
  }
  uint8_t iir = kIirNoInterrupt;
  if (fifoEnabled_) {
    ++iirReadsWithFifos_;
    iir |= kIirFifos;
    if (fifo64_)
      iir |= kIirFifo64;
  }
  return iir;
}

uint8_t Uart16550::ReadLsr() {
  Advance(clock_.Now());
  const UartTransmitStatus status = TransmitStatus();
  return (status.thre ? kLsrThre : 0) | (status.temt ? kLsrTemt : 0);
}

void Uart16550::SetModemStatus(uint8_t msr) {
  EndRepeatWindows();
  Advance(clock_.Now());
  msr_ = msr;
  TellControl();
}

uint8_t Uart16550::ReadMsr() {
  if (scheduledMsr_) {
    if (scheduledMsr_->first == 0) {
      Advance(clock_.Now());
      msr_ = scheduledMsr_->second;
      scheduledMsr_.reset();
      TellControl();
    } else {
      --scheduledMsr_->first;
    }
  }
  return msr_;
}

void Uart16550::Breach(std::string rule) {
  RecordRuleBreach("UART", std::move(rule));
}

// The part has 8-bit registers on consecutive addresses: a wider access
// is carried out as byte accesses to the registers that follow (a 32-bit
// write to THR also writes IER, FCR and LCR).
uint64_t Uart16550::Read(uint64_t offset, unsigned width) {
  if (width != kRegisterBits)
    Breach("the registers are 8 bits wide");
  uint64_t value = 0;
  for (unsigned lane = 0; lane * 8 < width && offset + lane < kRegisterCount; ++lane)
    value |= static_cast<uint64_t>(ReadRegister(offset + lane)) << (8 * lane);
  return value;
}

void Uart16550::Write(uint64_t offset, unsigned width, uint64_t value) {
  EndRepeatWindows(); // a bus ends them too, but other software writes here directly
  if (width != kRegisterBits)
    Breach("the registers are 8 bits wide");
  for (unsigned lane = 0; lane * 8 < width && offset + lane < kRegisterCount; ++lane)
    WriteRegister(offset + lane, static_cast<uint8_t>(value >> (8 * lane)));
}

// Only time moves the transmitter, and only at the end of the frame on the
// line (the next byte starts then, or the line goes idle): before that a
// read of LSR finds what the last one found, and Advance has nothing to
// tell. MSR changes when the peer is said to change it, or after so many
// reads while a change is scheduled; LCR, MCR and the scratch register
// only when written, and past the eight registers (a BAR larger than the
// part) nothing answers at all. The others are read once in a while, not
// polled, and some count their reads: they are asked every time.
uint64_t Uart16550::SameAnswerUntilNs(uint64_t offset, unsigned width) const {
  if (width != kRegisterBits)
    return 0; // every such read is a breach
  if (offset >= kRegisterCount)
    return kSameForever;
  switch (offset) {
  case kLsr:
    return shifting_ && !options_.stuck ? shiftEndNs_ : kSameForever;
  case kMsr:
    return scheduledMsr_ ? 0 : kSameForever;
  case kLcr:
  case kMcr:
  case kScratch:
    return kSameForever;
  }
  return 0;
}

uint8_t Uart16550::ReadRegister(uint64_t offset) {
  switch (offset) {
  case kRbr:
    if (Dlab())
      return divisor_ & 0xFF;
    Breach("offset 0 read without DLAB (receiver buffer, not the divisor)");
    return 0x00;
  case kIer:
    if (Dlab())
      return divisor_ >> 8;
    Breach("interrupt enable register accessed (the output is polled)");
    return 0x00;
  case kIir:
    return ReadIir();
  case kLcr:
    return lcr_;
  case kMcr:
    return mcr_;
  case kLsr:
    return ReadLsr();
  case kMsr:
    return ReadMsr();
  case kScratch:
    return scratch_;
  }
  return 0xFF;
}

// Programming the rate writes each divisor byte at most once while DLAB is
// set; a further write at offset 0 or 1 in the same period is a byte the
// driver meant for THR or IER, and it went into the divisor instead.
void Uart16550::WriteDivisorByte(uint64_t offset, uint8_t byte) {
  const unsigned bit = offset == kDll ? 1u : 2u;
  if ((divisorWritesThisDlab_ & bit) != 0) {
    Breach(offset == kDll
               ? "data written at offset 0 while DLAB was set (went into the divisor latch)"
               : "data written at offset 1 while DLAB was set (went into the divisor latch)");
  }
  divisorWritesThisDlab_ |= bit;
  if (offset == kDll)
    divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | byte);
  else
    divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (byte << 8));
}

void Uart16550::WriteRegister(uint64_t offset, uint8_t byte) {
  switch (offset) {
  case kThr:
    if (Dlab())
      WriteDivisorByte(offset, byte);
    else
      Transmit(byte, clock_.Now());
    return;
  case kIer:
    if (Dlab())
      WriteDivisorByte(offset, byte);
    else
      Breach("interrupt enable register accessed (the output is polled)");
    return;
  case kFcr:
    WriteFcr(byte);
    return;
  case kLcr:
    Advance(clock_.Now()); // frames already started keep their old format
    if ((byte & lcr::kDlab) != 0 && !Dlab())
      divisorWritesThisDlab_ = 0;
    lcr_ = byte;
    TellControl();
    return;
  case kMcr:
    Advance(clock_.Now());
    mcr_ = byte;
    TellControl();
    return;
  case kLsr:
  case kMsr:
    Breach("LSR or MSR written (read-only)");
    return;
  case kScratch:
    scratch_ = byte;
    return;
  }
}

const std::vector<LineByte> &Uart16550::LineLog() {
  Advance(clock_.Now());
  return line_;
}

std::string Uart16550::LineText() {
  std::string text;
  for (const LineByte &byte : LineLog())
    text.push_back(static_cast<char>(byte.value));
  return text;
}

void Uart16550::ClearLineLog() {
  Advance(clock_.Now());
  line_.clear();
}

void Uart16550::FinishTransmission() {
  if (options_.stuck)
    return;
  while (shifting_) {
    const uint64_t now = clock_.Now();
    if (shiftEndNs_ > now)
      clock_.Advance(shiftEndNs_ - now);
    Advance(clock_.Now());
  }
}

uint64_t Uart16550::LineBusyNs() {
  uint64_t busy = 0;
  for (const LineByte &byte : LineLog())
    busy += byte.endNs - byte.startNs;
  return busy;
}

} // namespace sim
