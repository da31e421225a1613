// The --trace file and the reports: the same from run to run, and the
// calls placed among the bus and memory accesses in the order they happened.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace test {
namespace {

// Host addresses differ from run to run (address-space randomisation); the
// reports name the interfaces the firmware hands back instead.
TEST(Reports, AreTheSameFromRunToRun) {
  // The process id keeps test processes running side by side apart, and the run number keeps the
  // second trace from overwriting the first before they are compared.
  const auto trace = [](int run) {
    return (std::filesystem::temp_directory_path() /
            ("legacy-hook-sim-same-" + std::to_string(::getpid()) + "-" + std::to_string(run)))
        .string();
  };
  const ToolRun first = RunTool({"--trace", trace(1)});
  const ToolRun second = RunTool({"--trace", trace(2)});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  // Reads a trace and deletes it, so each path can be read only once; the first trace is held in a
  // variable for that reason.
  auto read = [](const std::string &path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    std::filesystem::remove(path);
    return text.str();
  };
  const std::string firstTrace = read(trace(1));
  // Two empty traces would compare equal, so the first must hold something.
  EXPECT_FALSE(firstTrace.empty());
  EXPECT_EQ(firstTrace, read(trace(2)));
  EXPECT_NE(first.out.find("LocateProtocol(LegacyBios, NULL -> LegacyBios instance)"),
            std::string::npos);
  EXPECT_NE(first.out.find("HandleProtocol(handle#4, LegacyInterruptHook -> records[1])"),
            std::string::npos);
}

TEST(Trace, PutsCallsAmongTheAccessesInOrder) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("legacy-hook-sim-trace-" + std::to_string(::getpid()) + ".txt");
  const ToolRun run = RunTool({"--trace", path.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  std::filesystem::remove(path);

  // Returns the index of the first line at or after from that starts with prefix, or lines.size()
  // if there is none. A search starting from lines.size() returns it again, so one missing line
  // carries through the chained searches below.
  auto find = [&](const std::string &prefix, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].starts_with(prefix))
        return i;
    }
    return lines.size();
  };
  const size_t locate = find("call     LocateProtocol(");
  const size_t copy = find("legacy CopyLegacyRegion", locate);
  // Vector 0x1C has its entry at 0x1C * 4 = 0x70: the offset word there and the segment word at
  // 0x72. Together the two writes make the pointer E000:0004.
  const size_t segment = find("memory write16 [0x72] 0xe000", copy);
  const size_t offset = find("memory write16 [0x70] 0x4", segment);
  const size_t next = find("call         LocateHandle(", offset);
  // Searched from the top rather than from locate, because this line has to come before it.
  const size_t platformHook = find("start    PlatformHookSerialPortInitialize() = EFI_SUCCESS");
  EXPECT_LT(platformHook, find("bus    out32 0xcf8 = 0x8000f880"))
      << "the platform hook runs first";
  EXPECT_LT(find("bus    out32 0xcf8 = 0x8000f880"), locate);
  EXPECT_LT(locate, copy);
  EXPECT_LT(copy, segment) << "the vector changes only after the copy";
  EXPECT_LT(segment, offset) << "segment word first, then offset word";
  EXPECT_LT(offset, next);
  // If a line in the chain is missing, next equals lines.size() and this check fails.
  EXPECT_LT(next, lines.size());
}

} // namespace
} // namespace test
