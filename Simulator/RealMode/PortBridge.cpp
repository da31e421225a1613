/*
 * Handles IN and OUT through Unicorn instruction hooks: each access goes to the port bus first and
 * is then recorded by Keep. The path is held by reference, so its size is the number of steps at
 * the moment of the access.
 */
#include "Simulator/RealMode/PortBridge.h"

#include <unicorn/unicorn.h>

#include "Simulator/Devices/Bus.h"

namespace sim {
namespace {

uint32_t Mask(unsigned width) {
  // Shifting a 32-bit value by 32 is undefined, so full width is a case of its own; width 8 gives
  // 0xFF.
  return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

} // namespace

PortBridge::PortBridge(RealModeEngine &engine, PortBus &ports, const std::vector<PathStep> &path)
    : ports_(ports), path_(path) {
  engine.AddInstructionHook(UC_X86_INS_IN, reinterpret_cast<void *>(&PortBridge::OnIn), this);
  engine.AddInstructionHook(UC_X86_INS_OUT, reinterpret_cast<void *>(&PortBridge::OnOut), this);
}

uint32_t PortBridge::OnIn(void *, uint32_t port, int size, void *context) {
  auto &self = *static_cast<PortBridge *>(context);
  const unsigned width = static_cast<unsigned>(size) * 8;
  const auto value = static_cast<uint32_t>(self.ports_.Read(port & 0xFFFF, width)) & Mask(width);
  self.Keep(self.reads_, {static_cast<uint16_t>(port), width, value, self.path_.size()});
  return value;
}

void PortBridge::OnOut(void *, uint32_t port, int size, uint32_t value, void *context) {
  auto &self = *static_cast<PortBridge *>(context);
  const unsigned width = static_cast<unsigned>(size) * 8;
  value &= Mask(width);
  self.ports_.Write(port & 0xFFFF, width, value);
  self.Keep(self.writes_, {static_cast<uint16_t>(port), width, value, self.path_.size()});
}

void PortBridge::Keep(std::vector<PortAccessRecord> &list, const PortAccessRecord &access) {
  // A full list only stops the recording and sets the flag; the access itself has already reached
  // the bus.
  if (list.size() < kMaxPortAccesses)
    list.push_back(access);
  else
    truncated_ = true;
}

} // namespace sim
