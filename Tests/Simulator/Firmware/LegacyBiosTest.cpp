// The Legacy BIOS model: legacy-region blocks with the asked alignment,
// reserved for good; copies that write only inside the region; and the
// faults that can be planned for either service.
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Firmware/LegacyBios.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace test {
using namespace sim;
namespace {

class LegacyBiosTest : public ::testing::Test {
protected:
  EFI_STATUS Get(UINTN size, UINTN region, UINTN alignment, uint64_t &address) {
    VOID *block = nullptr;
    const EFI_STATUS status = protocol->GetLegacyRegion(protocol, size, region, alignment, &block);
    address = reinterpret_cast<uintptr_t>(block);
    return status;
  }
  PhysicalMemory memory;
  LegacyBios bios{memory};
  EFI_LEGACY_BIOS_PROTOCOL *protocol = bios.Protocol();
};

TEST_F(LegacyBiosTest, BlocksAreAlignedReservedForGoodAndInTheAskedBlock) {
  struct Case {
    UINTN size, region, alignment;
    uint64_t expected;
  };
  // Each row reserves; later rows see the earlier reservations.
  const Case cases[] = {
      {0x21, LEGACY_REGION_ANY, 0x10, 0xE0000},
      {0x10, LEGACY_REGION_ANY, 0x10, 0xE0030}, // past the first block's 0x21 bytes
      {0x10, LEGACY_REGION_ANY, 0x30, 0xE0040}, // lowest set bit of 0x30: 16 bytes
      {0x10, LEGACY_REGION_ANY, 0x100, 0xE0100},
      {0x10, LEGACY_REGION_F0000, 0x10, 0xF0000},
      {0x10, LEGACY_REGION_E0000, 0x10, 0xE0050},
  };
  for (const Case &c : cases) {
    uint64_t address = 0;
    ASSERT_EQ(Get(c.size, c.region, c.alignment, address), EFI_SUCCESS);
    EXPECT_EQ(address, c.expected) << "size " << c.size << " alignment " << c.alignment;
  }
  uint64_t address = 0;
  EXPECT_EQ(Get(0x10001, LEGACY_REGION_E0000, 0x10, address), EFI_OUT_OF_RESOURCES);
  // "Any" spans both blocks: the largest accepted image fits in an empty region.
  LegacyBios empty{memory};
  VOID *block = nullptr;
  ASSERT_EQ(empty.GetLegacyRegion(0x1FFFF, LEGACY_REGION_ANY, 0x10, &block), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block), 0xE0000u);
}

TEST_F(LegacyBiosTest, CopyWritesSimulatedMemoryInsideTheRegionOnly) {
  const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6};
  uint64_t address = 0;
  ASSERT_EQ(Get(image.size(), LEGACY_REGION_ANY, 0x10, address), EFI_SUCCESS);
  auto *destination = reinterpret_cast<VOID *>(static_cast<uintptr_t>(address));
  ASSERT_EQ(protocol->CopyLegacyRegion(protocol, image.size(), destination,
                                       const_cast<uint8_t *>(image.data())),
            EFI_SUCCESS);
  EXPECT_EQ(memory.ReadBytes(address, image.size()), image);
  ASSERT_EQ(bios.Copies().size(), 1u);
  EXPECT_EQ(bios.Copies()[0].source, image.data());

  auto *outside = reinterpret_cast<VOID *>(uintptr_t{0xFFFFC});
  EXPECT_EQ(protocol->CopyLegacyRegion(protocol, image.size(), outside,
                                       const_cast<uint8_t *>(image.data())),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(memory.Read32(0xFFFFC), 0u);
}

TEST_F(LegacyBiosTest, InjectedFaults) {
  bios.AddFault(
      {LegacyBiosService::GetLegacyRegion, 1, LegacyBiosFaultKind::Fail, EFI_OUT_OF_RESOURCES});
  bios.AddFault({LegacyBiosService::GetLegacyRegion, 2, LegacyBiosFaultKind::Misaligned});
  bios.AddFault({LegacyBiosService::GetLegacyRegion, 3, LegacyBiosFaultKind::AboveOneMiB});
  bios.AddFault(
      {LegacyBiosService::CopyLegacyRegion, 1, LegacyBiosFaultKind::Fail, EFI_DEVICE_ERROR});
  uint64_t address = 0;
  EXPECT_EQ(Get(0x40, LEGACY_REGION_ANY, 0x10, address), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(Get(0x40, LEGACY_REGION_ANY, 0x10, address), EFI_SUCCESS);
  EXPECT_EQ(address % 16, 8u);
  ASSERT_EQ(Get(0x40, LEGACY_REGION_ANY, 0x10, address), EFI_SUCCESS);
  EXPECT_EQ(address % 16, 0u);
  EXPECT_GT(address + 0x40, 0x100000u);

  uint8_t image[0x40] = {0xAB};
  auto *destination = reinterpret_cast<VOID *>(uintptr_t{0xE0100});
  EXPECT_EQ(protocol->CopyLegacyRegion(protocol, sizeof image, destination, image),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(memory.Read8(0xE0100), 0u);
  EXPECT_TRUE(bios.Copies().empty());
  ASSERT_EQ(bios.Calls().size(), 4u);
  EXPECT_TRUE(bios.Calls()[3].injected);
}

// Reserved memory is never handed out; the lowest free aligned place is
// found past reservations and blocks, also in the gaps they leave.
TEST_F(LegacyBiosTest, BlocksGoAroundReservedMemoryIntoTheLowestGapThatFits) {
  bios.Reserve(0xE0020, 4);
  bios.Reserve(0xE0100, 0x100);
  bios.Reserve(0xF0100, 0x400);
  struct Case {
    UINTN size, region;
    uint64_t expected;
  };
  const Case cases[] = {
      {0x20, LEGACY_REGION_ANY, 0xE0000}, // fills the room before the first reservation
      {0x10, LEGACY_REGION_ANY, 0xE0030}, // the next 16-byte boundary past E0024
      {0xD0, LEGACY_REGION_ANY, 0xE0200}, // 0xE0040-0xE0100 is too small for it
      {0xC0, LEGACY_REGION_ANY, 0xE0040}, // but holds this one exactly
      {0x10, LEGACY_REGION_F0000, 0xF0000},
      {0xF0, LEGACY_REGION_F0000, 0xF0010}, // up to the reservation at F0100
      {0x10, LEGACY_REGION_F0000, 0xF0500},
  };
  for (const Case &c : cases) {
    uint64_t address = 0;
    ASSERT_EQ(Get(c.size, c.region, 0x10, address), EFI_SUCCESS) << "size " << c.size;
    EXPECT_EQ(address, c.expected) << "size " << c.size;
  }
  uint64_t address = 0;
  EXPECT_EQ(Get(0x10000, LEGACY_REGION_ANY, 0x10, address), EFI_OUT_OF_RESOURCES)
      << "no piece of 64 KiB is left between the reservations";
  EXPECT_EQ(Get(0xFAF0, LEGACY_REGION_F0000, 0x10, address), EFI_SUCCESS);
  EXPECT_EQ(address, 0xF0510u);
  EXPECT_EQ(Get(0x10, LEGACY_REGION_F0000, 0x10, address), EFI_OUT_OF_RESOURCES)
      << "the F0000 block is full up to 1 MiB";
}

// Against the plain reading of the rule, byte by byte: many blocks and
// reservations of mixed sizes and alignments, overlapping and touching,
// each block the lowest aligned place in its region where it fits.
TEST_F(LegacyBiosTest, EveryBlockIsTheLowestFreePlaceThatFits) {
  std::vector<bool> taken(kLegacyRegionEnd - kLegacyRegionStart, false);
  const auto free = [&](uint64_t at, uint64_t size) {
    for (uint64_t a = at; a < at + size; ++a) {
      if (taken[a - kLegacyRegionStart])
        return false;
    }
    return true;
  };
  const auto mark = [&](uint64_t at, uint64_t size) {
    for (uint64_t a = at; a < at + size && a < kLegacyRegionEnd; ++a)
      taken[a - kLegacyRegionStart] = true;
  };
  std::mt19937 random(23);
  for (int round = 0; round < 600; ++round) {
    if (random() % 4 == 0) {
      const uint64_t at = kLegacyRegionStart + random() % 0x20000, size = 1 + random() % 0x300;
      bios.Reserve(at, size);
      mark(at, size);
      continue;
    }
    const UINTN size = 1 + random() % (random() % 8 == 0 ? 0x4000 : 0x80);
    const UINTN alignment = UINTN{1} << (random() % 9);
    const UINTN region =
        std::array{LEGACY_REGION_ANY, LEGACY_REGION_E0000, LEGACY_REGION_F0000}[random() % 3];
    const uint64_t start =
        region == LEGACY_REGION_F0000 ? kLegacyRegionStart + kLegacyBlockSize : kLegacyRegionStart;
    const uint64_t end =
        region == LEGACY_REGION_E0000 ? kLegacyRegionStart + kLegacyBlockSize : kLegacyRegionEnd;
    uint64_t expected = 0;
    for (uint64_t at = start; at + size <= end; at += alignment) {
      if (free(at, size)) {
        expected = at;
        break;
      }
    }
    uint64_t address = 0;
    const EFI_STATUS status = Get(size, region, alignment, address);
    ASSERT_EQ(status, expected != 0 ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES)
        << "round " << round << " size " << size;
    if (expected != 0) {
      ASSERT_EQ(address, expected) << "round " << round << " size " << size;
      mark(address, size);
    }
  }
}

} // namespace
} // namespace test
