/*
 * Models the control registers, the interrupt flag and the exchange hook, and reports steps that
 * break processor rules. The Set functions and LoadPageTables place state without event or check,
 * while the Write functions log the attempt and test it against the other registers. State is
 * guarded by one mutex, but breaches are recorded and hooks run after it is released, so code
 * reached from there can call back into this class.
 */
#include "Simulator/Cpu/Cpu.h"

#include "Simulator/Binding.h"

#include <IndustryStandard/Paging.h>

#include <cstdio>
#include <utility>

namespace sim {

std::ostream &operator<<(std::ostream &out, const CpuEvent &event) {
  // Indexed by the numeric value of the event kind, so the order here must follow CpuEventKind,
  // and a new kind needs a name at its position.
  static const char *const names[] = {"invlpg", "int3", "cr0 <-", "if <-", "cr4 <-"};
  char value[24];
  std::snprintf(value, sizeof value, "0x%llx", static_cast<unsigned long long>(event.value));
  return out << names[static_cast<int>(event.kind)] << ' ' << value;
}

// Drops the exchange hook along with registers and records, and turns event logging back on if it
// was off.
void Cpu::Reset() {
  std::lock_guard lock(mutex_);
  cr0_ = kCr0AtStart;
  cr3_ = 0;
  cr4_ = 0;
  interruptsEnabled_ = true;
  hook_ = nullptr;
  hookEvery_ = false;
  inHook_ = false;
  logging_ = true;
  events_.clear();
  flushes_ = 0;
  breakpoints_ = 0;
}

void Cpu::SetCr0(uint64_t value) {
  std::lock_guard lock(mutex_);
  cr0_ = value;
}
void Cpu::SetCr3(uint64_t value) {
  std::lock_guard lock(mutex_);
  cr3_ = value;
}
void Cpu::SetCr4(uint64_t value) {
  std::lock_guard lock(mutex_);
  cr4_ = value;
}
void Cpu::SetInterruptsEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  interruptsEnabled_ = enabled;
}

void Cpu::LoadPageTables(const PageTables &tables) {
  std::lock_guard lock(mutex_);
  cr3_ = tables.cr3;
  // LA57 is cleared first, so a five-level setting from earlier tables does not survive loading
  // four-level ones.
  cr4_ = (cr4_ | CR4_PAE) & ~CR4_LA57;
  if (tables.fiveLevel)
    cr4_ |= CR4_LA57;
  cr0_ |= CR0_PG | CR0_PE;
  // WP is only ever set here; tables without read-only ranges leave it as it was.
  if (tables.readOnly)
    cr0_ |= CR0_WP;
}

uint64_t Cpu::Cr0() const {
  std::lock_guard lock(mutex_);
  return cr0_;
}
uint64_t Cpu::Cr3() const {
  std::lock_guard lock(mutex_);
  return cr3_;
}
uint64_t Cpu::Cr4() const {
  std::lock_guard lock(mutex_);
  return cr4_;
}
bool Cpu::InterruptsEnabled() const {
  std::lock_guard lock(mutex_);
  return interruptsEnabled_;
}

// The event is logged even when the write faults, so Events shows what was tried. Only a change of
// WP from 1 to 0 counts as unguarded; writing 0 again does not.
void Cpu::WriteCr0(uint64_t value) {
  bool unguarded = false;
  bool faulted = false;
  {
    std::lock_guard lock(mutex_);
    Log(CpuEventKind::WriteCr0, value);
    // With CET on, clearing WP is a general-protection fault: the write
    // does not take effect.
    faulted = (value & CR0_WP) == 0 && (cr4_ & CR4_CET) != 0;
    if (!faulted) {
      // An interrupt taken while WP is clear would run its handler, and any
      // code it calls, free to write every read-only page.
      unguarded = (cr0_ & CR0_WP) != 0 && (value & CR0_WP) == 0 && interruptsEnabled_;
      cr0_ = value;
    }
  }
  if (faulted)
    RecordBreach("#GP: CR0.WP cleared while CR4.CET is set");
  else if (unguarded)
    RecordBreach("CR0.WP cleared with interrupts enabled");
}

// Mirrors the check in WriteCr0, so the Write functions cannot produce CET set with WP clear.
// Callers must clear CET before WP, and set WP again before CET.
void Cpu::WriteCr4(uint64_t value) {
  bool faulted = false;
  {
    std::lock_guard lock(mutex_);
    Log(CpuEventKind::WriteCr4, value);
    faulted = (value & CR4_CET) != 0 && (cr0_ & CR0_WP) == 0;
    if (!faulted)
      cr4_ = value;
  }
  if (faulted)
    RecordBreach("#GP: CR4.CET set while CR0.WP is clear");
}

