// Host processors for the QEMUs of one-processor machines: each claim holds
// a processor no other claim holds, none is left once every processor is
// held, and a processor is free again once its claim goes.
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <set>
#include <vector>

#include "Tests/Support/ScratchDirectory.h"
#include "Tools/LegacyHookSim/Qemu/HostProcessorClaim.h"

namespace test {
namespace {

using lhs::HostProcessorClaim;

// The claims' locks in this test's own directory, apart from the QEMU
// cases that may run beside it.
class HostProcessorClaimTest : public ScratchDirectoryTest {
protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    const char *previous = getenv("TMPDIR");
    hadTmpdir_ = previous != nullptr;
    if (hadTmpdir_)
      previousTmpdir_ = previous;
    setenv("TMPDIR", Path("").c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", previousTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    ScratchDirectoryTest::TearDown();
  }

private:
  bool hadTmpdir_ = false;
  std::string previousTmpdir_;
};

int AllowedProcessorCount() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

TEST_F(HostProcessorClaimTest, EachClaimHoldsAProcessorOfItsOwnUntilItGoes) {
  const int allowed = AllowedProcessorCount();
  ASSERT_GT(allowed, 0);
  std::vector<HostProcessorClaim> claims(static_cast<size_t>(allowed));
  std::set<int> held;
  for (const HostProcessorClaim &claim : claims) {
    ASSERT_GE(claim.Processor(), 0);
    EXPECT_TRUE(held.insert(claim.Processor()).second) << "processor " << claim.Processor();
  }
  EXPECT_EQ(HostProcessorClaim().Processor(), -1) << "every processor is held";

  const int freed = claims.back().Processor();
  claims.pop_back();
  EXPECT_EQ(HostProcessorClaim().Processor(), freed);
}

} // namespace
} // namespace test
