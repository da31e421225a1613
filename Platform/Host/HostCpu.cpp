// Host backend of the processor operations: the CPU model bound in
// Simulator/Binding.h executes them.
#include <Platform/Platform.h>

#include "Simulator/Binding.h"
#include "Simulator/Cpu/Cpu.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Driver code running with no machine under it is a bug in the test that
// runs it; there is no sound value to return, so stop with its name.
sim::Cpu &BoundCpu(const char *operation) {
  sim::Cpu *cpu = sim::Bound().cpu;
  if (cpu == nullptr) {
    std::fprintf(
        stderr,
        "host platform: %s with no simulated CPU bound (bind one with sim::ScopedBinding)\n",
        operation);
    std::abort();
  }
  return *cpu;
}
} // namespace

extern "C" {

UINT64 PlatformReadCr0(VOID) {
  return BoundCpu("PlatformReadCr0").Cr0();
}
VOID PlatformWriteCr0(UINT64 Value) {
  BoundCpu("PlatformWriteCr0").WriteCr0(Value);
}
UINT64 PlatformReadCr3(VOID) {
  return BoundCpu("PlatformReadCr3").Cr3();
}
UINT64 PlatformReadCr4(VOID) {
  return BoundCpu("PlatformReadCr4").Cr4();
}

BOOLEAN PlatformSaveAndDisableInterrupts(VOID) {
  return BoundCpu("PlatformSaveAndDisableInterrupts").SaveAndDisableInterrupts() ? TRUE : FALSE;
}

VOID PlatformSetInterruptState(BOOLEAN InterruptsEnabled) {
  BoundCpu("PlatformSetInterruptState").SetInterruptState(InterruptsEnabled != FALSE);
}

VOID PlatformInvalidatePage(UINT64 LinearAddress) {
  BoundCpu("PlatformInvalidatePage").InvalidatePage(LinearAddress);
}

VOID PlatformBreakpoint(VOID) {
  BoundCpu("PlatformBreakpoint").Breakpoint();
}

} // extern "C"
