/*
 * Turns UART and bus callbacks into value changes for a VcdWriter, which refuses times that go
 * back. Frame edges and strobe ends lie in the future, so they wait in a time-ordered queue;
 * callbacks that write at once first drain it up to their own time. The transmit line combines two
 * states, the level of the frames and the break, and is recomputed when either changes.
 */
#include "Simulator/Waveform/LineWaveform.h"

#include <limits>

#include "Simulator/Devices/Uart/UartFrame.h"

namespace sim {
namespace {

// A pending change of the level frames put on the line, not of a signal.
constexpr VcdWriter::Signal kFrameLevel = std::numeric_limits<VcdWriter::Signal>::max();
// Six bits end at 63, so a count of 64 needs the seventh.
constexpr unsigned kFifoCountBits = 7; // up to 64 bytes
constexpr uint64_t kStrobeNs = 1;

bool Bit(uint8_t value, uint8_t mask) {
  return (value & mask) != 0;
}

} // namespace

LineWaveform::LineWaveform(std::ostream &out, VirtualClock &clock, Uart16550 &uart, PortBus &ports,
                           MmioBus &mmio, const WaveformOptions &options)
    : vcd_(out), clock_(clock), uart_(uart), ports_(ports), mmio_(mmio), options_(options) {
  // Catching up first makes the initial levels those of the present moment. The observers are set
  // only after Begin, because a change written before the header throws.
  uart_.CatchUp();
  DeclareSignals();
  vcd_.Begin();
  uart_.SetObserver(this);
  ports_.SetObserver(this);
  mmio_.SetObserver(this);
}

LineWaveform::~LineWaveform() {
  Finish();
}

void LineWaveform::DeclareSignals() {
  const uint8_t lcr = uart_.Lcr(), mcr = uart_.Mcr(), msr = uart_.Msr();
  const UartTransmitStatus status = uart_.TransmitStatus();
  breakOn_ = Bit(lcr, lcr::kBreak);
  // A frame already on the line when watching starts is not drawn.
  tx_ = vcd_.Declare("uart", "tx", 1, breakOn_ ? 0 : 1);
  rts_ = vcd_.Declare("uart", "rts", 1, Bit(mcr, mcr::kRts));
  dtr_ = vcd_.Declare("uart", "dtr", 1, Bit(mcr, mcr::kDtr));
  out2_ = vcd_.Declare("uart", "out2", 1, Bit(mcr, mcr::kOut2));
  cts_ = vcd_.Declare("uart", "cts", 1, Bit(msr, msr::kCts));
  dsr_ = vcd_.Declare("uart", "dsr", 1, Bit(msr, msr::kDsr));
  dcd_ = vcd_.Declare("uart", "dcd", 1, Bit(msr, msr::kDcd));
  thre_ = vcd_.Declare("uart", "thre", 1, status.thre);
  temt_ = vcd_.Declare("uart", "temt", 1, status.temt);
  dlab_ = vcd_.Declare("uart", "dlab", 1, Bit(lcr, lcr::kDlab));
  // Without vectors these three handles stay 0, which is also the handle of tx, the first signal
  // declared. Each use of them must therefore be guarded by the same option.
  if (options_.vectors) {
    txFifo_ =
        vcd_.Declare("uart", "txFifo", kFifoCountBits, status.fifoCount, VcdWriter::Kind::Integer);
    ioAddress_ = vcd_.Declare("bus", "ioAddress", 64, 0);
    ioData_ = vcd_.Declare("bus", "ioData", 32, 0);
  }
  ioWrite_ = vcd_.Declare("bus", "ioWrite", 1, 0);
  ioRead_ = vcd_.Declare("bus", "ioRead", 1, 0);
  config_ = vcd_.Declare("bus", "config", 1, 0);
}

void LineWaveform::Schedule(uint64_t timeNs, VcdWriter::Signal signal, uint64_t value) {
  pending_.push({timeNs, order_++, signal, value});
}

void LineWaveform::WriteUntil(uint64_t timeNs) {
  // Changes due exactly at `timeNs` go out before the caller's own. A strobe raised at 100 falls
  // at 101, so another access at 101 still writes the 0 before its 1.
  while (!pending_.empty() && pending_.top().timeNs <= timeNs) {
    // A copy, because pop() invalidates the reference that top() returns.
    const Pending change = pending_.top();
    pending_.pop();
    if (change.signal == kFrameLevel) {
      // Kept up to date during a break as well, so that tx can return to the right level when the
      // break ends.
      frameLevel_ = change.value != 0;
      vcd_.Change(change.timeNs, tx_, frameLevel_ && !breakOn_);
    } else {
      vcd_.Change(change.timeNs, change.signal, change.value);
    }
  }
}

// Only queues the levels. Bit n starts 2n half bits after the frame: with eight data bits and no
// parity, LeadingBits() is 9 and ten levels are queued, at 0, 2, up to 18 half bits. Neighbouring
// bits of equal level make no edge, since the writer drops unchanged values.
void LineWaveform::FrameStarted(const UartFrame &frame) {
  const UartFrameFormat format = UartFrameFormat::FromLcr(frame.lcr);
  for (unsigned bit = 0; bit <= format.LeadingBits(); ++bit) {
    // Bit LeadingBits() is the first stop bit: the line goes back high.
    Schedule(frame.startNs + HalfBitsNs(2 * bit, frame.divisor), kFrameLevel,
             FrameBitLevel(frame.lcr, frame.value, bit));
  }
}

void LineWaveform::TransmitStatusChanged(uint64_t ns, const UartTransmitStatus &status) {
  WriteUntil(ns);
  if (options_.vectors)
    vcd_.Change(ns, txFifo_, status.fifoCount);
  vcd_.Change(ns, thre_, status.thre);
  vcd_.Change(ns, temt_, status.temt);
}

void LineWaveform::ControlChanged(uint64_t ns, uint8_t lcr, uint8_t mcr, uint8_t msr) {
  // Must run before breakOn_ changes, so that earlier frame edges are drawn with the break state
  // that held at their time.
  WriteUntil(ns);
  breakOn_ = Bit(lcr, lcr::kBreak);
  vcd_.Change(ns, tx_, frameLevel_ && !breakOn_);
  vcd_.Change(ns, dlab_, Bit(lcr, lcr::kDlab));
  vcd_.Change(ns, rts_, Bit(mcr, mcr::kRts));
  vcd_.Change(ns, dtr_, Bit(mcr, mcr::kDtr));
  vcd_.Change(ns, out2_, Bit(mcr, mcr::kOut2));
  vcd_.Change(ns, cts_, Bit(msr, msr::kCts));
  vcd_.Change(ns, dsr_, Bit(msr, msr::kDsr));
  vcd_.Change(ns, dcd_, Bit(msr, msr::kDcd));
}

void LineWaveform::Accessed(const Access &access, uint64_t nowNs) {
  // Frames that followed others out of the FIFO since the UART was last
  // touched go down before this access.
  uart_.CatchUp();
  WriteUntil(nowNs);
  if (options_.vectors) {
    vcd_.Change(nowNs, ioAddress_, access.address);
    vcd_.Change(nowNs, ioData_, access.value);
  }
  const bool write = access.kind == AccessKind::PortWrite || access.kind == AccessKind::MmioWrite;
  const VcdWriter::Signal strobe = write ? ioWrite_ : ioRead_;
  // Accesses at the same time merge into one pulse, as the second 1 and the second queued 0 change
  // nothing.
  vcd_.Change(nowNs, strobe, 1);
  Schedule(nowNs + kStrobeNs, strobe, 0);
  if (IsConfigurationAccess(access, options_.configWindowBase)) {
    vcd_.Change(nowNs, config_, 1);
    Schedule(nowNs + kStrobeNs, config_, 0);
  }
}

void LineWaveform::Detach() {
  if (!attached_)
    return;
  uart_.SetObserver(nullptr);
  ports_.SetObserver(nullptr);
  mmio_.SetObserver(nullptr);
  attached_ = false;
}

void LineWaveform::Finish() {
  if (!attached_)
    return;
  // Done while still attached, so that frames found now reach the queue. Changes due after `end`
  // are never written. Detaching comes before End because a later callback would make the writer
  // throw; it also turns a second Finish, such as the destructor's, into a no-op.
  uart_.CatchUp();
  const uint64_t end = clock_.Now();
  WriteUntil(end);
  Detach();
  // A frame still on the line at the end shows up to the end.
  vcd_.End(end);
}

} // namespace sim
