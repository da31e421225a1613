// The invocations and the idle of the JSON report: addresses as "SSSS:OOOO", ports,
// values and memory addresses as hex text, written bytes as hex digits.
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"

namespace lhs {
namespace {

// Registers are 16 bits wide, so four digits keep leading zeros: 5 is written with the digits
// 0005.
Json RegistersJson(const sim::RealModeRegisters &registers) {
  Json object = Json::object();
  for (size_t i = 0; i < sim::kRegisterCount; ++i)
    object[std::string(sim::kRegisterNames[i])] = HexText(registers.values[i], 4);
  return object;
}

Json Accesses(const std::vector<sim::PortAccessRecord> &accesses) {
  Json list = Json::array();
  for (const sim::PortAccessRecord &access : accesses) {
    // The width is in bits and a hex digit holds four of them, so width / 4 is the digit count: an
    // 8-bit access shows two digits, a 16-bit one four.
    list.push_back({{"port", HexText(access.port)},
                    {"width", access.width},
                    {"value", HexText(access.value, access.width / 4)}});
  }
  return list;
}

Json MemoryWrites(const std::vector<sim::MemoryRun> &runs) {
  Json list = Json::array();
  for (const sim::MemoryRun &run : runs) {
    std::string bytes;
    // Two digits a byte and no separator, so the text splits back without doubt: bytes 0x01 and
    // 0x20 give "0120".
    for (uint8_t byte : run.bytes)
      bytes += HexDigits(byte, 2);
    Json entry = {{"address", HexText(run.address, 5)}, {"bytes", bytes}};
    // The key is written only for a dropped run; a reader has to take its absence as false.
    if (run.dropped)
      entry["dropped"] = true;
    list.push_back(entry);
  }
  return list;
}

} // namespace

const char *EndName(sim::InvocationEnd end) {
  switch (end) {
  case sim::InvocationEnd::Return:
    return "return";
  case sim::InvocationEnd::Original:
    return "original";
  case sim::InvocationEnd::Limit:
    return "limit";
  case sim::InvocationEnd::Fault:
    // Fault leaves the switch to share the last return, which also gives any value outside the
    // enum a name. With no default label the compiler can warn when a new enumerator has no case
    // here.
    break;
  }
  return "fault";
}

Json RenderInvocationsJson(const std::vector<InvocationReport> &invocations) {
  Json list = Json::array();
  for (const InvocationReport &invocation : invocations) {
    const sim::InvocationResult &result = invocation.result;
    // The path holds bare addresses in the order they were entered. Which step was the original
    // vector is not marked here, unlike in the text report; the "end" key tells whether the run
    // finished there.
    Json path = Json::array();
    for (const sim::PathStep &step : result.path)
      path.push_back(sim::AddressText(step.address));
    list.push_back({{"vector", HexText(invocation.vector, 2)},
                    {"registersIn", RegistersJson(invocation.registersIn)},
                    {"path", path},
                    {"portWrites", Accesses(result.portWrites)},
                    {"portReads", Accesses(result.portReads)},
                    {"memoryWrites", MemoryWrites(result.memoryWrites)},
                    {"end", EndName(result.end)},
                    {"reason", result.reason},
                    {"registersOut", RegistersJson(result.registersOut)},
                    {"instructions", result.instructions},
                    {"truncated", result.truncated},
                    {"breaches", RenderBreachesJson(invocation.breaches)}});
  }
  return list;
}

} // namespace lhs

namespace lhs {

const char *IdleEndName(sim::IdleEnd end) {
  switch (end) {
  case sim::IdleEnd::Ticks:
    return "ticks";
  case sim::IdleEnd::Limit:
    return "limit";
  case sim::IdleEnd::Eoi:
    return "eoi";
  case sim::IdleEnd::Fault:
    // Falls through to the last return for the same reason as in EndName.
    break;
  }
  return "fault";
}

Json RenderIdleJson(const std::optional<IdleReport> &idle) {
  if (!idle)
    return nullptr;
  const sim::IdleResult &result = idle->result;
  // Entries are addresses with counts, not a sequence: how often each was entered can be read from
  // them, but not how they interleaved.
  Json entries = Json::array();
  for (const sim::IdleEntry &entry : result.entries)
    entries.push_back({{"address", sim::AddressText(entry.address)}, {"count", entry.count}});
  // "ticks" is a plain number while the tick count read from the BIOS data area is hex text, so a
  // program comparing the two must convert one of them first.
  return {{"ticks", result.ticks},
          {"bdaTickCount", HexText(result.bdaTickCount)},
          {"virtualNs", result.virtualNs},
          {"entries", entries},
          {"memoryWrites", MemoryWrites(result.memoryWrites)},
          {"portWrites", Accesses(result.portWrites)},
          {"end", IdleEndName(result.end)},
          {"reason", result.reason},
          {"truncated", result.truncated},
          {"breaches", RenderBreachesJson(idle->breaches)}};
}

} // namespace lhs
