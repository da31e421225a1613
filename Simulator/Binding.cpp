/*
 * Swaps the bound machine parts in and out, and files each broken rule with the place where it
 * happened. A ScopedBinding saves the present set, overlays its non-null parts and restores the
 * saved set at its end, so bindings must end in reverse order of their making. Both
 * RecordRuleBreach forms pass through Record, which adds trace positions and stores into the bound
 * log. OwnedLog marks a log that a binding made itself, which is how Record knows when nobody else
 * would read it.
 */
#include "Simulator/Binding.h"

#include <cstdio>
#include <cstdlib>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Memory/MemoryAccessLog.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

namespace {
UnexpectedBreachHandler &Handler() {
  static UnexpectedBreachHandler handler;
  return handler;
}

// The log a binding brought for itself, for as long as it is bound.
RuleBreaches *&OwnedLog() {
  static RuleBreaches *log = nullptr;
  return log;
}

void Record(RuleBreach breach, BreachRepeats repeats) {
  // The access that broke the rule is one no kept answer may repeat.
  EndRepeatWindows();
  const Binding &bound = Bound();
  if (bound.breaches == nullptr)
    return;
  if (bound.ports != nullptr)
    breach.place.bus = bound.ports->Trace().Total();
  // An access in flight has its own trace index, which replaces the total taken above.
  if (const BusAccessInFlight *inFlight = BusAccessInFlight::Current())
    breach.place.bus = inFlight->Index();
  if (bound.memory != nullptr)
    breach.place.memory = bound.memory->DriverAccesses().Size();
  // The text is made first because the move below empties the breach.
  const std::string text = Describe(breach);
  bound.breaches->Record(std::move(breach), repeats);
  if (bound.breaches == OwnedLog() && !Handler()) {
    // Nobody would read the log: a broken rule must not pass unseen.
    std::fprintf(stderr, "hardware rule broken: %s\n", text.c_str());
    std::abort();
  }
}
} // namespace

// One chain for each thread, so a breach is not charged to an access another thread's bus is
// carrying out.
constinit thread_local const BusAccessInFlight *BusAccessInFlight::current_ = nullptr;

void SetUnexpectedBreachHandler(UnexpectedBreachHandler handler) {
  Handler() = std::move(handler);
}

bool HasUnexpectedBreachHandler() {
  return static_cast<bool>(Handler());
}

void RecordRuleBreach(std::string device, std::string rule, BreachRepeats repeats) {
  RuleBreach breach;
  breach.device = std::move(device);
  breach.rule = std::move(rule);
  if (const BusAccessInFlight *inFlight = BusAccessInFlight::Current())
    breach.access = inFlight->Carried();
  Record(std::move(breach), repeats);
}

void RecordRuleBreach(std::string device, std::string rule, const BreachAccess &access) {
  RuleBreach breach;
  breach.device = std::move(device);
  breach.rule = std::move(rule);
  breach.access = access;
  Record(std::move(breach), BreachRepeats::Stored);
}

// Remembers the log's size before the device runs: with 3 breaches logged, a size of 4 in Complete
// shows that this access added one. outer_ lets nested accesses unwind in order.
BusAccessInFlight::BusAccessInFlight(Access &access, size_t index)
    : access_(access), index_(index), outer_(current_) {
  if (Bound().breaches != nullptr)
    firstBreach_ = Bound().breaches->Size();
  current_ = this;
}

void BusAccessInFlight::Complete(uint64_t value) {
  // Nearly every read breaks nothing: only one that did has breaches to name its value.
  RuleBreaches *breaches = Bound().breaches;
  if (breaches != nullptr && breaches->Size() > firstBreach_)
    breaches->CompleteRead(firstBreach_, FromBusAccess(access_), value);
  access_.value = value;
}

// Keeps the log itself, so the destructor restores the cause on the same log even if the binding
// has changed. That log must outlive this object.
ScopedBreachCause::ScopedBreachCause(std::string cause) : log_(Bound().breaches) {
  if (log_ != nullptr)
    previous_ = log_->SetCause(std::move(cause));
}

ScopedBreachCause::~ScopedBreachCause() {
  if (log_ != nullptr)
    log_->SetCause(std::move(previous_));
}

ScopedBinding::ScopedBinding(const Binding &parts) : previous_(Bound()) {
  Apply(parts);
  Binding &current = Bound();
  // Saved in each case, but OwnedLog changes only when a log is made below. A binding nested in
  // one that owns its log therefore stays just as strict.
  previousOwned_ = OwnedLog();
  if (parts.breaches != nullptr) {
    current.breaches = parts.breaches;
  } else if (current.breaches == nullptr) {
    owned_ = std::make_unique<RuleBreaches>();
    current.breaches = owned_.get();
    OwnedLog() = owned_.get();
  }
  bound_ = current;
}

// Leaves breaches alone, because the constructor and Rebind each settle the log differently.
void ScopedBinding::Apply(const Binding &parts) {
  Binding &current = Bound();
  if (parts.memory != nullptr)
    current.memory = parts.memory;
  if (parts.cpu != nullptr)
    current.cpu = parts.cpu;
  if (parts.ports != nullptr)
    current.ports = parts.ports;
  if (parts.mmio != nullptr)
    current.mmio = parts.mmio;
  if (parts.debugUart != nullptr)
    current.debugUart = parts.debugUart;
  if (parts.firmware != nullptr)
    current.firmware = parts.firmware;
}

void ScopedBinding::Rebind(const Binding &parts) {
  if (!(Bound() == bound_)) {
    std::fprintf(stderr, "simulator binding: rebound while another binding is inside it\n");
    std::abort();
  }
  RuleBreaches *const log = bound_.breaches;
  // Starts from the outer set, so parts missing from the new one do not linger: after binding
  // memory and a CPU, rebinding memory alone brings back the outer CPU.
  Bound() = previous_;
  Apply(parts);
  Bound().breaches = log;
  bound_ = Bound();
}

void ScopedBinding::HandOverUnexpected() const {
  if (owned_ == nullptr || !Handler())
    return;
  const std::vector<RuleBreach> left = owned_->Unexpected();
  if (!left.empty())
    Handler()(left);
}

void ScopedBinding::Restart() {
  if (owned_ == nullptr)
    return;
  HandOverUnexpected();
  owned_->Clear();
}

// The hand-over comes first, while the machine is still bound. Both globals are then restored
// before owned_ is destroyed, so neither is left pointing at a freed log.
ScopedBinding::~ScopedBinding() {
  HandOverUnexpected();
  OwnedLog() = previousOwned_;
  Bound() = previous_;
}

} // namespace sim
