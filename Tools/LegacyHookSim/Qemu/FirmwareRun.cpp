#include "Tools/LegacyHookSim/Qemu/FirmwareRun.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "IndustryStandard/Uart16550.h"
#include "PcdPatch.h"
#include "Tests/Firmware/ScenarioProducer/ScenarioBlob.h"
#include "Tests/Firmware/Support/Include/TestSerial.h"
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Qemu/FirmwareReport.h"
#include "Tools/LegacyHookSim/Qemu/QemuLog.h"
#include "Tools/LegacyHookSim/Qemu/QemuProcess.h"
#include "Tools/LegacyHookSim/Qemu/ScenarioBlobWriter.h"

namespace lhs {
namespace {

namespace fs = std::filesystem;

// A boot takes about five seconds under TCG, ten with the execution log
// over all of it; the bound leaves room for a loaded machine and for long
// invocations.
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

// The execution log and the port-write trace from the start of the boot
// when LIH_QEMU_FULL_LOG is set, else from the producer's first line on;
// the reports are the same.
bool LogsWholeBoot() {
  const char *value = std::getenv("LIH_QEMU_FULL_LOG");
  return value != nullptr && *value != '\0';
}

// Every translation block below 1 MiB as it runs, with its code when it is
// translated; block chaining off, so that no block runs unseen.
constexpr const char *kExecutionLog = "exec,nochain,in_asm";
// Every port write, with the device writes the reader leaves out: OVMF's
// boot before the producer makes some forty thousand, most of them
// programming the variable flash, each a line of the log.
constexpr const char *kPortWriteEvent = "memory_region_ops_write";
// q35 as boot.sh boots it: without its PS/2 controller and its SATA
// controller, which nothing of a run uses and whose probes by OVMF's
// drivers, waits timed on the ACPI timer, took a tenth of each boot.
constexpr const char *kMachine = "q35,i8042=off,sata=off";

std::vector<std::string> QemuArguments(const fs::path &run, bool wholeBoot) {
  const std::string folder = run.string();
  std::vector<std::string> arguments = {
      "qemu-system-x86_64", "-machine", kMachine, "-accel", "tcg", "-m", "256", "-nodefaults",
      "-display", "none", "-no-reboot", "-qmp", "stdio", "-drive",
      "if=pflash,format=raw,unit=0,readonly=on,file=" + folder + "/code.fd", "-drive",
      "if=pflash,format=raw,unit=1,file=" + folder + "/vars.fd", "-drive",
      "if=none,id=esp,format=raw,readonly=on,file=fat:" + folder + "/esp", "-device",
      "virtio-blk-pci,drive=esp", "-serial", "file:" + folder + "/com1.log", "-serial",
      "file:" + folder + "/com2.log", "-fw_cfg",
      "name=opt/lih/scenario,file=" + folder + "/scenario.bin",
      // The execution log's blocks below 1 MiB, in this file.
      "-dfilter", "0..0xfffff", "-D", folder + "/qemu.log"};
  if (wholeBoot)
    arguments.insert(arguments.end(), {"-trace", kPortWriteEvent, "-d", kExecutionLog});
  return arguments;
}

// Whether COM2's log holds the producer's first line, which it writes
// before it waits for the execution log.
bool ProducerBegan(const fs::path &com2) {
  std::ifstream in(com2);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "lihscn: begin\r")
      return true;
  }
  return false;
}

// Runs QEMU to its end: the port-write trace and the execution log on once
// the producer runs (the boot before it, all of OVMF's phases, runs chained
// and unlogged), then the producer let go.
ProcessEnd RunQemu(const fs::path &run) {
  const bool wholeBoot = LogsWholeBoot();
  QemuProcess qemu(QemuArguments(run, wholeBoot), (run / "qemu-output.txt").string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBootSeconds);
  while (qemu.Running() && std::chrono::steady_clock::now() < deadline) {
    if (ProducerBegan(run / "com2.log")) {
      if (!wholeBoot) {
        qemu.Human(std::string("trace-event ") + kPortWriteEvent + " on", deadline);
        qemu.Human(std::string("log ") + kExecutionLog, deadline);
      }
      qemu.Human("o /b " + HexText(TEST_SERIAL_BASE + R_UART_SCR) + " " +
                     HexText(SCENARIO_LOG_ON_VALUE),
                 deadline);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return qemu.Wait(deadline);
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

    const ProcessEnd end = RunQemu(run.Path());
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
