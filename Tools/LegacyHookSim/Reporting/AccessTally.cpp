#include "Tools/LegacyHookSim/Reporting/AccessTally.h"

#include "Simulator/Devices/Pci/PciExpress.h"

namespace lhs {

AccessTally::AccessTally(sim::AccessTrace &trace, uint64_t configWindowBase)
    : trace_(trace), configWindowBase_(configWindowBase) {
  trace.AddListener([this](const sim::Access &access) { Count(access); });
}

// Runs on every access of the run: kept to a few compares, with the map
// update for the rarer writes out of line.
void AccessTally::Count(const sim::Access &access) {
  configuration_ += sim::IsConfigurationAccess(access, configWindowBase_);
  if (access.kind == sim::AccessKind::PortWrite || access.kind == sim::AccessKind::MmioWrite)
    NoteWrite(access);
}

void AccessTally::NoteWrite(const sim::Access &access) {
  lastWrites_[{access.kind, access.address}] = access.value;
}

size_t AccessTally::Port() const {
  return trace_.Count(sim::AccessKind::PortRead) + trace_.Count(sim::AccessKind::PortWrite);
}

size_t AccessTally::Mmio() const {
  return trace_.Count(sim::AccessKind::MmioRead) + trace_.Count(sim::AccessKind::MmioWrite);
}

std::optional<uint64_t> AccessTally::LastWrite(sim::AccessKind kind, uint64_t address) const {
  const auto it = lastWrites_.find({kind, address});
  if (it == lastWrites_.end())
    return std::nullopt;
  return it->second;
}

} // namespace lhs
