// One 8259A interrupt controller: eight edge-triggered request lines, the
// request (IRR), in-service (ISR) and mask (IMR) registers, fixed priority
// (line 0 highest). A request is delivered when it is unmasked and no line
// of the same or higher priority is in service; the processor's
// acknowledge moves it from IRR to ISR, where it stays until an EOI. So an
// interrupt whose handler sends no EOI blocks every later one of its line
// and below.
//
// Programming the model does not take (level triggering, poll, special
// mask, rotation, automatic EOI, a single controller without cascade) and
// an EOI with nothing in service are breaches, on the bound machine's log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Devices/Bus.h"

namespace sim {

class Pic8259 final : public BusDevice {
public:
  static constexpr uint64_t kPortCount = 2; // command, data

  // As a PC BIOS leaves it: initialised with `vectorBase`, lines masked by `mask`.
  Pic8259(std::string name, uint8_t vectorBase, uint8_t mask);

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;

  // An edge on request line `line`.
  void Raise(unsigned line);
  // The line that would be delivered now, if any.
  std::optional<unsigned> Pending() const;
  // The processor's acknowledge of Pending(): the line goes in service and
  // the vector is base + line.
  uint8_t Acknowledge(unsigned line);

  uint8_t VectorBase() const { return vectorBase_; }
  uint8_t Mask() const { return imr_; }
  uint8_t InService() const { return isr_; }
  uint8_t Requests() const { return irr_; }

private:
  void Breach(std::string rule);
  void Command(uint8_t value);
  void Data(uint8_t value);
  void EndOfInterrupt(uint8_t value);

  std::string name_;
  uint8_t vectorBase_;
  uint8_t imr_;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  // Initialisation: the ICW expected next (2, 3 or 4), 0 when done.
  unsigned expectIcw_ = 0;
  bool icw4Follows_ = false;
  bool readIsr_ = false; // OCW3's register select for a read of the command port
};

} // namespace sim
