// The bus accesses of a run on their way to the trace file. A long run makes
// more accesses than memory holds (a UART that flow control holds off is
// polled hundreds of thousands of times per byte), so each access goes to an
// unnamed temporary file as it happens, and is read back in order when the
// trace is written beside the calls.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "Simulator/Devices/AccessTrace.h"

namespace lhs {

class TraceSpill {
public:
  // Listens on `trace` from now on. Throws toolfile::WriteFailed when no
  // temporary file can be made.
  explicit TraceSpill(sim::AccessTrace &trace);
  TraceSpill(const TraceSpill &) = delete;
  TraceSpill &operator=(const TraceSpill &) = delete;

  size_t Size() const { return written_; }
  // Starts reading from the first access again.
  void Rewind();
  // The next access in order; false past the last one.
  bool Next(sim::Access &access);
  // Throws toolfile::WriteFailed when a write to the temporary file failed
  // (the disk is full): the replay then ended early, and the trace must not
  // be taken as whole.
  void CheckWhole() const;

private:
  void Append(const sim::Access &access);

  struct Closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  size_t written_ = 0;
  size_t read_ = 0;
  int error_ = 0; // errno of the first failed write or read
};

} // namespace lhs
