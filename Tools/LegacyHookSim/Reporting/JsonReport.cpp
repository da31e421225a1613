/*
 * Builds the whole JSON report as one object from a filled Report, which it only reads. RenderJson
 * makes the short lists itself, takes the larger parts from the helpers above it, and calls the
 * shared renderers for breaches, invocations and the idle. A value that does not exist becomes
 * null with its key kept, so a reader can tell it from zero. Addresses and register values are hex
 * text, while counts and times are numbers.
 */
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"

namespace lhs {
namespace {

Json Pointer(FarPointer pointer) {
  return {{"segment", HexText(pointer.segment, 4)}, {"offset", HexText(pointer.offset, 4)}};
}

// Covers the full table of 32 vectors, changed or not. The index is stored in each entry too, so
// an entry still says which vector it is once taken out of the list.
Json Ivt(const std::array<FarPointer, 32> &table) {
  Json entries = Json::array();
  for (size_t vector = 0; vector < table.size(); ++vector) {
    Json entry = Pointer(table[vector]);
    entry["vector"] = vector;
    entries.push_back(entry);
  }
  return entries;
}

// The entry as a register value; null for a large page, which has no entry
// of page 0 alone.
Json EntryValue(const PageZeroEntryReport &entry) {
  return entry.entry ? Json(HexText(*entry.entry, 16)) : Json(nullptr);
}

// The decoded form of the value EntryValue prints. An entry of 0x0010000000000003 gives count 1
// from bits 52 to 62, present from bit 0 and writable from bit 1. Without an entry the whole
// object is null, since zeros would read as an entry that is not present.
Json EntryBits(const PageZeroEntryReport &entry) {
  if (!entry.entry)
    return nullptr;
  return {{"count", entry.count()}, {"present", entry.present()}, {"writable", entry.writable()}};
}

Json PageZero(const PageZeroReport &pageZero) {
  // The addresses keep the order of the flushes, repeats included, so the "flushes" count equals
  // the length of this list.
  Json flushAddresses = Json::array();
  for (uint64_t address : pageZero.flushes)
    flushAddresses.push_back(HexText(address));
  return {{"mapping", pageZero.mapping},
          {"before", EntryValue(pageZero.before)},
          {"after", EntryValue(pageZero.after)},
          {"beforeBits", EntryBits(pageZero.before)},
          {"afterBits", EntryBits(pageZero.after)},
          {"flushes", pageZero.flushes.size()},
          {"flushAddresses", flushAddresses}};
}

Json Records(const std::vector<RecordReport> &records) {
  Json list = Json::array();
  for (const RecordReport &record : records) {
    // Block and link are null independently: a record without a copy has neither, and a copy
    // shorter than four bytes has a block but no link.
    list.push_back({{"when", record.when},
                    {"number", HexText(record.number)},
                    {"length", HexText(record.length)},
                    {"published", record.published},
                    {"installed", record.installed},
                    {"block", record.block ? Json(HexText(*record.block)) : Json(nullptr)},
                    {"link", record.link ? Pointer(*record.link) : Json(nullptr)},
                    {"copyMatchesImage", record.copyMatchesImage},
                    {"imageUntouched", record.imageUntouched}});
  }
  return list;
}

Json Chains(const std::vector<ChainReport> &chains) {
  Json list = Json::array();
  for (const ChainReport &chain : chains) {
    // The copies stand in the order the chain runs through them. The list is empty when the
    // changed vector points at no installed copy; "original" is then the vector's new value.
    Json copies = Json::array();
    for (FarPointer copy : chain.copies)
      copies.push_back(Pointer(copy));
    list.push_back({{"vector", chain.vector},
                    {"copies", copies},
                    {"original", Pointer(chain.original)},
                    {"loops", chain.endsInCopyLoop}});
  }
  return list;
}

Json Serial(const SerialReport &serial) {
  // The lines repeat the content of "text", split up and with a start time each. The byte count
  // comes from the report and is not the length of "text" as JSON, where replaced bytes can change
  // the length.
  Json lines = Json::array();
  for (const SerialLineReport &line : serial.lines)
    lines.push_back({{"timeNs", line.timeNs}, {"text", line.text}});
  // The line carries bytes; anything that is not valid UTF-8 is replaced.
  return {{"text", serial.text},           {"bytes", serial.bytes},
          {"overruns", serial.overruns},   {"utilization", serial.utilization},
          {"elapsedNs", serial.elapsedNs}, {"lines", lines}};
}

Json Uart(const UartReport &uart) {
  // "fcrWritten" is null when the driver never wrote the register, which keeps that case apart
  // from a written 0. "fcr" holds the bits in force, so the two can differ.
  return {{"present", uart.present},
          {"placement", uart.placement},
          {"lcr", HexText(uart.lcr, 2)},
          {"divisor", HexText(uart.divisor, 4)},
          {"fcr", HexText(uart.fcr, 2)},
          {"fcrWritten", uart.fcrWritten ? Json(HexText(*uart.fcrWritten, 2)) : Json(nullptr)},
          {"mcr", HexText(uart.mcr, 2)}};
}

} // namespace

Json RenderJson(const Report &report) {
  Json steps = Json::array();
  for (const StepReport &step : report.steps) {
    // The list stays flat and "depth" alone carries the nesting. An empty status means there is
    // none to show and becomes null, not an empty string.
    steps.push_back({{"name", step.name},
                     {"detail", step.detail},
                     {"status", step.status.empty() ? Json(nullptr) : Json(step.status)},
                     {"injected", step.injected},
                     {"depth", step.depth}});
  }
  Json blocks = Json::array();
  for (const BlockReport &block : report.blocks)
    blocks.push_back({{"address", HexText(block.address)}, {"size", HexText(block.size)}});
  Json legacyCalls = Json::array();
  for (const LegacyBiosCallReport &call : report.legacyBiosCalls) {
    legacyCalls.push_back({{"call", call.call},
                           {"size", HexText(call.size)},
                           {"address", HexText(call.address)},
                           {"status", call.status},
                           {"injected", call.injected}});
  }

  // "ivt" is the table after the run. The list of changes has no key of its own; a reader gets it
  // by comparing "ivt" with "ivtBefore", and "chains" has one item for each changed vector.
  return {{"scenario", report.scenario},
          {"status", report.status},
          {"steps", steps},
          {"ivt", Ivt(report.ivtAfter)},
          {"ivtBefore", Ivt(report.ivtBefore)},
          {"chains", Chains(report.chains)},
          {"blocks", blocks},
          {"records", Records(report.records)},
          {"serial", Serial(report.serial)},
          {"pageZero", PageZero(report.pageZero)},
          {"uart", Uart(report.uart)},
          {"breakpoints", report.breakpoints},
          {"deviceBreaches", RenderBreachesJson(report.deviceBreaches)},
          {"legacyBiosCalls", legacyCalls},
          {"accessCounts",
           {{"port", report.accessCounts.port},
            {"mmio", report.accessCounts.mmio},
            {"pci", report.accessCounts.pci},
            {"memory", report.accessCounts.memory}}},
          {"invocations", RenderInvocationsJson(report.invocations)},
          {"idle", RenderIdleJson(report.idle)}};
}

} // namespace lhs
