// Simulated physical memory: a flat byte array from address 0, little-endian
// like the processor. 64-bit words can be exchanged atomically so that host
// threads can race on a page-table entry the way processors do.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Simulator/Memory/MemoryAccessLog.h"
#include "Simulator/Memory/ReadOnlyRanges.h"

namespace sim {

class PhysicalMemory {
public:
  // The first 2 MiB (vector table, legacy region, page 0 mappings) and room
  // for page tables and test data above them.
  static constexpr uint64_t kDefaultSize = 4 * 1024 * 1024;

  explicit PhysicalMemory(uint64_t size = kDefaultSize);

  uint64_t Size() const { return wordCount_ * sizeof(uint64_t); }
  // Back to what a new memory of the same size holds: every page written
  // since construction or the last reset cleared, the driver's access log
  // emptied and on, no range read-only. Costs the pages written, not the
  // size, so a fuzzer can reuse one memory for every input.
  void Reset();
  bool Contains(uint64_t address, uint64_t length) const;

  uint8_t Read8(uint64_t address) const;
  uint16_t Read16(uint64_t address) const;
  uint32_t Read32(uint64_t address) const;
  uint64_t Read64(uint64_t address) const;
  void Write8(uint64_t address, uint8_t value);
  void Write16(uint64_t address, uint16_t value);
  void Write32(uint64_t address, uint32_t value);
  void Write64(uint64_t address, uint64_t value);

  std::vector<uint8_t> ReadBytes(uint64_t address, size_t length) const;
  // Whether memory from `address` on holds exactly `bytes`, compared in
  // place (no copy is made).
  bool Holds(uint64_t address, std::span<const uint8_t> bytes) const;
  void WriteBytes(uint64_t address, std::span<const uint8_t> bytes);
  void Fill(uint64_t address, size_t length, uint8_t value);

  // Atomic on naturally aligned 64-bit words; returns the value found.
  uint64_t CompareExchange64(uint64_t address, uint64_t expected, uint64_t desired);
  // Atomic OR, as the processor sets accessed and dirty bits.
  void AtomicOr64(uint64_t address, uint64_t bits);

  // The memory as the driver sees it through the host backend: the log of
  // its accesses and the ranges the firmware mapped read-only. Accesses made
  // through the methods above (by tests and simulated firmware) bypass both.
  MemoryAccessLog &DriverAccesses() { return *driverAccesses_; }
  const MemoryAccessLog &DriverAccesses() const { return *driverAccesses_; }
  ReadOnlyRanges &ReadOnly() { return readOnly_; }
  const ReadOnlyRanges &ReadOnly() const { return readOnly_; }

private:
  static constexpr uint64_t kPageSize = 4096;

  void Check(uint64_t address, uint64_t length) const;
  // Checks the range and notes its pages as written.
  void CheckWrite(uint64_t address, uint64_t length);
  uint8_t *Bytes() { return reinterpret_cast<uint8_t *>(words_.get()); }
  const uint8_t *Bytes() const { return reinterpret_cast<const uint8_t *>(words_.get()); }

  // 8-byte aligned storage for atomic access, from calloc: the system hands
  // out zeroed pages as they are first touched, so a machine costs only
  // the memory it uses, not a fill of all of it.
  struct FreeStorage {
    void operator()(uint64_t *words) const { std::free(words); }
  };
  size_t wordCount_;
  std::unique_ptr<uint64_t[], FreeStorage> words_;
  // One flag per page, set by any write (atomically: host threads exchange
  // words concurrently).
  std::unique_ptr<std::atomic<uint8_t>[]> written_;
  // Held by pointer so that the memory stays movable; the log holds a mutex.
  std::unique_ptr<MemoryAccessLog> driverAccesses_ = std::make_unique<MemoryAccessLog>();
  ReadOnlyRanges readOnly_;
};

} // namespace sim
