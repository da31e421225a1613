/*
 * Tracks guest writes byte by byte in two ordered maps, one for stored bytes and one for dropped
 * ones. CopyIn has to come before the run; during it, OnWrite and the interrupt vectoring feed
 * Note, which picks the map. Afterwards Runs turns both maps into a report, and WriteBack stores
 * only the first.
 */
#include "Simulator/RealMode/MemoryShare.h"

#include <algorithm>

#include <unicorn/unicorn.h>

#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

MemoryShare::MemoryShare(RealModeEngine &engine, LinearRange harnessArea, LinearRange readOnly)
    : engine_(engine), harnessArea_(harnessArea), readOnly_(readOnly) {
  engine_.AddHook(UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&MemoryShare::OnWrite), this);
  engine_.AddHook(UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void *>(&MemoryShare::OnProtected),
                  this);
}

void MemoryShare::CopyIn(const PhysicalMemory &memory) {
  engine_.WriteMemory(0, memory.ReadBytes(0, RealModeEngine::kMemorySize));
}

void MemoryShare::Note(uint32_t address, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    const uint32_t byteAddress = address + i;
    // Tested per byte, so a write straddling the edge of the harness area is still noted for the
    // part outside it.
    if (byteAddress >= RealModeEngine::kMemorySize || harnessArea_.Contains(byteAddress))
      continue;
    auto &noted = readOnly_.Contains(byteAddress) ? dropped_ : written_;
    // x86 stores the low byte first: 0x1234 written at 0x500 notes 0x34 at 0x500 and 0x12 at
    // 0x501. A later write to the same address replaces the value.
    noted[byteAddress] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void MemoryShare::OnWrite(void *, int, uint64_t address, int size, int64_t value, void *context) {
  static_cast<MemoryShare *>(context)->Note(
      static_cast<uint32_t>(address), static_cast<uint64_t>(value), static_cast<unsigned>(size));
}

// Returning true tells the engine the access is dealt with: the
// instruction completes and memory keeps its bytes, as the chipset drops a
// write to locked shadow RAM.
bool MemoryShare::OnProtected(void *, int, uint64_t, int, int64_t, void *) {
  return true;
}

void MemoryShare::WriteBack(PhysicalMemory &memory) const {
  for (const auto &[address, value] : written_)
    memory.Write8(address, value);
}

std::vector<MemoryRun> MemoryShare::Runs() const {
  std::vector<MemoryRun> runs;
  const auto add = [&runs](const std::map<uint32_t, uint8_t> &bytes, bool dropped) {
    const size_t first = runs.size();
    for (const auto &[address, value] : bytes) {
      // A gap opens a new run: bytes at 0x500, 0x501 and 0x503 give runs of two and one. Comparing
      // with `first` keeps a dropped byte from joining an adjacent written run.
      if (runs.size() == first || runs.back().address + runs.back().bytes.size() != address)
        runs.push_back({address, {}, dropped});
      runs.back().bytes.push_back(value);
    }
  };
  add(written_, false);
  add(dropped_, true);
  std::sort(runs.begin(), runs.end(),
            [](const MemoryRun &a, const MemoryRun &b) { return a.address < b.address; });
  return runs;
}

} // namespace sim
