/*
 * Models an interrupt controller with one bit per line in its request, in-service and mask
 * registers. Command bytes start an initialisation, select the register to read or end an
 * interrupt; data bytes are initialisation words while one is expected, otherwise the mask. Raise
 * latches a request, Pending picks the line to deliver, and Acknowledge must then be called with
 * that line.
 */
#include "Simulator/Devices/Platform/Pic8259.h"

#include <IndustryStandard/I8259.h>

#include "Simulator/Binding.h"

namespace sim {
namespace {

constexpr uint64_t kCommandOffset = 0;
constexpr uint8_t kLevelMask = 0x07;

} // namespace

Pic8259::Pic8259(std::string name, uint8_t vectorBase, uint8_t mask)
    : name_(std::move(name)), vectorBase_(vectorBase), imr_(mask) {}

void Pic8259::Breach(std::string rule) {
  RecordRuleBreach("interrupt controller", name_ + " 8259: " + rule);
}

uint64_t Pic8259::Read(uint64_t offset, unsigned width) {
  if (width != 8) {
    Breach("read wider than a byte");
    return 0xFF;
  }
  if (offset == kCommandOffset)
    return readIsr_ ? isr_ : irr_;
  return imr_;
}

void Pic8259::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (width != 8) {
    Breach("write wider than a byte");
    return;
  }
  if (offset == kCommandOffset)
    Command(static_cast<uint8_t>(value));
  else
    Data(static_cast<uint8_t>(value));
}

void Pic8259::Command(uint8_t value) {
  // ICW1 has to be tested first: its level-trigger bit is the same bit 3 that marks an OCW3.
  if ((value & B_8259_ICW1) != 0) {
    // ICW1 clears the mask and the in-service register and waits for ICW2.
    if ((value & B_8259_ICW1_LTIM) != 0)
      Breach("level-triggered inputs (not modelled)");
    if ((value & B_8259_ICW1_SINGLE) != 0)
      Breach("single mode: the pair is cascaded");
    icw4Follows_ = (value & B_8259_ICW1_IC4) != 0;
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    readIsr_ = false;
    expectIcw_ = 2;
    return;
  }
  if ((value & B_8259_OCW3) != 0) {
    if ((value & (B_8259_OCW3_POLL | B_8259_OCW3_SPECIAL_MASK)) != 0)
      Breach("poll or special mask mode (not modelled)");
    // Other values of the read field leave the earlier selection in force.
    if ((value & B_8259_OCW3_READ_MASK) == B_8259_OCW3_READ_ISR)
      readIsr_ = true;
    else if ((value & B_8259_OCW3_READ_MASK) == B_8259_OCW3_READ_IRR)
      readIsr_ = false;
    return;
  }
  EndOfInterrupt(value);
}

void Pic8259::EndOfInterrupt(uint8_t value) {
  if ((value & B_8259_OCW2_ROTATE) != 0 || (value & B_8259_OCW2_EOI) == 0) {
    Breach("priority rotation (not modelled)");
    return;
  }
  if (isr_ == 0) {
    Breach("EOI with no interrupt in service");
    return;
  }
  if ((value & B_8259_OCW2_SPECIFIC) != 0) {
    const unsigned line = value & kLevelMask;
    if ((isr_ & (1u << line)) == 0)
      Breach("specific EOI of line " + std::to_string(line) + ", which is not in service");
    isr_ = static_cast<uint8_t>(isr_ & ~(1u << line));
    return;
  }
  isr_ = static_cast<uint8_t>(isr_ & (isr_ - 1)); // the highest priority in service
}

void Pic8259::Data(uint8_t value) {
  switch (expectIcw_) {
  case 2:
    vectorBase_ = static_cast<uint8_t>(value & ~kLevelMask);
    expectIcw_ = 3;
    return;
  case 3:
    // The value of ICW3 is not used; it only moves the sequence on, to ICW4 if ICW1 announced one.
    expectIcw_ = icw4Follows_ ? 4 : 0;
    return;
  case 4:
    if ((value & B_8259_ICW4_8086) == 0)
      Breach("8080 mode (not modelled)");
    if ((value & B_8259_ICW4_AUTO_EOI) != 0)
      Breach("automatic EOI (not modelled)");
    expectIcw_ = 0;
    return;
  default:
    imr_ = value; // OCW1
  }
}

void Pic8259::Raise(unsigned line) {
  // A masked line is latched as well and waits for its unmasking; a second edge before the
  // acknowledge merges with the first. `line` must be below 8, or the cast drops the bit.
  irr_ = static_cast<uint8_t>(irr_ | 1u << line);
}

std::optional<unsigned> Pic8259::Pending() const {
  if (expectIcw_ != 0)
    return std::nullopt;
  for (unsigned line = 0; line < 8; ++line) {
    if ((isr_ & (1u << line)) != 0)
      return std::nullopt; // this and every lower priority wait for its EOI
    if ((irr_ & ~imr_ & (1u << line)) != 0)
      return line;
  }
  return std::nullopt;
}

uint8_t Pic8259::Acknowledge(unsigned line) {
  irr_ = static_cast<uint8_t>(irr_ & ~(1u << line));
  isr_ = static_cast<uint8_t>(isr_ | 1u << line);
  return static_cast<uint8_t>(vectorBase_ + line);
}

} // namespace sim
