// Which placed range holds a linear address. The ranges may overlap; they
// are cut once into disjoint segments at every range boundary, each owned by
// the first range (in the order given) that covers it, and a lookup is a
// binary search over them. The segments are kept between builds, so a
// caller that runs many invocations reuses their storage.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Simulator/RealMode/Invocation.h"

namespace sim {

class CodeMap {
public:
  static constexpr uint32_t kNoRange = UINT32_MAX;

  // [begin, end) and the index of its owning range, kNoRange for memory
  // where nothing was placed.
  struct Segment {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t range = kNoRange;
    constexpr bool Contains(uint32_t address) const { return address - begin < end - begin; }
  };

  void Build(std::span<const LinearRange> ranges);
  // The segment holding the address; between or beyond the placed ranges a
  // segment of no range reaching to the next placed byte.
  Segment Find(uint32_t linear) const;

private:
  struct Boundary {
    uint32_t at;
    uint32_t range;
    bool begins;
  };
  std::vector<Boundary> boundaries_;
  std::vector<uint32_t> open_;    // min-heap of the ranges covering the sweep point
  std::vector<uint32_t> closed_;  // min-heap of the ranges ended but not yet removed from open_
  std::vector<Segment> segments_; // sorted and disjoint, placed bytes only
};

} // namespace sim
