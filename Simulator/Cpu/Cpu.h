// The processor as the driver sees it: control registers, the interrupt
// flag and the instructions the page-zero guard uses. It records what the
// driver did (flushes, breakpoints, CR0 writes, interrupt-flag changes, page
// faults) and every breach of a rule the driver must never break. A test can
// run an action right before the next locked exchange, between the guard's
// plain load and its exchange, to play another processor or the page walker.
// Every member is safe to call from several host threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Simulator/Memory/PageTables.h"

namespace sim {

enum class CpuEventKind { Invlpg, Breakpoint, WriteCr0, InterruptFlag, WriteCr4 };

struct CpuEvent {
  CpuEventKind kind;
  uint64_t value; // Invlpg: linear address; WriteCr0/4: the value; InterruptFlag: 0 or 1
  friend bool operator==(const CpuEvent &, const CpuEvent &) = default;
};
std::ostream &operator<<(std::ostream &out, const CpuEvent &event);

class Cpu {
public:
  using Action = std::function<void()>;

  // Back to the state a new processor model has: the registers as at
  // power-on, no hook, event logging on and nothing recorded.
  void Reset();

  // Machine set-up by tests and the simulated firmware: no rule checks, no
  // events. Paging starts off; LoadPageTables turns it on.
  void SetCr0(uint64_t value);
  void SetCr3(uint64_t value);
  void SetCr4(uint64_t value);
  void SetInterruptsEnabled(bool enabled);
  // CR3 and CR4.LA57 from the layout, CR0.PG and PE on, and CR0.WP on when
  // the tables are read-only, as firmware that maps them so runs.
  void LoadPageTables(const PageTables &tables);

  uint64_t Cr0() const;
  uint64_t Cr3() const;
  uint64_t Cr4() const;
  bool InterruptsEnabled() const;

  // What the driver executes, through the host platform backend. A write
  // that raises a general-protection fault is recorded as a breach and
  // leaves the register as it was: clearing CR0.WP while CR4.CET is set,
  // or setting CR4.CET while CR0.WP is clear.
  void WriteCr0(uint64_t value);
  void WriteCr4(uint64_t value);
  bool SaveAndDisableInterrupts();
  void SetInterruptState(bool enabled);
  void InvalidatePage(uint64_t linearAddress);
  void Breakpoint();
  // Called by the backend right before each locked exchange.
  void BeforeExchange();

  // The action runs once, before the next exchange, or before every one
  // until cleared. An exchange made by the action itself does not run it.
  void BeforeNextExchange(Action action);
  void BeforeEveryExchange(Action action);
  void ClearExchangeHook();

  // A leaf entry's store as the backend made it. With CR4.PKE or CR4.PKS
  // set, bits 59-62 are the page's protection key: a store that changes
  // them hands the page to another key, which is a breach.
  void LeafEntryStored(uint64_t linearAddress, uint64_t before, uint64_t after);

  // A processor rule broken, on the bound breach log.
  void RecordBreach(std::string what);

  std::vector<CpuEvent> Events() const;
  std::vector<uint64_t> Flushes() const; // INVLPG addresses in order
  size_t FlushCount() const;             // counted even with event logging off
  size_t Breakpoints() const;            // counted even with event logging off
  void ClearRecords();
  // Events can be switched off for stress runs.
  void SetEventLogging(bool enabled);

private:
  void Log(CpuEventKind kind, uint64_t value); // caller holds mutex_

  static constexpr uint64_t kCr0AtStart = 0x11; // PE and ET: protected mode, paging off

  mutable std::mutex mutex_;
  uint64_t cr0_ = kCr0AtStart;
  uint64_t cr3_ = 0;
  uint64_t cr4_ = 0;
  bool interruptsEnabled_ = true;
  Action hook_;
  bool hookEvery_ = false;
  bool inHook_ = false;
  bool logging_ = true;
  std::vector<CpuEvent> events_;
  size_t flushes_ = 0;
  size_t breakpoints_ = 0;
};

} // namespace sim
