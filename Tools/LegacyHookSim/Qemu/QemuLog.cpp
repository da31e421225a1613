#include "Tools/LegacyHookSim/Qemu/QemuLog.h"

#include <fstream>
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
  UartWatch com1(kCom1);
  UartWatch com2(kCom2);
  std::string com2Text;
  std::string line;
  while (std::getline(in, line)) {
    LogEvent event;
    if (ReadBlock(line, event)) {
      record.events.push_back(event);
      continue;
    }
    if (!ReadPortWrite(line, event))
      continue;
    event.com1Data = com1.Sends(event);
    const bool com2Data = com2.Sends(event);
    record.events.push_back(event);
    if (!com2Data)
      continue;
    const char byte = static_cast<char>(event.value);
    if (byte == '\n') {
      if (!com2Text.empty() && com2Text.back() == '\r')
        com2Text.pop_back();
      record.lines.push_back({com2Text, record.events.size()});
      com2Text.clear();
    } else {
      com2Text += byte;
    }
  }
  return record;
}

} // namespace lhs
