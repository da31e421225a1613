/*
 * Keeps the broken rules as entries in one mutex-guarded vector and hands them out as copies.
 * Record stamps an entry with the cause in force, CompleteRead later fills in the value of a read,
 * and Expect flags entries so that Unexpected leaves them out. The entry count is mirrored in an
 * atomic that changes only under the lock, so Size can be polled without taking it. The text
 * functions build on each other, and Expect searches the text that Describe yields.
 */
#include "Simulator/RuleBreaches.h"

#include <cstdio>

#include "Simulator/Devices/AccessTrace.h"

namespace sim {

BreachAccess FromBusAccess(const Access &access) {
  // Indexed by the numeric value of access.kind, so the order here must follow that enumeration.
  static constexpr BreachAccessKind kKinds[] = {
      BreachAccessKind::PortRead, BreachAccessKind::PortWrite, BreachAccessKind::MmioRead,
      BreachAccessKind::MmioWrite};
  return {kKinds[static_cast<size_t>(access.kind)], access.width, access.address, access.value};
}

const char *KindName(BreachAccessKind kind) {
  switch (kind) {
  case BreachAccessKind::PortRead:
    return "portRead";
  case BreachAccessKind::PortWrite:
    return "portWrite";
  case BreachAccessKind::MmioRead:
    return "mmioRead";
  case BreachAccessKind::MmioWrite:
    return "mmioWrite";
  case BreachAccessKind::MemoryRead:
    return "memoryRead";
  case BreachAccessKind::MemoryWrite:
    return "memoryWrite";
  }
  return "?";
}

std::string ToString(const BreachAccess &access) {
  const bool write = access.kind == BreachAccessKind::PortWrite ||
                     access.kind == BreachAccessKind::MmioWrite ||
                     access.kind == BreachAccessKind::MemoryWrite;
  const char *space = "memory";
  if (access.kind == BreachAccessKind::PortRead || access.kind == BreachAccessKind::PortWrite)
    space = "port";
  else if (access.kind == BreachAccessKind::MmioRead || access.kind == BreachAccessKind::MmioWrite)
    space = "MMIO";
  // Rounds up to whole hex digits: 8 bits give (8 + 3) / 4 = 2, 32 bits give 8. It is a minimum
  // width, so a larger value is still printed in full.
  const int digits = static_cast<int>((access.width + 3) / 4);
  char text[128];
  std::snprintf(text, sizeof text, "%u-bit %s of 0x%0*llx %s %s 0x%llx", access.width,
                write ? "write" : "read", digits, static_cast<unsigned long long>(access.value),
                write ? "to" : "from", space, static_cast<unsigned long long>(access.address));
  return text;
}

std::string Describe(const RuleBreach &breach) {
  std::string text = breach.device + ": ";
  if (breach.access)
    text += ToString(*breach.access) + ": ";
  return text + breach.rule;
}

std::string ToString(const RuleBreach &breach) {
  std::string text = Describe(breach);
  if (breach.count > 1)
    text += " (" + std::to_string(breach.count) + " times)";
  return text + " [" + breach.cause + ", at port/MMIO access " + std::to_string(breach.place.bus) +
         " and memory access " + std::to_string(breach.place.memory) + "]";
}

// Any cause the caller filled in is replaced by the current one. A counted repeat matches on
// cause, device and rule alone, so the kept entry shows the access and place of the first
// occurrence. Entries already expected absorb no repeats: the same breach after Expect opens a
// new, unexpected entry.
void RuleBreaches::Record(RuleBreach breach, BreachRepeats repeats) {
  std::lock_guard lock(mutex_);
  breach.cause = cause_;
  if (repeats == BreachRepeats::Counted) {
    for (Entry &entry : entries_) {
      const RuleBreach &kept = entry.breach;
      if (!entry.expected && kept.cause == breach.cause && kept.device == breach.device &&
          kept.rule == breach.rule) {
        ++entry.breach.count;
        return;
      }
    }
  }
  entries_.push_back({std::move(breach)});
  size_.store(entries_.size(), std::memory_order_release);
}

// With `first` = 3 and five entries, entries 3 and 4 are examined. The comparison covers the value
// too, so `read` must carry the same value as when it was recorded. A counted repeat adds no entry
// and so does not raise Size().
void RuleBreaches::CompleteRead(size_t first, const BreachAccess &read, uint64_t value) {
  // Nearly every read breaks nothing: no lock for those.
  if (Size() <= first)
    return;
  std::lock_guard lock(mutex_);
  for (size_t i = first; i < entries_.size(); ++i) {
    std::optional<BreachAccess> &access = entries_[i].breach.access;
    if (access && *access == read)
      access->value = value;
  }
}

size_t RuleBreaches::Size() const {
  return size_.load(std::memory_order_acquire);
}

std::string RuleBreaches::SetCause(std::string cause) {
  std::lock_guard lock(mutex_);
  std::swap(cause_, cause);
  return cause;
}

void RuleBreaches::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  size_.store(0, std::memory_order_release);
  cause_ = kDriverCause;
}

size_t RuleBreaches::Expect(std::string_view text) {
  std::lock_guard lock(mutex_);
  size_t marked = 0;
  for (Entry &entry : entries_) {
    // Cause, place and count are not part of this text and cannot be matched. An empty `text`
    // matches every entry not yet expected.
    if (!entry.expected && Describe(entry.breach).find(text) != std::string::npos) {
      entry.expected = true;
      marked += entry.breach.count;
    }
  }
  return marked;
}

std::vector<RuleBreach> RuleBreaches::All() const {
  std::lock_guard lock(mutex_);
  std::vector<RuleBreach> all;
  for (const Entry &entry : entries_)
    all.push_back(entry.breach);
  return all;
}

std::vector<RuleBreach> RuleBreaches::Unexpected() const {
  std::lock_guard lock(mutex_);
  std::vector<RuleBreach> left;
  for (const Entry &entry : entries_) {
    if (!entry.expected)
      left.push_back(entry.breach);
  }
  return left;
}

std::vector<RuleBreach> RuleBreaches::CausedBy(std::string_view cause) const {
  std::lock_guard lock(mutex_);
  std::vector<RuleBreach> caused;
  for (const Entry &entry : entries_) {
    if (entry.breach.cause == cause)
      caused.push_back(entry.breach);
  }
  return caused;
}

} // namespace sim
