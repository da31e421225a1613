#include "Tools/LegacyHookSim/Reporting/TraceSpill.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace lhs {
namespace {

// One access on disk: kind, width, address, value.
struct SpilledAccess {
  uint8_t kind;
  uint8_t width;
  uint64_t address;
  uint64_t value;
};

constexpr size_t kBufferBytes = 1 << 20;

} // namespace

TraceSpill::TraceSpill(sim::AccessTrace &trace) : file_(std::tmpfile()) {
  if (!file_)
    throw std::runtime_error(std::string("no temporary file for the trace: ") +
                             std::strerror(errno));
  std::setvbuf(file_.get(), nullptr, _IOFBF, kBufferBytes);
  trace.AddListener([this](const sim::Access &access) { Append(access); });
}

void TraceSpill::Append(const sim::Access &access) {
  const SpilledAccess record{static_cast<uint8_t>(access.kind), static_cast<uint8_t>(access.width),
                             access.address, access.value};
  if (std::fwrite(&record, sizeof record, 1, file_.get()) != 1)
    failed_ = true;
  else
    ++written_;
}

void TraceSpill::Rewind() {
  std::fflush(file_.get());
  std::rewind(file_.get());
  read_ = 0;
}

bool TraceSpill::Next(sim::Access &access) {
  if (read_ >= written_)
    return false;
  SpilledAccess record{};
  if (std::fread(&record, sizeof record, 1, file_.get()) != 1) {
    failed_ = true;
    return false;
  }
  ++read_;
  access = {static_cast<sim::AccessKind>(record.kind), record.width, record.address, record.value};
  return true;
}

} // namespace lhs
