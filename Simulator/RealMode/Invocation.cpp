/*
 * Sets up a fresh engine for one interrupt call, runs it and gathers the result. Invoke copies the
 * machine's memory in, places registers and caller stub, builds the map of runnable code, and then
 * attaches the watch, the vectoring and the port bridge, which act through hooks during Run. They
 * share one RunEnd, where the reason for stopping is recorded. After the run their records are
 * collected and the written bytes go back to the machine.
 */
#include "Simulator/RealMode/Invocation.h"

#include <cstdio>

#include <unicorn/unicorn.h>

#include "Simulator/Memory/PhysicalMemory.h"
#include "Simulator/RealMode/CallerStub.h"
#include "Simulator/RealMode/CodeMap.h"
#include "Simulator/RealMode/ExecutionWatch.h"
#include "Simulator/RealMode/InterruptVectoring.h"
#include "Simulator/RealMode/MemoryShare.h"
#include "Simulator/RealMode/PortBridge.h"
#include "Simulator/RealMode/RunEnd.h"

namespace sim {
namespace {

const char *AccessName(int type) {
  switch (type) {
  case UC_MEM_READ_UNMAPPED:
    return "read";
  case UC_MEM_WRITE_UNMAPPED:
    return "write";
  case UC_MEM_FETCH_UNMAPPED:
    return "fetch";
  default:
    return "access";
  }
}

bool OnUnmapped(void *, int type, uint64_t address, int, int64_t, void *context) {
  char where[16];
  std::snprintf(where, sizeof where, "0x%llX", static_cast<unsigned long long>(address));
  static_cast<RunEnd *>(context)->Finish(InvocationEnd::Fault, std::string("unmapped ") +
                                                                   AccessName(type) + " at " +
                                                                   where + " (above 1 MiB)");
  // False tells Unicorn the access was not dealt with, so emulation does not go on past it.
  return false;
}

} // namespace

InvocationResult Invoke(PhysicalMemory &memory, PortBus &ports, const InvocationSetup &setup) {
  // Unlocked, the range is empty at the top of memory: the engine maps all of it writable and no
  // write counts as dropped.
  const LinearRange shadow =
      setup.shadowLocked ? kLockedShadow
                         : LinearRange{RealModeEngine::kMemorySize, RealModeEngine::kMemorySize};
  RealModeEngine engine(shadow.begin);
  MemoryShare share(engine, CallerStub::kArea, shadow);
  share.CopyIn(memory);
  engine.SetRegisters(setup.registers);
  // The stub has to be placed after CopyIn, which fills the whole first MiB and would overwrite
  // it.
  CallerStub::Place(engine, setup.vector);

  // The placed code, then the caller stub's own bytes: its INT and, a
  // range of its own, the return point, so that execution coming to it is
  // always looked at.
  std::vector<LinearRange> ranges = setup.code;
  ranges.push_back({CallerStub::kEntry.Linear(), CallerStub::kReturnPoint.Linear()});
  ranges.push_back({CallerStub::kReturnPoint.Linear(), CallerStub::kReturnPoint.Linear() + 1});
  CodeMap code;
  code.Build(ranges);

  // The hooks hold plain pointers to these locals, and the bridge a reference to the watch's path,
  // so all of them must outlive Run.
  RunEnd end(engine);
  ExecutionWatch watch(engine, setup, code, end);
  InterruptVectoring vectoring(engine, share, watch, end);
  PortBridge bridge(engine, ports, watch.Path());
  engine.AddHook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *>(&OnUnmapped), &end);

  const int error = engine.Run();
  // With no error and no end, the engine stopped on its own: a HLT.
  if (!end.Finished() && !(error == 0 && watch.EndOnHalt())) {
    end.Finish(InvocationEnd::Fault, std::string(RealModeEngine::ErrorText(error)) + " at " +
                                         AddressText(engine.CodeAddress()));
  }

  InvocationResult result;
  result.path = watch.Path();
  result.portWrites = bridge.Writes();
  result.portReads = bridge.Reads();
  result.memoryWrites = share.Runs();
  // End() is dereferenced without a test, so an end must have been recorded by this point.
  result.end = *end.End();
  result.reason = end.Reason();
  result.registersOut = engine.Registers();
  result.instructions = watch.Instructions();
  result.truncated = watch.Truncated() || bridge.Truncated();
  share.WriteBack(memory);
  return result;
}

} // namespace sim
