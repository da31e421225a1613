// The code map against the plain reading of the placed ranges: the first
// range in the order given that holds an address owns it.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/RealMode/CodeMap.h"

namespace test {
using namespace sim;
namespace {

uint32_t FirstHolder(const std::vector<LinearRange> &ranges, uint32_t address) {
  for (uint32_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].Contains(address))
      return i;
  }
  return CodeMap::kNoRange;
}

TEST(CodeMap, OwnsEveryAddressByTheFirstRangeThatHoldsIt) {
  std::mt19937 random(23);
  CodeMap map; // built again each round, as an invocation after another does
  for (int round = 0; round < 50; ++round) {
    // Overlapping, nested, touching, empty and reversed ranges in 512 bytes.
    std::vector<LinearRange> ranges(random() % 12);
    for (LinearRange &range : ranges)
      range = {static_cast<uint32_t>(random() % 512), static_cast<uint32_t>(random() % 512)};
    map.Build(ranges);
    for (uint32_t address = 0; address < 520; ++address) {
      const CodeMap::Segment segment = map.Find(address);
      ASSERT_TRUE(segment.Contains(address)) << "round " << round << " address " << address;
      ASSERT_EQ(segment.range, FirstHolder(ranges, address))
          << "round " << round << " address " << address;
      // The whole segment has the one owner, so execution inside it need
      // not be looked at again.
      for (uint32_t other : {segment.begin, std::min(segment.end, 520u) - 1})
        ASSERT_EQ(FirstHolder(ranges, other), segment.range) << "round " << round;
    }
  }
}

} // namespace
} // namespace test
