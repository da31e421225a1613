/*
 * Supplies the table of scenario runs, and turns a case into the path of its scenario file and
 * into a printable name. An empty file name means the default scenario throughout: it gives an
 * empty path and prints as "default". Other names are looked up in one of two folders fixed at
 * build time, chosen by the "examples/" prefix.
 */
#include "Tests/Qemu/CorpusCases.h"

#include <algorithm>

namespace test {
namespace {
// The table copies this string when it is first built, so CorpusCases() must not be called from
// another file's static initialiser, which may run before this one.
const std::string kFlags = "flags=0x0002";
} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references into it. A scenario may appear more than once with different options, and each option
// and its value are separate elements, as on a command line.
const std::vector<CorpusCase> &CorpusCases() {
  static const std::vector<CorpusCase> cases = {
      {"", {"--invoke", "0x1C:" + kFlags}},
      {"examples/timer-tick.json", {"--invoke", "0x1C:" + kFlags}},
      {"chains-on-three-vectors.json",
       {"--invoke", "0x1C:" + kFlags, "--invoke", "0x08:" + kFlags, "--invoke", "0x13:" + kFlags}},
      {"three-hooks-published-three-ways.json", {"--invoke", "0x10:" + kFlags}},
      {"records-that-fail-their-checks.json", {}},
      {"legacy-region-fails.json", {}},
      {"legacy-region-misaligned.json", {}},
      {"legacy-region-above-1mib.json", {}},
      {"no-legacy-bios.json", {}},
      {"cmos-57600.json", {}},
      {"cmos-9600.json", {}},
      {"cmos-19200-other-bits.json", {}},
      {"uart-programmed-at-the-rate.json", {}},
      {"uart-programmed-at-another-rate.json", {}},
      {"page-zero-left-open.json", {}},
      {"page-zero-present-uncounted.json", {}},
      {"page-tables-read-only.json", {}},
      {"original-vector-in-scenario-memory.json", {"--invoke", "0x1C:" + kFlags}},
      {"handler-changes-registers.json",
       {"--invoke", "0x13:ax=0x1111,bx=0x2222,cx=0x3333,dx=0x4444,si=0x5555,di=0x6666,bp=0x7777,"
                    "ds=0x0040,es=0x0050,flags=0x08C2"}},
      {"handler-counts-in-memory.json",
       {"--invoke", "0x1C:" + kFlags, "--invoke", "0x1C:ax=1," + kFlags}},
      {"handler-stores-where-told.json",
       {"--invoke", "0x1A:ax=0x5A,cx=0xBEEF,es=0x0050,di=0x10," + kFlags}},
      {"handler-writes-com1.json", {"--invoke", "0x14:ax=0x21," + kFlags}},
      {"handler-nests-an-int.json", {"--invoke", "0x1C:" + kFlags}},
      {"port-writes-of-every-width.json", {"--invoke", "0x1C:" + kFlags}},
      {"no-bios-behind-the-vectors.json", {"--invoke", "0x1C:" + kFlags}},
      {"examples/timer-tick.json", {"--idle-ticks", "32"}},
      {"idle-through-midnight.json", {"--idle-ticks", "18"}},
      {"handler-counts-in-memory.json", {"--invoke", "0x1C:" + kFlags, "--idle-ticks", "3"}},
      {"as-built-debug-level.json", {}},
  };
  return cases;
}

std::string CorpusScenarioPath(const CorpusCase &c) {
  if (c.file.empty())
    return "";
  // The prefix is nine characters long, so "examples/timer-tick.json" becomes "timer-tick.json"
  // under the examples folder. Whether the file exists is not checked here.
  if (c.file.starts_with("examples/"))
    return std::string(LIH_EXAMPLES_DIR) + "/" + c.file.substr(9);
  return std::string(LIH_CORPUS_DIR) + "/" + c.file;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CorpusCase.
void PrintTo(const CorpusCase &c, std::ostream *out) {
  *out << (c.file.empty() ? "default" : c.file);
  const auto idle = std::find(c.options.begin(), c.options.end(), "--idle-ticks");
  // The value is read only if one follows the option. With "--idle-ticks" and "3",
  // handler-counts-in-memory.json prints with "/idle-ticks-3" after it, which tells it from the
  // run with invocations alone.
  if (idle != c.options.end() && idle + 1 != c.options.end())
    *out << "/idle-ticks-" << *(idle + 1);
}

} // namespace test
