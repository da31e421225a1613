// Every test starts from the as-built settings, whatever the one before it
// set, and fails on every hardware rule the driver broke on a machine it
// bound unless the test marked that breach expected.
#include <gtest/gtest.h>

#include "Platform/Host/HostSettings.h"
#include "Simulator/Binding.h"

namespace {
class AsBuiltSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override { host::ResetSettings(); }
};

// A breach is the running test's own failure, placed at the test.
void FailOnUnexpected(const std::vector<sim::RuleBreach> &breaches) {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  const char *file = test != nullptr ? test->file() : __FILE__;
  const int line = test != nullptr ? test->line() : __LINE__;
  for (const sim::RuleBreach &breach : breaches)
    ADD_FAILURE_AT(file, line) << "hardware rule broken: " << sim::ToString(breach);
}
} // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new AsBuiltSettings);
  sim::SetUnexpectedBreachHandler(FailOnUnexpected);
  return RUN_ALL_TESTS();
}
