#include "Tools/LegacyHookSim/Running/RecordImage.h"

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
  for (size_t k = 0; k < image.size(); ++k) {
    if (given && k < given->size())
      image[k] = (*given)[k];
    else
      image[k] = static_cast<uint8_t>(0x40 + recordIndex * 0x11 + k * 0x1F);
  }
  return image;
}

} // namespace lhs
