/*
 * Puts the UART's registers behind a BAR. The port and MMIO buses each see a Space, whose Claims
 * compares an address with the decoded base and whose Read and Write pass on the distance from the
 * BAR. Decoding supplies that base and repeats the walk over the bridges only when a register has
 * changed or a recovery has ended. Other software's sleep is played in two steps: RegistersRead
 * counts and arms it, BeforeConfigAccess carries it out.
 */
#include "Simulator/Devices/Pci/PciUartFunction.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "Simulator/Devices/Pci/PciRegisters.h"

namespace sim {
namespace {

uint64_t SizeOf(const PciBarOptions &bar) {
  if (bar.size != 0)
    return bar.size;
  return bar.kind == PciBarKind::Io ? 8 : 0x1000;
}

constexpr uint64_t kIirOffset = 2; // the UART's interrupt identification register

unsigned BarOffset(unsigned index) {
  return pci::kBar0 + pci::kBarStride * index;
}

} // namespace

PciUartFunction::PciUartFunction(PciBridge *parent, const PciUartFunctionOptions &options,
                                 BusDevice &registers, const VirtualClock &clock, Uart16550 *uart)
    : PciFunction(parent, pci::kHeaderFunction, options.function, clock),
      registersKind_(options.bars.at(options.registersBar).kind),
      registersBar_(options.registersBar), barSize_(SizeOf(options.bars[options.registersBar])),
      registers_(registers), uart_(uart), sleepAfterBursts_(options.sleepAfterBursts),
      ioSpace_(*this, false), memorySpace_(*this, true) {
  if (registersKind_ == PciBarKind::Unused) {
    throw std::invalid_argument("the UART's registers need an implemented BAR");
  }
  for (unsigned i = 0; i < options.bars.size(); ++i) {
    const PciBarOptions &bar = options.bars[i];
    const uint64_t size = SizeOf(bar);
    // A power of two shares no bit with the number below it: 0x1000 & 0xFFF is 0. Unused slots are
    // checked too and pass with the default size.
    if ((size & (size - 1)) != 0 || size < (bar.kind == PciBarKind::Io ? 4 : 16)) {
      throw std::invalid_argument("a BAR's size is a power of two, 4 bytes (I/O) or 16 at least");
    }
    // Bits below the size read as 0 whatever is written: that is how
    // software learns the size. The type bits are read-only.
    const uint32_t addressBits = static_cast<uint32_t>(~(size - 1));
    // Address bits below the size are dropped: 0xE003 with size 8 becomes 0xE000.
    const uint32_t low = static_cast<uint32_t>(bar.address) & addressBits;
    switch (bar.kind) {
    case PciBarKind::Unused:
      break;
    case PciBarKind::Io:
      // With size 8, writing all ones reads back 0xFFFFFFF9: the writable address bits plus the
      // I/O flag.
      Config().Define(BarOffset(i), 32, low | pci::kBarIo, addressBits);
      break;
    case PciBarKind::Memory32:
      Config().Define(BarOffset(i), 32, low, addressBits);
      break;
    case PciBarKind::Memory64:
      if (i + 1 >= options.bars.size() || options.bars[i + 1].kind != PciBarKind::Unused) {
        throw std::invalid_argument("a 64-bit BAR needs an unused slot after it");
      }
      Config().Define(BarOffset(i), 32, low | pci::kBarMemory64, addressBits);
      // The next slot holds address bits 63-32, all writable, and is skipped by the loop.
      Config().Define(BarOffset(i + 1), 32, bar.address >> 32, 0xFFFFFFFF);
      ++i;
      break;
    }
  }
}

bool PciUartFunction::RegistersInMemory() const {
  return registersKind_ != PciBarKind::Io;
}

// Strips the read-only type bits, two for I/O and four for memory, so 0xE001 gives 0xE000. It
// reads the BAR alone and does not tell whether the function decodes it.
uint64_t PciUartFunction::RegistersAddress() const {
  const uint64_t low = ConfigRead(BarOffset(registersBar_), 32);
  if (registersKind_ == PciBarKind::Io)
    return low & ~0x3ULL;
  uint64_t address = low & pci::kBarMemoryAddress;
  if (registersKind_ == PciBarKind::Memory64) {
    address |= ConfigRead(BarOffset(registersBar_ + 1), 32) << 32;
  }
  return address;
}

namespace {
constinit std::atomic<bool> gKeepDecoding{true};
} // namespace

// One switch for every UART function in the process; off, each call of Decoding walks the path
// again.
void KeepPciUartDecoding(bool on) {
  gKeepDecoding.store(on, std::memory_order_relaxed);
}

std::optional<uint64_t> PciUartFunction::ReachableAt() const {
  return Decoding().base;
}

const PciUartFunction::KeptDecoding &PciUartFunction::Decoding() const {
  const uint64_t changes = ConfigurationChanges();
  if (changes == decoding_.changes && Now() < decoding_.untilNs &&
      gKeepDecoding.load(std::memory_order_relaxed))
    return decoding_;
  // The earliest recovery end on the path limits how long the result holds. If a bridge recovers
  // until 15 ms, the unreachable answer is kept up to then and worked out anew at 15 ms.
  uint64_t until = RecoveringSameUntilNs();
  for (const PciBridge *bridge = Parent(); bridge != nullptr; bridge = bridge->Parent())
    until = std::min(until, bridge->RecoveringSameUntilNs());
  decoding_ = {changes, until, WalkToRegisters()};
  return decoding_;
}

std::optional<uint64_t> PciUartFunction::WalkToRegisters() const {
  const bool memory = RegistersInMemory();
  const uint16_t decode = memory ? pci::kCommandMemory : pci::kCommandIo;
  const uint64_t first = RegistersAddress();
  // Inclusive, as the bridge windows are: 8 bytes at 0xE000 end at 0xE007. The whole BAR must fit
  // into the window of each bridge above, and each needs its own command bit set.
  const uint64_t last = first + barSize_ - 1;
  if (!Decodes(decode))
    return std::nullopt;
  for (const PciBridge *bridge = Parent(); bridge != nullptr; bridge = bridge->Parent()) {
    const AddressRange window = memory ? bridge->MemoryWindow() : bridge->IoWindow();
    if (!bridge->Decodes(decode) || !window.Contains(first, last))
      return std::nullopt;
  }
  return first;
}

void PciUartFunction::WakeReset() {
  if (uart_ != nullptr)
    uart_->Reset();
}

void PciUartFunction::RegistersRead(uint64_t offset) {
  if (offset != kIirOffset || !sleepAfterBursts_)
    return;
  // Happens once: clearing the option ends the counting. A count of 0 acts like 1, since the test
  // follows the increment.
  if (++iirReads_ >= *sleepAfterBursts_) {
    sleepPending_ = true;
    sleepAfterBursts_.reset();
  }
}

void PciUartFunction::BeforeConfigAccess() {
  // Waits for an idle transmitter, staying pending over further requests until then.
  if (sleepPending_ && (uart_ == nullptr || uart_->TransmitterIdle())) {
    sleepPending_ = false;
    EnterD3hot();
  }
}

uint64_t PciUartFunction::Space::Read(uint64_t offset, unsigned width) {
  // The spaces are mapped from 0, so the offset is the bus address itself. The subtraction counts
  // on Claims having accepted it; an address below the BAR would wrap.
  const uint64_t reg = offset - owner_.RegistersAddress();
  owner_.RegistersRead(reg);
  return owner_.registers_.Read(reg, width);
}

void PciUartFunction::Space::Write(uint64_t offset, unsigned width, uint64_t value) {
  owner_.registers_.Write(offset - owner_.RegistersAddress(), width, value);
}

// A read of IIR counts towards the sleep other software has in store.
uint64_t PciUartFunction::Space::SameAnswerUntilNs(uint64_t offset, unsigned width) const {
  const uint64_t reg = offset - owner_.RegistersAddress();
  // A kept answer would bypass Read and leave the IIR read uncounted, so none may be kept while
  // the count runs.
  if (reg == kIirOffset && owner_.sleepAfterBursts_)
    return 0;
  return owner_.registers_.SameAnswerUntilNs(reg, width);
}

// The decoding follows the registers of the function and of the bridges
// above it, and the end of a recovery from D3hot, which only time brings:
// while one is under way on the path the claim cannot be kept.
uint64_t PciUartFunction::Space::SameClaimUntilNs(uint64_t /*offset*/) const {
  return owner_.Decoding().untilNs == kSameForever ? kSameForever : 0;
}

bool PciUartFunction::Space::Claims(uint64_t offset) const {
  // Both spaces are mapped for each function, but only the one matching the BAR's kind may answer.
  if (memory_ != owner_.RegistersInMemory())
    return false;
  const std::optional<uint64_t> &base = owner_.Decoding().base;
  // Subtracting instead of adding the size to the base cannot overflow near the top of the address
  // space.
  return base.has_value() && offset >= *base && offset - *base < owner_.barSize_;
}

} // namespace sim
