// Start-ups of the driver with records of any Number and Length, null
// handlers, publications before, after and from inside notifications, and
// failures injected into every boot-service and Legacy BIOS call that can
// fail. After every notification the vector table, the legacy region, the
// producers' images and the page-zero entry must be as the installer's
// contract allows, and no breakpoint may have been hit.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <IndustryStandard/Paging.h>
#include <Library/UefiDriverEntryPoint.h>
#include <Protocol/LegacyInterruptHook.h>

#include "Platform/Host/HostSerial.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Machine/Machine.h"

namespace {

constexpr uint64_t kVectorLimit = LEGACY_INTERRUPT_VECTOR_LIMIT;
constexpr uint64_t kLengthLimit = LEGACY_HANDLER_LENGTH_LIMIT;
constexpr uint64_t kLinkSize = LEGACY_HANDLER_LINK_SIZE;
// Accepted lengths drawn at random stay below this: large images cost time
// and find nothing that the edge lengths (0xFFFF to 0x1FFFF) do not.
constexpr uint64_t kLargestRandomImage = 0x1000;

[[noreturn]] void Finding(const char *what, uint64_t detail = 0) {
  std::fprintf(stderr, "records fuzzer: %s (0x%llx)\n", what,
               static_cast<unsigned long long>(detail));
  std::abort();
}

bool PassesEveryCheck(const LEGACY_INTERRUPT_HOOK_PROTOCOL &record) {
  return record.Number < kVectorLimit && record.Handler != nullptr &&
         record.Length < kLengthLimit && record.Length > kLinkSize;
}

// Lengths around every limit the installer knows, and any other value.
uint64_t PickLength(FuzzedDataProvider &input) {
  constexpr uint64_t kEdges[] = {0,
                                 1,
                                 3,
                                 4,
                                 5,
                                 0x10,
                                 0x40,
                                 0xFFF,
                                 0x1000,
                                 0x1FFFF,
                                 0x20000,
                                 0x20001,
                                 0xFFFFF,
                                 0x10000,
                                 0x10001,
                                 UINT64_MAX,
                                 UINT64_MAX - 3,
                                 0x8000000000000000ULL};
  if (input.ConsumeBool())
    return input.PickValueInArray(kEdges);
  const uint64_t length = input.ConsumeIntegral<uint64_t>();
  return length < kLengthLimit ? length % (kLargestRandomImage + 1) : length;
}

uint64_t PickNumber(FuzzedDataProvider &input) {
  if (input.ConsumeBool())
    return input.ConsumeIntegralInRange<uint64_t>(0, 0x21);
  return input.ConsumeIntegral<uint64_t>();
}

sim::MachineOptions PickFaults(FuzzedDataProvider &input) {
  constexpr sim::Service kServices[] = {
      sim::Service::LocateProtocol,         sim::Service::CreateEvent,
      sim::Service::RegisterProtocolNotify, sim::Service::SignalEvent,
      sim::Service::LocateHandle,           sim::Service::HandleProtocol};
  constexpr EFI_STATUS kStatuses[] = {EFI_DEVICE_ERROR, EFI_OUT_OF_RESOURCES, EFI_NOT_FOUND,
                                      EFI_INVALID_PARAMETER, EFI_BUFFER_TOO_SMALL};
  sim::MachineOptions options;
  const unsigned serviceFaults = input.ConsumeIntegralInRange<unsigned>(0, 3);
  for (unsigned i = 0; i < serviceFaults; ++i) {
    sim::BootServiceFault fault;
    fault.service = input.PickValueInArray(kServices);
    fault.call = input.ConsumeIntegralInRange<unsigned>(1, 12);
    fault.status = input.PickValueInArray(kStatuses);
    fault.nullInterface = fault.service == sim::Service::HandleProtocol && input.ConsumeBool();
    options.bootServiceFaults.push_back(fault);
  }
  const unsigned legacyFaults = input.ConsumeIntegralInRange<unsigned>(0, 3);
  for (unsigned i = 0; i < legacyFaults; ++i) {
    sim::LegacyBiosFault fault;
    fault.service = input.ConsumeBool() ? sim::LegacyBiosService::GetLegacyRegion
                                        : sim::LegacyBiosService::CopyLegacyRegion;
    fault.call = input.ConsumeIntegralInRange<unsigned>(1, 8);
    if (fault.service == sim::LegacyBiosService::GetLegacyRegion) {
      fault.kind = input.PickValueInArray({sim::LegacyBiosFaultKind::Fail,
                                           sim::LegacyBiosFaultKind::Misaligned,
                                           sim::LegacyBiosFaultKind::AboveOneMiB});
    }
    fault.status = input.PickValueInArray(kStatuses);
    options.legacyBiosFaults.push_back(fault);
  }
  options.legacyBios = input.ConsumeIntegralInRange<unsigned>(0, 15) != 0;
  // Reports still go through the debug library and the UART driver, but to
  // ports that read all ones: a real UART's frame times would make every
  // run a thousand times slower and are the serial fuzzer's business.
  options.devices.uartPlacement = sim::UartPlacement::Absent;
  return options;
}

enum class When { Before, After, DuringNextCall, AfterCopy };

struct Planned {
  sim::Producer::RecordId id;
  When when;
};

// What the checks after a notification compare against.
class NotificationCheck {
public:
  explicit NotificationCheck(sim::Machine &machine) : machine_(machine) {}

