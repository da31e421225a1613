// A reader of the Value Change Dumps the simulator writes, for checking
// them: each signal's changes in time order and the end of the dump.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct VcdSignal {
  unsigned width = 0;
  std::vector<std::pair<uint64_t, uint64_t>> changes; // (time, value), the initial one at 0

  // The value in force at `timeNs` (the last change at or before it).
  uint64_t At(uint64_t timeNs) const;
  // Total time within [0, endNs) during which the signal held `value`.
  uint64_t TimeAt(uint64_t value, uint64_t endNs) const;
};

struct VcdDump {
  std::string timescale;
  std::map<std::string, VcdSignal> signals; // by "scope.name"
  uint64_t endNs = 0;                       // the last time stamp
  bool timeNeverGoesBack = true;

  const VcdSignal &Signal(const std::string &name) const; // fails the test if absent
};

VcdDump ReadVcd(const std::string &path);
VcdDump ParseVcd(const std::string &text);

} // namespace test
