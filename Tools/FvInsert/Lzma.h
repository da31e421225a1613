// The LZMA streams of a firmware image's compressed sections: 5 bytes of
// properties (lc, lp, pb in one byte, then the dictionary size), the
// uncompressed size in 8 bytes and the raw stream, without an end marker
// since the size is known. The firmware's decompressor reads exactly this.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace fv {

class LzmaError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What is stored, decoded with the properties and size the stream gives.
// Throws LzmaError on a stream that does not decode to that size, or on a
// size above `limit`.
std::vector<uint8_t> LzmaDecompress(std::span<const uint8_t> stream, uint64_t limit);

// `data` encoded at the strongest preset.
std::vector<uint8_t> LzmaCompress(std::span<const uint8_t> data);

} // namespace fv
