/*
 * Passes a scenario built in memory to the tool through a temporary file and returns the parsed
 * report, whose records then give the entry addresses expected in a path.
 */
#include "InvokeRun.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ReportQuery.h"
#include "ToolRun.h"

namespace test {

nlohmann::json HandlerRecord(const std::string &handler, unsigned number) {
  return {{"when", "before"},
          {"number", number},
          {"imageFile", (std::filesystem::path(HANDLER_DIR) / (handler + ".bin")).string()}};
}

nlohmann::json RunInvoke(const nlohmann::json &scenario,
                         const std::vector<std::string> &arguments) {
  // The process ID keeps test processes running in parallel off each other's file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("legacy-hook-sim-invoke-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream closes at the semicolon, so the file is complete before the tool reads it.
  std::ofstream(path) << scenario.dump();
  std::vector<std::string> command = {path.string(), "--json"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ToolRun run = RunTool(command);
  std::filesystem::remove(path);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.Json();
}

std::string EntryText(const nlohmann::json &record) {
  const uint64_t block = Hex(record["block"]);
  char text[32];
  // Block 0xE0030 gives E003:0004; a block off a 16-byte boundary would lose its remainder.
  std::snprintf(text, sizeof text, "%04llX:0004", static_cast<unsigned long long>(block / 16));
  return text;
}

} // namespace test
