// IoLib on the simulated port bus: one access each, and the dword
// alignment assertion reported on the debug line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Library/IoLib.h>

#include "Platform/Host/HostSerial.h"
#include "Tests/Support/SerialMachine.h"
#include "Tests/Support/AccessSequence.h"

namespace test {
namespace {

// Compares the complete trace, so an extra, split or reordered access fails as well. The writes
// also return the value written.
TEST(IoLib, MakesOneAccessOfItsWidthEach) {
  test::SerialMachine machine(test::ProgrammedCom1());
  EXPECT_EQ(IoWrite32(0xCF8, 0x8000F880), 0x8000F880u);
  // The dword just written to 0xCF8 selects the configuration register that this read returns, so
  // the two must stay in this order.
  EXPECT_EQ(IoRead32(0xCFC), 0x040B1010u); // the LPC decode earlier firmware set
  EXPECT_EQ(IoWrite8(0x70, 0x6F), 0x6F);
  EXPECT_EQ(IoRead8(0x71), 0x00);
  EXPECT_TRUE(SameAccesses(machine.Trace(), {
                                                sim::PortWrite(32, 0xCF8, 0x8000F880),
                                                sim::PortRead(32, 0xCFC, 0x040B1010),
                                                sim::PortWrite(8, 0x70, 0x6F),
                                                sim::PortRead(8, 0x71, 0x00),
                                            }));
}

TEST(IoLib, ReportsAnUnalignedDwordPort) {
  test::SerialMachine machine(test::ProgrammedCom1());
  // 0xCFA & 3 is 2, so the port isn't on a dword boundary.
  IoWrite32(0xCFA, 0);
  EXPECT_THAT(host::SerialOutput(),
              testing::AllOf(testing::StartsWith("ASSERT Library/IoLib/IoLib.cpp("),
                             testing::EndsWith("): (Port & 3) == 0\r\n")));
}

// No machine is created here, so nothing answers and each read returns all bits set at its own
// width, for ports and memory alike.
TEST(IoLib, ReadsAllOnesWithNothingBound) {
  EXPECT_EQ(IoRead8(0x3FD), 0xFF);
  EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
  EXPECT_EQ(MmioRead8(0xFED00000), 0xFF);
}

} // namespace
} // namespace test
