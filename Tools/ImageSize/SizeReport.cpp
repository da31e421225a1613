#include "SizeReport.h"

#include <algorithm>
#include <cstdio>

namespace imagesize {

std::vector<Part> Parts(const pe::Image &image) {
  const uint64_t fileSize = image.Bytes().size();
  uint64_t firstData = fileSize;
  uint64_t lastDataEnd = image.SectionTableEnd();
  for (const auto &section : image.Sections()) {
    if (section.rawSize == 0)
      continue;
    firstData = std::min<uint64_t>(firstData, section.rawOffset);
    lastDataEnd = std::max<uint64_t>(lastDataEnd, uint64_t{section.rawOffset} + section.rawSize);
  }

  std::vector<Part> parts{{"headers", image.SectionTableEnd(), firstData}};
  for (const auto &section : image.Sections())
    parts.push_back({section.name, section.virtualSize, section.rawSize});
  if (fileSize > lastDataEnd)
    parts.push_back({"trailing", fileSize - lastDataEnd, fileSize - lastDataEnd});
  return parts;
}

std::string Report(std::string_view title, const pe::Image &image) {
  auto line = [](std::string_view name, uint64_t used, uint64_t inFile) {
    char text[96];
    std::snprintf(text, sizeof text, "  %-10.*s %8llu %8llu\n", static_cast<int>(name.size()),
                  name.data(), static_cast<unsigned long long>(used),
                  static_cast<unsigned long long>(inFile));
    return std::string(text);
  };

  std::string report = std::string(title) + ": " + std::to_string(image.Bytes().size()) +
                       " bytes\n  part           used  in file\n";
  uint64_t used = 0;
  for (const auto &part : Parts(image)) {
    report += line(part.name, part.used, part.inFile);
    used += part.used;
  }
  return report + line("total", used, image.Bytes().size());
}

} // namespace imagesize
