/*
 * Keeps the configuration registers and decides whether the part and the UART behind it answer.
 * The index port picks a register, and the data port reaches it in the global set or in the
 * selected logical device's bank. DeviceActiveAt reads those banks for SuperIoSerialDecode, which
 * asks the bridge first.
 */
#include "Simulator/Devices/Platform/SuperIo.h"

#include "Simulator/Devices/Platform/LpcBridge.h"

namespace sim {

SuperIo::SuperIo(const LpcBridge *bridge, std::vector<uint8_t> logicalDevices) : bridge_(bridge) {
  bank_.fill(kAbsent);
  banks_.reserve(logicalDevices.size());
  for (uint8_t device : logicalDevices) {
    // A repeated number keeps its first bank; the default list gives 0x02, 0x03 and 0x11 banks 0,
    // 1 and 2.
    if (bank_[device] == kAbsent) {
      bank_[device] = static_cast<uint16_t>(banks_.size());
      banks_.emplace_back();
    }
  }
}

bool SuperIo::Claims(uint64_t offset) const {
  return bridge_ == nullptr || bridge_->Decodes(static_cast<uint16_t>(kIndexPort + offset));
}

uint8_t SuperIo::Register(uint8_t device, uint8_t reg) const {
  if (reg < kActivate)
    return global_[reg];
  return bank_[device] != kAbsent ? banks_[bank_[device]][reg] : 0xFF;
}

void SuperIo::SetRegister(uint8_t device, uint8_t reg, uint8_t value) {
  EndRepeatWindows(); // the serial decode behind the part may change
  if (reg < kActivate) {
    global_[reg] = value;
    return;
  }
  if (bank_[device] != kAbsent)
    banks_[bank_[device]][reg] = value;
}

bool SuperIo::DeviceActiveAt(uint8_t device, uint16_t base) const {
  if (bank_[device] == kAbsent)
    return false;
  // Bytes 0x03 and 0xF8 combine to 0x3F8, and only an exact match counts.
  const uint16_t programmed =
      static_cast<uint16_t>((Register(device, kBaseHigh) << 8) | Register(device, kBaseLow));
  return (Register(device, kActivate) & 0x01) != 0 && programmed == base;
}

uint64_t SuperIo::Read(uint64_t offset, unsigned /*width*/) {
  return offset == 0 ? index_ : Register(Selected(), index_);
}

void SuperIo::Write(uint64_t offset, unsigned /*width*/, uint64_t value) {
  if (offset == 0) {
    index_ = static_cast<uint8_t>(value);
  } else {
    SetRegister(Selected(), index_, static_cast<uint8_t>(value));
  }
}

bool SuperIoSerialDecode::Claims(uint64_t offset) const {
  if (!bridge_.Decodes(static_cast<uint16_t>(base_ + offset)))
    return false;
  // The device is compared with base_, not the accessed port, so the offset matters only to the
  // bridge.
  return superIo_ == nullptr || superIo_->DeviceActiveAt(device_, base_);
}

} // namespace sim
