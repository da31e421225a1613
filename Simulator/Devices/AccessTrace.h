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
#include <initializer_list>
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
    const unsigned kind = KindBit(access.kind);
    for (const Watcher &watcher : listeners_) {
      if ((watcher.kinds & kind) != 0)
        watcher.listener(access);
    }
    if (keepEntries_)
      entries_.push_back(access);
  }

  // Listeners run in the order added, on every access of the kinds given
  // (all of them by default) from then on.
  void AddListener(Listener listener) {
    AddListener(std::move(listener), {AccessKind::PortRead, AccessKind::PortWrite,
                                      AccessKind::MmioRead, AccessKind::MmioWrite});
  }
  void AddListener(Listener listener, std::initializer_list<AccessKind> kinds);
  // Whether accesses from now on are kept for Entries() (they are by default).
  void KeepEntries(bool keep) {
    keepEntries_ = keep;
    unwatchedKinds_ = keep ? 0 : ~watchedKinds_;
  }

  // An access of `kind` that nothing would keep or show to a listener needs
  // only counting: this counts it and returns true. Otherwise it counts
  // nothing and returns false, and the access is for Record. A bus serving
  // a poll nobody watches builds no Access for it.
  [[gnu::always_inline]] bool CountUnwatched(AccessKind kind) {
    if ((unwatchedKinds_ & KindBit(kind)) == 0)
      return false;
    ++total_;
    ++counts_[static_cast<size_t>(kind)];
    return true;
  }

  const std::vector<Access> &Entries() const { return entries_; }
  // Accesses recorded since the start or the last Clear, kept or not.
  size_t Total() const { return total_; }
  size_t Count(AccessKind kind) const { return counts_[static_cast<size_t>(kind)]; }
  void Clear();

private:
  struct Watcher {
    Listener listener;
    unsigned kinds; // KindBit of each kind it sees
  };
  static unsigned KindBit(AccessKind kind) { return 1u << static_cast<unsigned>(kind); }

  std::vector<Access> entries_;
  std::vector<Watcher> listeners_;
  unsigned watchedKinds_ = 0;
  // The kinds nothing keeps or listens to: one test per served poll.
  unsigned unwatchedKinds_ = 0;
  std::array<size_t, 4> counts_{};
  size_t total_ = 0;
  bool keepEntries_ = true;
};

} // namespace sim
