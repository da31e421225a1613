// A PCI UART function: six base address registers of any kind, a command
// register and a PMCSR, with a UART's registers (any BusDevice, normally the
// 16550 model) behind one of the BARs. The registers answer on the port bus
// (I/O BAR) or the MMIO bus (memory BAR) only while the function and every
// bridge above it decode that space, are in D0 and, for the bridges, hold
// the BAR inside their window. Anything else reads all ones and loses writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Pci/PciFunction.h"
#include "Simulator/Devices/Uart/Uart16550.h"

namespace sim {

enum class PciBarKind : uint8_t { Unused, Io, Memory32, Memory64 };

struct PciBarOptions {
  PciBarKind kind = PciBarKind::Unused;
  uint64_t address = 0; // 0: unprogrammed, as after reset
  uint64_t size = 0;    // a power of two; 0 takes 8 bytes for I/O, 4 KiB for memory
};

struct PciUartFunctionOptions {
  PciFunctionOptions function;
  // A 64-bit BAR takes the next slot for its upper half; leave that Unused.
  std::array<PciBarOptions, 6> bars{};
  unsigned registersBar = 0;
  // Other software puts the function back into D3hot once this many reads
  // of the UART's IIR have reached it and the UART has sent what it held,
  // at the next configuration request to the function.
  std::optional<unsigned> sleepAfterBursts;
};

class PciUartFunction : public PciFunction {
public:
  // `uart` is the 16550 behind `registers` (which may pass its accesses on
  // to it), reset with the function; none for registers that hold nothing.
  PciUartFunction(PciBridge *parent, const PciUartFunctionOptions &options, BusDevice &registers,
                  const VirtualClock &clock, Uart16550 *uart = nullptr);

  void BeforeConfigAccess() override;

  // What to map on the buses (offset = port or physical address).
  BusDevice &IoSpace() { return ioSpace_; }
  BusDevice &MemorySpace() { return memorySpace_; }

  // The address of the registers' BAR as it is programmed now.
  uint64_t RegistersAddress() const;
  // The registers' address when an access there reaches them now.
  std::optional<uint64_t> ReachableAt() const;

private:
  class Space : public BusDevice {
  public:
    Space(PciUartFunction &owner, bool memory) : owner_(owner), memory_(memory) {}
    uint64_t Read(uint64_t offset, unsigned width) override;
    void Write(uint64_t offset, unsigned width, uint64_t value) override;
    bool Claims(uint64_t offset) const override;
    uint64_t SameAnswerUntilNs(uint64_t offset, unsigned width) const override;
    uint64_t SameClaimUntilNs(uint64_t offset) const override;

  private:
    PciUartFunction &owner_;
    bool memory_;
  };

  // Every access on either bus asks each PCI UART whether it claims it,
  // and the answer walks the function's registers and those of every
  // bridge above it. It is kept, with the configuration change count it
  // was worked out at, until the count moves or a recovery from D3hot on
  // the way ends (PciConfigSpace.h).
  struct KeptDecoding {
    uint64_t changes = 0;
    uint64_t untilNs = 0; // nothing is kept before the first walk
    std::optional<uint64_t> base;
  };
  const KeptDecoding &Decoding() const;
  std::optional<uint64_t> WalkToRegisters() const;
  bool RegistersInMemory() const;
  void WakeReset() override;
  void RegistersRead(uint64_t offset);

  PciBarKind registersKind_;
  unsigned registersBar_;
  uint64_t barSize_;
  BusDevice &registers_;
  Uart16550 *uart_;
  std::optional<unsigned> sleepAfterBursts_;
  unsigned iirReads_ = 0;
  bool sleepPending_ = false;
  Space ioSpace_;
  Space memorySpace_;
  mutable KeptDecoding decoding_;
};

// For the test that runs the same accesses both ways: with false, every
// claim walks the registers again.
void KeepPciUartDecoding(bool on);

} // namespace sim
