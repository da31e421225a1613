// An ordered trace checked against the accesses a test expects, the way a
// mock replays its expected transactions: the first access that differs is
// named with its index, and so is the first one missing or left over, so a
// failure reads "access 10: expected out8 0x3fb = 0x80, got out8 0x3f9 = 0x0"
// instead of two long lists side by side.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Devices/AccessTrace.h"

namespace test {

inline ::testing::AssertionResult SameAccesses(const std::vector<sim::Access> &got,
                                               const std::vector<sim::Access> &expected) {
  const size_t common = std::min(got.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    if (!(got[i] == expected[i])) {
      return ::testing::AssertionFailure()
             << "access " << i << ": expected " << sim::ToString(expected[i]) << ", got "
             << sim::ToString(got[i]);
    }
  }
  if (got.size() > common) {
    return ::testing::AssertionFailure()
           << "access " << common << ": expected no more (" << expected.size() << " in all), got "
           << sim::ToString(got[common]) << " and " << got.size() - common - 1 << " more";
  }
  if (expected.size() > common) {
    return ::testing::AssertionFailure()
           << "access " << common << ": expected " << sim::ToString(expected[common])
           << ", got none (" << got.size() << " in all)";
  }
  return ::testing::AssertionSuccess();
}

} // namespace test
