#include "Tools/LegacyHookSim/Qemu/QemuLog.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace lhs {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
constexpr uint16_t kLineControl = 3;
constexpr uint32_t kDivisorLatchAccess = 0x80;
// The first MiB's port space; a device MMIO write has an address above it.
constexpr uint64_t kPortSpaceEnd = 0x10000;

// "0x" and hex digits at `at`, or the decimal digits there.
uint64_t NumberAt(const std::string &line, size_t at, int base) {
  return std::stoull(line.substr(at), nullptr, base);
}

// "Trace 0: 0x7f.. [00000000000e0000/00000000000e0004/0000b0/ff000200] "
bool ReadBlock(const std::string &line, LogEvent &event) {
  if (!line.starts_with("Trace "))
    return false;
  const size_t open = line.find('[');
  const size_t slash = line.find('/', open);
  if (open == std::string::npos || slash == std::string::npos)
    return false;
  event.kind = LogEvent::Kind::Block;
  event.csBase = NumberAt(line, open + 1, 16);
  event.pc = NumberAt(line, slash + 1, 16);
  return true;
}

// "Stopped execution of TB chain before 0x7f.. [000000000009e197] ": the
// block logged last was entered but left before its first instruction ran,
// because an interrupt was raised or the processor was asked to stop (even
// one it then does not take, with IF clear). QEMU enters it again at once
// and logs it a second time; the first entry executed nothing.
bool DropsUnrunBlock(const std::string &line, std::vector<LogEvent> &events) {
  if (!line.starts_with("Stopped execution of TB chain before "))
    return false;
  const size_t open = line.find('[');
  if (open == std::string::npos)
    return true;
  const uint64_t pc = NumberAt(line, open + 1, 16);
  if (!events.empty() && events.back().kind == LogEvent::Kind::Block && events.back().pc == pc)
    events.pop_back();
  return true;
}

// "memory_region_ops_write cpu 0 mr 0x.. addr 0x3f8 value 0x41 size 1 name 'serial'",
// possibly after the trace backend's "PID@SECONDS:" prefix.
bool ReadPortWrite(const std::string &line, LogEvent &event) {
  const size_t at = line.find("memory_region_ops_write cpu ");
  if (at == std::string::npos)
    return false;
  const size_t cpu = at + std::string("memory_region_ops_write cpu ").size();
  if (line[cpu] == '-') // a device's own access (DMA), not the processor's
    return false;
  const size_t addr = line.find(" addr 0x", cpu);
  const size_t value = line.find(" value 0x", cpu);
  const size_t size = line.find(" size ", cpu);
  if (addr == std::string::npos || value == std::string::npos || size == std::string::npos)
    return false;
  const uint64_t address = NumberAt(line, addr + 8, 16);
  if (address >= kPortSpaceEnd)
    return false;
  event.kind = LogEvent::Kind::PortWrite;
  event.port = static_cast<uint16_t>(address);
  event.value = static_cast<uint32_t>(NumberAt(line, value + 9, 16));
  event.width = static_cast<unsigned>(NumberAt(line, size + 6, 10)) * 8;
  return true;
}

// An instruction line of an "IN:" block (`-d in_asm`, the guest code of a
// translation block when it is translated), in AT&T syntax:
// "0x0008f047:  e7 80                    outw     %ax, $0x80". Returns the
// width in bits of a port output instruction, 0 for any other.
unsigned OutputWidth(const std::string &line) {
  const size_t colon = line.find(":  ");
  if (!line.starts_with("0x") || colon == std::string::npos)
    return 0;
  // The mnemonic follows the instruction bytes after a run of blanks.
  size_t at = line.find("  ", colon + 3);
  at = line.find_first_not_of(' ', at);
  if (at == std::string::npos)
    return 0;
  const std::string mnemonic = line.substr(at, line.find(' ', at) - at);
  static const std::map<std::string, unsigned> kWidths = {
      {"outb", 8}, {"outw", 16}, {"outl", 32}, {"outsb", 8}, {"outsw", 16}, {"outsl", 32}};
  const auto found = kWidths.find(mnemonic);
  return found == kWidths.end() ? 0 : found->second;
}

