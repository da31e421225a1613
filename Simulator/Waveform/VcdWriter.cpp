/*
 * Builds Value Change Dump text in a string buffer and passes it to the stream in chunks. The
 * calls must come in the order Declare, Begin, Change, End: a late Declare or a Change outside the
 * dump throws, while a second End does nothing. The last time written and the value held for each
 * signal decide whether a change needs a new time stamp, or any text at all.
 */
#include "Simulator/Waveform/VcdWriter.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace sim {
namespace {

// Identifier codes are short strings of the printable characters '!'-'~'.
std::string IdCode(size_t index) {
  // Base-94 digits, lowest first: index 0 gives "!", 93 gives "~", and 94 gives "!" followed by a
  // double quote.
  constexpr size_t kFirst = 33, kCount = 94;
  std::string id;
  do {
    id.push_back(static_cast<char>(kFirst + index % kCount));
    index /= kCount;
  } while (index != 0);
  return id;
}

void AppendNumber(std::string &text, uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room. to_chars
  // adds no terminator, hence the append up to result.ptr.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

constexpr size_t kFlushBytes = 1 << 16;

} // namespace

// A dump that was never ended still gets its buffered rest out, but no closing time stamp.
VcdWriter::~VcdWriter() {
  if (begun_ && !ended_)
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
}

VcdWriter::Signal VcdWriter::Declare(const std::string &scope, const std::string &name,
                                     unsigned width, uint64_t initial, Kind kind) {
  if (begun_)
    throw std::logic_error("VCD signal declared after the header: " + name);
  signals_.push_back({scope, name, width, kind, IdCode(signals_.size()), initial});
  return signals_.size() - 1;
}

void VcdWriter::Begin() {
  buffer_ += "$version serial line of the simulated machine $end\n$timescale 1 ns $end\n";
  std::vector<std::string> scopes;
  for (const Declared &signal : signals_) {
    if (std::find(scopes.begin(), scopes.end(), signal.scope) == scopes.end())
      scopes.push_back(signal.scope);
  }
  for (const std::string &scope : scopes) {
    buffer_ += "$scope module " + scope + " $end\n";
    for (const Declared &signal : signals_) {
      if (signal.scope != scope)
        continue;
      buffer_ += signal.kind == Kind::Integer ? "$var integer " : "$var wire ";
      AppendNumber(buffer_, signal.width);
      buffer_ += " " + signal.id + " " + signal.name + " $end\n";
    }
    buffer_ += "$upscope $end\n";
  }
  // The #0 agrees with the initial stampNs_, so changes at time 0 need no further stamp.
  buffer_ += "$enddefinitions $end\n#0\n";
  for (const Declared &signal : signals_)
    Put(signal);
  begun_ = true;
}

void VcdWriter::Stamp(uint64_t timeNs) {
  if (timeNs < stampNs_)
    throw std::logic_error("VCD change before the time already written");
  if (timeNs == stampNs_)
    return;
  stampNs_ = timeNs;
  buffer_ += '#';
  AppendNumber(buffer_, timeNs);
  buffer_ += '\n';
}

void VcdWriter::Put(const Declared &signal) {
  if (signal.width == 1) {
    buffer_ += signal.value != 0 ? '1' : '0';
  } else {
    buffer_ += 'b';
    // Stops at one digit, so zero is written as b0. A 7-bit 5 shrinks from 7 digits to 3 and gives
    // b101.
    unsigned top = signal.width;
    while (top > 1 && ((signal.value >> (top - 1)) & 1) == 0)
      --top; // leading zeros may be left out
    for (unsigned bit = top; bit-- > 0;)
      buffer_ += ((signal.value >> bit) & 1) != 0 ? '1' : '0';
    buffer_ += ' ';
  }
  buffer_ += signal.id;
  buffer_ += '\n';
}

void VcdWriter::Change(uint64_t timeNs, Signal signal, uint64_t value) {
  if (!begun_ || ended_)
    throw std::logic_error("VCD change outside the dump");
  Declared &declared = signals_.at(signal);
  // Keeps the bits that fit: 130 in 7 bits becomes 2. Width 64 is left out because shifting by 64
  // is undefined.
  if (declared.width < 64)
    value &= (1ULL << declared.width) - 1;
  // Tested before the equality check, so a time that goes back throws even when the value is
  // unchanged.
  if (timeNs < stampNs_)
    throw std::logic_error("VCD change before the time already written: " + declared.name);
  // Returning before Stamp keeps time stamps without a change out of the text.
  if (value == declared.value)
    return;
  Stamp(timeNs);
  declared.value = value;
  Put(declared);
  FlushIfLarge();
}

void VcdWriter::End(uint64_t timeNs) {
  if (!begun_ || ended_)
    return;
  // Stretches the last levels to the end time; no stamp is added if that time is already the
  // current one.
  Stamp(timeNs);
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  out_.flush();
  buffer_.clear();
  ended_ = true;
}

void VcdWriter::FlushIfLarge() {
  if (buffer_.size() < kFlushBytes)
    return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

} // namespace sim