  void Enter() {
    for (unsigned n = 0; n < kVectorLimit; ++n)
      vectors_[n] = machine_.Vector(n);
    entry_ = machine_.PageZeroEntry();
    accesses_ = machine_.Memory().DriverAccesses().Size();
    copies_ = Copies().size();
    blocks_ = Blocks().size();
  }

  void Leave() {
    if (machine_.Cpu().Breakpoints() != 0)
      Finding("breakpoint inside a notification");
    if (machine_.PageZeroEntry() != EntryAfterUse())
      Finding("page-zero entry not back to its value", machine_.PageZeroEntry().value_or(0));
    CheckCopies();
    CheckVectors();
  }

private:
  // The entry as the notification found it, with the bits the processor
  // sets in it for the notification's accesses to page 0: accessed on any,
  // dirty on a write.
  std::optional<uint64_t> EntryAfterUse() const {
    if (!entry_)
      return entry_;
    bool read = false;
    bool written = false;
    for (const sim::MemoryAccess &access :
         machine_.Memory().DriverAccesses().EntriesFrom(accesses_)) {
      if (access.address >= PAGE_SIZE_4K)
        continue;
      read |= access.kind == sim::MemoryAccessKind::Read;
      written |= access.kind == sim::MemoryAccessKind::Write;
    }
    return *entry_ | (read || written ? PAGE_ENTRY_A : 0) | (written ? PAGE_ENTRY_D : 0);
  }

  const std::vector<sim::LegacyCopy> &Copies() const {
    static const std::vector<sim::LegacyCopy> none;
    return machine_.LegacyBios() ? machine_.LegacyBios()->Copies() : none;
  }
  const std::vector<sim::LegacyBlock> &Blocks() const {
    static const std::vector<sim::LegacyBlock> none;
    return machine_.LegacyBios() ? machine_.LegacyBios()->Blocks() : none;
  }

  const LEGACY_INTERRUPT_HOOK_PROTOCOL *RecordOf(const void *handler) const {
    sim::Producer &producer = machine_.Producer();
    for (sim::Producer::RecordId id = 0; id < producer.Count(); ++id) {
      if (producer.Record(id).Handler == handler && handler != nullptr)
        return &producer.Record(id);
    }
    return nullptr;
  }

  // Each copy of this notification fills a block handed out in it, for a
  // record that passes every check, with exactly that record's Length.
  void CheckCopies() {
    const auto &copies = Copies();
    const auto &blocks = Blocks();
    for (size_t c = copies_; c < copies.size(); ++c) {
      const sim::LegacyCopy &copy = copies[c];
      const LEGACY_INTERRUPT_HOOK_PROTOCOL *record = RecordOf(copy.source);
      if (record == nullptr || !PassesEveryCheck(*record))
        Finding("copy of no record that passes every check", copy.address);
      if (copy.size != record->Length)
        Finding("copy of another size than the record's Length", copy.size);
      bool inBlock = false;
      for (size_t b = blocks_; b < blocks.size(); ++b)
        inBlock |= blocks[b].address == copy.address && copy.size <= blocks[b].size;
      if (!inBlock || copy.address % 16 != 0)
        Finding("copy outside an aligned block handed out for it", copy.address);
    }
  }

  // A vector changes only to offset 4 of the last copy made in this
  // notification for a record of that number.
  void CheckVectors() {
    const auto &copies = Copies();
    for (unsigned n = 0; n < kVectorLimit; ++n) {
      REAL_MODE_FAR_POINTER expected = vectors_[n];
      for (size_t c = copies_; c < copies.size(); ++c) {
        if (RecordOf(copies[c].source)->Number == n)
          expected = {4, static_cast<UINT16>(copies[c].address >> 4)};
      }
      const REAL_MODE_FAR_POINTER now = machine_.Vector(n);
      if (now.Segment != expected.Segment || now.Offset != expected.Offset)
        Finding("vector changed other than to its record's copy", n);
    }
    for (unsigned n = kVectorLimit; n < 256; ++n) {
      const REAL_MODE_FAR_POINTER now = machine_.Vector(n);
      const REAL_MODE_FAR_POINTER initial = sim::Machine::InitialVector(n);
      if (now.Segment != initial.Segment || now.Offset != initial.Offset)
        Finding("vector beyond 0x1F changed", n);
    }
  }

