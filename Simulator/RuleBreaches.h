// Every hardware rule broken on the bound machine, in the order it was
// broken: UART register misuse and transmit overruns, page faults, writes
// refused by CR0.WP, breakpoints, other processor rules, 8254 misuse and
// configuration accesses the PCI topology refuses. This log is the only
// record of them: a device keeps no list of its own, so a test, the
// scenario tool and a fuzzer all read the same entries.
//
// An entry names the device, the rule, the access that broke it (when an
// access did), its place among the machine's accesses and who was running:
// the driver's start-up and notifications, an invocation of an installed
// handler or the idle. A test that provokes a breach on purpose marks it
// expected; at the end of the binding whatever is left unexpected goes to
// the handler that the test runner installs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Access;

enum class BreachAccessKind { PortRead, PortWrite, MmioRead, MmioWrite, MemoryRead, MemoryWrite };

// The access that broke a rule: a port or MMIO access on a bus, or a
// physical-memory access of the processor. Width in bits.
struct BreachAccess {
  BreachAccessKind kind;
  unsigned width;
  uint64_t address;
  uint64_t value;
  friend bool operator==(const BreachAccess &, const BreachAccess &) = default;
};

BreachAccess FromBusAccess(const Access &access);
// "portRead", "portWrite", "mmioRead", "mmioWrite", "memoryRead", "memoryWrite".
const char *KindName(BreachAccessKind kind);
// "32-bit write of 0x00000041 to port 0x3f8".
std::string ToString(const BreachAccess &access);

// Where a breach happened: the index of the port/MMIO access that broke it
// in the bus trace (or how many the trace held, for a breach of no bus
// access), and how many physical-memory accesses the driver had made.
struct TracePlace {
  size_t bus = 0;
  size_t memory = 0;
};

// Who was running when a rule was broken.
inline constexpr std::string_view kDriverCause = "driver";

struct RuleBreach {
  std::string device; // "UART", "timer", "PCI", "CPU", "memory", ...
  std::string rule;
  std::optional<BreachAccess> access;
  TracePlace place;
  std::string cause{kDriverCause}; // "driver", "invocations[N]", "idle"
  uint64_t count = 1;              // a counted rule: how often this cause broke it
};

// "UART: 32-bit write of 0x00000041 to port 0x3f8: the registers are 8 bits wide".
std::string Describe(const RuleBreach &breach);
// Describe(), then who was running and the place.
std::string ToString(const RuleBreach &breach);

// Whether each breach is an entry of its own or the first one stands for
// all its repeats (a byte lost into a full FIFO: millions of them would
// cost memory and say nothing more).
enum class BreachRepeats { Stored, Counted };

class RuleBreaches {
public:
  void Record(RuleBreach breach, BreachRepeats repeats = BreachRepeats::Stored);
  // A read's value is known only once the device answered: fills it into
  // the entries recorded from `first` on for that read.
  void CompleteRead(size_t first, const BreachAccess &read, uint64_t value);
  size_t Size() const;

  // Who runs from now on; returns who ran before.
  std::string SetCause(std::string cause);
  // Back to a new log: no entry, the driver running.
  void Clear();

  // Marks every not yet expected breach whose Describe() text contains
  // `text` as expected, and returns how many breaches it marked (a counted
  // entry marks its count), for the test to check.
  size_t Expect(std::string_view text);
  std::vector<RuleBreach> All() const;
  std::vector<RuleBreach> Unexpected() const;
  std::vector<RuleBreach> CausedBy(std::string_view cause) const;

private:
  struct Entry {
    RuleBreach breach;
    bool expected = false;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  // entries_.size(), readable without the lock: every bus access asks it.
  std::atomic<size_t> size_ = 0;
  std::string cause_{kDriverCause};
};

// Sets who runs for as long as it lives, on the bound log.
class ScopedBreachCause {
public:
  explicit ScopedBreachCause(std::string cause);
  ~ScopedBreachCause();
  ScopedBreachCause(const ScopedBreachCause &) = delete;
  ScopedBreachCause &operator=(const ScopedBreachCause &) = delete;

private:
  RuleBreaches *log_;
  std::string previous_;
};

// A test runner installs one; it is called at the end of each binding that
// owns its log and has unexpected breaches in it. Without one, a binding
// that owns its log stops the program at the first breach: a broken rule
// is never dropped silently.
using UnexpectedBreachHandler = std::function<void(const std::vector<RuleBreach> &)>;
void SetUnexpectedBreachHandler(UnexpectedBreachHandler handler);
bool HasUnexpectedBreachHandler();

} // namespace sim