// The returned state is meant for SetInterruptState. Handing it back, instead of always enabling,
// keeps interrupts off for a caller that already had them off.
bool Cpu::SaveAndDisableInterrupts() {
  std::lock_guard lock(mutex_);
  const bool before = interruptsEnabled_;
  interruptsEnabled_ = false;
  Log(CpuEventKind::InterruptFlag, 0);
  return before;
}

void Cpu::SetInterruptState(bool enabled) {
  std::lock_guard lock(mutex_);
  interruptsEnabled_ = enabled;
  Log(CpuEventKind::InterruptFlag, enabled ? 1 : 0);
}

// The counter is kept apart from the event list, so it stays right while logging is off.
void Cpu::InvalidatePage(uint64_t linearAddress) {
  std::lock_guard lock(mutex_);
  ++flushes_;
  Log(CpuEventKind::Invlpg, linearAddress);
}

void Cpu::Breakpoint() {
  {
    std::lock_guard lock(mutex_);
    ++breakpoints_;
    Log(CpuEventKind::Breakpoint, 0);
  }
  RecordRuleBreach("CPU", "breakpoint (INT3) executed");
}

void Cpu::BeforeExchange() {
  Action action;
  {
    std::lock_guard lock(mutex_);
    // inHook_ stops a hook that makes an exchange of its own from starting itself again.
    if (!hook_ || inHook_)
      return;
    // A hook for the next exchange only is handed over, not copied.
    if (hookEvery_)
      action = hook_;
    else
      action = std::exchange(hook_, nullptr);
    inHook_ = true;
  }
  // Runs unlocked, so the action may use this CPU. A one-time hook has already left hook_, so the
  // action can register its successor, which waits for a later exchange.
  action();
  std::lock_guard lock(mutex_);
  inHook_ = false;
}

// There is a single hook slot: this replaces a pending hook of either sort.
void Cpu::BeforeNextExchange(Action action) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(action);
  hookEvery_ = false;
}

void Cpu::BeforeEveryExchange(Action action) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(action);
  hookEvery_ = true;
}

void Cpu::ClearExchangeHook() {
  std::lock_guard lock(mutex_);
  hook_ = nullptr;
}

void Cpu::LeafEntryStored(uint64_t linearAddress, uint64_t before, uint64_t after) {
  // XOR leaves only the key bits that differ: going from key 1 to key 3 leaves 2 shifted left by
  // 59, which is not zero. Changes to other bits of the entry are ignored.
  const uint64_t changed = (before ^ after) & PAGE_ENTRY_PROTECTION_KEY_MASK;
  if ((Cr4() & (CR4_PKE | CR4_PKS)) == 0 || changed == 0)
    return;
  const auto key = [](uint64_t entry) {
    return static_cast<unsigned>((entry & PAGE_ENTRY_PROTECTION_KEY_MASK) >> 59);
  };
  char text[112];
  std::snprintf(text, sizeof text,
                "protection key of the page at 0x%llx changed from %u to %u with keys enabled",
                static_cast<unsigned long long>(linearAddress), key(before), key(after));
  RecordBreach(text);
}

void Cpu::RecordBreach(std::string what) {
  RecordRuleBreach("CPU", std::move(what));
}

std::vector<CpuEvent> Cpu::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Rebuilt from the event list, so after three invalidations with logging off this is empty while
// FlushCount returns 3.
std::vector<uint64_t> Cpu::Flushes() const {
  std::lock_guard lock(mutex_);
  std::vector<uint64_t> flushes;
  for (const CpuEvent &event : events_) {
    if (event.kind == CpuEventKind::Invlpg)
      flushes.push_back(event.value);
  }
  return flushes;
}

size_t Cpu::FlushCount() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}

size_t Cpu::Breakpoints() const {
  std::lock_guard lock(mutex_);
  return breakpoints_;
}

// Registers, the hook and the logging switch keep their state, unlike in Reset.
void Cpu::ClearRecords() {
  std::lock_guard lock(mutex_);
  events_.clear();
  flushes_ = 0;
  breakpoints_ = 0;
}

void Cpu::SetEventLogging(bool enabled) {
  std::lock_guard lock(mutex_);
  logging_ = enabled;
}

// Takes no lock itself; callers must hold mutex_.
void Cpu::Log(CpuEventKind kind, uint64_t value) {
  if (logging_)
    events_.push_back({kind, value});
}

} // namespace sim
