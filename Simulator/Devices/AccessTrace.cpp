/*
 * Turns accesses into text and keeps the masks that decide which kinds a trace may merely count.
 */
#include "Simulator/Devices/AccessTrace.h"

#include <cstdio>

namespace sim {

std::string ToString(const Access &access) {
  static const char *const kNames[] = {"in", "out", "mmio-read", "mmio-write"};
  char text[96];
  std::snprintf(text, sizeof text, "%s%u 0x%llx = 0x%llx", kNames[static_cast<int>(access.kind)],
                access.width, static_cast<unsigned long long>(access.address),
                static_cast<unsigned long long>(access.value));
  return text;
}

std::ostream &operator<<(std::ostream &out, const Access &access) {
  return out << ToString(access);
}

void AccessTrace::AddListener(Listener listener, std::initializer_list<AccessKind> kinds) {
  unsigned bits = 0;
  for (const AccessKind kind : kinds)
    bits |= KindBit(kind);
  listeners_.push_back({std::move(listener), bits});
  watchedKinds_ |= bits;
  // The mask is non-zero only after KeepEntries(false). A kind that gains a listener must leave
  // it, or CountUnwatched would count its accesses without telling the listener.
  unwatchedKinds_ &= ~bits;
}

void AccessTrace::Clear() {
  entries_.clear();
  counts_ = {};
  total_ = 0;
}

} // namespace sim
