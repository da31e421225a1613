/*
 * Gives driver tests a small PCI machine and turns its raw bus trace into configuration accesses
 * they can compare and print. The constructor puts the timer on the port bus and binds both buses
 * for the code under test. ConfigAccesses() filters the trace afresh at each call, and
 * ConfigWrites() and Touched() build on it.
 */
#include "Tests/Support/PciTestMachine.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "Platform/Host/HostSettings.h"

namespace test {

// Undoes the packing of Cfg(): an 8-bit write of 1 to 0xE0018 prints as "cfg-write8 00:1c.0+018 =
// 0x1".
std::ostream &operator<<(std::ostream &out, const ConfigAccess &access) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%u %02x:%02x.%x+%03x = 0x%llx",
                access.write ? "cfg-write" : "cfg-read", access.width, access.address >> 20,
                (access.address >> 15) & 0x1F, (access.address >> 12) & 0x7, access.address & 0xFFF,
                static_cast<unsigned long long>(access.value));
  return out << text;
}

// Gives the same value for any offset and width, and leaves no record of the read.
uint64_t RegisterRecorder::Read(uint64_t, unsigned) {
  return readValue;
}

void RegisterRecorder::Write(uint64_t offset, unsigned, uint64_t value) {
  writes.emplace_back(offset, value);
}

namespace {
sim::Binding Parts(sim::PortBus &ports, sim::MmioBus &mmio) {
  sim::Binding parts;
  parts.ports = &ports;
  parts.mmio = &mmio;
  return parts;
}
} // namespace

// binding_ is the last member declared, so the buses it points to are built before it and
// destroyed after it.
PciTestMachine::PciTestMachine() : binding_(Parts(ports, mmio)) {
  ports.Map(sim::Pit8254::kCounterPorts, sim::Pit8254::kCounterPortCount, timer.Counters());
  ports.Map(sim::Pit8254::kPortB, 1, timer.PortB());
}

std::vector<ConfigAccess> PciTestMachine::ConfigAccesses() const {
  std::vector<ConfigAccess> accesses;
  const uint64_t base = pci.ConfigBase();
  for (const sim::Access &access : trace.Entries()) {
    const bool mmio =
        access.kind == sim::AccessKind::MmioRead || access.kind == sim::AccessKind::MmioWrite;
    // The lower bound is tested first, since the unsigned subtraction would wrap for an address
    // below the window. Configuration accesses made through I/O ports are left out.
    if (!mmio || access.address < base || access.address - base >= sim::PciExpress::kWindowSize) {
      continue;
    }
    accesses.push_back({access.kind == sim::AccessKind::MmioWrite, access.width,
                        static_cast<uint32_t>(access.address - base), access.value});
  }
  return accesses;
}

std::vector<ConfigAccess> PciTestMachine::ConfigWrites() const {
  std::vector<ConfigAccess> writes;
  for (const ConfigAccess &access : ConfigAccesses()) {
    if (access.write)
      writes.push_back(access);
  }
  return writes;
}

bool PciTestMachine::Touched(uint32_t functionAndRegister) const {
  for (const ConfigAccess &access : ConfigAccesses()) {
    const uint32_t bytes = access.width / 8;
    // Compares by byte, so a 32-bit access at register 0x04 also touches 0x06; reads count as well
    // as writes.
    if (functionAndRegister >= access.address && functionAndRegister < access.address + bytes) {
      return true;
    }
  }
  return false;
}

void UsePath(const std::vector<UART_PCI_PATH_ENTRY> &path, bool useMmio) {
  // A refused path returns from this helper alone, leaving PcdUartUseMmio unset while the calling
  // test runs on.
  ASSERT_EQ(host::SetUartPciDevicePath(path), std::nullopt);
  ASSERT_EQ(host::SetSetting("PcdUartUseMmio", useMmio ? 1 : 0), std::nullopt);
}

} // namespace test
