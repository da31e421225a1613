// IN and OUT of the real-mode processor, carried to the simulated machine's
// port bus (and so to its devices, its trace and its clock), each recorded
// in order with the path steps entered by then.
#pragma once

#include <cstdint>
#include <vector>

#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RealMode/RealModeEngine.h"

namespace sim {

class PortBridge {
public:
  PortBridge(RealModeEngine &engine, PortBus &ports, const std::vector<PathStep> &path);

  const std::vector<PortAccessRecord> &Writes() const { return writes_; }
  const std::vector<PortAccessRecord> &Reads() const { return reads_; }
  bool Truncated() const { return truncated_; }

private:
  static uint32_t OnIn(void *engine, uint32_t port, int size, void *context);
  static void OnOut(void *engine, uint32_t port, int size, uint32_t value, void *context);
  void Keep(std::vector<PortAccessRecord> &list, const PortAccessRecord &access);

  PortBus &ports_;
  const std::vector<PathStep> &path_;
  std::vector<PortAccessRecord> writes_;
  std::vector<PortAccessRecord> reads_;
  bool truncated_ = false;
};

} // namespace sim
