// What a scenario file describes, after validation: plain values that the
// machine builder and the runner take as they are. Every field holds the
// value the as-built machine has when the file does not name it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lhs {

struct SettingValue {
  std::string name;
  uint64_t value;
  std::string path; // where the file set it, for the setter's refusal
};

struct PciPathEntry {
  uint8_t device;
  uint8_t function;
  uint16_t pmOffset;
};

enum class UartState { Reset, Programmed, Absent, Stuck };
enum class UartVariant { Uart16550, Uart16750 };

struct UartDescription {
  UartState state = UartState::Reset;
  UartVariant variant = UartVariant::Uart16550;
  uint8_t lcr = 0x03;   // with state Programmed
  uint16_t divisor = 1; // with state Programmed
  uint8_t msr = 0x00;   // modem status lines as the peer drives them
  std::optional<uint32_t> fifoOffAfterBursts;
  // With state Programmed: bytes still in the transmit FIFO at the start.
  uint8_t pendingBytes = 0;
};

struct TimerDescription {
  bool counting = true; // 8254 channel 2 counts while gated
};

struct SuperIoDescription {
  bool present = true;
  // The activation registers (0x30) of logical devices 2 and 3; 0x01 is active.
  uint8_t device2Activation = 0x00;
  uint8_t device3Activation = 0x00;
};

// Unmapped: a 4 KiB entry of page 0 below a level-2 entry that is not present.
enum class PageZeroMapping { Page4k, Page2m, Page1g, Unmapped };

struct PageZeroDescription {
  PageZeroMapping mapping = PageZeroMapping::Page4k;
  // The entry that maps address 0; unset means the machine's closed entry.
  std::optional<uint64_t> entry;
  bool tablesReadOnly = false;
};

enum class PciKind { Bridge, Uart };

// A base address register as the function implements it; the slot after a
// 64-bit memory BAR holds its upper half and is Unused here.
enum class BarKind { Unused, Io, Memory32, Memory64 };

struct BarDescription {
  BarKind kind = BarKind::Unused;
  uint64_t address = 0; // 0: not yet assigned
};

struct PciFunctionDescription {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  PciKind kind = PciKind::Bridge;
  // Bridge windows and bus numbers; a register the file leaves out keeps the
  // reset value 0.
  uint8_t secondary = 0;
  uint8_t subordinate = 0;
  uint8_t ioBase = 0;
  uint8_t ioLimit = 0;
  uint16_t ioBaseUpper = 0;
  uint16_t ioLimitUpper = 0;
  uint16_t memBase = 0;
  uint16_t memLimit = 0;
  std::array<BarDescription, 6> bars{}; // a UART function's

  uint16_t command = 0;
  uint8_t pmOffset = 0;     // 0: no power management capability
  uint8_t powerState = 0;   // D0..D3hot
  bool noSoftReset = false; // PMCSR bit 3: a wake from D3hot keeps the set-up
  // A UART function's: other software puts it back into D3hot after this
  // many IIR reads.
  std::optional<uint32_t> sleepAfterBursts;
};

struct FarPointer {
  uint16_t segment;
  uint16_t offset;
  friend bool operator==(const FarPointer &, const FarPointer &) = default;
};

struct MemoryBlock {
  uint64_t address;
  std::vector<uint8_t> bytes;
};

enum class FaultKind { Fail, NullInterface, Misalign, Above1MiB };

struct FaultDescription {
  std::string call; // service name as the firmware tables name it
  uint32_t nth = 1; // counted over that service's calls, from 1
  FaultKind kind = FaultKind::Fail;
  uint64_t status = 0; // with Fail: the status returned
};

struct LegacyBiosDescription {
  bool present = true;
  std::vector<FaultDescription> faults;
};

struct MachineDescription {
  std::map<uint8_t, uint8_t> cmos;
  UartDescription uart;
  SuperIoDescription superIo;
  PageZeroDescription pageZero;
  TimerDescription timer;
  std::vector<PciFunctionDescription> pci;
  std::map<uint8_t, FarPointer> ivt;
  std::vector<MemoryBlock> memory;
  LegacyBiosDescription legacyBios;
  // The compatibility module's BIOS at 0xF0000 behind every vector, and the
  // shadow RAM locked for real-mode code; false: no code behind the vectors.
  bool bios = true;
};

enum class PublishTime { Before, After, InNotification };

struct RecordDescription {
  PublishTime when = PublishTime::Before;
  uint64_t number = 0;
  bool nullHandler = false;
  uint64_t length = 0;
  std::optional<std::vector<uint8_t>> image;
  std::string imageFile; // the file the image was read from, if any: an input
};

struct Scenario {
  std::string name; // the file's name, or "default"
  std::vector<SettingValue> settings;
  std::optional<std::vector<PciPathEntry>> uartPciDevicePath;
  MachineDescription machine;
  std::vector<FaultDescription> bootServiceFaults;
  std::vector<RecordDescription> records;
};

} // namespace lhs
