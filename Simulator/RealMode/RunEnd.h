// How a run ended, set once by whichever hook saw the end first; that hook
// also stops the engine.
#pragma once

#include <optional>
#include <string>

#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RealMode/RealModeEngine.h"

namespace sim {

class RunEnd {
public:
  explicit RunEnd(RealModeEngine &engine) : engine_(engine) {}

  void Finish(InvocationEnd end, std::string reason) {
    if (!end_) {
      end_ = end;
      reason_ = std::move(reason);
    }
    engine_.Stop();
  }
  bool Finished() const { return end_.has_value(); }
  std::optional<InvocationEnd> End() const { return end_; }
  const std::string &Reason() const { return reason_; }

private:
  RealModeEngine &engine_;
  std::optional<InvocationEnd> end_;
  std::string reason_;
};

} // namespace sim
