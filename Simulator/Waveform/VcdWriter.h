// Value Change Dump text as it is written, one change at a time: the
// declarations grouped by scope, then value changes at times that never go
// back. A change to the value a signal already holds is left out, so a
// waveform viewer sees edges only where the level really moves.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

class VcdWriter {
public:
  using Signal = size_t;
  enum class Kind { Wire, Integer };

  explicit VcdWriter(std::ostream &out) : out_(out) {}
  VcdWriter(const VcdWriter &) = delete;
  VcdWriter &operator=(const VcdWriter &) = delete;
  ~VcdWriter();

  // Before Begin only; scopes appear in the order first declared.
  Signal Declare(const std::string &scope, const std::string &name, unsigned width,
                 uint64_t initial, Kind kind = Kind::Wire);
  // Writes the header (timescale 1 ns) and every initial value at time 0.
  void Begin();
  // `timeNs` must not lie before a change already written.
  void Change(uint64_t timeNs, Signal signal, uint64_t value);
  // Marks the end of the dump at `timeNs` and writes out what is buffered.
  void End(uint64_t timeNs);

  uint64_t Value(Signal signal) const { return signals_[signal].value; }

private:
  struct Declared {
    std::string scope;
    std::string name;
    unsigned width;
    Kind kind;
    std::string id;
    uint64_t value;
  };
  void Stamp(uint64_t timeNs);
  void Put(const Declared &signal);
  void FlushIfLarge();

  std::ostream &out_;
  std::vector<Declared> signals_;
  std::string buffer_;
  bool begun_ = false;
  bool ended_ = false;
  uint64_t stampNs_ = 0;
};

} // namespace sim