// QEMU hands a device its accesses in the sizes the device takes, so one
// 16-bit OUT to a byte-wide port arrives as two byte writes at ascending
// ports. The block's own OUT instructions, in order, say how wide each
// write of the processor was: the writes that follow a block's execution
// are joined back to them.
void JoinSplitWrites(std::vector<LogEvent> &events,
                     const std::map<uint64_t, std::vector<unsigned>> &blockOutputs) {
  std::vector<LogEvent> joined;
  std::vector<unsigned> widths;
  size_t next = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const LogEvent &event = events[i];
    if (event.kind == LogEvent::Kind::Block) {
      const auto found = blockOutputs.find(event.pc);
      widths = found == blockOutputs.end() ? std::vector<unsigned>{} : found->second;
      next = 0;
      joined.push_back(event);
      continue;
    }
    if (next == widths.size() || event.width >= widths[next]) {
      next += next < widths.size() ? 1 : 0;
      joined.push_back(event);
      continue;
    }
    LogEvent whole = event;
    const unsigned want = widths[next++];
    while (whole.width < want && i + 1 < events.size() &&
           events[i + 1].kind == LogEvent::Kind::PortWrite &&
           events[i + 1].port == whole.port + whole.width / 8) {
      whole.value |= events[i + 1].value << whole.width;
      whole.width += events[i + 1].width;
      ++i;
    }
    joined.push_back(whole);
  }
  events = std::move(joined);
}

// A UART's transmit register is at its base while DLAB is clear.
class UartWatch {
public:
  explicit UartWatch(uint16_t base) : base_(base) {}
  bool Sends(const LogEvent &write) {
    if (write.port == base_ + kLineControl)
      dlab_ = (write.value & kDivisorLatchAccess) != 0;
    return write.port == base_ && write.width == 8 && !dlab_;
  }

private:
  uint16_t base_;
  bool dlab_ = false;
};

} // namespace

QemuRecord ReadQemuLog(const std::string &path) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error(path + ": QEMU left no log");
  QemuRecord record;
  std::map<uint64_t, std::vector<unsigned>> blockOutputs;
  std::vector<unsigned> *translating = nullptr;
  bool blockStart = false;
  std::string line;
  while (std::getline(in, line)) {
    LogEvent event;
    if (line == "IN: " || line == "IN:") {
      blockStart = true;
      continue;
    }
    if (line.starts_with("0x") && (blockStart || translating != nullptr)) {
      if (blockStart) {
        translating = &blockOutputs[std::stoull(line, nullptr, 16)];
        translating->clear();
        blockStart = false;
      }
      if (const unsigned width = OutputWidth(line))
        translating->push_back(width);
      continue;
    }
    translating = nullptr;
    if (DropsUnrunBlock(line, record.events))
      continue;
    if (ReadBlock(line, event) || ReadPortWrite(line, event))
      record.events.push_back(event);
  }
  JoinSplitWrites(record.events, blockOutputs);

  UartWatch com1(kCom1);
  UartWatch com2(kCom2);
  std::string com2Text;
  for (size_t i = 0; i < record.events.size(); ++i) {
    LogEvent &event = record.events[i];
    if (event.kind != LogEvent::Kind::PortWrite)
      continue;
    event.com1Data = com1.Sends(event);
    if (!com2.Sends(event))
      continue;
    const char byte = static_cast<char>(event.value);
    if (byte == '\n') {
      if (!com2Text.empty() && com2Text.back() == '\r')
        com2Text.pop_back();
      record.lines.push_back({com2Text, i + 1});
      com2Text.clear();
    } else {
      com2Text += byte;
    }
  }
  return record;
}

} // namespace lhs
