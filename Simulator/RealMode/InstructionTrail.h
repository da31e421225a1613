// What the interrupt dispatch needs to know of the instructions a watch
// saw start: the last one, which raised the interrupt. A watch notes each
// instruction as it starts.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

class InstructionTrail {
public:
  // The linear address of the instruction that started last, nullopt
  // before the first.
  std::optional<uint32_t> LastInstruction() const {
    return last_ == kNone ? std::nullopt : std::optional<uint32_t>(last_);
  }

protected:
  void Started(uint32_t linear) { last_ = linear; }
  bool AnyStarted() const { return last_ != kNone; }
  uint32_t Last() const { return last_; }

private:
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t last_ = kNone;
};

} // namespace sim
