/*
 * Builds hook records with handler images and publishes them, at once or when a later trigger
 * fires. Add sets up an entry and returns its index as the id, which Publish and the lookups take.
 * A delayed publication waits either in the firmware or in afterCopy_, which an observer on the
 * Legacy BIOS model checks after a copy. The address of an image's bytes ties it to its copies and
 * its record, so the image must not be reallocated after Add.
 */
#include "Simulator/Firmware/Producer.h"

#include <cstdio>
#include <cstdlib>

#include "Simulator/Firmware/Firmware.h"
#include "Simulator/Firmware/Guid.h"
#include "Simulator/Firmware/LegacyBios.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

namespace {
// Images of refused sizes need no bytes behind them; an accepted size
// (below 128 KiB) is backed in full, since the installer copies it all.
constexpr uint64_t kLargestBackedLength = LEGACY_HANDLER_LENGTH_LIMIT - 1;
} // namespace

std::vector<uint8_t> SampleHandlerImage(size_t size, uint8_t seed) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) {
    // The sum wraps at 256: seed 1 at index 100, past the link bytes, gives 701, stored as 189.
    image[i] = i < LEGACY_HANDLER_LINK_SIZE ? 0xCC : static_cast<uint8_t>(seed + i * 7);
  }
  return image;
}

Producer::Producer(Firmware &firmware, LegacyBios *legacyBios, PhysicalMemory &memory)
    : firmware_(firmware), memory_(memory) {
  Reset(legacyBios);
}

void Producer::Reset(LegacyBios *legacyBios) {
  for (std::unique_ptr<Entry> &entry : entries_)
    spare_.push_back(std::move(entry));
  entries_.clear();
  afterCopy_.clear();
  legacyBios_ = legacyBios;
  if (legacyBios_ == nullptr)
    return;
  legacyBios_->AddCopyObserver([this](const LegacyCopy &copy) {
    // The due ids are collected and removed before the first is published, because publishing can
    // run code that comes back to this observer or adds to afterCopy_, which must not happen while
    // the list is being walked.
    std::vector<RecordId> due;
    std::erase_if(afterCopy_, [&](const AfterCopy &pending) {
      if (pending.trigger != copy.source)
        return false;
      due.push_back(pending.id);
      return true;
    });
    for (RecordId id : due)
      Publish(id);
  });
}

const Producer::Entry &Producer::At(RecordId id) const {
  if (id >= entries_.size()) {
    std::fprintf(stderr, "producer: no record %zu\n", id);
    std::abort();
  }
  return *entries_[id];
}

Producer::RecordId Producer::Add(const HookRecordDescription &description) {
  std::unique_ptr<Entry> entry;
  if (spare_.empty()) {
    entry = std::make_unique<Entry>();
  } else {
    entry = std::move(spare_.back());
    spare_.pop_back();
    entry->record = {};
    entry->handle = nullptr;
  }
  const uint64_t length = description.length.value_or(description.image.size());
  entry->image.assign(description.image.begin(), description.image.end());
  // A 16-byte image with a length of 4096 grows to 4096 bytes, zero-filled; a length below the
  // image's size leaves the image whole.
  if (length > entry->image.size() && length <= kLargestBackedLength)
    entry->image.resize(length);
  // Taken after the resize, so that both have the same size when compared.
  entry->original = entry->image;
  entry->record.Number = description.number;
  entry->record.Handler = description.nullHandler ? nullptr : entry->image.data();
  entry->record.Length = length;
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

EFI_STATUS Producer::Publish(RecordId id) {
  Entry &entry = const_cast<Entry &>(At(id));
  EFI_GUID guid = kLegacyInterruptHookProtocolGuid;
  return firmware_.BootServices()->InstallProtocolInterface(&entry.handle, &guid,
                                                            EFI_NATIVE_INTERFACE, &entry.record);
}

Producer::RecordId Producer::PublishNew(const HookRecordDescription &description) {
  const RecordId id = Add(description);
  Publish(id);
  return id;
}

void Producer::PublishDuringNextNotificationCall(RecordId id) {
  // Checks the id now, so that a bad one aborts here and not inside a later notification.
  At(id);
  firmware_.BeforeNextCallInNotification([this, id] { Publish(id); });
}

void Producer::PublishAfterCopyOf(RecordId installed, RecordId id) {
  At(id);
  afterCopy_.push_back({At(installed).image.data(), id});
}

const LEGACY_INTERRUPT_HOOK_PROTOCOL &Producer::Record(RecordId id) const {
  return At(id).record;
}
EFI_HANDLE Producer::Handle(RecordId id) const {
  return At(id).handle;
}
const std::vector<uint8_t> &Producer::OriginalImage(RecordId id) const {
  return At(id).original;
}
const std::vector<uint8_t> &Producer::Image(RecordId id) const {
  return At(id).image;
}

std::optional<uint64_t> Producer::CopyAddress(RecordId id) const {
  if (legacyBios_ == nullptr)
    return std::nullopt;
  const void *source = At(id).image.data();
  std::optional<uint64_t> address;
  // The loop runs to the end, so the latest copy wins when an image was copied more than once.
  for (const LegacyCopy &copy : legacyBios_->Copies()) {
    if (copy.source == source)
      address = copy.address;
  }
  return address;
}

std::optional<std::vector<uint8_t>> Producer::CopyBytes(RecordId id) const {
  auto address = CopyAddress(id);
  if (!address)
    return std::nullopt;
  return memory_.ReadBytes(*address, At(id).record.Length);
}

} // namespace sim
