// The producer's handler image of a record whose handler is `auto`.
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include <Protocol/LegacyInterruptHook.h>

namespace lhs {

// A record of 128 KiB or more is refused before its image is read, so the
// producer keeps only a small buffer behind such a record.
constexpr uint64_t kLargeRecordLength = LEGACY_HANDLER_LENGTH_LIMIT;
constexpr uint64_t kLargeRecordAllocation = 64;
// Every buffer holds at least the 4-byte link, so that a record of a Length
// below 4 still has an address of its own and a link written into it lands
// in the producer's memory, where the report shows it.
constexpr uint64_t kLinkSize = LEGACY_HANDLER_LINK_SIZE;

uint64_t ImageAllocationSize(uint64_t length);

// `given` first, then a pattern that differs from record to record, so that
// a copy of the wrong image or a write into the image shows.
std::vector<uint8_t> MakeRecordImage(uint64_t length,
                                     const std::optional<std::vector<uint8_t>> &given,
                                     size_t recordIndex);

// A record's imageFile: the file's bytes, refused (naming `path`, the key)
// when it is no regular file or larger than real mode reaches.
std::vector<uint8_t> ReadImageFile(const std::string &file, const std::string &path);

} // namespace lhs
