// A 16-bit x86 processor on the Unicorn engine with the first MiB of the
// address space as its memory; nothing above it is mapped, so a real-mode
// access past 1 MiB (the A20 wrap region) is an unmapped access. Memory
// from `readOnlyFrom` up is readable and executable only, as locked shadow
// RAM is: a write there raises the engine's write-protection hook. Owns the
// engine and its hooks for as long as it lives.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Simulator/RealMode/Registers.h"

struct uc_struct;

namespace sim {

class RealModeEngine {
public:
  static constexpr uint32_t kMemorySize = 0x100000;

  explicit RealModeEngine(uint32_t readOnlyFrom = kMemorySize);
  ~RealModeEngine();
  RealModeEngine(const RealModeEngine &) = delete;
  RealModeEngine &operator=(const RealModeEngine &) = delete;

  uc_struct *Handle() { return engine_; }

  void WriteMemory(uint32_t address, std::span<const uint8_t> bytes);
  std::vector<uint8_t> ReadMemory(uint32_t address, size_t length);
  uint16_t Read16(uint32_t address);
  void Write16(uint32_t address, uint16_t value);

  uint16_t Get(Register r);
  void Set(Register r, uint16_t value);
  RealModeRegisters Registers();
  void SetRegisters(const RealModeRegisters &registers);

  // CS, IP, SS and SP, which the caller and the vectoring set apart from
  // the registers a caller passes.
  RealModeAddress CodeAddress();
  void SetCodeAddress(RealModeAddress address);
  RealModeAddress StackAddress();
  void SetStackAddress(RealModeAddress address);
  uint16_t CodeSegment();
  // A linear address as CS:offset, the way a code hook's address reads in
  // the segment that runs.
  RealModeAddress InCodeSegment(uint32_t linear);

  // Runs from CS:IP until a hook stops the engine; returns the engine's
  // error code (0 for a stop by a hook) and its text.
  int Run();
  static const char *ErrorText(int error);
  void Stop();

  // Registers a hook of the given Unicorn kind over all addresses; the
  // callback's form is the one Unicorn gives that kind.
  void AddHook(int kind, void *callback, void *context);
  void AddInstructionHook(int instruction, void *callback, void *context);

private:
  uc_struct *engine_ = nullptr;
  std::vector<size_t> hooks_;
};

} // namespace sim
