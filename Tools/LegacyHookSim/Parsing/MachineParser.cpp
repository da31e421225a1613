/*
 * Turns the machine section of a scenario into a MachineDescription and refuses the first value
 * that is out of range, named twice or at odds with another. ParseMachine passes each part it
 * finds to one helper and leaves the description's default in place for a part the file omits.
 * Helpers with fixed keys read them through an ObjectReader, then refuse unknown keys, then check
 * combinations of values. The check of memory blocks against vectors needs both parts read first,
 * so it follows them. Refuse must not return: the code after a failed check uses the value as
 * valid.
 */
#include <regex>

#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"

namespace lhs {
namespace {

// The CMOS RAM behind ports 0x70/0x71 has 128 bytes; bit 7 of the index
// port masks NMI and is not part of the index.
constexpr uint64_t kCmosLastIndex = 0x7F;
// Low memory: what real mode reaches and where scenarios place handlers.
constexpr uint64_t kLowMemoryEnd = 0x100000;
// Transmit FIFO depths of the two UARTs a scenario may have.
constexpr uint64_t kUart16550FifoDepth = 16;
constexpr uint64_t kUart16750FifoDepth = 64;

// Keys that differ as text can still parse to one index, so duplicates are judged by the number
// and not by the key.
std::map<uint8_t, uint8_t> ParseCmos(const Json &object, const std::string &path) {
  std::map<uint8_t, uint8_t> cmos;
  for (const auto &[key, value] : object.items()) {
    const std::string keyPath = path + "." + key;
    const uint64_t index = ReadNumberKey(key, keyPath, kCmosLastIndex);
    // emplace keeps the first value and reports false for a repeated index. The value is read
    // before that is known, so a bad value is refused ahead of a duplicate key.
    const auto [byte, added] = cmos.emplace(static_cast<uint8_t>(index),
                                            static_cast<uint8_t>(ReadNumber(value, keyPath, 0xFF)));
    if (!added)
      Refuse(keyPath, "names CMOS index " + std::to_string(index) + " again");
  }
  return cmos;
}

UartDescription ParseUart(const Json &object, const std::string &path) {
  ObjectReader reader(object, path);
  UartDescription uart;
  // Choice yields the position in the list, and the cast takes it as the enumerator: "stuck" is 3,
  // UartState::Stuck. The list and the enum must keep the same order.
  if (auto state = reader.Choice("state", {"reset", "programmed", "absent", "stuck"}))
    uart.state = static_cast<UartState>(*state);
  if (auto variant = reader.Choice("variant", {"16550", "16750"}))
    uart.variant = static_cast<UartVariant>(*variant);
  // These stay optional until the state is checked, because only a value the file really names may
  // be refused; the defaults 0x03 and 1 must pass in any state.
  const auto lcr = reader.Number("lcr", 0xFF);
  const auto divisor = reader.Number("divisor", 0xFFFF);
  if (auto msr = reader.Number("msr", 0xFF))
    uart.msr = static_cast<uint8_t>(*msr);
  if (auto bursts = reader.Number("fifoOffAfterBursts", UINT32_MAX))
    uart.fifoOffAfterBursts = static_cast<uint32_t>(*bursts);
  // Read against the larger FIFO first; the tighter limit of 16 depends on the variant and is
  // applied below. 17 passes here and is then refused for a 16550 but accepted for a 16750.
  const auto pending = reader.Number("pendingBytes", kUart16750FifoDepth);
  // The reader gets no list of keys, so it can judge only by those asked for so far: this call has
  // to follow the last read.
  reader.RefuseUnknownKeys();

  if (pending && uart.state != UartState::Programmed)
    Refuse(reader.PathOf("pendingBytes"), "only a UART in state \"programmed\" sends any");
  if (pending && *pending > kUart16550FifoDepth && uart.variant != UartVariant::Uart16750)
    Refuse(reader.PathOf("pendingBytes"), "out of range: a 16550's transmit FIFO holds 16 bytes");
  uart.pendingBytes = static_cast<uint8_t>(pending.value_or(0));

  // Presence counts, not the value: an lcr equal to the default is still refused outside
  // "programmed". When both are given, the message names lcr.
  if ((lcr || divisor) && uart.state != UartState::Programmed)
    Refuse(reader.PathOf(lcr ? "lcr" : "divisor"), "only a UART in state \"programmed\" has one");
  if (divisor && *divisor == 0)
    Refuse(reader.PathOf("divisor"), "out of range: a divisor of 0 sends nothing");
  uart.lcr = static_cast<uint8_t>(lcr.value_or(uart.lcr));
  uart.divisor = static_cast<uint16_t>(divisor.value_or(uart.divisor));
  return uart;
}

// An absent Super I/O may not name an activation register, even with the value 0 that the field
// would hold anyway.
SuperIoDescription ParseSuperIo(const Json &object, const std::string &path) {
  ObjectReader reader(object, path);
  SuperIoDescription superIo;
  superIo.present = reader.Bool("present").value_or(true);
  const auto device2 = reader.Number("device2Activation", 0xFF);
  const auto device3 = reader.Number("device3Activation", 0xFF);
  reader.RefuseUnknownKeys();
  if ((device2 || device3) && !superIo.present) {
    Refuse(reader.PathOf(device2 ? "device2Activation" : "device3Activation"),
           "an absent Super I/O has no registers");
  }
  superIo.device2Activation = static_cast<uint8_t>(device2.value_or(0));
  superIo.device3Activation = static_cast<uint8_t>(device3.value_or(0));
  return superIo;
}

PageZeroDescription ParsePageZero(const Json &object, const std::string &path) {
  ObjectReader reader(object, path);
  PageZeroDescription pageZero;
  if (auto mapping = reader.Choice("mapping", {"4k", "2m", "1g", "unmapped"}))
    pageZero.mapping = static_cast<PageZeroMapping>(*mapping);
  // Kept optional, so that an entry of 0 given by the file stays distinct from no entry at all.
  pageZero.entry = reader.Number("entry");
  pageZero.tablesReadOnly = reader.Bool("tablesReadOnly").value_or(false);
  reader.RefuseUnknownKeys();
  // A large page maps address 0 together with everything after it; only a
  // 4 KiB entry belongs to page 0 alone and can be given.
  if (pageZero.entry && pageZero.mapping != PageZeroMapping::Page4k &&
      pageZero.mapping != PageZeroMapping::Unmapped)
    Refuse(reader.PathOf("entry"), "only a 4k mapping has an entry of page 0 alone");
  return pageZero;
}

TimerDescription ParseTimer(const Json &object, const std::string &path) {
  ObjectReader reader(object, path);
  TimerDescription timer;
  timer.counting = reader.Bool("counting").value_or(true);
  reader.RefuseUnknownKeys();
  return timer;
}

// Takes one to four hex digits on each side of the colon and no prefix, so both halves fit 16 bits
// and stoul cannot fail on them. "F000:E05B" becomes {0xF000, 0xE05B}.
FarPointer ParseFarPointer(const Json &value, const std::string &path) {
  static const std::regex kForm("([0-9A-Fa-f]{1,4}):([0-9A-Fa-f]{1,4})");
  std::smatch match;
  // The match refers into this string, so it has to be a named variable that lives until both
  // groups are converted.
  std::string text = value.is_string() ? value.get<std::string>() : "";
  if (!value.is_string() || !std::regex_match(text, match, kForm))
    Refuse(path, "expected \"SSSS:OOOO\" in hex, got " + Shown(value));
  return {static_cast<uint16_t>(std::stoul(match[1].str(), nullptr, 16)),
          static_cast<uint16_t>(std::stoul(match[2].str(), nullptr, 16))};
}

// As with the CMOS, a vector is a duplicate by its number. The pointer is parsed before the
// insertion, so a malformed one is refused first.
std::map<uint8_t, FarPointer> ParseIvt(const Json &object, const std::string &path) {
  std::map<uint8_t, FarPointer> ivt;
  for (const auto &[key, value] : object.items()) {
    const std::string keyPath = path + "." + key;
    const uint64_t vector = ReadNumberKey(key, keyPath, 0xFF);
    if (!ivt.emplace(static_cast<uint8_t>(vector), ParseFarPointer(value, keyPath)).second)
      Refuse(keyPath, "names vector " + std::to_string(vector) + " again");
  }
  return ivt;
}

// Each block needs both an address and bytes; there is no default for either. Blocks keep the
// order of the file.
std::vector<MemoryBlock> ParseMemory(const Json &list, const std::string &path) {
  std::vector<MemoryBlock> blocks;
  for (size_t i = 0; i < list.size(); ++i) {
    ObjectReader reader(list[i], path + "[" + std::to_string(i) + "]");
    const auto address = reader.Number("address", kLowMemoryEnd - 1);
    const Json *bytes = reader.Any("bytes");
    reader.RefuseUnknownKeys();
    if (!address)
      Refuse(reader.PathOf("address"), "missing");
    if (bytes == nullptr)
      Refuse(reader.PathOf("bytes"), "missing");
    MemoryBlock block{*address, ReadHexBytes(*bytes, reader.PathOf("bytes"))};
    // The address is at most 0xFFFFF, so the sum cannot wrap. Two bytes at 0xFFFFE end exactly at
    // 0x100000 and pass; a third is refused.
    if (block.address + block.bytes.size() > kLowMemoryEnd)
      Refuse(reader.PathOf("bytes"), "reach past low memory (0x100000)");
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The vector table's entries are four bytes each. A block over an entry
// that machine.ivt names would silently put other bytes where the file
// says the vector is.
void CheckMemoryLeavesNamedVectors(const MachineDescription &description, const std::string &path) {
  for (size_t i = 0; i < description.memory.size(); ++i) {
    const MemoryBlock &block = description.memory[i];
    for (const auto &[vector, pointer] : description.ivt) {
      const uint64_t entry = uint64_t{vector} * 4;
      // Both ranges exclude their end. Vector 0x10 has its entry at 0x40 to 0x43: two bytes at
      // 0x3E end before it and pass, three bytes reach 0x40 and are refused.
      if (block.address < entry + 4 && entry < block.address + block.bytes.size())
        Refuse(path + "[" + std::to_string(i) + "]", "overlaps the vector table entry of vector " +
                                                         HexText(vector) +
                                                         ", which machine.ivt names");
    }
  }
}

// Faults need the protocol to be present; an empty fault list beside "present": false is accepted,
// since it asks for nothing.
LegacyBiosDescription ParseLegacyBios(const Json &object, const std::string &path) {
  ObjectReader reader(object, path);
  LegacyBiosDescription legacyBios;
  legacyBios.present = reader.Bool("present").value_or(true);
  if (const Json *faults = reader.Array("faults"))
    legacyBios.faults = ParseFaults(*faults, reader.PathOf("faults"), true);
  reader.RefuseUnknownKeys();
  if (!legacyBios.present && !legacyBios.faults.empty())
    Refuse(reader.PathOf("faults"), "an absent Legacy BIOS protocol is never called");
  return legacyBios;
}

} // namespace

MachineDescription ParseMachine(const Json &machine, const std::string &path) {
  ObjectReader reader(machine, path);
  MachineDescription description;
  if (const Json *cmos = reader.Object("cmos"))
    description.cmos = ParseCmos(*cmos, reader.PathOf("cmos"));
  if (const Json *uart = reader.Object("uart"))
    description.uart = ParseUart(*uart, reader.PathOf("uart"));
  if (const Json *superIo = reader.Object("superIo"))
    description.superIo = ParseSuperIo(*superIo, reader.PathOf("superIo"));
  if (const Json *pageZero = reader.Object("pageZero"))
    description.pageZero = ParsePageZero(*pageZero, reader.PathOf("pageZero"));
  if (const Json *timer = reader.Object("timer"))
    description.timer = ParseTimer(*timer, reader.PathOf("timer"));
  if (const Json *pci = reader.Array("pci"))
    description.pci = ParsePciFunctions(*pci, reader.PathOf("pci"));
  if (const Json *ivt = reader.Object("ivt"))
    description.ivt = ParseIvt(*ivt, reader.PathOf("ivt"));
  if (const Json *memory = reader.Array("memory"))
    description.memory = ParseMemory(*memory, reader.PathOf("memory"));
  // Runs whether or not the file has either part; with one of them empty there is nothing to
  // compare.
  CheckMemoryLeavesNamedVectors(description, reader.PathOf("memory"));
  if (const Json *legacyBios = reader.Object("legacyBios"))
    description.legacyBios = ParseLegacyBios(*legacyBios, reader.PathOf("legacyBios"));
  description.bios = reader.Bool("bios").value_or(true);
  reader.RefuseUnknownKeys();
  return description;
}

} // namespace lhs
