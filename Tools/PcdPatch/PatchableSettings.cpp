#include "PatchableSettings.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pcdpatch {
namespace {

bool IsSettingName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

} // namespace

std::optional<std::vector<PatchableSetting>> FindPatchableSettings(const pe::Image &image) {
  const auto section = image.FindSection(kSectionName);
  if (!section)
    return std::nullopt;
  const auto data = image.SectionData(*section);

  std::vector<PatchableSetting> settings;
  // Records follow each other; the section ends in padding that carries no
  // signature.
  for (size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
    if (pe::Read64(data, at) != kRecordSignature)
      break;
    // The checksum is stored after the value, and a record inside the
    // headers would share bytes with it or with other header fields.
    if (section->rawOffset + at < image.HeadersEnd())
      throw pe::FormatError(std::string("a record of ") + kSectionName +
                            " overlaps the PE headers");
    PatchableSetting setting;
    const char *name = reinterpret_cast<const char *>(&data[at + kNameOffset]);
    setting.name.assign(name, strnlen(name, kNameLength));
    // The name comes from the image and goes into every message about the
    // record: a setting's name is a C identifier, anything else (a control
    // byte, a line break) is a damaged record, not text to print.
    if (!IsSettingName(setting.name))
      throw pe::FormatError(std::string("a record of ") + kSectionName +
                            " carries a name that is not a setting's");
    setting.width = pe::Read32(data, at + kSizeOffset);
    if (setting.width != 1 && setting.width != 2 && setting.width != 4)
      throw pe::FormatError("setting " + setting.name + " has an unsupported width");
    if (std::any_of(settings.begin(), settings.end(),
                    [&](const PatchableSetting &s) { return s.name == setting.name; }))
      throw pe::FormatError("two records carry the setting " + setting.name);
    setting.valueOffset = section->rawOffset + at + kValueOffset;
    setting.value = pe::Read32(data, at + kValueOffset) & setting.Max();
    settings.push_back(std::move(setting));
  }
  if (settings.empty())
    throw pe::FormatError(std::string("section ") + kSectionName + " holds no setting record");
  return settings;
}

} // namespace pcdpatch
