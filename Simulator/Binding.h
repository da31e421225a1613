// The machine that the host platform backend and the simulated firmware's
// service tables route to. Whoever builds a simulated machine binds its
// parts for as long as the driver runs on it; the backend and the tables
// find them here, and only here, so the driver never knows it is simulated.
#pragma once

#include <memory>
#include <string>

#include "Simulator/Devices/AccessTrace.h"
#include "Simulator/RuleBreaches.h"

namespace sim {

class PhysicalMemory;
class Cpu;
class PortBus;
class MmioBus;
class Uart16550;
class Firmware;

struct Binding {
  PhysicalMemory *memory = nullptr;
  Cpu *cpu = nullptr;
  PortBus *ports = nullptr;
  MmioBus *mmio = nullptr;
  // The UART whose line carries the debug output (host::SerialOutput).
  Uart16550 *debugUart = nullptr;
  // Whose boot services and runtime services the tables' entry points run.
  Firmware *firmware = nullptr;
  // Where the parts record the rules the driver breaks.
  RuleBreaches *breaches = nullptr;
  friend bool operator==(const Binding &, const Binding &) = default;
};

// Inline, with nothing to construct: every simulated access asks for it.
inline Binding &Bound() {
  static constinit Binding binding;
  return binding;
}

// Records a broken rule in the bound log, placed at the present ends of the
// bound traces and charged to whoever runs now. A device that breaks no
// access of its own passes none: the access the bus is carrying out, if
// any, is the one that broke the rule. Without a bound log nothing is
// recorded (a part used on its own, outside any machine).
void RecordRuleBreach(std::string device, std::string rule,
                      BreachRepeats repeats = BreachRepeats::Stored);
void RecordRuleBreach(std::string device, std::string rule, const BreachAccess &access);

// Set by a bus while a device handles one of its accesses, so that what the
// device records names that access and its index in the trace. The access
// is the bus's own, alive for as long as this is.
class BusAccessInFlight {
public:
  BusAccessInFlight(Access &access, size_t index);
  // A read answered before it is in flight (a repeat the bus serves from a
  // kept answer): no device is asked, so there is nothing to complete.
  enum Answered { kAnswered };
  BusAccessInFlight(Access &access, size_t index, Answered)
      : access_(access), index_(index), outer_(current_) {
    current_ = this;
  }
  ~BusAccessInFlight() { current_ = outer_; }
  BusAccessInFlight(const BusAccessInFlight &) = delete;
  BusAccessInFlight &operator=(const BusAccessInFlight &) = delete;
  // A read's value, once the device answered.
  void Complete(uint64_t value);

  BreachAccess Carried() const { return FromBusAccess(access_); }
  size_t Index() const { return index_; }
  // The access of this thread's bus in flight, or null.
  static const BusAccessInFlight *Current() { return current_; }

private:
  Access &access_;
  size_t index_;
  size_t firstBreach_ = 0;
  const BusAccessInFlight *outer_;
  static constinit thread_local const BusAccessInFlight *current_;
};

// Binds the non-null parts of `parts` and restores what was bound before on
// destruction. A binding made while no breach log is bound brings its own
// and, when it ends, hands the breaches nobody expected to the handler: the
// machine is strict for as long as it is bound. With no handler installed
// the first breach on such a log stops the program. Whoever binds a log of
// its own (the scenario tool, a fuzzer) reads and reports it itself.
class ScopedBinding {
public:
  explicit ScopedBinding(const Binding &parts);
  ~ScopedBinding();
  ScopedBinding(const ScopedBinding &) = delete;
  ScopedBinding &operator=(const ScopedBinding &) = delete;

  // The log the parts record into while this binding lasts.
  RuleBreaches &Breaches() { return *Bound().breaches; }

  // For a machine reset in place, while this binding is the innermost one.
  // Rebind binds `parts` instead of what it bound, as a new binding of them
  // would, and keeps its log. Restart ends one run and starts the next on
  // the log it brought, as ending it and binding anew would: the breaches
  // nobody expected go to the handler, then the log is emptied. A log that
  // someone else bound is left to them.
  void Rebind(const Binding &parts);
  void Restart();

private:
  void Apply(const Binding &parts);
  // The breaches nobody expected in the log it brought, to the handler.
  void HandOverUnexpected() const;

  Binding previous_;
  Binding bound_; // what this binding made of Bound(), to tell it is innermost
  std::unique_ptr<RuleBreaches> owned_;
  RuleBreaches *previousOwned_ = nullptr;
};

} // namespace sim
