#include "Tools/LegacyHookSim/AccessTally.h"

#include "Simulator/Devices/PciExpress.h"

namespace lhs {
namespace {
// Configuration mechanism #1: a dword address at 0xCF8, data at 0xCFC-0xCFF.
constexpr uint64_t kConfigDataPort = 0xCFC;
} // namespace

AccessTally::AccessTally(sim::AccessTrace &trace, uint64_t configWindowBase)
    : trace_(trace), configWindowBase_(configWindowBase) {
  trace.AddListener([this](const sim::Access &access) { Count(access); });
}

void AccessTally::Count(const sim::Access &access) {
  switch (access.kind) {
  case sim::AccessKind::PortRead:
  case sim::AccessKind::PortWrite:
    configuration_ += access.address - kConfigDataPort < 4 ? 1 : 0;
    break;
  case sim::AccessKind::MmioRead:
  case sim::AccessKind::MmioWrite:
    configuration_ += access.address - configWindowBase_ < sim::PciExpress::kWindowSize ? 1 : 0;
    break;
  }
  if (access.kind == sim::AccessKind::PortWrite || access.kind == sim::AccessKind::MmioWrite)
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
