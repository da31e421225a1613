#include "Tools/LegacyHookSim/Running/RecordImage.h"

#include <fstream>
#include <iterator>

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
  for (size_t k = 0; k < image.size(); ++k) {
    if (given && k < given->size())
      image[k] = (*given)[k];
    else
      image[k] = static_cast<uint8_t>(0x40 + recordIndex * 0x11 + k * 0x1F);
  }
  return image;
}

std::vector<uint8_t> ReadImageFile(const std::filesystem::path &file, const std::string &path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    Refuse(path, file.string() + ": no such file");
  std::ifstream stream(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                             std::istreambuf_iterator<char>());
  if (!stream && !stream.eof())
    Refuse(path, file.string() + ": cannot be read");
  return bytes;
}

} // namespace lhs
