#include "Tools/LegacyHookSim/Qemu/QemuRefusals.h"

#include <cstdio>

#include "Platform/Host/HostSettings.h"
#include "Tests/Firmware/ScenarioProducer/ScenarioBlob.h"
#include "Tools/LegacyHookSim/BadInput.h"

namespace lhs {
namespace {

// The one setting that lives in the image's writable data, where pcd-patch
// changes it in a copy of the built driver.
constexpr const char *kPatchableSetting = "PcdDebugRuntimeLevel";
// CMOS indexes 0x00-0x0D are the real-time clock's time, alarm and status
// registers in QEMU's RTC; writing them changes the clock, not RAM.
constexpr uint8_t kFirstCmosRamIndex = 0x0E;
// Int86 enters the interrupt with the caller's arithmetic flags and DF
// only (IF, TF, IOPL and NT clear: OVMF's interrupts stay masked while the
// processor is in real mode); bit 1 always reads as 1.
constexpr uint16_t kFlagsInt86Passes = 0x0CD5 | 0x0002;
constexpr size_t kProducerRecords = SCENARIO_RECORD_MAX;
// Under QEMU the 8254 runs on the host's clock: ticks come at 18.2 Hz of
// real time, and the firmware run is bounded at 240 s in all.
constexpr uint64_t kFirmwareIdleTicks = 1820;

[[noreturn]] void Cannot(const std::string &path, const std::string &reason) {
  throw BadInput(path + ": OVMF under QEMU cannot express this: " + reason);
}

void RefuseSettings(const Scenario &scenario) {
  host::ResetSettings();
  for (const SettingValue &setting : scenario.settings) {
    if (setting.name != kPatchableSetting && host::GetSetting(setting.name) != setting.value)
      Cannot(setting.path, "a build-time constant of the firmware image; only " +
                               std::string(kPatchableSetting) + " can be patched into a copy");
  }
  if (scenario.uartPciDevicePath && !scenario.uartPciDevicePath->empty())
    Cannot("settings.PcdUartPciDevicePath", "a build-time constant of the firmware image");
}

void RefuseUart(const UartDescription &uart) {
  if (uart.state == UartState::Absent || uart.state == UartState::Stuck)
    Cannot("machine.uart.state", "QEMU's COM1 is always present and always transmits");
  if (uart.variant != UartVariant::Uart16550)
    Cannot("machine.uart.variant", "QEMU's serial port is a 16550 with 16-byte FIFOs");
  if (uart.msr != 0)
    Cannot("machine.uart.msr", "QEMU drives the modem status lines of its file backend itself");
  if (uart.fifoOffAfterBursts)
    Cannot("machine.uart.fifoOffAfterBursts",
           "no other software reprograms COM1 while the driver runs");
}

void RefuseMachine(const MachineDescription &machine) {
  for (const auto &[index, value] : machine.cmos) {
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", index);
    if (index < kFirstCmosRamIndex)
      Cannot("machine.cmos." + std::string(key),
             "indexes below 0x0E are the real-time clock's registers, not RAM");
  }
  RefuseUart(machine.uart);
  if (!machine.superIo.present)
    Cannot("machine.superIo.present", "q35 decodes COM1 whether or not a Super I/O answers");
  switch (machine.pageZero.mapping) {
  case PageZeroMapping::Page4k:
    break;
  case PageZeroMapping::Page1g:
    Cannot("machine.pageZero.mapping", "QEMU's default processor has no 1 GiB pages");
  case PageZeroMapping::Page2m:
  case PageZeroMapping::Unmapped:
    Cannot("machine.pageZero.mapping",
           "the firmware producer maps page 0 by a 4 KiB entry of its own, and only so");
  }
  if (machine.pageZero.entry && (*machine.pageZero.entry & 0x000FFFFFFFFFF000ULL) != 0)
    Cannot("machine.pageZero.entry",
           "the entry of page 0 must map frame 0, where the vector table is");
  if (!machine.pci.empty())
    Cannot("machine.pci", "QEMU builds its own PCI topology");
}

void RefuseIdle(const Scenario &scenario, std::optional<uint64_t> idleTicks) {
  if (!idleTicks)
    return;
  if (!scenario.machine.legacyBios.present)
    Cannot("machine.legacyBios.present",
           "--idle-ticks runs through the provider's real-mode idle, and the scenario has no "
           "provider");
  if (*idleTicks > kFirmwareIdleTicks)
    Cannot("--idle-ticks " + std::to_string(*idleTicks),
           "the firmware's timer ticks at 18.2 Hz of real time; at most " +
               std::to_string(kFirmwareIdleTicks) + " ticks (100 s) fit in the run");
}

void RefuseInvocations(const Scenario &scenario, const std::vector<InvokeRequest> &invocations) {
  if (!invocations.empty() && !scenario.machine.legacyBios.present)
    Cannot("machine.legacyBios.present",
           "--invoke runs through the provider's Int86, and the scenario has no provider");
  for (const InvokeRequest &invocation : invocations) {
    const uint16_t flags = invocation.registers.values[sim::kRegisterCount - 1];
    if ((flags & ~kFlagsInt86Passes) != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "--invoke 0x%02X: flags 0x%04X", invocation.vector, flags);
      Cannot(text, "Int86 runs the interrupt with IF, TF, IOPL and NT clear; pass the flags "
                   "without them (flags=0x0002 for none)");
    }
  }
}

} // namespace

void RefuseWhatFirmwareCannotExpress(const Scenario &scenario, const CommandLine &line) {
  if (line.trace)
    Cannot("--trace", "the firmware run records no access trace");
  if (line.vcd)
    Cannot("--vcd", "the firmware run records no waveform");
  RefuseSettings(scenario);
  // Legacy BIOS faults are the producer's to inject, over the provider's
  // services; the boot services are OVMF's own.
  if (!scenario.bootServiceFaults.empty())
    Cannot("bootServices.faults[0]", "OVMF's boot services cannot be made to fail on request");
  RefuseMachine(scenario.machine);
  RefuseInvocations(scenario, line.invocations);
  RefuseIdle(scenario, line.idleTicks);
  if (scenario.records.size() > kProducerRecords)
    Cannot("records[" + std::to_string(kProducerRecords) + "]",
           "the firmware producer publishes at most " + std::to_string(kProducerRecords) +
               " records");
}

} // namespace lhs
