// A reset memory is a new memory: what every kind of write left, on page
// edges and across them, is gone, and so are the log and the read-only
// ranges; the pages nobody wrote were never touched.
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Memory/PhysicalMemory.h"

namespace test {
using namespace sim;
namespace {

TEST(PhysicalMemory, AResetOneHoldsWhatANewOneHolds) {
  constexpr uint64_t kSize = 64 * 1024 + 24; // a last page shorter than the others
  PhysicalMemory memory(kSize);
  for (int round = 0; round < 2; ++round) {
    memory.Write8(0, 0x11);
    memory.Write16(0xFFF, 0x2222); // across the first page edge
    memory.Write32(0x2FFE, 0x33333333);
    memory.Write64(0x4000, 0x4444444444444444);
    memory.Write64(0x5FFC, 0x5555555555555555);
    const std::vector<uint8_t> bytes(0x1800, 0x66);
    memory.WriteBytes(0x6C00, bytes); // three pages
    EXPECT_TRUE(memory.Holds(0x6C00, bytes));
    EXPECT_FALSE(memory.Holds(0x6BFF, bytes)) << "one byte before the bytes written";
    memory.Fill(kSize - 10, 10, 0x77);
    memory.CompareExchange64(0xA000, 0, 0x88);
    memory.AtomicOr64(0xB008, 0x99);
    memory.DriverAccesses().Record(MemoryWrite(8, 0, 0x11));
    memory.DriverAccesses().SetEnabled(false);
    memory.ReadOnly().Protect(0x1000, 0x1000);

    memory.Reset();
    const std::vector<uint8_t> all = memory.ReadBytes(0, kSize);
    for (uint64_t address = 0; address < kSize; ++address)
      ASSERT_EQ(all[address], 0) << "round " << round << " address " << address;
    EXPECT_EQ(memory.DriverAccesses().Size(), 0u);
    EXPECT_TRUE(memory.DriverAccesses().Enabled());
    EXPECT_FALSE(memory.ReadOnly().Covers(0x1000, 1));
  }
}

} // namespace
} // namespace test
