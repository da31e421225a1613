/*
 * Runs the tool through the shell as a child process and hands tests its exit status and output.
 * RunTool quotes the arguments, redirects the streams into a directory named after this process,
 * waits, reads the files back and removes the directory; RunJson builds on it and parses what was
 * printed.
 */
#include "ToolRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Tests/Support/FileSizeLimit.h"

namespace test {
namespace {

std::string Quoted(const std::string &argument) {
  std::string quoted = "'";
  // Single quotes keep all but the quote itself literal, so a'b becomes 'a'\''b'.
  for (char c : argument)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace

nlohmann::json ToolRun::Json() const {
  try {
    return nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception &error) {
    ADD_FAILURE() << "stdout is not JSON: " << error.what() << "\n" << out.substr(0, 400);
    return nullptr;
  }
}

ToolRun RunTool(const std::vector<std::string> &arguments, const std::string &stdoutTo,
                uint64_t fileSizeLimit) {
  const auto directory = std::filesystem::temp_directory_path() /
                         ("legacy-hook-sim-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  std::string command = Quoted(LEGACY_HOOK_SIM);
  for (const std::string &argument : arguments)
    command += " " + Quoted(argument);
  command += " >" + Quoted(stdoutTo.empty() ? (directory / "out").string() : stdoutTo) + " 2>" +
             Quoted((directory / "err").string()) + " </dev/null";
  int status = -1;
  {
    // The limit lives only in this scope, so it is gone before the output is read back.
    const FileSizeLimit limit(fileSizeLimit);
    status = std::system(command.c_str());
  }
  ToolRun run;
  // exitStatus stays -1 if the shell could not be started or was itself ended by a signal.
  if (status != -1 && WIFEXITED(status))
    run.exitStatus = WEXITSTATUS(status);
  // With stdoutTo set, this file was never created, and the failed open reads as an empty string.
  run.out = ReadFile(directory / "out");
  run.err = ReadFile(directory / "err");
  std::filesystem::remove_all(directory);
  return run;
}

std::string Scenario(const std::string &name) {
  return std::string(SCENARIO_DIR) + "/" + name;
}

nlohmann::json RunJson(const std::string &name) {
  std::vector<std::string> arguments = {"--json"};
  if (!name.empty())
    arguments.insert(arguments.begin(), Scenario(name));
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.Json();
}

} // namespace test
