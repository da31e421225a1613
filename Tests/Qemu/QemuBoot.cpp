/*
 * Turns a set of boot options into one shell command, runs it, and gathers what the run left
 * behind. Boot quotes its string options, times the script, then reads the serial logs from the
 * directory it passed as --out. PatchDebugLevel uses the same quoting and shell helpers to make a
 * driver image that can be passed to Boot.
 */
#include "QemuBoot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace test {
namespace {

namespace fs = std::filesystem;

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
// and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string &text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int Shell(const std::string &command) {
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, so exit code 124 has to be unpacked; a command ended by a
  // signal gives -1.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

std::string SourceDir() {
  return LIH_SOURCE_DIR;
}
std::string FirmwareDir() {
  return LIH_FIRMWARE_DIR;
}
std::string PcdPatchTool() {
  return LIH_PCD_PATCH;
}
std::string FvInsertTool() {
  return LIH_FV_INSERT;
}

std::string RunDirectory(const std::string &name) {
  const fs::path directory = fs::path(LIH_QEMU_RUN_DIR) / name;
  // Only the parent is created here; the returned path itself may not exist yet.
  fs::create_directories(directory.parent_path());
  return directory.string();
}

std::string ReadText(const std::string &path) {
  // A file that cannot be opened reads as empty text, so a missing log looks like a silent port.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string &text, const std::string &prefix) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    // Serial lines end in CR LF and getline removes only the LF.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.starts_with(prefix))
      lines.push_back(line);
  }
  return lines;
}

BootResult Boot(const BootOptions &options, const std::string &suffix) {
  BootResult result;
  result.directory = RunDirectory(options.caseName + suffix);
  std::string command = Quote((fs::path(SourceDir()) / "scripts/qemu/boot.sh").string()) +
                        " --case " + Quote(options.caseName) + " --out " + Quote(result.directory) +
                        " --memory " + std::to_string(options.memoryMiB) + " --timeout " +
                        std::to_string(options.timeoutSeconds);
  if (!options.driver.empty())
    command += " --driver " + Quote(options.driver);
  if (!options.code.empty())
    command += " --code " + Quote(options.code);
  if (options.pciSerial)
    command += " --pci-serial";
  if (options.processors != 1)
    command += " --smp " + std::to_string(options.processors);
  command = "LIH_FIRMWARE_DIR=" + Quote(FirmwareDir()) + " " + command;

  const auto start = std::chrono::steady_clock::now();
  result.status = Shell(command);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.com1 = ReadText(result.directory + "/com1.log");
  result.com2 = ReadText(result.directory + "/com2.log");
  if (options.pciSerial)
    result.pciSerial = ReadText(result.directory + "/pciser.log");
  return result;
}

std::string PatchDebugLevel(const std::string &image, const std::string &value) {
  // The result is a file beside the case directories, such as patched-X.efi for X.efi, whatever
  // the value.
  const std::string out = RunDirectory("patched") + "-" + fs::path(image).filename().string();
  const int status = Shell(Quote(PcdPatchTool()) + " --set PcdDebugRuntimeLevel=" + value + " " +
                           Quote(image) + " -o " + Quote(out) + " >/dev/null");
  if (status != 0)
    throw std::runtime_error("pcd-patch failed on " + image);
  return out;
}

} // namespace test
