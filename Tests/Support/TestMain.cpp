// Every test starts from the as-built settings, whatever the one before it set.
#include <gtest/gtest.h>

#include "Platform/Host/HostSettings.h"

namespace {
class AsBuiltSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override { host::ResetSettings(); }
};
} // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new AsBuiltSettings);
  return RUN_ALL_TESTS();
}
