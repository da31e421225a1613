/*
 * Small lookups on the tool's parsed JSON report, so that scenario tests can check addresses,
 * interrupt vectors, serial text and steps without walking the report themselves.
 */
#include "ReportQuery.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

namespace test {

using nlohmann::json;

uint64_t Hex(const json &text) {
  return std::stoull(text.get<std::string>(), nullptr, 16);
}

json EntryOf(uint64_t block) {
  char segment[24];
  // A real-mode segment counts 16-byte units, so block 0xE0000 gives "0xE000", upper case and
  // padded because tests compare the text exactly.
  std::snprintf(segment, sizeof segment, "0x%04llX", static_cast<unsigned long long>(block >> 4));
  return {{"segment", segment}, {"offset", "0x0004"}};
}

json Pointer(const json &entry) {
  return {{"segment", entry["segment"]}, {"offset", entry["offset"]}};
}

bool Contains(const json &report, const std::string &text) {
  return report["serial"]["text"].get<std::string>().find(text) != std::string::npos;
}

void ExpectVectorsUnchangedExcept(const json &report, std::vector<unsigned> changed) {
  // The loop indexes 32 entries, so a wrong size stops here. ASSERT returns from this helper only;
  // the calling test goes on.
  ASSERT_EQ(report["ivt"].size(), 32u);
  for (unsigned vector = 0; vector < 32; ++vector) {
    const bool expectChange = std::find(changed.begin(), changed.end(), vector) != changed.end();
    EXPECT_EQ(report["ivt"][vector]["vector"], vector);
    EXPECT_EQ(Pointer(report["ivt"][vector]) != Pointer(report["ivtBefore"][vector]), expectChange)
        << "vector " << vector;
  }
}

size_t CountSteps(const json &report, const std::string &name) {
  return std::count_if(report["steps"].begin(), report["steps"].end(),
                       [&](const json &step) { return step["name"] == name; });
}

} // namespace test
