// The patchable settings of a firmware image: records in the image's
// ".lihpcd" section, each a signature, a name, a width and the value the
// driver reads at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PeImage.h"

namespace pcdpatch {

inline constexpr const char *kSectionName = ".lihpcd";
// The bytes "LIHPCD01".
inline constexpr uint64_t kRecordSignature = 0x313044435048494CULL;
inline constexpr size_t kRecordSize = 48;
inline constexpr size_t kNameOffset = 8;
inline constexpr size_t kNameLength = 32;
inline constexpr size_t kSizeOffset = 40;
inline constexpr size_t kValueOffset = 44;

struct PatchableSetting {
  std::string name;
  uint32_t width = 0; // bytes
  uint64_t value = 0;
  size_t valueOffset = 0; // in the file
  uint64_t Max() const { return width >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1; }
};

// The records of the image, in section order. Nothing when the image has no
// such section; FormatError for a section that holds something else.
std::optional<std::vector<PatchableSetting>> FindPatchableSettings(const pe::Image &image);

} // namespace pcdpatch
