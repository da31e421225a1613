// A scenario run in OVMF under QEMU (TCG, q35, as the QEMU cases boot it):
// the producer as boot application with the provider and the driver on a
// FAT folder, the driver patched with the scenario's debug level, the
// scenario in fw_cfg, and QEMU's port-write trace and execution log from
// the producer's start on (over the whole boot with LIH_QEMU_FULL_LOG set)
// in its log file. The scenario must have passed
// RefuseWhatFirmwareCannotExpress.
//
// The firmware images come from LIH_FIRMWARE_DIR (default: this source
// tree's build/firmware), OVMF from LIH_OVMF_DIR (default /usr/share/OVMF).
// The run's folder is removed afterwards unless the run failed or
// LIH_QEMU_KEEP is set; a failure names it.
#pragma once

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/JsonFields.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

Json RunFirmware(const Scenario &scenario, const CommandLine &line);

} // namespace lhs
