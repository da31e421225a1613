// Drivers that publish LEGACY_INTERRUPT_HOOK_PROTOCOL records, as one
// helper: it owns the records and their handler images for as long as it
// lives, publishes them through the boot-services table (before the
// installer starts, after, or from inside its notification), and tells
// what became of each image and its copy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <Protocol/LegacyInterruptHook.h>

namespace sim {

class Firmware;
class LegacyBios;
class PhysicalMemory;

struct HookRecordDescription {
  uint64_t number = 0;
  std::vector<uint8_t> image;       // the handler image, link bytes included
  std::optional<uint64_t> length{}; // the record's Length, when not the image's size
  bool nullHandler = false;         // publish the record with a null Handler
};

// An image of `size` bytes whose link bytes hold 0xCC (the producer's, to be
// overwritten) and whose code bytes follow a pattern chosen by `seed`.
std::vector<uint8_t> SampleHandlerImage(size_t size, uint8_t seed);

class Producer {
public:
  using RecordId = size_t;

  // The Legacy BIOS model, when there is one, must outlive the producer.
  Producer(Firmware &firmware, LegacyBios *legacyBios, PhysicalMemory &memory);
  Producer(const Producer &) = delete;
  Producer &operator=(const Producer &) = delete;

  // Back to the state a new producer over `legacyBios` (new or reset itself)
  // has: no record. The storage of the images stays for the records added
  // next, so a fuzzer's images cost no allocation once their sizes were seen.
  void Reset(LegacyBios *legacyBios);

  RecordId Add(const HookRecordDescription &description);
  // Installs the record on a new handle; returns the installation's status.
  EFI_STATUS Publish(RecordId id);
  RecordId PublishNew(const HookRecordDescription &description);
  // At the start of the next boot-service call made from a notification.
  void PublishDuringNextNotificationCall(RecordId id);
  // Right after CopyLegacyRegion has placed the copy of `installed`.
  void PublishAfterCopyOf(RecordId installed, RecordId id);

  size_t Count() const { return entries_.size(); }
  const LEGACY_INTERRUPT_HOOK_PROTOCOL &Record(RecordId id) const;
  EFI_HANDLE Handle(RecordId id) const;
  const std::vector<uint8_t> &OriginalImage(RecordId id) const;
  const std::vector<uint8_t> &Image(RecordId id) const; // as the image stands now
  std::optional<uint64_t> CopyAddress(RecordId id) const;
  std::optional<std::vector<uint8_t>> CopyBytes(RecordId id) const; // in simulated memory

private:
  struct Entry {
    LEGACY_INTERRUPT_HOOK_PROTOCOL record{};
    std::vector<uint8_t> image;
    std::vector<uint8_t> original;
    EFI_HANDLE handle = nullptr;
  };
  struct AfterCopy {
    const void *trigger;
    RecordId id;
  };

  const Entry &At(RecordId id) const;

  Firmware &firmware_;
  LegacyBios *legacyBios_;
  PhysicalMemory &memory_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Entry>> spare_; // the entries of before the last reset
  std::vector<AfterCopy> afterCopy_;
};

} // namespace sim
