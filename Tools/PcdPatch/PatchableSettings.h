// The patchable settings of a firmware image: records in the image's
// ".lihpcd" section, each a signature, a name, a width and the value the
// driver reads at run time (Include/Pcd/PcdPatchable.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Pcd/PcdPatchable.h>

#include "PeImage.h"

namespace pcdpatch {

// The layout is the firmware's own declaration of the record.
inline constexpr const char *kSectionName = LIH_PCD_SECTION_NAME;
inline constexpr uint64_t kRecordSignature = LIH_PCD_PATCHABLE_SIGNATURE;
inline constexpr size_t kRecordSize = sizeof(PCD_PATCHABLE_UINT32);
inline constexpr size_t kNameOffset = offsetof(PCD_PATCHABLE_UINT32, Name);
inline constexpr size_t kNameLength = LIH_PCD_NAME_LENGTH;
inline constexpr size_t kSizeOffset = offsetof(PCD_PATCHABLE_UINT32, Size);
inline constexpr size_t kValueOffset = offsetof(PCD_PATCHABLE_UINT32, Value);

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
