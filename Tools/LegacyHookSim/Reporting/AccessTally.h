// What the report needs of the bus trace, gathered as the accesses happen,
// so that the trace need not keep them: counts by bus and of configuration
// accesses, and the last value written to each address. The trace counts
// by bus itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "Simulator/Devices/AccessTrace.h"

namespace lhs {

class AccessTally {
public:
  // Listens on `trace` from now on; `configWindowBase` is where the PCI
  // Express window starts on the memory bus.
  AccessTally(sim::AccessTrace &trace, uint64_t configWindowBase);
  AccessTally(const AccessTally &) = delete;
  AccessTally &operator=(const AccessTally &) = delete;

  size_t Port() const;
  size_t Mmio() const;
  size_t Configuration() const { return configuration_; }
  // The last value written by an access of `kind` to `address`, if any.
  std::optional<uint64_t> LastWrite(sim::AccessKind kind, uint64_t address) const;

private:
  void Count(const sim::Access &access);
  [[gnu::noinline]] void NoteWrite(const sim::Access &access);

  const sim::AccessTrace &trace_;
  uint64_t configWindowBase_;
  size_t configuration_ = 0;
  std::map<std::pair<sim::AccessKind, uint64_t>, uint64_t> lastWrites_;
};

} // namespace lhs
