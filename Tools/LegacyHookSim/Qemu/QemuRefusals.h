// What a scenario may ask of the firmware world. OVMF under QEMU is a real
// machine: its settings are compiled into the driver, its boot services
// cannot be made to fail, its COM1 is QEMU's 16550 and its PCI topology is
// what QEMU builds. A scenario that needs anything else is refused with the
// key that asks for it, before anything is prepared.
#pragma once

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

// Throws BadInput "KEY.PATH: OVMF under QEMU cannot ...: reason". Resets the
// host settings to their as-built values to compare against them.
void RefuseWhatFirmwareCannotExpress(const Scenario &scenario, const CommandLine &line);

} // namespace lhs
