// The corpus: each scenario of Tests/Qemu/Corpus and of docs/examples with
// the options it runs with. The QEMU cases run each in both worlds and
// compare the reports; the repeated-read equivalence runs each in the
// simulator with and without kept answers and compares everything.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace test {

struct CorpusCase {
  std::string file; // under Corpus/, or "examples/NAME" under docs/examples, or "" for the default
  std::vector<std::string> options;
};

const std::vector<CorpusCase> &CorpusCases();
// The scenario file a case runs; empty for the default scenario.
std::string CorpusScenarioPath(const CorpusCase &c);
// The idle's ticks name a case apart from the scenario's other runs.
void PrintTo(const CorpusCase &c, std::ostream *out);

} // namespace test
