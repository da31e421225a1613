// Questions the scenario tests ask of the tool's JSON report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test {

// A hex value as the report writes it ("0xE0000").
uint64_t Hex(const nlohmann::json &text);
// The far pointer of a copy's entry: segment = block / 16, offset 4.
nlohmann::json EntryOf(uint64_t block);
// The far pointer of an "ivt" entry, without its vector number.
nlohmann::json Pointer(const nlohmann::json &entry);
// Whether the serial text holds text.
bool Contains(const nlohmann::json &report, const std::string &text);
// Every vector keeps its pointer from before except those in changed.
void ExpectVectorsUnchangedExcept(const nlohmann::json &report, std::vector<unsigned> changed);
// How many steps of that name the run took.
size_t CountSteps(const nlohmann::json &report, const std::string &name);

} // namespace test
