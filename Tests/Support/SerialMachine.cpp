/*
 * Picks accesses out of the machine's trace in the order they were made, by device or by single
 * register, and supplies options for a machine whose serial port is already set up.
 */
#include "Tests/Support/SerialMachine.h"

#include <algorithm>

namespace test {

std::vector<sim::Access> SerialMachine::UartAndCmosTrace(uint64_t base) const {
  std::vector<sim::Access> selected;
  for (const sim::Access &access : devices_.trace.Entries()) {
    // Tests the address alone, so base may be a port or a memory address; the CMOS test needs the
    // kind too, as 0x70 could also be a memory address.
    const bool uart = access.address >= base && access.address < base + 8;
    const bool cmos =
        (access.kind == sim::AccessKind::PortRead || access.kind == sim::AccessKind::PortWrite) &&
        (access.address == 0x70 || access.address == 0x71);
    if (uart || cmos)
      selected.push_back(access);
  }
  return selected;
}

std::vector<sim::Access> SerialMachine::RegisterTrace(uint64_t address) const {
  std::vector<sim::Access> selected;
  for (const sim::Access &access : devices_.trace.Entries()) {
    // Matches the starting address only, for accesses of any kind.
    if (access.address == address)
      selected.push_back(access);
  }
  return selected;
}

size_t SerialMachine::Count(sim::AccessKind kind, uint64_t address) const {
  const auto &entries = devices_.trace.Entries();
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto &a) {
    return a.kind == kind && a.address == address;
  }));
}

sim::PlatformOptions ProgrammedCom1() {
  sim::PlatformOptions options;
  options.serialEnabledByEarlierFirmware = true;
  options.uart.programmed = true;
  return options;
}

} // namespace test
