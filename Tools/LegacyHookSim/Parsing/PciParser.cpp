/*
 * Reads the list of PCI functions, bridges and at most one UART function, and checks that they
 * form a tree hanging from bus 0. ParseFunction reads one item: the place and common registers
 * first, then the keys of its kind. CheckTopology runs once the whole list is read, so a function
 * may stand in the file before the bridge that leads to it. Any violation is refused under the key
 * path of the item concerned.
 */
#include <algorithm>
#include <set>
#include <tuple>

#include <Pcd/PcdList.h>

#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"

namespace lhs {
namespace {

// Reads pmOffset before powerState, because a power state other than D0 is accepted only when a
// power-management capability is already known.
void ReadCommon(ObjectReader &reader, PciFunctionDescription &function) {
  if (auto command = reader.Number("command", 0xFFFF))
    function.command = static_cast<uint16_t>(*command);
  // The power-management capability sits in the capability area after the
  // 64-byte header, where a path entry's PMCSR offset must name it too.
  if (auto pmOffset = reader.Number("pmOffset", 0xFFFF)) {
    // Checked on the wide value, before the cast to eight bits: 0x140 would otherwise be stored as
    // 0x40 and look valid.
    if (!UART_PCI_PMCSR_OFFSET_IS_VALID(*pmOffset))
      Refuse(reader.PathOf("pmOffset"), "a PMCSR lies at an even offset from 0x40 to 0xFE");
    function.pmOffset = static_cast<uint8_t>(*pmOffset);
  }
  if (auto powerState = reader.Number("powerState", 3)) {
    if (function.pmOffset == 0 && *powerState != 0)
      Refuse(reader.PathOf("powerState"), "a function without pmOffset is always in D0");
    function.powerState = static_cast<uint8_t>(*powerState);
  }
  if (auto noSoftReset = reader.Bool("noSoftReset"))
    function.noSoftReset = *noSoftReset;
}

void ReadBridge(ObjectReader &reader, PciFunctionDescription &function) {
  // A register the file omits reads as 0, the same as one given as 0; bridge checks therefore look
  // at values and not at presence.
  auto byte = [&](std::string_view key) {
    return static_cast<uint8_t>(reader.Number(key, 0xFF).value_or(0));
  };
  auto word = [&](std::string_view key) {
    return static_cast<uint16_t>(reader.Number(key, 0xFFFF).value_or(0));
  };
  function.secondary = byte("secondary");
  function.subordinate = byte("subordinate");
  function.ioBase = byte("ioBase");
  function.ioLimit = byte("ioLimit");
  // The upper halves count only when the low four bits of ioBase are exactly 1. An ioBase of 0xF1
  // allows them, 0xF0 does not, unless both are 0.
  function.ioBaseUpper = word("ioBaseUpper");
  function.ioLimitUpper = word("ioLimitUpper");
  function.memBase = word("memBase");
  function.memLimit = word("memLimit");
  // Without bit 0 of the I/O base (32-bit window) the upper halves do not exist.
  if ((function.ioBaseUpper != 0 || function.ioLimitUpper != 0) && (function.ioBase & 0x0F) != 1) {
    Refuse(reader.PathOf(function.ioBaseUpper != 0 ? "ioBaseUpper" : "ioLimitUpper"),
           "needs a 32-bit I/O window (ioBase bit 0)");
  }
}

// Each BAR is its raw register value (0: not implemented; bit 0 set: I/O;
// type bits 2-1 = 10b: 64-bit memory, whose upper half is the next value)
// or, for a BAR that firmware has not assigned yet, its kind alone.
void ReadUart(ObjectReader &reader, PciFunctionDescription &function) {
  const Json *bars = reader.Array("bars");
  if (bars == nullptr)
    Refuse(reader.PathOf("bars"), "missing: a UART function needs its six BARs");
  if (bars->size() != function.bars.size())
    Refuse(reader.PathOf("bars"), "expected six values, got " + std::to_string(bars->size()));
  bool implemented = false;
  // One pass takes one BAR, and a 64-bit BAR takes two slots. A slot skipped as an upper half
  // keeps the kind Unused.
  for (size_t i = 0; i < function.bars.size(); ++i) {
    const std::string path = reader.PathOf("bars") + "[" + std::to_string(i) + "]";
    const Json &value = (*bars)[i];
    BarDescription &bar = function.bars[i];
    // A kind given by name leaves the address at 0, which stands for not yet assigned. Any other
    // string falls through to the number reader.
    if (value.is_string() && (value == "io" || value == "mem32" || value == "mem64")) {
      bar.kind = value == "io"      ? BarKind::Io
                 : value == "mem32" ? BarKind::Memory32
                                    : BarKind::Memory64;
    } else {
      const uint64_t raw = ReadNumber(value, path, 0xFFFFFFFF);
      if (raw == 0)
        continue;
      if ((raw & 1) != 0) {
        // The low bits are flags and not address: two for I/O, four for memory. 0xE001 becomes I/O
        // at 0xE000, and 0xFEB00004 becomes 64-bit memory with the low half 0xFEB00000.
        bar = {BarKind::Io, raw & ~0x3ULL};
      } else if ((raw & 0x6) == 0x4) {
        bar = {BarKind::Memory64, raw & ~0xFULL};
      } else if ((raw & 0x6) == 0) {
        bar = {BarKind::Memory32, raw & ~0xFULL};
      } else {
        Refuse(path, "memory type bits 2-1 = 11b are reserved");
      }
    }
    implemented = true;
    if (bar.kind == BarKind::Memory64) {
      if (i + 1 == function.bars.size())
        Refuse(path, "a 64-bit BAR needs the next slot for its upper half");
      // Steps over the upper half so that the loop does not read it as a BAR of its own. It is
      // read as a number after "mem64" too; an upper value of 1 adds 0x100000000 to the address.
      ++i;
      const std::string upperPath = reader.PathOf("bars") + "[" + std::to_string(i) + "]";
      bar.address |= ReadNumber((*bars)[i], upperPath, 0xFFFFFFFF) << 32;
    }
  }
  if (!implemented)
    Refuse(reader.PathOf("bars"), "a UART function needs at least one implemented BAR");
  // Relies on ReadCommon having filled in pmOffset before this function is called.
  if (auto bursts = reader.Number("sleepAfterBursts", UINT32_MAX)) {
    if (function.pmOffset == 0)
      Refuse(reader.PathOf("sleepAfterBursts"), "a function without pmOffset never sleeps");
    function.sleepAfterBursts = static_cast<uint32_t>(*bursts);
  }
}

PciFunctionDescription ParseFunction(const Json &item, const std::string &path) {
  ObjectReader reader(item, path);
  PciFunctionDescription function;
  // The kind is needed first, since it decides which further keys are read. Keys of the other
  // kind, such as bars on a bridge, are then refused as unknown.
  const auto kind = reader.Choice("kind", {"bridge", "uart"});
  if (!kind)
    Refuse(reader.PathOf("kind"), "missing");
  function.kind = static_cast<PciKind>(*kind);
  function.bus = static_cast<uint8_t>(reader.Number("bus", 0xFF).value_or(0));
  // A bus has 32 devices and a device 8 functions; larger numbers are refused here. An omitted
  // number is 0.
  function.device = static_cast<uint8_t>(reader.Number("device", 31).value_or(0));
  function.function = static_cast<uint8_t>(reader.Number("function", 7).value_or(0));
  ReadCommon(reader, function);
  if (function.kind == PciKind::Bridge)
    ReadBridge(reader, function);
  else
    ReadUart(reader, function);
  reader.RefuseUnknownKeys();
  return function;
}

// Every function but those on bus 0 sits below the bridge whose secondary
// bus is its bus, and no bridge may sit below itself.
void CheckTopology(const std::vector<PciFunctionDescription> &functions, const std::string &path) {
  // The first pass establishes that places and nonzero secondary buses are unique, so the walk
  // below finds at most one parent for each bus.
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> places;
  std::set<uint8_t> secondaries;
  size_t uarts = 0;
  for (size_t i = 0; i < functions.size(); ++i) {
    const PciFunctionDescription &function = functions[i];
    const std::string itemPath = path + "[" + std::to_string(i) + "]";
    if (!places.insert({function.bus, function.device, function.function}).second)
      Refuse(itemPath, "a second function at the same bus, device and function");
    if (function.kind == PciKind::Uart && ++uarts > 1)
      Refuse(itemPath, "the machine has one UART; only one function can hold it");
    // A secondary bus of 0 is a bridge left unconfigured: nothing sits below it.
    if (function.kind == PciKind::Bridge && function.secondary != 0 &&
        !secondaries.insert(function.secondary).second)
      Refuse(itemPath + ".secondary", "another bridge already leads to this bus");
  }
  for (size_t i = 0; i < functions.size(); ++i) {
    uint8_t bus = functions[i].bus;
    // Climbs from bridge to bridge until bus 0. A walk without a repeat meets no more bridges than
    // the list has items, so a greater depth proves a loop. Two bridges that lead from bus 1 to 2
    // and from 2 to 1 are refused at depth 3.
    for (size_t depth = 0; bus != 0; ++depth) {
      auto parent = std::find_if(functions.begin(), functions.end(), [&](const auto &candidate) {
        return candidate.kind == PciKind::Bridge && candidate.secondary == bus;
      });
      const std::string busPath = path + "[" + std::to_string(i) + "].bus";
      if (parent == functions.end())
        Refuse(busPath, "no bridge in the list leads to bus " + std::to_string(bus));
      if (depth > functions.size())
        Refuse(busPath, "the bridges above this function form a loop");
      bus = parent->bus;
    }
  }
}

} // namespace

std::vector<PciFunctionDescription> ParsePciFunctions(const Json &list, const std::string &path) {
  std::vector<PciFunctionDescription> functions;
  for (size_t i = 0; i < list.size(); ++i)
    functions.push_back(ParseFunction(list[i], path + "[" + std::to_string(i) + "]"));
  CheckTopology(functions, path);
  return functions;
}

} // namespace lhs
