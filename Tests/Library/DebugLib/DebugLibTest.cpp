/*
 * Drives the debug macros and checks the exact strings they hand to a recording serial port. A
 * message must pass the fixed level, the mask and the runtime level before it is written, while
 * assertion lines depend on the mask and appear even at runtime level 0. Each test starts with an
 * empty record and sets the levels it needs before it triggers output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Library/DebugLib.h>

#include "Platform/Host/HostSettings.h"
#include "Tests/Library/DebugLib/RecordingSerialPort.h"

namespace test {
namespace {

using test::SerialWrites;

class DebugLib : public ::testing::Test {
protected:
  // The record is shared by the whole process, so writes from an earlier test would otherwise be
  // counted.
  void SetUp() override { SerialWrites().clear(); }
};

void FailStatus(EFI_STATUS Status) {
  ASSERT_EFI_ERROR(Status);
}

TEST_F(DebugLib, MessagesNeedTheRuntimeLevel) {
  DEBUG((DEBUG_ERROR, "dropped %d\n", 1));
  EXPECT_TRUE(SerialWrites().empty()) << "as built the runtime level is 0";

  ASSERT_FALSE(host::SetSetting("PcdDebugRuntimeLevel", DEBUG_ERROR));
  DEBUG((DEBUG_ERROR, "shown %d\n", 2));
  EXPECT_EQ(SerialWrites(), std::vector<std::string>{"shown 2\r\n"});
}

TEST_F(DebugLib, FixedLevelAndMaskFilterBeforeTheRuntimeLevel) {
  ASSERT_FALSE(host::SetSetting("PcdDebugRuntimeLevel", 0xFFFFFFFF));
  // 0x40 doesn't include the DEBUG_ERROR bit, so the message is dropped although the runtime level
  // admits everything.
  ASSERT_FALSE(host::SetSetting("PcdDebugFixedLevel", 0x40));
  DEBUG((DEBUG_ERROR, "level not fixed in\n"));
  ASSERT_FALSE(host::SetSetting("PcdDebugFixedLevel", 0xFFFFFFFF));
  // Leaves the assertion bit set and clears the printing bit, 0x02.
  ASSERT_FALSE(host::SetSetting("PcdDebugMask", 0x01));
  DEBUG((DEBUG_ERROR, "printing masked off\n"));
  EXPECT_TRUE(SerialWrites().empty());
}

TEST_F(DebugLib, FailedStatusWithRuntimeLevelZeroSendsTheAssertLineAlone) {
  FailStatus(EFI_DEVICE_ERROR);
  ASSERT_EQ(SerialWrites().size(), 1u);
  EXPECT_EQ(SerialWrites()[0].rfind("ASSERT Tests/Library/DebugLib/DebugLibTest.cpp(", 0), 0u)
      << SerialWrites()[0];
  EXPECT_TRUE(SerialWrites()[0].ends_with("): !EFI_ERROR (Status)\r\n")) << SerialWrites()[0];
}

TEST_F(DebugLib, FailedStatusAtErrorLevelSendsBothLines) {
  ASSERT_FALSE(host::SetSetting("PcdDebugRuntimeLevel", DEBUG_ERROR));
  FailStatus(EFI_DEVICE_ERROR);
  ASSERT_EQ(SerialWrites().size(), 2u);
  EXPECT_EQ(SerialWrites()[0], "\r\nASSERT_EFI_ERROR (Status = Device Error)\r\n");
  EXPECT_TRUE(SerialWrites()[1].ends_with("): !EFI_ERROR (Status)\r\n"));
}

// The driver's reports quote conditions with NULL expanded; the mechanism is
// macro expansion before quoting.
#define TEST_VECTOR_LIMIT 0x20
TEST_F(DebugLib, ConditionTextIsQuotedAfterMacroExpansion) {
  unsigned Number = 0x20;
  ASSERT(Number < TEST_VECTOR_LIMIT);
  ASSERT_EQ(SerialWrites().size(), 1u);
  EXPECT_TRUE(SerialWrites()[0].ends_with("): Number < 0x20\r\n")) << SerialWrites()[0];
}

TEST_F(DebugLib, AssertionsOffWithoutMaskBit) {
  // The reverse case: printing stays on, and both assertion forms fall silent.
  ASSERT_FALSE(host::SetSetting("PcdDebugMask", 0x02));
  FailStatus(EFI_DEVICE_ERROR);
  ASSERT(1 == 2);
  EXPECT_TRUE(SerialWrites().empty());
}

TEST_F(DebugLib, LongReportIsCutAt255Characters) {
  std::string text(300, 'r');
  DebugAssert("File.cpp", 7, text.c_str());
  ASSERT_EQ(SerialWrites().size(), 1u);
  EXPECT_EQ(SerialWrites()[0].size(), 255u);
  // The prefix takes 20 characters, so 235 of the 300 letters remain and the line end is cut off
  // too.
  EXPECT_EQ(SerialWrites()[0], ("ASSERT File.cpp(7): " + text).substr(0, 255));
}

} // namespace
} // namespace test
