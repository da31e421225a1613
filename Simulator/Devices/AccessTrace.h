// The ordered trace of every port and MMIO access the buses carry. Listeners
// see each access as it happens (a tool streams them, a test watches for
// one); the trace itself keeps the accesses for later reading unless told
// not to, so a long run can be observed in bounded memory. Counts and the
// running total are kept either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

enum class AccessKind { PortRead, PortWrite, MmioRead, MmioWrite };

struct Access {
  AccessKind kind;
  unsigned width; // bits: 8, 16 or 32
  uint64_t address;
  uint64_t value;
  friend bool operator==(const Access &, const Access &) = default;
};

std::string ToString(const Access &access);
std::ostream &operator<<(std::ostream &out, const Access &access);

inline Access PortWrite(unsigned width, uint64_t port, uint64_t value) {
  return {AccessKind::PortWrite, width, port, value};
}
inline Access PortRead(unsigned width, uint64_t port, uint64_t value) {
  return {AccessKind::PortRead, width, port, value};
}
inline Access MmioWrite(unsigned width, uint64_t address, uint64_t value) {
  return {AccessKind::MmioWrite, width, address, value};
}
inline Access MmioRead(unsigned width, uint64_t address, uint64_t value) {
  return {AccessKind::MmioRead, width, address, value};
}

class AccessTrace {
public:
  using Listener = std::function<void(const Access &)>;

  void Record(const Access &access) {
    ++total_;
    ++counts_[static_cast<size_t>(access.kind)];
    for (const Listener &listener : listeners_)
      listener(access);
    if (keepEntries_)
      entries_.push_back(access);
  }

  // Listeners run in the order added, on every access from then on.
  void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  // Whether accesses from now on are kept for Entries() (they are by default).
  void KeepEntries(bool keep) { keepEntries_ = keep; }

  const std::vector<Access> &Entries() const { return entries_; }
  // Accesses recorded since the start or the last Clear, kept or not.
  size_t Total() const { return total_; }
  size_t Count(AccessKind kind) const { return counts_[static_cast<size_t>(kind)]; }
  void Clear();

private:
  std::vector<Access> entries_;
  std::vector<Listener> listeners_;
  std::array<size_t, 4> counts_{};
  size_t total_ = 0;
  bool keepEntries_ = true;
};

} // namespace sim
