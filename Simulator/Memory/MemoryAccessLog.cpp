/*
 * Keeps the accesses in the order they were recorded, in one vector behind a mutex. Readers get
 * copies, so a result stays valid while other threads record. Size() can serve as a mark to pass
 * to EntriesFrom() later, as long as Clear() does not come between.
 */
#include "Simulator/Memory/MemoryAccessLog.h"

#include <cstdio>

namespace sim {

std::string ToString(const MemoryAccess &access) {
  // A 32-bit write reads "write32 [0x24] 0xf0000120"; the longest text fits well within the
  // buffer.
  const char *kind = access.kind == MemoryAccessKind::Read    ? "read"
                     : access.kind == MemoryAccessKind::Write ? "write"
                                                              : "exchange";
  char text[96];
  std::snprintf(text, sizeof text, "%s%u [0x%llx] 0x%llx", kind, access.width,
                static_cast<unsigned long long>(access.address),
                static_cast<unsigned long long>(access.value));
  return text;
}

std::ostream &operator<<(std::ostream &out, const MemoryAccess &access) {
  return out << ToString(access);
}

void MemoryAccessLog::Record(const MemoryAccess &access) {
  // Tested before locking, so a disabled log costs no lock; a call already past this test still
  // appends.
  if (!Enabled())
    return;
  std::lock_guard lock(mutex_);
  entries_.push_back(access);
}

std::vector<MemoryAccess> MemoryAccessLog::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t MemoryAccessLog::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<MemoryAccess> MemoryAccessLog::EntriesFrom(size_t first) const {
  std::lock_guard lock(mutex_);
  // Covers a mark equal to the size and one left too high by Clear().
  if (first >= entries_.size())
    return {};
  return {entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end()};
}

std::vector<MemoryAccess> MemoryAccessLog::Within(uint64_t base, uint64_t length,
                                                  MemoryAccessKind kind) const {
  std::lock_guard lock(mutex_);
  std::vector<MemoryAccess> found;
  for (const MemoryAccess &access : entries_) {
    // The width is in bits: 32 bits at 0x1E end at 0x22 and so touch a range starting at 0x20.
    const uint64_t end = access.address + access.width / 8;
    if (access.kind == kind && access.address < base + length && end > base) {
      found.push_back(access);
    }
  }
  return found;
}

void MemoryAccessLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

} // namespace sim
