// The record header as producers see it: the identifier's stored bytes, and
// a producer compiled as C that lays out and fills the record the way the
// installer, compiled as C++, reads it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>

#include <Protocol/LegacyInterruptHook.h>

extern "C" {
extern const EFI_GUID gCProducerGuid;
extern LEGACY_INTERRUPT_HOOK_PROTOCOL gCProducerRecord;
extern const UINT64 gCProducerLayout[7];
}

namespace test {
namespace {

// D765BF98-2F0B-4E07-AE77-7E741CB89EFF in the UEFI layout: three
// little-endian fields, then eight bytes as written.
constexpr std::array<uint8_t, 16> kStoredGuid = {0x98, 0xBF, 0x65, 0xD7, 0x0B, 0x2F, 0x07, 0x4E,
                                                 0xAE, 0x77, 0x7E, 0x74, 0x1C, 0xB8, 0x9E, 0xFF};

TEST(ProducerHeader, IdentifierIsStoredInTheUefiByteOrder) {
  EXPECT_EQ(std::memcmp(&gLegacyInterruptHookProtocolGuid, kStoredGuid.data(), 16), 0);
  EXPECT_EQ(std::memcmp(&gCProducerGuid, kStoredGuid.data(), 16), 0);
}

TEST(ProducerHeader, AProducerCompiledAsCAgreesOnTheLayout) {
  const UINT64 cxx[] = {
      sizeof(LEGACY_INTERRUPT_HOOK_PROTOCOL),
      offsetof(LEGACY_INTERRUPT_HOOK_PROTOCOL, Number),
      offsetof(LEGACY_INTERRUPT_HOOK_PROTOCOL, Handler),
      offsetof(LEGACY_INTERRUPT_HOOK_PROTOCOL, Length),
      sizeof(REAL_MODE_FAR_POINTER),
      offsetof(REAL_MODE_FAR_POINTER, Offset),
      offsetof(REAL_MODE_FAR_POINTER, Segment),
  };
  for (size_t i = 0; i < std::size(cxx); ++i)
    EXPECT_EQ(gCProducerLayout[i], cxx[i]) << "entry " << i;

  // What C filled in, read through the C++ declaration as the installer reads it.
  EXPECT_EQ(gCProducerRecord.Number, 0x1Cu);
  EXPECT_NE(gCProducerRecord.Handler, nullptr);
  EXPECT_EQ(gCProducerRecord.Length, 0x10u);
}

} // namespace
} // namespace test
