/*
 * Builds the JSON report of a firmware run from QEMU's record, in the form the renderer gives a
 * Report. ReadProducerLines first collects what the producer printed on its tagged lines,
 * including positions in the event log that bracket each invocation, the idle and the driver's
 * serial output. FollowInvocation and FollowIdle then replay the events between those positions to
 * find which handlers ran and which ports they wrote. FirmwareReport joins both sources with the
 * scenario, renders the result and keeps only the fields such a run can supply. A missing
 * mandatory line or a failed idle ends in a runtime_error.
 */
#include "Tools/LegacyHookSim/Qemu/FirmwareReport.h"

#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"
#include "Tools/LegacyHookSim/StatusNames.h"

namespace lhs {
namespace {

constexpr const char *kTag = "lihscn: ";
// The provider's thunk: two pages, code then its stack.
constexpr uint64_t kThunkSize = 0x2000;
constexpr uint16_t kCopyEntry = 4;

// State of one scenario record as the producer saw it. Without a copy, matches and link keep their
// defaults and carry no meaning.
struct FirmwareRecord {
  bool published = false;
  bool untouched = true;
  std::optional<uint64_t> copy;
  bool matches = false;
  FarPointer link{};
};

// begin and end are positions in QEMU's event list, taken from the marker lines; the invocation's
// events are those from begin up to but not including end.
struct InvocationLines {
  size_t begin = 0;
  size_t end = 0;
  std::optional<FarPointer> original; // the stub's address, when it was reached
  sim::RealModeRegisters registers;
  std::vector<sim::MemoryRun> writes;
};

struct IdleLines {
  size_t begin = 0;
  size_t end = 0;
  std::optional<uint64_t> status; // the idle call's
  uint64_t ticks = 0;             // as the provider counted them
  uint32_t bdaTickCount = 0;      // 0040:006C read after the call
  std::vector<sim::MemoryRun> writes;
};

// What the producer's lines say, by kind.
struct ProducerLines {
  std::optional<uint64_t> status;
  std::array<FarPointer, 32> ivtBefore{};
  std::array<FarPointer, 32> ivtAfter{};
  std::optional<uint64_t> pageZeroBefore;
  std::optional<uint64_t> pageZeroAfter;
  std::vector<BlockReport> blocks;
  // Keyed by the index printed on the line, so lines may come in any order, and a gap shows later
  // as a missing key.
  std::map<size_t, FirmwareRecord> records;
  std::map<size_t, InvocationLines> invocations;
  IdleLines idle;
  uint8_t lcr = 0;
  uint16_t divisor = 0;
  uint8_t iir = 0;
  bool uartSeen = false;
  size_t serialBegin = 0;
  size_t serialEnd = 0;
  bool ran = false;
};

// A missing or non-hexadecimal word makes stoull throw, so a truncated line cannot pass as a zero.
uint64_t Hex(std::istringstream &in) {
  std::string word;
  in >> word;
  return std::stoull(word, nullptr, 16);
}

// Reads all three fields before it looks at the range; vectors from 32 up are then ignored, since
// the tables hold only the first 32.
void ReadVector(std::istringstream &in, std::array<FarPointer, 32> &table) {
  const uint64_t vector = Hex(in);
  const uint16_t segment = static_cast<uint16_t>(Hex(in));
  const uint16_t offset = static_cast<uint16_t>(Hex(in));
  if (vector < table.size())
    table[vector] = {segment, offset};
}

// "ADDRESS BYTES": a run of bytes written below 1 MiB.
void ReadWrite(std::istringstream &in, std::vector<sim::MemoryRun> &writes) {
  // Lines are joined only when they are adjacent and consecutive: 16 bytes at 0x500 followed by a
  // line for 0x510 become one run, while a line for 0x520 starts a new one.
  sim::MemoryRun run;
  run.address = static_cast<uint32_t>(Hex(in));
  std::string bytes;
  in >> bytes;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    run.bytes.push_back(static_cast<uint8_t>(std::stoul(bytes.substr(i, 2), nullptr, 16)));
  // A long run comes in several lines; the report has it as one.
  if (!writes.empty() && writes.back().address + writes.back().bytes.size() == run.address)
    writes.back().bytes.insert(writes.back().bytes.end(), run.bytes.begin(), run.bytes.end());
  else
    writes.push_back(run);
}

void ReadInvocationLine(std::istringstream &in, size_t lineEnd, ProducerLines &lines) {
  // The index is decimal, unlike most fields of these lines. stoul throws when the word is
  // missing, where a plain extraction would leave 0 and blame invocation 0.
  const size_t index = std::stoul([&] {
    std::string word;
    in >> word;
    return word;
  }());
  // The first line of an invocation creates its entry and later lines add to it.
  InvocationLines &invocation = lines.invocations[index];
  std::string what;
  in >> what;
  if (what == "begin") {
    // The position after the marker line, so the first event that belongs to the invocation is the
    // one at this index.
    invocation.begin = lineEnd;
  } else if (what == "end") {
    invocation.end = lineEnd;
  } else if (what == "original") {
    // The first word is skipped. The address is cut at fixed places, so the segment must have
    // exactly four digits: "F000:1234" gives 0xF000 and 0x1234.
    std::string at, address;
    in >> at >> address;
    invocation.original =
        FarPointer{static_cast<uint16_t>(std::stoul(address.substr(0, 4), nullptr, 16)),
                   static_cast<uint16_t>(std::stoul(address.substr(5), nullptr, 16))};
  } else if (what == "registers") {
    // The values carry no names; the producer has to print them in the order of this array.
    for (uint16_t &value : invocation.registers.values)
      value = static_cast<uint16_t>(Hex(in));
  } else if (what == "write") {
    ReadWrite(in, invocation.writes);
  }
}

void ReadIdleLine(std::istringstream &in, size_t lineEnd, ProducerLines &lines) {
  IdleLines &idle = lines.idle;
  std::string what;
  in >> what;
  if (what == "begin") {
    idle.begin = lineEnd;
  } else if (what == "end") {
    idle.end = lineEnd;
  } else if (what == "status") {
    // The status and the tick count from low memory are hexadecimal, but the ticks between them
    // are read as decimal.
    idle.status = Hex(in);
    in >> idle.ticks;
    idle.bdaTickCount = static_cast<uint32_t>(Hex(in));
  } else if (what == "write") {
    ReadWrite(in, idle.writes);
  } else if (what == "unavailable") {
    throw std::runtime_error("the firmware producer could not run the provider's real-mode idle "
                             "(no idle protocol, or no memory for the snapshots of the first MiB)");
  }
}

void ReadRecordLine(std::istringstream &in, ProducerLines &lines) {
  size_t index = 0;
  unsigned published = 0, untouched = 0;
  in >> index >> published >> untouched;
  FirmwareRecord &record = lines.records[index];
  record.published = published != 0;
  record.untouched = untouched != 0;
  std::string copy;
  in >> copy;
  // A dash means the record was not copied, and the line ends there; reading on for the match flag
  // and link would fail.
  if (copy == "-")
    return;
  record.copy = std::stoull(copy, nullptr, 16);
  unsigned matches = 0;
  in >> matches;
  record.matches = matches != 0;
  record.link.segment = static_cast<uint16_t>(Hex(in));
  record.link.offset = static_cast<uint16_t>(Hex(in));
}

ProducerLines ReadProducerLines(const QemuRecord &record) {
  ProducerLines lines;
  for (const Com2Line &line : record.lines) {
    // Other text on the same port is passed over, so only tagged lines influence the report.
    if (!line.text.starts_with(kTag))
      continue;
    std::istringstream in(line.text.substr(std::string(kTag).size()));
    std::string kind;
    in >> kind;
    if (kind == "error") {
      // The 6 skips the word "error" and the space after it, leaving just the producer's message.
      throw std::runtime_error("the firmware producer could not build the scenario's machine: " +
                               line.text.substr(std::string(kTag).size() + 6));
    } else if (kind == "ivtBefore") {
      ReadVector(in, lines.ivtBefore);
    } else if (kind == "ivt") {
      ReadVector(in, lines.ivtAfter);
    } else if (kind == "pageZeroBefore") {
      lines.pageZeroBefore = Hex(in);
    } else if (kind == "pageZeroAfter") {
      lines.pageZeroAfter = Hex(in);
    } else if (kind == "block") {
      const uint64_t address = Hex(in);
      lines.blocks.push_back({address, Hex(in)});
    } else if (kind == "status") {
      lines.status = Hex(in);
    } else if (kind == "uart") {
      lines.lcr = static_cast<uint8_t>(Hex(in));
      lines.divisor = static_cast<uint16_t>(Hex(in));
      lines.iir = static_cast<uint8_t>(Hex(in));
      lines.uartSeen = true;
    } else if (kind == "record") {
      ReadRecordLine(in, lines);
    } else if (kind == "invoke") {
      ReadInvocationLine(in, line.end, lines);
    } else if (kind == "idle") {
      ReadIdleLine(in, line.end, lines);
    } else if (kind == "driver") {
      // Opens the window for serial output at the "driver" line; the "serial" line closes it.
      lines.serialBegin = line.end;
    } else if (kind == "serial") {
      lines.serialEnd = line.end;
    } else if (kind == "end") {
      std::string how;
      in >> how;
      lines.ran = how == "ran";
    }
  }
  // The values dereferenced or reported unconditionally later must all be present. Records,
  // invocations and the idle are checked by FirmwareReport, which knows how many were asked for.
  if (!lines.ran || !lines.status || !lines.pageZeroAfter || !lines.uartSeen)
    throw std::runtime_error("the firmware run ended before the producer reported");
  return lines;
}

// Segment times 16 plus offset, without a wrap at 1 MiB: F000:FFF0 is 0xFFFF0, and FFFF:FFFF is
// 0x10FFEF.
uint64_t Linear(FarPointer pointer) {
  return uint64_t{pointer.segment} * 16 + pointer.offset;
}

// The bytes outside [start, start + size): the thunk's own code and stack
// change with every call, as the simulator's caller stub does.
std::vector<sim::MemoryRun> Outside(const std::vector<sim::MemoryRun> &runs, uint64_t start,
                                    uint64_t size) {
  // Cuts each run at the excluded range, so one run can yield two pieces. With 0x2000 bytes
  // excluded from 0x8000, four bytes at 0x7FFE leave the two at 0x7FFE and 0x7FFF.
  std::vector<sim::MemoryRun> kept;
  for (const sim::MemoryRun &run : runs) {
    sim::MemoryRun piece;
    for (size_t i = 0; i < run.bytes.size(); ++i) {
      const uint64_t address = run.address + i;
      if (address >= start && address < start + size) {
        if (!piece.bytes.empty())
          kept.push_back(piece);
        piece = {};
        continue;
      }
      if (piece.bytes.empty())
        piece.address = static_cast<uint32_t>(address);
      piece.bytes.push_back(run.bytes[i]);
    }
    if (!piece.bytes.empty())
      kept.push_back(piece);
  }
  return kept;
}

// The path and the port writes of one invocation in QEMU's record: the
// blocks and writes between its markers, less the provider's thunk, whose
// first block is the first one after the opening marker. A port write
// belongs to the block executed last before it.
sim::InvocationResult FollowInvocation(const QemuRecord &record, const InvocationLines &lines,
                                       const std::vector<uint64_t> &copies,
                                       const std::vector<uint64_t> &lengths, FarPointer original) {
  sim::InvocationResult result;
  std::optional<uint64_t> thunk;
  std::optional<size_t> lastCopy; // the copy the previous handler block lay in
  bool inHandler = false;
  bool ended = false;
  // The bound on the event count covers a log shorter than the markers say. Nothing after the
  // original vector's stub is followed once that stub has ended the run.
  for (size_t i = lines.begin; i < lines.end && i < record.events.size() && !ended; ++i) {
    const LogEvent &event = record.events[i];
    if (event.kind == LogEvent::Kind::PortWrite) {
      // Writes made by the thunk, or before any block has run, are dropped. The path's length at
      // this moment ties the write to the path entries recorded so far.
      if (inHandler)
        result.portWrites.push_back({event.port, event.width, event.value, result.path.size()});
      continue;
    }
    // Set once, by the first block after the marker; each later block is classed by whether it
    // lies in the two pages from there.
    if (!thunk)
      thunk = event.pc;
    inHandler = event.pc < *thunk || event.pc >= *thunk + kThunkSize;
    if (!inHandler)
      continue;
    std::optional<size_t> copy;
    for (size_t c = 0; c < copies.size(); ++c) {
      if (event.pc >= copies[c] && event.pc < copies[c] + lengths[c])
        copy = c;
    }
    // The segment comes from the CS base actually in use, so the address shows how the code was
    // entered: base 0x9F000 and pc 0x9F004 give 9F00:0004.
    const sim::RealModeAddress here{static_cast<uint16_t>(event.csBase >> 4),
                                    static_cast<uint16_t>(event.pc - event.csBase)};
    // A handler counts as entered only at offset 4 with CS at the start of the copy, and only when
    // the previous handler block lay elsewhere. A jump back to the entry from inside the same copy
    // therefore adds nothing to the path.
    if (copy && event.pc == copies[*copy] + kCopyEntry && event.csBase == copies[*copy] &&
        lastCopy != copy)
      result.path.push_back({here, false});
    // Many segment and offset pairs reach one linear address, so the CS base must agree as well.
    if (event.pc == Linear(original) && event.csBase == uint64_t{original.segment} * 16) {
      result.path.push_back({here, true});
      // The stub stands where no code was placed: the simulator's run ends here.
      ended = lines.original.has_value();
    }
    lastCopy = copy;
  }
  result.end = lines.original ? sim::InvocationEnd::Original : sim::InvocationEnd::Return;
  if (lines.original)
    result.reason = "reached the original vector " +
                    sim::AddressText({lines.original->segment, lines.original->offset}) +
                    ", where no code was placed";
  result.registersOut = lines.registers;
  // Without any block there is no thunk address to exclude, and the writes are kept as reported.
  result.memoryWrites = thunk ? Outside(lines.writes, *thunk, kThunkSize) : lines.writes;
  return result;
}

// The idle in QEMU's record: between its markers, less the provider's
// thunk (whose code holds the idle loop and whose stack takes each tick's
// interrupt frame), each installed copy entered and each original vector
// entered, counted as an invocation's path takes them; a port write
// belongs to the block executed last before it.
sim::IdleResult FollowIdle(const QemuRecord &record, const IdleLines &lines,
                           const std::vector<uint64_t> &copies,
                           const std::vector<uint64_t> &lengths,
                           const std::array<FarPointer, 32> &originals) {
  sim::IdleResult result;
  // Keyed by linear address, so repeated arrivals add to one count and the result comes out in
  // ascending address order, not in order of arrival.
  std::map<uint64_t, sim::IdleEntry> entries;
  std::optional<uint64_t> thunk;
  // The copy the previous handler block lay in, copies.size() for none.
  size_t lastCopy = copies.size();
  uint64_t lastPc = 0; // the previous handler block's
  bool inHandler = false;
  for (size_t i = lines.begin; i < lines.end && i < record.events.size(); ++i) {
    const LogEvent &event = record.events[i];
    if (event.kind == LogEvent::Kind::PortWrite) {
      // The idle has counts instead of a path, so the position in the path is always 0 here.
      if (inHandler)
        result.portWrites.push_back({event.port, event.width, event.value, 0});
      continue;
    }
    if (!thunk)
      thunk = event.pc;
    inHandler = event.pc < *thunk || event.pc >= *thunk + kThunkSize;
    if (!inHandler) {
      // Returning to the thunk ends a visit. Clearing both marks lets the next tick count the same
      // handler again, which FollowInvocation does not do when it passes through the thunk.
      lastCopy = copies.size();
      lastPc = 0;
      continue;
    }
    size_t copy = copies.size();
    for (size_t c = 0; c < copies.size(); ++c) {
      if (event.pc >= copies[c] && event.pc < copies[c] + lengths[c])
        copy = c;
    }
    const sim::RealModeAddress here{static_cast<uint16_t>(event.csBase >> 4),
                                    static_cast<uint16_t>(event.pc - event.csBase)};
    // The same test of an entry as in FollowInvocation, with copies.size() playing the part of an
    // unset copy; the first condition keeps that value from being used as an index.
    bool counted = copy < copies.size() && event.pc == copies[copy] + kCopyEntry &&
                   event.csBase == copies[copy] && lastCopy != copy;
    // QEMU logs a block again when it leaves it before its first
    // instruction to look at an interrupt request and then runs it: the
    // same entry twice in a row is one arrival.
    for (const FarPointer &original : originals) {
      // Joined with "or" into one flag, so an address shared by several original vectors still
      // counts once per arrival.
      counted = counted || (event.pc == Linear(original) &&
                            event.csBase == uint64_t{original.segment} * 16 && lastPc != event.pc);
    }
    lastPc = event.pc;
    if (counted) {
      // try_emplace creates the entry with a count of 0 on the first arrival and otherwise leaves
      // it alone; the increment below serves both cases.
      auto [entry, added] = entries.try_emplace(event.pc, sim::IdleEntry{here, 0});
      ++entry->second.count;
    }
    lastCopy = copy;
  }
  result.ticks = lines.ticks;
  result.bdaTickCount = lines.bdaTickCount;
  for (const auto &[linear, entry] : entries)
    result.entries.push_back(entry);
  result.memoryWrites = thunk ? Outside(lines.writes, *thunk, kThunkSize) : lines.writes;
  return result;
}

// Only the fields the firmware run produced.
Json KeepOnly(const Json &full, const std::vector<std::string> &keys) {
  Json kept = Json::object();
  for (const std::string &key : keys) {
    if (full.contains(key))
      kept[key] = full[key];
  }
  return kept;
}

} // namespace

Json FirmwareReport(const Scenario &scenario, const std::vector<InvokeRequest> &invocations,
                    std::optional<uint64_t> idleTicks, const QemuRecord &record) {
  const ProducerLines lines = ReadProducerLines(record);
  Report report;
  report.scenario = scenario.name;
  report.status = StatusName(*lines.status);
  report.ivtBefore = lines.ivtBefore;
  report.ivtAfter = lines.ivtAfter;
  for (unsigned vector = 0; vector < report.ivtAfter.size(); ++vector) {
    // Only vectors whose segment or offset differs are listed; a pointer rewritten in another form
    // for the same linear address counts as a change.
    if (!(report.ivtAfter[vector] == report.ivtBefore[vector]))
      report.ivtChanges.push_back(
          {static_cast<uint8_t>(vector), report.ivtBefore[vector], report.ivtAfter[vector]});
  }
  // Two parallel lists: position n in both belongs to the same installed copy. Records without a
  // copy are left out, so a position here is not a record index.
  std::vector<uint64_t> copies;
  std::vector<uint64_t> lengths;
  for (const auto &[index, firmware] : lines.records) {
    if (firmware.copy && index < scenario.records.size()) {
      copies.push_back(*firmware.copy);
      lengths.push_back(scenario.records[index].length);
    }
  }
  // The callback supplies the next pointer of a chain when the block is one of the copies, and
  // nothing otherwise. A record without a copy never equals a block address.
  report.chains = FollowChains(report.ivtChanges, [&](uint64_t block) -> std::optional<FarPointer> {
    for (const auto &[index, firmware] : lines.records) {
      if (firmware.copy == block)
        return firmware.link;
    }
    return std::nullopt;
  });
  report.blocks = lines.blocks;
  for (size_t i = 0; i < scenario.records.size(); ++i) {
    const RecordDescription &description = scenario.records[i];
    // Looked up by the scenario's index, so each record the scenario names must have been
    // reported, even one that was never published.
    const auto found = lines.records.find(i);
    if (found == lines.records.end())
      throw std::runtime_error("the firmware producer did not report record " + std::to_string(i));
    const FirmwareRecord &firmware = found->second;
    RecordReport entry;
    entry.when = WhenName(description.when);
    entry.number = description.number;
    entry.length = description.length;
    entry.published = firmware.published;
    entry.imageUntouched = firmware.untouched;
    entry.block = firmware.copy;
    // The comparison, the link and the place on a chain exist only for a copy; without one these
    // fields stay as RecordReport sets them.
    if (firmware.copy) {
      entry.copyMatchesImage = firmware.matches;
      entry.link = firmware.link;
      entry.installed = OnChain(report.chains, description.number, *firmware.copy);
    }
    report.records.push_back(entry);
  }
  // Collects the first serial port's data bytes between the two markers, in the order they were
  // written. Other events in that window are passed over.
  for (size_t i = lines.serialBegin; i < lines.serialEnd && i < record.events.size(); ++i) {
    if (record.events[i].com1Data)
      report.serial.text += static_cast<char>(record.events[i].value);
  }
  report.pageZero.mapping = "4k";
  report.pageZero.before.entry = lines.pageZeroBefore;
  report.pageZero.after.entry = lines.pageZeroAfter;
  // LCR and divisor are taken as reported. FCR cannot be read back, so its value is rebuilt from
  // IIR: 0xC1 gives 0x01, 0xE1 gives 0x21, and 0x01 gives 0.
  report.uart.lcr = lines.lcr;
  report.uart.divisor = lines.divisor;
  // IIR bits 7-6 set: FIFOs on; bit 5: the 64-byte FIFO of a 16750.
  report.uart.fcr =
      static_cast<uint8_t>(((lines.iir & 0xC0) == 0xC0 ? 0x01 : 0) | (lines.iir & 0x20));
  for (size_t i = 0; i < invocations.size(); ++i) {
    const auto found = lines.invocations.find(i);
    if (found == lines.invocations.end())
      throw std::runtime_error("the firmware producer did not report invocation " +
                               std::to_string(i));
    InvocationReport invocation;
    invocation.vector = invocations[i].vector;
    invocation.registersIn = invocations[i].registers;
    // The original is the vector's content before the driver ran, since a handler chain ends
    // there. The vector indexes that table and so must lie within it.
    invocation.result = FollowInvocation(record, found->second, copies, lengths,
                                         report.ivtBefore[invocations[i].vector]);
    report.invocations.push_back(invocation);
  }
  if (idleTicks) {
    // The status is tested for presence first: a run that never reported the idle is a different
    // failure from an idle that returned an error.
    if (!lines.idle.status)
      throw std::runtime_error("the firmware producer did not report the idle");
    if (*lines.idle.status != 0)
      throw std::runtime_error("the provider's real-mode idle failed: " +
                               StatusName(*lines.idle.status));
    report.idle = IdleReport{FollowIdle(record, lines.idle, copies, lengths, report.ivtBefore), {}};
  }

  // The whole report is rendered and then trimmed, so that fields this run never measured do not
  // show up with their default values.
  const Json full = RenderJson(report);
  Json firmware = KeepOnly(full, {"scenario", "status", "ivt", "ivtBefore", "chains", "blocks",
                                  "records", "invocations"});
  firmware["serial"] = KeepOnly(full["serial"], {"text"});
  firmware["pageZero"] =
      KeepOnly(full["pageZero"], {"mapping", "before", "after", "beforeBits", "afterBits"});
  firmware["uart"] = KeepOnly(full["uart"], {"lcr", "divisor", "fcr"});
  // Each element is replaced in place. The reason is kept only for an end at the original vector,
  // the one case in which FollowInvocation sets it.
  for (Json &invocation : firmware["invocations"]) {
    std::vector<std::string> keys{"vector",       "registersIn", "path",        "portWrites",
                                  "memoryWrites", "end",         "registersOut"};
    if (invocation["end"] == "original")
      keys.push_back("reason");
    invocation = KeepOnly(invocation, keys);
  }
  if (report.idle)
    firmware["idle"] =
        KeepOnly(full["idle"], {"ticks", "bdaTickCount", "entries", "memoryWrites", "portWrites"});
  return firmware;
}

} // namespace lhs
