/*
 * Compares GUIDs and turns them into text. GuidLabel picks a fixed name for two known protocols or
 * formats the GUID otherwise, and GuidName copies that label into a string.
 */
#include "Simulator/Firmware/Guid.h"

#include <cstdio>
#include <cstring>

#include <Protocol/LegacyBios.h>
#include <Protocol/LegacyInterruptHook.h>

namespace sim {

const EFI_GUID kLegacyBiosProtocolGuid = EFI_LEGACY_BIOS_PROTOCOL_GUID;
const EFI_GUID kLegacyInterruptHookProtocolGuid = LEGACY_INTERRUPT_HOOK_PROTOCOL_GUID;

bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  // Comparing raw bytes works because EFI_GUID is 16 bytes without padding.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string GuidText(const EFI_GUID &g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string GuidName(const EFI_GUID &guid) {
  return std::string(GuidLabel(guid));
}

GuidLabel::GuidLabel(const EFI_GUID &guid) {
  if (SameGuid(guid, kLegacyBiosProtocolGuid)) {
    view_ = "LegacyBios";
  } else if (SameGuid(guid, kLegacyInterruptHookProtocolGuid)) {
    view_ = "LegacyInterruptHook";
  } else {
    // view_ points into text_, so the text must be in place first.
    text_ = GuidText(guid);
    view_ = text_;
  }
}

} // namespace sim
