// QEMU's own record of a firmware run, read back from its log file: the
// translation blocks it executed in the first MiB (`-d exec,nochain` with
// `-dfilter`), each with its code-segment base and linear address, and the
// port writes the processor made (the `memory_region_ops_write` trace
// event, which TCG raises for every access that reaches a device or the
// unassigned part of the I/O space; its `cpu_out` event fires only for
// accesses made outside TCG). The text the test pieces sent to COM2 is
// rebuilt from those writes, so every line sits at its place among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lhs {

struct LogEvent {
  enum class Kind { Block, PortWrite } kind = Kind::Block;
  uint64_t csBase = 0; // Block: the code segment's base
  uint64_t pc = 0;     // Block: linear address of its first instruction
  uint16_t port = 0;   // PortWrite
  unsigned width = 8;  // PortWrite: bits
  uint32_t value = 0;
  bool com1Data = false; // a byte sent through COM1's transmit register
};

struct Com2Line {
  std::string text; // without CR LF
  size_t end = 0;   // events before the line's last byte, that byte included
};

struct QemuRecord {
  std::vector<LogEvent> events;
  std::vector<Com2Line> lines;
};

QemuRecord ReadQemuLog(const std::string &path);

} // namespace lhs
