/*
 * Runs the caller's idle loop on one engine and feeds it timer interrupts in virtual time. Each
 * turn runs to the loop's HLT, checks that the stop is the expected one, moves the clock to the
 * next timer edge, raises the line at the master 8259 and delivers the vector it acknowledges, so
 * the next run starts in the handler. A turn that goes wrong sets the end and the reason and
 * leaves the loop. The results are gathered and memory is written back whatever the ending.
 */
#include "Simulator/RealMode/Idle.h"

#include <cstdio>

#include <Csm/CompatibilityBios.h>
#include <unicorn/unicorn.h>

#include "Simulator/Devices/Platform/Pic8259.h"
#include "Simulator/Devices/Platform/Pit8254.h"
#include "Simulator/Memory/PhysicalMemory.h"
#include "Simulator/RealMode/CallerStub.h"
#include "Simulator/RealMode/CodeMap.h"
#include "Simulator/RealMode/IdleWatch.h"
#include "Simulator/RealMode/InterruptVectoring.h"
#include "Simulator/RealMode/MemoryShare.h"
#include "Simulator/RealMode/PortBridge.h"
#include "Simulator/RealMode/RunEnd.h"

namespace sim {
namespace {

// STI, then HLT and a short jump back to it, in the caller's area with
// the caller's stack beneath.
constexpr uint8_t kLoop[] = {0xFB, 0xF4, 0xEB, 0xFD};
constexpr uint32_t kLoopStart = CallerStub::kEntry.Linear();
// The jump returns here and not to the STI, so interrupts are enabled once, before the first halt,
// and after that depend on the flags each handler returns with.
constexpr uint32_t kLoopHalt = kLoopStart + 1;
constexpr unsigned kTimerLine = 0;

bool OnUnmapped(void *, int, uint64_t address, int, int64_t, void *context) {
  char where[16];
  std::snprintf(where, sizeof where, "0x%llX", static_cast<unsigned long long>(address));
  static_cast<RunEnd *>(context)->Finish(InvocationEnd::Fault, std::string("unmapped access at ") +
                                                                   where + " (above 1 MiB)");
  // False tells Unicorn not to retry the access, so the run stops with an error; Idle looks at the
  // RunEnd before the error and reports the reason set here.
  return false;
}

IdleEnd IdleEndOf(InvocationEnd end) {
  return end == InvocationEnd::Limit ? IdleEnd::Limit : IdleEnd::Fault;
}

} // namespace

IdleResult Idle(const IdleMachine &machine, const IdleSetup &setup) {
  // Unlocked, the shadow is an empty range at the end of memory, so it holds no address.
  const LinearRange shadow =
      setup.shadowLocked ? kLockedShadow
                         : LinearRange{RealModeEngine::kMemorySize, RealModeEngine::kMemorySize};
  RealModeEngine engine(shadow.begin);
  MemoryShare share(engine, CallerStub::kArea, shadow);
  share.CopyIn(machine.memory);
  engine.WriteMemory(kLoopStart, kLoop);
  engine.SetStackAddress(CallerStub::kStackTop);
  engine.SetCodeAddress(CallerStub::kEntry);

  std::vector<LinearRange> ranges = setup.code;
  // Without a range of its own, the loop would be looked up as memory where no code was placed.
  ranges.push_back({kLoopStart, kLoopStart + sizeof kLoop});
  CodeMap code;
  code.Build(ranges);

  RunEnd end(engine);
  IdleWatch watch(engine, code, setup.entries, setup.instructionLimit, kLoopHalt, end);
  InterruptVectoring vectoring(engine, share, watch, end);
  const std::vector<PathStep> noPath;
  PortBridge bridge(engine, machine.ports, noPath);
  engine.AddHook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *>(&OnUnmapped), &end);

  IdleResult result;
  const uint64_t start = machine.clock.Now();
  const auto finish = [&result](IdleEnd idleEnd, std::string reason) {
    result.end = idleEnd;
    result.reason = std::move(reason);
  };
  for (;;) {
    // The first run just reaches the HLT and is no tick: for two ticks the engine runs three
    // times, and the last run lets the second handler come back.
    watch.StartTick();
    const int error = engine.Run();
    if (end.Finished()) {
      finish(IdleEndOf(*end.End()), "tick " + std::to_string(result.ticks) + ": " + end.Reason());
      break;
    }
    const std::optional<uint32_t> halted = watch.LastInstruction();
    if (error != 0 || !halted || *halted != kLoopHalt) {
      const std::string where =
          AddressText(halted ? engine.InCodeSegment(*halted) : engine.CodeAddress());
      finish(IdleEnd::Fault, "tick " + std::to_string(result.ticks) + ": " +
                                 (error != 0 ? RealModeEngine::ErrorText(error) : "HLT") + " at " +
                                 where);
      break;
    }
    if (result.ticks == setup.ticks) {
      finish(IdleEnd::Ticks,
             std::to_string(result.ticks) + " ticks delivered, each handled back to the idle loop");
      break;
    }
    if ((engine.Get(Register::Flags) & kFlagsInterrupt) == 0) {
      finish(IdleEnd::Fault, "tick " + std::to_string(result.ticks) +
                                 " came back to the idle loop with interrupts off: HLT for good");
      break;
    }
    // Halted, time runs to the next edge of channel 0.
    const uint64_t edgeNs = Pit8254::Channel0EdgeNs(machine.timer.Channel0Edges() + 1);
    machine.clock.Advance(edgeNs - machine.clock.Now());
    machine.master.Raise(kTimerLine);
    const std::optional<unsigned> line = machine.master.Pending();
    if (!line) {
      // When the first handler sends no EOI, ticks is 1 here, and the text says that tick 2 was
      // not delivered and IRQ0 has been in service since tick 1.
      if ((machine.master.InService() & (1u << kTimerLine)) != 0) {
        finish(IdleEnd::Eoi, "tick " + std::to_string(result.ticks + 1) +
                                 " not delivered: IRQ0 has been in service at the master 8259 "
                                 "since tick " +
                                 std::to_string(result.ticks) + ", whose handler sent no EOI");
      } else {
        char mask[8];
        std::snprintf(mask, sizeof mask, "0x%02X", machine.master.Mask());
        finish(IdleEnd::Fault, std::string("IRQ0 is masked at the master 8259 (mask ") + mask +
                                   "): no tick reaches the processor");
      }
      break;
    }
    vectoring.Deliver(machine.master.Acknowledge(*line));
    // Counted before the check, so that a failed delivery is reported under its own number.
    ++result.ticks;
    if (end.Finished()) {
      finish(IdleEnd::Fault, "tick " + std::to_string(result.ticks) + ": " + end.Reason());
      break;
    }
  }

  // The low word comes first: 0x3456 followed by 0x0012 gives 0x00123456. The cast before the
  // shift keeps a high word of 0x8000 or more out of the sign bit of an int.
  result.bdaTickCount = static_cast<uint32_t>(engine.Read16(BDA_TIMER_TICKS)) |
                        static_cast<uint32_t>(engine.Read16(BDA_TIMER_TICKS + 2)) << 16;
  result.virtualNs = machine.clock.Now() - start;
  for (const auto &[linear, entry] : watch.Entries())
    result.entries.push_back({entry.first, entry.second});
  result.memoryWrites = share.Runs();
  result.portWrites = bridge.Writes();
  result.truncated = bridge.Truncated();
  share.WriteBack(machine.memory);
  return result;
}

} // namespace sim
