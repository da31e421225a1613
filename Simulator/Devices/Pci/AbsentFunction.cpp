/*
 * Records a breach for a configuration access to a function that is not there, except for a vendor
 * ID probe.
 */
#include "Simulator/Devices/Pci/AbsentFunction.h"

#include <cstdio>

#include "Simulator/Binding.h"

namespace sim {

namespace {
constexpr unsigned kVendorIdRegister = 0x00;
constexpr unsigned kVendorIdBits = 16;
} // namespace

void ReportAbsentFunctionAccess(bool write, uint8_t bus, uint8_t device, uint8_t function,
                                unsigned reg, unsigned width) {
  // A 32-bit read at register 0 passes because it covers the vendor ID; an 8-bit one is reported.
  if (!write && reg == kVendorIdRegister && width <= 32 && width >= kVendorIdBits)
    return;
  char text[112];
  std::snprintf(text, sizeof text,
                "configuration %s%u of absent function %02x:%02x.%x at register 0x%03x",
                write ? "write" : "read", width, bus, device, function, reg);
  RecordRuleBreach("PCI", text);
}

} // namespace sim
