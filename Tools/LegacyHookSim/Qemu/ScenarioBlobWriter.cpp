/*
 * Flattens a scenario into one block of bytes: a header, six tables of fixed-size entries, then
 * the variable-length bytes that record and memory entries point to by offset from the block's
 * start. ScenarioBlob builds the record buffers first, because the tables need their sizes, and
 * hands out offsets while it writes the tables; the bytes must then follow in that same order. The
 * total size goes into the header last.
 */
#include "Tools/LegacyHookSim/Qemu/ScenarioBlobWriter.h"

#include <cstring>
#include <stdexcept>

#include "Tests/Firmware/ScenarioProducer/ScenarioBlob.h"
#include "Tools/LegacyHookSim/Running/RecordImage.h"

namespace lhs {
namespace {

// Copies the value's memory as it stands, padding and host byte order included, so T must be a
// plain struct without pointers.
template <typename T> void Append(std::vector<uint8_t> &blob, const T &value) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
  blob.insert(blob.end(), bytes, bytes + sizeof value);
}

// Throws on a value above 32 bits instead of letting it wrap to a small, wrong one.
uint32_t Size32(size_t size) {
  if (size > UINT32_MAX)
    throw std::length_error("the scenario does not fit the firmware producer's tables");
  return static_cast<uint32_t>(size);
}

// Any name other than GetLegacyRegion becomes the copy fault, so a further call needs a case of
// its own.
uint32_t FaultCall(const std::string &call) {
  return call == "GetLegacyRegion" ? SCENARIO_FAULT_GET_LEGACY_REGION
                                   : SCENARIO_FAULT_COPY_LEGACY_REGION;
}

uint32_t FaultKindCode(FaultKind kind) {
  switch (kind) {
  case FaultKind::Misalign:
    return SCENARIO_FAULT_MISALIGN;
  case FaultKind::Above1MiB:
    return SCENARIO_FAULT_ABOVE_1MIB;
  default:
    return SCENARIO_FAULT_FAIL;
  }
}

} // namespace

std::vector<uint8_t> ScenarioBlob(const Scenario &scenario,
                                  const std::vector<InvokeRequest> &invocations,
                                  std::optional<uint64_t> idleTicks) {
  const MachineDescription &machine = scenario.machine;
  // The bytes behind the tables: each record's buffer, then each memory block.
  std::vector<std::vector<uint8_t>> images;
  for (size_t i = 0; i < scenario.records.size(); ++i) {
    const RecordDescription &record = scenario.records[i];
    // A null handler keeps its slot with an empty image, so images[i] still belongs to records[i].
    images.push_back(record.nullHandler ? std::vector<uint8_t>{}
                                        : MakeRecordImage(record.length, record.image, i));
  }

  SCENARIO_BLOB_HEADER header{};
  header.Magic = SCENARIO_BLOB_MAGIC;
  header.RecordCount = Size32(scenario.records.size());
  header.MemoryCount = Size32(machine.memory.size());
  header.FaultCount = Size32(machine.legacyBios.faults.size());
  header.InvocationCount = Size32(invocations.size());
  header.CmosCount = Size32(machine.cmos.size());
  header.IvtCount = Size32(machine.ivt.size());
  header.PageZeroEntry = machine.pageZero.entry.value_or(0);
  header.TablesReadOnly = machine.pageZero.tablesReadOnly ? 1 : 0;
  header.LegacyBiosPresent = machine.legacyBios.present ? 1 : 0;
  // Every state but Programmed is written as reset; RefuseUart turns down Absent and Stuck.
  header.UartState =
      machine.uart.state == UartState::Programmed ? SCENARIO_UART_PROGRAMMED : SCENARIO_UART_RESET;
  header.UartLcr = machine.uart.lcr;
  header.UartDivisor = machine.uart.divisor;
  header.Bios = machine.bios ? 1 : 0;
  // No idle and an idle of 0 ticks both give 0. The cast keeps the low 32 bits, ample for the 1820
  // ticks RefuseIdle allows.
  header.IdleTicks = static_cast<uint32_t>(idleTicks.value_or(0));

  // Entries need offsets before the tables are complete, so their full size is summed up front; a
  // table appended below but not counted here would make every offset too small.
  size_t tables = sizeof header + scenario.records.size() * sizeof(SCENARIO_BLOB_RECORD) +
                  machine.memory.size() * sizeof(SCENARIO_BLOB_MEMORY) +
                  machine.legacyBios.faults.size() * sizeof(SCENARIO_BLOB_FAULT) +
                  invocations.size() * sizeof(SCENARIO_BLOB_INVOCATION) +
                  machine.ivt.size() * sizeof(SCENARIO_BLOB_VECTOR) +
                  machine.cmos.size() * sizeof(SCENARIO_BLOB_CMOS);
  size_t data = tables;
  std::vector<uint8_t> blob;
  Append(blob, header);
  for (size_t i = 0; i < scenario.records.size(); ++i) {
    const RecordDescription &record = scenario.records[i];
    SCENARIO_BLOB_RECORD entry{};
    entry.Number = record.number;
    entry.Length = record.length;
    entry.When = static_cast<uint32_t>(record.when);
    entry.NullHandler = record.nullHandler ? 1 : 0;
    // If the tables end at 400 and the images hold 16, 0 and 32 bytes, the offsets are 400, 416
    // and 416, and the first memory block starts at 448.
    entry.ImageOffset = Size32(data);
    entry.ImageSize = Size32(images[i].size());
    data += images[i].size();
    Append(blob, entry);
  }
  for (const MemoryBlock &block : machine.memory) {
    SCENARIO_BLOB_MEMORY entry{block.address, Size32(data), Size32(block.bytes.size())};
    data += block.bytes.size();
    Append(blob, entry);
  }
  for (const FaultDescription &fault : machine.legacyBios.faults) {
    SCENARIO_BLOB_FAULT entry{FaultCall(fault.call), fault.nth, FaultKindCode(fault.kind), 0,
                              fault.status};
    Append(blob, entry);
  }
  for (const InvokeRequest &invocation : invocations) {
    SCENARIO_BLOB_INVOCATION entry{};
    entry.Vector = invocation.vector;
    std::memcpy(entry.Registers, invocation.registers.values.data(), sizeof entry.Registers);
    Append(blob, entry);
  }
  for (const auto &[vector, pointer] : machine.ivt)
    Append(blob, SCENARIO_BLOB_VECTOR{vector, 0, pointer.offset, pointer.segment});
  for (const auto &[index, value] : machine.cmos)
    Append(blob, SCENARIO_BLOB_CMOS{index, value});
  for (const std::vector<uint8_t> &image : images)
    blob.insert(blob.end(), image.begin(), image.end());
  for (const MemoryBlock &block : machine.memory)
    blob.insert(blob.end(), block.bytes.begin(), block.bytes.end());

  // Taken only after the last append, since growing the vector may move its storage.
  auto *written = reinterpret_cast<SCENARIO_BLOB_HEADER *>(blob.data());
  written->TotalSize = Size32(blob.size());
  return blob;
}

} // namespace lhs
