// The debug serial line and the driver's bus accesses as a waveform,
// written while the machine runs. Scope `uart`: the transmit line as the
// UART drives it (idle high, start bit, data least significant bit first,
// parity and stop bits as LCR sets them, low while LCR holds a break), the
// MCR outputs, the MSR inputs as the peer drives them, THRE, TEMT, DLAB and
// the count of bytes waiting in the transmit FIFO. Scope `bus`: address and
// data of each port or MMIO access, with read, write and configuration
// strobes one nanosecond wide.
//
// Frames are drawn from the times the UART model gives them and the bit
// boundaries of the line control in force when each started; nothing is
// sampled. Edges of a frame lie ahead of the clock when it starts, so they
// wait in a small queue until the clock passes them.
#pragma once

#include <cstdint>
#include <ostream>
#include <queue>
#include <vector>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Uart/Uart16550.h"
#include "Simulator/Waveform/VcdWriter.h"

namespace sim {

struct WaveformOptions {
  // false: the 1-bit signals alone (no txFifo, ioAddress, ioData), for
  // readers that take nothing wider.
  bool vectors = true;
  // The PCI Express window; accesses there and to the data ports
  // 0xCFC-0xCFF strobe `bus.config`.
  uint64_t configWindowBase = PciExpress::kDefaultConfigBase;
};

class LineWaveform : private UartObserver, private BusObserver {
public:
  // Watches `uart` and both buses until Finish or destruction.
  LineWaveform(std::ostream &out, VirtualClock &clock, Uart16550 &uart, PortBus &ports,
               MmioBus &mmio, const WaveformOptions &options = {});
  LineWaveform(const LineWaveform &) = delete;
  LineWaveform &operator=(const LineWaveform &) = delete;
  ~LineWaveform() override;

  // Writes everything up to the clock's time and ends the dump there.
  void Finish();

private:
  struct Pending {
    uint64_t timeNs;
    uint64_t order; // keeps changes at one time in the order they were made
    VcdWriter::Signal signal;
    uint64_t value;
    bool operator>(const Pending &other) const {
      return timeNs != other.timeNs ? timeNs > other.timeNs : order > other.order;
    }
  };

  void FrameStarted(const UartFrame &frame) override;
  void TransmitStatusChanged(uint64_t ns, const UartTransmitStatus &status) override;
  void ControlChanged(uint64_t ns, uint8_t lcr, uint8_t mcr, uint8_t msr) override;
  void Accessed(const Access &access, uint64_t nowNs) override;

  void DeclareSignals();
  void Schedule(uint64_t timeNs, VcdWriter::Signal signal, uint64_t value);
  void WriteUntil(uint64_t timeNs);
  void Detach();

  VcdWriter vcd_;
  VirtualClock &clock_;
  Uart16550 &uart_;
  PortBus &ports_;
  MmioBus &mmio_;
  WaveformOptions options_;
  bool attached_ = true;

  VcdWriter::Signal tx_{}, rts_{}, dtr_{}, out2_{}, cts_{}, dsr_{}, dcd_{}, thre_{}, temt_{},
      dlab_{}, txFifo_{};
  VcdWriter::Signal ioAddress_{}, ioData_{}, ioWrite_{}, ioRead_{}, config_{};
  // The level frames put on the line; tx shows it unless a break holds the
  // line low.
  bool frameLevel_ = true;
  bool breakOn_ = false;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
  uint64_t order_ = 0;
};

} // namespace sim
