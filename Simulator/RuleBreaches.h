// Every hardware rule the driver broke on the bound machine, in the order it
// broke them: UART register misuse and transmit overruns, page faults,
// writes refused by CR0.WP, breakpoints, other processor rules and
// configuration accesses to functions that are not there. Each entry names
// where it happened among the driver's accesses, so a failure points into a
// trace. A test that provokes a breach on purpose marks it expected; at the
// end of the binding whatever is left unexpected goes to the handler that
// the test runner installs (the scenario tool installs none and reports
// the devices' own records instead).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// How many entries the port/MMIO trace and the driver's physical-memory
// log held when the breach happened.
struct TracePlace {
  size_t bus = 0;
  size_t memory = 0;
};

struct RuleBreach {
  std::string rule;
  TracePlace place;
};

std::string ToString(const RuleBreach &breach);

class RuleBreaches {
public:
  void Record(std::string rule, TracePlace place);
  // Marks every not yet expected breach whose rule contains `text` as
  // expected, and returns how many it marked, for the test to check.
  size_t Expect(std::string_view text);
  std::vector<RuleBreach> All() const;
  std::vector<RuleBreach> Unexpected() const;

private:
  struct Entry {
    RuleBreach breach;
    bool expected = false;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

using UnexpectedBreachHandler = std::function<void(const std::vector<RuleBreach> &)>;
// Installed once by a test runner; called at the end of each binding that
// owns its log and has unexpected breaches in it.
void SetUnexpectedBreachHandler(UnexpectedBreachHandler handler);

} // namespace sim
