// The register set of a real-mode call: the word and byte views must alias
// the doubleword view exactly where a 16-bit caller finds AX, AL, AH, ...,
// and each flag must sit at its processor bit, or a carry set by a handler
// would read back as some other flag.
#include <gtest/gtest.h>

#include <cstring>

#include <Protocol/LegacyBios.h>

namespace test {
namespace {

// Pins the layout of EFI_IA32_REGISTER_SET by writing through one view and reading through
// another, or through the raw bytes. Each test builds its own zeroed set, so nothing carries over
// and any unexpected bit comes from the write under test. General registers are compared by name,
// while segment registers and flags are also checked at fixed byte offsets, which catches a shift
// that moves all views together.
TEST(RegisterSetTest, WordAndByteViewsAliasTheLowPartsOfTheDoublewords) {
  EFI_IA32_REGISTER_SET regs{};
  // No byte value occurs twice in these eight constants, so a swapped register or half cannot pass
  // by chance.
  regs.E.EAX = 0x11223344;
  regs.E.EBX = 0x55667788;
  regs.E.ECX = 0x99AABBCC;
  regs.E.EDX = 0xDDEEFF01;
  regs.E.ESI = 0x0A0B0C0D;
  regs.E.EDI = 0x1A1B1C1D;
  regs.E.EBP = 0x2A2B2C2D;
  regs.E.ESP = 0x3A3B3C3D;
  // The array copies the words as it is built, so it has to come after the writes above.
  struct Case {
    unsigned low, high, expectedLow, expectedHigh;
  } cases[] = {
      {regs.X.AX, regs.X.ReservedAX, 0x3344, 0x1122},
      {regs.X.BX, regs.X.ReservedBX, 0x7788, 0x5566},
      {regs.X.CX, regs.X.ReservedCX, 0xBBCC, 0x99AA},
      {regs.X.DX, regs.X.ReservedDX, 0xFF01, 0xDDEE},
      {regs.X.SI, regs.X.ReservedSI, 0x0C0D, 0x0A0B},
      {regs.X.DI, regs.X.ReservedDI, 0x1C1D, 0x1A1B},
      {regs.X.BP, regs.X.ReservedBP, 0x2C2D, 0x2A2B},
      {regs.X.SP, regs.X.ReservedSP, 0x3C3D, 0x3A3B},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.low, c.expectedLow);
    EXPECT_EQ(c.high, c.expectedHigh) << std::hex << c.expectedLow;
  }
  const unsigned bytes[] = {regs.H.AL, regs.H.AH, regs.H.BL, regs.H.BH,
                            regs.H.CL, regs.H.CH, regs.H.DL, regs.H.DH};
  // Low byte first in each pair: EDX 0xDDEEFF01 gives DL 0x01 and DH 0xFF.
  const unsigned expectedBytes[] = {0x44, 0x33, 0x88, 0x77, 0xCC, 0xBB, 0x01, 0xFF};
  for (size_t i = 0; i < std::size(bytes); ++i)
    EXPECT_EQ(bytes[i], expectedBytes[i]) << i;
}

TEST(RegisterSetTest, SegmentRegistersAreWordsInBothViews) {
  EFI_IA32_REGISTER_SET regs{};
  regs.X.ES = 0x1111;
  regs.X.CS = 0x2222;
  regs.X.SS = 0x3333;
  regs.X.DS = 0x4444;
  regs.X.FS = 0x5555;
  regs.X.GS = 0x6666;
  const uint16_t expected[] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
  EXPECT_EQ(regs.E.ES, 0x1111);
  EXPECT_EQ(regs.E.GS, 0x6666);
  // Six adjoining words from byte 28, right after the four flag bytes at 24. Comparing them as one
  // run also covers CS, SS, DS and FS, and would show padding or a changed order.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(&regs) + 28, expected, sizeof expected),
            0);
}

TEST(RegisterSetTest, EachFlagIsItsProcessorBitInBothViews) {
  struct Case {
    const char *name;
    // A setter function is used because a bit-field has no address that a table could hold.
    void (*set)(EFI_IA32_REGISTER_SET &);
    uint32_t bit;
  } cases[] = {
      {"CF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.CF = 1; }, 1u << 0},
      {"PF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.PF = 1; }, 1u << 2},
      {"AF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.AF = 1; }, 1u << 4},
      {"ZF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.ZF = 1; }, 1u << 6},
      {"SF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.SF = 1; }, 1u << 7},
      {"TF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.TF = 1; }, 1u << 8},
      {"IF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.IF = 1; }, 1u << 9},
      {"DF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.DF = 1; }, 1u << 10},
      {"OF", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.OF = 1; }, 1u << 11},
      {"IOPL", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.IOPL = 3; }, 3u << 12},
      {"NT", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.NT = 1; }, 1u << 14},
      {"VM", [](EFI_IA32_REGISTER_SET &r) { r.E.EFlags.VM = 1; }, 1u << 17},
      {"word CF", [](EFI_IA32_REGISTER_SET &r) { r.X.Flags.CF = 1; }, 1u << 0},
      {"word IF", [](EFI_IA32_REGISTER_SET &r) { r.X.Flags.IF = 1; }, 1u << 9},
      {"word NT", [](EFI_IA32_REGISTER_SET &r) { r.X.Flags.NT = 1; }, 1u << 14},
  };
  for (const Case &c : cases) {
    EFI_IA32_REGISTER_SET regs{};
    c.set(regs);
    uint32_t raw = 0;
    std::memcpy(&raw, reinterpret_cast<const uint8_t *>(&regs) + 24, sizeof raw);
    // The whole doubleword is compared, so a flag that touches a second bit fails too. IOPL is two
    // bits wide: 3 must read back as 0x3000.
    EXPECT_EQ(raw, c.bit) << c.name;
  }
}

} // namespace
} // namespace test
