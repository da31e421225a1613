/*
 * Holds the live settings record, gHostPcd, and the checked and forced ways to change it.
 * SettingsChange copies the live record, its setters test each value and edit only the copy, and
 * Apply or Force writes the whole copy back. Scalars are reached by name through one macro-built
 * table of limits and accessors, while the rules judge a complete record. Because the whole copy
 * is written, the last of several open changes to be applied overwrites the others.
 */
#include "Platform/Host/HostSettings.h"

#include <limits>
#include <stdexcept>

extern "C" {
PCD_SETTINGS gHostPcd;
}

namespace host {
namespace {

struct ScalarSetting {
  std::string_view name;
  uint64_t max;
  void (*store)(PCD_SETTINGS &, uint64_t);
  uint64_t (*load)(const PCD_SETTINGS &);
};

// BOOLEAN and UINT8 are the same C type, so the declared type's name decides.
template <class T> constexpr uint64_t MaxOf(std::string_view typeName) {
  // A BOOLEAN gets the limit 1, so Set refuses 2 for it, while a UINT8 of the same C type accepts
  // up to 255.
  return typeName == "BOOLEAN" ? 1 : std::numeric_limits<T>::max();
}

const std::vector<ScalarSetting> &Scalars() {
  // Built on the first call and constant afterwards. The lambdas capture nothing, so they convert
  // to the plain function pointers in ScalarSetting. The cast in store drops high bits, so callers
  // compare the value with max first.
  static const std::vector<ScalarSetting> scalars = {
#define HOST_PCD_ENTRY(Name, Type, Value)                                            \
  {#Name, MaxOf<Type>(#Type),                                                        \
   [](PCD_SETTINGS &settings, uint64_t v) { settings.Name = static_cast<Type>(v); }, \
   [](const PCD_SETTINGS &settings) { return static_cast<uint64_t>(settings.Name); }},
      LEGACY_HOOK_SCALAR_PCDS(HOST_PCD_ENTRY)
#undef HOST_PCD_ENTRY
  };
  return scalars;
}

// The pointer stays valid because the table never changes after it is built. Names must match
// exactly, and null means that none did.
const ScalarSetting *Find(std::string_view name) {
  for (const auto &setting : Scalars()) {
    if (setting.name == name)
      return &setting;
  }
  return nullptr;
}

struct Rule {
  BOOLEAN (*holds)(const PCD_SETTINGS &);
  const char *setting;
  const char *reason;
};

constexpr Rule kRules[] = {
#define HOST_PCD_RULE(Check, Setting, Reason) {Check, #Setting, Reason},
    LEGACY_HOOK_PCD_RULES(HOST_PCD_RULE)
#undef HOST_PCD_RULE
};

// Rules are tried in table order and the first broken one is returned, so a record that breaks
// several names only one.
std::optional<SettingRefusal> BrokenRule(const PCD_SETTINGS &settings) {
  for (const Rule &rule : kRules) {
    if (!rule.holds(settings))
      return SettingRefusal{rule.setting, rule.reason};
  }
  return std::nullopt;
}

std::optional<std::string> ReasonOf(const std::optional<SettingRefusal> &refusal) {
  if (!refusal)
    return std::nullopt;
  return refusal->reason;
}

} // namespace

void ResetSettings() {
  gHostPcd = mPcdAsBuilt;
}

std::vector<std::string_view> ScalarSettingNames() {
  std::vector<std::string_view> names;
  for (const auto &setting : Scalars())
    names.push_back(setting.name);
  return names;
}

std::optional<uint64_t> GetSetting(std::string_view name) {
  const ScalarSetting *setting = Find(name);
  if (setting == nullptr)
    return std::nullopt;
  return setting->load(gHostPcd);
}

// The copy is taken here; what others change in gHostPcd later is not seen by this object.
SettingsChange::SettingsChange() : settings_(gHostPcd) {}

std::optional<std::string> SettingsChange::Set(std::string_view name, uint64_t value) {
  const ScalarSetting *setting = Find(name);
  if (setting == nullptr)
    return "unknown setting " + std::string(name);
  // Must come before the store: 256 given to a UINT8 setting would otherwise be cast to 0.
  if (value > setting->max) {
    return std::string(name) + " cannot hold " + std::to_string(value) + " (at most " +
           std::to_string(setting->max) + ")";
  }
  setting->store(settings_, value);
  return std::nullopt;
}

std::optional<std::string>
SettingsChange::SetUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries) {
  // One slot is reserved for the terminator. An empty span passes and leaves a path made of
  // terminators only.
  if (entries.size() + 1 > UART_PCI_PATH_MAX_ENTRIES) {
    return "PcdUartPciDevicePath holds at most " + std::to_string(UART_PCI_PATH_MAX_ENTRIES - 1) +
           " entries before its terminator";
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    // UartPciDevicePath stops at the first such device, so one in the middle would hide the
    // entries after it.
    if (entries[i].Device == UART_PCI_PATH_END) {
      return "PcdUartPciDevicePath entry " + std::to_string(i) +
             " has device 0xFF, which only the terminator may have";
    }
  }
  size_t i = 0;
  for (; i < entries.size(); ++i)
    settings_.PcdUartPciDevicePath[i] = entries[i];
  // Fills every remaining slot, so no tail of a longer earlier path survives behind the new one.
  for (; i < UART_PCI_PATH_MAX_ENTRIES; ++i) {
    settings_.PcdUartPciDevicePath[i] = UART_PCI_PATH_ENTRY{UART_PCI_PATH_END, 0, 0};
  }
  return std::nullopt;
}

std::optional<SettingRefusal> SettingsChange::Apply() const {
  if (auto refusal = BrokenRule(settings_))
    return refusal;
  gHostPcd = settings_;
  return std::nullopt;
}

// Stores before it checks, so the returned refusal only describes the record now in force.
std::optional<SettingRefusal> SettingsChange::Force() const {
  gHostPcd = settings_;
  return BrokenRule(settings_);
}

std::optional<std::string> SetSetting(std::string_view name, uint64_t value) {
  SettingsChange change;
  if (auto refusal = change.Set(name, value))
    return refusal;
  return ReasonOf(change.Apply());
}

std::optional<std::string> SetUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries) {
  SettingsChange change;
  if (auto refusal = change.SetUartPciDevicePath(entries))
    return refusal;
  return ReasonOf(change.Apply());
}

// A bad name or value is thrown, since returning its text would look like the reason of a broken
// rule.
std::optional<std::string> ForceSetting(std::string_view name, uint64_t value) {
  SettingsChange change;
  if (auto refusal = change.Set(name, value))
    throw std::invalid_argument(*refusal);
  return ReasonOf(change.Force());
}

std::optional<std::string> ForceUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries) {
  SettingsChange change;
  if (auto refusal = change.SetUartPciDevicePath(entries))
    throw std::invalid_argument(*refusal);
  return ReasonOf(change.Force());
}

std::vector<UART_PCI_PATH_ENTRY> UartPciDevicePath() {
  std::vector<UART_PCI_PATH_ENTRY> entries;
  // The array's own length also bounds the loop, should no terminator be found.
  for (const auto &entry : gHostPcd.PcdUartPciDevicePath) {
    if (entry.Device == UART_PCI_PATH_END)
      break;
    entries.push_back(entry);
  }
  return entries;
}

} // namespace host
