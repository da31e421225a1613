// SerialPortInitialize on a platform whose enabling fails. Our own
// platform hook cannot fail, so this executable links the serial library
// against a platform hook of another platform: one that reports the
// chipset not ready.
#include <gtest/gtest.h>

#include <Library/PlatformHookLib.h>
#include <Library/SerialPortLib.h>

#include "Tests/Support/SerialMachine.h"

extern "C" RETURN_STATUS PlatformHookSerialPortInitialize(VOID) {
  return RETURN_NOT_READY;
}

namespace test {
namespace {

TEST(UartInitialize, ReturnsThePlatformHookErrorWithoutTouchingTheUart) {
  test::SerialMachine machine(test::ProgrammedCom1());
  EXPECT_EQ(SerialPortInitialize(), RETURN_NOT_READY);
  EXPECT_TRUE(machine.Trace().empty());
}

} // namespace
} // namespace test
