// The ordered log of the driver's physical-memory accesses, as the host
// platform backend made them: what was read or written, in program order.
// Tests read it to check the order of the words written into the vector
// table and into a handler's link. Recording is thread-safe and can be
// switched off for stress runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

enum class MemoryAccessKind { Read, Write, Exchange };

struct MemoryAccess {
  MemoryAccessKind kind;
  unsigned width; // bits: 8, 16, 32 or 64
  uint64_t address;
  uint64_t value; // read: the value returned; write: the value stored; exchange: the new value
  friend bool operator==(const MemoryAccess &, const MemoryAccess &) = default;
};

std::string ToString(const MemoryAccess &access);
std::ostream &operator<<(std::ostream &out, const MemoryAccess &access);

inline MemoryAccess MemoryRead(unsigned width, uint64_t address, uint64_t value) {
  return {MemoryAccessKind::Read, width, address, value};
}
inline MemoryAccess MemoryWrite(unsigned width, uint64_t address, uint64_t value) {
  return {MemoryAccessKind::Write, width, address, value};
}

class MemoryAccessLog {
public:
  void Record(const MemoryAccess &access);
  // A copy, taken under the lock.
  std::vector<MemoryAccess> Entries() const;
  // A copy of the entries from index `first` on (those logged since the
  // log held `first`).
  std::vector<MemoryAccess> EntriesFrom(size_t first) const;
  // How many accesses were logged, without copying them.
  size_t Size() const;
  // The accesses of one kind that touch [base, base + length).
  std::vector<MemoryAccess> Within(uint64_t base, uint64_t length, MemoryAccessKind kind) const;
  void Clear();
  void SetEnabled(bool enabled) { enabled_.store(enabled); }
  bool Enabled() const { return enabled_.load(); }

private:
  mutable std::mutex mutex_;
  std::vector<MemoryAccess> entries_;
  std::atomic<bool> enabled_{true};
};

} // namespace sim
