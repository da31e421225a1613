// Physical ranges that the firmware maps read-only, as it does with its
// page tables. With CR0.WP set the processor refuses a supervisor write
// there; the host backend asks this list before it stores a driver write.
// Ranges are set up before the driver runs and only read while it runs.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class ReadOnlyRanges {
public:
  void Protect(uint64_t base, uint64_t length) { ranges_.push_back({base, length}); }
  void Clear() { ranges_.clear(); }
  // True when any byte of [address, address + length) is read-only.
  bool Covers(uint64_t address, uint64_t length) const {
    for (const Range &range : ranges_) {
      if (address < range.base + range.length && range.base < address + length)
        return true;
    }
    return false;
  }

private:
  struct Range {
    uint64_t base;
    uint64_t length;
  };
  std::vector<Range> ranges_;
};

} // namespace sim
