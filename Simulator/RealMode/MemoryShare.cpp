#include "Simulator/RealMode/MemoryShare.h"

#include <unicorn/unicorn.h>

#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

MemoryShare::MemoryShare(RealModeEngine &engine, LinearRange harnessArea)
    : engine_(engine), harnessArea_(harnessArea) {
  engine_.AddHook(UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&MemoryShare::OnWrite), this);
}

void MemoryShare::CopyIn(const PhysicalMemory &memory) {
  engine_.WriteMemory(0, memory.ReadBytes(0, RealModeEngine::kMemorySize));
}

void MemoryShare::Note(uint32_t address, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    const uint32_t byteAddress = address + i;
    if (byteAddress < RealModeEngine::kMemorySize && !harnessArea_.Contains(byteAddress))
      written_[byteAddress] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void MemoryShare::OnWrite(void *, int, uint64_t address, int size, int64_t value, void *context) {
  static_cast<MemoryShare *>(context)->Note(
      static_cast<uint32_t>(address), static_cast<uint64_t>(value), static_cast<unsigned>(size));
}

void MemoryShare::WriteBack(PhysicalMemory &memory) const {
  for (const auto &[address, value] : written_)
    memory.Write8(address, value);
}

std::vector<MemoryRun> MemoryShare::Runs() const {
  std::vector<MemoryRun> runs;
  for (const auto &[address, value] : written_) {
    if (runs.empty() || runs.back().address + runs.back().bytes.size() != address)
      runs.push_back({address, {}});
    runs.back().bytes.push_back(value);
  }
  return runs;
}

} // namespace sim
