// Port I/O and memory-mapped buses of the simulated machine. Devices are
// mapped on address ranges; an access that reaches no device reads all ones
// and a write to nowhere is lost, as on a PC. Every access of the driver,
// mapped or not, lands in one ordered trace and costs virtual time.
// Probing where nothing may answer is legal; where a model knows that
// something must answer (a UART the platform decodes only once it is
// enabled), it marks the range, and an access there that no device claims
// is a broken rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Simulator/Devices/AccessTrace.h"
#include "Simulator/Devices/RepeatWindow.h"

namespace sim {

// Virtual time in nanoseconds. Bus accesses advance it; devices that run on
// their own (a UART shifting bits out) derive their state from it.
class VirtualClock {
public:
  uint64_t Now() const { return nowNs_; }
  void Advance(uint64_t ns) { nowNs_ += ns; }

private:
  uint64_t nowNs_ = 0;
};

class BusDevice {
public:
  virtual ~BusDevice() = default;
  // Offset from the start of the mapped range; width in bits.
  virtual uint64_t Read(uint64_t offset, unsigned width) = 0;
  virtual void Write(uint64_t offset, unsigned width, uint64_t value) = 0;
  // A device whose decoding changes at run time (a PCI function behind
  // bridges) maps a wide range and claims only what it decodes now.
  virtual bool Claims(uint64_t /*offset*/) const { return true; }

  // Of the read of `width` bits at `offset` it has just answered: until
  // what virtual time the same read would answer the same and change
  // nothing (no state, no breach, nothing told to an observer), while the
  // machine changes in no other way (Simulator/Devices/RepeatWindow.h).
  // 0, the default: the device cannot say, and every read is asked of it.
  virtual uint64_t SameAnswerUntilNs(uint64_t /*offset*/, unsigned /*width*/) const { return 0; }
  // Until what virtual time Claims(offset) stays as it is now. Decoding that
  // changes only with the device's state (by a write, or by a setter that
  // calls EndRepeatWindows) stays for ever; a device whose decoding follows
  // time says until when.
  virtual uint64_t SameClaimUntilNs(uint64_t /*offset*/) const { return kSameForever; }
};

// One decoded range of a model that decodes several, or that is not a bus
// device itself: its accesses go to the model's own member functions.
template <class Model, uint64_t (Model::*ReadFn)(uint64_t, unsigned),
          void (Model::*WriteFn)(uint64_t, unsigned, uint64_t)>
class DecodedRange : public BusDevice {
public:
  explicit DecodedRange(Model &model) : model_(model) {}
  uint64_t Read(uint64_t offset, unsigned width) override {
    return (model_.*ReadFn)(offset, width);
  }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    (model_.*WriteFn)(offset, width, value);
  }

private:
  Model &model_;
};

// Sees every access of a bus as it completes, with its time (a waveform).
class BusObserver {
public:
  virtual ~BusObserver() = default;
  virtual void Accessed(const Access &access, uint64_t nowNs) = 0;
};

class Bus {
public:
  // Room for the mappings of a platform and its PCI functions from the
  // start: a fuzzer builds a machine per input.
  Bus(VirtualClock &clock, AccessTrace &trace, AccessKind readKind, AccessKind writeKind)
      : clock_(clock), trace_(trace), readKind_(readKind), writeKind_(writeKind) {
    mappings_.reserve(kUsualMappings);
  }

  // Later mappings take precedence over earlier ones where they overlap.
  void Map(uint64_t base, uint64_t length, BusDevice &device);
  void Unmap(const BusDevice &device);
  // An access inside [base, base + length) that no device claims breaks
  // `rule` of `device`.
  void RequireClaim(uint64_t base, uint64_t length, std::string device, std::string rule);

  // Inlined into the platform layer's reads, for the read a wait repeats
  // tens of thousands of times: a repeat of the kept answer that no
  // listener, kept trace or observer sees is only charged and counted, and
  // nothing can happen while it is in flight.
  [[gnu::always_inline]] uint64_t Read(uint64_t address, unsigned width) {
    clock_.Advance(accessCostNs_);
    if (repeat_.Covers(width, address, clock_.Now()) && observer_ == nullptr &&
        trace_.CountUnwatched(readKind_)) {
      CountRepeatServed();
      return repeat_.Value();
    }
    return ReadWatched(address, width);
  }
  void Write(uint64_t address, unsigned width, uint64_t value);

  void SetAccessCostNs(uint64_t ns) { accessCostNs_ = ns; }
  uint64_t AccessCostNs() const { return accessCostNs_; }
  VirtualClock &Clock() { return clock_; }
  // One observer at a time; null stops observing.
  void SetObserver(BusObserver *observer) { observer_ = observer; }
  const AccessTrace &Trace() const { return trace_; }

private:
  static constexpr size_t kUsualMappings = 16;
  struct Mapping {
    uint64_t base;
    uint64_t length;
    BusDevice *device;
  };
  struct ClaimedRange {
    uint64_t base;
    uint64_t length;
    std::string device;
    std::string rule;
  };
  void CheckClaimed(uint64_t address) const;
  // A read, charged already, that the inline path could not serve.
  uint64_t ReadWatched(uint64_t address, unsigned width);
  uint64_t ServeRepeat(uint64_t address, unsigned width);
  uint64_t ReadDevice(uint64_t address, unsigned width);
  // Until when the mappings asked for `address`, up to and with the one
  // that claimed it, keep their answers to Claims.
  uint64_t ClaimsHoldUntilNs(uint64_t address, const Mapping &claimed) const;
  // The decode table: the address space cut at every mapping's edges into
  // segments, each with the mappings that cover it, latest first. It is
  // rebuilt when the mappings change; an access looks up its segment (the
  // last one found first, since a driver polls one register at a time) and
  // asks only the devices mapped there whether they claim it.
  struct Segment {
    uint64_t first;
    uint64_t last;     // inclusive, so that a range may end at the top of the space
    size_t candidates; // into candidates_
    size_t count;
  };
  const Mapping *Find(uint64_t address) const;
  void BuildDecode() const;
  const Segment *SegmentOf(uint64_t address) const;

  VirtualClock &clock_;
  AccessTrace &trace_;
  AccessKind readKind_;
  AccessKind writeKind_;
  uint64_t accessCostNs_ = 1000; // an ISA-speed access takes about a microsecond
  std::vector<Mapping> mappings_;
  std::vector<ClaimedRange> claimed_;
  mutable std::vector<Segment> segments_;
  mutable std::vector<size_t> candidates_; // indices into mappings_
  mutable bool decodeBuilt_ = false;
  mutable size_t lastSegment_ = 0;
  mutable uint64_t gapFirst_ = 1; // the last unmapped range looked up; empty
  mutable uint64_t gapLast_ = 0;
  BusObserver *observer_ = nullptr;
  RepeatWindow repeat_;
};

class PortBus : public Bus {
public:
  PortBus(VirtualClock &clock, AccessTrace &trace)
      : Bus(clock, trace, AccessKind::PortRead, AccessKind::PortWrite) {}
};

class MmioBus : public Bus {
public:
  MmioBus(VirtualClock &clock, AccessTrace &trace)
      : Bus(clock, trace, AccessKind::MmioRead, AccessKind::MmioWrite) {}
};

} // namespace sim
