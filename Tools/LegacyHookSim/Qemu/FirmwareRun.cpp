#include "Tools/LegacyHookSim/Qemu/FirmwareRun.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "PcdPatch.h"
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Qemu/FirmwareReport.h"
#include "Tools/LegacyHookSim/Qemu/QemuLog.h"
#include "Tools/LegacyHookSim/Qemu/QemuProcess.h"
#include "Tools/LegacyHookSim/Qemu/ScenarioBlobWriter.h"

namespace lhs {
namespace {

namespace fs = std::filesystem;

// A boot with the execution log takes about ten seconds under TCG; the
// bound leaves room for a loaded machine and for long invocations.
constexpr int kBootSeconds = 240;

std::string FromEnvironment(const char *name, const std::string &fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

void CopyInto(const fs::path &from, const fs::path &to) {
  if (!fs::is_regular_file(from))
    throw std::runtime_error(from.string() +
                             ": missing; build the firmware first (scripts/build-firmware.sh)");
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The run's own folder, made fresh, so that no path of the firmware tree or
// of the scenario reaches QEMU's options (which split at commas).
class RunFolder {
public:
  RunFolder() {
    std::string pattern = (fs::temp_directory_path() / "lih-qemu-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder for the firmware run");
    path_ = pattern;
  }
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;
  ~RunFolder() {
    if (!keep_) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  const fs::path &Path() const { return path_; }
  void Keep() { keep_ = true; }

private:
  fs::path path_;
  bool keep_ = std::getenv("LIH_QEMU_KEEP") != nullptr;
};

uint64_t DebugLevel(const Scenario &scenario) {
  uint64_t level = 0;
  for (const SettingValue &setting : scenario.settings) {
    if (setting.name == "PcdDebugRuntimeLevel")
      level = setting.value;
  }
  return level;
}

void PrepareVolume(const Scenario &scenario, const fs::path &firmware, const fs::path &esp) {
  fs::create_directories(esp / "EFI" / "BOOT");
  CopyInto(firmware / "ScenarioProducer.efi", esp / "EFI" / "BOOT" / "BOOTX64.EFI");
  CopyInto(firmware / "LegacyBiosProvider.efi", esp / "LegacyBiosProvider.efi");
  const std::string driver = (firmware / "LegacyInterruptHookDxe.efi").string();
  const std::string patched = (esp / "LegacyInterruptHookDxe.efi").string();
  const std::string level = "PcdDebugRuntimeLevel=" + HexText(DebugLevel(scenario));
  const std::string_view arguments[] = {"--set", level, driver, "-o", patched};
  const pcdpatch::Outcome outcome = pcdpatch::Run(arguments);
  if (outcome.status != pcdpatch::kExitSuccess)
    throw std::runtime_error("the driver could not be patched: " + outcome.message);
}

std::vector<std::string> QemuArguments(const fs::path &run) {
  const std::string folder = run.string();
  return {"qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "256", "-nodefaults",
          "-display", "none", "-no-reboot", "-drive",
          "if=pflash,format=raw,unit=0,readonly=on,file=" + folder + "/code.fd", "-drive",
          "if=pflash,format=raw,unit=1,file=" + folder + "/vars.fd", "-drive",
          "if=none,id=esp,format=raw,readonly=on,file=fat:" + folder + "/esp", "-device",
          "virtio-blk-pci,drive=esp", "-serial", "file:" + folder + "/com1.log", "-serial",
          "file:" + folder + "/com2.log", "-fw_cfg",
          "name=opt/lih/scenario,file=" + folder + "/scenario.bin",
          // Every translation block below 1 MiB as it runs, with its code when it
          // is translated, and every port write.
          "-d", "exec,nochain,in_asm", "-dfilter", "0..0xfffff", "-trace",
          "memory_region_ops_write", "-D", folder + "/qemu.log"};
}

} // namespace

Json RunFirmware(const Scenario &scenario, const CommandLine &line) {
  const fs::path firmware = FromEnvironment("LIH_FIRMWARE_DIR", LIH_DEFAULT_FIRMWARE_DIR);
  const fs::path ovmf = FromEnvironment("LIH_OVMF_DIR", "/usr/share/OVMF");
  RunFolder run;
  try {
    PrepareVolume(scenario, firmware, run.Path() / "esp");
    CopyInto(ovmf / "OVMF_CODE_4M.fd", run.Path() / "code.fd");
    CopyInto(ovmf / "OVMF_VARS_4M.fd", run.Path() / "vars.fd");
    const std::vector<uint8_t> blob = ScenarioBlob(scenario, line.invocations, line.idleTicks);
    std::ofstream(run.Path() / "scenario.bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(blob.data()),
               static_cast<std::streamsize>(blob.size()));

    const ProcessEnd end = RunProcess(QemuArguments(run.Path()),
                                      (run.Path() / "qemu-output.txt").string(), kBootSeconds);
    if (end.timedOut)
      throw std::runtime_error("OVMF under QEMU did not finish within " +
                               std::to_string(kBootSeconds) + " s");
    if (end.status != 0)
      throw std::runtime_error("QEMU ended with status " + std::to_string(end.status));
    return FirmwareReport(scenario, line.invocations, line.idleTicks,
                          ReadQemuLog((run.Path() / "qemu.log").string()));
  } catch (const std::exception &error) {
    run.Keep();
    throw std::runtime_error(std::string(error.what()) + " (the run is kept in " +
                             run.Path().string() + ")");
  }
}

} // namespace lhs
