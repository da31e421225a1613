/*
 * Swaps entries of the boot-services table and the Legacy BIOS protocol for wrappers that note the
 * log positions and then forward the call. The constructor saves and patches the tables, and the
 * destructor puts them back. Marks are indexed by the length of the firmware's log, which lets
 * service calls, Legacy BIOS calls and start-up functions be merged into one order afterwards.
 */
#include "Tools/LegacyHookSim/Running/CallRecorder.h"

#include <algorithm>
#include <stdexcept>

namespace lhs {
namespace {

// Table entries are plain function pointers with no context argument, so the wrappers find the
// recorder and the saved entries through these globals.
CallRecorder *gRecorder = nullptr;
EFI_BOOT_SERVICES gServices;
EFI_LEGACY_BIOS_PROTOCOL gLegacyBios;

// An entry of the same type as the table member `F` that notes the call and
// then calls the saved member `Member` (of gServices, or of gLegacyBios for
// a Legacy BIOS call). The member is named by a pointer to member: clang
// takes no address of a global's subobject as a template argument.
template <class F> struct RecordingEntry;
template <class R, class... A> struct RecordingEntry<R(EFIAPI *)(A...)> {
  // Member is a template argument so that two table entries with the same signature still get
  // separate wrappers. The mark is taken before forwarding, so accesses made during the call fall
  // after it.
  template <auto Member, bool Legacy> static R EFIAPI Call(A... arguments) {
    if constexpr (Legacy) {
      gRecorder->MarkLegacyCall();
      return (gLegacyBios.*Member)(arguments...);
    } else {
      gRecorder->MarkServiceCall();
      return (gServices.*Member)(arguments...);
    }
  }
};

#define RECORD_SERVICE(Member) \
  table.Member = &RecordingEntry<decltype(table.Member)>::Call<&EFI_BOOT_SERVICES::Member, false>
#define RECORD_LEGACY(Member) \
  protocol.Member =           \
      &RecordingEntry<decltype(protocol.Member)>::Call<&EFI_LEGACY_BIOS_PROTOCOL::Member, true>

void ReplaceServices(EFI_BOOT_SERVICES &table) {
  RECORD_SERVICE(RaiseTPL);
  RECORD_SERVICE(RestoreTPL);
  RECORD_SERVICE(AllocatePool);
  RECORD_SERVICE(FreePool);
  RECORD_SERVICE(CreateEvent);
  RECORD_SERVICE(SignalEvent);
  RECORD_SERVICE(CloseEvent);
  RECORD_SERVICE(InstallProtocolInterface);
  RECORD_SERVICE(UninstallProtocolInterface);
  RECORD_SERVICE(HandleProtocol);
  RECORD_SERVICE(RegisterProtocolNotify);
  RECORD_SERVICE(LocateHandle);
  RECORD_SERVICE(LocateProtocol);
}

void ReplaceLegacyBios(EFI_LEGACY_BIOS_PROTOCOL &protocol) {
  RECORD_LEGACY(GetLegacyRegion);
  RECORD_LEGACY(CopyLegacyRegion);
}

#undef RECORD_SERVICE
#undef RECORD_LEGACY

} // namespace

CallRecorder::CallRecorder(sim::Firmware &firmware, sim::LegacyBios *legacyBios,
                           const sim::AccessTrace &trace, const sim::MemoryAccessLog &memoryLog)
    : firmware_(firmware), legacyBios_(legacyBios), trace_(trace), memoryLog_(memoryLog),
      savedServices_(*firmware.BootServices()) {
  // A throw here leaves the active recorder and its patched table as they were, since the
  // destructor of a half-built object does not run.
  if (gRecorder != nullptr)
    throw std::logic_error("one call recorder at a time");
  gRecorder = this;
  // The wrappers forward through gServices, so it must hold the original entries before the table
  // is patched; otherwise they would call themselves.
  gServices = savedServices_;
  ReplaceServices(*firmware_.BootServices());
  if (legacyBios_ != nullptr) {
    savedLegacyBios_ = *legacyBios_->Protocol();
    gLegacyBios = savedLegacyBios_;
    ReplaceLegacyBios(*legacyBios_->Protocol());
  }
}

CallRecorder::~CallRecorder() {
  *firmware_.BootServices() = savedServices_;
  if (legacyBios_ != nullptr)
    *legacyBios_->Protocol() = savedLegacyBios_;
  gRecorder = nullptr;
}

TracePosition CallRecorder::Now() const {
  return {trace_.Total(), memoryLog_.Size()};
}

void CallRecorder::MarkServiceCall() {
  // The firmware appends the call to its log as it begins it.
  const size_t index = firmware_.Log().Calls().size();
  // Notifications do not pass through the table, so their indices are skipped and stay nullopt. If
  // the log goes from 3 to 5 calls between two marks, slot 4 is left empty.
  if (serviceBegins_.size() <= index)
    serviceBegins_.resize(index + 1);
  serviceBegins_[index] = Now();
}

void CallRecorder::MarkLegacyCall() {
  const size_t call = legacyBios_->Calls().size();
  legacyCalls_.push_back({call, firmware_.Log().Calls().size(), Now()});
}

CallRecorder *CallRecorder::Active() {
  return gRecorder;
}

void CallRecorder::BeginStartup(const char *name) {
  StartupMark mark;
  mark.name = name;
  mark.depth = static_cast<unsigned>(openStartup_.size());
  mark.servicesBefore = firmware_.Log().Calls().size();
  mark.position = Now();
  // Indices are kept rather than pointers because startup_ may reallocate as it grows.
  openStartup_.push_back(startup_.size());
  startup_.push_back(mark);
}

void CallRecorder::EndStartup(uint64_t status) {
  // Must pair with an earlier BeginStartup, innermost first: back() on an empty stack is
  // undefined.
  StartupMark &mark = startup_.at(openStartup_.back());
  openStartup_.pop_back();
  mark.servicesAfter = firmware_.Log().Calls().size();
  mark.status = status;
}

std::vector<unsigned> CallRecorder::ServiceDepths() const {
  const std::vector<sim::ServiceCall> &calls = firmware_.Log().Calls();
  std::vector<unsigned> depths(calls.size(), 0);
  for (size_t i = 0; i < calls.size(); ++i) {
    // An enclosing call has a lower index, so its depth is already final. If the module entry has
    // depth 0 and spans calls 0 to 4, call 2 gets depth 1 and a notification inside call 2 gets
    // depth 2.
    if (calls[i].enclosing && *calls[i].enclosing < i) {
      depths[i] = depths[*calls[i].enclosing] + 1;
      continue;
    }
    for (const StartupMark &mark : startup_) {
      // The span is half-open, and max picks the innermost of nested functions. A function that
      // never ended keeps servicesAfter at 0 and so contains no calls.
      if (mark.servicesBefore <= i && i < mark.servicesAfter)
        depths[i] = std::max(depths[i], mark.depth + 1);
    }
  }
  return depths;
}

std::optional<TracePosition> CallRecorder::BeginOf(size_t index) const {
  return index < serviceBegins_.size() ? serviceBegins_[index] : std::nullopt;
}

} // namespace lhs
