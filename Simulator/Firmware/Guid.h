// GUID helpers for the simulated firmware: comparison, text, and the
// identifiers of the protocols the simulated machine knows by name.
#pragma once

#include <string>
#include <string_view>

#include <Uefi.h>

namespace sim {

bool SameGuid(const EFI_GUID &a, const EFI_GUID &b);

// "D765BF98-2F0B-4E07-AE77-7E741CB89EFF"
std::string GuidText(const EFI_GUID &guid);

// A short name for the protocols of this project, else the GUID text.
std::string GuidName(const EFI_GUID &guid);

// GuidName as a view that outlives the call, without building a string
// for a protocol of this project: the text of any other GUID is kept in
// the label itself.
class GuidLabel {
public:
  explicit GuidLabel(const EFI_GUID &guid);
  GuidLabel(const GuidLabel &) = delete;
  GuidLabel &operator=(const GuidLabel &) = delete;
  operator std::string_view() const { return view_; }

private:
  std::string text_;
  std::string_view view_;
};

extern const EFI_GUID kLegacyBiosProtocolGuid;
extern const EFI_GUID kLegacyInterruptHookProtocolGuid;

} // namespace sim
