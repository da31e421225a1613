// The engine's memory and the machine's: the first MiB is copied into the
// engine before a run, every byte the processor writes is noted, and after
// the run the noted bytes go back into the machine's memory, so that the
// report and later runs see them. Writes to the caller's own area are the
// harness's and are neither noted nor written back. Writes to locked shadow
// RAM are noted as dropped: the engine maps it read-only, the write
// protection hook lets the instruction go on without storing, and nothing
// of them is written back.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RealMode/RealModeEngine.h"

namespace sim {

class MemoryShare {
public:
  // `readOnly` is the locked shadow RAM, empty when there is none.
  MemoryShare(RealModeEngine &engine, LinearRange harnessArea, LinearRange readOnly = {});

  void CopyIn(const PhysicalMemory &memory);
  // A write the processor made outside the engine's own memory path (the
  // frame that interrupt vectoring pushes).
  void Note(uint32_t address, uint64_t value, unsigned size);
  void WriteBack(PhysicalMemory &memory) const;
  // The noted bytes as runs of consecutive addresses, lowest first, each
  // holding the last value written; the dropped ones in runs of their own.
  std::vector<MemoryRun> Runs() const;

private:
  static void OnWrite(void *engine, int type, uint64_t address, int size, int64_t value,
                      void *context);
  static bool OnProtected(void *engine, int type, uint64_t address, int size, int64_t value,
                          void *context);

  RealModeEngine &engine_;
  LinearRange harnessArea_;
  LinearRange readOnly_;
  std::map<uint32_t, uint8_t> written_;
  std::map<uint32_t, uint8_t> dropped_;
};

} // namespace sim
