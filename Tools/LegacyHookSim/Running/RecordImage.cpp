/*
 * Sizes and fills the buffer behind a record's handler and reads handler bytes from a file,
 * passing a reader's refusal on under the scenario key.
 */
#include "Tools/LegacyHookSim/Running/RecordImage.h"

#include "Tools/ToolSupport/InputFile.h"
#include "Tools/LegacyHookSim/Parsing/JsonFields.h"

namespace lhs {

uint64_t ImageAllocationSize(uint64_t length) {
  if (length >= kLargeRecordLength)
    return kLargeRecordAllocation;
  return length < kLinkSize ? kLinkSize : length;
}

std::vector<uint8_t> MakeRecordImage(uint64_t length,
                                     const std::optional<std::vector<uint8_t>> &given,
                                     size_t recordIndex) {
  std::vector<uint8_t> image(ImageAllocationSize(length));
  // The allocation, not the record's length, bounds this loop: surplus given bytes are dropped and
  // missing ones come from the pattern. Without a given image, byte 2 of record 1 is 0x40 + 0x11 +
  // 0x3E = 0x8F.
  for (size_t k = 0; k < image.size(); ++k) {
    if (given && k < given->size())
      image[k] = (*given)[k];
    else
      image[k] = static_cast<uint8_t>(0x40 + recordIndex * 0x11 + k * 0x1F);
  }
  return image;
}

std::vector<uint8_t> ReadImageFile(const std::string &file, const std::string &path) {
  // Real mode reaches the first MiB only: no handler image is larger.
  constexpr toolfile::SizeLimit kLimit{1 << 20, "a real-mode handler image"};
  try {
    return toolfile::ReadInputFile(file, kLimit);
  } catch (const toolfile::InputError &refusal) {
    Refuse(path, refusal.Path() + ": " + refusal.Reason());
  }
}

} // namespace lhs