  sim::Machine &machine_;
  REAL_MODE_FAR_POINTER vectors_[kVectorLimit]{};
  std::optional<uint64_t> entry_;
  size_t accesses_ = 0; // the driver's memory accesses before the notification
  size_t copies_ = 0;
  size_t blocks_ = 0;
};

// The producer's image: untouched for a record that fails a check; for one
// that passes, only its link bytes may change (they are written before the
// block is asked for, so also when no copy follows).
void CheckImages(sim::Machine &machine) {
  sim::Producer &producer = machine.Producer();
  for (sim::Producer::RecordId id = 0; id < producer.Count(); ++id) {
    const auto &image = producer.Image(id);
    const auto &original = producer.OriginalImage(id);
    const size_t from = PassesEveryCheck(producer.Record(id)) ? kLinkSize : 0;
    if (image.size() <= from)
      continue;
    // memcmp rather than a loop of the fuzzer's own: compiled without
    // coverage, it costs a fraction of an instrumented byte-by-byte compare
    // over images of up to 128 KiB. The place is looked for only once
    // something differs.
    if (std::memcmp(image.data() + from, original.data() + from, image.size() - from) == 0)
      continue;
    const auto differ = std::mismatch(image.begin() + from, image.end(), original.begin() + from);
    Finding("producer's image written outside its link", differ.first - image.begin());
  }
}

// The driver's own physical-memory writes go to vector-table entries of
// numbers below 0x20, its exchanges to the page-zero entry, and nowhere else.
void CheckDriverWrites(sim::Machine &machine) {
  const std::optional<uint64_t> entry = machine.PageTables().pageZeroEntry;
  for (const sim::MemoryAccess &access : machine.Memory().DriverAccesses().Entries()) {
    if (access.kind == sim::MemoryAccessKind::Write &&
        access.address + access.width / 8 > kVectorLimit * 4)
      Finding("driver wrote physical memory outside the vector table", access.address);
    if (access.kind == sim::MemoryAccessKind::Exchange && access.address != entry)
      Finding("driver exchanged a word other than the page-zero entry", access.address);
  }
}

// The sample images, each built once for its size and seed.
const std::vector<uint8_t> &SampleImage(size_t size, uint8_t seed) {
  static std::map<std::pair<size_t, uint8_t>, std::vector<uint8_t>> images;
  auto [image, added] = images.try_emplace({size, seed});
  if (added)
    image->second = sim::SampleHandlerImage(size, seed);
  return image->second;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  host::ResetSettings();
  host::ClearSerialOutput();
  // One machine for every input, reset rather than rebuilt: a reset costs
  // what the last input used of it.
  static sim::Machine machine;
  machine.Reset(PickFaults(input));
  // Nothing reads the port and MMIO accesses back: they are counted, not kept.
  machine.Devices().trace.KeepEntries(false);
  NotificationCheck check(machine);
  machine.Firmware().AddNotificationObserver([&](EFI_EVENT, bool entering) {
    if (entering)
      check.Enter();
    else
      check.Leave();
  });

  std::vector<Planned> planned;
  const unsigned records = input.ConsumeIntegralInRange<unsigned>(0, 8);
  // Kept from one record and input to the next, every field set anew, so
  // that its image is copied into storage it already has.
  static sim::HookRecordDescription description;
  for (unsigned i = 0; i < records; ++i) {
    description.number = PickNumber(input);
    description.length = PickLength(input);
    description.nullHandler = input.ConsumeIntegralInRange<unsigned>(0, 7) == 0;
    // A Length below the limit is backed by exactly that many bytes, any
    // other by a small image, so an access past either is a sanitizer report.
    const uint64_t imageSize =
        *description.length > 0 && *description.length < kLengthLimit ? *description.length : 8;
    description.image = SampleImage(imageSize, static_cast<uint8_t>(i * 0x21));
    planned.push_back({machine.Producer().Add(description),
                       input.PickValueInArray(
                           {When::Before, When::After, When::DuringNextCall, When::AfterCopy})});
  }

  for (const Planned &p : planned) {
    if (p.when == When::Before)
      machine.Producer().Publish(p.id);
  }
  // Publications from inside a notification ride on an earlier record.
  for (size_t i = 0; i < planned.size(); ++i) {
    if (planned[i].when == When::DuringNextCall)
      machine.Producer().PublishDuringNextNotificationCall(planned[i].id);
    if (planned[i].when == When::AfterCopy && i > 0)
      machine.Producer().PublishAfterCopyOf(planned[i - 1].id, planned[i].id);
  }
  machine.StartImage(_ModuleEntryPoint);
  for (const Planned &p : planned) {
    if (p.when == When::After || (p.when == When::AfterCopy && &p == &planned.front()))
      machine.Producer().Publish(p.id);
  }
  CheckImages(machine);
  CheckDriverWrites(machine);
  return 0;
}
