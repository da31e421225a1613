// One boot of the firmware test application in OVMF under QEMU, through
// scripts/qemu/boot.sh, and what it left on the serial lines.
#pragma once

#include <string>
#include <vector>

namespace test {

struct BootOptions {
  std::string caseName;
  std::string driver = ""; // image put on the ESP as LegacyInterruptHookDxe.efi, if any
  std::string code = "";   // the OVMF image booted, if not Debian's as installed
  bool pciSerial = false;
  int memoryMiB = 256; // above 2816, q35 puts the rest above 4 GiB
  int processors = 1;  // QEMU's -smp
  int timeoutSeconds = 60;
};

struct BootResult {
  int status = -1; // boot.sh's exit status: 124 after the timeout
  double seconds = 0;
  std::string com1;      // the driver's port as built
  std::string com2;      // the test pieces' port
  std::string pciSerial; // the pci-serial's chardev, with BootOptions::pciSerial
  std::string directory;
};

// Paths of this build, fixed at configure time.
std::string SourceDir();
std::string FirmwareDir();
std::string PcdPatchTool();
std::string FvInsertTool();
std::string RunDirectory(const std::string &name);

// Runs one boot into RunDirectory(options.caseName + suffix).
BootResult Boot(const BootOptions &options, const std::string &suffix = "");

// Patches the debug level of IMAGE into a copy in the run directory.
std::string PatchDebugLevel(const std::string &image, const std::string &value);

std::string ReadText(const std::string &path);
std::vector<std::string> Lines(const std::string &text, const std::string &prefix);

} // namespace test
