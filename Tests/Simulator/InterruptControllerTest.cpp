// The 8259 pair as a BIOS leaves it, the delivery rules that decide when a
// timer interrupt reaches the processor, and the programming the model
// refuses.
#include <gtest/gtest.h>

#include <IndustryStandard/I8259.h>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"

namespace {

class InterruptControllerTest : public ::testing::Test {
protected:
  sim::PlatformDevices devices;
  sim::ScopedBinding binding{devices.AsBinding()};
  sim::Pic8259 &master = devices.masterPic;

  void Out(uint16_t port, uint8_t value) { devices.ports.Write(port, 8, value); }
  uint8_t In(uint16_t port) { return static_cast<uint8_t>(devices.ports.Read(port, 8)); }
};

TEST_F(InterruptControllerTest, StartsAsTheBiosProgramsThePair) {
  EXPECT_EQ(master.VectorBase(), 0x08);
  EXPECT_EQ(devices.slavePic.VectorBase(), 0x70);
  EXPECT_EQ(In(R_8259_MASTER_DATA), 0xFE) << "only IRQ0 unmasked";
  EXPECT_EQ(In(R_8259_SLAVE_DATA), 0xFF);
}

// An interrupt in service holds back its own line until the EOI; a new
// edge meanwhile waits in IRR and is delivered after it.
TEST_F(InterruptControllerTest, WithoutAnEoiTheNextTickWaits) {
  master.Raise(0);
  ASSERT_EQ(master.Pending(), 0u);
  EXPECT_EQ(master.Acknowledge(0), 0x08);
  master.Raise(0);
  EXPECT_EQ(master.Pending(), std::nullopt);
  Out(R_8259_MASTER_COMMAND, 0x0B); // OCW3: read ISR
  EXPECT_EQ(In(R_8259_MASTER_COMMAND), 0x01);
  Out(R_8259_MASTER_COMMAND, B_8259_OCW2_EOI);
  EXPECT_EQ(master.Pending(), 0u);
  Out(R_8259_MASTER_COMMAND, 0x0A); // OCW3: read IRR
  EXPECT_EQ(In(R_8259_MASTER_COMMAND), 0x01);
}

TEST_F(InterruptControllerTest, AMaskedLineIsKeptButNotDelivered) {
  Out(R_8259_MASTER_DATA, 0xFF);
  master.Raise(0);
  EXPECT_EQ(master.Pending(), std::nullopt);
  Out(R_8259_MASTER_DATA, 0xFE);
  EXPECT_EQ(master.Pending(), 0u);
}

// The full initialisation a firmware runs, then the vectors it chose.
TEST_F(InterruptControllerTest, InitialisationSetsTheBaseAndClearsTheMask) {
  Out(R_8259_MASTER_COMMAND, B_8259_ICW1 | B_8259_ICW1_IC4);
  master.Raise(0);
  EXPECT_EQ(master.Pending(), std::nullopt) << "nothing is delivered mid-initialisation";
  Out(R_8259_MASTER_DATA, 0x68);
  Out(R_8259_MASTER_DATA, V_8259_MASTER_CASCADE);
  Out(R_8259_MASTER_DATA, B_8259_ICW4_8086);
  EXPECT_EQ(master.VectorBase(), 0x68);
  EXPECT_EQ(In(R_8259_MASTER_DATA), 0x00);
  ASSERT_EQ(master.Pending(), 0u) << "the edge raised meanwhile";
  EXPECT_EQ(master.Acknowledge(0), 0x68);
}

TEST_F(InterruptControllerTest, ProgrammingTheModelLacksIsABreach) {
  const struct {
    uint16_t port;
    uint8_t value;
    const char *rule;
  } cases[] = {
      {R_8259_MASTER_COMMAND, B_8259_OCW2_EOI, "EOI with no interrupt in service"},
      {R_8259_MASTER_COMMAND, B_8259_ICW1 | B_8259_ICW1_LTIM | B_8259_ICW1_IC4, "level-triggered"},
      {R_8259_SLAVE_COMMAND, B_8259_OCW3 | B_8259_OCW3_POLL, "poll or special mask"},
      {R_8259_SLAVE_COMMAND, B_8259_OCW2_ROTATE | B_8259_OCW2_EOI, "rotation"},
  };
  for (const auto &c : cases) {
    Out(c.port, c.value);
    EXPECT_EQ(binding.Breaches().Expect(c.rule), 1u) << c.rule;
  }
}

} // namespace
