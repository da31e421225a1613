/*
 * Reads a scenario file and builds the validated Scenario from its settings, machine, boot service
 * faults and records. LoadScenarioFile reads the bytes under a size limit and puts the file's path
 * before any refusal; ParseScenario walks the top-level sections and leaves the defaults for those
 * the file omits. The machine section and the fault lists go to their own parsers. Image files are
 * read during parsing, so a finished Scenario already holds their bytes.
 */
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"

#include <algorithm>
#include <filesystem>

#include <Pcd/PcdList.h>

#include "Tools/ToolSupport/InputFile.h"
#include "Platform/Host/HostSettings.h"
#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/Running/RecordImage.h"

namespace lhs {
namespace {

// BOOLEAN settings take JSON booleans; the others take numbers.
bool IsBooleanSetting(std::string_view name) {
// Each scalar setting expands to a test of its type and name followed by ||, and the closing false
// ends the chain. The type is compared as text, so only settings declared exactly as BOOLEAN
// match.
#define BOOLEAN_PCD(Name, Type, Value) (std::string_view(#Type) == "BOOLEAN" && name == #Name) ||
  return LEGACY_HOOK_SCALAR_PCDS(BOOLEAN_PCD) false;
#undef BOOLEAN_PCD
}

bool IsScalarSetting(std::string_view name) {
  const auto names = host::ScalarSettingNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<PciPathEntry> ParsePciPath(const Json &list, const std::string &path) {
  // ParseSettings walks the raw object, so no reader has checked yet that this value is a list.
  if (!list.is_array())
    Refuse(path, "expected a list of {device, function, pmOffset}, got " + TypeName(list));
  std::vector<PciPathEntry> entries;
  for (size_t i = 0; i < list.size(); ++i) {
    ObjectReader entry(list[i], path + "[" + std::to_string(i) + "]");
    // Only device is required. The limits are those of the fields that store the values, wider
    // than the 31 and 7 that the machine's own functions are held to.
    const auto device = entry.Number("device", 0xFF);
    const auto function = entry.Number("function", 0xFF);
    const auto pmOffset = entry.Number("pmOffset", 0xFFFF);
    entry.RefuseUnknownKeys();
    if (!device)
      Refuse(entry.PathOf("device"), "missing");
    entries.push_back({static_cast<uint8_t>(*device), static_cast<uint8_t>(function.value_or(0)),
                       static_cast<uint16_t>(pmOffset.value_or(0))});
  }
  return entries;
}

void ParseSettings(const Json &settings, const std::string &path, Scenario &scenario) {
  ObjectReader reader(settings, path);
  // Each name is judged inside the loop, so no call for unknown keys follows. The device path is
  // tested first, because it is a list and is stored apart from the scalar settings.
  for (const auto &[name, value] : settings.items()) {
    const std::string keyPath = reader.PathOf(name);
    if (name == "PcdUartPciDevicePath") {
      scenario.uartPciDevicePath = ParsePciPath(value, keyPath);
    } else if (!IsScalarSetting(name)) {
      Refuse(keyPath, "unknown setting");
    } else if (IsBooleanSetting(name)) {
      if (!value.is_boolean())
        Refuse(keyPath, "expected true or false, got " + TypeName(value));
      scenario.settings.push_back({name, value.get<bool>() ? 1u : 0u, keyPath});
    } else {
      // No range is given here; the key path travels with the value so that the setter can name it
      // when it refuses.
      scenario.settings.push_back({name, ReadNumber(value, keyPath), keyPath});
    }
  }
}

RecordDescription ParseRecord(const Json &item, const std::string &path, size_t index,
                              const std::filesystem::path &directory) {
  ObjectReader reader(item, path);
  RecordDescription record;
  if (auto when = reader.Choice("when", {"before", "after", "inNotification"}))
    record.when = static_cast<PublishTime>(*when);
  // Both stay optional for now, as a missing length is an error only without an imageFile.
  const auto number = reader.Number("number");
  const auto length = reader.Number("length");
  if (auto handler = reader.Choice("handler", {"auto", "null"}))
    record.nullHandler = *handler == 1;
  if (const Json *image = reader.Any("image"))
    record.image = ReadHexBytes(*image, reader.PathOf("image"));
  const auto imageFile = reader.String("imageFile");
  reader.RefuseUnknownKeys();
  if (imageFile) {
    if (record.image)
      Refuse(reader.PathOf("imageFile"), "a record has an image or an imageFile, not both");
    // A relative name is resolved against the given directory; joining an absolute one replaces
    // the directory altogether.
    record.imageFile = (directory / *imageFile).string();
    record.image = ReadImageFile(record.imageFile, reader.PathOf("imageFile"));
  }

  if (!number)
    Refuse(reader.PathOf("number"), "missing");
  if (!length && !imageFile)
    Refuse(reader.PathOf("length"), "missing");
  record.number = *number;
  // Without a length there must be an imageFile, whose image has been read by now, so the
  // dereference holds. A file of 300 bytes then gives a length of 300.
  record.length = length ? *length : record.image->size();
  if (record.when == PublishTime::InNotification && index == 0)
    Refuse(reader.PathOf("when"), "inNotification needs a record before it to be installed");
  const char *imageKey = imageFile ? "imageFile" : "image";
  if (record.image && record.nullHandler)
    Refuse(reader.PathOf(imageKey), "a record with a null handler has no image");
  // The bound is the allocation made for the length, not the length itself.
  if (record.image && record.image->size() > ImageAllocationSize(record.length)) {
    Refuse(reader.PathOf(imageKey),
           std::to_string(record.image->size()) + " bytes do not fit the " +
               std::to_string(ImageAllocationSize(record.length)) + " bytes allocated");
  }
  return record;
}

std::vector<RecordDescription> ParseRecords(const Json &list, const std::string &path,
                                            const std::filesystem::path &directory) {
  std::vector<RecordDescription> records;
  for (size_t i = 0; i < list.size(); ++i)
    records.push_back(ParseRecord(list[i], path + "[" + std::to_string(i) + "]", i, directory));
  return records;
}

} // namespace

Scenario ParseScenario(const Json &document, std::string name,
                       const std::filesystem::path &directory) {
  ObjectReader top(document, "");
  Scenario scenario;
  scenario.name = std::move(name);
  if (const Json *settings = top.Object("settings"))
    ParseSettings(*settings, "settings", scenario);
  if (const Json *machine = top.Object("machine"))
    scenario.machine = ParseMachine(*machine, "machine");
  if (const Json *bootServices = top.Object("bootServices")) {
    ObjectReader reader(*bootServices, "bootServices");
    if (const Json *faults = reader.Array("faults"))
      scenario.bootServiceFaults = ParseFaults(*faults, "bootServices.faults", false);
    reader.RefuseUnknownKeys();
  }
  if (const Json *records = top.Array("records"))
    scenario.records = ParseRecords(*records, "records", directory);
  top.RefuseUnknownKeys();
  return scenario;
}

Scenario LoadScenarioFile(const std::string &path) {
  // All of low memory as spaced hex bytes is 3 MiB: a scenario several
  // times that describes no machine the format has.
  constexpr toolfile::SizeLimit kLimit{16 << 20, "a scenario"};
  std::vector<uint8_t> text;
  try {
    // This read has a handler of its own, outside the second try, so the path is put before its
    // message only once.
    text = toolfile::ReadInputFile(path, kLimit);
  } catch (const toolfile::InputError &refusal) {
    throw BadInput(path + ": " + refusal.Reason());
  }
  try {
    // The scenario's own directory becomes the base for imageFile, which makes such names
    // independent of the current directory.
    const std::filesystem::path scenarioPath(path);
    return ParseScenario(
        ParseJsonText(std::string_view(reinterpret_cast<const char *>(text.data()), text.size())),
        scenarioPath.filename().string(), scenarioPath.parent_path());
  } catch (const BadInput &refusal) {
    throw BadInput(path + ": " + refusal.what());
  }
}

} // namespace lhs
