/*
 * Keeps bus accesses in a temporary file as fixed-size records, appended by a trace listener and
 * read back in order. Recording comes first, then Rewind, then Next until it returns false, then
 * CheckWhole, which tells a complete replay from one cut short by an error.
 */
#include "Tools/LegacyHookSim/Reporting/TraceSpill.h"

#include <cstdint>
#include <cerrno>
#include <cstring>

#include "Tools/ToolSupport/OutputFiles.h"

namespace lhs {
namespace {

// One access on disk: kind, width, address, value.
struct SpilledAccess {
  // Records are written as raw memory, padding included, which works because the same process
  // reads them back.
  uint8_t kind;
  uint8_t width;
  uint64_t address;
  uint64_t value;
};

constexpr size_t kBufferBytes = 1 << 20;

} // namespace

TraceSpill::TraceSpill(sim::AccessTrace &trace) : file_(std::tmpfile()) {
  if (!file_)
    throw toolfile::WriteFailed(std::string("cannot keep the bus accesses for the trace (") +
                                std::strerror(errno) + ")");
  // setvbuf must come before any other operation on the stream.
  std::setvbuf(file_.get(), nullptr, _IOFBF, kBufferBytes);
  // The listener captures this, so the object must outlive the trace's last notification.
  trace.AddListener([this](const sim::Access &access) { Append(access); });
}

void TraceSpill::CheckWhole() const {
  if (error_ != 0)
    throw toolfile::WriteFailed(std::string("cannot keep the bus accesses for the trace (") +
                                std::strerror(error_) + ")");
}

void TraceSpill::Append(const sim::Access &access) {
  const SpilledAccess record{static_cast<uint8_t>(access.kind), static_cast<uint8_t>(access.width),
                             access.address, access.value};
  // After a failure nothing more is appended, so written_ counts an unbroken run from the first
  // access.
  if (error_ != 0)
    return;
  if (std::fwrite(&record, sizeof record, 1, file_.get()) != 1)
    error_ = errno != 0 ? errno : EIO;
  else
    ++written_;
}

void TraceSpill::Rewind() {
  // Buffered records may fail only now; C also requires a flush or reposition between writing and
  // reading.
  if (std::fflush(file_.get()) != 0 && error_ == 0)
    error_ = errno;
  std::rewind(file_.get());
  read_ = 0;
}

bool TraceSpill::Next(sim::Access &access) {
  if (read_ >= written_)
    return false;
  SpilledAccess record{};
  if (std::fread(&record, sizeof record, 1, file_.get()) != 1) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  ++read_;
  access = {static_cast<sim::AccessKind>(record.kind), record.width, record.address, record.value};
  return true;
}

} // namespace lhs
