// Reads a flash image whole and checks every layout rule the firmware
// relies on before it dispatches a file: each volume's signature, length,
// block map and header checksum; each file's size, header checksum, state
// and data checksum; each section's size; and, through LZMA sections and
// volume image sections, the same for every volume inside. Whatever
// writes a volume reads it back through here before it writes a byte: one
// wrong header checksum is enough for the firmware to dispatch nothing of
// the volume.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "ImageTree.h"

namespace fv {

// A rule the image breaks: what() names where (volume, file) and the rule.
class VerifyError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// All decoded streams of one image together stay below this: an image
// that claims more is refused rather than inflated.
inline constexpr uint64_t kDecodedLimit = 256ull << 20;

// The image as volumes end to end. Throws VerifyError.
Image VerifyImage(std::span<const uint8_t> image);

// One volume at the start of `bytes`, which holds at least its length.
Volume VerifyVolume(std::span<const uint8_t> bytes);

// A firmware file on its own (an .ffs as a build writes it: state bits for
// an erased state of 0), exactly `bytes` long. Throws VerifyError.
File VerifyStandaloneFile(std::span<const uint8_t> bytes);

// The listing of --list: every volume and file, indented by nesting.
std::string ListImage(const Image &image);

} // namespace fv
