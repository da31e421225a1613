// The size report of a PE32+ image: the headers and each section with the
// bytes it uses and the bytes it takes in the file, then the totals. In
// the file every part is rounded up to the file alignment, so the two
// columns show what the padding costs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PeImage.h"

namespace imagesize {

struct Part {
  std::string name;
  uint64_t used = 0;
  uint64_t inFile = 0;
};

// The headers, the sections in table order and, if the file goes on past
// its last section's data, the trailing bytes.
std::vector<Part> Parts(const pe::Image &image);

// The report, titled `title`; its last line holds the totals.
std::string Report(std::string_view title, const pe::Image &image);

} // namespace imagesize
