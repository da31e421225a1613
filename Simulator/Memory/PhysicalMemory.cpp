/*
 * Serves reads and writes on the simulated memory, checking each range against the size first and
 * aborting the process if it falls outside. A write also flags the 4 KiB pages it touches before
 * it stores, and Reset zeroes just the flagged pages. Aligned 64-bit reads and writes, the
 * exchange and the OR are atomic on the storage words. Narrower, unaligned and bulk accesses are
 * plain copies, so host threads that race must meet on aligned words.
 */
#include "Simulator/Memory/PhysicalMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sim {

// The size is rounded up to whole words, and the flags to whole pages: 4097 bytes give 513 words,
// a Size() of 4104 and two flags. wordCount_ must be declared first, as both later members are
// sized from it.
PhysicalMemory::PhysicalMemory(uint64_t size)
    : wordCount_((size + 7) / 8),
      words_(static_cast<uint64_t *>(std::calloc(wordCount_, sizeof(uint64_t)))),
      written_(std::make_unique<std::atomic<uint8_t>[]>((Size() + kPageSize - 1) / kPageSize)) {
  if (!words_ && wordCount_ != 0)
    throw std::bad_alloc();
}

void PhysicalMemory::Reset() {
  const uint64_t pages = (Size() + kPageSize - 1) / kPageSize;
  for (uint64_t page = 0; page < pages; ++page) {
    // Looked at before it is cleared: a locked exchange on every page would
    // cost more than the few pages an input writes.
    if (written_[page].load(std::memory_order_relaxed) != 0) {
      written_[page].store(0, std::memory_order_relaxed);
      const uint64_t begin = page * kPageSize;
      // The last page may be short: with a size of 4104, page 1 starts at 4096 and just 8 bytes
      // are cleared.
      std::memset(Bytes() + begin, 0, std::min(kPageSize, Size() - begin));
    }
  }
  driverAccesses_->Clear();
  driverAccesses_->SetEnabled(true);
  readOnly_.Clear();
}

// Compares by subtraction because address + length could wrap past zero and look small. An empty
// range right at the end is still inside.
bool PhysicalMemory::Contains(uint64_t address, uint64_t length) const {
  return address <= Size() && length <= Size() - address;
}

// The driver is freestanding code built without exceptions, so an access
// outside the simulated memory cannot unwind through it: stop loudly.
void PhysicalMemory::Check(uint64_t address, uint64_t length) const {
  if (!Contains(address, length)) {
    std::fprintf(
        stderr,
        "simulated physical memory: access of %llu bytes at 0x%llx is outside 0x%llx bytes\n",
        static_cast<unsigned long long>(length), static_cast<unsigned long long>(address),
        static_cast<unsigned long long>(Size()));
    std::abort();
  }
}

void PhysicalMemory::CheckWrite(uint64_t address, uint64_t length) {
  Check(address, length);
  // Without this, length 0 at address 0 would make the last page below wrap to a huge number.
  if (length == 0)
    return;
  // A write can straddle pages: 8 bytes at 4092 end at 4099, so pages 0 and 1 are both flagged.
  for (uint64_t page = address / kPageSize; page <= (address + length - 1) / kPageSize; ++page)
    written_[page].store(1, std::memory_order_relaxed);
}

namespace {
template <class T> T Load(const uint8_t *base, uint64_t address) {
  T value;
  std::memcpy(&value, base + address, sizeof value);
  return value;
}
template <class T> void Store(uint8_t *base, uint64_t address, T value) {
  std::memcpy(base + address, &value, sizeof value);
}
} // namespace

uint8_t PhysicalMemory::Read8(uint64_t a) const {
  Check(a, 1);
  return Bytes()[a];
}
uint16_t PhysicalMemory::Read16(uint64_t a) const {
  Check(a, 2);
  return Load<uint16_t>(Bytes(), a);
}
uint32_t PhysicalMemory::Read32(uint64_t a) const {
  Check(a, 4);
  return Load<uint32_t>(Bytes(), a);
}

uint64_t PhysicalMemory::Read64(uint64_t a) const {
  Check(a, 8);
  // An aligned word is loaded whole, so a reader racing with CompareExchange64 sees the old or the
  // new entry, never a mix.
  if (a % 8 == 0) {
    auto &word = const_cast<uint64_t &>(words_[a / 8]);
    return std::atomic_ref<uint64_t>(word).load(std::memory_order_seq_cst);
  }
  return Load<uint64_t>(Bytes(), a);
}

void PhysicalMemory::Write8(uint64_t a, uint8_t v) {
  CheckWrite(a, 1);
  Bytes()[a] = v;
}
void PhysicalMemory::Write16(uint64_t a, uint16_t v) {
  CheckWrite(a, 2);
  Store(Bytes(), a, v);
}
void PhysicalMemory::Write32(uint64_t a, uint32_t v) {
  CheckWrite(a, 4);
  Store(Bytes(), a, v);
}

void PhysicalMemory::Write64(uint64_t a, uint64_t v) {
  CheckWrite(a, 8);
  if (a % 8 == 0) {
    std::atomic_ref<uint64_t>(words_[a / 8]).store(v, std::memory_order_seq_cst);
    return;
  }
  Store(Bytes(), a, v);
}

std::vector<uint8_t> PhysicalMemory::ReadBytes(uint64_t address, size_t length) const {
  Check(address, length);
  return {Bytes() + address, Bytes() + address + length};
}

bool PhysicalMemory::Holds(uint64_t address, std::span<const uint8_t> bytes) const {
  Check(address, bytes.size());
  return bytes.empty() || std::memcmp(Bytes() + address, bytes.data(), bytes.size()) == 0;
}

void PhysicalMemory::WriteBytes(uint64_t address, std::span<const uint8_t> bytes) {
  CheckWrite(address, bytes.size());
  // An empty span may carry a null pointer, which memcpy must not be given.
  if (!bytes.empty())
    std::memcpy(Bytes() + address, bytes.data(), bytes.size());
}

void PhysicalMemory::Fill(uint64_t address, size_t length, uint8_t value) {
  CheckWrite(address, length);
  std::memset(Bytes() + address, value, length);
}

uint64_t PhysicalMemory::CompareExchange64(uint64_t address, uint64_t expected, uint64_t desired) {
  CheckWrite(address, 8);
  if (address % 8 != 0) {
    std::fprintf(stderr, "simulated physical memory: locked exchange at unaligned 0x%llx\n",
                 static_cast<unsigned long long>(address));
    std::abort();
  }
  std::atomic_ref<uint64_t>(words_[address / 8]).compare_exchange_strong(expected, desired);
  // A failed exchange has put the value found into expected, and a successful one leaves it equal
  // to that value. The caller learns the outcome by comparing: having expected 5, a result of 5
  // means stored, 7 means nothing changed.
  return expected;
}

void PhysicalMemory::AtomicOr64(uint64_t address, uint64_t bits) {
  CheckWrite(address, 8);
  std::atomic_ref<uint64_t>(words_[address / 8]).fetch_or(bits);
}

} // namespace sim
