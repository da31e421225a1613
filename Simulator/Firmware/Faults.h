// Faults chosen by service and by the how-manieth call of that service,
// counted from 1 over every call the service receives.
#pragma once

#include <map>
#include <optional>
#include <vector>

namespace sim {

// `Fault` has members `service` (of type `Service`) and `call`.
template <class Service, class Fault> class FaultSchedule {
public:
  void Add(const Fault &fault) { faults_.push_back(fault); }
  // As new: no fault, no call counted. The counters' entries stay, at 0,
  // so that a reset schedule counts its calls without allocating.
  void Clear() {
    faults_.clear();
    for (auto &counted : calls_)
      counted.second = 0;
  }

  // Counts one call of `service`; returns the fault planned for it, if any.
  std::optional<Fault> Take(Service service) {
    const unsigned call = ++calls_[service];
    for (const Fault &fault : faults_) {
      if (fault.service == service && fault.call == call)
        return fault;
    }
    return std::nullopt;
  }

  unsigned CallsOf(Service service) const {
    auto found = calls_.find(service);
    return found == calls_.end() ? 0 : found->second;
  }

private:
  std::vector<Fault> faults_;
  std::map<Service, unsigned> calls_;
};

} // namespace sim
